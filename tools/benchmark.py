#!/usr/bin/env python3
"""Times tracekit's conversion against a copy floor.

Usage: benchmark.py BUILD_DIR [--count N] [--batch FILES PER_FILE] [--repeat R] [--rounds K]

In one run, over generated trace data files (tools/make_benchmark_file.py):
  - one large file of N ionograms (100,000 by default), converted with the
    coefficient maps and without them, with -j 1, and with the maps on
    every core;
  - a batch of FILES small files of PER_FILE ionograms (1,000 of 10),
    converted with -j 1 and on every core, one file of the same ionograms with -j 1,
    and FILES / 10 files of PER_FILE x 10 ionograms on every core;
  - the copy floor of each: a cat of the inputs and a write of as many bytes
    as the conversion wrote (for the large file also with that output synced
    to the disk, as a PRX file is before it is put in place);
  - the file floor of the batch and of the one file: what the system alone
    charges to open and read each input and to write each output of its PRX
    file's size whole, as a PRX file is put in place (created beside its
    name, written, synced, renamed over the name, its folder synced), with
    file_floor, built with tracekit: the least any conversion of them can
    cost. The floor without the syncs and the rename (file_floor
    --unsynced) is shown beside it, for comparison, and the file floors of
    the batch and of the FILES / 10 files on as many threads as cores
    beside the figure that compares the two on every core.
Shows for each run the CPU time (user + system), the wall time, the
microseconds of CPU per ionogram, ionograms per second (wall), the ratios to
the floor and the peak memory, then each figure beside its floor and its
target. The runs that a figure compares run in turn, K rounds (5), and the
figure is the median of the rounds' figures, so that a machine whose speed
drifts still compares like with like; the rows show the run of least CPU.
The targets are reported, never enforced: a slow machine gets a slow figure,
not a failure. Exits 1 only when a conversion does not write every record.
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)
import make_benchmark_file  # noqa: E402

# The targets of the figures.
CPU_FLOOR_TARGET = 1.5             # the large file's CPU against its copy floor, with and without maps
PARALLEL_WALL_TARGET = 2.0         # the large file on every core, wall, against the copy floor's wall
PARALLEL_MEMORY_TARGET = 64.0      # MB, the large file on every core
PER_FILE_TARGET = 10.0             # us of CPU per file of a batch beyond the system's own file work
SMALL_FILES_TARGET = 1.5           # wall of FILES files of PER_FILE against FILES/10 of 10 x PER_FILE, every core


class Run:
    """What one process cost: CPU and wall seconds, peak resident memory (kB)."""

    def __init__(self, cpu=0.0, wall=0.0, peak_kb=0, status=0, output="", errors=""):
        self.cpu, self.wall, self.peak_kb, self.status = cpu, wall, peak_kb, status
        self.output, self.errors = output, errors

    def __add__(self, other):
        return Run(self.cpu + other.cpu, self.wall + other.wall, max(self.peak_kb, other.peak_kb),
                   self.status or other.status, self.output + other.output, self.errors + other.errors)


def measure(measure_run, command, cwd, environment, stdout_path=None):
    """Runs command under measure_run (built with tracekit), which takes the
    command's own resource use from wait4."""
    result_path = os.path.join(cwd, ".measure_run")
    stdout = open(stdout_path, "wb") if stdout_path else subprocess.PIPE
    completed = subprocess.run([measure_run, result_path] + command, cwd=cwd, env=environment,
                               stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE)
    if stdout_path:
        stdout.close()
    output = (completed.stdout or b"").decode("ascii", "replace")
    errors = completed.stderr.decode("ascii", "replace")
    if completed.returncode != 0 or not os.path.exists(result_path):
        sys.stderr.write("benchmark: cannot measure %s: %s\n" % (command[0], errors))
        sys.exit(1)
    with open(result_path) as result:
        cpu, wall, peak_kb, status = result.read().split()
    os.remove(result_path)
    return Run(float(cpu), float(wall), int(peak_kb), int(status), output, errors)


def least_cpu(runs):
    """The run of least CPU time among runs."""
    return min(runs, key=lambda run: run.cpu)


def fastest(repeat, run_once):
    """The run of least CPU time among repeat runs; None when run_once gives none."""
    runs = [run_once() for _ in range(repeat)]
    return None if None in runs else least_cpu(runs)


def remove_prx_files(directory):
    for name in os.listdir(directory):
        if name.endswith(".PRX"):
            os.remove(os.path.join(directory, name))


def prx_bytes(directory):
    return sum(os.path.getsize(os.path.join(directory, name)) for name in os.listdir(directory)
               if name.endswith(".PRX"))


def convert_once(measure_run, tracekit, directory, names, environment, jobs=None):
    """One conversion of names in directory, its PRX files removed first; None
    when tracekit does not take -j. Fails the benchmark when any file does not
    convert whole."""
    options = [] if jobs is None else ["-j", str(jobs)]
    remove_prx_files(directory)
    run = measure(measure_run, [tracekit, "convert"] + options + names, directory, environment)
    if jobs is not None and run.status == 2 and "-j" in run.errors:
        return None
    lines = run.output.splitlines()
    if run.status != 0 or len(lines) != len(names) or not all(" records written to " in line for line in lines):
        sys.stderr.write("benchmark: the conversion failed (status %d):\n%s%s\n" % (
            run.status, run.output[-2000:], run.errors[-2000:]))
        sys.exit(1)
    return run


def file_floor_once(file_floor, measure_run, directory, names, floor_directory, synced=True, threads=1):
    """One run of file_floor over the inputs names in directory, each output of
    the size of the input's PRX file there, written whole (synced and renamed
    into place) unless not synced, on threads threads; the outputs of the run
    before are removed first."""
    for name in os.listdir(floor_directory):
        os.remove(os.path.join(floor_directory, name))
    arguments = []
    for name in names:
        prx_name = name.split(".", 1)[0] + ".PRX"
        arguments += [name, str(os.path.getsize(os.path.join(directory, prx_name)))]
    options = ([] if synced else ["--unsynced"]) + ["--threads", str(threads)]
    run = measure(measure_run, [file_floor] + options + [floor_directory] + arguments, directory, None)
    if run.status != 0:
        sys.stderr.write("benchmark: the file floor failed: %s\n" % run.errors[-2000:])
        sys.exit(1)
    return run


def in_turn(rounds, runners):
    """Runs each of runners once a round, in turn, for rounds rounds; the runs
    of each, in order."""
    runs = [[] for _ in runners]
    for _ in range(rounds):
        for k, runner in enumerate(runners):
            runs[k].append(runner())
    return runs


def median_ratio(runs, against, wall=False):
    """The median of the rounds' CPU (or wall) ratios of runs to against."""
    if wall:
        return statistics.median(run.wall / other.wall for run, other in zip(runs, against))
    return statistics.median(run.cpu / other.cpu for run, other in zip(runs, against))


def copy_floor_once(measure_run, directory, names, output_bytes):
    """A cat of the inputs plus a write of output_bytes into one file."""
    target = os.path.join(directory, "floor.out")
    read = measure(measure_run, ["cat"] + names, directory, None, os.devnull)
    write = measure(measure_run, ["head", "-c", str(output_bytes), "/dev/zero"], directory, None, target)
    os.remove(target)
    return read + write


def synced_copy_floor_once(measure_run, directory, names, output_bytes):
    """The copy floor with its output synced to the disk, as a PRX file is
    synced before it is put in place: what the whole-file guarantee adds to
    the floor's wall."""
    target = os.path.join(directory, "floor.out")
    read = measure(measure_run, ["cat"] + names, directory, None, os.devnull)
    write = measure(measure_run, ["sh", "-c", 'head -c %d /dev/zero > "$0" && sync "$0"' % output_bytes, target],
                    directory, None)
    os.remove(target)
    return read + write


def copy_floor(measure_run, directory, names, output_bytes, repeat):
    """The fastest of repeat copy floors (see copy_floor_once)."""
    return fastest(repeat, lambda: copy_floor_once(measure_run, directory, names, output_bytes))


def row(label, ionograms, run, floor=None):
    ratio = "%8.1f" % (run.cpu / floor.cpu) if floor and floor.cpu > 0 else "%8s" % ""
    wall_ratio = "%8.1f" % (run.wall / floor.wall) if floor and floor.wall > 0 else "%8s" % ""
    print("%-34s %9d %8.3f %8.3f %10.2f %11.0f %s %s %9.1f" % (
        label, ionograms, run.cpu, run.wall, run.cpu / ionograms * 1e6, ionograms / run.wall, ratio, wall_ratio,
        run.peak_kb / 1024.0))


def median_interval(values, coverage=0.9):
    """The rounds' figures that bound their median with at least coverage
    confidence, whatever their distribution: the k-th least and the k-th
    greatest, for the largest k whose chance that the median lies outside,
    twice the binomial tail P(X < k) of len(values) fair coin tosses, stays
    within 1 - coverage (with 5 rounds, the least and the greatest, 94%).
    Returns the two and their confidence."""
    ordered = sorted(values)
    n = len(ordered)
    tail = lambda k: sum(math.comb(n, i) for i in range(k)) / 2.0 ** n
    k = 1
    while k + 1 <= (n + 1) // 2 and 1.0 - 2.0 * tail(k + 1) >= coverage:
        k += 1
    return ordered[k - 1], ordered[n - k], 1.0 - 2.0 * tail(k)


def verdict(figure, target, unit, better_below=True, interval=None):
    """The figure against its target. With the bounds of its median and their
    confidence (interval, see median_interval), a target that lies between
    them is undecided: the machine's drift, not the program, would decide it."""
    reached = figure <= target if better_below else figure >= target
    outcome = "reached" if reached else "MISSED"
    shown = "%.2f%s" % (figure, unit)
    if interval is not None:
        shown += " (median within %.2f to %.2f%s, %.0f%% sure)" % (interval[0], interval[1], unit,
                                                                  100.0 * interval[2])
        if interval[0] <= target <= interval[1]:
            outcome = "undecided"
    return "%s (target %.2f%s): %s" % (shown, target, unit, outcome)


def figure_line(name, figure, floor_text, target, unit, interval=None):
    """One figure beside its floor and its target."""
    print("  %-58s %s; floor %s" % (name + ":", verdict(figure, target, unit, interval=interval), floor_text))


def build_type(build_directory):
    try:
        with open(os.path.join(build_directory, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "(none)"
    except OSError:
        pass
    return "(unknown)"


def main():
    parser = argparse.ArgumentParser(description="Times tracekit's conversion against a copy floor.")
    parser.add_argument("build_directory")
    parser.add_argument("--count", type=int, default=100000, help="ionograms of the large file")
    parser.add_argument("--batch", type=int, nargs=2, default=[1000, 10], metavar=("FILES", "PER_FILE"))
    parser.add_argument("--repeat", type=int, default=3, help="runs of the batch's copy floor; the fastest is kept")
    parser.add_argument("--rounds", type=int, default=5,
                        help="rounds of the runs each figure compares; the median figure is kept")
    arguments = parser.parse_args()

    tracekit = os.path.join(os.path.abspath(arguments.build_directory), "tracekit")
    measure_run = os.path.join(os.path.abspath(arguments.build_directory), "measure_run")
    file_floor = os.path.join(os.path.abspath(arguments.build_directory), "file_floor")
    for program in (tracekit, measure_run, file_floor):
        if not os.access(program, os.X_OK):
            sys.stderr.write("benchmark: no %s (make benchmark builds it)\n" % program)
            return 1
    cores = os.cpu_count() or 1
    files, per_file = arguments.batch
    base_environment = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}
    with_maps = dict(base_environment, TRACEKIT_URSI_DIR=os.path.join(REPOSITORY, "data", "ursi"))

    work = tempfile.mkdtemp(prefix="tracekit-benchmark-", dir=os.environ.get("TMPDIR"))
    try:
        large = os.path.join(work, "large")
        batch = os.path.join(work, "batch")
        larger_files = os.path.join(work, "larger")
        single = os.path.join(work, "single")
        floor_outputs = os.path.join(work, "floor")
        for directory in (large, batch, larger_files, single, floor_outputs):
            os.mkdir(directory)
        large_name = "BENCH%d.DAT" % arguments.count
        make_benchmark_file.main([str(arguments.count), os.path.join(large, large_name)])
        make_benchmark_file.main(["--files", str(files), str(per_file), batch])
        larger_count = max(files // 10, 1)
        make_benchmark_file.main(["--files", str(larger_count), str(files * per_file // larger_count), larger_files])
        make_benchmark_file.main([str(files * per_file), os.path.join(single, "ONE.DAT")])
        batch_names = sorted(os.listdir(batch))
        larger_names = sorted(os.listdir(larger_files))
        batch_ionograms = files * per_file
        rounds = max(arguments.rounds, 1)

        print("tracekit %s build, %d cores (nproc), in %s" % (build_type(arguments.build_directory), cores, work))
        print("each figure is the median of %d rounds; each row shows the round of least CPU" % rounds)
        print("%-34s %9s %8s %8s %10s %11s %8s %8s %9s" % (
            "", "ionograms", "CPU (s)", "wall (s)", "us CPU/ion", "ionograms/s", "x floor", "x floor", "peak (MB)"))
        print("%-34s %9s %8s %8s %10s %11s %8s %8s %9s" % ("", "", "", "", "", "(wall)", "(CPU)", "(wall)", ""))

        count = arguments.count
        one_job = 1 if convert_once(measure_run, tracekit, batch, batch_names[:1], with_maps, jobs=1) else None
        if one_job is None:
            print("(this tracekit takes no -j: every conversion is file after file, on one core)")
        # Once before the rounds, which also leaves the PRX file whose size the floor writes.
        convert_once(measure_run, tracekit, large, [large_name], with_maps, jobs=one_job)
        size = prx_bytes(large)
        # The large file on every core is one file converted on all the
        # threads (convert -j N of a single file).
        maps_runs, no_maps_runs, parallel_runs, floor_runs, synced_floor_runs = in_turn(rounds, [
            lambda: convert_once(measure_run, tracekit, large, [large_name], with_maps, jobs=one_job),
            lambda: convert_once(measure_run, tracekit, large, [large_name], base_environment, jobs=one_job),
            lambda: convert_once(measure_run, tracekit, large, [large_name], with_maps,
                                 jobs=cores if one_job else None),
            lambda: copy_floor_once(measure_run, large, [large_name], size),
            lambda: synced_copy_floor_once(measure_run, large, [large_name], size),
        ])
        maps, no_maps, parallel, floor, synced_floor = (least_cpu(runs) for runs in (
            maps_runs, no_maps_runs, parallel_runs, floor_runs, synced_floor_runs))
        row("one file, with maps", count, maps, floor)
        row("one file, without maps", count, no_maps, floor)
        row("one file, with maps, -j %d" % cores, count, parallel, floor)
        row("  copy floor (cat + write)", count, floor)
        row("  copy floor, output synced", count, synced_floor)

        # The one file, the batch with -j 1 and their file floors in turn.
        # The one file on one core, as each file of the batch with -j 1.
        convert_once(measure_run, tracekit, single, ["ONE.DAT"], with_maps, jobs=one_job)
        convert_once(measure_run, tracekit, batch, batch_names, with_maps, jobs=one_job)
        convert_once(measure_run, tracekit, larger_files, larger_names, with_maps, jobs=one_job)
        batch_floor = copy_floor(measure_run, batch, batch_names, prx_bytes(batch), arguments.repeat)
        (one_files, one_cores, single_floors, batch_file_floors, unsynced_single_floors, unsynced_batch_floors,
         all_cores_runs, larger_runs, all_cores_floors, larger_floors) = in_turn(rounds, [
            lambda: convert_once(measure_run, tracekit, single, ["ONE.DAT"], with_maps, jobs=one_job),
            lambda: convert_once(measure_run, tracekit, batch, batch_names, with_maps, jobs=one_job),
            lambda: file_floor_once(file_floor, measure_run, single, ["ONE.DAT"], floor_outputs),
            lambda: file_floor_once(file_floor, measure_run, batch, batch_names, floor_outputs),
            lambda: file_floor_once(file_floor, measure_run, single, ["ONE.DAT"], floor_outputs, synced=False),
            lambda: file_floor_once(file_floor, measure_run, batch, batch_names, floor_outputs, synced=False),
            lambda: convert_once(measure_run, tracekit, batch, batch_names, with_maps, jobs=cores if one_job else None),
            lambda: convert_once(measure_run, tracekit, larger_files, larger_names, with_maps,
                                 jobs=cores if one_job else None),
            lambda: file_floor_once(file_floor, measure_run, batch, batch_names, floor_outputs, threads=cores),
            lambda: file_floor_once(file_floor, measure_run, larger_files, larger_names, floor_outputs,
                                    threads=cores),
        ])
        one_file, one_core = least_cpu(one_files), least_cpu(one_cores)
        single_floor, batch_file_floor = least_cpu(single_floors), least_cpu(batch_file_floors)
        unsynced_single_floor = least_cpu(unsynced_single_floors)
        unsynced_batch_floor = least_cpu(unsynced_batch_floors)
        all_cores, larger = least_cpu(all_cores_runs), least_cpu(larger_runs)
        batch_label = "%d files of %d" % (files, per_file)
        row("one file of the batch's, -j 1", batch_ionograms, one_file, batch_floor)
        row("  its file floor, written whole", batch_ionograms, single_floor)
        row("  its file floor, unsynced", batch_ionograms, unsynced_single_floor)
        row(batch_label + ", -j 1", batch_ionograms, one_core, batch_floor)
        row("  its file floor, written whole", batch_ionograms, batch_file_floor)
        row("  its file floor, unsynced", batch_ionograms, unsynced_batch_floor)
        row(batch_label + ", -j %d" % cores, batch_ionograms, all_cores, batch_floor)
        row("  its file floor, %d threads" % cores, batch_ionograms, least_cpu(all_cores_floors))
        row("%d files of %d, -j %d" % (larger_count, batch_ionograms // larger_count, cores), batch_ionograms,
            larger)
        row("  its file floor, %d threads" % cores, batch_ionograms, least_cpu(larger_floors))
        row("  copy floor (cat + write)", batch_ionograms, batch_floor)

        print()
        print("figures, each the median of %d rounds, on %d cores:" % (rounds, cores))
        def us_per_ionogram(runs):
            return statistics.median(run.cpu for run in runs) / count * 1e6

        # Beside each, the same against the floor whose output is synced, as
        # a PRX file is before it is put in place: what is left when the
        # sync's own cost is on both sides.
        for label, runs in (("with maps", maps_runs), ("without maps", no_maps_runs)):
            figure_line("CPU of %d ionograms against the copy floor, %s (%.2f us each)" % (
                count, label, us_per_ionogram(runs)),
                median_ratio(runs, floor_runs), "%.2f us CPU per ionogram; %.2fx against the floor synced "
                "(%.2f us)" % (us_per_ionogram(floor_runs), median_ratio(runs, synced_floor_runs),
                               us_per_ionogram(synced_floor_runs)),
                CPU_FLOOR_TARGET, "x")
        figure_line("wall of %d ionograms on %d cores against the copy floor" % (count, cores),
                    median_ratio(parallel_runs, floor_runs, wall=True),
                    "%.3f s wall (%.3f s with the output synced)" % (
                        statistics.median(run.wall for run in floor_runs),
                        statistics.median(run.wall for run in synced_floor_runs)), PARALLEL_WALL_TARGET, "x")
        figure_line("peak memory of %d ionograms on %d cores" % (count, cores),
                    max(run.peak_kb for run in parallel_runs) / 1024.0,
                    "%.1f MB" % (max(run.peak_kb for run in floor_runs) / 1024.0), PARALLEL_MEMORY_TARGET, " MB")
        # What each file of the batch costs beyond its ionograms (the one
        # file) and beyond the system's own work for it (the file floors,
        # each file written whole as a PRX file is); beside it, for
        # comparison, the same beyond the floor that neither syncs nor renames.
        def per_file_rounds(floors, one_floors):
            return [((batch_run.cpu - one.cpu) - (files_floor.cpu - one_floor.cpu)) / files * 1e6
                    for batch_run, one, files_floor, one_floor in zip(one_cores, one_files, floors, one_floors)]

        def per_file(floors, one_floors):
            return statistics.median(per_file_rounds(floors, one_floors))

        def floor_per_file(floors, one_floors):
            return statistics.median((files_floor.cpu - one_floor.cpu) / files * 1e6
                                     for files_floor, one_floor in zip(floors, one_floors))

        rounds_per_file = per_file_rounds(batch_file_floors, single_floors)
        figure_line("CPU per file of %s, -j 1, beyond its ionograms" % batch_label,
                    statistics.median(rounds_per_file),
                    "%.1f us of the system's file work per file, each written whole (created beside, "
                    "written, synced, renamed, its folder synced); %.1f us unsynced, beyond which the "
                    "figure is %.1f us" % (floor_per_file(batch_file_floors, single_floors),
                                          floor_per_file(unsynced_batch_floors, unsynced_single_floors),
                                          per_file(unsynced_batch_floors, unsynced_single_floors)),
                    PER_FILE_TARGET, " us", interval=median_interval(rounds_per_file))
        floor_ratios = [batch_run.wall / larger_run.wall for batch_run, larger_run in zip(all_cores_floors,
                                                                                          larger_floors)]
        figure_line("wall of %s against %d files of %d, -j %d" % (batch_label, larger_count,
                                                                  batch_ionograms // larger_count, cores),
                    median_ratio(all_cores_runs, larger_runs, wall=True),
                    "%.3f s wall of the copy; the file floors on %d threads, %.3f s against %.3f s wall, "
                    "are %.2fx apart (rounds %.2f to %.2fx)" % (
                        batch_floor.wall, cores, statistics.median(run.wall for run in all_cores_floors),
                        statistics.median(run.wall for run in larger_floors),
                        statistics.median(floor_ratios), min(floor_ratios), max(floor_ratios)),
                    SMALL_FILES_TARGET, "x")
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
