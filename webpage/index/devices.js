// The device list: the registered controllers page by page (rows of six values:
// id, serial number, in service, address, areas, doors), the quick search and
// the area filter, and the operations on one controller.
"use strict";

(function () {
    const LIST_TYPE = 5;

    function byId(id) {
        return document.getElementById(id);
    }

    const section = byId("devicesSection");
    const body = byId("deviceRows");
    const pager = IndexLists.pager(byId("devicePager"), showPage);

    function showPage(page) {
        body.textContent = "";
        Page.callSlot("GetPageRecords", LIST_TYPE, IndexPage.rowsPerPage(), page);
    }

    function cell(row, text, className) {
        const td = document.createElement("td");
        td.textContent = text;
        if (className)
            td.className = className;
        row.appendChild(td);
        return td;
    }

    function actionButton(key, handler) {
        const button = document.createElement("button");
        button.className = "btn small";
        button.dataset.lang = key;
        button.textContent = Page.tr(key);
        button.addEventListener("click", handler);
        return button;
    }

    function tickOf(row) {
        return row.querySelector(".col-check input");
    }

    // [id, serial, in service, address, areas, doors]
    function fillRow(row, values) {
        const id = String(values[0]);
        const ip = String(values[3]);
        const wasTicked = tickOf(row) && tickOf(row).checked;
        row.textContent = "";
        row.dataset.id = id;
        const tick = document.createElement("input");
        tick.type = "checkbox";
        tick.checked = Boolean(wasTicked);
        tick.setAttribute("aria-label", Page.tr("Select"));
        cell(row, "", "col-check").appendChild(tick);
        cell(row, id, "num");
        cell(row, values[1]);
        cell(row, ip);
        // Each door names its area: every area once.
        const areas = String(values[4]).split(";").map(function (a) { return a.trim(); })
            .filter(function (a, n, all) { return a !== "" && all.indexOf(a) === n; });
        cell(row, areas.join(", ")).title = areas.join("\n");
        const doors = String(values[5]).split(";").join(", ");
        cell(row, doors).title = doors;
        const service = cell(row, "");
        const box = document.createElement("input");
        box.type = "checkbox";
        box.checked = Number(values[2]) === 1;
        box.setAttribute("aria-label", Page.tr("In service"));
        box.addEventListener("change", function () {
            Page.callSlot("IsWorkDevice", id, box.checked ? 1 : 0);
        });
        service.appendChild(box);
        const actions = cell(row, "", "actions");
        actions.append(
            actionButton("Modify", function () { Page.callSlot("OnModifyDev", ip); }),
            actionButton("Network", function () { Page.callSlot("OnClickModifyIp", id); }),
            actionButton("Delete", function () {
                IndexPage.confirm(Page.tr("Delete the controller?") + " " + ip).then(function (ok) {
                    if (ok)
                        Page.callSlot("OnDeleteDev", id);
                });
            }));
    }

    // A row arrives as the signal's values, or as one list of them.
    function rowValues(args) {
        return args.length === 1 && Array.isArray(args[0]) ? args[0] : Array.from(args);
    }

    Page.on("AddDevToList", function () {
        const row = document.createElement("tr");
        fillRow(row, rowValues(arguments));
        body.appendChild(row);
    });

    Page.on("ChangeDevToList", function () {
        const values = rowValues(arguments);
        const row = body.querySelector('tr[data-id="' + CSS.escape(String(values[0])) + '"]');
        if (row)
            fillRow(row, values);
    });

    IndexLists.register(LIST_TYPE, { total: function (count, page) { pager.set(count, page); } });

    byId("deviceSearch").addEventListener("keydown", function (e) {
        if (e.key === "Enter") {
            e.preventDefault();
            e.stopPropagation();
            search();
        }
    });
    byId("deviceSearchGo").addEventListener("click", search);
    byId("deviceArea").addEventListener("change", search);
    byId("btnAddDevice").addEventListener("click", function () { Page.callSlot("OnAddManual", ""); });
    byId("btnSearchDevices").addEventListener("click", function () { Page.callSlot("OnAddAuto"); });
    byId("btnImportDevices").addEventListener("click", function () { Page.callSlot("OnImportDevice"); });

    // Operations on the ticked controllers: each id is reported, then the
    // operation starts. The export takes the whole list when none is ticked.
    const DELETE_DEVICES = 0;
    const EXPORT_TICKED = 5;
    const UPGRADE_DEVICES = 9;
    const EXPORT_ALL = 1005;
    function tickedIds() {
        return Array.from(body.rows).filter(function (row) {
            return tickOf(row) && tickOf(row).checked;
        }).map(function (row) { return row.dataset.id; });
    }
    // ids: those ticked when the button was pressed, when a question came between.
    function runOnTicked(type, ids) {
        if (!IndexLists.runBatch({ checkedIds: function () { return ids || tickedIds(); } }, type))
            return false;
        byId("deviceCheckAll").checked = false;
        return true;
    }
    byId("deviceCheckAll").addEventListener("change", function () {
        const checked = byId("deviceCheckAll").checked;
        Array.from(body.rows).forEach(function (row) {
            if (tickOf(row))
                tickOf(row).checked = checked;
        });
    });
    byId("btnDeleteDevices").addEventListener("click", function () {
        const ids = tickedIds();
        if (!ids.length)
            return;
        IndexPage.confirm(Page.tr("Delete the controller?") + " " + ids.join(", ")).then(function (ok) {
            // The window draws the list again once the controllers are gone.
            if (ok)
                runOnTicked(DELETE_DEVICES, ids);
        });
    });
    // The window asks for the upgrade file and confirms itself.
    byId("btnUpgradeDevices").addEventListener("click", function () { runOnTicked(UPGRADE_DEVICES); });
    // The cards the ticked controllers hold, drawn back into the persons and
    // rights; the window confirms itself and reads one controller after another.
    byId("btnDrawRights").addEventListener("click", function () {
        const ids = tickedIds();
        if (!ids.length)
            return;
        Page.callSlot("OnClearOperIDs");
        ids.forEach(function (id) { Page.callSlot("OnSetOperID", id); });
        Page.callSlot("OnBtnClickDrawRight");
        // The window keeps the ids for the drawing; the ticks are done with.
        byId("deviceCheckAll").checked = false;
        Array.from(body.rows).forEach(function (row) {
            if (tickOf(row))
                tickOf(row).checked = false;
        });
    });
    byId("btnExportDevices").addEventListener("click", function () {
        if (!runOnTicked(EXPORT_TICKED))
            Page.callSlot("OnStartOper", EXPORT_ALL);
    });

    function search() {
        const text = byId("deviceSearch").value.trim();
        const select = byId("deviceArea");
        const option = select.options[select.selectedIndex];
        // The area filter takes the area's path.
        Page.callSlot("OnSearchDevByIdOrIP", text, "", "", text || !select.value ? "" : option.dataset.name);
    }

    IndexAreas.onChange(function () { IndexAreas.fillSelect(byId("deviceArea")); });
    IndexAreas.fillSelect(byId("deviceArea"));

    IndexPage.addSection({
        id: "devices",
        titleKey: section.dataset.title,
        element: section,
        onReturn: search,
        onSelectAll: function () {
            byId("deviceCheckAll").checked = true;
            byId("deviceCheckAll").dispatchEvent(new Event("change"));
        },
        onShow: function () { byId("deviceSearch").placeholder = Page.tr("Id or address"); },
    });

    Page.offer({
        clearAllDevListItem: function () {
            body.textContent = "";
            byId("deviceCheckAll").checked = false;
        },
    });
})();
