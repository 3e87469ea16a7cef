// The schedules screen: the weekly time groups and the holidays, each a list the
// window sends whole, with their editors and deletion one by one or ticked.
"use strict";

(function () {
    const DELETE_TIME_GROUPS = 201;
    const DELETE_HOLIDAYS = 202;
    const L = IndexLists;
    const screen = L.createScreen("schedules", "Schedules");

    function makeList(spec) {
        const list = new L.ListView({
            columns: spec.columns,
            checkable: true,
            unpaged: true,
            actions: function (number) {
                return [
                    ["Modify", function () { Page.callSlot(spec.modify, Number(number)); }],
                    ["Delete", function () {
                        IndexPage.confirm(Page.tr("Confirm delete?")).then(function (yes) {
                            // The window drops the row once the database let the entry go.
                            if (yes)
                                IndexSlots.call(spec.remove, Number(number));
                        });
                    }],
                ];
            },
        });
        list.element.id = spec.id;
        screen.section.appendChild(list.element);
        const removeTicked = L.button("Delete selected", false, function () {
            L.confirmBatch(list, Page.tr("Confirm delete?"), spec.batch);
        });
        removeTicked.id = spec.id + "DeleteSelected";
        list.addFooterButton(removeTicked);
        Page.on(spec.added, function () {
            const row = Array.prototype.slice.call(arguments);
            list.append(spec.cells(row), String(row[0]));
        });
        Page.on(spec.changed, function () {
            const row = Array.prototype.slice.call(arguments);
            if (list.find(String(row[0])))
                list.replace(String(row[0]), spec.cells(row), String(row[0]));
            else
                list.append(spec.cells(row), String(row[0]));
        });
        return list;
    }

    // Time-group row: number, name, memo, 0, 0.
    const timeGroups = makeList({
        id: "timeGroupList",
        columns: ["Number", "Time group", "Memo"],
        modify: "OnModifyTimeGroup",
        batch: DELETE_TIME_GROUPS,
        remove: "OnDeleteTimeGroup",
        added: "AddTimeGroupToList",
        changed: "ChangeTimeGroupToList",
        cells: function (row) { return [row[0], row[1], row[2]]; },
    });
    // Holiday row: number, name, type (1: a day off), from, to, memo.
    const holidays = makeList({
        id: "holidayList",
        columns: ["Number", "Holiday", "Day off", "From", "To", "Memo"],
        modify: "OnModifyHoliday",
        batch: DELETE_HOLIDAYS,
        remove: "OnDeleteHoliday",
        added: "AddHolidayToList",
        changed: "ChangeHolidayToList",
        cells: function (row) {
            return [row[0], row[1], Number(row[2]) === 1 ? Page.tr("Yes") : Page.tr("No"), row[3], row[4], row[5]];
        },
    });

    // The bar works on the list shown: time groups or holidays.
    let shown = timeGroups;
    const kinds = [
        { list: timeGroups, key: "Time groups", add: "OnAddTimeGroup" },
        { list: holidays, key: "Holidays", add: "OnAddHoliday" },
    ];
    const switcher = L.el("div", "section-tabs");
    switcher.setAttribute("role", "tablist");
    kinds.forEach(function (kind) {
        const tab = L.el("button", "section-tab", kind.key);
        tab.type = "button";
        tab.addEventListener("click", function () { show(kind); });
        tab.setAttribute("role", "tab");
        tab.id = kind.list === timeGroups ? "scheduleTimeGroups" : "scheduleHolidays";
        kind.tab = tab;
        switcher.appendChild(tab);
    });
    screen.bar.appendChild(switcher);
    // The screen's own buttons keep together at the right, also when the bar wraps.
    const barActions = L.el("span", "list-bar-actions");
    screen.bar.appendChild(barActions);

    function current() {
        return kinds.find(function (kind) { return kind.list === shown; });
    }
    const add = L.button("Add", true, function () { Page.callSlot(current().add); });
    add.id = "scheduleAdd";
    barActions.appendChild(add);

    function show(kind) {
        shown = kind.list;
        kinds.forEach(function (k) {
            k.list.element.hidden = k !== kind;
            k.tab.setAttribute("aria-selected", String(k === kind));
        });
    }
    show(kinds[0]);

    Page.offer({
        RemoveTimeGroupFromList: function (number) { timeGroups.remove(String(number)); },
        RemoveHolidayFromList: function (number) { holidays.remove(String(number)); },
    });

    IndexPage.addSection({
        id: "schedules",
        titleKey: "Schedules",
        element: screen.section,
        onSelectAll: function () { shown.checkAll(true); },
    });
})();
