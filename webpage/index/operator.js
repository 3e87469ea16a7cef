// The operator who logged in (title bar and home screen), the password change,
// the screen lock and the logout.
"use strict";

(function () {
    function byId(id) {
        return document.getElementById(id);
    }

    function clearPasswords() {
        ["oldPwd", "newPwd", "newPwdAgain"].forEach(function (id) { byId(id).value = ""; });
    }

    byId("btnChangePwd").addEventListener("click", function () {
        clearPasswords();
        IndexPage.openPanel("changePwdPanel");
    });

    byId("changePwdOk").addEventListener("click", function () {
        if (byId("newPwd").value !== byId("newPwdAgain").value) {
            IndexPage.alert(Page.tr("The two new passwords differ."));
            return;
        }
        Page.callSlot("ModifyPwd", byId("oldPwd").value, byId("newPwd").value);
    });

    byId("btnLock").addEventListener("click", function () {
        Page.callSlot("ShowLockDlg", 1);
    });

    byId("btnLogout").addEventListener("click", function () {
        Page.callSlot("OnLogoutOrvo", 1);
    });

    Page.offer({
        // Asks the window for the operator; it answers with GetUserInfo.
        GetSysUserInfo: function () {
            Page.callSlot("GetUserInfo");
        },

        GetUserInfo: function (user, role, loginTime) {
            byId("operatorName").textContent = user;
            byId("operatorRole").textContent = role;
            byId("operator").hidden = false;
            byId("homeOperator").textContent = user;
            byId("homeRole").textContent = role;
            byId("homeLoginTime").textContent = loginTime;
        },

        HideChangePwdDlg: function () {
            clearPasswords();
            IndexPage.closePanel("changePwdPanel");
        },
    });
})();
