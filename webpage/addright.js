// The batch rights page: persons by department and doors by area, each moved
// between the listed and the chosen table, a time group and a role; Grant and
// Revoke hand the chosen persons and doors to the program.
"use strict";

(function () {
    // The form, the same on both batch pages; it follows the title bar.
    const FORM = `
<div class="content column rights-dialog">
  <section class="rights-block">
    <div class="rights-filter">
      <span class="filter-label" data-lang="Department"></span>
      <div class="rights-tree" id="DepSelect"></div>
    </div>
    <div class="rights-mover" id="staffs"></div>
  </section>
  <section class="rights-block">
    <div class="rights-filter">
      <span class="filter-label" data-lang="Area"></span>
      <div class="rights-tree" id="AreaSelect1"></div>
    </div>
    <div class="rights-mover" id="doors"></div>
  </section>
  <div class="rights-options">
    <label class="filter">
      <span class="filter-label" data-lang="Time group"></span>
      <select class="field" id="TimeZoneSelect"><option value="" data-lang="None"></option></select>
    </label>
    <label class="filter">
      <span class="filter-label" data-lang="Role"></span>
      <select class="field" id="RightRoleSelect"><option value="0" data-lang="None"></option></select>
    </label>
  </div>
</div>
<div class="buttons">
  <button class="btn primary" id="grant" data-lang="Grant"></button>
  <button class="btn" id="revoke" data-lang="Revoke"></button>
  <button class="btn" data-slot="OnBtnClickClose" data-lang="Cancel"></button>
</div>
`;
    document.querySelector(".window").insertAdjacentHTML("beforeend", FORM);

    function el(id) {
        return document.getElementById(id);
    }

    const staffs = RightLists.mover(el("staffs"), ["Name", "Department"], "Selected", "Persons");
    const doors = RightLists.mover(el("doors"), ["Door name", "Area"], "Selected", "Doors");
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
