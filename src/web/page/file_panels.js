// The file's side of the page: the station's form and summary, the list of the file's ionograms, and the answer of a conversion.

import { LAYERS } from "./ionogram.js";
import { shown } from "./overlay.js";

export const STATION_FIELDS = ["name", "latitude", "longitude", "gyrofrequency", "dip", "sunspot_number"];
const STATION_LABELS = {
    latitude: "Latitude", longitude: "Longitude", gyrofrequency: "Gyrofrequency", dip: "Dip angle",
    sunspot_number: "Sunspot number",
};
const STATION_UNITS = { latitude: "°N", longitude: "°E", gyrofrequency: "MHz", dip: "°" };

// A real as the dialogue reads one: a sign, digits with a point or not, an
// E or D exponent. Not JavaScript's own numbers (0x10, 0b1, Infinity).
const DECIMAL_TEXT = /^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?$/;

// A typed number as sent to the service: a JSON number where the text is a
// decimal one, null where the field is empty, else the text itself, so that
// the service says what is wrong with it.
//   text  the field's value
export function typedNumber(text) {
    const trimmed = text.trim();
    if (trimmed === "") return null;
    if (!DECIMAL_TEXT.test(trimmed)) return trimmed;
    const value = Number(trimmed.replace(/[dD]/, "e"));
    return Number.isFinite(value) ? value : trimmed;
}

// The station as typed in the form: { name, latitude, ... }.
export function stationFromForm(form) {
    const station = {};
    for (const field of STATION_FIELDS) {
        const input = form.elements.namedItem(field);
        station[field] = field === "name" ? input.value : typedNumber(input.value);
    }
    return station;
}

// Fills the form from a station (or empties it for null).
export function fillStationForm(form, station) {
    for (const field of STATION_FIELDS) {
        const value = station ? station[field] : null;
        form.elements.namedItem(field).value = value === null || value === undefined ? "" : String(value);
    }
}

// A label for a key of the service's answer: "modified_dip" → "modified dip".
function labelOf(key) {
    return STATION_LABELS[key] ?? key.replace(/_/g, " ");
}

// The station's summary: its name, its values on one line, and whatever
// else the service answers (its reference values) in a part that opens, each
// as the service names it.
export function fillStationSummary(box, station) {
    box.replaceChildren();
    if (!station) return;
    const title = document.createElement("p");
    title.className = "station-name";
    title.textContent = station.name;
    const values = document.createElement("p");
    values.textContent = STATION_FIELDS.slice(1)
        .filter((field) => station[field] !== undefined && station[field] !== null)
        .map((field) => `${labelOf(field)} ${station[field]}${STATION_UNITS[field] ? " " + STATION_UNITS[field] : ""}`)
        .join(", ");
    box.append(title, values);
    const list = document.createElement("dl");
    const addTerm = (term, value) => {
        const dt = document.createElement("dt");
        dt.textContent = term;
        const dd = document.createElement("dd");
        dd.textContent = value;
        list.append(dt, dd);
    };
    for (const [key, value] of Object.entries(station)) {
        if (STATION_FIELDS.includes(key) || value === null || value === undefined) continue;
        if (typeof value !== "object") {
            addTerm(labelOf(key), String(value));
            continue;
        }
        for (const [inner, innerValue] of Object.entries(value)) {
            if (innerValue !== null && typeof innerValue !== "object") addTerm(labelOf(inner), String(innerValue));
        }
    }
    if (list.children.length === 0) return;
    const details = document.createElement("details");
    const summary = document.createElement("summary");
    summary.textContent = "Reference values for the station's place";
    details.append(summary, list);
    box.append(details);
}

// An observation time as shown: "1995-06-15 12:00:00", the year as typed.
export function timeText(time) {
    if (!Array.isArray(time) || time.some((v) => v === null || v === undefined)) return "time not set";
    const two = (v) => String(v).padStart(2, "0");
    const [year, month, day, hour, minute, second] = time;
    // Non-breaking hyphens: a narrow column breaks the line between date and time only.
    return `${year}\u2011${two(month)}\u2011${two(day)} ${two(hour)}:${two(minute)}:${two(second)}`;
}

// OPTION 1's verdict on an ionogram as shown.
export function verdictText(ionogram) {
    if (ionogram.complete === false) return "incomplete: save it again or delete it";
    return ionogram.verdict === null || ionogram.verdict === undefined ? "converts" : String(ionogram.verdict).trim();
}

// Fills the list of the file's ionograms, one row each: number, time, points
// per layer, verdict and a delete button.
//   ionograms  the file's ionograms as the service answers them
//   current    the index of the ionogram open on the page, or null
//   handlers   { open(index), remove(index, button) }
export function fillIonogramList(tbody, ionograms, current, handlers) {
    tbody.replaceChildren();
    ionograms.forEach((ionogram, position) => {
        const index = Number.isInteger(ionogram.index) ? ionogram.index : position;
        const row = tbody.insertRow();
        row.tabIndex = 0;
        row.dataset.index = String(index);
        if (index === current) row.classList.add("current");
        row.insertCell().textContent = String(index + 1);
        row.insertCell().textContent = timeText(ionogram.time);
        row.insertCell().textContent = LAYERS.map((layer) => (ionogram[layer] ?? []).length).join("/");
        const verdict = row.insertCell();
        verdict.textContent = verdictText(ionogram);
        verdict.className = ionogram.verdict === null && ionogram.complete !== false ? "converts" : "note";
        const remove = document.createElement("button");
        remove.type = "button";
        remove.textContent = "×";
        remove.setAttribute("aria-label", `Delete ionogram ${index + 1}`);
        remove.addEventListener("click", (event) => {
            event.stopPropagation();
            handlers.remove(index, remove);
        });
        row.insertCell().append(remove);
        row.addEventListener("click", () => handlers.open(index));
        row.addEventListener("keydown", (event) => {
            if (event.key === "Enter") handlers.open(index);
        });
    });
}

// The text of a conversion's answer (the object of convert --json), and
// whether it failed.
export function conversionText(result) {
    const body = result.body ?? {};
    if (result.ok && body.ok) {
        const records = body.records === 1 ? "1 record" : `${body.records} records`;
        return { text: `${records} written to ${body.prx}`, failed: false };
    }
    if (result.ok || (body && body.ok === false)) {
        const at = Number.isInteger(body.line) ? ` (line ${body.line}${body.text ? `: ${body.text}` : ""})` : "";
        const kept = Number.isInteger(body.records) ? `; ${body.records} records written before it` : "";
        return { text: `${body.message ?? "the conversion failed"}${at}${kept}`, failed: true };
    }
    const message = body.error && body.error.message ? body.error.message : `convert refused (${result.status})`;
    return { text: message, failed: true };
}

// The predictions as one line of text.
export function predictionsText(predictions) {
    if (!predictions) return "";
    const known = ["foE", "foF1", "foF2"].filter((key) => Number.isFinite(predictions[key]));
    const none = ["foE", "foF1", "foF2"].filter((key) => !Number.isFinite(predictions[key]));
    const parts = known.map((key) => `${key} ${shown(predictions[key], 3)} MHz`);
    if (none.length > 0) parts.push(`no ${none.join(" or ")}`);
    return `Predicted: ${parts.join(", ")}`;
}
