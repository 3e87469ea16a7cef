// Two tables with rows that move between them (the doors of a role, the doors
// of a person, the members of a group): the chosen rows and the free rows.
//
//   const mover = Mover.create(container, {
//       columns: ["Door name", "Area"],    // language keys of the cells shown
//       chosenTitle: "Selected", freeTitle: "Unselected",   // language keys
//       onAdd: function (id) {},       // a free row's Add (button, double click, Enter)
//       onRemove: function (id) {},    // a chosen row's Delete
//       onAddAll: function () {}, onRemoveAll: function () {},   // optional: buttons shown
//       moveAtOnce: true,              // the row leaves its table when clicked (the
//                                      // program then sends it to the other one)
//   });
//   mover.clear(side)                  // side: "chosen" or "free"
//   mover.addRow(side, id, cells)      // appends; a row of the same id leaves the other table
//   mover.removeRow(side, id)
//   mover.ids(side) -> the ids shown, in order
//   mover.rows(side) -> [{id, cells}]
// Cells are shown as text, never as markup, and wrap rather than being cut, so
// that names alike in their beginning (controller addresses) can be told
// apart; a row's accessible name is its cells. Rows take the keyboard focus:
// Enter or Space moves the focused row; the buttons are real buttons.
"use strict";

const Mover = (function () {
    function create(container, options) {
        const sides = {};
        const wrap = document.createElement("div");
        wrap.className = "mover";

        function makeSide(side, titleKey, actionKey, onAction, allKey, onAll) {
            const box = document.createElement("div");
            box.className = "mover-side list";
            const bar = document.createElement("div");
            bar.className = "mover-title";
            const title = document.createElement("span");
            title.textContent = Page.tr(titleKey);
            const count = document.createElement("span");
            count.className = "mover-count";
            bar.appendChild(title);
            bar.appendChild(count);
            if (onAll) {
                const all = document.createElement("button");
                all.type = "button";
                all.className = "row-action mover-all";
                all.textContent = Page.tr(allKey);
                all.addEventListener("click", function () {
                    onAll();
                });
                bar.appendChild(all);
            }
            box.appendChild(bar);
            const scroll = document.createElement("div");
            scroll.className = "list-scroll";
            const table = document.createElement("table");
            table.className = "list-table";
            const head = table.createTHead().insertRow();
            options.columns.forEach(function (key) {
                const th = document.createElement("th");
                th.textContent = Page.tr(key);
                th.title = th.textContent;
                head.appendChild(th);
            });
            head.appendChild(document.createElement("th")).className = "col-actions";
            const body = table.createTBody();
            scroll.appendChild(table);
            box.appendChild(scroll);
            sides[side] = { body: body, count: count, actionKey: actionKey, onAction: onAction };
            updateCount(side);
            return box;
        }

        function updateCount(side) {
            const state = sides[side];
            state.count.textContent = String(state.body.rows.length);
        }

        function act(side, tr) {
            const state = sides[side];
            const id = tr.dataset.id;
            if (options.moveAtOnce !== false) {
                const next = tr.nextElementSibling || tr.previousElementSibling;
                tr.remove();
                updateCount(side);
                if (next)
                    next.focus();
            }
            if (state.onAction)
                state.onAction(id);
        }

        function removeRow(side, id) {
            const state = sides[side];
            Array.prototype.slice.call(state.body.rows).forEach(function (tr) {
                if (tr.dataset.id === String(id))
                    tr.remove();
            });
            updateCount(side);
        }

        function addRow(side, id, cells) {
            const state = sides[side];
            id = String(id);
            removeRow(side === "chosen" ? "free" : "chosen", id);
            const tr = state.body.insertRow();
            tr.dataset.id = id;
            tr.tabIndex = 0;
            const texts = (cells || []).map(function (text) {
                return text === undefined || text === null ? "" : String(text);
            });
            // Names wrap in their cell (style.css); the whole text is also the
            // cell's tip and, for the keyboard and screen readers, the row's name.
            texts.forEach(function (text) {
                const td = tr.insertCell();
                td.textContent = text;
                td.title = text;
            });
            tr.setAttribute("aria-label", texts.filter(function (text) { return text !== ""; }).join(", "));
            const actionCell = tr.insertCell();
            actionCell.className = "col-actions";
            const button = document.createElement("button");
            button.type = "button";
            button.className = "row-action";
            button.tabIndex = -1;
            button.textContent = Page.tr(state.actionKey);
            button.setAttribute("aria-label", Page.tr(state.actionKey) + " " + (texts[0] || ""));
            button.addEventListener("click", function (e) {
                e.stopPropagation();
                act(side, tr);
            });
            actionCell.appendChild(button);
            tr.addEventListener("dblclick", function () {
                act(side, tr);
            });
            tr.addEventListener("keydown", function (e) {
                if (e.key === "Enter" || e.key === " ") {
                    e.preventDefault();
                    e.stopPropagation();
                    act(side, tr);
                } else if (e.key === "ArrowDown" && tr.nextElementSibling) {
                    e.preventDefault();
                    tr.nextElementSibling.focus();
                } else if (e.key === "ArrowUp" && tr.previousElementSibling) {
                    e.preventDefault();
                    tr.previousElementSibling.focus();
                }
            });
            updateCount(side);
            return tr;
        }

        wrap.appendChild(makeSide("chosen", options.chosenTitle || "Selected", "delete", options.onRemove,
                                  "Delete all", options.onRemoveAll));
        wrap.appendChild(makeSide("free", options.freeTitle || "Unselected", "Add", options.onAdd, "Add all",
                                  options.onAddAll));
        container.appendChild(wrap);

        return {
            element: wrap,
            clear: function (side) {
                sides[side].body.textContent = "";
                updateCount(side);
            },
            addRow: addRow,
            removeRow: removeRow,
            ids: function (side) {
                return Array.prototype.map.call(sides[side].body.rows, function (tr) {
                    return tr.dataset.id;
                });
            },
            rows: function (side) {
                return Array.prototype.map.call(sides[side].body.rows, function (tr) {
                    const cells = Array.prototype.slice.call(tr.cells, 0, tr.cells.length - 1);
                    return { id: tr.dataset.id, cells: cells.map(function (td) { return td.textContent; }) };
                });
            },
        };
    }

    return { create: create };
})();
