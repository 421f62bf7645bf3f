#!/usr/bin/env python3
"""Writes a trace data file of N valid ionograms for timing OPTION 1.

Usage: make_benchmark_file.py COUNT OUTPUT

Ionograms follow each other every 15 minutes from 1 January 1995, so a
hundred thousand of them span nearly three years and every month's
coefficient file is read many times over. They cycle through the three
frequency grids (0.1, 0.05 and 0.025 MHz); most have all three layers, every
fourth has no F1 layer. Every value lies where the conversion accepts it and
on the grid, so no ionogram is refused. The file is written line by line, in
the layout the entry dialogue writes, with CR LF line endings.
"""

import datetime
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


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: make_benchmark_file.py COUNT OUTPUT\n")
        return 2
    count = int(sys.argv[1])
    rng = random.Random(1995)
    time = datetime.datetime(1995, 1, 1, 0, 0, 0)
    cadence = datetime.timedelta(minutes=15)
    with open(sys.argv[2], "w", newline="\r\n", encoding="ascii") as out:
        out.write("BENCHMARK STATION\n")
        out.write("  -30.500   25.000    1.400  -60.000  100.000\n")
        for index in range(count):
            out.write("\n".join(ionogram_lines(rng, index, time)) + "\n")
            time += cadence
    return 0


if __name__ == "__main__":
    sys.exit(main())
