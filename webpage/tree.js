// A tree of named nodes (areas, departments) for the dialogs' pages.
//
//   const tree = Tree.create(container, {
//       checkable: false,        // a check box on every node; checking a node checks its subtree
//       onSelect: function (node) {},     // the chosen node changed (null: none)
//       onActivate: function (node) {},   // double click or Enter on a node
//       onCheck: function (node, checked) {},
//   });
//   tree.clear();
//   tree.addBranch(names, ids, tids);  // a path from the root: arrays of equal length
//                                      // (tids optional); nodes already there are reused
//   tree.addNode(parentId, {id, name, tid}) -> node   // parentId null: a root
//   tree.addChild(parentId, name) -> node  // a node the operator made: id "new<n>", tid "add"
//   tree.rename(id, name); tree.remove(id) // remove takes the subtree
//   tree.find(id) -> node; tree.selected() -> node or null; tree.select(id)
//   tree.checked() -> nodes whose box is ticked, in tree order; tree.setChecked(id, bool)
//   tree.nodes() -> every node in tree order (parents before children)
//   tree.path(node, key) -> the values of key ("name", "id", "tid") from the root down
//   tree.expandAll(); tree.focus()
// A node is {id, name, tid, parent, children}. Names are shown as text, never as
// markup. Keyboard: Up/Down move, Left/Right fold and unfold, Home/End, Space
// ticks, Enter activates.
"use strict";

const Tree = (function () {
    function create(container, options) {
        options = options || {};
        const roots = [];
        const byId = new Map();
        let chosen = null;
        let made = 0;

        const list = document.createElement("ul");
        list.className = "tree";
        list.setAttribute("role", "tree");
        list.tabIndex = 0;
        container.appendChild(list);

        function makeElement(node) {
            const item = document.createElement("li");
            item.setAttribute("role", "treeitem");
            const row = document.createElement("div");
            row.className = "tree-row";
            const fold = document.createElement("span");
            fold.className = "tree-fold";
            row.appendChild(fold);
            if (options.checkable) {
                const box = document.createElement("input");
                box.type = "checkbox";
                box.tabIndex = -1;
                box.addEventListener("change", function () {
                    setChecked(node, box.checked, true);
                });
                node.box = box;
                row.appendChild(box);
            }
            const label = document.createElement("span");
            label.className = "tree-label";
            label.textContent = node.name;
            row.appendChild(label);
            const sub = document.createElement("ul");
            sub.setAttribute("role", "group");
            item.appendChild(row);
            item.appendChild(sub);
            fold.addEventListener("click", function (e) {
                e.stopPropagation();
                toggle(node);
            });
            row.addEventListener("click", function () {
                choose(node);
            });
            row.addEventListener("dblclick", function () {
                choose(node);
                if (options.onActivate)
                    options.onActivate(node);
            });
            node.item = item;
            node.row = row;
            node.label = label;
            node.sub = sub;
            node.open = true;
        }

        function refreshFold(node) {
            const fold = node.row.firstChild;
            fold.textContent = node.children.length ? (node.open ? "\u25BE" : "\u25B8") : "";
            node.sub.hidden = !node.open;
            if (node.children.length)
                node.item.setAttribute("aria-expanded", node.open ? "true" : "false");
            else
                node.item.removeAttribute("aria-expanded");
        }

        function addNode(parentId, data) {
            const parent = parentId === null || parentId === undefined ? null : byId.get(String(parentId));
            const node = {
                id: String(data.id),
                name: String(data.name),
                tid: data.tid === undefined ? String(data.id) : String(data.tid),
                parent: parent,
                children: [],
            };
            makeElement(node);
            (parent ? parent.children : roots).push(node);
            (parent ? parent.sub : list).appendChild(node.item);
            byId.set(node.id, node);
            refreshFold(node);
            if (parent) {
                refreshFold(parent);
                if (parent.box && parent.box.checked)
                    node.box.checked = true;
            }
            return node;
        }

        function addBranch(names, ids, tids) {
            let parent = null;
            const count = Math.min(names.length, ids.length);
            for (let i = 0; i < count; ++i) {
                const id = String(ids[i]);
                let node = byId.get(id);
                if (!node || node.parent !== parent)
                    node = addNode(parent ? parent.id : null,
                                   { id: id, name: names[i], tid: tids && i < tids.length ? tids[i] : id });
                parent = node;
            }
            return parent;
        }

        function addChild(parentId, name) {
            let id;
            do {
                id = "new" + (++made);
            } while (byId.has(id));
            const node = addNode(parentId, { id: id, name: name, tid: "add" });
            if (node.parent) {
                node.parent.open = true;
                refreshFold(node.parent);
            }
            choose(node);
            return node;
        }

        function walk(nodes, visit) {
            nodes.forEach(function (node) {
                visit(node);
                walk(node.children, visit);
            });
        }

        function nodes() {
            const all = [];
            walk(roots, function (node) {
                all.push(node);
            });
            return all;
        }

        function visible() {
            const shown = [];
            (function add(level) {
                level.forEach(function (node) {
                    shown.push(node);
                    if (node.open)
                        add(node.children);
                });
            })(roots);
            return shown;
        }

        function remove(id) {
            const node = byId.get(String(id));
            if (!node)
                return;
            const siblings = node.parent ? node.parent.children : roots;
            siblings.splice(siblings.indexOf(node), 1);
            walk([node], function (gone) {
                byId.delete(gone.id);
                if (gone === chosen)
                    chosen = null;
            });
            node.item.remove();
            if (node.parent)
                refreshFold(node.parent);
            if (!chosen && options.onSelect)
                options.onSelect(null);
        }

        function rename(id, name) {
            const node = byId.get(String(id));
            if (!node)
                return;
            node.name = String(name);
            node.label.textContent = node.name;
        }

        function choose(node) {
            if (chosen)
                chosen.row.classList.remove("chosen");
            chosen = node;
            if (node) {
                node.row.classList.add("chosen");
                let up = node.parent;
                while (up) {
                    if (!up.open) {
                        up.open = true;
                        refreshFold(up);
                    }
                    up = up.parent;
                }
                node.row.scrollIntoView({ block: "nearest" });
            }
            if (options.onSelect)
                options.onSelect(node);
        }

        function toggle(node, open) {
            if (!node.children.length)
                return;
            node.open = open === undefined ? !node.open : open;
            refreshFold(node);
        }

        function setChecked(node, checked, fromOperator) {
            walk([node], function (inner) {
                if (inner.box)
                    inner.box.checked = checked;
            });
            if (fromOperator && options.onCheck)
                options.onCheck(node, checked);
        }

        function path(node, key) {
            const values = [];
            for (let at = node; at; at = at.parent)
                values.unshift(at[key || "name"]);
            return values;
        }

        list.addEventListener("keydown", function (e) {
            const shown = visible();
            const at = chosen ? shown.indexOf(chosen) : -1;
            let handled = true;
            switch (e.key) {
            case "ArrowDown":
                if (at + 1 < shown.length)
                    choose(shown[at + 1]);
                break;
            case "ArrowUp":
                if (at > 0)
                    choose(shown[at - 1]);
                else if (at < 0 && shown.length)
                    choose(shown[0]);
                break;
            case "Home":
                if (shown.length)
                    choose(shown[0]);
                break;
            case "End":
                if (shown.length)
                    choose(shown[shown.length - 1]);
                break;
            case "ArrowRight":
                if (chosen && chosen.children.length && !chosen.open)
                    toggle(chosen, true);
                else if (chosen && chosen.children.length)
                    choose(chosen.children[0]);
                break;
            case "ArrowLeft":
                if (chosen && chosen.open && chosen.children.length)
                    toggle(chosen, false);
                else if (chosen && chosen.parent)
                    choose(chosen.parent);
                break;
            case " ":
                if (chosen && chosen.box)
                    setChecked(chosen, !chosen.box.checked, true);
                break;
            case "Enter":
                if (chosen && options.onActivate)
                    options.onActivate(chosen);
                else
                    handled = false;
                break;
            default:
                handled = false;
            }
            if (handled) {
                e.preventDefault();
                e.stopPropagation();
            }
        });

        return {
            element: list,
            clear: function () {
                roots.length = 0;
                byId.clear();
                list.textContent = "";
                const had = chosen;
                chosen = null;
                if (had && options.onSelect)
                    options.onSelect(null);
            },
            addBranch: addBranch,
            addNode: addNode,
            addChild: addChild,
            rename: rename,
            remove: remove,
            find: function (id) {
                return byId.get(String(id)) || null;
            },
            selected: function () {
                return chosen;
            },
            select: function (id) {
                const node = byId.get(String(id));
                if (node)
                    choose(node);
            },
            checked: function () {
                return nodes().filter(function (node) {
                    return node.box && node.box.checked;
                });
            },
            setChecked: function (id, checked) {
                const node = byId.get(String(id));
                if (node)
                    setChecked(node, checked, false);
            },
            nodes: nodes,
            path: path,
            expandAll: function () {
                walk(roots, function (node) {
                    toggle(node, true);
                });
            },
            focus: function () {
                list.focus();
            },
        };
    }

    return { create: create };
})();
