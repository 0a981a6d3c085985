#!/usr/bin/env python3
"""Whole-process time of `lumetra --usagetest` with its cache and index in place and nothing changed, for
two builds taking turns, so that the machine's load falls on both alike.

    bench/warm-start-ab.py BEFORE AFTER HOME [RUNS] [--cpus N]

Each build gets its own data folder, warmed by one run first. Prints, per build, the median and spread
of the wall time and the median CPU time (user + system), which the load moves less, and checks that
the two print the same. --cpus N runs both on the first N processors only (the history spreads its
folder walk over at most 4 threads, and over no more than the processors it may use).
"""
import os
import subprocess
import sys
import tempfile
import time


def run(binary, env, cpus):
    start = time.perf_counter()
    process = subprocess.Popen(
        [binary, "--usagetest"], stdout=subprocess.PIPE, env=env,
        preexec_fn=(lambda: os.sched_setaffinity(0, range(cpus))) if cpus else None)
    out = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = (time.perf_counter() - start) * 1000
    if status != 0:
        sys.exit(f"{binary} failed: {status}")
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, out


def main():
    args = [a for a in sys.argv[1:]]
    cpus = 0
    if "--cpus" in args:
        at = args.index("--cpus")
        cpus = int(args[at + 1])
        del args[at:at + 2]
    before, after, home = args[:3]
    runs = int(args[3]) if len(args) > 3 else 15
    with tempfile.TemporaryDirectory() as work:
        envs = {}
        for name, binary in (("before", before), ("after", after)):
            data = os.path.join(work, name)
            os.makedirs(os.path.join(data, "Lumetra"))
            envs[name] = dict(os.environ, HOME=home, XDG_DATA_HOME=data)
            run(binary, envs[name], cpus)  # writes the cache and its index
        results = {"before": [], "after": []}
        outputs = {}
        print("load at start:", open("/proc/loadavg").read().strip())
        for _ in range(runs):
            for name, binary in (("before", before), ("after", after)):
                wall, cpu, out = run(binary, envs[name], cpus)
                results[name].append((wall, cpu))
                outputs[name] = out
        print("load at end:", open("/proc/loadavg").read().strip())
        for name in ("before", "after"):
            walls = sorted(r[0] for r in results[name])
            cpu = sorted(r[1] for r in results[name])
            print(f"{name}: wall median {walls[len(walls) // 2]:.1f} ms (min {walls[0]:.1f}, max {walls[-1]:.1f}),"
                  f" CPU median {cpu[len(cpu) // 2]:.1f} ms, {runs} runs")
        print("same output" if outputs["before"] == outputs["after"] else "OUTPUTS DIFFER")


if __name__ == "__main__":
    main()
