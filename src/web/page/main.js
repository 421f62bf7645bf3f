// tracekit scale's page: the image, the calibration, the scaling of one ionogram at a time, and every request to the service.
//
// The page keeps no rule of its own: every change of the ionogram is sent to
// POST /api/check first, and only what the service accepts (snapped and
// rounded as it will be stored) is kept; a refusal is shown with the
// service's message at the field it names.

import { createApi, isStale, refusalOf, tokenFromFragment } from "./api.js";
import {
    emptyCalibration, isComplete, recallCalibration, rememberCalibration, valueAt,
} from "./calibration.js";
import {
    conversionText, fillIonogramList, fillStationForm, fillStationSummary, predictionsText, stationFromForm,
    timeText, typedNumber, verdictText,
} from "./file_panels.js";
import {
    CRITICAL, LAYERS, draftOf, emptyDraft, emptyHistory, recorded, redone, requestBody, sameDraft, undone,
    withAnswer, withCritical, withPointAdded, withPointMoved, withPointRemoved, withTime,
} from "./ionogram.js";
import { bindingOf, fillHelp } from "./keys.js";
import { drawOverlay, pointNear, shown } from "./overlay.js";
import { createView } from "./view.js";

const MARKS = ["f1", "f2", "h1", "h2"];
const MARK_TEXT = {
    f1: "f1: click a labelled tick of the frequency axis, then type its frequency",
    f2: "f2: click another labelled tick of the frequency axis, far from f1, then type its frequency",
    h1: "h1: click a labelled tick of the height axis, then type its height",
    h2: "h2: click another labelled tick of the height axis, far from h1, then type its height",
};
const POINT_REACH = 8;        // stage pixels within which a press takes a point
const DRAG_THRESHOLD = 4;     // stage pixels a press moves before it drags
const WHEEL_STEP = 1.15;
const BUTTON_ZOOM = 1.25;
const PAN_STEP = 40;          // stage pixels per arrow key
const CONFIRM_MS = 4000;      // how long a "press again" waits
const FREQUENCY_DECIMALS = 4; // of a clicked value sent, MHz
const HEIGHT_DECIMALS = 2;    // km

const $ = (selector) => document.querySelector(selector);
const $$ = (selector) => Array.from(document.querySelectorAll(selector));

// Everything the page holds; only the functions below change it.
const state = {
    api: null,
    file: null,             // GET /api/file's answer
    revision: null,         // its ETag: the file's state that the list shows, sent with every change
    ownChanges: [],         // the page's own changes, in turn: { before, after, deleted }, the
                            // revisions around each and the ionogram it deleted (or null)
    imageName: null,
    imageUrl: null,
    calibration: emptyCalibration("log"),
    placing: null,          // the mark the next click places, or null
    calibrating: false,     // placing the four marks in turn
    showGrid: true,
    draft: emptyDraft(),
    baseline: emptyDraft(), // the draft as opened or saved, to tell unsaved changes
    opened: null,           // index of the ionogram opened, null for a new one
    history: emptyHistory(),
    layer: "E",
    selected: null,         // { layer, position }
    refused: null,          // { frequency, height } of the last refused click
    predictions: null,
    verdict: undefined,     // undefined: not known yet
    press: null,            // the pointer press in progress
    pointer: null,          // the stage point last under the pointer
    preview: null,          // the draft drawn while a point is dragged
    confirming: null,       // { what, until } of a "press again"
    pending: 0,             // requests waiting or running
    queue: Promise.resolve(),
    plotUrl: null,
};

let view = null;

// Runs the tasks of the page one after the other, so that each change is
// checked against the draft left by the one before; marks the page busy
// while any is waiting.
function enqueue(task) {
    state.pending += 1;
    $("main").setAttribute("aria-busy", "true");
    const run = state.queue.then(task).catch((error) => {
        showStatus(`the page failed: ${error && error.message ? error.message : error}`, true);
    });
    state.queue = run.then(() => {
        state.pending -= 1;
        if (state.pending === 0) $("main").setAttribute("aria-busy", "false");
    });
    return run;
}

// A line in the footer; failed lines stand out.
function showStatus(text, failed = false) {
    const footer = $("#status");
    footer.textContent = text;
    footer.classList.toggle("failed", failed);
}

// ---------------------------------------------------------------- refusals

// Clears every refusal shown, at the fields and over the image.
function clearRefusals() {
    for (const element of $$(".refusal")) element.textContent = "";
    for (const input of $$("[aria-invalid='true']")) input.removeAttribute("aria-invalid");
    $("#stage-message").hidden = true;
    state.refused = null;
}

// Shows the service's refusal at the field it names (in `scope`, the form
// it belongs to), else at `fallback`; over the image too when `onImage`.
//   edited  the inputs whose change was refused, marked invalid
function showRefusal(refusal, { scope = document, fallback = null, onImage = false, edited = [] } = {}) {
    const place = refusal.field ? scope.querySelector(`.refusal[data-field="${refusal.field}"]`) : null;
    const target = place ?? fallback;
    const where = refusal.index !== null && LAYERS.includes(refusal.field) ? `point ${refusal.index + 1}: ` : "";
    const text = where + refusal.message;
    if (target) target.textContent = text;
    for (const input of edited) input.setAttribute("aria-invalid", "true");
    if (refusal.field) {
        const input = scope.querySelector(`[name="${refusal.field}"]`) ?? fieldInput(refusal.field);
        if (input) input.setAttribute("aria-invalid", "true");
    }
    if (onImage || !target) {
        const message = $("#stage-message");
        message.textContent = text;
        message.hidden = false;
    }
    showStatus(`refused: ${text}`, true);
}

// The input of an ionogram field the service names (foE, foF1, foF2), or null.
function fieldInput(field) {
    const layer = LAYERS.find((l) => CRITICAL[l] === field);
    return layer ? $(`#critical-${layer}`) : null;
}

// ---------------------------------------------------------------- the ionogram

// The ionogram answered by a check, append or replace (the answer itself, or
// its "ionogram" member).
function answeredIonogram(body) {
    return body && body.ionogram && typeof body.ionogram === "object" ? body.ionogram : body;
}

// Checks a changed draft with the service and keeps it when accepted.
//   next     the changed draft
//   options  { select: {layer, position} to select after, refusedAt:
//              {frequency, height} of the click, edited: [inputs] }
// Returns whether the change was kept.
async function propose(next, options = {}) {
    const result = await state.api.check(requestBody(next));
    if (result.ok) {
        const answer = answeredIonogram(result.body);
        state.history = recorded(state.history, state.draft);
        state.draft = withAnswer(next, answer);
        takeAnswerNotes(answer);
        clearRefusals();
        state.selected = options.select ?? state.selected;
        keepSelectionInRange();
        renderIonogram();
        return true;
    }
    if (result.status !== 422) {
        showRefusal(refusalOf(result), { fallback: $("#save-status"), onImage: Boolean(options.refusedAt) });
        return false;
    }
    clearRefusals();
    state.refused = options.refusedAt ?? null;
    showRefusal(refusalOf(result), { fallback: $("#save-status"), onImage: Boolean(options.refusedAt), edited: options.edited ?? [] });
    renderOverlay();
    return false;
}

// Takes the predictions and the verdict of an answered ionogram.
function takeAnswerNotes(answer) {
    if (!answer) return;
    if ("predictions" in answer) state.predictions = answer.predictions;
    if ("verdict" in answer || "complete" in answer) state.verdict = { verdict: answer.verdict ?? null, complete: answer.complete };
}

// Asks the service about the draft as it stands, for its predictions and
// verdict only (after an undo, or when an ionogram is opened).
async function refreshNotes() {
    const result = await state.api.check(requestBody(state.draft));
    if (result.ok) takeAnswerNotes(answeredIonogram(result.body));
    renderIonogram();
}

// The selection dropped when its point is gone.
function keepSelectionInRange() {
    const s = state.selected;
    if (s && !(s.position >= 0 && s.position < state.draft[s.layer].length)) state.selected = null;
}

// A clicked value as sent: to a tenth of a thousandth of a MHz and a
// hundredth of a km, enough for any grid and easy to read back.
function clickedPoint(value) {
    return [Number(value.frequency.toFixed(FREQUENCY_DECIMALS)), Number(value.height.toFixed(HEIGHT_DECIMALS))];
}

// A click on the image with a calibration: adds a point to the current layer,
// or with shift sets the layer's critical frequency.
function clickAt(value, shift) {
    if (shift) {
        const frequency = clickedPoint(value)[0];
        enqueue(() => propose(withCritical(state.draft, state.layer, frequency),
            { refusedAt: value, edited: [$(`#critical-${state.layer}`)] }));
        return;
    }
    enqueue(() => {
        const { draft, position } = withPointAdded(state.draft, state.layer, clickedPoint(value));
        return propose(draft, { select: { layer: state.layer, position }, refusedAt: value });
    });
}

// Moves a point to a new value (the end of a drag).
function movePoint(selected, value) {
    enqueue(() => {
        const { draft, position } = withPointMoved(state.draft, selected.layer, selected.position, clickedPoint(value));
        return propose(draft, { select: { layer: selected.layer, position }, refusedAt: value });
    });
}

// Deletes the selected point (asked of the service like any change).
function deleteSelected() {
    const selected = state.selected;
    if (!selected) {
        showStatus("no point selected: click a point, or use , and . to select one");
        return;
    }
    enqueue(() => {
        const next = withPointRemoved(state.draft, selected.layer, selected.position);
        const position = Math.min(selected.position, next[selected.layer].length - 1);
        return propose(next, { select: position >= 0 ? { layer: selected.layer, position } : null });
    });
}

// The time as typed in its six fields.
function typedTime() {
    return $$("[data-time]").map((input) => typedNumber(input.value));
}

// Undo and redo of the draft not yet saved.
function undoOrRedo(step) {
    const result = step(state.history, state.draft);
    if (!result) {
        showStatus(step === undone ? "nothing to undo" : "nothing to redo");
        return;
    }
    state.history = result.history;
    state.draft = result.draft;
    clearRefusals();
    keepSelectionInRange();
    renderIonogram(true);
    enqueue(refreshNotes);
}

// True when the draft differs from the ionogram as opened or saved.
function unsaved() {
    return !sameDraft(state.draft, state.baseline);
}

// True when `what` was asked for a second time within a few seconds;
// the first time it says what a second press does and returns false.
function confirmed(what, message) {
    const now = Date.now();
    if (state.confirming && state.confirming.what === what && now < state.confirming.until) {
        state.confirming = null;
        return true;
    }
    state.confirming = { what, until: now + CONFIRM_MS };
    showStatus(message, true);
    return false;
}

// Starts a draft: an ionogram of the file (index) or a new one (null).
function startDraft(index) {
    const ionograms = state.file ? state.file.ionograms : [];
    if (index === null) {
        const time = state.draft.time.some((v) => v === null) && ionograms.length > 0
            ? draftOf(ionograms[ionograms.length - 1]).time : state.draft.time;
        state.draft = emptyDraft(time);
        state.predictions = null;
        state.verdict = undefined;
    } else {
        const ionogram = ionograms[index];
        state.draft = draftOf(ionogram);
        takeAnswerNotes(ionogram);
        enqueue(() => showPlot(index));
    }
    state.opened = index;
    state.baseline = state.draft;
    state.history = emptyHistory();
    state.selected = null;
    clearRefusals();
    renderIonogram(true);
    renderList();
}

// Opens an ionogram of the file (or a new one), asking again first when the
// draft has unsaved changes. In turn with the page's other tasks: a save
// still on its way opens the ionogram it saved when it ends, and values
// typed after this belong to the ionogram this opens.
function openDraft(index) {
    if (index === null) {
        enqueue(() => openDraftNow(null));
        return;
    }
    const listed = listedIonogram(index);
    enqueue(() => {
        const now = listed.place();
        if (now === null) {
            showStatus(`ionogram ${index + 1} as the list showed it is no longer in the file: the list shows the file as it is now`, true);
            return;
        }
        openDraftNow(now);
    });
}

// The ionogram at `index` of the list as the page shows it now, to be found
// when a task waiting its turn runs: the tasks before it may have changed
// the file (a deletion moves the ionograms after it). Its place follows the
// page's own changes since, exactly; when another page or client changed
// the file too, it is looked for by its values. Returns `place`, a function
// that gives its place then, or null when it is no longer in the file, and
// `key`, which names it as the list showed it.
function listedIonogram(index) {
    const revision = state.revision;
    const listed = draftOf(state.file.ionograms[index]);
    const place = () => {
        let at = index;
        let seen = revision;
        for (const change of state.ownChanges) {
            if (change.before !== seen) continue;
            if (change.deleted !== null && at === change.deleted) return null;
            if (change.deleted !== null && at > change.deleted) at -= 1;
            seen = change.after;
        }
        return seen === state.revision ? at : storedIndexOf(listed, at);
    };
    return { place, key: `${revision} ${index}` };
}

// Notes a change the page made, from the revision it sent to the one
// answered, so that the rows listed before it can be followed through it.
function noteOwnChange(before, result, deleted = null) {
    if (result.ok && result.revision) state.ownChanges.push({ before, after: result.revision, deleted });
}

// openDraft, once the tasks before it are done.
function openDraftNow(index) {
    if (unsaved() && !confirmed(`open-${index}`, "this ionogram has unsaved changes: do it again to drop them")) return;
    startDraft(index);
    if (index !== null) showStatus(`ionogram ${index + 1} opened: click to add points, drag to move them`);
    else showStatus("a new ionogram: type its time, then scale it");
}

// Opens the next (+1) or previous (-1) ionogram of the file, from the one
// open once the tasks before it are done.
function stepIonogram(direction) {
    enqueue(() => {
        const count = state.file ? state.file.ionograms.length : 0;
        if (count === 0) return;
        const from = state.opened ?? count;
        const to = from + direction;
        if (to < 0) return;
        openDraftNow(to >= count ? null : to);
    });
}

// True when a time or critical-frequency field holds other text than the
// draft's value as the field shows it: typed and not yet sent.
function fieldsTyped() {
    const timeTyped = $$("[data-time]").some((input, k) => input.value !== String(state.draft.time[k] ?? ""));
    return timeTyped || LAYERS.some((layer) => {
        const value = state.draft[CRITICAL[layer]];
        return $(`#critical-${layer}`).value !== (value === null ? "" : shown(value, 3));
    });
}

// The draft with the time and the critical frequencies as their fields
// show them now, a value typed there but refused (or not yet sent) included.
function draftAsTyped() {
    let draft = state.draft;
    const time = typedTime();
    if (!time.some((value) => value === null)) draft = withTime(draft, time);
    for (const layer of LAYERS) draft = withCritical(draft, layer, typedNumber($(`#critical-${layer}`).value));
    return draft;
}

// Saves the draft: replaces the ionogram opened, or appends (also when
// `asNew`). Not while a field holds a value the service has not taken: the
// file would get the one before it, and the operator would not know.
async function save(asNew) {
    const status = $("#save-status");
    const notSaved = (why) => {
        status.classList.add("failed");
        status.textContent = `Not saved: ${why}.`;
        showStatus(`not saved: ${why}`, true);
    };
    if (typedTime().some((value) => value === null)) {
        notSaved("the time is not complete");
        return;
    }
    const typed = draftAsTyped();
    if (!sameDraft(typed, state.draft)) {
        const edited = [...$$("[data-time]"), ...LAYERS.map((layer) => $(`#critical-${layer}`))];
        if (!(await propose(typed, { edited }))) {
            notSaved("a value typed is refused (its message is beside it)");
            return;
        }
    }
    const body = requestBody(state.draft);
    const replacing = state.opened !== null && !asNew;
    const sent = state.revision;
    const result = replacing ? await state.api.replace(state.opened, body, sent)
        : await state.api.append(body, sent);
    noteOwnChange(sent, result);
    if (isStale(result)) {
        notSaved(await readAgainKeepingDraft());
        return;
    }
    if (!result.ok) {
        clearRefusals();
        showRefusal(refusalOf(result), { fallback: status });
        status.classList.add("failed");
        if (!status.textContent) status.textContent = refusalOf(result).message;
        return;
    }
    const answer = answeredIonogram(result.body);
    await loadFile();
    const count = state.file.ionograms.length;
    let index = Number.isInteger(answer.index) ? answer.index : (replacing ? state.opened : count - 1);
    // Changed by another page or client since the save: the ionogram saved is
    // found by its values in the list read again.
    if (state.revision !== result.revision) index = storedIndexOf(draftOf(answer), index) ?? index;
    startDraft(Math.min(index, count - 1));
    status.classList.remove("failed");
    status.textContent = `${replacing ? "Replaced" : "Saved as"} ionogram ${index + 1} (${timeText(answer.time ?? body.time)}).`;
    showStatus(`ionogram ${index + 1} saved in ${fileName()}`);
}

// Deletes the ionogram that the list showed at `shown`, asking again first
// (a second press on the same ionogram as listed); `listed` follows it to
// its place when this runs (see listedIonogram).
async function removeIonogram(shown, listed, button) {
    if (!confirmed(`delete-${listed.key}`, `delete ionogram ${shown + 1}? press Delete again to delete it`)) {
        button.textContent = "Sure?";
        return;
    }
    const index = listed.place();
    if (index === null) {
        renderList();
        showStatus(`ionogram ${shown + 1} not deleted: as the list showed it, it is no longer in the file`, true);
        return;
    }
    const sent = state.revision;
    const result = await state.api.remove(index, sent);
    noteOwnChange(sent, result, index);
    if (isStale(result)) {
        await readAgainKeepingDraft();
        showStatus(`ionogram ${index + 1} not deleted: the file was changed in another page; `
            + "the list is read again: choose the ionogram to delete in it", true);
        return;
    }
    if (!result.ok) {
        showStatus(`ionogram ${index + 1} not deleted: ${refusalOf(result).message}`, true);
        return;
    }
    const opened = state.opened;
    await loadFile();
    let told = `ionogram ${index + 1} deleted`;
    if (opened === index) {
        startDraft(null);
    } else if (opened !== null) {
        // Found again by its values: the deletion moved the ionograms after
        // it, and another page may have changed the file meanwhile.
        if (!reopenAsOpened(opened > index ? opened - 1 : opened)) {
            told += "; the ionogram open is no longer in the file as it was opened: saving adds the draft as a new one";
        }
    }
    renderList();
    showStatus(told);
}

// Reads the file again after a change that the service refused because
// another page or client changed the file since this page read it. The draft
// is kept; the ionogram opened is looked for in the new list as it was
// opened (the nearest to its old place when several hold the same values),
// and when it is no longer there the draft becomes a new ionogram.
// Returns what became of it, to be told: the end of a "Not saved: ..." line.
async function readAgainKeepingDraft() {
    const opened = state.opened;
    const told = "the file was changed in another page; the list is read again, and your draft is kept";
    if (!(await loadFile())) return `${told}, but the file could not be read again`;
    if (opened !== null) {
        reopenAsOpened(opened);
    } else {
        renderIonogram();
    }
    renderList();
    if (opened === null || state.opened === opened) return `${told}: save it again to store it`;
    if (state.opened !== null) return `${told}: the ionogram is now number ${state.opened + 1}; save it again to store it there`;
    return `${told}, but ionogram ${opened + 1} as you opened it is no longer in the file: save the draft to add it as a new one`;
}

// Finds the ionogram open in the list read again by the values it was
// opened with, the nearest to `near`, and shows it under its number; when it
// is no longer there the draft, kept, becomes a new ionogram. Returns
// whether it was found.
function reopenAsOpened(near) {
    state.opened = storedIndexOf(state.baseline, near);
    if (state.opened === null) state.baseline = emptyDraft(state.draft.time);
    renderIonogram();
    if (state.opened !== null) enqueue(() => showPlot(state.opened));
    return state.opened !== null;
}

// The index of the file's ionogram that holds the values of `draft`, the
// nearest to `near` when several do; null when none does.
function storedIndexOf(draft, near) {
    let found = null;
    state.file.ionograms.forEach((ionogram, k) => {
        if (sameDraft(draftOf(ionogram), draft) && (found === null || Math.abs(k - near) < Math.abs(found - near))) found = k;
    });
    return found;
}

// Runs the conversion and shows its result.
async function convert() {
    const result = await state.api.convert();
    const { text, failed } = conversionText(result);
    const box = $("#convert-result");
    box.textContent = text;
    box.classList.toggle("failed", failed);
    showStatus(`convert: ${text}`, failed);
}

// Shows the panel of ionogram `index` as the service draws it.
async function showPlot(index) {
    const result = await state.api.plot(index);
    const image = $("#plot");
    if (state.plotUrl) URL.revokeObjectURL(state.plotUrl);
    state.plotUrl = result.url ?? null;
    if (result.url) {
        image.src = result.url;
        image.hidden = false;
        $("#plot-which").textContent = `of ionogram ${index + 1}`;
        $("#plot-status").textContent = "";
    } else {
        image.hidden = true;
        $("#plot-status").textContent = result.error;
    }
}

// ---------------------------------------------------------------- the file and the station

// The trace data file's name as the service gives it.
function fileName() {
    const file = state.file ?? {};
    return file.name ?? file.file ?? file.file_name ?? "";
}

// Reads the file from the service; false when it could not.
async function loadFile() {
    const result = await state.api.file();
    if (!result.ok) {
        showStatus(`cannot read the file from tracekit scale: ${refusalOf(result).message}`, true);
        return false;
    }
    state.file = result.body;
    state.revision = result.revision;
    if (!Array.isArray(state.file.ionograms)) state.file.ionograms = [];
    $("#file-name").textContent = fileName();
    document.title = `tracekit scale – ${fileName()}`;
    renderStation();
    renderList();
    return true;
}

// Shows the station: its form while the file has none, else its summary.
function renderStation(editing = false) {
    const station = state.file ? state.file.station : null;
    const form = $("#station-form");
    const summary = $("#station-summary");
    const showForm = editing || !station;
    form.hidden = !showForm;
    $("#station-cancel").hidden = !station;
    fillStationSummary(summary, showForm ? null : station);
    // The service keeps the station once the file holds ionograms.
    const ionograms = state.file ? state.file.ionograms.length : 0;
    if (!showForm && ionograms === 0) {
        const edit = document.createElement("button");
        edit.type = "button";
        edit.textContent = "Change station";
        edit.addEventListener("click", () => {
            fillStationForm(form, station);
            renderStation(true);
            $("#station-name").focus();
        });
        summary.append(edit);
    }
}

// Sends the station form; shows the service's refusal beside its field.
async function sendStation() {
    const form = $("#station-form");
    for (const element of form.querySelectorAll(".refusal")) element.textContent = "";
    for (const input of form.querySelectorAll("[aria-invalid]")) input.removeAttribute("aria-invalid");
    const sent = state.revision;
    const result = await state.api.putStation(stationFromForm(form), sent);
    noteOwnChange(sent, result);
    if (isStale(result)) {
        await readAgainKeepingDraft();
        const said = "station not set: the file was changed in another page; it is read again: set the station again if it is still to change";
        form.querySelector('.refusal[data-field="station"]').textContent = said;
        showStatus(said, true);
        return;
    }
    if (!result.ok) {
        showRefusal(refusalOf(result), { scope: form, fallback: form.querySelector('.refusal[data-field="station"]') });
        return;
    }
    await loadFile();
    showStatus("station set");
}

// ---------------------------------------------------------------- rendering

// Draws the overlay from the state.
function renderOverlay() {
    drawOverlay($("#overlay"), {
        view,
        calibration: state.calibration,
        draft: state.preview ?? state.draft,
        layer: state.layer,
        selected: state.selected,
        predictions: state.predictions,
        refused: state.refused,
        showGrid: state.showGrid,
    });
}

// Shows the draft: its fields (all of them when `fields`, else those not
// marked invalid), the current layer, its points, the notes and the overlay.
function renderIonogram(fields = false) {
    const draft = state.draft;
    $$("[data-time]").forEach((input, k) => {
        if (fields || input.getAttribute("aria-invalid") !== "true") input.value = draft.time[k] ?? "";
    });
    for (const layer of LAYERS) {
        const input = $(`#critical-${layer}`);
        const value = draft[CRITICAL[layer]];
        // Shown to the thousandth, as the dialogue echoes it; the draft keeps the stored value.
        if (fields || input.getAttribute("aria-invalid") !== "true") input.value = value === null ? "" : shown(value, 3);
        const count = $(`[data-count="${layer}"]`);
        count.textContent = String(draft[layer].length);
        count.title = `${draft[layer].length} points of ${layer}`;
        const button = $(`.layer-button[data-layer="${layer}"]`);
        button.setAttribute("aria-checked", String(layer === state.layer));
    }
    $("#ionogram-which").textContent = state.opened === null ? "(new)" : `${state.opened + 1}`;
    renderPoints();
    $("#predictions").textContent = predictionsText(state.predictions);
    const verdict = $("#verdict");
    if (state.verdict === undefined) {
        verdict.textContent = "";
    } else {
        const text = verdictText(state.verdict);
        verdict.textContent = text === "converts" ? "OPTION 1 converts this ionogram." : text;
        verdict.classList.toggle("note", text !== "converts");
    }
    $("#undo").disabled = state.history.past.length === 0;
    $("#redo").disabled = state.history.future.length === 0;
    $("#save").textContent = state.opened === null ? "Save" : `Save ${state.opened + 1}`;
    renderOverlay();
}

// The table of the current layer's points, with a delete button each.
function renderPoints() {
    const body = $("#points tbody");
    body.replaceChildren();
    $("#points-layer").textContent = state.layer;
    state.draft[state.layer].forEach(([frequency, height], position) => {
        const row = body.insertRow();
        const selected = state.selected && state.selected.layer === state.layer && state.selected.position === position;
        row.classList.toggle("selected", Boolean(selected));
        row.insertCell().textContent = String(position + 1);
        row.insertCell().textContent = shown(frequency, 3);
        row.insertCell().textContent = shown(height, 3);
        const remove = document.createElement("button");
        remove.type = "button";
        remove.textContent = "×";
        remove.setAttribute("aria-label", `Delete point ${position + 1} of ${state.layer}`);
        remove.addEventListener("click", (event) => {
            event.stopPropagation();
            state.selected = { layer: state.layer, position };
            deleteSelected();
        });
        row.insertCell().append(remove);
        row.addEventListener("click", () => {
            state.selected = { layer: state.layer, position };
            renderIonogram();
        });
    });
}

// The list of the file's ionograms.
function renderList() {
    const ionograms = state.file ? state.file.ionograms : [];
    fillIonogramList($("#ionogram-list tbody"), ionograms, state.opened, {
        open: (index) => openDraft(index),
        remove: (index, button) => {
            const listed = listedIonogram(index);
            enqueue(() => removeIonogram(index, listed, button));
        },
    });
    $("#list-empty").hidden = ionograms.length > 0;
}

// The calibration's fields, its state line and the overlay.
function renderCalibration() {
    const calibration = state.calibration;
    $("#scale-log").checked = calibration.scale === "log";
    $("#scale-linear").checked = calibration.scale === "linear";
    for (const name of MARKS) {
        const mark = markOf(name);
        const pick = $(`.pick[data-mark="${name}"]`);
        pick.textContent = mark ? "Placed" : "Place";
        pick.classList.toggle("placed", Boolean(mark));
        pick.title = mark ? `${name} at pixel ${Math.round(mark.x)}, ${Math.round(mark.y)}: press to place it again` : `place ${name} on the image`;
        $(`#mark-${name}`).closest(".mark-row").classList.toggle("active", state.placing === name);
    }
    const status = $("#calibration-status");
    if (state.placing) status.textContent = `Place ${MARK_TEXT[state.placing]}.`;
    else if (!view.imageSize.width) status.textContent = "Open an image first.";
    else if (isComplete(calibration)) status.textContent = "Calibrated: check that the grid lies on the image's own lines.";
    else status.textContent = "Not calibrated: press Calibrate (c) and place the four marks.";
    $("#stage").classList.toggle("placing", Boolean(state.placing));
    renderOverlay();
}

// ---------------------------------------------------------------- calibration

// The mark of a name ("f1" ... "h2").
function markOf(name) {
    const axis = name[0] === "f" ? state.calibration.frequency : state.calibration.height;
    return axis[Number(name[1]) - 1];
}

// A copy of the calibration with one mark replaced.
function withMark(name, mark) {
    const axisName = name[0] === "f" ? "frequency" : "height";
    const axis = [...state.calibration[axisName]];
    axis[Number(name[1]) - 1] = mark;
    return { ...state.calibration, [axisName]: axis };
}

// The value typed for a mark, or null.
function typedMarkValue(name) {
    const value = typedNumber($(`#mark-${name}`).value);
    return typeof value === "number" ? value : null;
}

// Keeps a changed calibration, remembered for the file and image once complete.
function setCalibration(calibration) {
    state.calibration = calibration;
    if (isComplete(calibration) && state.imageName) {
        rememberCalibration(window.localStorage, fileName(), state.imageName, calibration);
    }
    renderCalibration();
}

// Starts placing one mark, or the four in turn (`sequence`).
function startPlacing(name, sequence) {
    if (!view.imageSize.width) {
        showStatus("open an image first (o)", true);
        return;
    }
    state.placing = name;
    state.calibrating = sequence;
    renderCalibration();
    $("#stage").focus();
    showStatus(`calibration: ${MARK_TEXT[name]}`);
}

// Places the mark being placed at an image pixel and asks for its value.
function placeMark(pixel) {
    const name = state.placing;
    setCalibration(withMark(name, { x: pixel.x, y: pixel.y, value: typedMarkValue(name) }));
    state.placing = null;
    renderCalibration();
    const input = $(`#mark-${name}`);
    input.focus();
    input.select();
    showStatus(`${name} placed: type its value and press Enter`);
}

// After the value of a mark was typed and Enter pressed: the next mark of
// the sequence, or the end of the calibration.
function markValueEntered(name) {
    markValueChanged(name);
    if (!state.calibrating) return;
    const next = MARKS[MARKS.indexOf(name) + 1];
    if (next) {
        startPlacing(next, true);
    } else {
        state.calibrating = false;
        renderCalibration();
        $("#stage").focus();
        showStatus(isComplete(state.calibration) ? "calibrated: the grid is drawn over the image"
            : "the calibration is not usable: two marks of an axis need different places and values", !isComplete(state.calibration));
    }
}

// A typed value of a mark, taken into its mark when it is placed.
function markValueChanged(name) {
    const mark = markOf(name);
    if (mark) setCalibration(withMark(name, { ...mark, value: typedMarkValue(name) }));
}

// Fills the mark fields from the calibration.
function fillMarkFields() {
    for (const name of MARKS) {
        const mark = markOf(name);
        $(`#mark-${name}`).value = mark && Number.isFinite(mark.value) ? String(mark.value) : "";
    }
}

// ---------------------------------------------------------------- the image

// Opens an image file: shown from an object URL, never sent anywhere.
function openImage(file) {
    if (!file) return;
    const url = URL.createObjectURL(file);
    const probe = new Image();
    probe.onload = () => {
        const width = probe.naturalWidth;
        const height = probe.naturalHeight;
        if (!width || !height) {
            URL.revokeObjectURL(url);
            showStatus(`${file.name}: the image has no size (an SVG needs a width and a height)`, true);
            return;
        }
        if (state.imageUrl) URL.revokeObjectURL(state.imageUrl);
        state.imageUrl = url;
        state.imageName = file.name;
        const picture = $("#picture");
        picture.setAttribute("href", url);
        picture.setAttribute("width", String(width));
        picture.setAttribute("height", String(height));
        $("#drop-hint").hidden = true;
        view.setImage(width, height);
        recallFor(file.name);
    };
    probe.onerror = () => {
        URL.revokeObjectURL(url);
        showStatus(`${file.name}: not an image this browser can show (PNG, JPEG, GIF, WebP or SVG)`, true);
    };
    probe.src = url;
}

// The calibration remembered for the image, or the file's last one.
function recallFor(imageName) {
    const recalled = recallCalibration(window.localStorage, fileName(), imageName);
    state.placing = null;
    state.calibrating = false;
    if (recalled) {
        state.calibration = recalled.calibration;
        fillMarkFields();
        showStatus(recalled.exact ? `${imageName}: calibrated as last time`
            : `${imageName}: calibrated as ${recalled.imageName}: check that the grid fits`);
    } else {
        state.calibration = emptyCalibration(state.calibration.scale);
        showStatus(`${imageName} opened: calibrate it (c)`);
    }
    renderCalibration();
}

// ---------------------------------------------------------------- pointer

// The calibrated value at a stage point, or null.
function valueAtStage(point) {
    return valueAt(state.calibration, view.toImage(point));
}

// The line under the image: the pixel and, once calibrated, its frequency and height.
function showReadout(point) {
    state.pointer = point;
    if (!point || !view.imageSize.width) {
        $("#readout").textContent = "";
        return;
    }
    const pixel = view.toImage(point);
    const value = valueAtStage(point);
    const where = `x ${Math.round(pixel.x)}  y ${Math.round(pixel.y)}`;
    const values = value ? `f = ${value.frequency.toFixed(3)} MHz   h' = ${value.height.toFixed(1)} km   ` : "";
    $("#readout").textContent = `${values}${where}   layer ${state.layer}   zoom ${Math.round(view.scale * 100)} %`;
}

// The scene the overlay functions read.
function scene() {
    return { view, calibration: state.calibration, draft: state.draft, layer: state.layer };
}

function pointerDown(event) {
    if (event.button !== 0 || !view.imageSize.width) return;
    const stage = $("#stage");
    stage.focus();
    stage.setPointerCapture(event.pointerId);
    const at = view.stagePoint(event.clientX, event.clientY);
    const point = state.placing ? null : pointNear(scene(), at, POINT_REACH);
    state.press = { start: at, last: at, point, moved: false, shift: event.shiftKey };
}

function pointerMove(event) {
    const at = view.stagePoint(event.clientX, event.clientY);
    showReadout(at);
    const press = state.press;
    if (!press) {
        $("#stage").classList.toggle("over-point", Boolean(pointNear(scene(), at, POINT_REACH)));
        return;
    }
    if (!press.moved && Math.hypot(at.x - press.start.x, at.y - press.start.y) < DRAG_THRESHOLD) return;
    press.moved = true;
    if (press.point) {
        const value = valueAtStage(at);
        if (value) {
            const points = [...state.draft[press.point.layer]];
            points[press.point.position] = [value.frequency, value.height];
            state.preview = { ...state.draft, [press.point.layer]: points };
            renderOverlay();
        }
    } else {
        $("#stage").classList.add("panning");
        view.panBy(at.x - press.last.x, at.y - press.last.y);
    }
    press.last = at;
}

function pointerUp(event) {
    const press = state.press;
    if (!press) return;
    state.press = null;
    state.preview = null;
    $("#stage").classList.remove("panning");
    const at = view.stagePoint(event.clientX, event.clientY);
    if (press.moved) {
        if (press.point) {
            const value = valueAtStage(at);
            if (value) movePoint(press.point, value);
            else renderOverlay();
        }
        return;
    }
    if (state.placing) {
        placeMark(view.toImage(at));
        return;
    }
    if (press.point && !press.shift) {
        state.selected = press.point;
        state.layer = press.point.layer;
        renderIonogram();
        return;
    }
    const value = valueAtStage(at);
    if (!value) {
        showStatus("calibrate the image first (c): the page needs two marks on each axis", true);
        return;
    }
    clickAt(value, press.shift);
}

function wheel(event) {
    if (!view.imageSize.width) return;
    event.preventDefault();
    const factor = event.deltaY < 0 ? WHEEL_STEP : 1 / WHEEL_STEP;
    view.zoomAbout(factor, view.stagePoint(event.clientX, event.clientY));
}

// ---------------------------------------------------------------- keys

// Selects the previous (-1) or next (+1) point of the current layer.
function stepSelection(direction) {
    const count = state.draft[state.layer].length;
    if (count === 0) return;
    const current = state.selected && state.selected.layer === state.layer ? state.selected.position : (direction > 0 ? -1 : count);
    const position = Math.max(0, Math.min(count - 1, current + direction));
    state.selected = { layer: state.layer, position };
    renderIonogram();
}

// Makes a layer the current one.
function setLayer(layer) {
    state.layer = layer;
    if (state.selected && state.selected.layer !== layer) state.selected = null;
    renderIonogram();
    showStatus(`current layer ${layer}: click adds a point, shift-click sets ${CRITICAL[layer]}`);
}

// What each action of the key table does.
const ACTIONS = {
    "layer-E": () => setLayer("E"),
    "layer-F1": () => setLayer("F1"),
    "layer-F2": () => setLayer("F2"),
    "open-image": () => $("#image-input").click(),
    calibrate: () => startPlacing("f1", true),
    "toggle-scale": () => setCalibration({ ...state.calibration, scale: state.calibration.scale === "log" ? "linear" : "log" }),
    "toggle-grid": () => toggleGrid(),
    "zoom-in": () => view.zoomAbout(BUTTON_ZOOM),
    "zoom-out": () => view.zoomAbout(1 / BUTTON_ZOOM),
    "zoom-fit": () => view.fit(),
    "zoom-actual": () => view.actualSize(),
    pan: (event) => {
        const moves = { ArrowLeft: [PAN_STEP, 0], ArrowRight: [-PAN_STEP, 0], ArrowUp: [0, PAN_STEP], ArrowDown: [0, -PAN_STEP] };
        view.panBy(...moves[event.key]);
    },
    "select-point": (event) => stepSelection(event.key === "," ? -1 : 1),
    "delete-point": () => deleteSelected(),
    undo: () => undoOrRedo(undone),
    redo: () => undoOrRedo(redone),
    "edit-time": () => $("#time-year").focus(),
    save: () => enqueue(() => save(false)),
    "save-new": () => enqueue(() => save(true)),
    "new-ionogram": () => openDraft(null),
    "next-ionogram": () => stepIonogram(1),
    "previous-ionogram": () => stepIonogram(-1),
    convert: () => enqueue(convert),
    escape: () => {
        state.placing = null;
        state.calibrating = false;
        state.selected = null;
        renderCalibration();
        renderIonogram();
    },
    help: () => openHelp(),
};

// The page's keys, except while typing in a field: there Escape leaves the
// field and Ctrl+S saves what was typed.
function keyDown(event) {
    const target = event.target;
    const typing = target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
    const binding = bindingOf(event);
    if (typing) {
        if (event.key === "Escape") target.blur();
        if (binding && binding.action === "save" && (event.ctrlKey || event.metaKey)) {
            event.preventDefault();
            target.blur();
            ACTIONS.save(event);
        }
        return;
    }
    if (!binding || $("#help-dialog").open) return;
    if (event.key === "Backspace" && !(target instanceof SVGElement) && target !== document.body) return;
    event.preventDefault();
    ACTIONS[binding.action](event);
}

function toggleGrid() {
    state.showGrid = !state.showGrid;
    $("#toggle-grid").setAttribute("aria-pressed", String(state.showGrid));
    renderOverlay();
}

function openHelp() {
    const dialog = $("#help-dialog");
    if (!dialog.open) dialog.showModal();
}

// ---------------------------------------------------------------- wiring

function wireImage() {
    const input = $("#image-input");
    $("#open-image").addEventListener("click", () => input.click());
    input.addEventListener("change", () => {
        openImage(input.files[0]);
        input.value = "";
    });
    const box = $("#stage-box");
    box.addEventListener("dragover", (event) => {
        event.preventDefault();
        box.classList.add("dropping");
    });
    box.addEventListener("dragleave", () => box.classList.remove("dropping"));
    box.addEventListener("drop", (event) => {
        event.preventDefault();
        box.classList.remove("dropping");
        openImage(event.dataTransfer.files[0]);
    });
    // A file dropped beside the stage is not opened by the browser in place of the page.
    window.addEventListener("dragover", (event) => event.preventDefault());
    window.addEventListener("drop", (event) => event.preventDefault());

    const stage = $("#stage");
    stage.addEventListener("pointerdown", pointerDown);
    stage.addEventListener("pointermove", pointerMove);
    stage.addEventListener("pointerup", pointerUp);
    stage.addEventListener("pointercancel", () => {
        state.press = null;
        state.preview = null;
        renderOverlay();
    });
    stage.addEventListener("pointerleave", () => {
        if (!state.press) showReadout(null);
    });
    stage.addEventListener("wheel", wheel, { passive: false });
    $("#zoom-in").addEventListener("click", ACTIONS["zoom-in"]);
    $("#zoom-out").addEventListener("click", ACTIONS["zoom-out"]);
    $("#zoom-fit").addEventListener("click", ACTIONS["zoom-fit"]);
    $("#zoom-actual").addEventListener("click", ACTIONS["zoom-actual"]);
    $("#toggle-grid").addEventListener("click", toggleGrid);
    new ResizeObserver(() => renderOverlay()).observe(stage);
}

function wireCalibration() {
    $("#calibrate").addEventListener("click", () => startPlacing("f1", true));
    for (const button of $$(".pick")) button.addEventListener("click", () => startPlacing(button.dataset.mark, false));
    for (const name of MARKS) {
        const input = $(`#mark-${name}`);
        input.addEventListener("change", () => markValueChanged(name));
        input.addEventListener("keydown", (event) => {
            if (event.key !== "Enter") return;
            event.preventDefault();
            markValueEntered(name);
        });
    }
    for (const radio of $$('input[name="scale"]')) {
        radio.addEventListener("change", () => setCalibration({ ...state.calibration, scale: radio.value }));
    }
}

function wireIonogram() {
    // The time goes to the service once all six values are typed.
    for (const input of $$("[data-time]")) {
        input.addEventListener("change", () => {
            if (typedTime().some((value) => value === null)) return;
            enqueue(() => propose(withTime(state.draft, typedTime()), { edited: [input] }));
        });
    }
    for (const layer of LAYERS) {
        const input = $(`#critical-${layer}`);
        input.addEventListener("change", () => {
            const value = typedNumber(input.value);
            enqueue(() => propose(withCritical(state.draft, layer, value), { edited: [input] }));
        });
        input.addEventListener("focus", () => {
            if (state.layer !== layer) setLayer(layer);
        });
        $(`.not-observed[data-critical="${layer}"]`).addEventListener("click", () => {
            input.value = "";
            enqueue(() => propose(withCritical(state.draft, layer, null), { edited: [input] }));
        });
        $(`.layer-button[data-layer="${layer}"]`).addEventListener("click", () => setLayer(layer));
    }
    for (const input of $$("[data-time], [data-critical]")) {
        input.addEventListener("keydown", (event) => {
            if (event.key === "Enter") input.blur();
        });
    }
    $("#undo").addEventListener("click", ACTIONS.undo);
    $("#redo").addEventListener("click", ACTIONS.redo);
    $("#new-ionogram").addEventListener("click", ACTIONS["new-ionogram"]);
    $("#save").addEventListener("click", ACTIONS.save);
    $("#save-new").addEventListener("click", ACTIONS["save-new"]);
    $("#convert").addEventListener("click", ACTIONS.convert);
}

function wireStation() {
    const form = $("#station-form");
    form.addEventListener("submit", (event) => {
        event.preventDefault();
        enqueue(sendStation);
    });
    $("#station-cancel").addEventListener("click", () => renderStation(false));
}

// A reload, a closed tab or another address would drop a draft not saved:
// the browser asks first, as choosing another ionogram in the list does.
function wireUnload() {
    window.addEventListener("beforeunload", (event) => {
        // A value typed but not yet sent counts, as it does for a save.
        if (!unsaved() && !fieldsTyped()) return;
        event.preventDefault();
        event.returnValue = "this ionogram has unsaved changes";
    });
}

function wireHelp() {
    fillHelp($("#help-keys tbody"));
    $("#help").addEventListener("click", openHelp);
    document.addEventListener("keydown", keyDown);
}

// Starts the page: the token, the file, the empty draft.
async function start() {
    $("main").setAttribute("aria-busy", "false");
    view = createView($("#stage"), $("#world"), () => {
        renderOverlay();
        if (state.pointer) showReadout(state.pointer);
    });
    wireImage();
    wireCalibration();
    wireIonogram();
    wireStation();
    wireHelp();
    wireUnload();
    renderCalibration();
    renderIonogram(true);
    const token = tokenFromFragment(window.location.hash);
    if (!token) {
        showStatus("no token in this page's address: open the address that tracekit scale printed, #token=... included", true);
        return;
    }
    state.api = createApi(token);
    await enqueue(async () => {
        if (await loadFile()) {
            startDraft(null);
            showStatus(state.file.station ? "open an ionogram image (o) and calibrate it (c)" : "set the station first, then open an ionogram image");
        }
    });
}

start();
