// The message box pages (alarm, query, notice, three buttons).
"use strict";

// The box's caption and message, shown as given.
function SetTitleName(title, text) {
    document.getElementById("title").textContent = title;
    document.getElementById("message").textContent = text;
}

// Labels of the three-button page, first to third.
function SetShowBtn(first, second, third) {
    [first, second, third].forEach(function (label, i) {
        const button = document.getElementById("btn" + (i + 1));
        if (button)
            button.textContent = label;
    });
}

Page.offer({ SetTitleName: SetTitleName, SetShowBtn: SetShowBtn });
