#!/usr/bin/env python3
"""Times walkers of one tree in turn, round after round, and prints the median
wall time, CPU time and peak memory of each with its ratios to the yardsticks:

    bench/cache-runs.py [--cold] [--rounds N] [--yardstick NAME]... -- NAME=COMMAND...

COMMAND is split as a shell splits words; a leading VAR=value sets an
environment variable for it. With --cold the page cache is dropped before
every run (sync; echo 3 > /proc/sys/vm/drop_caches), which needs root and
slows every other program on the machine for a moment. The walkers take
turns within each round, so a machine whose speed drifts slows all of them
alike.
"""
import argparse, os, shlex, statistics, subprocess, sys, tempfile, time


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


def run(argv, env):
    # GNU time reports the walker's own peak; the rusage of wait4 would
    # count this script's memory, which the child starts as a copy of.
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.monotonic()
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + argv, env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
        if status != 0:
            sys.exit(f"{argv[0]} failed with status {status}")
        return wall, usage.ru_utime + usage.ru_stime, int(peak.read().split()[-1]) / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cold", action="store_true")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--yardstick", action="append", default=[])
    parser.add_argument("walkers", nargs="+")
    options = parser.parse_args()
    if options.cold and os.geteuid() != 0:
        sys.exit("--cold drops the page cache and needs root")

    walkers = []
    for spec in options.walkers:
        name, _, command = spec.partition("=")
        words = shlex.split(command)
        env = dict(os.environ)
        while words and "=" in words[0] and not words[0].startswith("/"):
            key, _, value = words.pop(0).partition("=")
            env[key] = value
        walkers.append((name, words, env))

    figures = {name: [] for name, _, _ in walkers}
    for _ in range(options.rounds):
        for name, argv, env in walkers:
            if options.cold:
                drop_caches()
            figures[name].append(run(argv, env))

    medians = {name: [statistics.median(f[i] for f in runs) for i in range(3)]
               for name, runs in figures.items()}
    yardsticks = [y for y in options.yardstick if y in medians]
    mode = "cold cache (dropped before each run)" if options.cold else "warm cache"
    print(f"{mode}, medians of {options.rounds} runs, load average {os.getloadavg()[0]:.1f}")
    header = f"{'walker':<22} {'wall s':>7} {'cpu s':>7} {'peak MiB':>9}"
    for y in yardsticks:
        header += f" {'wall/' + y:>10} {'cpu/' + y:>10}"
    print(header)
    for name, (wall, cpu, peak) in medians.items():
        line = f"{name:<22} {wall:7.3f} {cpu:7.3f} {peak:9.1f}"
        for y in yardsticks:
            line += f" {wall / medians[y][0]:10.2f} {cpu / medians[y][1]:10.2f}"
        print(line)


if __name__ == "__main__":
    main()
