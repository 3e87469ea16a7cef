// The attendance screen: the person-days of a date range computed by the
// rules and stored, listed, or summed per person.
"use strict";

(function () {
    const DAYS = 10;
    const STATISTICS = 11;
    const EXPORT_DAYS = 8;
    const EXPORT_STATISTICS = 10;
    // The window sends the first page of a result with this many rows.
    const ROWS_PER_PAGE = 14;
    const L = IndexLists;
    const screen = L.createScreen("attendance", "Attendance");

    [{ id: "AttendanceRecordStartTime", key: "From", placeholder: "yyyy-MM-dd", width: "100px" },
     { id: "AttendanceRecordEndTime", key: "To", placeholder: "yyyy-MM-dd", width: "100px" },
     { id: "attendanceName", key: "Name", width: "100px" },
     { id: "attendancePersonId", key: "ID", width: "90px" },
     { id: "attendanceDept", key: "Department", type: "select", width: "150px" }]
        .forEach(function (spec) { screen.bar.appendChild(L.filterField(spec)); });

    function run(slot) {
        return function () {
            Page.callSlot(slot, L.value("attendanceName"), L.value("attendanceDept"), L.value("AttendanceRecordStartTime"),
                          L.value("AttendanceRecordEndTime"), L.value("attendancePersonId"));
        };
    }

    const listButton = L.button("Query", true, run("QueryAttendanceRecord"));
    listButton.id = "attendanceQuery";
    screen.bar.appendChild(listButton);
    [["attendanceCompute", "Calculate", "ExcuteAttendanceRecord"],
     ["attendanceStatistics", "Statistics", "QueryAttendanceStRecord"]].forEach(function (spec) {
        const node = L.button(spec[1], false, run(spec[2]));
        node.id = spec[0];
        screen.bar.appendChild(node);
    });
    // The screen's own buttons keep together at the right, also when the bar wraps.
    const barActions = L.el("span", "list-bar-actions");
    screen.bar.appendChild(barActions);
    // The export writes the result shown: the days or the statistics.
    const exportList = L.button("Export", false, function () {
        Page.callSlot("OnStartOper", statistics.element.hidden ? EXPORT_DAYS : EXPORT_STATISTICS);
    });
    exportList.id = "attendanceExport";
    barActions.appendChild(exportList);
    barActions.appendChild(L.button("Attendance rules", false, function () { Page.callSlot("OnBtnClickAttGeneralInfo"); }));

    L.onChoices("departments", function (items) {
        L.fillSelect(document.getElementById("attendanceDept"),
                     [["", Page.tr("All")]].concat(items.map(function (item) { return [item[1], item[1]]; })));
    });

    // Results live in the window; the page asks for each page of them.
    function navigation(type) {
        return function (kind, target, pages, list) {
            const page = Math.min(Math.max(1, target), pages);
            list.clear();
            Page.callSlot("GetPageRecords", type, ROWS_PER_PAGE, page);
            list.setPage(page);
        };
    }

    function makeList(type, columns, id) {
        const list = new L.ListView({ type: type, columns: columns, numbered: true, pageFromTotal: true,
                                      navigate: navigation(type) });
        list.rowsPerPage = function () { return ROWS_PER_PAGE; };
        list.update();
        list.element.id = id;
        screen.section.appendChild(list.element);
        return list;
    }

    const days = makeList(DAYS, ["Name", "ID", "Department", "Date", "Day type", "Check in", "Check-in result",
                                 "Late", "Check out", "Check-out result", "Early", "Overtime"], "attendanceList");
    const statistics = makeList(STATISTICS, ["Name", "ID", "Department", "Work days", "Late", "Early",
                                             "Absent days", "Overtime", "Attended days", "Rest-day overtime",
                                             "Holiday overtime"], "attendanceStatisticsList");

    function showOnly(list) {
        days.element.hidden = list !== days;
        statistics.element.hidden = list !== statistics;
    }
    showOnly(days);

    Page.offer({
        clearAllAttendanceRecordListItem: function () {
            days.clear();
            statistics.clear();
        },
        AddAttendanceRecordToList: function (number) {
            showOnly(days);
            days.append(Array.prototype.slice.call(arguments, 1), undefined, number);
        },
        AddAttendanceStRecordToList: function (number) {
            showOnly(statistics);
            statistics.append(Array.prototype.slice.call(arguments, 1), undefined, number);
        },
    });
    IndexPage.addSection({
        id: "attendance",
        titleKey: "Attendance",
        element: screen.section,
        onReturn: run("QueryAttendanceRecord"),
        onShow: function () { Page.callSlot("GetAllDepartment"); },
    });
})();
