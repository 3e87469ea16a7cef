// What the right dialogs' pages (batch rights, copy rights) share: a filter
// tree built from the paths the program sends, and a mover whose rows keep
// their cells in the page, so that a row moves between its tables without
// asking the program.
//
//   const filter = RightLists.pathTree(container, function (value) {});
//   filter.clear();                   // before a new tree
//   filter.add(text, value);          // "All" (a root of its own), then one path
//                                     // per branch ("HQ\Sales": names joined by "\")
//   filter.value();                   // the chosen node's value
//
//   const lists = RightLists.mover(container, columns, chosenTitle, freeTitle);
//   lists.clear(side);                // "chosen" or "free"
//   lists.list(id, cells);            // a listed row: free unless it is chosen
//   lists.chosen();                   // ids of the chosen rows, in order
//
//   RightLists.offer({filters, tables, staffs, doors});
// offers the page functions both pages answer alike: deleteAll and addItem (a
// filter tree by its name, else a select by its id), ClearList (a table name ->
// [lists, side]), and the listings AddStaff and AddDoor (0 before a listing, 1
// per row, 2 after it). Uses tree.js and mover.js.
"use strict";

const RightLists = (function () {
    const SEPARATOR = "\\";

    function pathTree(container, onChoose) {
        let filling = false;
        let allValue = null;
        const tree = Tree.create(container, {
            onSelect: function (node) {
                if (!filling && node)
                    onChoose(node.id);
            },
        });

        return {
            clear: function () {
                tree.clear();
                allValue = null;
            },
            add: function (text, value) {
                filling = true;
                if (allValue === null) {
                    // The first entry stands for every branch.
                    allValue = String(value);
                    tree.addNode(null, { id: allValue, name: String(text) });
                    tree.select(allValue);
                } else {
                    const names = String(text).split(SEPARATOR).filter(function (name) { return name !== ""; });
                    const ids = names.map(function (name, i) { return names.slice(0, i + 1).join(SEPARATOR); });
                    if (names.length)
                        tree.addBranch(names, ids);
                }
                filling = false;
            },
            value: function () {
                const node = tree.selected();
                return node ? node.id : allValue;
            },
        };
    }

    function mover(container, columns, chosenTitle, freeTitle) {
        const cellsOf = new Map();
        const view = Mover.create(container, {
            columns: columns,
            chosenTitle: chosenTitle,
            freeTitle: freeTitle,
            onAdd: function (id) { view.addRow("chosen", id, cellsOf.get(id)); },
            onRemove: function (id) { view.addRow("free", id, cellsOf.get(id)); },
            onAddAll: function () {
                view.ids("free").forEach(function (id) { view.addRow("chosen", id, cellsOf.get(id)); });
            },
            onRemoveAll: function () {
                view.ids("chosen").forEach(function (id) { view.addRow("free", id, cellsOf.get(id)); });
            },
        });

        return {
            clear: function (side) {
                view.clear(side);
            },
            list: function (id, cells) {
                id = String(id);
                cellsOf.set(id, cells);
                if (view.ids("chosen").indexOf(id) < 0)
                    view.addRow("free", id, cells);
            },
            chosen: function () {
                return view.ids("chosen");
            },
        };
    }

    function offer(parts) {
        function select(id) {
            return document.getElementById(id);
        }
        Page.offer({
            deleteAll: function (name) {
                if (parts.filters[name])
                    parts.filters[name].clear();
                else if (select(name))
                    select(name).textContent = "";
            },
            addItem: function (name, text, value) {
                if (parts.filters[name]) {
                    parts.filters[name].add(text, value);
                } else if (select(name)) {
                    const option = document.createElement("option");
                    option.textContent = text;
                    option.value = value;
                    select(name).appendChild(option);
                }
            },
            ClearList: function (table) {
                const target = parts.tables[table];
                if (target)
                    target[0].clear(target[1]);
            },
            AddStaff: function (text, id, department, step) {
                if (step === 0)
                    parts.staffs.clear("free");
                else if (step === 1)
                    parts.staffs.list(id, [text, department]);
            },
            AddDoor: function (name, device, door, area, step) {
                if (step === 0)
                    parts.doors.clear("free");
                else if (step === 1)
                    parts.doors.list(device + "|" + door, [name, area]);
            },
        });
    }

    return { pathTree: pathTree, mover: mover, offer: offer };
})();
