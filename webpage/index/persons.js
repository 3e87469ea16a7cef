// The person screen: the quick and the advanced search, the person list with
// its paging and the operations on one person.
"use strict";

(function () {
    const PERSONS = 6;
    const DELETE_PERSONS = 1;
    const EXPORT_TICKED = 4;
    const EXPORT_ALL = 1004;
    const L = IndexLists;
    const screen = L.createScreen("persons", "Person");

    const quick = L.filterField({ id: "staffSearch", key: "Search", placeholder: Page.tr("ID or name"), width: "160px" });
    const id = L.filterField({ id: "staffSearchId", key: "ID", width: "110px" });
    const name = L.filterField({ id: "staffSearchName", key: "Name", width: "110px" });
    const dept = L.filterField({ id: "staffSearchDept", key: "Department", type: "select", width: "160px" });
    const endDate = L.filterField({ id: "staffSearchEndDate", key: "Valid until", placeholder: "yyyy-MM-dd", width: "110px" });
    [quick, id, name, dept, endDate].forEach(function (node) { screen.bar.appendChild(node); });

    // A quick search text wins over the advanced fields, as the window reads them.
    function search() {
        Page.callSlot("OnSearchStaffByIdOrName", L.value("staffSearch"), L.value("staffSearchId"),
                      L.value("staffSearchName"), L.value("staffSearchDept"), L.value("staffSearchEndDate"));
    }

    const searchButton = L.button("Search", true, search);
    searchButton.id = "staffSearchBtn";
    screen.bar.appendChild(searchButton);
    // The screen's own buttons keep together at the right, also when the bar wraps.
    const barActions = L.el("span", "list-bar-actions");
    screen.bar.appendChild(barActions);
    [["Add", "OnAddManualStaff"], ["Batch add", "OnAddAutoStaff"], ["Batch modify", "OnBtnClickUpdatePerson"],
     ["Import", "OnImportStaff"], ["Check out card", "OnBtnClickCheckOutCard"],
     ["Card reading", "OnBtnClickReadCardConfig"]].forEach(function (pair) {
        const button = L.button(pair[0], false, function () {
            // The batch edit works on the ticked persons: the window hears of
            // them before its dialog opens.
            if (pair[1] === "OnBtnClickUpdatePerson") {
                Page.callSlot("OnClearOperIDs");
                list.checkedIds().forEach(function (id) { Page.callSlot("OnSetOperID", id); });
            }
            Page.callSlot(pair[1]);
        });
        button.dataset.action = pair[1];
        barActions.appendChild(button);
    });
    // Persons without a card take the newest card the customer's database
    // names for them.
    const syncCards = L.button("Sync cards", false, function () { Page.callSlot("OnBtnClickSync"); });
    syncCards.id = "staffSyncCards";
    // Only where the settings name a customer's card-change table.
    syncCards.hidden = true;
    barActions.appendChild(syncCards);
    Page.offer({
        showSyncCards: function (show) {
            syncCards.hidden = !show;
        },
    });

    // Operations on the ticked persons; the export takes the whole list when
    // none is ticked.
    // The window draws the list again once the controllers let the persons go.
    const deleteTicked = L.button("Delete selected", false, function () {
        L.confirmBatch(list, Page.tr("Confirm delete?"), DELETE_PERSONS);
    });
    deleteTicked.id = "staffDeleteSelected";
    const exportList = L.button("Export", false, function () {
        if (!L.runBatch(list, EXPORT_TICKED))
            Page.callSlot("OnStartOper", EXPORT_ALL);
    });
    exportList.id = "staffExport";

    L.onChoices("departments", function (items) {
        L.fillSelect(document.getElementById("staffSearchDept"),
                     [["", Page.tr("All")]].concat(items.map(function (item) { return [item[1], item[1]]; })));
    });

    function statusText(status) {
        return Number(status) === 1 ? Page.tr("Disabled") : Page.tr("Enabled");
    }

    // The row as the window sent it, for the operations that need its raw values.
    const rowsById = new Map();

    // The window's person row: id, name, card, card type, department, status,
    // (former id), fingerprints.
    function show(row) {
        rowsById.set(String(row[0]), row);
        return [row[0], row[1], row[2], row[3], row[4], statusText(row[5]), row[7]];
    }

    function actions(personId) {
        const row = rowsById.get(personId) || [];
        const disabled = Number(row[5]) === 1;
        return [
            ["Modify", function () { Page.callSlot("OnModifyStaff", personId); }],
            ["Right", function () { Page.callSlot("OnRightStaff", personId); }],
            ["Card loss", function () { Page.callSlot("OnLossCardStaff", personId); }],
            [disabled ? "Enable" : "Disable", function () {
                // The window sends the changed row once the change is stored.
                Page.callSlot("OnModifyStaffStatus", personId, disabled ? 0 : 1);
            }],
            ["Delete", function () {
                IndexPage.confirm(Page.tr("Confirm delete?")).then(function (yes) {
                    if (!yes)
                        return;
                    // The page is drawn again from what the window kept: a person
                    // the database did not let go stays listed.
                    IndexSlots.call("OnDeleteStaff", personId);
                    list.redraw();
                });
            }],
        ];
    }

    const list = new L.ListView({
        type: PERSONS,
        columns: ["ID", "Name", "Card number", "Card type", "Department", "Status", "Fingerprints"],
        checkable: true,
        actions: actions,
        navigate: L.registerNavigation(),
    });
    list.element.id = "staffList";
    screen.section.appendChild(list.element);
    list.addFooterButton(deleteTicked);
    list.addFooterButton(exportList);

    Page.on("AddStaffToList", function () {
        const row = Array.prototype.slice.call(arguments);
        list.append(show(row), String(row[0]));
    });
    Page.on("ChangeStaffToList", function () {
        const row = Array.prototype.slice.call(arguments);
        // A changed person is found by its former id when the window names one.
        const former = typeof row[6] === "string" && row[6] !== "" ? row[6] : String(row[0]);
        list.replace(former, show(row), String(row[0]));
    });

    Page.offer({
        clearAllStaffListItem: function () {
            rowsById.clear();
            list.clear();
        },
    });

    IndexPage.addSection({
        id: "persons",
        titleKey: "Person",
        element: screen.section,
        onReturn: search,
        onSelectAll: function () { list.checkAll(true); },
        onShow: function () {
            // The page is drawn again at the size the screen has now.
            list.redraw();
            Page.callSlot("GetAllDepartment");
        },
    });
})();
