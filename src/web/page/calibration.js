// The calibration of an ionogram image: image pixels to frequency and height and back, the grid to draw, and its memory in the browser.
//
// A calibration holds two marks on each axis, each an image pixel (x, y, in
// image pixels from the top left corner) and the value typed for it:
//   { scale: "linear" | "log",
//     frequency: [mark, mark],   mark = { x, y, value } with value in MHz
//     height:    [mark, mark] }  value in km
// A mark not yet placed is null; a value not yet typed is null.
//
// A point's place along an axis is its projection on the line through the
// axis's two marks, so that a scan turned a little still reads true; the
// frequency is linear or logarithmic in that place, the height is linear.

const STORAGE_PREFIX = "tracekit.calibration:";
const LAST_FOR_FILE_PREFIX = "tracekit.calibration-last:";

// An empty calibration with the given frequency scale ("linear" or "log").
export function emptyCalibration(scale = "log") {
    return { scale, frequency: [null, null], height: [null, null] };
}

// True when both marks of both axes are placed, with values that make a
// usable axis: two different places, two different values, and positive
// frequencies on a logarithmic axis.
export function isComplete(calibration) {
    return axisUsable(calibration.frequency, calibration.scale === "log") &&
        axisUsable(calibration.height, false);
}

// True when the two marks of an axis are placed and can carry a scale.
//   marks        [mark, mark]
//   logarithmic  whether the values must be positive
function axisUsable(marks, logarithmic) {
    const [a, b] = marks;
    if (!a || !b || !Number.isFinite(a.value) || !Number.isFinite(b.value)) return false;
    if (a.value === b.value) return false;
    if (logarithmic && (a.value <= 0 || b.value <= 0)) return false;
    return Math.hypot(b.x - a.x, b.y - a.y) > 0;
}

// The place of an image point along an axis: 0 at its first mark, 1 at its
// second, the projection on the line through them.
//   marks  [mark, mark]; point {x, y} in image pixels
function placeAlong(marks, point) {
    const [a, b] = marks;
    const ux = b.x - a.x;
    const uy = b.y - a.y;
    return ((point.x - a.x) * ux + (point.y - a.y) * uy) / (ux * ux + uy * uy);
}

// The frequency (MHz) and height (km) at an image point {x, y}, or null while
// the calibration is not complete.
export function valueAt(calibration, point) {
    if (!isComplete(calibration)) return null;
    const [f1, f2] = calibration.frequency;
    const [h1, h2] = calibration.height;
    const s = placeAlong(calibration.frequency, point);
    const t = placeAlong(calibration.height, point);
    const frequency = calibration.scale === "log"
        ? Math.exp(Math.log(f1.value) + s * (Math.log(f2.value) - Math.log(f1.value)))
        : f1.value + s * (f2.value - f1.value);
    const height = h1.value + t * (h2.value - h1.value);
    return { frequency, height };
}

// The image point {x, y} of a frequency (MHz) and height (km), or null while
// the calibration is not complete. It solves the two projections of valueAt
// for the point.
export function pixelAt(calibration, frequency, height) {
    if (!isComplete(calibration)) return null;
    if (calibration.scale === "log" && !(frequency > 0)) return null;
    const [f1, f2] = calibration.frequency;
    const [h1, h2] = calibration.height;
    const s = calibration.scale === "log"
        ? (Math.log(frequency) - Math.log(f1.value)) / (Math.log(f2.value) - Math.log(f1.value))
        : (frequency - f1.value) / (f2.value - f1.value);
    const t = (height - h1.value) / (h2.value - h1.value);
    // u.p = u.f1 + s |u|^2 and v.p = v.h1 + t |v|^2, two lines in p.
    const ux = f2.x - f1.x, uy = f2.y - f1.y;
    const vx = h2.x - h1.x, vy = h2.y - h1.y;
    const c1 = ux * f1.x + uy * f1.y + s * (ux * ux + uy * uy);
    const c2 = vx * h1.x + vy * h1.y + t * (vx * vx + vy * vy);
    const determinant = ux * vy - uy * vx;
    if (determinant === 0) return null;
    return { x: (c1 * vy - uy * c2) / determinant, y: (ux * c2 - vx * c1) / determinant };
}

// The frequencies and heights that an image of the given size spans, as
// [low, high] ranges, from its four corners; null while not complete.
//   width, height  image size in pixels
export function spannedRanges(calibration, width, height) {
    if (!isComplete(calibration)) return null;
    const corners = [{ x: 0, y: 0 }, { x: width, y: 0 }, { x: 0, y: height }, { x: width, y: height }]
        .map((corner) => valueAt(calibration, corner));
    const frequencies = corners.map((value) => value.frequency).filter(Number.isFinite);
    const heights = corners.map((value) => value.height).filter(Number.isFinite);
    return {
        frequency: [Math.min(...frequencies), Math.max(...frequencies)],
        height: [Math.min(...heights), Math.max(...heights)],
    };
}

// The values of grid lines between low and high: every multiple of a step
// chosen so that about `wanted` lines fall in the range (1, 2 or 5 times a
// power of ten), at most 200 lines.
//   low, high  the range; wanted  the number of lines aimed at
export function gridValues(low, high, wanted) {
    if (!(high > low) || !Number.isFinite(low) || !Number.isFinite(high)) return [];
    const rough = (high - low) / wanted;
    const power = Math.pow(10, Math.floor(Math.log10(rough)));
    const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= rough);
    const values = [];
    for (let k = Math.ceil(low / step); k * step <= high && values.length < 200; k += 1) {
        values.push(Number((k * step).toPrecision(12)));
    }
    return values;
}

// The frequencies of the grid drawn over the image: every 1 MHz where that
// gives a readable number of lines (ionograms span about 1 to 20 MHz), a
// coarser step otherwise; on a logarithmic axis only frequencies above 0.
//   low, high  MHz
export function gridFrequencies(calibration, low, high) {
    const from = calibration.scale === "log" ? Math.max(low, 0.1) : low;
    const span = high - from;
    const values = span <= 40 ? gridValues(from, high, Math.max(1, Math.round(span))) : gridValues(from, high, 20);
    return values.filter((value) => calibration.scale !== "log" || value > 0);
}

// The heights of the grid: every 100 km where that gives a readable number of
// lines, a coarser step otherwise.
//   low, high  km
export function gridHeights(low, high) {
    const span = high - low;
    return span <= 2000 ? gridValues(low, high, Math.max(1, Math.round(span / 100))) : gridValues(low, high, 20);
}

// The storage key of a calibration: the trace data file and the image.
function calibrationKey(fileName, imageName) {
    return STORAGE_PREFIX + JSON.stringify([fileName, imageName]);
}

// Keeps a calibration for the file and the image, and as the file's last one.
//   storage  a Web Storage (localStorage); errors of a full or closed storage
//            are ignored: the calibration then lives only as long as the page
export function rememberCalibration(storage, fileName, imageName, calibration) {
    const text = JSON.stringify({ imageName, calibration });
    try {
        storage.setItem(calibrationKey(fileName, imageName), text);
        storage.setItem(LAST_FOR_FILE_PREFIX + JSON.stringify(fileName), text);
    } catch (error) {
        // A storage that refuses (private mode, full) leaves the page working.
    }
}

// The calibration remembered for the file and image, else the last one used
// with the file (another image of the same film), else null.
//   returns { calibration, imageName, exact } where exact says whether it was
//   kept for this very image
export function recallCalibration(storage, fileName, imageName) {
    const read = (key) => {
        try {
            const kept = JSON.parse(storage.getItem(key) ?? "null");
            return kept && wellFormed(kept.calibration) ? kept : null;
        } catch (error) {
            return null;
        }
    };
    const exact = read(calibrationKey(fileName, imageName));
    if (exact) return { calibration: exact.calibration, imageName, exact: true };
    const last = read(LAST_FOR_FILE_PREFIX + JSON.stringify(fileName));
    if (last) return { calibration: last.calibration, imageName: last.imageName, exact: false };
    return null;
}

// True when a value read back from storage has the shape of a calibration.
function wellFormed(calibration) {
    const mark = (m) => m === null || (m && Number.isFinite(m.x) && Number.isFinite(m.y));
    return Boolean(calibration) && (calibration.scale === "log" || calibration.scale === "linear") &&
        Array.isArray(calibration.frequency) && calibration.frequency.length === 2 &&
        Array.isArray(calibration.height) && calibration.height.length === 2 &&
        calibration.frequency.every(mark) && calibration.height.every(mark);
}
