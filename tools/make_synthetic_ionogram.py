#!/usr/bin/env python3
"""Draws a synthetic ionogram as a PNG, with a JSON file that says where everything on it is.

The picture is what a scanned ionogram shows an operator: a frame, a
logarithmic frequency axis from 1 to 20 MHz with labelled ticks, a height
axis with labelled ticks from 100 to 800 km, and an E, an F1 and an F2 trace
in three colours. Each trace is drawn through vertices on whole pixels, so
that a click on a vertex reads exactly the frequency and height drawn there.

The JSON file holds the image's size, the ticks (pixel and value), the
critical frequencies drawn and, per layer, the vertices: pixel x and y, and
the frequency (MHz) and height (km) at that pixel.

Only the standard library: the PNG is written with zlib and struct.

Usage: tools/make_synthetic_ionogram.py OUT.png OUT.json
"""

import json
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 1000, 760
# The axes: 1 MHz at x = 90, 20 MHz at x = 930 (logarithmic); 100 km at
# y = 680, 800 km at y = 50 (linear, 0.9 pixel per km).
F_LOW, F_HIGH, X_LOW, X_HIGH = 1.0, 20.0, 90, 930
H_LOW, H_HIGH, Y_LOW, Y_HIGH = 100.0, 800.0, 680, 50
FRAME = (60, 30, 960, 700)  # left, top, right, bottom
FREQUENCY_TICKS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20]
FREQUENCY_LABELS = [1, 2, 3, 5, 7, 10, 15, 20]
HEIGHT_TICKS = [100, 200, 300, 400, 500, 600, 700, 800]

PAPER = (244, 241, 232)
INK = (20, 20, 20)
TICK_LENGTH = 12
TRACE_RADIUS = 1.6  # pixels: the traces are a little over 3 pixels wide

# Each layer: its colour, critical frequency (MHz), the height (km) the trace
# starts from, its rise towards the critical frequency, and the frequencies
# (MHz) at which the vertices lie, the last close below the critical one.
LAYERS = {
    "E": {"colour": (200, 0, 0), "critical": 3.0, "base": 100.0, "rise": 10.0,
          "frequencies": [1.4, 1.8, 2.2, 2.5, 2.75, 2.9]},
    "F1": {"colour": (112, 48, 160), "critical": 4.5, "base": 180.0, "rise": 20.0,
           "frequencies": [3.2, 3.6, 3.9, 4.15, 4.35]},
    "F2": {"colour": (0, 96, 96), "critical": 7.2, "base": 230.0, "rise": 30.0,
           "frequencies": [4.8, 5.4, 6.0, 6.5, 6.85, 7.05]},
}

# A 5x7 font for the labels, one string of 7 rows of 5 columns per character.
FONT = {
    "0": "01110100011001110101110011000101110", "1": "00100011000010000100001000010001110",
    "2": "01110100010000100010001000100011111", "3": "11111000100010000010000011000101110",
    "4": "00010001100101010010111110001000010", "5": "11111100001111000001000011000101110",
    "6": "00110010001000011110100011000101110", "7": "11111000010001000100010000100001000",
    "8": "01110100011000101110100011000101110", "9": "01110100011000101111000010001001100",
    "M": "10001110111010110101100011000110001", "H": "10001100011000111111100011000110001",
    "z": "00000000001111100010001000100011111", "k": "10000100001001010100110001010010010",
    "m": "00000000001101010101101011010110101", " ": "00000000000000000000000000000000000",
}
FONT_SCALE = 2


def x_of(frequency):
    """Pixel column of a frequency in MHz (may be fractional)."""
    return X_LOW + (X_HIGH - X_LOW) * math.log(frequency / F_LOW) / math.log(F_HIGH / F_LOW)


def frequency_of(x):
    """Frequency in MHz at a pixel column."""
    return F_LOW * math.exp((x - X_LOW) / (X_HIGH - X_LOW) * math.log(F_HIGH / F_LOW))


def y_of(height):
    """Pixel row of a height in km."""
    return Y_LOW + (Y_HIGH - Y_LOW) * (height - H_LOW) / (H_HIGH - H_LOW)


def height_of(y):
    """Height in km at a pixel row."""
    return H_LOW + (H_HIGH - H_LOW) * (y - Y_LOW) / (Y_HIGH - Y_LOW)


def trace_height(layer, frequency):
    """The layer's virtual height in km at a frequency below its critical one."""
    ratio = frequency / layer["critical"]
    return layer["base"] + layer["rise"] / math.sqrt(1.0 - ratio * ratio)


class Canvas:
    """An RGB image in memory, row by row."""

    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.rows = [bytearray(bytes(colour) * width) for _ in range(height)]

    def dot(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][3 * x:3 * x + 3] = bytes(colour)

    def rectangle(self, left, top, right, bottom, colour):
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.dot(x, y, colour)

    def disc(self, cx, cy, radius, colour):
        reach = int(math.ceil(radius))
        for y in range(int(round(cy)) - reach, int(round(cy)) + reach + 1):
            for x in range(int(round(cx)) - reach, int(round(cx)) + reach + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                    self.dot(x, y, colour)

    def thick_line(self, a, b, radius, colour):
        steps = max(1, int(math.ceil(2 * math.hypot(b[0] - a[0], b[1] - a[1]))))
        for k in range(steps + 1):
            t = k / steps
            self.disc(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), radius, colour)

    def text(self, x, y, text, colour):
        """Writes text with its top left corner at (x, y)."""
        for character in text:
            glyph = FONT[character]
            for row in range(7):
                for column in range(5):
                    if glyph[5 * row + column] == "1":
                        self.rectangle(x + FONT_SCALE * column, y + FONT_SCALE * row,
                                       x + FONT_SCALE * column + FONT_SCALE - 1,
                                       y + FONT_SCALE * row + FONT_SCALE - 1, colour)
            x += 6 * FONT_SCALE

    def png(self):
        """The image as the bytes of a PNG file (8-bit RGB, no filter)."""
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        raw = b"".join(b"\x00" + bytes(row) for row in self.rows)
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def text_width(text):
    return len(text) * 6 * FONT_SCALE - FONT_SCALE


def draw_axes(canvas):
    """The frame, the ticks and their labels; returns the ticks drawn."""
    left, top, right, bottom = FRAME
    for x in range(left, right + 1):
        canvas.dot(x, top, INK)
        canvas.dot(x, bottom, INK)
    for y in range(top, bottom + 1):
        canvas.dot(left, y, INK)
        canvas.dot(right, y, INK)
    ticks = {"frequency": [], "height": []}
    for frequency in FREQUENCY_TICKS:
        x = int(round(x_of(frequency)))
        canvas.rectangle(x, bottom - TICK_LENGTH, x, bottom, INK)
        if frequency in FREQUENCY_LABELS:
            label = str(frequency)
            canvas.text(x - text_width(label) // 2, bottom + 8, label, INK)
        ticks["frequency"].append({"value": frequency, "x": x, "y": bottom})
    canvas.text(right - text_width("MHz"), bottom + 34, "MHz", INK)
    for height in HEIGHT_TICKS:
        y = int(round(y_of(height)))
        canvas.rectangle(left, y, left + TICK_LENGTH, y, INK)
        label = str(height)
        canvas.text(left - 6 - text_width(label), y - 7, label, INK)
        ticks["height"].append({"value": height, "x": left, "y": y})
    canvas.text(left - 6 - text_width("km"), top - 22, "km", INK)
    return ticks


def draw_trace(canvas, layer):
    """A layer's trace through its vertices, each on a whole pixel, and a
    dense curve between them; returns the vertices."""
    vertices = []
    for frequency in layer["frequencies"]:
        x = int(round(x_of(frequency)))
        y = int(round(y_of(trace_height(layer, frequency_of(x)))))
        vertices.append({"x": x, "y": y, "frequency": frequency_of(x), "height": height_of(y)})
    # The curve from the first vertex to the last, through every vertex.
    path = []
    for a, b in zip(vertices, vertices[1:]):
        path.append((a["x"], a["y"]))
        for x in range(a["x"] + 1, b["x"]):
            path.append((x, y_of(trace_height(layer, frequency_of(x)))))
    path.append((vertices[-1]["x"], vertices[-1]["y"]))
    for a, b in zip(path, path[1:]):
        canvas.thick_line(a, b, TRACE_RADIUS, layer["colour"])
    return vertices


def main(arguments):
    if len(arguments) != 2:
        sys.stderr.write("usage: make_synthetic_ionogram.py OUT.png OUT.json\n")
        return 2
    png_name, json_name = arguments
    canvas = Canvas(WIDTH, HEIGHT, PAPER)
    ticks = draw_axes(canvas)
    layers = {}
    for name, layer in LAYERS.items():
        layers[name] = {"critical": layer["critical"], "vertices": draw_trace(canvas, layer)}
    with open(png_name, "wb") as out:
        out.write(canvas.png())
    with open(json_name, "w", encoding="utf-8") as out:
        json.dump({"width": WIDTH, "height": HEIGHT, "ticks": ticks, "layers": layers}, out, indent=1)
        out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
