// The paged lists of the main page: the window tells a list its total with
// SetListTotalNum / SetListTotalNumNoPageIndex (the list type first), and a
// list screen registers for its type. A pager shows "page n of m" with its
// previous and next buttons and asks the window for a page.
"use strict";

const IndexLists = (function () {
    const lists = new Map();

    // handler: { total(count, page) }; page is undefined when the window did
    // not say which page it shows.
    function register(type, handler) {
        lists.set(Number(type), handler);
    }

    function total(type, count, page) {
        const handler = lists.get(Number(type));
        if (handler)
            handler.total(Number(count) || 0, page === undefined ? undefined : Number(page));
    }

    // A pager in element el; onPage(n) asks for page n.
    function pager(el, onPage) {
        el.classList.add("pager");
        const prev = document.createElement("button");
        prev.className = "btn small";
        prev.dataset.langTitle = "Previous page";
        prev.textContent = "\u2039";
        const label = document.createElement("span");
        label.className = "pager-label";
        const next = document.createElement("button");
        next.className = "btn small";
        next.dataset.langTitle = "Next page";
        next.textContent = "\u203a";
        el.append(prev, label, next);
        Page.applyLanguage(el);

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

    Page.offer({
        SetListTotalNum: function (type, count) { total(type, count); },
        SetListTotalNumNoPageIndex: function (type, count, page) { total(type, count, page); },
    });

    return Object.freeze({ register: register, pager: pager });
})();
