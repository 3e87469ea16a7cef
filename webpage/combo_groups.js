// The person side of the two multi-card group pages (ComboCards.html,
// UpdateComboCards.html): the department filter, the four small-group tabs,
// each with its valid person count and open type, and the mover of members.
//
//   const groups = ComboGroups.create(container, {trailer: element});
//       trailer: an element of the page put at the end of the filter bar
//   groups.shownList(enable) -> the shown small group as the program takes it
//       on OK: [n, enable, count, open type, ids...]
//   groups.shownIndex() -> the tab shown, 0 to 3
//   groups.reset(count, openType) -> first tab shown, members emptied
//
// Switching tabs sends the small group being left to the program's
// InitGroupData, which answers with the members and choices of the one entered.
// The members' moves between the two tables stay on the page until then.
"use strict";

const ComboGroups = (function () {
    // The controller's codes of how a member opens.
    const OPEN_TYPES = [
        { value: 1, label: "Card" },
        { value: 2, label: "Password" },
        { value: 3, label: "Card and password" },
        { value: 4, label: "Fingerprint" },
    ];
    const TABS = 4;

    function create(container, options) {
        // The department filter (with the page's own control at its end), and
        // under the tabs the shown small group's count and open type.
        const filterBar = document.createElement("div");
        filterBar.className = "toolbar";
        const groupBar = document.createElement("div");
        groupBar.className = "toolbar";

        // A labelled control of a bar.
        function control(bar, tag, id, labelKey) {
            const label = document.createElement("label");
            label.className = "toolbar-label";
            label.htmlFor = id;
            label.dataset.lang = labelKey;
            const el = document.createElement(tag);
            el.className = "field";
            el.id = id;
            bar.appendChild(label);
            bar.appendChild(el);
            return el;
        }

        const department = control(filterBar, "select", "combo-department", "Department");
        if (options && options.trailer) {
            const fill = document.createElement("span");
            fill.className = "toolbar-fill";
            filterBar.appendChild(fill);
            filterBar.appendChild(options.trailer);
        }
        const count = control(groupBar, "input", "combo-count", "Persons required");
        count.classList.add("combo-count");
        count.type = "number";
        count.min = "0";
        count.max = "64";
        const openType = control(groupBar, "select", "combo-type", "Open type");
        OPEN_TYPES.forEach(function (type) {
            const option = document.createElement("option");
            option.value = String(type.value);
            option.dataset.lang = type.label;
            option.textContent = Page.tr(type.label);
            openType.appendChild(option);
        });

        const tabs = document.createElement("div");
        tabs.className = "panel-tabs combo-tabs";
        tabs.setAttribute("role", "tablist");
        const tabButtons = [];
        let shown = 0;
        for (let i = 0; i < TABS; ++i) {
            const tab = document.createElement("button");
            tab.type = "button";
            tab.className = "section-tab";
            tab.setAttribute("role", "tab");
            tab.dataset.lang = "Small group " + (i + 1);
            tab.addEventListener("click", function () {
                switchTo(i);
            });
            tabs.appendChild(tab);
            tabButtons.push(tab);
        }

        const moverBox = document.createElement("div");
        moverBox.className = "combo-mover";
        container.appendChild(filterBar);
        container.appendChild(tabs);
        container.appendChild(groupBar);
        // Each person counts once, with the card the controller holds for
        // it in the group: the first card of a person's list.
        const cardNote = document.createElement("p");
        cardNote.className = "hint";
        cardNote.dataset.lang = "A person with several cards takes part with the first of them, the card shown "
            + "here, and counts once.";
        cardNote.textContent = Page.tr(cardNote.dataset.lang);
        container.appendChild(cardNote);
        container.appendChild(moverBox);
        const mover = Mover.create(moverBox, {
            columns: ["Person ID", "Name", "Card"],
            chosenTitle: "Members",
            freeTitle: "Persons",
            moveAtOnce: false,
            onAdd: function (id) {
                move("free", "chosen", id);
            },
            onRemove: function (id) {
                move("chosen", "free", id);
            },
        });

        function move(from, to, id) {
            const row = mover.rows(from).find(function (r) {
                return r.id === id;
            });
            if (row)
                mover.addRow(to, id, row.cells);
        }

        function setChoices(nCount, nType) {
            count.value = String(nCount);
            if (!openType.querySelector('option[value="' + Number(nType) + '"]')) {
                const option = document.createElement("option");
                option.value = String(Number(nType));
                option.textContent = String(nType);
                openType.appendChild(option);
            }
            openType.value = String(Number(nType));
        }

        function markTab() {
            tabButtons.forEach(function (tab, i) {
                tab.setAttribute("aria-selected", i === shown ? "true" : "false");
            });
        }

        function members() {
            return mover.ids("chosen");
        }

        function switchTo(index) {
            if (index === shown)
                return;
            const ids = members();
            const list = [ids.length, Number(openType.value), Number(count.value) || 0].concat(ids);
            const old = shown;
            shown = index;
            markTab();
            mover.clear("chosen");
            Page.callSlot("InitGroupData", list, old, index);
        }

        department.addEventListener("change", function () {
            Page.callSlot("OnSelectedDepInfo", department.value);
        });

        function addDepartment(name) {
            const option = document.createElement("option");
            option.value = name;
            option.textContent = name;
            department.appendChild(option);
        }

        function clearDepartments() {
            department.textContent = "";
            const all = document.createElement("option");
            all.value = "all";
            all.dataset.lang = "All";
            all.textContent = Page.tr("All");
            department.appendChild(all);
        }

        clearDepartments();
        markTab();
        Page.on("OnClearDepToList", clearDepartments);
        Page.on("OnAddDepInfoToList", function (name) {
            addDepartment(name);
        });
        Page.on("OnClearUnSelectedStaffInfoToList", function () {
            mover.clear("free");
        });
        Page.offer({
            SetSelectedStaff: function (id, name, card) {
                mover.addRow("chosen", id, [id, name, card || ""]);
            },
            SetUnSelectedStaff2: function (id, name, card) {
                if (members().indexOf(id) < 0)
                    mover.addRow("free", id, [id, name, card || ""]);
            },
            SetValidPersonNumber: setChoices,
        });

        return {
            shownIndex: function () {
                return shown;
            },
            shownList: function (enable) {
                const ids = members();
                return [ids.length, enable ? 1 : 0, Number(count.value) || 0, Number(openType.value)].concat(ids);
            },
            reset: function (nCount, nType) {
                shown = 0;
                markTab();
                mover.clear("chosen");
                mover.clear("free");
                department.value = "all";
                setChoices(nCount, nType);
            },
            focus: function () {
                department.focus();
            },
        };
    }

    return { create: create };
})();
