// The multi-card screen: the doors that open only to several persons' cards,
// page by page from the window, with enabling, disabling and deletion one by
// one or ticked.
"use strict";

(function () {
    const COMBO_CARDS = 9;
    const DELETE_GROUPS = 205;
    const ENABLE_GROUPS = 206;
    const DISABLE_GROUPS = 207;
    const L = IndexLists;
    const screen = L.createScreen("comboCards", "Multi-card");

    // The status slot sends no row: the page is drawn again from the window's
    // cache, which changed only when the database took the change.
    function afterwards(slot) {
        return function () {
            const args = Array.prototype.slice.call(arguments);
            IndexSlots.call.apply(null, [slot].concat(args));
            list.redraw();
        };
    }

    const enabledById = new Map();
    const list = new L.ListView({
        type: COMBO_CARDS,
        columns: ["Door", "Controller", "Address", "Persons", "Status"],
        checkable: true,
        actions: function (groupId) {
            const enabled = enabledById.get(groupId) !== false;
            return [
                ["Modify", function () { Page.callSlot("OnModifyMuchCardOpenDoor", groupId); }],
                [enabled ? "Disable" : "Enable", function () {
                    afterwards("OnModifyMuchCardOpenDoorStatus")(groupId, enabled ? 0 : 1);
                }],
                ["Delete", function () {
                    IndexPage.confirm(Page.tr("Confirm delete?")).then(function (yes) {
                        if (yes)
                            afterwards("OnDeleteMuchCardOpenDoor")(groupId);
                    });
                }],
            ];
        },
        navigate: L.registerNavigation(),
    });
    list.element.id = "comboCardList";
    screen.section.appendChild(list.element);

    // The window's row: group id (door|controller), controller, address, door
    // name, persons needed, 0 enabled / 1 disabled.
    function cells(row) {
        return [row[3], row[1], row[2], row[4], Number(row[5]) === 0 ? Page.tr("Enabled") : Page.tr("Disabled")];
    }
    function put(row, replace) {
        const id = String(row[0]);
        // The row's actions read the state, so it is known before the row is made.
        enabledById.set(id, Number(row[5]) === 0);
        // A changed group is redrawn only where this page shows it.
        if (!replace)
            list.append(cells(row), id);
        else if (list.find(id))
            list.replace(id, cells(row), id);
    }
    Page.on("AddMuchCardOpenDoorToList", function () { put(Array.prototype.slice.call(arguments), false); });
    Page.on("ChangeMuchCardOpenDoorToList", function () { put(Array.prototype.slice.call(arguments), true); });
    // A group the window found deleted by another operator leaves the page
    // as it leaves the window's list.
    Page.offer({
        RemoveMuchCardOpenDoorFromList: function (groupId) {
            enabledById.delete(String(groupId));
            list.remove(String(groupId));
        },
    });

    // The screen's own buttons keep together at the right, also when the bar wraps.
    const barActions = L.el("span", "list-bar-actions");
    screen.bar.appendChild(barActions);
    const add = L.button("Add", true, function () { Page.callSlot("OnAddMuchCardOpenDoor"); });
    add.id = "comboCardAdd";
    barActions.appendChild(add);
    [["Enable selected", ENABLE_GROUPS, false], ["Disable selected", DISABLE_GROUPS, false],
     ["Delete selected", DELETE_GROUPS, true]].forEach(function (spec) {
        list.addFooterButton(L.button(spec[0], false, function () {
            const run = spec[2] ? L.confirmBatch(list, Page.tr("Confirm delete?"), spec[1])
                                : Promise.resolve(L.runBatch(list, spec[1]));
            run.then(function (started) {
                if (started)
                    list.redraw();
            });
        }));
    });

    IndexPage.addSection({
        id: "comboCards",
        titleKey: "Multi-card",
        element: screen.section,
        onSelectAll: function () { list.checkAll(true); },
        onShow: function () { list.redraw(); },
    });
})();
