// The door tables of the role editor and of one person's rights: the doors held
// (chosen) and the other doors (free) in a mover, and the area filter of the
// free doors. Offers the page functions the program fills them with:
//   SetSelectedDoor(id, name, controller),                   one row each: the
//   SetUnSelectedDoor(id, name, controller)                  door and its controller
//   SetSelectedDoorCMD(n), SetUnSelectedDoorCMD(n)           0 empties the table
//                                                            (2 ends and 3 starts a
//                                                            move; 4 and 5 frame a
//                                                            role move: nothing to do)
//   SetAreaName(path)                                        one area of the filter
// and listens to ClearInfoToList (a new opening) and ClearUnSelectedDoorInfoToList
// (the filter changed). The moves and the filter go to the window's slots
// OnAddStaffDoorRight / OnDelStaffDoorRight (id, ...slotArgs),
// OnAddStaffDoorRightAll / OnDelStaffDoorRightAll (...slotArgs) and
// OnSelectedAreaInfo(path), "all" for every area.
//
//   DoorTables.create({ mover: element, fields: element, slotArgs: [0],
//                       chosenTitle: key, freeTitle: key })
// puts the area filter (a label and a select, id "area") at the end of fields
// and the two tables into mover.
// The mover is made when the page's texts arrive (call the result's
// applyLanguage from resetEditUserPageUIText), so its titles are translated.
"use strict";

const DoorTables = (function () {
    const ALL_AREAS = "all";

    function makeAreaFilter(fields) {
        const label = document.createElement("label");
        label.htmlFor = "area";
        label.dataset.lang = "Area";
        const select = document.createElement("select");
        select.className = "field";
        select.id = "area";
        const all = document.createElement("option");
        all.value = ALL_AREAS;
        all.dataset.lang = "All areas";
        select.appendChild(all);
        fields.append(label, select);
        return select;
    }

    function create(options) {
        const slotArgs = options.slotArgs || [];
        const area = makeAreaFilter(options.fields);
        let mover = null;

        function call(slot) {
            const args = Array.prototype.slice.call(arguments, 1).concat(slotArgs);
            Page.callSlot.apply(null, [slot].concat(args));
        }

        function makeMover() {
            mover = Mover.create(options.mover, {
                columns: ["Door name", "Controller"],
                chosenTitle: options.chosenTitle,
                freeTitle: options.freeTitle,
                onAdd: function (id) { call("OnAddStaffDoorRight", id); },
                onRemove: function (id) { call("OnDelStaffDoorRight", id); },
                onAddAll: function () { call("OnAddStaffDoorRightAll"); },
                onRemoveAll: function () { call("OnDelStaffDoorRightAll"); },
            });
        }

        function resetAreas() {
            Array.prototype.slice.call(area.options).forEach(function (option) {
                if (option.value !== ALL_AREAS)
                    option.remove();
            });
            area.value = ALL_AREAS;
        }

        area.addEventListener("change", function () {
            Page.callSlot("OnSelectedAreaInfo", area.value);
        });

        Page.on("ClearInfoToList", function () {
            if (mover) {
                mover.clear("chosen");
                mover.clear("free");
            }
            resetAreas();
        });
        Page.on("ClearUnSelectedDoorInfoToList", function () {
            if (mover)
                mover.clear("free");
        });

        function command(side) {
            return function (n) {
                if (Number(n) === 0 && mover)
                    mover.clear(side);
            };
        }

        Page.offer({
            SetSelectedDoor: function (id, name, controller) { mover.addRow("chosen", id, [name, controller]); },
            SetUnSelectedDoor: function (id, name, controller) { mover.addRow("free", id, [name, controller]); },
            SetSelectedDoorCMD: command("chosen"),
            SetUnSelectedDoorCMD: command("free"),
            SetAreaName: function (path) {
                const option = document.createElement("option");
                option.value = path;
                option.textContent = path;
                area.appendChild(option);
            },
        });

        return {
            applyLanguage: function () {
                if (!mover)
                    makeMover();
            },
            ids: function (side) { return mover ? mover.ids(side) : []; },
        };
    }

    return { create: create, ALL_AREAS: ALL_AREAS };
})();
