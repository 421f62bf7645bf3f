#!/usr/bin/env python3
"""Writes a trace data file of one day of hourly ionograms at one station.

Usage: make_day_file.py OUTPUT

The station is the example station (30.5 S, 25.0 E, sunspot number 100); the
day is 15 June 1995, in the southern winter. Each critical frequency follows
the sun as the simple layer models do: foE and foF1 only by day, foE with the
fourth root of the cosine of the solar zenith angle, foF2 with a maximum in
the early afternoon and a floor before dawn. A little seeded noise keeps the
values from lying on a curve. Every value is on the 0.05 MHz grid and every
trace ends at its critical frequency, so the conversion accepts each
ionogram and resamples its traces without a gap. Lines end with CR LF, as
the entry dialogue writes them.
"""

import math
import random
import sys

LATITUDE = -30.5
LONGITUDE = 25.0
DECLINATION = 23.3  # degrees, mid-June
STEP = 50  # thousandths of a MHz


def mhz(thousandths):
    return "%9.3f" % (thousandths / 1000.0)


def on_grid(value_mhz):
    """Thousandths of a MHz, on the grid."""
    return int(round(value_mhz * 1000.0 / STEP)) * STEP


def cos_zenith(local_hours):
    hour_angle = math.radians(15.0 * (local_hours - 12.0))
    lat = math.radians(LATITUDE)
    dec = math.radians(DECLINATION)
    return math.sin(lat) * math.sin(dec) + math.cos(lat) * math.cos(dec) * math.cos(hour_angle)


def trace(first, critical, base, rise, count):
    """Points from `first` up to `critical` (thousandths), heights rising
    from `base` km by up to `rise` km towards the critical frequency."""
    points = []
    span = max(critical - first, STEP)
    for k in range(count):
        f = first + (span * k) // (count - 1) // STEP * STEP
        if points and f <= points[-1][0]:
            continue
        x = (f - first) / span
        points.append((f, base + int(rise * x ** 4)))
    if points[-1][0] != critical:
        x = 1.0
        points.append((critical, base + int(rise)))
    return points


def layer_lines(critical, points):
    if critical is None:
        return ["   99.000", "   END"]
    return [mhz(critical)] + [mhz(f) + "%9.3f" % h for f, h in points] + ["   END"]


def ionogram(rng, hour):
    local = hour + LONGITUDE / 15.0
    cz = cos_zenith(local)
    noise = lambda: rng.uniform(-0.08, 0.08)
    foe = on_grid(0.9 * (324.0 * cz) ** 0.25 + noise()) if cz > 0.05 else None
    fof1 = on_grid(1.4 * foe / 1000.0 + 0.3 + noise()) if cz > 0.45 else None
    day = max(0.0, math.cos(2.0 * math.pi * (local - 14.0) / 24.0))
    fof2 = on_grid(3.0 + 6.2 * day ** 1.3 + noise())
    lines = [" 1995    6   15%5d    0    0" % hour]
    lines += layer_lines(foe, trace(1500, foe, 100, 25, 5) if foe else [])
    below_f1 = foe + STEP if foe else None
    lines += layer_lines(fof1, trace(below_f1, fof1, 165, 45, 4) if fof1 else [])
    below_f2 = (fof1 or foe or 1700) + STEP
    base = 220 if foe else 260
    lines += layer_lines(fof2, trace(below_f2, fof2, base, 160, 8))
    return lines


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_day_file.py OUTPUT\n")
        return 2
    rng = random.Random(615)
    with open(sys.argv[1], "w", newline="\r\n", encoding="ascii") as out:
        out.write("TEST STATION\n")
        out.write("  -30.500   25.000    1.400  -60.000  100.000\n")
        for hour in range(24):
            out.write("\n".join(ionogram(rng, hour)) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
