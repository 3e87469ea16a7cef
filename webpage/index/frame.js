// The main page's frame: its screens (tabs), panels over the page, the window
// chrome, the message boxes the page asks the window for, keys, the size of
// the lists and the start-up fields. Each screen's script registers itself
// with IndexPage.addSection and offers its own page functions.
"use strict";

const IndexPage = (function () {
    // Rows per page until the page has measured its lists (the window starts
    // with the same number).
    const DEFAULT_ROWS_PER_PAGE = 20;
    const ROW_HEIGHT = 30;
    // Room a list screen keeps for its filter bar (up to two lines), header row
    // and pager.
    const LIST_CHROME_HEIGHT = 200;

    const sections = [];
    let activeSection = null;
    // Answers of the window's question box, oldest question first.
    const pendingConfirms = [];
    let offlineDoors = function () { return ""; };
    let rowsPerPage = DEFAULT_ROWS_PER_PAGE;

    function byId(id) {
        return document.getElementById(id);
    }

    // A screen of the page: its tab, its element and what Enter and Ctrl+A do on it.
    //   { id, titleKey, element, onReturn(), onSelectAll(), onShow() }
    function addSection(screen) {
        const tab = document.createElement("button");
        tab.className = "section-tab";
        tab.id = "tab-" + screen.id;
        tab.dataset.lang = screen.titleKey;
        tab.textContent = Page.tr(screen.titleKey);
        tab.setAttribute("role", "tab");
        tab.setAttribute("aria-selected", "false");
        tab.addEventListener("click", function () { showSection(screen.id); });
        byId("sections").appendChild(tab);
        screen.element.classList.add("section");
        screen.element.hidden = true;
        if (screen.element.parentNode !== byId("workspace"))
            byId("workspace").appendChild(screen.element);
        sections.push(Object.assign({ tab: tab }, screen));
        if (!activeSection)
            showSection(screen.id);
    }

    function showSection(id) {
        sections.forEach(function (screen) {
            const shown = screen.id === id;
            screen.element.hidden = !shown;
            screen.tab.setAttribute("aria-selected", shown ? "true" : "false");
            if (shown)
                activeSection = screen;
        });
        if (activeSection && activeSection.onShow)
            activeSection.onShow();
    }

    function openPanel(id) {
        const panel = byId(id);
        panel.hidden = false;
        const first = panel.querySelector("input, button.primary");
        if (first)
            first.focus();
    }

    function closePanel(id) {
        byId(id).hidden = true;
    }

    function topPanel() {
        const open = Array.prototype.filter.call(document.querySelectorAll(".overlay"),
                                                 function (panel) { return !panel.hidden; });
        return open.length ? open[open.length - 1] : null;
    }

    // The window's message boxes. confirm resolves with true for OK.
    function alert(text) {
        Page.callSlot("OnAlert", String(text));
    }

    function info(text) {
        Page.callSlot("OnOK", String(text));
    }

    function confirm(text) {
        return new Promise(function (resolve) {
            pendingConfirms.push(resolve);
            Page.callSlot("OnConfirm", String(text));
        });
    }

    // Enter: the primary button of the panel on top, else the screen's own action.
    function confirmTop() {
        const panel = topPanel();
        if (panel) {
            const button = panel.querySelector(".btn.primary");
            if (button)
                button.click();
        } else if (activeSection && activeSection.onReturn) {
            activeSection.onReturn();
        }
    }

    // Ctrl+A: every row of the screen's list.
    function selectAll() {
        if (!topPanel() && activeSection && activeSection.onSelectAll)
            activeSection.onSelectAll();
    }

    // Rows that fit the workspace; 0 while the page is not laid out.
    function measureRows() {
        const height = byId("workspace").clientHeight - LIST_CHROME_HEIGHT;
        return height >= ROW_HEIGHT ? Math.floor(height / ROW_HEIGHT) : 0;
    }

    function reportRows(type) {
        const rows = measureRows();
        if (rows < 1)
            return;
        rowsPerPage = rows;
        Page.callSlot("OnSetOnePageCounts", rows, Number(type) || 0);
    }

    function wireFrame() {
        document.querySelectorAll("[data-close-panel]").forEach(function (button) {
            button.addEventListener("click", function () {
                button.closest(".overlay").hidden = true;
            });
        });
        byId("titleBar").addEventListener("dblclick", function (e) {
            if (!e.target.closest("button"))
                Page.callSlot("OnBtnClickMax");
        });
        // The web view keeps the keys it is given: Enter, Ctrl+A and Escape are
        // answered here, as the window answers them when it has the keyboard
        // itself (SetReturn, OnCheckAllselect).
        document.addEventListener("keydown", function (e) {
            const panel = topPanel();
            const plain = !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey;
            if (e.key === "Escape" && panel) {
                e.preventDefault();
                panel.hidden = true;
            } else if (e.key === "Enter" && plain && !e.target.closest("button, textarea, a")) {
                e.preventDefault();
                confirmTop();
            } else if (e.key.toLowerCase() === "a" && e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey
                       && !e.target.closest("input, textarea")) {
                e.preventDefault();
                selectAll();
            }
        });
        // The view takes its new size after the window's call: measure again
        // once the page itself has been resized.
        let resizePending = false;
        window.addEventListener("resize", function () {
            if (resizePending)
                return;
            resizePending = true;
            window.requestAnimationFrame(function () {
                resizePending = false;
                reportRows(0);
            });
        });
        const home = byId("homeSection");
        addSection({ id: "home", titleKey: home.dataset.title, element: home });
    }

    // The doors' mode as the title bar and the home screen show it: "1" always
    // open, "2" always closed, else normal.
    function showDoorStatus(status) {
        const keys = { "1": "All doors always open", "2": "All doors always closed" };
        const key = keys[String(status)] || "All doors normal";
        const badge = byId("doorStatus");
        badge.dataset.status = String(status);
        badge.dataset.lang = key;
        badge.hidden = false;
        byId("homeDoorStatus").dataset.lang = key;
        Page.applyLanguage(badge.parentNode);
        Page.applyLanguage(byId("homeSection"));
    }

    Page.offer({
        resetIndexPageUIText: function () {
            Page.applyLanguage(document);
        },

        showMaximizedWnd: function (maximized) {
            const isMax = Number(maximized) === 1;
            document.body.classList.toggle("maximized", isMax);
            const button = byId("btnMax");
            button.dataset.langTitle = isMax ? "Restore" : "Maximize";
            Page.applyLanguage(button.parentNode);
        },

        GetnRecordsOnePage: reportRows,

        SetReturn: confirmTop,

        OnCheckAllselect: selectAll,

        SetAlertReturn: function (answer) {
            const resolve = pendingConfirms.shift();
            if (resolve)
                resolve(Number(answer) === 1);
        },

        SeOperShow: function () {
            // A dialog of the window has opened over the page: the page lets go
            // of the keyboard.
            if (document.activeElement)
                document.activeElement.blur();
        },

        callAlarm: function () {
            const bar = byId("titleBar");
            bar.classList.remove("alarming");
            void bar.offsetWidth;
            bar.classList.add("alarming");
        },

        CheckController: function () {
            Page.callSlot("RefreshLoginDev", offlineDoors());
        },

        bDisplaylargeguilddlg: function (show) {
            if (String(show) === "1")
                openPanel("guidePanel");
        },

        DisplayUIStatus: showDoorStatus,

        resetInPutValue: function (id, value) {
            const input = byId(String(id));
            if (input)
                input.value = value;
        },
    });

    byId("guideOk").addEventListener("click", function () {
        if (byId("guideNoMore").checked)
            Page.callSlot("SetDisplaylargeguilddlg", "0");
        closePanel("guidePanel");
    });

    wireFrame();

    return Object.freeze({
        addSection: addSection,
        showSection: showSection,
        openPanel: openPanel,
        closePanel: closePanel,
        alert: alert,
        info: info,
        confirm: confirm,
        rowsPerPage: function () { return rowsPerPage; },
        showDoorStatus: showDoorStatus,
        // The door monitoring names the doors it shows offline; the status
        // refresh asks the window to log their controllers in again.
        setOfflineDoorSource: function (source) { offlineDoors = source; },
    });
})();
