// The alarm screen: time range, door, alarm kind and handling filters, and the
// pages of the result, which the window loads in blocks.
"use strict";

(function () {
    const ALARMS = 2;
    const ALL_DOORS = "5";
    const ALL_KINDS = "15";
    const ALL_STATES = "4";
    // The alarm kinds a controller reports, with the texts the list shows.
    const KINDS = [["3", "Duress"], ["4", "DoorNotClose"], ["5", "BreakIn"], ["6", "Repeatenter"],
                   ["7", "ChassisIntruded"], ["8", "ChassisIntrudedEnd"], ["11", "AlarmLocal start"],
                   ["12", "AlarmLocal end"], ["13", "ReaderChassisIntruded"], ["14", "AlarmLocal"],
                   ["16", "device offline!"], ["19", "ReaderChassisIntrudedEnd"], ["24", "BlacklistCard"]];
    const STATES = [["0", "Unhandled"], ["1", "Handled"]];
    const L = IndexLists;
    const screen = L.createScreen("alarms", "Alarm record");

    [{ id: "AlarmRecordStartTime", key: "From", width: "150px" },
     { id: "AlarmRecordEndTime", key: "To", width: "150px" },
     { id: "alarmDoor", key: "Door", type: "select", width: "150px" },
     { id: "alarmKind", key: "Alarm type", type: "select", width: "150px" },
     { id: "alarmState", key: "State", type: "select", width: "110px" }]
        .forEach(function (spec) { screen.bar.appendChild(L.filterField(spec)); });

    function query() {
        const door = L.value("alarmDoor");
        Page.callSlot("StartQueryAlarmRecord", list.rowsPerPage(), door ? door.slice(0, -1) : "",
                      door ? door.slice(-1) : ALL_DOORS, L.value("alarmKind") || ALL_KINDS,
                      L.value("alarmState") || ALL_STATES, L.value("AlarmRecordStartTime"), L.value("AlarmRecordEndTime"));
    }

    L.recordButtons(screen, "alarm", query, "ExportAlarmRecord", function () { return list; });

    const list = new L.ListView({
        type: ALARMS,
        columns: ["Door", "Alarm", "Time", "Place"],
        numbered: true,
        pageFromTotal: true,
        navigate: L.recordNavigation(ALARMS),
    });
    list.element.id = "alarmList";
    screen.section.appendChild(list.element);

    function translated(pairs, allValue) {
        return [[allValue, Page.tr("All")]].concat(pairs.map(function (pair) { return [pair[0], Page.tr(pair[1])]; }));
    }

    Page.offer({
        clearAllAlarmRecordListItem: function () { list.clear(); },
        AddAlarmRecordToList: function (number, door, alarm, time, place) {
            list.append([door, alarm, time, place], undefined, number);
        },
        InitAlarmRecordDoornameAllCbo: function () {
            L.fillSelect(document.getElementById("alarmDoor"), [["", Page.tr("All")]]);
        },
        InitAlarmRecordDoornameCbo: function () {
            L.fillSelect(document.getElementById("alarmDoor"), [["", Page.tr("All")]].concat(L.choices("doors")));
        },
        InitAlarmRecordCbo: function () {
            L.fillSelect(document.getElementById("alarmKind"), translated(KINDS, ALL_KINDS));
            L.fillSelect(document.getElementById("alarmState"), translated(STATES, ALL_STATES));
        },
    });

    let choicesAsked = false;
    IndexPage.addSection({
        id: "alarms",
        titleKey: "Alarm record",
        element: screen.section,
        onReturn: query,
        onShow: function () {
            if (choicesAsked)
                return;
            choicesAsked = true;
            Page.callSlot("GetAllDoor");
        },
    });
})();
