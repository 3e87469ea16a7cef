// The door monitoring screen: one tile per door of the chosen area with its
// state, the operations on the selected doors, the list of live events
// (newest on top), and what is known of the selected door and of the person
// of a card.
"use strict";

(function () {
    // Swipe and notice lines the event list keeps (the window's queue keeps no
    // more swipes waiting); alert lines stay until the operator clears the list.
    const EVENT_LINES = 200;
    // The window's device-page buttons (OperationSelDevID).
    const BUTTON = {
        open: 1, close: 2, monitor: 3, syncTime: 5, drawRecords: 6, writeDoorCfg: 7, writeRights: 8,
        writeDoorCfgAndRights: 9, openMode: 11, doorParameter: 12, alwaysOpen: 13, alwaysClosed: 14, normal: 15,
    };
    // Door icons 1 to 6 as the window numbers them.
    const ICON = { monitoredClosed: 1, monitoredOpen: 2, closed: 3, open: 4, online: 5, offline: 6 };
    const ICON_TEXT = {
        1: "Monitored", 2: "Monitored, open", 3: "Closed", 4: "Open", 5: "Online", 6: "Offline",
    };
    // Categories of an event line.
    const LINE_ALARM = 1;
    const LINE_OFFLINE = 2;
    // Shortest time between two automatic person look-ups of new swipes (ms).
    const PERSON_LOOKUP_MS = 1500;

    function byId(id) {
        return document.getElementById(id);
    }

    // Doors by page id "<device id><door digit>": { id, device, door, name,
    // online, monitored, state: "unknown" | "open" | "closed", tile }.
    const doors = new Map();
    let focusedId = "";
    let requestedArea = null;
    let lastLookup = 0;
    // The list's lines that may scroll away, oldest first, and the swipes the
    // window skipped under a flood since the list was cleared.
    let plainRows = [];
    let skippedLines = 0;

    // --- Door model and tiles ------------------------------------------------------

    function iconOf(d) {
        if (d.monitored)
            return d.state === "open" ? ICON.monitoredOpen : ICON.monitoredClosed;
        if (d.state === "closed")
            return ICON.closed;
        if (d.state === "open")
            return ICON.open;
        return d.online ? ICON.online : ICON.offline;
    }

    function setFromIcon(d, icon) {
        d.online = icon !== ICON.offline;
        d.monitored = icon === ICON.monitoredClosed || icon === ICON.monitoredOpen;
        if (icon === ICON.open || icon === ICON.monitoredOpen)
            d.state = "open";
        else if (icon === ICON.closed)
            d.state = "closed";
        else if (icon !== ICON.monitoredClosed)
            d.state = "unknown";
    }

    const DOOR_SVG = {
        closed: "M5 2h10v16H5z M12 10h1",
        open: "M5 2h10v16H5z M5 2l6 2v16l-6-2z M9 11h1",
    };

    function drawTile(d) {
        const icon = iconOf(d);
        const tile = d.tile;
        tile.dataset.icon = String(icon);
        tile.querySelector(".door-state").textContent = Page.tr(ICON_TEXT[icon]);
        tile.querySelector("path").setAttribute("d", d.state === "open" ? DOOR_SVG.open : DOOR_SVG.closed);
        tile.title = d.name + " \u00b7 " + Page.tr(ICON_TEXT[icon]);
        drawBadge();
    }

    // The badge says what the tiles say: monitoring while a shown door is
    // monitored, however its controller came to listen (at login, by the
    // button, after a reconnection).
    function drawBadge() {
        let monitoring = false;
        doors.forEach(function (d) { monitoring = monitoring || d.monitored; });
        const badge = byId("monitorStatus");
        badge.dataset.on = monitoring ? "1" : "0";
        badge.textContent = Page.tr(monitoring ? "Monitoring" : "Not monitoring");
    }

    function makeTile(d) {
        const tile = document.createElement("button");
        tile.className = "door";
        tile.setAttribute("role", "option");
        tile.setAttribute("aria-selected", "false");
        tile.dataset.id = d.id;
        const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
        svg.setAttribute("viewBox", "0 0 20 20");
        svg.setAttribute("class", "door-icon");
        svg.appendChild(document.createElementNS("http://www.w3.org/2000/svg", "path"));
        const eye = document.createElement("span");
        eye.className = "door-watch";
        const name = document.createElement("span");
        name.className = "door-name";
        name.textContent = d.name;
        const meta = document.createElement("span");
        meta.className = "door-meta";
        meta.textContent = d.device + " \u00b7 " + Page.tr("Door") + " " + (d.door + 1);
        const state = document.createElement("span");
        state.className = "door-state";
        tile.append(svg, eye, name, meta, state);
        tile.addEventListener("click", function (e) { pick(d.id, e.ctrlKey || e.metaKey, e.shiftKey); });
        tile.addEventListener("focus", function () { focusDoor(d.id); });
        d.tile = tile;
        drawTile(d);
        return tile;
    }

    function door(id) {
        return doors.get(String(id));
    }

    // "<device><door>!<name>!<icon>=" items: the view shows exactly these doors.
    function showItems(items) {
        const re = /(\d+)!(.*?)!(\d)=/g;
        const shown = new Map();
        let m;
        while ((m = re.exec(String(items))) !== null) {
            const id = m[1];
            const old = doors.get(id);
            const d = old || { id: id, device: id.slice(0, -1), door: Number(id.slice(-1)), state: "unknown" };
            d.name = m[2];
            setFromIcon(d, Number(m[3]));
            shown.set(id, d);
        }
        doors.clear();
        const grid = byId("doorGrid");
        grid.textContent = "";
        shown.forEach(function (d, id) {
            doors.set(id, d);
            grid.appendChild(makeTile(d));
        });
        byId("noDoors").hidden = doors.size > 0;
        drawBadge();
        if (!doors.has(focusedId))
            focusedId = "";
        // A refresh the window made on its own keeps the area the operator chose.
        const requested = requestedArea !== null;
        requestedArea = null;
        if (!requested && byId("monitorArea").value !== "")
            listArea();
    }

    // "<device><door>!<name>=" items of one state: online (1) or offline (0).
    function setOnline(items, online) {
        const re = /(\d+)!(.*?)=(?=\d+!|$)/g;
        let m;
        while ((m = re.exec(String(items))) !== null) {
            const d = door(m[1]);
            if (!d)
                continue;
            d.online = online;
            d.monitored = false;
            d.state = "unknown";
            drawTile(d);
        }
    }

    function setState(id, open, keepMonitored) {
        const d = door(id);
        if (!d)
            return;
        d.online = true;
        d.state = open ? "open" : "closed";
        if (!keepMonitored)
            d.monitored = false;
        drawTile(d);
    }

    // --- Selection -------------------------------------------------------------------

    function selected() {
        const ids = [];
        doors.forEach(function (d, id) {
            if (d.tile.getAttribute("aria-selected") === "true")
                ids.push(id);
        });
        return ids;
    }

    function markSelected(ids) {
        doors.forEach(function (d, id) {
            d.tile.setAttribute("aria-selected", ids.indexOf(id) >= 0 ? "true" : "false");
        });
        byId("monitorSelection").textContent = Page.tr("Selected doors") + ": " + ids.length;
    }

    function pick(id, toggle, range) {
        const current = selected();
        if (toggle) {
            const at = current.indexOf(id);
            if (at >= 0)
                current.splice(at, 1);
            else
                current.push(id);
            markSelected(current);
        } else if (range && focusedId) {
            const order = Array.from(doors.keys());
            const a = order.indexOf(focusedId);
            const b = order.indexOf(id);
            markSelected(order.slice(Math.min(a, b), Math.max(a, b) + 1));
        } else {
            markSelected([id]);
        }
        focusDoor(id);
    }

    function focusDoor(id) {
        if (focusedId === id)
            return;
        focusedId = id;
        byId("doorInfoName").textContent = door(id) ? door(id).name : "";
        ["doorInfoMode", "doorInfoReaders", "doorInfoAttendance", "doorInfoIP", "doorInfoRecords",
         "doorInfoCards", "doorInfoHold", "doorInfoVersion"].forEach(function (f) { byId(f).textContent = ""; });
        if (door(id)) {
            Page.callSlot("GetDoorInfo", id);
            Page.callSlot("GetControlAndDoorInfo", id);
        }
    }

    // "<device><door>=" per selected door, as the window's buttons take them.
    function selectionText(ids) {
        return ids.map(function (id) { return id + "="; }).join("");
    }

    function run(button, monitor) {
        const ids = selected();
        if (ids.length === 0) {
            IndexPage.alert(Page.tr("Select one or more doors first."));
            return;
        }
        Page.callSlot("OperationSelDevID", selectionText(ids), button, Boolean(monitor));
    }

    // The doors' mode for all of them: the window keeps it as the last command.
    function runMode(button, key, status) {
        const ids = selected();
        if (ids.length === 0) {
            IndexPage.alert(Page.tr("Select one or more doors first."));
            return;
        }
        IndexPage.confirm(Page.tr(key) + " (" + ids.length + ")").then(function (ok) {
            if (!ok)
                return;
            run(button);
            IndexPage.showDoorStatus(status);
        });
    }

    function listArea() {
        const select = byId("monitorArea");
        const option = select.options[select.selectedIndex];
        requestedArea = select.value;
        IndexSlots.call("ListDoorIcon", select.value, option && select.value ? option.dataset.name : "");
    }

    // --- Event list ------------------------------------------------------------------

    // An alarm or an offline controller stays on the list; so does every line
    // the window marks as one to keep (a question the operator was asked).
    function isAlert(category) {
        const cat = Number(category);
        return cat === LINE_ALARM || cat === LINE_OFFLINE;
    }

    function makeLine(place, time, text, category, withPerson, fullTime, card, keep) {
        const row = document.createElement("tr");
        const cat = Number(category);
        if (cat === LINE_ALARM)
            row.className = "line-alarm";
        else if (cat === LINE_OFFLINE)
            row.className = "line-offline";
        [time, place, text].forEach(function (value) {
            const cell = document.createElement("td");
            cell.textContent = value;
            row.appendChild(cell);
        });
        row.title = fullTime || "";
        if (card) {
            row.classList.add("line-card");
            row.tabIndex = 0;
            row.addEventListener("click", function () { Page.callSlot("GetStaffByCardNo", String(card)); });
            row.addEventListener("keydown", function (e) {
                if (e.key === "Enter") {
                    e.stopPropagation();
                    Page.callSlot("GetStaffByCardNo", String(card));
                }
            });
        }
        if (keep)
            row.classList.add("line-kept");
        return row;
    }

    // The person of the latest swipes, a few times a minute at most.
    function lookUpPerson(withPerson, card) {
        const now = Date.now();
        if (card && Number(withPerson) === 1 && now - lastLookup > PERSON_LOOKUP_MS) {
            lastLookup = now;
            Page.callSlot("GetStaffByCardNo", String(card));
        }
    }

    // Lines [place, time, text, category, withPerson, fullTime, card, keep],
    // oldest first; the newest goes on top.
    function addLines(lines) {
        const rows = lines.map(function (l) {
            const keep = Number(l[7]) === 1 || isAlert(l[3]);
            const row = makeLine(l[0], l[1], l[2], l[3], l[4], l[5], l[6], keep);
            if (!keep)
                plainRows.push(row);
            return row;
        });
        const fragment = document.createDocumentFragment();
        for (let i = rows.length - 1; i >= 0; --i)
            fragment.appendChild(rows[i]);
        const list = byId("eventList");
        list.insertBefore(fragment, list.firstChild);
        const gone = plainRows.length - EVENT_LINES;
        if (gone > 0)
            plainRows.splice(0, gone).forEach(function (row) { row.remove(); });
        for (let i = lines.length - 1; i >= 0; --i) {
            if (lines[i][6]) {
                lookUpPerson(lines[i][4], lines[i][6]);
                break;
            }
        }
    }

    function addLine(place, time, text, category, withPerson, fullTime, card) {
        addLines([[place, time, text, category, withPerson, fullTime, card, 0]]);
    }

    function showSkipped(count) {
        skippedLines += Math.max(0, Number(count) || 0);
        const note = byId("skippedLines");
        note.hidden = skippedLines === 0;
        note.dataset.count = String(skippedLines);
        note.textContent = Page.tr("Swipes not listed") + ": " + skippedLines.toLocaleString();
    }

    function clearLines() {
        byId("eventList").textContent = "";
        plainRows = [];
        skippedLines = 0;
        showSkipped(0);
    }

    // --- Wiring ----------------------------------------------------------------------

    const section = byId("monitorSection");
    const menu = byId("monitorMenu");

    function closeMenu() {
        menu.hidden = true;
        byId("monitorMore").setAttribute("aria-expanded", "false");
    }

    [["btnOpenDoor", function () { run(BUTTON.open); }],
     ["btnCloseDoor", function () { run(BUTTON.close); }],
     ["btnAlwaysOpen", function () { runMode(BUTTON.alwaysOpen, "Keep the selected doors open?", "1"); }],
     ["btnAlwaysClosed", function () { runMode(BUTTON.alwaysClosed, "Keep the selected doors closed?", "2"); }],
     ["btnNormal", function () { runMode(BUTTON.normal, "Return the selected doors to normal?", "0"); }],
     ["btnMonitorOn", function () { run(BUTTON.monitor, true); }],
     ["btnMonitorOff", function () { run(BUTTON.monitor, false); }],
     ["menuSyncTime", function () { run(BUTTON.syncTime); }],
     ["menuDrawRecords", function () { run(BUTTON.drawRecords); }],
     ["menuWriteDoorCfg", function () { run(BUTTON.writeDoorCfg); }],
     ["menuWriteChangedRights", function () { run(BUTTON.writeRights, false); }],
     ["menuWriteAllRights", function () { run(BUTTON.writeRights, true); }],
     ["menuWriteDoorCfgAndRights", function () { run(BUTTON.writeDoorCfgAndRights, false); }],
     ["menuOpenMode", function () { run(BUTTON.openMode); }],
     ["menuDoorParameter", function () { run(BUTTON.doorParameter); }],
     ["menuPassback", function () { IndexPassback.open(); }],
    ].forEach(function (entry) {
        byId(entry[0]).addEventListener("click", function () {
            closeMenu();
            entry[1]();
        });
    });

    byId("monitorMore").addEventListener("click", function () {
        menu.hidden = !menu.hidden;
        byId("monitorMore").setAttribute("aria-expanded", menu.hidden ? "false" : "true");
        if (!menu.hidden)
            menu.querySelector("button").focus();
    });
    menu.addEventListener("keydown", function (e) {
        if (e.key === "Escape") {
            closeMenu();
            byId("monitorMore").focus();
            e.stopPropagation();
        }
    });
    document.addEventListener("click", function (e) {
        if (!menu.hidden && !e.target.closest("#monitorMenu, #monitorMore"))
            closeMenu();
    });
    byId("monitorArea").addEventListener("change", listArea);
    byId("clearEvents").addEventListener("click", clearLines);

    // Arrow keys move between the tiles, Space toggles a door.
    byId("doorGrid").addEventListener("keydown", function (e) {
        const order = Array.from(doors.keys());
        const at = order.indexOf(focusedId);
        const step = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: 4, ArrowUp: -4 }[e.key];
        if (step !== undefined && at >= 0) {
            const next = order[Math.max(0, Math.min(order.length - 1, at + step))];
            door(next).tile.focus();
            e.preventDefault();
        } else if (e.key === " " && focusedId) {
            pick(focusedId, true, false);
            e.preventDefault();
        }
    });

    IndexAreas.onChange(function () { IndexAreas.fillSelect(byId("monitorArea")); });
    IndexAreas.fillSelect(byId("monitorArea"));

    // The status refresh logs the controllers of offline doors in again.
    IndexPage.setOfflineDoorSource(function () {
        const ids = [];
        doors.forEach(function (d, id) {
            if (!d.online)
                ids.push(id);
        });
        return selectionText(ids);
    });

    IndexPage.addSection({
        id: "monitor",
        titleKey: section.dataset.title,
        element: section,
        onSelectAll: function () { markSelected(Array.from(doors.keys())); },
        onReturn: function () { if (focusedId) run(BUTTON.open); },
    });

    Page.offer({
        AddOrUpdatedoorIconEx: showItems,
        DeleteAleadyAdddoor: showItems,
        SelectAllDoor: function () { markSelected(Array.from(doors.keys())); },
        bCheckHaveDoor: function (none) {
            const empty = none === true || Number(none) === 1;
            byId("noDoors").hidden = !empty && doors.size > 0;
            byId("noDoorsText").textContent = Page.tr(empty ? "No controller is registered yet."
                                                            : "No door in this area.");
        },
        UpdatedoorIcon: function (items, online) { setOnline(items, Number(online) === 1); },
        changeDoorSatatusIcon2: function (kind, id, state) { setState(id, Number(state) === 1, false); },
        changeDoorIcon: function (kind, id, code, time, ip, text) {
            if (Number(kind) === 3 && (Number(code) === 1 || Number(code) === 2))
                setState(id, Number(code) === 1, true);
            if (text)
                addLine(ip, time, text, Number(kind) === 4 ? LINE_ALARM : 0, 0, "", "");
        },
        changeTotalDoorIcon: function (device, digits) {
            String(digits).split("").forEach(function (digit) {
                const d = door(String(device) + digit);
                if (d) {
                    d.tile.classList.remove("door-flash");
                    void d.tile.offsetWidth;
                    d.tile.classList.add("door-flash");
                }
            });
        },
        changeRealmonitorText: function (result, ip, listen, time, text, device, digits) {
            if (Number(result) === 1) {
                String(digits).split("").forEach(function (digit) {
                    const d = door(String(device) + digit);
                    if (d) {
                        d.monitored = Number(listen) === 1;
                        d.online = true;
                        drawTile(d);
                    }
                });
            }
            if (text)
                addLine(ip, time, text, Number(result) === 1 ? 0 : LINE_ALARM, 0, "", "");
        },
        // The window's own view of the listening; the tiles decide.
        UpdateRealmonitorText: drawBadge,
        OnAddCheckDoorInfoToList: addLine,
        // A tick's lines in one call, and the swipes skipped before them.
        AddCheckDoorInfoLines: function (lines, skipped) {
            if (Number(skipped) > 0)
                showSkipped(skipped);
            addLines(Array.isArray(lines) ? lines : []);
        },
        DialayPersonInfo: function (name, sex, code, department, card, tel, photo) {
            const known = String(code).trim() !== "";
            byId("personCard").dataset.known = known ? "1" : "0";
            byId("personName").textContent = known ? name : Page.tr("Unknown card");
            byId("personCode").textContent = known ? code : "";
            byId("personSex").textContent = known ? sex : "";
            byId("personDept").textContent = known ? department : "";
            byId("personCardNo").textContent = String(card).trim();
            byId("personTel").textContent = known ? tel : "";
            const img = byId("personPhoto");
            if (photo) {
                img.src = photo;
                img.hidden = false;
            } else {
                img.removeAttribute("src");
                img.hidden = true;
            }
        },
        GetDoorInfo: function (device, mode, readers, attendance) {
            byId("doorInfoMode").textContent = mode;
            byId("doorInfoReaders").textContent = readers;
            byId("doorInfoAttendance").textContent = attendance;
        },
        displayControlInfoRightCornor: function (ip, records, cards, hold, version) {
            byId("doorInfoIP").textContent = ip;
            byId("doorInfoRecords").textContent = records;
            byId("doorInfoCards").textContent = cards;
            byId("doorInfoHold").textContent = hold;
            byId("doorInfoVersion").textContent = version;
        },
    });

    drawBadge();
})();
