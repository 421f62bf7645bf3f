// The ionogram being scaled on the page: its values as plain records, the changes a click or a key makes to them, and their undo history.
//
// A draft is
//   { time: [year, month, day, hour, minute, second] (numbers, null where empty),
//     foE, foF1, foF2: MHz, null for "not observed",
//     E, F1, F2: [[frequency MHz, height km], ...] in the order sent }
// Drafts are never changed in place: every change makes a new one, so that
// the history can keep the old ones as they were.

export const LAYERS = ["E", "F1", "F2"];
export const CRITICAL = { E: "foE", F1: "foF1", F2: "foF2" };
const TIME_LENGTH = 6;

// A draft with no values but the given time (six values or nulls).
export function emptyDraft(time = Array(TIME_LENGTH).fill(null)) {
    return { time: [...time], foE: null, foF1: null, foF2: null, E: [], F1: [], F2: [] };
}

// The draft of an ionogram as the service answers it (or of any object with
// the same keys); missing values read as empty.
export function draftOf(ionogram) {
    const time = Array.isArray(ionogram.time) ? ionogram.time.slice(0, TIME_LENGTH) : [];
    while (time.length < TIME_LENGTH) time.push(null);
    const points = (layer) => (Array.isArray(ionogram[layer]) ? ionogram[layer].map((p) => [p[0], p[1]]) : []);
    return {
        time,
        foE: ionogram.foE ?? null,
        foF1: ionogram.foF1 ?? null,
        foF2: ionogram.foF2 ?? null,
        E: points("E"),
        F1: points("F1"),
        F2: points("F2"),
    };
}

// The body of a check, append or replace request: the draft's keys only.
export function requestBody(draft) {
    return {
        time: [...draft.time],
        foE: draft.foE,
        foF1: draft.foF1,
        foF2: draft.foF2,
        E: draft.E.map((p) => [...p]),
        F1: draft.F1.map((p) => [...p]),
        F2: draft.F2.map((p) => [...p]),
    };
}

// A copy of the draft with one layer's points replaced.
function withPoints(draft, layer, points) {
    return { ...draft, [layer]: points };
}

// The draft with a point added to a layer, placed after every point of no
// higher frequency, so that a trace clicked out of order still goes up.
//   point  [frequency MHz, height km]
//   returns { draft, position } with the new point's index in the layer
export function withPointAdded(draft, layer, point) {
    const points = draft[layer];
    let position = points.findIndex((p) => p[0] > point[0]);
    if (position < 0) position = points.length;
    const next = [...points.slice(0, position), [...point], ...points.slice(position)];
    return { draft: withPoints(draft, layer, next), position };
}

// The draft without the point at `position` of a layer.
export function withPointRemoved(draft, layer, position) {
    return withPoints(draft, layer, draft[layer].filter((_, k) => k !== position));
}

// The draft with the point at `position` moved to `point`, placed again by
// its frequency; returns { draft, position } with its new index.
export function withPointMoved(draft, layer, position, point) {
    return withPointAdded(withPointRemoved(draft, layer, position), layer, point);
}

// The draft with a layer's critical frequency set (MHz, null for none).
export function withCritical(draft, layer, value) {
    return { ...draft, [CRITICAL[layer]]: value };
}

// The draft with its time set (six values or nulls).
export function withTime(draft, time) {
    return { ...draft, time: [...time] };
}

// The draft with the values the service answered for it (snapped and
// rounded), the time kept as typed.
export function withAnswer(draft, answer) {
    return { ...draftOf(answer), time: [...draft.time] };
}

// True when two drafts hold the same values.
export function sameDraft(a, b) {
    return JSON.stringify(requestBody(a)) === JSON.stringify(requestBody(b));
}

// An empty undo history.
export function emptyHistory() {
    return { past: [], future: [] };
}

// The history after a change from `before`: it can be undone, and nothing
// undone before can be redone any more.
export function recorded(history, before) {
    return { past: [...history.past, before], future: [] };
}

// Undoes the last change: returns { history, draft } with the draft before
// it, or null when there is nothing to undo.
//   current  the draft shown now, kept for redo
export function undone(history, current) {
    if (history.past.length === 0) return null;
    const draft = history.past[history.past.length - 1];
    return { history: { past: history.past.slice(0, -1), future: [current, ...history.future] }, draft };
}

// Redoes the last undone change: returns { history, draft }, or null.
export function redone(history, current) {
    if (history.future.length === 0) return null;
    const [draft, ...future] = history.future;
    return { history: { past: [...history.past, current], future }, draft };
}
