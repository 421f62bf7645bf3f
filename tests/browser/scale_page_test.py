#!/usr/bin/env python3
"""The page of `tracekit scale` in a real browser, as an operator uses it.

Headless Chromium, driven through chromedriver by Selenium, opens the address
that `tracekit scale NEW.DAT` prints, sets the station (after a refused
latitude), opens a synthetic ionogram (tools/make_synthetic_ionogram.py),
zooms, calibrates on the ticks' known pixels, sets the critical frequencies
by shift-click, clicks along the three traces, tries two clicks that the
service refuses, saves two ionograms (each drawn beside the image as its
panel), undoes and redoes, corrects a point of the first one by dragging it,
and converts. Then the files: every stored point lies within one grid step of
the trace drawn where it was clicked, `tracekit show` finds the same values
in the PRX file the page's conversion wrote, the Fortran reader reads it, and
the trace data file is byte for byte the one the dialogue writes when the
same values are typed.

Then two pages on one service: one deletes an ionogram while the other has
a later one open with a change; the other's save is refused, says so, keeps
the draft and stores it once saved again, and the file holds the ionograms it
should at each step. A page with a draft not saved asks before it is left
(beforeunload); one without does not.

A screenshot of the page in the middle of the scaling is written to
--screenshot (docs/scaling.png in the repository).

Usage: scale_page_test.py --tracekit BIN --source DIR --work DIR
                          [--screenshot PNG] [--fortran-reader BIN]
Needs: chromium, chromium-driver and python3-selenium (Debian packages);
TRACEKIT_CHROMIUM and TRACEKIT_CHROMEDRIVER may name other binaries.
"""

import argparse
import json
import math
import os
import shutil
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

GRID_STEP_MHZ = 0.025
GRID_STEP_KM = 1.0
VIEWPORT = (1280, 800)
WAIT_SECONDS = 10
PAN_STEP = 40          # stage pixels per arrow key, as the page pans
EDGE = 30              # stage pixels kept clear of the stage's edges for a click
STATION = {"name": "SYNTHETIC STATION", "latitude": "-30.5", "longitude": "25",
           "gyrofrequency": "1.4", "dip": "-60", "sunspot_number": "100"}
FIRST_TIME = ["1995", "6", "15", "12", "0", "0"]
SECOND_MINUTE = "15"
OFF_TRACE_PIXELS = 25  # how far above its trace the first ionogram's wrong F2 point is clicked
WRONG_F2_VERTEX = 2

failures = []


def check(condition, message):
    """Records a failed expectation; the test goes on to show every failure."""
    if not condition:
        failures.append(message)
        print(f"FAILED: {message}", flush=True)
    return condition


def need_tools():
    """Chromium, chromedriver and Selenium, or a failure that says what to install."""
    missing = []
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append(f"python3-selenium (for {sys.executable})")
    chromium = os.environ.get("TRACEKIT_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    driver = os.environ.get("TRACEKIT_CHROMEDRIVER") or shutil.which("chromedriver")
    if not chromium:
        missing.append("chromium")
    if not driver:
        missing.append("chromium-driver")
    if missing:
        sys.stderr.write("the browser test needs " + ", ".join(missing) +
                         ": run tools/install_test_tools.sh or apt-get install chromium chromium-driver python3-selenium\n")
        sys.exit(1)
    return chromium, driver


def start_service(tracekit, trace_file, environment):
    """Starts `tracekit scale` on a free port in the file's folder, as an
    operator does; returns the process and its address. Its log (standard
    error) goes to service.log beside the file."""
    folder = os.path.dirname(trace_file)
    log_name = os.path.join(folder, "service.log")
    with open(log_name, "w", encoding="utf-8") as log:
        process = subprocess.Popen([tracekit, "scale", os.path.basename(trace_file), "--port", "0"],
                                   cwd=folder, stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL,
                                   env=environment, text=True)
    line = process.stdout.readline().strip()
    if not line.startswith("http://127.0.0.1:") or "/#token=" not in line:
        process.kill()
        process.wait()
        with open(log_name, encoding="utf-8", errors="replace") as log:
            sys.stderr.write(f"tracekit scale printed {line!r} first, not its address; standard error:\n{log.read()}\n")
        sys.exit(1)
    return process, line


def stop_service(process):
    """Stops the service as an operator's Ctrl-C does; it must end with status 0."""
    process.send_signal(signal.SIGINT)
    try:
        status = process.wait(timeout=WAIT_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        status = "killed after no exit"
    check(status == 0, f"tracekit scale ended with {status} after SIGINT")


def call_api(address, method, path, body=None):
    """One request to the service of `address` with its token, as a script
    makes it; returns the status and the parsed answer."""
    parts = urllib.parse.urlsplit(address)
    token = parts.fragment.split("token=", 1)[1]
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(f"http://{parts.netloc}{path}", data=data, method=method,
                                     headers={"Authorization": f"Bearer {token}", "Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=WAIT_SECONDS) as answer:
            return answer.status, json.loads(answer.read() or b"null")
    except urllib.error.HTTPError as refused:
        return refused.code, json.loads(refused.read() or b"null")


class Page:
    """The page in the browser, with the operator's gestures."""

    def __init__(self, driver):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        self.driver, self.ActionChains, self.By, self.Keys = driver, ActionChains, By, Keys

    def find(self, selector):
        return self.driver.find_element(self.By.CSS_SELECTOR, selector)

    def text(self, selector):
        return self.find(selector).text

    def script(self, code, *arguments):
        return self.driver.execute_script(code, *arguments)

    def latency(self, milliseconds):
        """Delays every request of the page by `milliseconds` (0: none), through
        the browser's own emulation of a slow network."""
        self.driver.execute_cdp_cmd("Network.enable", {})
        self.driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": milliseconds, "downloadThroughput": -1, "uploadThroughput": -1})

    def idle(self):
        """Waits until the page has no request waiting or running."""
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if self.script("return document.querySelector('main').getAttribute('aria-busy')") == "false":
                return
            time.sleep(0.02)
        raise AssertionError("the page stayed busy")

    def wait_for(self, what, condition):
        """Waits until condition() is true; fails saying `what` otherwise."""
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.05)
        return check(False, f"waited in vain for {what}")

    def keys(self, *keys):
        """Keys typed to whatever has the focus."""
        chain = self.ActionChains(self.driver)
        for key in keys:
            chain.send_keys(key)
        chain.perform()
        self.idle()

    def control(self, key):
        self.ActionChains(self.driver).key_down(self.Keys.CONTROL).send_keys(key).key_up(self.Keys.CONTROL).perform()
        self.idle()

    def type_into(self, selector, text, enter=True):
        field = self.find(selector)
        field.clear()
        field.send_keys(text + (self.Keys.ENTER if enter else ""))
        self.idle()

    def rectangles(self):
        """The stage's and the image's boxes on the screen."""
        return self.script("""
            const box = (id) => { const r = document.getElementById(id).getBoundingClientRect();
                                  return {left: r.left, top: r.top, width: r.width, height: r.height}; };
            return {stage: box('stage'), picture: box('picture'),
                    width: Number(document.getElementById('picture').getAttribute('width'))};""")

    def screen_point(self, x, y):
        """The viewport point of image pixel (x, y), panning with the arrow
        keys until it lies well inside the stage."""
        for _ in range(100):
            boxes = self.rectangles()
            stage, picture = boxes["stage"], boxes["picture"]
            scale = picture["width"] / boxes["width"]
            sx = picture["left"] + x * scale
            sy = picture["top"] + y * scale
            moves = []
            if sx < stage["left"] + EDGE:
                moves.append(self.Keys.ARROW_LEFT)
            elif sx > stage["left"] + stage["width"] - EDGE:
                moves.append(self.Keys.ARROW_RIGHT)
            if sy < stage["top"] + EDGE:
                moves.append(self.Keys.ARROW_UP)
            elif sy > stage["top"] + stage["height"] - 2 * EDGE:  # the readout covers the bottom
                moves.append(self.Keys.ARROW_DOWN)
            if not moves:
                return sx, sy
            self.script("document.getElementById('stage').focus()")
            self.keys(*moves)
        raise AssertionError(f"image pixel {x}, {y} could not be brought into view")

    def click_image(self, x, y, shift=False):
        """A click (or shift-click) on image pixel (x, y)."""
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        sx, sy = self.screen_point(x, y)
        actions = ActionBuilder(self.driver)
        keyboard, pointer = actions.key_action, actions.pointer_action
        # Each tick moves both sources, so that shift is held around the click.
        if shift:
            keyboard.key_down(self.Keys.SHIFT)
            pointer.pause(0)
        for step in (lambda: pointer.move_to_location(int(round(sx)), int(round(sy))),
                     pointer.pointer_down, pointer.pointer_up):
            step()
            keyboard.pause(0)
        if shift:
            keyboard.key_up(self.Keys.SHIFT)
            pointer.pause(0)
        actions.perform()
        self.idle()

    def drag_image(self, start, end):
        """Drags from image pixel `start` to image pixel `end`, a few pixels away."""
        sx, sy = self.screen_point(*start)
        boxes = self.rectangles()
        scale = boxes["picture"]["width"] / boxes["width"]
        ex, ey = sx + (end[0] - start[0]) * scale, sy + (end[1] - start[1]) * scale
        pointer = self.ActionChains(self.driver)
        action = pointer.w3c_actions.pointer_action
        action.move_to_location(int(round(sx)), int(round(sy)))
        action.pointer_down()
        for k in range(1, 6):
            action.move_to_location(int(round(sx + (ex - sx) * k / 5)), int(round(sy + (ey - sy) * k / 5)))
        action.pointer_up()
        pointer.perform()
        self.idle()

    def point_rows(self):
        """The rows of the current layer's point table: [frequency, height] as shown."""
        return [[float(cell) for cell in row.split()[1:3]] for row in
                self.script("return Array.from(document.querySelectorAll('#points tbody tr'), r => r.innerText.replace(/\\s+/g, ' '))")]

    def field_refusal(self, field):
        return self.script(f"return document.querySelector('.refusal[data-field=\"{field}\"]').textContent")


def scale_layer(page, layer, key, geometry, vertices, off_trace=None):
    """Makes `layer` current, sets its critical frequency by shift-click at
    the drawn one, and clicks the given vertices; `off_trace` is a vertex
    clicked too high, to be corrected later."""
    page.keys(key)
    critical_x = geometry["frequency_pixel"](geometry["layers"][layer]["critical"])
    page.click_image(critical_x, geometry["layers"][layer]["vertices"][0]["y"], shift=True)
    for k in vertices:
        vertex = geometry["layers"][layer]["vertices"][k]
        page.click_image(vertex["x"], vertex["y"] - (OFF_TRACE_PIXELS if k == off_trace else 0))
    check(len(page.point_rows()) == len(vertices), f"{layer}: {len(page.point_rows())} points shown, {len(vertices)} clicked")


def read_trace_file(name):
    """The values of a trace data file: station lines and ionograms."""
    with open(name, "rb") as source:
        lines = source.read().decode("latin-1").split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    station_name, constants = lines[0], lines[1].split()
    ionograms, k = [], 2
    while k < len(lines):
        ionogram = {"time": lines[k].split()}
        k += 1
        for layer in ("E", "F1", "F2"):
            ionogram["fo" + layer] = float(lines[k])
            k += 1
            points = []
            while lines[k].strip() != "END":
                frequency, height = lines[k].split()
                points.append((float(frequency), float(height)))
                k += 1
            ionogram[layer] = points
            k += 1
        ionograms.append(ionogram)
    return station_name, constants, ionograms


def dialogue_answers(station_name, constants, ionograms, file_name):
    """What an operator types in OPTION 0 to enter these values."""
    answers = ["0", file_name, station_name] + constants
    for k, ionogram in enumerate(ionograms):
        answers.append(" ".join(ionogram["time"]))
        for layer in ("E", "F1", "F2"):
            critical = ionogram["fo" + layer]
            answers.append(f"{critical:.3f}")
            if critical == 99.0:
                continue
            answers += [f"{f:.3f} {h:.3f}" for f, h in ionogram[layer]]
            # A point at the critical frequency ends the trace by itself.
            if not ionogram[layer] or ionogram[layer][-1][0] != critical:
                answers.append("END")
        answers.append("Y" if k + 1 < len(ionograms) else "N")
    return "\n".join(answers) + "\n"


def check_stored_points(ionograms, geometry, expected):
    """Each stored point within one grid step of the vertex clicked for it."""
    for number, (ionogram, layers) in enumerate(zip(ionograms, expected), start=1):
        for layer, indices in layers.items():
            stored = ionogram[layer]
            if not check(len(stored) == len(indices), f"ionogram {number} {layer}: {len(stored)} points stored, {len(indices)} expected"):
                continue
            for (frequency, height), k in zip(stored, indices):
                vertex = geometry["layers"][layer]["vertices"][k]
                check(abs(frequency - vertex["frequency"]) <= GRID_STEP_MHZ and abs(height - vertex["height"]) <= GRID_STEP_KM,
                      f"ionogram {number} {layer}: stored {frequency} MHz {height} km for the trace drawn at "
                      f"{vertex['frequency']:.4f} MHz {vertex['height']:.2f} km")
            critical = ionogram["fo" + layer]
            drawn = geometry["layers"][layer]["critical"]
            check(abs(critical - drawn) <= GRID_STEP_MHZ, f"ionogram {number} fo{layer} {critical}, drawn at {drawn}")


def check_prx(tracekit, prx_file, ionograms, fortran_reader):
    """`tracekit show` holds the stored values; the Fortran reader reads the file."""
    shown = subprocess.run([tracekit, "show", "--json", prx_file], capture_output=True, text=True, timeout=WAIT_SECONDS)
    check(shown.returncode == 0, f"tracekit show failed: {shown.stderr}")
    records = [json.loads(line) for line in shown.stdout.splitlines() if line.strip()]
    check(len(records) == len(ionograms), f"{len(records)} PRX records for {len(ionograms)} ionograms")
    keys = {"E": "foe", "F1": "fof1", "F2": "fof2"}
    for number, (record, ionogram) in enumerate(zip(records, ionograms), start=1):
        check(record.get("ok") is True, f"PRX record {number} has problems: {record.get('problems')}")
        for layer in ("E", "F1", "F2"):
            stored = ionogram["fo" + layer]
            value = record[keys[layer]]
            same = value is None if stored == 99.0 else value is not None and abs(value - stored) < 0.0005
            check(same, f"PRX record {number} {keys[layer]} {value}, stored {stored}")
            grid = record["layers"].get(layer) or {"frequencies": [], "heights": []}
            on_grid = {round(f, 3): h for f, h in zip(grid["frequencies"], grid["heights"])}
            for frequency, height in ionogram[layer]:
                check(on_grid.get(round(frequency, 3)) == height,
                      f"PRX record {number} {layer}: {on_grid.get(round(frequency, 3))} km at {frequency} MHz, stored {height}")
    if fortran_reader:
        read = subprocess.run([fortran_reader, prx_file], capture_output=True, text=True, timeout=WAIT_SECONDS)
        check(read.returncode == 0 and f"records {len(ionograms)}" in read.stdout,
              f"the Fortran reader did not read {len(ionograms)} records: {read.stderr[-500:]}")


def check_against_dialogue(tracekit, trace_file, work, environment):
    """The trace data file is the dialogue's for the same values typed."""
    station_name, constants, ionograms = read_trace_file(trace_file)
    folder = os.path.join(work, "dialogue")
    os.makedirs(folder, exist_ok=True)
    name = os.path.basename(trace_file)
    typed = dialogue_answers(station_name, constants, ionograms, name)
    run = subprocess.run([tracekit], input=typed, capture_output=True, text=True, cwd=folder, env=environment,
                         timeout=WAIT_SECONDS)
    check(run.returncode == 0, f"the dialogue failed ({run.returncode}): {run.stdout[-800:]}")
    with open(trace_file, "rb") as ours, open(os.path.join(folder, name), "rb") as theirs:
        same = ours.read() == theirs.read()
    check(same, f"{trace_file} is not the dialogue's file for the same values (typed: {typed!r})")


def run(arguments):
    chromium, driver_binary = need_tools()
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    work = os.path.abspath(arguments.work)
    source = os.path.abspath(arguments.source)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    image = os.path.join(work, "synthetic-ionogram.png")
    layout = os.path.join(work, "synthetic-ionogram.json")
    subprocess.run([sys.executable, os.path.join(source, "tools", "make_synthetic_ionogram.py"), image, layout],
                   check=True)
    with open(layout, encoding="utf-8") as described:
        geometry = json.load(described)
    ticks = geometry["ticks"]
    low, high = ticks["frequency"][0], ticks["frequency"][-1]
    geometry["frequency_pixel"] = lambda f: int(round(low["x"] + (high["x"] - low["x"]) *
                                                      math.log(f / low["value"]) / math.log(high["value"] / low["value"])))

    environment = dict(os.environ, TRACEKIT_URSI_DIR=os.path.join(source, "data", "ursi"))
    trace_file = os.path.join(work, "NEW.DAT")
    service, address = start_service(arguments.tracekit, trace_file, environment)

    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for option in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                   "--force-device-scale-factor=1", f"--window-size={VIEWPORT[0]},{VIEWPORT[1]}",
                   "--lang=en-GB", "--no-first-run", "--disable-extensions"):
        options.add_argument(option)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    browser = webdriver.Chrome(service=Service(driver_binary), options=options)
    try:
        browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": VIEWPORT[0], "height": VIEWPORT[1], "deviceScaleFactor": 1, "mobile": False})
        drive_page(Page(browser), address, image, geometry, arguments.screenshot)
        drive_two_pages(Page(browser), arguments.tracekit, work, environment)
        drive_slow_save(Page(browser), arguments.tracekit, work, environment)
        drive_queued_deletes(Page(browser), arguments.tracekit, work, environment)
        drive_rows_followed(Page(browser), arguments.tracekit, work, environment)
        # A refusal is an answer of 4xx, which the browser logs as a failed load.
        errors = [entry["message"] for entry in browser.get_log("browser") if entry["level"] == "SEVERE"
                  and not ("/api/" in entry["message"].split(" ")[0] and "status of 4" in entry["message"])]
        check(not errors, f"the browser reported errors: {errors}")
    finally:
        browser.quit()
        stop_service(service)

    _, _, ionograms = read_trace_file(trace_file)
    expected = [
        {"E": [0, 1, 2, 3, 4, 5], "F1": [0, 1, 2, 3, 4], "F2": [0, 1, 2, 3, 4, 5]},
        {"E": [0, 2, 4], "F1": [], "F2": [0, 1, 3, 5]},
    ]
    check(len(ionograms) == 2, f"{len(ionograms)} ionograms in {trace_file}, 2 saved")
    if len(ionograms) == 2:
        check(ionograms[1]["foF1"] == 99.0, f"the second ionogram's foF1 is {ionograms[1]['foF1']}, not 'not observed'")
        check(ionograms[1]["time"] == FIRST_TIME[:4] + [SECOND_MINUTE, "0"], f"the second ionogram's time is {ionograms[1]['time']}")
        expected_layers = [dict(expected[0]), {"E": expected[1]["E"], "F2": expected[1]["F2"]}]
        check_stored_points(ionograms, geometry, expected_layers)
    check_prx(arguments.tracekit, os.path.join(work, "NEW.PRX"), ionograms, arguments.fortran_reader)
    check_against_dialogue(arguments.tracekit, trace_file, work, environment)


def drive_page(page, address, image, geometry, screenshot):
    """The operator's session on the page."""
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    driver = page.driver
    driver.get(address)
    page.wait_for("the page to read the file", lambda: page.text("#file-name") != "")
    page.idle()
    check(page.find("#station-form").is_displayed(), "the station form is not shown for a new file")

    # The station, with a latitude the service refuses first.
    for field, value in STATION.items():
        page.type_into(f'#station-form [name="{field}"]', "95" if field == "latitude" else value, enter=False)
    page.find("#station-save").click()
    page.idle()
    refusal = page.script("return document.querySelector('#station-form .refusal[data-field=\"latitude\"]').textContent")
    check("Latitude" in refusal, f"a latitude of 95 shows {refusal!r} beside the field")
    # A number in JavaScript's own notation is no answer the dialogue reads: sent as text, and refused.
    page.type_into('#station-form [name="latitude"]', STATION["latitude"], enter=False)
    page.type_into('#station-form [name="sunspot_number"]', "0x10", enter=False)
    page.find("#station-save").click()
    page.idle()
    said = page.script("return Array.from(document.querySelectorAll('#station-form .refusal'), (p) => p.textContent).join(' ')")
    check(page.find("#station-form").is_displayed() and "sunspot_number" in said,
          f"a sunspot number of 0x10 was taken, or its refusal not shown: {said!r}")
    page.type_into('#station-form [name="sunspot_number"]', STATION["sunspot_number"], enter=False)
    page.find("#station-save").click()
    page.idle()
    page.wait_for("the station's summary", lambda: not page.find("#station-form").is_displayed())
    check(STATION["name"] in page.text("#station-summary"), "the station's summary does not name it")

    # An SVG image opens as well as a PNG.
    svg = os.path.join(os.path.dirname(image), "drawn.svg")
    with open(svg, "w", encoding="utf-8") as out:
        out.write('<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">'
                  '<rect x="10" y="10" width="380" height="280" fill="none" stroke="black"/></svg>\n')
    page.find("#image-input").send_keys(svg)
    page.wait_for("the SVG image", lambda: page.rectangles()["width"] == 400)
    # A file dropped on the image's place opens too (the drop made in the page).
    page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const canvas = document.createElement('canvas');
        canvas.width = 50; canvas.height = 40;
        canvas.toBlob((blob) => {
            const carried = new DataTransfer();
            carried.items.add(new File([blob], 'dropped.png', {type: 'image/png'}));
            document.getElementById('stage-box').dispatchEvent(
                new DragEvent('drop', {dataTransfer: carried, bubbles: true, cancelable: true}));
            done();
        });""")
    page.wait_for("the dropped image", lambda: page.rectangles()["width"] == 50)

    # The image, zoomed by the wheel, then one image pixel to one screen pixel.
    page.find("#image-input").send_keys(image)
    page.wait_for("the image", lambda: page.rectangles()["width"] == geometry["width"])
    fitted = page.rectangles()["picture"]["width"]
    stage = page.rectangles()["stage"]
    centre = ScrollOrigin.from_viewport(int(stage["left"] + stage["width"] / 2), int(stage["top"] + stage["height"] / 2))
    page.ActionChains(driver).scroll_from_origin(centre, 0, -200).perform()
    check(page.rectangles()["picture"]["width"] > fitted, "the wheel did not zoom in")
    page.script("document.getElementById('stage').focus()")
    page.keys("z")
    boxes = page.rectangles()
    check(boxes["picture"]["width"] == geometry["width"], "1:1 does not show one image pixel per screen pixel")
    check(float(boxes["picture"]["left"]).is_integer() and float(boxes["picture"]["top"]).is_integer(),
          f"at 1:1 the image is not on whole screen pixels: {boxes['picture']}")

    # Calibration on the ticks of 1 and 20 MHz and of 100 and 800 km.
    ticks = geometry["ticks"]
    marks = [ticks["frequency"][0], ticks["frequency"][-1], ticks["height"][0], ticks["height"][-1]]
    page.keys("c")
    for name, tick in zip(("f1", "f2", "h1", "h2"), marks):
        page.click_image(tick["x"], tick["y"])
        focused = page.script("return document.activeElement.id")
        check(focused == f"mark-{name}", f"after placing {name} the focus is on {focused!r}")
        page.keys(str(tick["value"]), page.Keys.ENTER)
    check(page.script("return document.querySelectorAll('#overlay .grid-line').length") > 20, "no calibrated grid is drawn")
    check("Calibrated" in page.text("#calibration-status"), f"calibration status: {page.text('#calibration-status')}")
    readout_at = page.screen_point(ticks["frequency"][1]["x"], ticks["height"][1]["y"])
    chain = page.ActionChains(driver)
    chain.w3c_actions.pointer_action.move_to_location(int(readout_at[0]), int(readout_at[1]))
    chain.perform()
    readout = page.text("#readout").split()
    shown_values = (float(readout[readout.index("f") + 2]), float(readout[readout.index("h'") + 2]))
    check(abs(shown_values[0] - 2.0) < 0.01 and abs(shown_values[1] - 200.0) < 1.5,
          f"the readout at the ticks of 2 MHz and 200 km says {page.text('#readout')!r}")

    # The first ionogram.
    for k, value in enumerate(FIRST_TIME):
        page.type_into(f'[data-time="{k}"]', value)
    page.script("document.getElementById('stage').focus()")
    scale_layer(page, "E", "1", geometry, [0, 1, 2, 3, 4, 5])
    foE = page.find("#critical-E").get_attribute("value")
    check(abs(float(foE or 0) - geometry["layers"]["E"]["critical"]) <= GRID_STEP_MHZ, f"foE set by shift-click is {foE!r}")

    # Two clicks the service refuses: above foE on E, and at 1200 km.
    before = page.point_rows()
    f1_vertex = geometry["layers"]["F1"]["vertices"][1]
    page.click_image(f1_vertex["x"], f1_vertex["y"])
    message = page.field_refusal("E")
    check("no larger than foE" in message, f"a click above foE shows {message!r}")
    check(page.find("#stage-message").is_displayed() and "no larger than foE" in page.text("#stage-message"),
          "the refusal is not shown over the image")
    height_pixel = int(round(ticks["height"][0]["y"] + (1200 - 100) * (ticks["height"][-1]["y"] - ticks["height"][0]["y"]) / 700))
    page.click_image(geometry["layers"]["E"]["vertices"][0]["x"] - 20, height_pixel)
    message = page.field_refusal("E")
    check("999 km" in message, f"a click at 1200 km shows {message!r}")
    check(page.point_rows() == before, "a refused click changed the points")

    # A foE typed and refused is not saved as the one before it.
    page.type_into("#critical-E", "7")
    check("not reasonable" in page.field_refusal("foE"), f"foE 7 shows {page.field_refusal('foE')!r}")
    page.script("document.getElementById('stage').focus()")
    page.keys("s")
    check("Not saved" in page.text("#save-status"), f"a save with foE refused says {page.text('#save-status')!r}")
    check(not page.driver.find_elements(page.By.CSS_SELECTOR, "#ionogram-list tbody tr"),
          "a save with foE refused stored an ionogram")
    page.type_into("#critical-E", foE)
    check(page.find("#critical-E").get_attribute("value") == foE and not page.field_refusal("foE"),
          "foE typed again is not taken")
    page.script("document.getElementById('stage').focus()")

    scale_layer(page, "F1", "2", geometry, [0, 1, 2, 3, 4])
    scale_layer(page, "F2", "3", geometry, [0, 1, 2, 3, 4, 5], off_trace=WRONG_F2_VERTEX)
    page.keys("s")
    page.wait_for("the first ionogram in the list", lambda: len(page.driver.find_elements(page.By.CSS_SELECTOR, "#ionogram-list tbody tr")) == 1)
    page.wait_for("the panel of the first ionogram", lambda: page.script(
        "const p = document.getElementById('plot'); return !p.hidden && p.complete && p.naturalWidth > 0"))
    predicted = page.script("return document.querySelectorAll('#overlay .prediction-mark').length")
    check(predicted >= 1, "no predicted critical frequency is marked on the image")

    # The second ionogram: a quarter of an hour later, no F1 layer.
    page.keys("n")
    check(page.find("#time-year").get_attribute("value") == FIRST_TIME[0], "a new ionogram does not start from the last time")
    page.type_into('[data-time="4"]', SECOND_MINUTE)
    page.script("document.getElementById('stage').focus()")
    scale_layer(page, "E", "1", geometry, [0, 2, 4])
    page.find('.not-observed[data-critical="F1"]').click()
    page.idle()
    page.script("document.getElementById('stage').focus()")
    scale_layer(page, "F2", "3", geometry, [0, 1, 3, 5])
    if screenshot:
        page.keys("0")
        os.makedirs(os.path.dirname(os.path.abspath(screenshot)), exist_ok=True)
        driver.save_screenshot(screenshot)
        page.keys("z")
    # An extra point, undone, redone, then deleted with the key.
    extra = geometry["layers"]["F2"]["vertices"][2]
    page.click_image(extra["x"], extra["y"])
    check(len(page.point_rows()) == 5, "the extra F2 point was not added")
    page.control("z")
    check(len(page.point_rows()) == 4, "Ctrl+Z did not take the extra point back")
    page.control("y")
    check(len(page.point_rows()) == 5, "Ctrl+Y did not bring the extra point back")
    page.keys(page.Keys.DELETE)
    check(len(page.point_rows()) == 4, "Delete did not delete the selected point")
    page.keys("s")
    page.wait_for("the second ionogram in the list", lambda: len(page.driver.find_elements(page.By.CSS_SELECTOR, "#ionogram-list tbody tr")) == 2)

    # Help, then the first ionogram again: its wrong F2 point dragged onto the trace.
    page.keys("?")
    check(page.script("return document.getElementById('help-dialog').open"), "? does not open the help")
    page.keys(page.Keys.ESCAPE)
    check(not page.script("return document.getElementById('help-dialog').open"), "Escape does not close the help")
    page.keys("[", "[")
    check(page.text("#ionogram-which") == "1", f"[ twice opens ionogram {page.text('#ionogram-which')!r}, not 1")
    page.keys("3")
    wrong = geometry["layers"]["F2"]["vertices"][WRONG_F2_VERTEX]
    page.drag_image((wrong["x"], wrong["y"] - OFF_TRACE_PIXELS), (wrong["x"], wrong["y"]))
    moved = page.point_rows()[WRONG_F2_VERTEX]
    check(abs(moved[1] - wrong["height"]) <= GRID_STEP_KM, f"the dragged F2 point is at {moved}, the trace at {wrong['height']:.2f} km")
    page.keys("s")
    page.wait_for("the replaced ionogram", lambda: "Replaced ionogram 1" in page.text("#save-status"))
    check(len(page.driver.find_elements(page.By.CSS_SELECTOR, "#ionogram-list tbody tr")) == 2, "replacing added an ionogram")

    # The same image opened again starts calibrated.
    page.find("#image-input").send_keys(image)
    page.wait_for("the image's calibration remembered", lambda: "calibrated as last time" in page.text("#status"))
    check(page.script("return document.querySelectorAll('#overlay .grid-line').length") > 20,
          "the image opened again shows no grid")

    page.keys("x")
    page.wait_for("the conversion's result", lambda: "2 records written" in page.text("#convert-result"))
    check_calibration_module(page)


def list_rows(page):
    return page.driver.find_elements(page.By.CSS_SELECTOR, "#ionogram-list tbody tr")


def press_delete(page, row):
    """Presses the delete button of a row of the list (twice deletes)."""
    row.find_element(page.By.CSS_SELECTOR, "button").click()


def leaving_is_asked(page):
    """Whether the page asks before it is left: a beforeunload event is cancelled."""
    return page.script("const e = new Event('beforeunload', {cancelable: true}); window.dispatchEvent(e); "
                       "return e.defaultPrevented")


def scratch_trace_file(work, folder, name):
    """The path of a trace data file `name` in a new folder of the test's work."""
    os.makedirs(os.path.join(work, folder))
    return os.path.join(work, folder, name)


def store_ionograms(address, trace_file, times):
    """Sets the test station through the API and appends one ionogram at each
    (hour, minute) of `times`, all with the same traces."""
    station = {"name": "TEST STATION", "latitude": -30.5, "longitude": 25, "gyrofrequency": 1.4, "dip": -60,
               "sunspot_number": 100}
    status, _ = call_api(address, "PUT", "/api/station", station)
    check(status == 200, f"the station of {trace_file} was not set: {status}")
    for hour, minute in times:
        ionogram = {"time": [1995, 6, 15, hour, minute, 0], "foE": 2.95, "foF1": None, "foF2": 7.5,
                    "E": [[1.5, 105], [2.0, 108], [2.95, 130]], "F1": [], "F2": [[4.3, 215], [6.0, 250], [7.5, 350]]}
        status, answer = call_api(address, "POST", "/api/ionograms", ionogram)
        check(status == 201, f"ionogram {hour}:{minute:02} was not stored: {status} {answer}")


def drive_two_pages(page, tracekit, work, environment):
    """Two pages on one service: page A has ionogram 2 (12:15) open with a
    new foE when page B deletes ionogram 1 (12:00); A's save must not go to
    the place 12:15 had, where 13:00 now is."""
    trace_file = scratch_trace_file(work, "two-pages", "TWO.DAT")
    service, address = start_service(tracekit, trace_file, environment)
    try:
        store_ionograms(address, trace_file, ((12, 0), (12, 15), (13, 0)))
        driver = page.driver
        first = driver.current_window_handle
        driver.get(address)
        page.wait_for("page A's list", lambda: len(list_rows(page)) == 3)
        page.idle()
        list_rows(page)[1].click()
        page.idle()
        check(page.text("#ionogram-which") == "2", f"page A opened ionogram {page.text('#ionogram-which')!r}, not 2")
        check(not leaving_is_asked(page), "page A asks before it is left with nothing changed")
        page.type_into("#critical-E", "3.0")
        check(leaving_is_asked(page), "page A is left without asking while its new foE is not saved")

        driver.switch_to.new_window("tab")
        second = driver.current_window_handle
        driver.get(address)
        page.wait_for("page B's list", lambda: len(list_rows(page)) == 3)
        page.idle()
        for _ in range(2):  # the second press deletes
            press_delete(page, list_rows(page)[0])
            page.idle()
        page.wait_for("page B's list after the deletion", lambda: len(list_rows(page)) == 2)
        check(not leaving_is_asked(page), "page B, which has no draft, asks before it is left")
        with open(trace_file, "rb") as read:
            after_deletion = read.read()

        driver.switch_to.window(first)
        page.script("document.getElementById('stage').focus()")
        page.keys("s")
        said = page.text("#save-status")
        check("Not saved" in said and "changed in another page" in said and "draft is kept" in said,
              f"page A's save on a list out of date says {said!r}")
        with open(trace_file, "rb") as read:
            check(read.read() == after_deletion, "page A's refused save changed the file")
        check(len(list_rows(page)) == 2, f"page A shows {len(list_rows(page))} ionograms after the refusal, not 2")
        check(float(page.find("#critical-E").get_attribute("value") or 0) == 3.0,
              f"page A's draft lost its foE: {page.find('#critical-E').get_attribute('value')!r}")
        check(leaving_is_asked(page), "page A is left without asking after its save was refused")
        page.keys("s")
        said = page.text("#save-status")
        check("Replaced ionogram 1" in said and "12:15" in said, f"page A's second save says {said!r}")
        check(not leaving_is_asked(page), "page A asks before it is left once its draft is saved")
        _, _, ionograms = read_trace_file(trace_file)
        stored = [(ionogram["time"][3:5], ionogram["foE"]) for ionogram in ionograms]
        check(stored == [(["12", "15"], 3.0), (["13", "0"], 2.95)],
              f"{trace_file} holds {stored}, not 12:15 with foE 3.0 and 13:00 as it was")
        driver.switch_to.window(second)
        driver.close()
        driver.switch_to.window(first)
    finally:
        stop_service(service)


def drive_slow_save(page, tracekit, work, environment):
    """A save still on its way (the network slowed) when the operator opens
    another ionogram and types a foE in it: the foE goes to the ionogram
    opened, not to the one saved. Then a deletion before the ionogram open
    shows it under its new number."""
    trace_file = scratch_trace_file(work, "slow-save", "SLOW.DAT")
    service, address = start_service(tracekit, trace_file, environment)
    driver = page.driver
    try:
        store_ionograms(address, trace_file, ((12, 0), (12, 15), (12, 30)))
        driver.get(address)
        page.wait_for("the list", lambda: len(list_rows(page)) == 3)
        page.idle()
        list_rows(page)[0].click()
        page.idle()
        page.type_into("#critical-E", "3.0")
        page.latency(400)
        page.script("document.getElementById('stage').focus()")
        page.ActionChains(driver).send_keys("s").perform()
        # While the save is on its way: open ionogram 2 and type its foE.
        list_rows(page)[1].click()
        field = page.find("#critical-E")
        field.clear()
        field.send_keys("3.1" + page.Keys.ENTER)
        page.latency(0)
        page.idle()
        check(page.text("#ionogram-which") == "2",
              f"after the slow save the page shows ionogram {page.text('#ionogram-which')!r}, not 2, the one opened")
        page.script("document.getElementById('stage').focus()")
        page.keys("s")
        _, _, ionograms = read_trace_file(trace_file)
        stored = [(ionogram["time"][4], ionogram["foE"]) for ionogram in ionograms]
        check(stored == [("0", 3.0), ("15", 3.1), ("30", 2.95)],
              f"{trace_file} holds {stored}: each foE must be in the ionogram it was typed for")

        list_rows(page)[2].click()
        page.idle()
        for _ in range(2):  # the second press deletes
            press_delete(page, list_rows(page)[0])
            page.idle()
        page.wait_for("the list after the deletion", lambda: len(list_rows(page)) == 2)
        shown = (page.text("#ionogram-which"), page.text("#save"), page.text("#plot-which"))
        check(shown == ("2", "Save 2", "of ionogram 2"),
              f"the ionogram open (12:30, now the second) is shown as {shown} after the first was deleted")
    finally:
        page.latency(0)
        stop_service(service)


def drive_queued_deletes(page, tracekit, work, environment):
    """Two deletions pressed while the first is still on its way (the network
    slowed): each removes the ionogram its row showed, though the first moves
    the rows after it; and a value typed but not yet entered is asked about
    before the page is left."""
    trace_file = scratch_trace_file(work, "queued-deletes", "QUEUE.DAT")
    service, address = start_service(tracekit, trace_file, environment)
    driver = page.driver
    try:
        store_ionograms(address, trace_file, ((12, 0), (12, 15), (12, 30), (12, 45)))
        # A foF1 of 4.2 is stored as the float 4.2000003, which its field shows as 4.200.
        ionogram = {"time": [1995, 6, 15, 13, 0, 0], "foE": 2.95, "foF1": 4.2, "foF2": 7.5,
                    "E": [[1.5, 105], [2.95, 130]], "F1": [[3.0, 180], [4.2, 210]], "F2": [[4.3, 215], [7.5, 350]]}
        status, answer = call_api(address, "POST", "/api/ionograms", ionogram)
        check(status == 201, f"ionogram 13:00 was not stored: {status} {answer}")
        driver.get(address)
        page.wait_for("the list", lambda: len(list_rows(page)) == 5)
        page.idle()
        page.latency(800)
        rows = list_rows(page)
        for row in (rows[0], rows[0], rows[2], rows[2]):  # the second press of each deletes
            press_delete(page, row)
        page.latency(0)
        page.idle()
        _, _, ionograms = read_trace_file(trace_file)
        left = [ionogram["time"][4] for ionogram in ionograms]
        check(left == ["15", "45", "0"], f"{trace_file} holds the minutes {left} after deleting 12:00 and 12:30")

        list_rows(page)[2].click()
        page.idle()
        check(not leaving_is_asked(page), "the page asks before it is left with the 13:00 ionogram opened, unchanged")
        list_rows(page)[0].click()
        page.idle()
        check(not leaving_is_asked(page), "the page asks before it is left with nothing changed")
        stored = page.find("#critical-E").get_attribute("value")
        page.find("#critical-E").send_keys(page.Keys.BACKSPACE + "1")
        check(leaving_is_asked(page), "the page is left without asking while a foE typed is not yet entered")
        page.type_into("#critical-E", stored)  # as it was, entered while the service runs
    finally:
        page.latency(0)
        stop_service(service)


def drive_rows_followed(page, tracekit, work, environment):
    """Rows pressed while the page's own deletion is on its way: a second
    press on another ionogram in the same row is no confirmation, and of two
    ionograms that look the same the one pressed is deleted. Then a save
    during which another client deletes an ionogram: the page keeps the
    ionogram saved open."""
    trace_file = scratch_trace_file(work, "rows-followed", "ROWS.DAT")
    station = ["TEST STATION", "  -30.500   25.000    1.400  -60.000  100.000"]

    def block(minute, first_e):
        return [f" 1995    6   15   12   {minute:2}    0", "    2.950", first_e, "    2.000  108.000",
                "    2.950  130.000", "   END", "   99.000", "   END", "    7.500", "    4.300  215.000",
                "    7.500  350.000", "   END"]

    # Two ionograms of 12:15 that the service reads as the same: 1.510 MHz
    # is taken as 1.5.
    lines = station + block(0, "    1.500  105.000") + block(15, "    1.510  105.000") + \
        block(15, "    1.500  105.000") + block(30, "    1.500  105.000") + block(45, "    1.500  105.000")
    with open(trace_file, "wb") as out:
        out.write("".join(line + "\r\n" for line in lines).encode("ascii"))
    service, address = start_service(tracekit, trace_file, environment)
    driver = page.driver
    try:
        driver.get(address)
        page.wait_for("the list", lambda: len(list_rows(page)) == 5)
        page.idle()
        page.latency(800)
        rows = list_rows(page)
        for row in (rows[0], rows[0], rows[1], rows[1], rows[2]):
            press_delete(page, row)
        page.latency(0)
        page.idle()
        # Row 3 showed the second 12:15 when it was pressed once; it shows 12:45 now.
        press_delete(page, list_rows(page)[2])
        page.idle()
        with open(trace_file, "rb") as read:
            text = read.read().decode("ascii")
        minutes = [line.split()[4] for line in text.split("\r\n") if line.startswith(" 1995")]
        check(minutes == ["15", "30", "45"], f"{trace_file} holds the minutes {minutes} after deleting 12:00 and "
                                              "the first 12:15, and a single press on another row")
        check("1.510" not in text, f"{trace_file} kept the 12:15 ionogram whose row was pressed twice")

        list_rows(page)[1].click()  # 12:30
        page.idle()
        page.type_into("#critical-E", "3.1")
        with open(trace_file, "rb") as read:
            before = read.read()
        page.latency(1500)
        page.script("document.getElementById('stage').focus()")
        page.ActionChains(driver).send_keys("s").perform()
        page.wait_for("the save in the file", lambda: open(trace_file, "rb").read() != before)
        status, _ = call_api(address, "DELETE", "/api/ionograms/0")
        check(status == 200, f"another client's deletion was answered {status}")
        page.latency(0)
        page.idle()
        shown = (page.text("#ionogram-which"), float(page.find("#critical-E").get_attribute("value") or 0),
                 page.find("#time-minute").get_attribute("value"))
        check(shown == ("1", 3.1, "30"),
              f"after its save and another client's deletion the page shows {shown}, not 12:30 as ionogram 1")
    finally:
        page.latency(0)
        stop_service(service)


def check_calibration_module(page):
    """The calibration's mapping on a scan turned by a few degrees: a pixel's
    values map back onto the pixel, and the middle of the frequency marks is
    their geometric mean on a logarithmic axis, their mean on a linear one."""
    outcome = page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        import('./calibration.js').then((m) => {
            const u = [800, 40], v = [40, -800];   // a turned scan: the axes stay square
            const f1 = {x: 100, y: 600, value: 1}, h1 = {x: 90, y: 620, value: 100};
            const results = [];
            for (const scale of ['log', 'linear']) {
                const c = {scale, frequency: [f1, {x: f1.x + u[0], y: f1.y + u[1], value: 20}],
                           height: [h1, {x: h1.x + v[0] * 0.875, y: h1.y + v[1] * 0.875, value: 800}]};
                const middle = m.valueAt(c, {x: f1.x + u[0] / 2, y: f1.y + u[1] / 2});
                let worst = 0;
                for (const p of [{x: 0, y: 0}, {x: 345.5, y: 210.25}, {x: 999, y: 759}, {x: 500, y: -300}]) {
                    const value = m.valueAt(c, p);
                    const back = m.pixelAt(c, value.frequency, value.height);
                    worst = Math.max(worst, Math.hypot(back.x - p.x, back.y - p.y));
                }
                results.push({scale, middle: middle.frequency, worst});
            }
            done(results);
        }, (error) => done(String(error)));""")
    if not check(isinstance(outcome, list), f"the calibration module could not be run: {outcome}"):
        return
    for result in outcome:
        wanted = math.sqrt(20.0) if result["scale"] == "log" else 10.5
        check(abs(result["middle"] - wanted) < 1e-9, f"{result['scale']} axis: {result['middle']} MHz midway, not {wanted}")
        check(result["worst"] < 1e-6, f"{result['scale']} axis: a pixel maps back {result['worst']} pixels away")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tracekit", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--fortran-reader", default="")
    arguments = parser.parse_args()
    started = time.monotonic()
    run(arguments)
    print(f"browser test: {time.monotonic() - started:.1f} s, {len(failures)} failed expectation(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
