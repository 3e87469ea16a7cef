// Calls of the window's slots whose trailing arguments may be left out. The
// window offers one slot with every argument; the defaults live here, once.
//   IndexSlots.call("ListDoorIcon")  ->  QtObject.ListDoorIcon("", "", 1)
"use strict";

const IndexSlots = (function () {
    const DEFAULTS = {
        OnDeleteStaff: [undefined, true],
        OnDeleteRightStaff: [undefined, true],
        OnDeleteTimeGroup: [undefined, true],
        OnDeleteHoliday: [undefined, true],
        OnDeleteMuchCardOpenDoor: [undefined, true],
        UploadRepeatenterCfg: [undefined, "", "", 1],
        UploadDoorLockCfg: [undefined, "", "", 1, 1],
        ListDoorIcon: ["", "", 1],
        QueryOpenDoorRecord: [undefined, 0, 1],
        QueryAlarmRecord: [undefined, 0, 1],
    };

    // Calls slot name with the given arguments, the missing trailing ones
    // filled in; a last function argument receives the slot's result.
    function call(name) {
        let args = Array.prototype.slice.call(arguments, 1);
        let callback = null;
        if (args.length && typeof args[args.length - 1] === "function")
            callback = args.pop();
        const defaults = DEFAULTS[name] || [];
        for (let i = args.length; i < defaults.length; ++i)
            args.push(defaults[i]);
        if (callback)
            args.push(callback);
        Page.callSlot.apply(null, [name].concat(args));
    }

    return Object.freeze({ call: call });
})();
