// The batch rights page: persons by department and doors by area, each moved
// between the listed and the chosen table, a time group and a role; Grant and
// Revoke hand the chosen persons and doors to the program.
"use strict";

(function () {
    function el(id) {
        return document.getElementById(id);
    }

    const staffs = RightLists.mover(el("staffs"), ["Name", "Department"], "Selected persons", "Persons");
    const doors = RightLists.mover(el("doors"), ["Door name", "Area"], "Selected doors", "Doors");
    const filters = {
        DepSelect: RightLists.pathTree(el("DepSelect"), function (value) { Page.callSlot("OnShowStaff", value); }),
        AreaSelect1: RightLists.pathTree(el("AreaSelect1"), function (value) { Page.callSlot("OnShowDoor", value); }),
    };
    const tables = {
        UnSelectedStaffs: [staffs, "free"],
        SelectedStaffs: [staffs, "chosen"],
        UnSelectedDoors: [doors, "free"],
        SelectedDoors: [doors, "chosen"],
    };

    // The selection as the program reads it: the count, then the items.
    function selectedStaffs() {
        const ids = staffs.chosen();
        return [String(ids.length)].concat(ids);
    }

    function selectedDoors() {
        const ids = doors.chosen();
        const list = [String(ids.length)];
        ids.forEach(function (id) {
            const parts = id.split("|");
            list.push(parts[0], parts[1]);
        });
        return list;
    }

    function role() {
        return parseInt(el("RightRoleSelect").value, 10) || 0;
    }

    el("grant").addEventListener("click", function () {
        Page.callSlot("OnOKClick", selectedStaffs(), selectedDoors(), el("TimeZoneSelect").value, role());
    });
    el("revoke").addEventListener("click", function () {
        Page.callSlot("OnUnOKClick", selectedStaffs(), selectedDoors(), role());
    });

    RightLists.offer({ filters: filters, tables: tables, staffs: staffs, doors: doors });
    Page.offer({
        deleteAllNoDefaultItem: function (select) {
            const options = el(select).options;
            while (options.length > 1)
                options[options.length - 1].remove();
        },
        addSelectItemValue: function (select, text, value) {
            const option = document.createElement("option");
            option.textContent = text;
            option.value = value;
            el(select).appendChild(option);
        },
    });
})();
