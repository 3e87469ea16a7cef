// Shared by every page: the channel to the window, the language pairs, the
// title bar (drag and close) and buttons that call the window's slots.
//
// The window reaches the page through one ordered path: each message is either
// a call of a page function or a row signal that the page listens to with
// Page.on(name, handler). A page function is one the page offered with
// Page.offer({ name: fn, ... }); a call of any other name (a built-in such as
// eval, or a helper the page keeps to itself) is refused. Arguments arrive as
// data; pages put received text into the DOM with textContent only.
//
// Markup conventions:
//   data-lang="key"        the element's text is the language text of key
//   data-lang-title="key"  its tooltip and accessible name are (icon buttons)
//   data-slot="Name"       a click calls the window's slot Name without arguments
//   data-enter             Enter in a field inside it presses its .btn.primary
//   .title-bar             pressing it drags the window
//   .buttons               the button bar; setWorking(on) notes a running
//                          controller call there and turns its OK buttons off
"use strict";

(function () {
    const HOST_OBJECT = "orvoHost";
    const langPairs = new Map();
    const listeners = new Map();
    const offered = new Map();
    const readyHandlers = [];
    let bridge = null;

    function tr(key) {
        return langPairs.has(key) ? langPairs.get(key) : key;
    }

    function applyLanguage(root) {
        (root || document).querySelectorAll("[data-lang]").forEach(function (el) {
            el.textContent = tr(el.dataset.lang);
        });
        (root || document).querySelectorAll("[data-lang-title]").forEach(function (el) {
            el.title = tr(el.dataset.langTitle);
            el.setAttribute("aria-label", el.title);
        });
    }

    // Functions the window may call by name; a later offer of a name replaces it.
    function offer(functions) {
        Object.keys(functions).forEach(function (name) {
            if (typeof functions[name] !== "function")
                throw new TypeError("offered " + name + " is not a function");
            offered.set(name, functions[name]);
        });
    }

    function on(signal, handler) {
        if (!listeners.has(signal))
            listeners.set(signal, []);
        listeners.get(signal).push(handler);
    }

    function whenReady(handler) {
        if (bridge)
            handler(bridge);
        else
            readyHandlers.push(handler);
    }

    // Calls a slot of the window; a last function argument receives its result.
    function callSlot(name) {
        const args = Array.prototype.slice.call(arguments, 1);
        if (!bridge || typeof bridge[name] !== "function") {
            console.warn("the window has no slot " + name);
            return;
        }
        bridge[name].apply(bridge, args);
    }

    function runSafely(what, fn, args) {
        try {
            fn.apply(window, args);
        } catch (e) {
            console.error(what + ": " + e);
        }
    }

    function deliver(kind, name, args) {
        if (kind === "call") {
            const fn = offered.get(name);
            if (!fn) {
                console.warn("the page offers no function " + name);
                return;
            }
            runSafely(name, fn, args);
        } else {
            (listeners.get(name) || []).forEach(function (fn) { runSafely(name, fn, args); });
        }
    }

    function wireTitleBar() {
        let dragging = false;
        document.querySelectorAll(".title-bar").forEach(function (bar) {
            bar.addEventListener("mousedown", function (e) {
                if (e.button !== 0 || e.target.closest("button, input, select, textarea, a"))
                    return;
                dragging = true;
                e.preventDefault();
                callSlot("OnTitleLBDown", String(e.clientX), String(e.clientY));
            });
        });
        // Where the window system moves the window itself these events stop
        // coming; the window ignores moves while its own move runs.
        document.addEventListener("mousemove", function (e) {
            if (!dragging)
                return;
            if (!(e.buttons & 1)) {
                dragging = false;
                return;
            }
            callSlot("OnTitleLBMove", String(e.clientX), String(e.clientY));
        });
        document.addEventListener("mouseup", function (e) {
            if (!dragging)
                return;
            dragging = false;
            callSlot("OnTitleLBUp", String(e.clientX), String(e.clientY));
        });
    }

    function wireEnterKeys() {
        document.addEventListener("keydown", function (e) {
            if (e.key !== "Enter" || !e.target.closest("input, select"))
                return;
            const form = e.target.closest("[data-enter]");
            const button = form && form.querySelector(".btn.primary");
            if (button && !button.disabled) {
                e.preventDefault();
                button.click();
            }
        });
    }

    function wireSlotButtons() {
        document.addEventListener("click", function (e) {
            const el = e.target.closest("[data-slot]");
            if (el && !el.disabled)
                callSlot(el.dataset.slot);
        });
    }

    // While the window's calls to a controller run, the OK buttons are off (a
    // press would start another call) and a note in the button bar says so;
    // the buttons it turned off come back on at the end.
    function setWorking(on) {
        document.body.classList.toggle("working", Boolean(on));
        document.body.setAttribute("aria-busy", on ? "true" : "false");
        document.querySelectorAll(".buttons").forEach(function (bar) {
            let note = bar.querySelector(".working-note");
            if (!note && on) {
                note = document.createElement("span");
                note.className = "working-note";
                note.setAttribute("role", "status");
                note.dataset.lang = "Operation in progress.";
                note.textContent = tr(note.dataset.lang);
                bar.insertBefore(note, bar.firstChild);
            }
            if (note)
                note.hidden = !on;
            bar.querySelectorAll(".btn.primary").forEach(function (button) {
                if (on && !button.disabled) {
                    button.disabled = true;
                    button.dataset.working = "1";
                } else if (!on && button.dataset.working) {
                    button.disabled = false;
                    delete button.dataset.working;
                }
            });
        });
    }

    offer({
        setWorking: setWorking,
        addLangPair: function (name, value) {
            langPairs.set(String(name), String(value));
        },
        // Pages with texts of their own offer their own and call Page.applyLanguage.
        resetEditUserPageUIText: function () {
            applyLanguage(document);
        },
    });

    window.Page = Object.freeze({
        tr: tr,
        applyLanguage: applyLanguage,
        offer: offer,
        on: on,
        whenReady: whenReady,
        callSlot: callSlot,
    });

    wireTitleBar();
    wireSlotButtons();
    wireEnterKeys();

    // The host puts the channel's client script into every document before
    // this one runs; a renderer started while the machine is busy has been
    // seen to miss it, so it is then fetched from the host's resources.
    function withChannelClient(start) {
        if (typeof QWebChannel !== "undefined") {
            start();
            return;
        }
        const script = document.createElement("script");
        script.src = "qrc:///qtwebchannel/qwebchannel.js";
        script.onload = start;
        script.onerror = function () {
            console.error("the web channel's client script could not be loaded");
        };
        document.head.appendChild(script);
    }

    withChannelClient(function () {
        new QWebChannel(qt.webChannelTransport, function (channel) {
            const host = channel.objects[HOST_OBJECT];
            Object.keys(channel.objects).forEach(function (name) {
                if (name !== HOST_OBJECT) {
                    bridge = channel.objects[name];
                    window[name] = bridge;
                }
            });
            host.deliver.connect(deliver);
            readyHandlers.splice(0).forEach(function (fn) { fn(bridge); });
            host.pageReady();
        });
    });
})();
