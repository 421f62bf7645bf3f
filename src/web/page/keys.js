// The page's keys: one table that both the key handler and the help overlay read.

// Each binding: the keys that trigger it (as KeyboardEvent.key, with "Ctrl+"
// for Control or Command), the action's name and the help text.
export const BINDINGS = [
    { keys: ["1"], action: "layer-E", help: "current layer E" },
    { keys: ["2"], action: "layer-F1", help: "current layer F1" },
    { keys: ["3"], action: "layer-F2", help: "current layer F2" },
    { keys: ["o"], action: "open-image", help: "open an ionogram image" },
    { keys: ["c"], action: "calibrate", help: "calibrate: place f1, f2, h1 and h2 in turn" },
    { keys: ["l"], action: "toggle-scale", help: "frequency axis logarithmic or linear" },
    { keys: ["g"], action: "toggle-grid", help: "show or hide the calibrated grid" },
    { keys: ["+", "="], action: "zoom-in", help: "zoom in (also the wheel)" },
    { keys: ["-"], action: "zoom-out", help: "zoom out" },
    { keys: ["0"], action: "zoom-fit", help: "the whole image" },
    { keys: ["z"], action: "zoom-actual", help: "one image pixel to one screen pixel" },
    { keys: ["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown"], action: "pan", help: "pan the image" },
    { keys: [",", "."], action: "select-point", help: "select the previous or next point of the layer" },
    { keys: ["Delete", "Backspace"], action: "delete-point", help: "delete the selected point" },
    { keys: ["Ctrl+z"], action: "undo", help: "undo (the ionogram not yet saved)" },
    { keys: ["Ctrl+y", "Ctrl+Z"], action: "redo", help: "redo" },
    { keys: ["t"], action: "edit-time", help: "type the time" },
    { keys: ["s", "Ctrl+s"], action: "save", help: "save the ionogram (replaces the one opened)" },
    { keys: ["S"], action: "save-new", help: "save as a new ionogram at the end of the file" },
    { keys: ["n"], action: "new-ionogram", help: "a new ionogram" },
    { keys: ["PageDown", "]"], action: "next-ionogram", help: "open the next ionogram of the file" },
    { keys: ["PageUp", "["], action: "previous-ionogram", help: "open the previous ionogram of the file" },
    { keys: ["x"], action: "convert", help: "convert the file to its PRX file" },
    { keys: ["Escape"], action: "escape", help: "stop placing a mark, drop the selection, leave a field" },
    { keys: ["?"], action: "help", help: "this help" },
];

// The name of a key event as the bindings write it.
function keyName(event) {
    const control = event.ctrlKey || event.metaKey;
    return (control ? "Ctrl+" : "") + event.key;
}

// The binding of a key event, or null. Keys with Alt are the browser's.
export function bindingOf(event) {
    if (event.altKey) return null;
    const name = keyName(event);
    return BINDINGS.find((binding) => binding.keys.includes(name)) ?? null;
}

// A key as the help shows it: "ArrowLeft" as "Left", "S" as "Shift+S".
function shownKey(key) {
    const bare = key.replace(/^Ctrl\+/, "");
    const control = bare === key ? "" : "Ctrl+";
    if (/^[A-Z]$/.test(bare)) return `${control}Shift+${bare}`;
    return control + bare.replace("Arrow", "");
}

// Fills the help table's body with one row per binding.
export function fillHelp(tbody) {
    tbody.replaceChildren();
    for (const binding of BINDINGS) {
        const row = tbody.insertRow();
        const keys = row.insertCell();
        binding.keys.forEach((key, k) => {
            if (k > 0) keys.append(" ");
            const kbd = document.createElement("kbd");
            kbd.textContent = shownKey(key);
            keys.append(kbd);
        });
        row.insertCell().textContent = binding.help;
    }
}
