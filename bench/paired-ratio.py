#!/usr/bin/env python3
"""Times two commands in pairs and prints the median of the per-pair
wall-time ratios A/B.

Pairing keeps the ratio meaningful on a shared machine whose speed drifts
during a benchmark: timing all runs of A and then all runs of B compares
two different moments as much as two programs. Both runs of a pair are held
to the same processor, the pairs taking the allowed processors in turn, and
which command goes first alternates: a virtual machine's processors can
differ in speed by a third, and a pair split across two of them would
compare the processors.

    bench/paired-ratio.py [--runs N] [--warmup N] -- 'command A' 'command B'

Each command is split as a shell splits words and run without a shell; its
output is discarded. A command that fails stops the benchmark.
"""
import argparse
import itertools
import os
import shlex
import statistics
import subprocess
import sys
import time


def timed(command, cpu):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                   preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
    return time.perf_counter() - start


def pair(a, b, cpu, a_first):
    if a_first:
        return timed(a, cpu), timed(b, cpu)
    b_time = timed(b, cpu)
    return timed(a, cpu), b_time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=25)
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("a")
    parser.add_argument("b")
    arguments = parser.parse_args()
    a, b = shlex.split(arguments.a), shlex.split(arguments.b)
    cpus = itertools.cycle(sorted(os.sched_getaffinity(0)))
    for _ in range(arguments.warmup):
        pair(a, b, next(cpus), True)
    a_times, b_times = [], []
    for index in range(arguments.runs):
        a_time, b_time = pair(a, b, next(cpus), index % 2 == 0)
        a_times.append(a_time)
        b_times.append(b_time)
    ratios = [x / y for x, y in zip(a_times, b_times)]
    print(
        f"A median {statistics.median(a_times) * 1000:.1f} ms (min {min(a_times) * 1000:.1f}), "
        f"B median {statistics.median(b_times) * 1000:.1f} ms (min {min(b_times) * 1000:.1f}), "
        f"A/B median of {arguments.runs} paired ratios {statistics.median(ratios):.3f}"
    )


if __name__ == "__main__":
    sys.exit(main())
