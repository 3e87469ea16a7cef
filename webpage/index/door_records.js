// The door-record screen: time range, person, card, department and door
// filters, and the pages of the result, which the window loads in blocks.
"use strict";

(function () {
    const DOOR_RECORDS = 1;
    // The door choice that stands for every door.
    const ALL_DOORS = "5";
    const L = IndexLists;
    const screen = L.createScreen("doorRecords", "Door record");

    [{ id: "DoorRecordStartTime", key: "From", width: "150px" },
     { id: "DoorRecordEndTime", key: "To", width: "150px" },
     { id: "doorRecordCard", key: "Card number", width: "100px" },
     { id: "doorRecordName", key: "Name", width: "100px" },
     { id: "doorRecordPersonId", key: "ID", width: "90px" },
     { id: "doorRecordDept", key: "Department", type: "select", width: "140px" },
     { id: "doorRecordDoor", key: "Door", type: "select", width: "140px" }]
        .forEach(function (spec) { screen.bar.appendChild(L.filterField(spec)); });

    // A door choice is the controller's id followed by the door's digit.
    function query() {
        const door = L.value("doorRecordDoor");
        const device = door ? door.slice(0, -1) : "";
        const digit = door ? door.slice(-1) : ALL_DOORS;
        Page.callSlot("StartQueryOpenDoorRecord", list.rowsPerPage(), L.value("doorRecordCard"),
                      L.value("doorRecordName"), L.value("doorRecordDept"), device, digit,
                      L.value("DoorRecordStartTime"), L.value("DoorRecordEndTime"), L.value("doorRecordPersonId"));
    }

    L.recordButtons(screen, "doorRecord", query, "ExportOpenDoorRecord", function () { return list; });

    const list = new L.ListView({
        type: DOOR_RECORDS,
        columns: ["Name", "Card number", "Department", "Time", "Place", "Open method"],
        numbered: true,
        pageFromTotal: true,
        navigate: L.recordNavigation(DOOR_RECORDS),
    });
    list.element.id = "doorRecordList";
    screen.section.appendChild(list.element);

    const all = function () { return [["", Page.tr("All")]]; };
    const departments = [];

    Page.offer({
        clearAllDoorRecordListItem: function () { list.clear(); },
        AddDoorRecordToList: function (number, name, card, department, time, place, method) {
            list.append([name, card, department, time, place, method], undefined, number);
        },
        InitOpendoorRecordAllCbo: function () {
            departments.length = 0;
            L.fillSelect(document.getElementById("doorRecordDept"), all());
        },
        InitOpendoorRecordDepnameCbo: function (item) {
            const pair = String(item).split("!");
            const name = pair.slice(1).join("!");
            departments.push([name, name]);
            L.fillSelect(document.getElementById("doorRecordDept"), all().concat(departments));
        },
        InitOpendoorRecordDoornameCbo: function () {
            L.fillSelect(document.getElementById("doorRecordDoor"), all().concat(L.choices("doors")));
        },
    });

    let choicesAsked = false;
    IndexPage.addSection({
        id: "doorRecords",
        titleKey: "Door record",
        element: screen.section,
        onReturn: query,
        onShow: function () {
            if (choicesAsked)
                return;
            choicesAsked = true;
            Page.callSlot("GetAllDoorAndDepartment");
        },
    });
})();
