// The right screen: persons that hold rights, with their doors and time groups
// and their role; the quick search and the advanced one by door and role.
"use strict";

(function () {
    const RIGHTS = 7;
    const REMOVE_RIGHTS = 2;
    const EXPORT_TICKED = 3;
    const EXPORT_ALL = 1003;
    const L = IndexLists;
    const screen = L.createScreen("rights", "Right");

    [{ id: "rightSearch", key: "Search", placeholder: Page.tr("ID or name"), width: "150px" },
     { id: "rightSearchId", key: "ID", width: "100px" },
     { id: "rightSearchName", key: "Name", width: "100px" },
     { id: "rightSearchDept", key: "Department", type: "select", width: "150px" },
     { id: "rightSearchDoor", key: "Door", type: "select", width: "150px" },
     { id: "rightSearchRole", key: "Role", type: "select", width: "120px" },
     { id: "rightSearchEndDate", key: "Valid until", placeholder: "yyyy-MM-dd", width: "100px" }]
        .forEach(function (spec) { screen.bar.appendChild(L.filterField(spec)); });

    // The door is sent as the controller's id followed by the door's digit.
    function search() {
        Page.callSlot("OnSearchRightByIdOrName", L.value("rightSearch"), L.value("rightSearchId"),
                      L.value("rightSearchName"), L.value("rightSearchDept"), L.value("rightSearchDoor"),
                      L.value("rightSearchEndDate"), L.value("rightSearchRole"));
    }

    const searchButton = L.button("Search", true, search);
    searchButton.id = "rightSearchBtn";
    screen.bar.appendChild(searchButton);
    // The screen's own buttons keep together at the right, also when the bar wraps.
    const barActions = L.el("span", "list-bar-actions");
    screen.bar.appendChild(barActions);
    [["Add right", "OnAddRight"], ["Copy right", "OnCopyRight"], ["Role manager", "OnBtnClickRoleManager"],
     ["Import", "OnImportRight"]].forEach(function (pair) {
        barActions.appendChild(L.button(pair[0], false, function () { Page.callSlot(pair[1]); }));
    });

    // Operations on the ticked persons' rights; the export takes the whole list
    // when none is ticked.
    const removeTicked = L.button("Delete selected", false, function () {
        L.confirmBatch(list, Page.tr("Confirm delete?"), REMOVE_RIGHTS).then(function (started) {
            if (started)
                list.redraw();
        });
    });
    removeTicked.id = "rightDeleteSelected";
    const exportList = L.button("Export", false, function () {
        if (!L.runBatch(list, EXPORT_TICKED))
            Page.callSlot("OnStartOper", EXPORT_ALL);
    });
    exportList.id = "rightExport";

    const all = function () { return [["", Page.tr("All")]]; };
    L.onChoices("departments", function (items) {
        L.fillSelect(document.getElementById("rightSearchDept"),
                     all().concat(items.map(function (item) { return [item[1], item[1]]; })));
    });
    L.onChoices("roles", function (items) {
        L.fillSelect(document.getElementById("rightSearchRole"), all().concat(items));
    });

    const list = new L.ListView({
        type: RIGHTS,
        columns: ["ID", "Name", "Department", "Door right", "Role right"],
        checkable: true,
        actions: function (personId) {
            return [
                ["Modify", function () { Page.callSlot("OnClickModifyStaffRight", personId); }],
                ["Delete", function () {
                    IndexPage.confirm(Page.tr("Confirm delete?")).then(function (yes) {
                        if (!yes)
                            return;
                        IndexSlots.call("OnDeleteRightStaff", personId);
                        list.redraw();
                    });
                }],
            ];
        },
        navigate: L.registerNavigation(),
    });
    list.element.id = "rightList";
    screen.section.appendChild(list.element);
    list.addFooterButton(removeTicked);
    list.addFooterButton(exportList);

    // The window's right row: id, name, department, door names, role right,
    // (former id), 0.
    function cells(row) {
        return [row[0], row[1], row[2], row[3], row[4]];
    }

    Page.on("AddStaffRightToList", function () {
        const row = Array.prototype.slice.call(arguments);
        list.append(cells(row), String(row[0]));
    });
    Page.on("ChangeStaffRightToList", function () {
        const row = Array.prototype.slice.call(arguments);
        const former = typeof row[5] === "string" && row[5] !== "" ? row[5] : String(row[0]);
        if (list.find(former))
            list.replace(former, cells(row), String(row[0]));
    });
    Page.on("ReInitStaffRightList", function () { list.clear(); });

    Page.offer({
        clearAllRightListItem: function () { list.clear(); },
        // The door list has just come with getAllDevDoorID.
        InitAdvanceRightSearchDoorCbo: function () {
            L.fillSelect(document.getElementById("rightSearchDoor"),
                         all().concat(L.choices("doors")));
        },
    });

    let choicesAsked = false;
    IndexPage.addSection({
        id: "rights",
        titleKey: "Right",
        element: screen.section,
        onReturn: search,
        onSelectAll: function () { list.checkAll(true); },
        onShow: function () {
            list.redraw();
            if (choicesAsked)
                return;
            choicesAsked = true;
            Page.callSlot("GetAllRoles");
            Page.callSlot("StaffRightGetAllDoor");
            Page.callSlot("GetAllDepartment");
        },
    });
})();
