#!/usr/bin/env python3
"""Writes trace data files of valid ionograms for timing and testing OPTION 1.

Usage: make_benchmark_file.py COUNT OUTPUT
       make_benchmark_file.py --files N COUNT DIRECTORY
       make_benchmark_file.py --layouts COUNT OUTPUT

The first form writes one file of COUNT ionograms. They follow each other
every 15 minutes from 1 January 1995, so a hundred thousand of them span
nearly three years and every month's coefficient file is read many times
over. They cycle through the three frequency grids (0.1, 0.05 and 0.025 MHz);
most have all three layers, every fourth has no F1 layer. Every value lies
where the conversion accepts it and on the grid, so no ionogram is refused.
The file is written line by line, in the layout the entry dialogue writes,
with CR LF line endings.

The second form writes the same ionograms as the first, COUNT per file, into
N files BATCH0000.DAT, BATCH0001.DAT, ... of DIRECTORY: together they hold
the ionograms of one file of N x COUNT.

The third form writes one file whose ionograms go through every layout a
record can take: each layer with points, with a critical frequency and no
points, or not observed; the three grids and none; lowest frequencies below
1 MHz, foF2 above 10 MHz, traces that miss grid frequencies or match none;
dates over ten years with two- and four-digit years and leap days. The lines
are spelled in the ways OPTION 1 accepts (free spacing, commas and tabs,
exponents, a point over two lines, values off the grid, other end words,
blank lines, LF alone). Every ionogram converts.
"""

import datetime
import os
import random
import sys

GRID_STEPS = (100, 50, 25)  # thousandths of a MHz


def mhz(thousandths):
    """A frequency in F9.3 from whole thousandths of a MHz."""
    return "%9.3f" % (thousandths / 1000.0)


def points_between(rng, low, high, step):
    """Rising grid frequencies (thousandths) above low up to and including high,
    in random multiples of the step; the last lies at high."""
    frequencies = []
    f = low
    while True:
        f += step * rng.randint(1, 6)
        if f >= high:
            break
        frequencies.append(f)
    frequencies.append(high)
    return frequencies


def layer_lines(rng, critical, frequencies, first_height):
    lines = [mhz(critical)]
    height = first_height
    for f in frequencies:
        lines.append(mhz(f) + "%9.3f" % height)
        height += rng.randint(1, 8)
    lines.append("   END")
    return lines


def ionogram_lines(rng, index, time):
    step = GRID_STEPS[index % 3]
    # foE on the grid, 2.5 to 3.5 MHz; the E trace from 1.5 MHz to foE.
    foe = 2500 + step * rng.randint(0, 1000 // step)
    lines = ["%5d%5d%5d%5d%5d%5d" % (time.year, time.month, time.day, time.hour, time.minute, time.second)]
    # 1.5 MHz lies on every grid; the point one step above it needs this step.
    e_points = [1500] + points_between(rng, 1500, foe, step)
    if e_points[1] != 1500 + step:
        e_points.insert(1, 1500 + step)
    lines += layer_lines(rng, foe, e_points, 100)
    if index % 4 == 3:
        below_f2 = foe
        lines += ["   99.000", "   END"]
    else:
        fof1 = foe + step * rng.randint(max(1, 200 // step), 1500 // step)
        lines += layer_lines(rng, fof1, points_between(rng, foe, fof1, step), 160)
        below_f2 = fof1
    fof2 = below_f2 + step * rng.randint(1000 // step, 5000 // step)
    lines += layer_lines(rng, fof2, points_between(rng, below_f2, fof2, step), 220)
    return lines


HEADER = ["BENCHMARK STATION", "  -30.500   25.000    1.400  -60.000  100.000"]


def benchmark_ionograms(count):
    """The lines of the benchmark's ionograms, one list per ionogram."""
    rng = random.Random(1995)
    time = datetime.datetime(1995, 1, 1, 0, 0, 0)
    cadence = datetime.timedelta(minutes=15)
    for index in range(count):
        yield ionogram_lines(rng, index, time)
        time += cadence


def write_file(path, header, ionograms):
    with open(path, "w", newline="\r\n", encoding="ascii") as out:
        out.write("\n".join(header) + "\n")
        for lines in ionograms:
            out.write("\n".join(lines) + "\n")


# --- The layouts file -------------------------------------------------------

LAYOUT_HEADER = ["LAYOUT STATION  69.5 N 340.0 E   ",
                 "   69.500  340.000    1.350   77.250   87.300"]

WITH_POINTS, NO_POINTS, ABSENT = 0, 1, 2


def spelled(thousandths, rng):
    """A frequency in one of the spellings a free-form read takes, all of
    them the same decimal value."""
    value = thousandths / 1000.0
    text = ("%.3f" % value).rstrip("0").rstrip(".") if thousandths % 1000 else "%d" % (thousandths // 1000)
    choice = rng.randrange(8)
    if choice == 0:
        return "%.3f" % value
    if choice == 1:
        return text.lstrip("0") if value < 1 and "." in text else text
    if choice == 2:
        return "+" + text
    if choice == 3:
        return "%dE-3" % thousandths
    if choice == 4:
        return "%.4fd1" % (value / 10)
    if choice == 5:
        return "%.5fe+0" % value
    return "%9.3f" % value


def off_grid(thousandths, rng):
    """A frequency a few thousandths beside its grid point, which snapping
    brings back to it."""
    return "%.3f" % ((thousandths + rng.choice((-9, -4, 3, 8))) / 1000.0)


def point_lines(rng, frequency, height):
    """The line or lines of one trace point, frequency (thousandths) and
    height (km, possibly with a fraction)."""
    f = off_grid(frequency, rng) if rng.randrange(6) == 0 else spelled(frequency, rng)
    h = "%.1f" % height if rng.randrange(4) == 0 else "%d" % round(height)
    choice = rng.randrange(10)
    if choice == 0:
        return [f + "," + h]
    if choice == 1:
        return [" " + f + "\t" + h + "\t"]
    if choice == 2:
        return [f, "   " + h]          # the height on the next line
    if choice == 3:
        return [f + " " + h + " 7.5 ignored"]
    if choice == 4:
        return ["", "  " + f + "  " + h]  # a blank line first
    return ["%9s%9s" % (f, h) if len(f) <= 9 else f + " " + h]


def critical_lines(rng, thousandths):
    """The line or lines of a critical frequency (thousandths, or None for 99.0)."""
    text = "99.0" if thousandths is None else spelled(thousandths, rng)
    choice = rng.randrange(8)
    if choice == 0:
        return ["", "  " + text]
    if choice == 1:
        return [text + "   further values 1 2"]
    return ["%9s" % text]


def end_line(rng):
    return rng.choice(["   END", "   END", "   END", "END", "end", " x", "   END   "])


def rising(rng, low, high, step, largest_gap):
    """Grid frequencies above low up to at most high (thousandths), rising by
    1 to largest_gap steps."""
    frequencies = []
    f = low
    while True:
        f += step * rng.randint(1, largest_gap)
        if f > high:
            return frequencies
        frequencies.append(f)


def trace_lines(rng, frequencies, first_height, capacity):
    lines = []
    height = first_height
    for f in frequencies[:capacity]:
        lines += point_lines(rng, f, height)
        height += rng.choice((0.4, 1, 2, 3.6, 5, 8))
        height = min(height, 999)
    return lines


def layout_ionogram(rng, index, date):
    """One ionogram of the layouts file: its layout comes from index, its
    values from rng."""
    step = GRID_STEPS[index % 3]
    e_mode = (index // 3) % 3
    f1_mode = (index // 9) % 3
    f2_mode = (index // 27) % 3
    variant = index // 81
    year = date.year % 100 if index % 5 == 0 else date.year
    lines = ["%5d%5d%5d%5d%5d%5d" % (year, date.month, date.day, date.hour, date.minute, date.second)]

    # E: foE from 0.6 to 4.5 MHz, off the grid (rounded to 0.001) now and then.
    foe = None
    if e_mode != ABSENT:
        foe = step * rng.randint(600 // step, 4500 // step)
        if variant % 2 == 1 and index % 4 == 0:
            foe += rng.choice((1, 7, 13))
    e_points = []
    if e_mode == WITH_POINTS:
        lowest = max(300, foe - step * rng.randint(4, 60))
        lowest -= lowest % step
        e_points = [lowest] + rising(rng, lowest, foe, step, 3)
        if variant % 3 == 0 and e_points[-1] != foe and foe % step == 0:
            e_points.append(foe)
    lines += critical_lines(rng, foe)
    lines += trace_lines(rng, e_points, 90 + rng.randint(0, 20), 50)
    lines.append(end_line(rng))

    # F1: above foE (up to 3.5 MHz above it, so its grid fits 150 steps).
    fof1 = None
    base = foe if foe is not None else step * rng.randint(800 // step, 2500 // step)
    if f1_mode != ABSENT:
        fof1 = (base - base % step) + step * rng.randint(max(1, 300 // step), 3400 // step)
    f1_points = []
    if f1_mode == WITH_POINTS:
        start = base - base % step
        if foe is None:
            start += step * rng.randint(0, 4)
        f1_points = rising(rng, start, fof1, step, 4)
        if variant == 2 and foe is not None:
            f1_points.insert(0, foe - foe % step - step)  # below foE: matches no grid frequency
        if not f1_points:
            f1_points = [fof1]
    lines += critical_lines(rng, fof1)
    lines += trace_lines(rng, f1_points, 150 + rng.randint(0, 30), 100)
    lines.append(end_line(rng))

    # F2: up to 9.5 MHz above the layer below (its grid fits 400 steps of
    # 0.025), now and then above 10 MHz.
    fof2 = None
    below = fof1 if fof1 is not None else foe
    if f2_mode != ABSENT:
        low = below if below is not None else step * rng.randint(1000 // step, 3000 // step)
        low -= low % step
        fof2 = low + step * rng.randint(max(1, 500 // step), 9500 // step)
    f2_points = []
    if f2_mode == WITH_POINTS:
        low = below if below is not None else max(500, fof2 - step * rng.randint(20, 120))
        low -= low % step
        f2_points = rising(rng, low, fof2, step, 8 if index % 2 else 3)
        if not f2_points:
            f2_points = [fof2]
        if f2_points[-1] != fof2 and rng.randrange(2):
            f2_points.append(fof2)
    lines += critical_lines(rng, fof2)
    lines += trace_lines(rng, f2_points, 200 + rng.randint(0, 40), 200)
    lines.append(end_line(rng))
    return lines


def layout_ionograms(count):
    rng = random.Random(2004)
    first = datetime.datetime(1995, 1, 1)
    leap_days = [datetime.datetime(2000, 2, 29, 11, 5, 0), datetime.datetime(2000, 12, 31, 23, 59, 59),
                 datetime.datetime(1996, 2, 29, 0, 0, 0), datetime.datetime(2004, 3, 1, 12, 0, 0)]
    for index in range(count):
        if index < len(leap_days):
            date = leap_days[index]
        else:
            date = first + datetime.timedelta(seconds=rng.randrange(10 * 365 * 86400))
        yield layout_ionogram(rng, index, date)


def write_layouts_file(path, count):
    """Writes the layouts file; a few lines end with LF alone, and a blank
    line after the last ionogram ends the data."""
    rng = random.Random(7)
    with open(path, "w", newline="", encoding="ascii") as out:
        for line in LAYOUT_HEADER:
            out.write(line + "\r\n")
        for lines in layout_ionograms(count):
            for line in lines:
                out.write(line + ("\n" if rng.randrange(25) == 0 else "\r\n"))
        out.write("\r\n")


def main(arguments):
    if len(arguments) == 4 and arguments[0] == "--files":
        files, count, directory = int(arguments[1]), int(arguments[2]), arguments[3]
        ionograms = benchmark_ionograms(files * count)
        for k in range(files):
            write_file(os.path.join(directory, "BATCH%04d.DAT" % k), HEADER,
                       (next(ionograms) for _ in range(count)))
        return 0
    if len(arguments) == 3 and arguments[0] == "--layouts":
        write_layouts_file(arguments[2], int(arguments[1]))
        return 0
    if len(arguments) == 2:
        write_file(arguments[1], HEADER, benchmark_ionograms(int(arguments[0])))
        return 0
    sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
