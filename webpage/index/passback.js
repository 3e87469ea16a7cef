// The anti-passback and interlock editor, a panel over the monitoring screen:
// the controllers that can take part, what each has on, and the choice the
// operator writes to a controller. The window answers each write when the
// controller has reported.
"use strict";

const IndexPassback = (function () {
    // Anti-passback routes (in, out) by the door groups chosen.
    const ROUTES = { first: ["1", "2"], second: ["3", "4"], both: ["13", "24"] };
    // Interlock pairs by choice.
    const PAIRS = { first: ["01", ""], second: ["", "23"], both: ["01", "23"] };
    // SetOperDeviceCount: one controller changed, or removed.
    const OPER_CHANGE = 1;
    const OPER_DELETE = 2;

    function byId(id) {
        return document.getElementById(id);
    }

    let mode = "passback";      // or "interlock"
    let current = null;         // { id, ip }
    // What the controllers have on, kept as the window reports it: id -> bool.
    const passbackOn = new Map();
    const interlockOn = new Map();
    const ipToId = new Map();
    // Anti-passback of controllers not listed yet, by address.
    const passbackByIp = new Map();

    function list() {
        return byId("passbackDevices");
    }

    function stateOf(id) {
        return (mode === "passback" ? passbackOn : interlockOn).get(String(id)) === true;
    }

    function addDevice(ip, id) {
        ipToId.set(String(ip), String(id));
        if (passbackByIp.has(String(ip))) {
            passbackOn.set(String(id), passbackByIp.get(String(ip)));
            passbackByIp.delete(String(ip));
        }
        const item = document.createElement("button");
        item.className = "list-item";
        item.setAttribute("role", "option");
        item.dataset.id = String(id);
        const name = document.createElement("span");
        name.textContent = ip + "  (" + id + ")";
        const badge = document.createElement("span");
        badge.className = "badge";
        item.append(name, badge);
        item.addEventListener("click", function () { choose(String(id), String(ip)); });
        list().appendChild(item);
        drawBadge(item);
    }

    function drawBadge(item) {
        const on = stateOf(item.dataset.id);
        const badge = item.querySelector(".badge");
        badge.dataset.on = on ? "1" : "0";
        badge.textContent = Page.tr(on ? "On" : "Off");
    }

    function redrawBadges() {
        list().querySelectorAll(".list-item").forEach(drawBadge);
    }

    function choose(id, ip) {
        current = { id: id, ip: ip };
        list().querySelectorAll(".list-item").forEach(function (item) {
            item.setAttribute("aria-selected", item.dataset.id === id ? "true" : "false");
        });
        byId("passbackChoice").hidden = true;
        byId("passbackTarget").textContent = ip;
        Page.callSlot(mode === "passback" ? "GetUnQianhuiDoors" : "GetUnLockDoors", id);
    }

    // The choices of the editor: off, the first group, the second, both.
    function offerChoices(labels, state) {
        const box = byId("passbackOptions");
        box.textContent = "";
        const values = ["off", "first", "second", "both"];
        labels.forEach(function (label, n) {
            if (label === null)
                return;
            const row = document.createElement("label");
            row.className = "check";
            const radio = document.createElement("input");
            radio.type = "radio";
            radio.name = "passbackOption";
            radio.value = values[n];
            radio.checked = n === state;
            const text = document.createElement("span");
            text.textContent = label;
            row.append(radio, text);
            box.appendChild(row);
        });
        byId("passbackChoice").hidden = false;
    }

    function chosen() {
        const radio = byId("passbackOptions").querySelector("input:checked");
        return radio ? radio.value : "off";
    }

    function save() {
        if (!current)
            return;
        const choice = chosen();
        Page.callSlot("SetOperDeviceCount", 1, OPER_CHANGE);
        if (mode === "passback") {
            const route = ROUTES[choice] || ["", ""];
            IndexSlots.call("UploadRepeatenterCfg", current.id, route[0], route[1], 1);
        } else if (choice === "off") {
            IndexSlots.call("UploadDoorLockCfg", current.id, "", "", 0, 1);
        } else {
            // The window reads doors 3 and 4 alone from the second pair under a
            // first one that is set.
            const pair = PAIRS[choice];
            IndexSlots.call("UploadDoorLockCfg", current.id, pair[0] || pair[1], pair[1], 1, 1);
        }
    }

    function removeSetting() {
        if (!current)
            return;
        Page.callSlot("SetOperDeviceCount", 1, OPER_DELETE);
        Page.callSlot(mode === "passback" ? "DeleteRepeatenter" : "DeleteDoorlock", current.id + "0=");
    }

    function showMode(newMode) {
        mode = newMode;
        current = null;
        byId("passbackChoice").hidden = true;
        byId("tabPassback").setAttribute("aria-selected", mode === "passback" ? "true" : "false");
        byId("tabInterlock").setAttribute("aria-selected", mode === "interlock" ? "true" : "false");
        Page.callSlot("GetUnQianhuiDev", mode === "passback");
    }

    byId("tabPassback").addEventListener("click", function () { showMode("passback"); });
    byId("tabInterlock").addEventListener("click", function () { showMode("interlock"); });
    byId("passbackSave").addEventListener("click", save);
    byId("passbackRemove").addEventListener("click", removeSetting);

    Page.offer({
        ClearQianhuiDevName: function () { if (mode === "passback") list().textContent = ""; },
        ClearDoorlockDevName: function () { if (mode === "interlock") list().textContent = ""; },
        InitQianhuiDevName: function (ip, id) { if (mode === "passback") addDevice(ip, id); },
        InitDoorLockDevName: function (ip, id) { if (mode === "interlock") addDevice(ip, id); },
        AddOrUpdateDoorLock: function () { byId("passbackEmpty").hidden = list().childElementCount > 0; },
        InitQianhuiDoorName: function (readers, state) {
            // Two readers: a one-door controller, whose door is the first group.
            const one = Number(readers) === 2;
            offerChoices([Page.tr("Off"), Page.tr(one ? "The door" : "First door group"),
                          one ? null : Page.tr("Second door group"), one ? null : Page.tr("All doors")],
                         Number(state));
        },
        InitLockDoorName: function (count, names, state) {
            const door = String(names).split("!");
            const pair = function (a, b) { return door[a] + " \u2194 " + door[b]; };
            const four = Number(count) === 4;
            offerChoices([Page.tr("Off"), pair(0, 1), four ? pair(2, 3) : null, four ? Page.tr("Both pairs") : null],
                         Number(state));
        },
        // What a controller checks once it took (or reported) a change; a
        // controller the editor has not listed yet is drawn so when it is.
        changeRepeatEnterUseIcon: function (ip, on) {
            const id = ipToId.get(String(ip));
            if (id === undefined) {
                passbackByIp.set(String(ip), Number(on) === 1);
                return;
            }
            passbackOn.set(id, Number(on) === 1);
            redrawBadges();
        },
        changeDoorlockUseIcon: function (ip, on) {
            interlockOn.set(ipToId.get(String(ip)), Number(on) === 1);
            redrawBadges();
        },
        // What a controller reported at login.
        AddQianhuiDateFirst: function (id, ip, readers, route, on) {
            ipToId.set(String(ip), String(id));
            passbackByIp.delete(String(ip));
            passbackOn.set(String(id), Number(on) === 1 && Number(route) > 0);
            redrawBadges();
        },
        AddDoorLoackDateFirst: function (names, id, ip, length, pairing, on) {
            ipToId.set(String(ip), String(id));
            interlockOn.set(String(id), Number(on) === 1 && Number(pairing) > 0);
            redrawBadges();
        },
        DeleteRepeatAndDoorLoack: function (id) {
            passbackOn.delete(String(id));
            interlockOn.delete(String(id));
            const item = list().querySelector('.list-item[data-id="' + CSS.escape(String(id)) + '"]');
            if (item)
                item.remove();
        },
    });

    return Object.freeze({
        open: function () {
            IndexPage.openPanel("passbackPanel");
            showMode(mode);
        },
    });
})();
