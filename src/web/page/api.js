// Calls of tracekit scale's JSON API: the token from the page's address, one function for every request.

// The token of the page's address fragment ("#token=..."), or null.
//   hash  location.hash, with or without its "#"
export function tokenFromFragment(hash) {
    const fields = new URLSearchParams(hash.replace(/^#/, ""));
    const token = fields.get("token");
    return token ? token : null;
}

// A caller of the API with the given token. Each of its calls resolves to
//   { ok, status, body, revision }
// ok: the status is 2xx; body: the parsed JSON answer (null when there is
// none), or for a failure without a JSON answer { error: { message } } with a
// text that says what went wrong; revision: the answer's ETag (the file's
// state after the request, as '"N"'), or null. A call never rejects.
//
// Each change takes the revision of the file as the page last read or
// changed it, sent as If-Match: the service refuses the change (412) when the
// file has changed since, so that a list out of date never names the wrong
// ionogram. A null revision sends none.
export function createApi(token) {
    const headers = { Authorization: `Bearer ${token}` };

    // One request; `body` (a value or undefined) is sent as JSON, `revision`
    // (a string or null) as If-Match.
    async function request(method, path, body, revision = null) {
        const init = { method, headers: { ...headers }, cache: "no-store" };
        if (revision !== null) init.headers["If-Match"] = revision;
        if (body !== undefined) {
            init.headers["Content-Type"] = "application/json";
            init.body = JSON.stringify(body);
        }
        let response;
        try {
            response = await fetch(path, init);
        } catch (error) {
            return failure(0, `tracekit scale does not answer (${method} ${path}): is it still running?`);
        }
        const text = await response.text();
        let parsed = null;
        if (text !== "") {
            try {
                parsed = JSON.parse(text);
            } catch (error) {
                return failure(response.status, `${method} ${path}: answer ${response.status} is not JSON: ${text.slice(0, 200)}`);
            }
        }
        if (!response.ok && !(parsed && parsed.error)) {
            return failure(response.status, `${method} ${path}: ${response.status} ${response.statusText}`);
        }
        return { ok: response.ok, status: response.status, body: parsed, revision: response.headers.get("ETag") };
    }

    // A picture of the API as an object URL for an <img> (the caller revokes
    // it), or { error } with the reason.
    async function picture(path) {
        try {
            const response = await fetch(path, { headers, cache: "no-store" });
            if (!response.ok) return { error: `GET ${path}: ${response.status} ${response.statusText}` };
            return { url: URL.createObjectURL(await response.blob()) };
        } catch (error) {
            return { error: `tracekit scale does not answer (GET ${path})` };
        }
    }

    return {
        file: () => request("GET", "/api/file"),
        putStation: (station, revision) => request("PUT", "/api/station", station, revision),
        check: (ionogram) => request("POST", "/api/check", ionogram),
        append: (ionogram, revision) => request("POST", "/api/ionograms", ionogram, revision),
        replace: (index, ionogram, revision) => request("PUT", `/api/ionograms/${index}`, ionogram, revision),
        remove: (index, revision) => request("DELETE", `/api/ionograms/${index}`, undefined, revision),
        convert: () => request("POST", "/api/convert", {}),
        plot: (index) => picture(`/api/ionograms/${index}/plot.svg`),
    };
}

// A failed call's result with a message of the page's own.
function failure(status, message) {
    return { ok: false, status, body: { error: { message } }, revision: null };
}

// True when a change was refused because the file changed since the page read it.
export function isStale(result) {
    return result.status === 412;
}

// The refusal of a failed call: { field, index, message } (field and index
// null where the answer names none).
export function refusalOf(result) {
    const error = (result.body && result.body.error) || {};
    return {
        field: error.field ?? null,
        index: Number.isInteger(error.index) ? error.index : null,
        message: typeof error.message === "string" ? error.message : `refused (${result.status})`,
    };
}
