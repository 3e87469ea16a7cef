// The parts every list screen of the main page is made of: a filter bar, a
// table whose rows are built from the window's data with textContent, and a
// pager. Also the page functions that several lists share: the totals, the
// page index, the unchecking of rows, and the door, department and role lists
// the filters choose from. The window tells a list its total with
// SetListTotalNum / SetListTotalNumNoPageIndex (the list type first); a
// screen with its own table (the controllers) registers for its type and uses
// the small pager below.
"use strict";

const IndexLists = (function () {
    const lists = new Map();   // list type -> ListView or { total(count, page) }
    const choiceSinks = [];    // refill functions of the filters, by kind

    function el(tag, className, langKey) {
        const node = document.createElement(tag);
        if (className)
            node.className = className;
        if (langKey) {
            node.dataset.lang = langKey;
            node.textContent = Page.tr(langKey);
        }
        return node;
    }

    function button(langKey, primary, onClick) {
        const node = el("button", primary ? "btn primary" : "btn", langKey);
        node.type = "button";
        node.addEventListener("click", onClick);
        return node;
    }

    // A labelled field of a filter bar: { id, key, type ("text", "date", "select"), width }.
    function filterField(spec) {
        const wrap = el("label", "filter");
        wrap.appendChild(el("span", "filter-label", spec.key));
        const input = el(spec.type === "select" ? "select" : "input", "field");
        input.id = spec.id;
        if (spec.type !== "select") {
            input.type = "text";
            input.autocomplete = "off";
            if (spec.placeholder)
                input.placeholder = spec.placeholder;
        }
        if (spec.width)
            input.style.width = spec.width;
        wrap.appendChild(input);
        return wrap;
    }

    // The trimmed text of a filter field.
    function value(id) {
        return document.getElementById(id).value.trim();
    }

    // Options of a select from [value, text] pairs; the first is the "all" choice.
    function fillSelect(select, pairs) {
        const kept = select.value;
        select.textContent = "";
        pairs.forEach(function (pair) {
            const option = document.createElement("option");
            option.value = pair[0];
            option.textContent = pair[1];
            select.appendChild(option);
        });
        if (pairs.some(function (pair) { return pair[0] === kept; }))
            select.value = kept;
    }

    // "id!name=id!name=" as the window sends its door, area, department and
    // role lists.
    function parseItems(text) {
        const items = [];
        String(text).split("=").forEach(function (item) {
            const at = item.indexOf("!");
            if (at > 0)
                items.push([item.slice(0, at), item.slice(at + 1)]);
        });
        return items;
    }

    // A screen of the main page with a filter bar over a list.
    function createScreen(id, titleKey) {
        const section = el("section");
        section.id = id + "Section";
        const bar = el("div", "list-bar");
        bar.dataset.enter = "";
        section.appendChild(bar);
        return { section: section, bar: bar, id: id, titleKey: titleKey };
    }

    // One list: columns are language keys; numbered lists get a "No." column.
    //   options: { type, columns, numbered, checkable, actions(row) -> [[key, fn]],
    //              navigate(kind, page, pages), pageFromTotal }
    function ListView(options) {
        const self = this;
        this.options = options;
        this.total = 0;
        this.page = 1;
        this.firstNumber = null;
        this.element = el("div", "list");
        const table = el("table", "list-table");
        const head = el("tr");
        if (options.checkable) {
            const all = el("th", "col-check");
            const box = el("input");
            box.type = "checkbox";
            box.setAttribute("aria-label", Page.tr("Select all"));
            box.addEventListener("change", function () { self.checkAll(box.checked); });
            all.appendChild(box);
            head.appendChild(all);
            this.checkAllBox = box;
        }
        if (options.numbered)
            head.appendChild(el("th", "col-number", "No."));
        options.columns.forEach(function (key) { head.appendChild(el("th", null, key)); });
        if (options.actions)
            head.appendChild(el("th", "col-actions", "Operation"));
        const thead = el("thead");
        thead.appendChild(head);
        table.appendChild(thead);
        this.body = el("tbody");
        table.appendChild(this.body);
        const scroller = el("div", "list-scroll");
        scroller.appendChild(table);
        this.element.appendChild(scroller);
        this.empty = el("div", "list-empty", "No records");
        this.element.appendChild(this.empty);
        this.element.appendChild(this.buildPager());
        // A list the window sends whole has no pages: its pager only counts.
        if (options.unpaged)
            [this.btnFirst, this.btnUp, this.pageInput, this.pageCount, this.btnDown, this.btnLast]
                .forEach(function (node) { node.hidden = true; });
        this.update();
        if (options.type)
            lists.set(Number(options.type), this);
    }

    ListView.prototype.buildPager = function () {
        const self = this;
        const pager = el("div", "pager");
        const go = function (kind, key) {
            const node = button(key, false, function () { self.navigate(kind); });
            node.dataset.nav = kind;
            return node;
        };
        this.btnFirst = go("first", "First page");
        this.btnUp = go("up", "Previous page");
        this.btnDown = go("down", "Next page");
        this.btnLast = go("last", "Last page");
        this.pageInput = el("input", "field page-input");
        this.pageInput.type = "text";
        this.pageInput.inputMode = "numeric";
        this.pageInput.setAttribute("aria-label", Page.tr("Page"));
        this.pageInput.addEventListener("keydown", function (e) {
            if (e.key === "Enter") {
                e.preventDefault();
                e.stopPropagation();
                self.navigate("edit");
            }
        });
        this.pageCount = el("span", "pager-text");
        this.totalText = el("span", "pager-text pager-total");
        [this.totalText, this.btnFirst, this.btnUp, this.pageInput, this.pageCount, this.btnDown, this.btnLast]
            .forEach(function (node) { pager.appendChild(node); });
        return pager;
    };

    // A button for the ticked rows, in the footer after the total.
    ListView.prototype.addFooterButton = function (node) {
        if (!this.footerActions) {
            this.footerActions = el("span", "pager-actions");
            this.totalText.classList.add("leads");
            this.totalText.after(this.footerActions);
        }
        node.classList.add("small");
        this.footerActions.appendChild(node);
    };

    ListView.prototype.rowsPerPage = function () {
        return IndexPage.rowsPerPage();
    };

    ListView.prototype.pages = function () {
        if (this.options.unpaged)
            return 1;
        return Math.max(1, Math.ceil(this.total / this.rowsPerPage()));
    };

    ListView.prototype.navigate = function (kind) {
        const pages = this.pages();
        let target = this.page;
        if (kind === "first")
            target = 1;
        else if (kind === "up")
            target = this.page - 1;
        else if (kind === "down")
            target = this.page + 1;
        else if (kind === "last")
            target = pages;
        else
            target = parseInt(this.pageInput.value, 10) || 1;
        if ((kind === "up" && this.page <= 1) || (kind === "down" && this.page >= pages))
            return;
        this.options.navigate(kind, target, pages, this);
    };

    ListView.prototype.update = function () {
        if (this.options.unpaged)
            this.total = this.body.rows.length;
        const pages = this.pages();
        this.pageInput.value = String(this.page);
        this.pageCount.textContent = "/ " + pages;
        this.totalText.textContent = Page.tr("Total") + ": " + this.total;
        this.btnFirst.disabled = this.btnUp.disabled = this.page <= 1;
        this.btnDown.disabled = this.btnLast.disabled = this.page >= pages;
        this.empty.hidden = this.body.rows.length > 0;
    };

    ListView.prototype.setTotal = function (total, page) {
        this.total = Math.max(0, Number(total) || 0);
        if (page !== undefined)
            this.page = Math.max(1, Number(page) || 1);
        else if (this.options.pageFromTotal)
            this.page = 1;
        this.update();
    };

    ListView.prototype.setPage = function (page) {
        this.page = Math.max(1, Number(page) || 1);
        this.update();
    };

    ListView.prototype.clear = function () {
        this.body.textContent = "";
        this.firstNumber = null;
        if (this.checkAllBox)
            this.checkAllBox.checked = false;
        this.update();
    };

    // A row of values; number is the window's number of the row (record lists)
    // or left out (the page counts from its own page).
    ListView.prototype.rowElement = function (values, id, number) {
        const tr = el("tr");
        tr.dataset.id = id === undefined ? "" : String(id);
        if (this.options.checkable) {
            const cell = el("td", "col-check");
            const box = el("input");
            box.type = "checkbox";
            box.setAttribute("aria-label", Page.tr("Select"));
            cell.appendChild(box);
            tr.appendChild(cell);
        }
        if (this.options.numbered) {
            const cell = el("td", "col-number");
            cell.textContent = String(number);
            tr.appendChild(cell);
        }
        values.forEach(function (value) {
            const cell = el("td");
            cell.textContent = value === undefined || value === null ? "" : String(value);
            cell.title = cell.textContent;
            tr.appendChild(cell);
        });
        if (this.options.actions) {
            const cell = el("td", "col-actions");
            this.options.actions(id, values).forEach(function (action) {
                const link = el("button", "row-action", action[0]);
                link.type = "button";
                link.addEventListener("click", action[1]);
                cell.appendChild(link);
            });
            tr.appendChild(cell);
        }
        return tr;
    };

    // The window numbers record rows itself: every row of a page fill carries
    // the number of the page's first row, a block's rows their own numbers.
    ListView.prototype.append = function (values, id, number) {
        let shown = number;
        if (this.options.numbered) {
            if (this.firstNumber === null)
                this.firstNumber = Number(number) || 1;
            shown = this.firstNumber + this.body.rows.length;
        }
        this.body.appendChild(this.rowElement(values, id, shown));
        this.update();
    };

    ListView.prototype.find = function (id) {
        return Array.prototype.find.call(this.body.rows, function (tr) { return tr.dataset.id === String(id); });
    };

    ListView.prototype.replace = function (oldId, values, id) {
        const tr = this.find(oldId);
        if (tr)
            this.body.replaceChild(this.rowElement(values, id), tr);
    };

    ListView.prototype.remove = function (id) {
        const tr = this.find(id);
        if (tr)
            tr.remove();
        this.update();
    };

    // The ids of the ticked rows, top to bottom.
    ListView.prototype.checkedIds = function () {
        return Array.prototype.filter.call(this.body.rows, function (tr) {
            const box = tr.querySelector(".col-check input");
            return box && box.checked;
        }).map(function (tr) { return tr.dataset.id; });
    };

    ListView.prototype.checkAll = function (checked) {
        this.body.querySelectorAll(".col-check input").forEach(function (box) { box.checked = checked; });
        if (this.checkAllBox)
            this.checkAllBox.checked = checked;
    };

    // A page of a register list (persons, rights) drawn again from the
    // window's caches; the window sends the rows, not their removal.
    ListView.prototype.redraw = function (page) {
        this.clear();
        Page.callSlot("GetPageRecords", Number(this.options.type), this.rowsPerPage(), page || this.page);
    };

    function registerNavigation() {
        return function (kind, target, pages, list) {
            list.redraw(Math.min(Math.max(1, target), pages));
        };
    }

    // The record lists: the window keeps a block of pages and moves inside it.
    function recordNavigation(type) {
        return function (kind, target, pages, list) {
            const c = list.rowsPerPage();
            if (kind === "first")
                Page.callSlot("LogManageFirstBtn", type, c, list.total);
            else if (kind === "up")
                Page.callSlot("LogManageUpBtn", type, c, list.page, pages);
            else if (kind === "down")
                Page.callSlot("LogManageDownBtn", type, c, list.page, pages);
            else if (kind === "last")
                Page.callSlot("LogManageLastBtn", type, c, pages);
            else
                Page.callSlot("LogManageEditPageIdx", type, c, target, pages);
        };
    }

    // The Query and Export buttons of a record screen; the export writes every
    // record of the last query. list() gives the screen's list.
    function recordButtons(screen, idPrefix, query, exportSlot, list) {
        const queryButton = button("Query", true, query);
        queryButton.id = idPrefix + "Query";
        const exportButton = button("Export", false, function () {
            if (list().total > 0)
                Page.callSlot(exportSlot, list().rowsPerPage(), list().total);
        });
        exportButton.id = idPrefix + "Export";
        screen.bar.append(queryButton, exportButton);
    }

    // An operation of the window on the ticked rows of a list: each row's id is
    // reported, then the operation starts. Returns false when no row is ticked.
    function runBatch(list, type) {
        return runOn(list.checkedIds(), type);
    }

    function runOn(ids, type) {
        if (!ids.length)
            return false;
        // The window acts on these ticks alone, not on ticks an earlier
        // operation reported and did not use.
        Page.callSlot("OnClearOperIDs");
        ids.forEach(function (id) { Page.callSlot("OnSetOperID", id); });
        Page.callSlot("OnStartOper", Number(type));
        return true;
    }

    // runBatch asked first, on the rows ticked when the button was pressed:
    // while the question is open the window may draw a list again (a read
    // that ran on another thread ends), which takes its ticks away. Resolves
    // with whether the operation started.
    function confirmBatch(list, question, type) {
        const ids = list.checkedIds();
        if (!ids.length)
            return Promise.resolve(false);
        return IndexPage.confirm(question).then(function (yes) { return yes && runOn(ids, type); });
    }

    // Filters that choose from the window's lists register here to be refilled.
    //   kind: "doors", "departments", "areas", "roles"
    function onChoices(kind, fill) {
        choiceSinks.push({ kind: kind, fill: fill });
    }

    const choices = { doors: [], departments: [], areas: [], roles: [] };

    function setChoices(kind, items) {
        choices[kind] = items;
        choiceSinks.forEach(function (sink) {
            if (sink.kind === kind)
                sink.fill(choices[kind]);
        });
    }

    // handler: { total(count, page) }; page is undefined when the window did
    // not say which page it shows.
    function register(type, handler) {
        lists.set(Number(type), handler);
    }

    // A small pager ("page n of m" between previous and next) in element el;
    // onPage(n) asks for page n.
    function pager(element, onPage) {
        element.classList.add("pager");
        const prev = el("button", "btn small");
        prev.type = "button";
        prev.dataset.langTitle = "Previous page";
        prev.textContent = "\u2039";
        const label = el("span", "pager-label");
        const next = el("button", "btn small");
        next.type = "button";
        next.dataset.langTitle = "Next page";
        next.textContent = "\u203a";
        element.append(prev, label, next);
        Page.applyLanguage(element);

        let page = 1;
        let pages = 1;
        let count = 0;
        function show() {
            label.textContent = Page.tr("Page") + " " + page + " / " + pages + "  \u00b7  " + count + " "
                + Page.tr("entries");
            prev.disabled = page <= 1;
            next.disabled = page >= pages;
        }
        prev.addEventListener("click", function () { if (page > 1) onPage(page - 1); });
        next.addEventListener("click", function () { if (page < pages) onPage(page + 1); });
        show();
        return {
            page: function () { return page; },
            set: function (newCount, newPage) {
                count = newCount;
                pages = Math.max(1, Math.ceil(count / IndexPage.rowsPerPage()));
                if (newPage !== undefined && newPage >= 1)
                    page = newPage;
                page = Math.min(page, pages);
                show();
            },
        };
    }

    function total(type, count, page) {
        const list = lists.get(Number(type));
        if (list instanceof ListView)
            list.setTotal(count, page);
        else if (list)
            list.total(Number(count) || 0, page === undefined ? undefined : Number(page));
    }

    // The areas come from their own page part, which every screen filtering by
    // area shares.
    IndexAreas.onChange(function (areas) {
        setChoices("areas", areas.map(function (area) { return [area.id, area.name]; }));
    });

    const pageIds = { opendoorrecordlistlbpage: 1, alarmrecordlistlbpage: 2 };

    Page.offer({
        SetListTotalNum: function (type, count) { total(type, count); },
        SetListTotalNumNoPageIndex: function (type, count, page) { total(type, count, page); },
        SetListPageIdx: function (pageId, page) {
            const list = lists.get(pageIds[String(pageId)]);
            if (list)
                list.setPage(page);
        },
        // A list drawn again loses its ticks; the other lists keep theirs.
        OnClearAllCheck: function (type) {
            lists.forEach(function (list, listType) {
                if (list instanceof ListView && (type === undefined || Number(type) === listType))
                    list.checkAll(false);
            });
        },
        getAllDevDoorID: function (text) { setChoices("doors", parseItems(text)); },
        InitDepartment: function (text) { setChoices("departments", parseItems(text)); },
        InitRoles: function (text) { setChoices("roles", parseItems(text)); },
    });

    return Object.freeze({
        el: el,
        button: button,
        filterField: filterField,
        value: value,
        fillSelect: fillSelect,
        createScreen: createScreen,
        ListView: ListView,
        registerNavigation: registerNavigation,
        recordNavigation: recordNavigation,
        onChoices: onChoices,
        choices: function (kind) { return choices[kind]; },
        list: function (type) { return lists.get(Number(type)); },
        register: register,
        pager: pager,
        runBatch: runBatch,
        confirmBatch: confirmBatch,
        recordButtons: recordButtons,
    });
})();
