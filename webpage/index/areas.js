// The areas of the installation as the window sends them ("InitArea", items of
// "<area id>!<full name>=", sub-areas separated by "\"), for every screen that
// filters by area.
"use strict";

const IndexAreas = (function () {
    let areas = [];
    const listeners = [];

    function parse(items) {
        const list = [];
        String(items).split("=").forEach(function (item) {
            const at = item.indexOf("!");
            if (at > 0)
                list.push({ id: item.slice(0, at), name: item.slice(at + 1) });
        });
        return list;
    }

    // Fills a select with "All" and every area, keeping the chosen one.
    function fillSelect(select) {
        const chosen = select.value;
        select.textContent = "";
        const all = document.createElement("option");
        all.value = "";
        all.textContent = Page.tr("All");
        select.appendChild(all);
        areas.forEach(function (area) {
            const option = document.createElement("option");
            option.value = area.id;
            option.textContent = area.name;
            option.dataset.name = area.name;
            select.appendChild(option);
        });
        select.value = areas.some(function (a) { return a.id === chosen; }) ? chosen : "";
    }

    Page.offer({
        InitArea: function (items) {
            areas = parse(items);
            listeners.forEach(function (fn) { fn(areas); });
        },
    });

    return Object.freeze({
        list: function () { return areas.slice(); },
        onChange: function (fn) { listeners.push(fn); },
        fillSelect: fillSelect,
    });
})();
