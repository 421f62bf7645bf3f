// What the page draws over the ionogram image: the calibrated grid, the calibration marks, the predicted and scaled critical frequencies, the trace points and a refused click.

import { gridFrequencies, gridHeights, isComplete, pixelAt, spannedRanges, valueAt } from "./calibration.js";
import { CRITICAL, LAYERS } from "./ionogram.js";

const SVG = "http://www.w3.org/2000/svg";
const POINT_RADIUS = 4;       // stage pixels
const CURRENT_RADIUS = 5;
const SELECTED_RING = 9;
const MARK_ARM = 10;
const PREDICTION_TRIANGLE = 7;
const LABEL_ROOM = 22;       // stage pixels between two grid labels

// One SVG element with attributes and classes, appended to `parent`.
function add(parent, name, attributes = {}, classes = "", text = null) {
    const element = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
    if (classes) element.setAttribute("class", classes);
    if (text !== null) element.textContent = text;
    parent.appendChild(element);
    return element;
}

// A number as shown on the page: up to `decimals` decimals, no trailing zeros.
export function shown(value, decimals = 3) {
    return Number.isFinite(value) ? String(Number(value.toFixed(decimals))) : "–";
}

// Draws everything over the image into the group `overlay`, replacing what
// was there. `scene`:
//   view         the view (view.js)
//   calibration  the calibration (calibration.js)
//   draft        the ionogram scaled (ionogram.js)
//   layer        the current layer ("E", "F1", "F2")
//   selected     { layer, position } of the selected point, or null
//   predictions  { foE, foF1, foF2 } in MHz (null where none), or null
//   refused      { frequency, height } of a refused click, or null
//   showGrid     whether the grid is drawn
export function drawOverlay(overlay, scene) {
    overlay.replaceChildren();
    const { view, calibration } = scene;
    const size = view.imageSize;
    if (!size.width) return;
    if (scene.showGrid) drawGrid(overlay, view, calibration, size);
    drawMarks(overlay, view, calibration);
    if (!isComplete(calibration)) return;
    const ranges = spannedRanges(calibration, size.width, size.height);
    drawPredictions(overlay, view, calibration, ranges, scene.predictions);
    drawCriticals(overlay, view, calibration, ranges, scene.draft);
    for (const layer of LAYERS) drawTrace(overlay, view, calibration, scene, layer);
    if (scene.refused) drawRefused(overlay, view, calibration, scene.refused);
}

// The stage point of a frequency and height, or null.
function stageAt(view, calibration, frequency, height) {
    const pixel = pixelAt(calibration, frequency, height);
    return pixel ? view.toStage(pixel) : null;
}

// A line between two stage points, when both exist.
function segment(parent, a, b, classes) {
    if (!a || !b) return null;
    return add(parent, "line", { x1: a.x, y1: a.y, x2: b.x, y2: b.y }, classes);
}

// The grid: a line every grid frequency and every grid height, labelled.
function drawGrid(overlay, view, calibration, size) {
    const ranges = spannedRanges(calibration, size.width, size.height);
    if (!ranges) return;
    const group = add(overlay, "g", {}, "grid");
    const [fLow, fHigh] = ranges.frequency;
    const [hLow, hHigh] = ranges.height;
    let lastLabel = null;
    for (const frequency of gridFrequencies(calibration, fLow, fHigh)) {
        const bottom = stageAt(view, calibration, frequency, hLow);
        segment(group, bottom, stageAt(view, calibration, frequency, hHigh), "grid-line");
        // On a logarithmic axis the lines close up: a label only where it has room.
        if (bottom && (!lastLabel || Math.hypot(bottom.x - lastLabel.x, bottom.y - lastLabel.y) >= LABEL_ROOM)) {
            add(group, "text", { x: bottom.x + 2, y: bottom.y - 4 }, "grid-label", shown(frequency, 2));
            lastLabel = bottom;
        }
    }
    lastLabel = null;
    for (const height of gridHeights(hLow, hHigh)) {
        const left = stageAt(view, calibration, fLow, height);
        segment(group, left, stageAt(view, calibration, fHigh, height), "grid-line");
        if (left && (!lastLabel || Math.hypot(left.x - lastLabel.x, left.y - lastLabel.y) >= LABEL_ROOM)) {
            add(group, "text", { x: left.x + 4, y: left.y - 3 }, "grid-label", shown(height, 1));
            lastLabel = left;
        }
    }
}

// The four calibration marks, each a cross with its name and value.
function drawMarks(overlay, view, calibration) {
    const group = add(overlay, "g", {}, "marks");
    const marks = [
        ["f1", calibration.frequency[0], "MHz"], ["f2", calibration.frequency[1], "MHz"],
        ["h1", calibration.height[0], "km"], ["h2", calibration.height[1], "km"],
    ];
    for (const [name, mark, unit] of marks) {
        if (!mark) continue;
        const at = view.toStage(mark);
        add(group, "line", { x1: at.x - MARK_ARM, y1: at.y, x2: at.x + MARK_ARM, y2: at.y }, "mark");
        add(group, "line", { x1: at.x, y1: at.y - MARK_ARM, x2: at.x, y2: at.y + MARK_ARM }, "mark");
        const value = Number.isFinite(mark.value) ? ` = ${shown(mark.value)} ${unit}` : "";
        add(group, "text", { x: at.x + 6, y: at.y - 6 }, "mark-label", name + value);
    }
}

// The predicted critical frequencies: a triangle on the frequency axis (the
// height of the first frequency mark) and a dashed line across the image.
function drawPredictions(overlay, view, calibration, ranges, predictions) {
    if (!predictions) return;
    const group = add(overlay, "g", {}, "predictions");
    const axisHeight = valueAt(calibration, calibration.frequency[0]).height;
    const [hLow, hHigh] = ranges.height;
    for (const key of ["foE", "foF1", "foF2"]) {
        const frequency = predictions[key];
        if (!Number.isFinite(frequency) || frequency <= 0 || frequency >= 99) continue;
        segment(group, stageAt(view, calibration, frequency, hLow), stageAt(view, calibration, frequency, hHigh),
            `prediction-line prediction-${key}`);
        const at = stageAt(view, calibration, frequency, axisHeight);
        if (!at) continue;
        const t = PREDICTION_TRIANGLE;
        add(group, "path", { d: `M ${at.x} ${at.y} l ${-t / 2} ${t} l ${t} 0 z` }, `prediction-mark prediction-${key}`);
        add(group, "text", { x: at.x + 4, y: at.y + t + 12 }, `prediction-label prediction-${key}`,
            `${key}p ${shown(frequency, 2)}`);
    }
}

// The critical frequencies of the draft: a solid line in the layer's colour.
function drawCriticals(overlay, view, calibration, ranges, draft) {
    const group = add(overlay, "g", {}, "criticals");
    const [hLow, hHigh] = ranges.height;
    for (const layer of LAYERS) {
        const frequency = draft[CRITICAL[layer]];
        if (!Number.isFinite(frequency)) continue;
        const top = stageAt(view, calibration, frequency, hHigh);
        segment(group, stageAt(view, calibration, frequency, hLow), top, `critical layer-${layer}`);
        if (top) add(group, "text", { x: top.x + 3, y: top.y + 14 }, `critical-label layer-${layer}`, CRITICAL[layer]);
    }
}

// A layer's trace: its points joined in order, the current layer's larger,
// the selected point ringed.
function drawTrace(overlay, view, calibration, scene, layer) {
    const points = scene.draft[layer];
    const current = layer === scene.layer;
    const group = add(overlay, "g", { "data-layer": layer }, `trace layer-${layer}${current ? " current" : ""}`);
    const at = points.map(([f, h]) => stageAt(view, calibration, f, h));
    const path = at.filter(Boolean).map((p) => `${p.x},${p.y}`).join(" ");
    if (at.length > 1) add(group, "polyline", { points: path }, "trace-line");
    at.forEach((p, position) => {
        if (!p) return;
        add(group, "circle", { cx: p.x, cy: p.y, r: current ? CURRENT_RADIUS : POINT_RADIUS }, "point");
        const selected = scene.selected && scene.selected.layer === layer && scene.selected.position === position;
        if (selected) add(group, "circle", { cx: p.x, cy: p.y, r: SELECTED_RING }, "selected");
    });
}

// A refused click: a cross where it was.
function drawRefused(overlay, view, calibration, refused) {
    const at = stageAt(view, calibration, refused.frequency, refused.height);
    if (!at) return;
    const group = add(overlay, "g", {}, "refused");
    const arm = MARK_ARM * 0.7;
    add(group, "line", { x1: at.x - arm, y1: at.y - arm, x2: at.x + arm, y2: at.y + arm });
    add(group, "line", { x1: at.x - arm, y1: at.y + arm, x2: at.x + arm, y2: at.y - arm });
}

// The point of the draft nearest to a stage point within `reach` stage
// pixels: { layer, position }, the current layer's points first; or null.
export function pointNear(scene, stagePoint, reach) {
    const { view, calibration, draft } = scene;
    if (!isComplete(calibration)) return null;
    const order = [scene.layer, ...LAYERS.filter((layer) => layer !== scene.layer)];
    let best = null;
    for (const layer of order) {
        draft[layer].forEach(([f, h], position) => {
            const at = stageAt(view, calibration, f, h);
            if (!at) return;
            const distance = Math.hypot(at.x - stagePoint.x, at.y - stagePoint.y);
            if (distance <= reach && (!best || distance < best.distance)) best = { layer, position, distance };
        });
        if (best) return { layer: best.layer, position: best.position };
    }
    return null;
}
