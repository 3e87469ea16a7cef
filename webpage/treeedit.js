// The editing of a stored tree (areas, departments) on its dialog's page, over
// tree.js: the window sends the tree branch by branch, the operator adds,
// renames and removes nodes, and the page hands the whole tree back.
//
//   const editor = TreeEdit.create(container, "Area name");
//        builds into container the tree, a name field (labelled with the
//        language text of the second argument), the buttons Add, Add below,
//        Rename and Delete and a line that says why an edit was refused
//   editor.entries() -> {names: [...], ids: [...], tids: [...]}
//        one entry per node, parents first: its names, ids and tids from the
//        root down, each joined by a backslash
//   editor.chosenPath() -> the chosen node's names joined by a backslash, or ""
//   editor.tree -> the tree.js tree
//
// Offered to the window: ClearTree() before the branches come; the branches
// arrive as the row signal InitOneNode(names, ids, tids[, chosen]).
// A node the operator made has tid "add" and an id of the clock's digits
// (yyyyMMddHHmmsszzz), unique in the tree. A name may not be empty, hold a
// backslash (it separates the levels) or a semicolon (it separates the areas of
// a controller's doors), or repeat a sibling's name.
"use strict";

const TreeEdit = (function () {
    let lastId = "";

    function clockId() {
        const now = new Date();
        const two = function (n) { return String(n).padStart(2, "0"); };
        let id = String(now.getFullYear()) + two(now.getMonth() + 1) + two(now.getDate()) + two(now.getHours())
                 + two(now.getMinutes()) + two(now.getSeconds()) + String(now.getMilliseconds()).padStart(3, "0");
        if (id <= lastId)
            id = String(BigInt(lastId) + 1n);
        lastId = id;
        return id;
    }

    function element(tag, className, parent) {
        const el = document.createElement(tag);
        el.className = className;
        parent.appendChild(el);
        return el;
    }

    function create(container, nameKey) {
        const box = element("div", "tree-box", container);
        const edit = element("div", "tree-edit", container);
        const field = element("input", "field", edit);
        field.id = "name";
        field.autocomplete = "off";
        field.spellcheck = false;
        field.dataset.langTitle = nameKey;
        const buttons = {};
        [["add", "Add"], ["addBelow", "Add below"], ["rename", "Rename"], ["remove", "Delete"]].forEach(function (b) {
            const button = element("button", "btn small", edit);
            button.id = b[0];
            button.dataset.lang = b[1];
            buttons[b[0]] = button;
        });
        const note = element("p", "hint tree-note", container);
        note.id = "note";
        note.setAttribute("role", "status");
        Page.applyLanguage(container);
        let chosenAfterLoad = null;

        const tree = Tree.create(box, {
            makeId: clockId,
            onSelect: function (node) {
                if (node)
                    field.value = node.name;
                refresh();
            },
            onActivate: function () {
                field.focus();
                field.select();
            },
        });

        function say(key) {
            note.textContent = key ? Page.tr(key) : "";
        }

        function refresh() {
            const chosen = tree.selected();
            buttons.addBelow.disabled = !chosen;
            buttons.rename.disabled = !chosen;
            buttons.remove.disabled = !chosen;
        }

        // The typed name, or null (with the reason shown) when it cannot be used
        // among the given siblings.
        function nameFor(siblings, except) {
            const name = field.value.trim();
            if (name === "") {
                say("Please enter a name");
                return null;
            }
            if (/[\\;]/.test(name)) {
                say("A name may not hold a backslash or a semicolon");
                return null;
            }
            if (siblings.some(function (node) { return node !== except && node.name === name; })) {
                say("This name exists already at this level");
                return null;
            }
            say("");
            return name;
        }

        function roots() {
            return tree.nodes().filter(function (node) { return !node.parent; });
        }

        buttons.add.addEventListener("click", function () {
            const name = nameFor(roots(), null);
            if (name !== null)
                tree.addChild(null, name);
        });
        buttons.addBelow.addEventListener("click", function () {
            const parent = tree.selected();
            if (!parent)
                return;
            const name = nameFor(parent.children, null);
            if (name !== null)
                tree.addChild(parent.id, name);
        });
        buttons.rename.addEventListener("click", function () {
            const node = tree.selected();
            if (!node)
                return;
            const name = nameFor(node.parent ? node.parent.children : roots(), node);
            if (name !== null)
                tree.rename(node.id, name);
        });
        buttons.remove.addEventListener("click", function () {
            const node = tree.selected();
            if (node)
                tree.remove(node.id);
            say("");
            refresh();
        });
        field.addEventListener("keydown", function (e) {
            if (e.key === "Enter") {
                e.preventDefault();
                e.stopPropagation();
                (tree.selected() ? buttons.rename : buttons.add).click();
            }
        });

        Page.offer({
            ClearTree: function () {
                tree.clear();
                chosenAfterLoad = null;
                field.value = "";
                say("");
                refresh();
            },
        });
        Page.on("InitOneNode", function (names, ids, tids, chosen) {
            const node = tree.addBranch(names, ids, tids);
            if (chosen && node)
                chosenAfterLoad = node.id;
            if (chosenAfterLoad)
                tree.select(chosenAfterLoad);
        });

        refresh();

        return {
            tree: tree,
            entries: function () {
                const all = { names: [], ids: [], tids: [] };
                tree.nodes().forEach(function (node) {
                    all.names.push(tree.path(node, "name").join("\\"));
                    all.ids.push(tree.path(node, "id").join("\\"));
                    all.tids.push(tree.path(node, "tid").join("\\"));
                });
                return all;
            },
            chosenPath: function () {
                const node = tree.selected();
                return node ? tree.path(node, "name").join("\\") : "";
            },
        };
    }

    return { create: create };
})();
