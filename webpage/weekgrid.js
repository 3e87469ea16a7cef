// A week of time sections for the dialogs' pages: one row per day, each with a
// number of sections from a start to an end time (time groups, open-mode time
// sections).
//
//   const grid = WeekGrid.create(container, {
//       days: ["Monday", ...],    // row labels (language keys), in page order
//       sections: 4,
//       dayToggle: true,          // a check box per day ("the day is in force")
//       choices: [{value: 1, label: "Card"}, ...],  // a choice per section, or none
//   });
//   grid.setDay(d, {enabled: bool, sections: [{start: "HH:MM", end: "HH:MM", choice: n}, ...]});
//   grid.day(d) -> the same shape, as the operator left it
//   grid.fromList(list) / grid.toList(header)
//       the program's flat list: header entries (4), then per day one day text and,
//       per section, start hour, start minute, end hour, end minute as two-digit
//       texts. The day text is "1" or "0" with dayToggle, the sections' choices as
//       two-digit codes ("01080808") with choices.
//   grid.copyDay(from, to); grid.focus()
// Times are 24-hour "HH:MM" text fields: Tab walks them row by row.
"use strict";

const WeekGrid = (function () {
    const HEADER = 4;

    function two(value) {
        return ("00" + String(parseInt(value, 10) || 0)).slice(-2);
    }

    // "7:5" or "07:05" as the time field takes it: "07:05".
    function hhmm(text) {
        const parts = String(text || "").split(":");
        return two(parts[0]) + ":" + two(parts[1]);
    }

    // A 24-hour "HH:MM" field; what the operator typed is put in that form when
    // the field is left ("7:5" becomes "07:05").
    function timeField() {
        const field = document.createElement("input");
        field.className = "field week-time";
        field.value = "00:00";
        field.maxLength = 5;
        field.placeholder = "00:00";
        field.inputMode = "numeric";
        field.spellcheck = false;
        field.addEventListener("change", function () {
            field.value = hhmm(field.value);
        });
        return field;
    }

    function create(container, options) {
        const sectionCount = options.sections || 4;
        const rows = [];

        const table = document.createElement("table");
        table.className = "week-grid";
        const head = table.createTHead().insertRow();
        const corner = document.createElement("th");
        head.appendChild(corner);
        for (let s = 0; s < sectionCount; ++s) {
            const th = document.createElement("th");
            th.textContent = Page.tr("Time section") + " " + (s + 1);
            head.appendChild(th);
        }
        const body = table.createTBody();

        options.days.forEach(function (dayKey) {
            const tr = body.insertRow();
            const label = document.createElement("th");
            label.scope = "row";
            const row = { toggle: null, sections: [] };
            if (options.dayToggle) {
                const wrap = document.createElement("label");
                wrap.className = "week-day";
                const box = document.createElement("input");
                box.type = "checkbox";
                wrap.appendChild(box);
                const text = document.createElement("span");
                text.textContent = Page.tr(dayKey);
                wrap.appendChild(text);
                label.appendChild(wrap);
                row.toggle = box;
                box.addEventListener("change", function () {
                    tr.classList.toggle("week-off", !box.checked);
                });
            } else {
                label.textContent = Page.tr(dayKey);
            }
            tr.appendChild(label);
            for (let s = 0; s < sectionCount; ++s) {
                const td = tr.insertCell();
                const cell = document.createElement("div");
                cell.className = "week-section";
                const start = timeField();
                const dash = document.createElement("span");
                dash.textContent = "\u2013";
                const end = timeField();
                start.setAttribute("aria-label", Page.tr(dayKey) + " " + (s + 1) + " " + Page.tr("Start"));
                end.setAttribute("aria-label", Page.tr(dayKey) + " " + (s + 1) + " " + Page.tr("End"));
                cell.appendChild(start);
                cell.appendChild(dash);
                cell.appendChild(end);
                let choice = null;
                if (options.choices) {
                    choice = document.createElement("select");
                    choice.className = "field week-choice";
                    options.choices.forEach(function (item) {
                        const option = document.createElement("option");
                        option.value = String(item.value);
                        option.textContent = Page.tr(item.label);
                        choice.appendChild(option);
                    });
                    cell.appendChild(choice);
                }
                td.appendChild(cell);
                row.sections.push({ start: start, end: end, choice: choice });
            }
            rows.push(row);
        });
        container.appendChild(table);

        function setDay(d, day) {
            const row = rows[d];
            if (!row)
                return;
            if (row.toggle) {
                row.toggle.checked = !!day.enabled;
                row.toggle.closest("tr").classList.toggle("week-off", !day.enabled);
            }
            (day.sections || []).forEach(function (section, s) {
                if (s >= row.sections.length)
                    return;
                row.sections[s].start.value = hhmm(section.start);
                row.sections[s].end.value = hhmm(section.end);
                if (row.sections[s].choice && section.choice !== undefined)
                    row.sections[s].choice.value = String(section.choice);
            });
        }

        function day(d) {
            const row = rows[d];
            return {
                enabled: row.toggle ? row.toggle.checked : true,
                sections: row.sections.map(function (section) {
                    return {
                        start: section.start.value || "00:00",
                        end: section.end.value || "00:00",
                        choice: section.choice ? parseInt(section.choice.value, 10) : undefined,
                    };
                }),
            };
        }

        function fromList(list) {
            rows.forEach(function (row, d) {
                const at = HEADER + d * (1 + 4 * sectionCount);
                if (at >= list.length)
                    return;
                const dayText = String(list[at]);
                const sections = [];
                for (let s = 0; s < sectionCount; ++s) {
                    const p = at + 1 + 4 * s;
                    sections.push({
                        start: two(list[p]) + ":" + two(list[p + 1]),
                        end: two(list[p + 2]) + ":" + two(list[p + 3]),
                        choice: options.choices ? parseInt(dayText.substr(2 * s, 2), 10) || 0 : undefined,
                    });
                }
                setDay(d, { enabled: dayText === "1", sections: sections });
            });
        }

        function toList(header) {
            const list = (header || [0, "1", "", ""]).slice(0, HEADER);
            while (list.length < HEADER)
                list.push("");
            rows.forEach(function (row, d) {
                const state = day(d);
                list.push(options.choices
                              ? state.sections.map(function (s) { return two(s.choice); }).join("")
                              : (state.enabled ? "1" : "0"));
                state.sections.forEach(function (section) {
                    const start = section.start.split(":");
                    const end = section.end.split(":");
                    list.push(two(start[0]), two(start[1]), two(end[0]), two(end[1]));
                });
            });
            return list;
        }

        return {
            element: table,
            setDay: setDay,
            day: day,
            fromList: fromList,
            toList: toList,
            copyDay: function (from, to) {
                setDay(to, day(from));
            },
            focus: function () {
                const first = table.querySelector("input, select");
                if (first)
                    first.focus();
            },
        };
    }

    return { create: create, two: two };
})();
