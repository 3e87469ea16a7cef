// The controller's open-method codes of a door as the open-mode pages name
// them (language keys). A code the list does not know is still shown and
// passed on unchanged.
"use strict";

const OpenMethods = Object.freeze([
    { value: 1, label: "Card" },
    { value: 2, label: "Password" },
    { value: 3, label: "Card and password" },
    { value: 4, label: "Card or password" },
    { value: 5, label: "Fingerprint" },
    { value: 6, label: "By time section" },
    { value: 7, label: "Card and fingerprint" },
    { value: 8, label: "Card, password or fingerprint" },
    { value: 9, label: "Fingerprint and password" },
    { value: 10, label: "Card, fingerprint and password" },
    { value: 11, label: "Remote verification" },
    { value: 12, label: "Multi-card" },
]);
