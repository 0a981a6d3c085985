#!/usr/bin/env python3
"""Whole-program time and peak memory of the console modes, measured as a user runs them. The programs
compared are alternated round by round in one run, so the machine's load falls on both alike.

  compare-whole-program.py usage BUILD_DIR CORPUS_HOME CCUSAGE_BIN [ROUNDS]
      `lumetra --usagetest` cold (no cache) and warm (the cache of the run before, nothing changed),
      on all cores and pinned to one, against ccusage `claude daily --json --offline -z UTC`.
      Generate the corpus first: BUILD_DIR/bench_usage_history --generate CORPUS_HOME 1024 4286 128 300
  compare-whole-program.py dump BUILD_DIR [ROUNDS] [LINES]
      `lumetra --dumpstore` on a generated journal against bench/naive-dump.py (json.loads, sort, print).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def run(command, env, core=None):
    """Seconds and peak RSS in MB of one run; its output goes nowhere."""
    start = time.perf_counter()
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=(lambda: os.sched_setaffinity(0, {core})) if core is not None else None)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit("failed: %s" % " ".join(command))
    return seconds, usage.ru_maxrss / 1024


class Figures:
    def __init__(self):
        self.runs = {}

    def add(self, label, result):
        self.runs.setdefault(label, []).append(result)

    def median(self, label):
        return statistics.median(t for t, _ in self.runs[label])

    def report(self):
        for label, runs in self.runs.items():
            times = [t for t, _ in runs]
            print("  %-34s median %6.3f s  best %6.3f s  peak RSS %5.0f MB" %
                  (label, statistics.median(times), min(times), max(r for _, r in runs)))

    def ratio(self, text, slower, faster, goal):
        value = self.median(slower) / self.median(faster)
        print("  %-44s %5.2fx  (goal %s: %s)" % (text, value, goal,
                                                  "met" if value >= float(goal.strip(">= x")) else "NOT met"))


def usage(build, corpus, ccusage, rounds):
    lumetra = os.path.join(build, "bin", "lumetra")
    home = tempfile.mkdtemp(prefix="lumetra-compare-")
    try:
        claude = os.path.join(home, ".claude")
        os.symlink(os.path.join(os.path.abspath(corpus), ".claude"), claude)
        data = os.path.join(home, ".local", "share", "Lumetra")
        os.makedirs(data)
        cache = os.path.join(data, "usage-history-cache.json")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME="", TZ="UTC", CLAUDE_CONFIG_DIR=claude)
        env.pop("CODEX_HOME", None)
        one_core = sorted(os.sched_getaffinity(0))[-1]
        projects = os.path.join(claude, "projects")
        files = size = 0
        for folder, _, names in os.walk(projects, followlinks=True):
            for name in names:
                if name.endswith(".jsonl"):
                    files += 1
                    path = os.path.join(folder, name)
                    size += os.path.getsize(path)
                    with open(path, "rb") as f:  # both start from the page cache
                        while f.read(1 << 20):
                            pass
        ours = [lumetra, "--usagetest"]
        theirs = [ccusage, "claude", "daily", "--json", "--offline", "-z", "UTC"]
        print("corpus: %d Claude transcripts, %.0f MB; %d rounds; load at start: %s" %
              (files, size / 1e6, rounds, load()))
        run(theirs, env)
        figures = Figures()
        for _ in range(rounds):
            if os.path.exists(cache):
                os.remove(cache)
            figures.add("lumetra cold, all cores", run(ours, env))
            figures.add("ccusage, all cores", run(theirs, env))
            figures.add("lumetra warm, all cores", run(ours, env))
            os.remove(cache)
            figures.add("lumetra cold, one core", run(ours, env, one_core))
            figures.add("ccusage, one core", run(theirs, env, one_core))
            figures.add("lumetra warm, one core", run(ours, env, one_core))
        print("load at end: %s" % load())
        figures.report()
        figures.ratio("cold, all cores: ccusage / lumetra", "ccusage, all cores", "lumetra cold, all cores", ">= 3x")
        figures.ratio("cold, one core: ccusage / lumetra", "ccusage, one core", "lumetra cold, one core", ">= 4x")
        warm = figures.median("lumetra warm, all cores")
        print("  %-44s %5.3f s (goal < 0.150 s: %s)" % ("warm, all cores", warm, "met" if warm < 0.150 else "NOT met"))
        rss = max(r for _, r in figures.runs["lumetra cold, all cores"])
        print("  %-44s %5.0f MB (goal < 100 MB: %s)" % ("cold peak RSS", rss, "met" if rss < 100 else "NOT met"))
    finally:
        shutil.rmtree(home, ignore_errors=True)


def dump(build, rounds, lines):
    home = tempfile.mkdtemp(prefix="lumetra-compare-")
    try:
        data = os.path.join(home, ".local", "share", "Lumetra")
        os.makedirs(data)
        journal = os.path.join(data, "snapshots.ndjson")
        subprocess.run([os.path.join(build, "bench_snapshot_store"), "--generate", journal, str(lines)], check=True)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME="")
        ours = [os.path.join(build, "bin", "lumetra"), "--dumpstore"]
        naive = [sys.executable, os.path.join(HERE, "naive-dump.py"), journal]
        print("journal: %d lines, %.1f MB; %d rounds; load at start: %s" %
              (lines, os.path.getsize(journal) / 1e6, rounds, load()))
        run(ours, env)
        figures = Figures()
        for _ in range(rounds):
            figures.add("lumetra --dumpstore", run(ours, env))
            figures.add("naive python3 reader", run(naive, env))
        print("load at end: %s" % load())
        figures.report()
        figures.ratio("dump: naive reader / lumetra", "naive python3 reader", "lumetra --dumpstore", ">= 5x")
        rss = max(r for _, r in figures.runs["lumetra --dumpstore"])
        print("  %-44s %5.0f MB (goal < 100 MB: %s)" % ("dump peak RSS", rss, "met" if rss < 100 else "NOT met"))
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main(args):
    if len(args) >= 4 and args[0] == "usage":
        usage(args[1], args[2], args[3], int(args[4]) if len(args) > 4 else 5)
    elif len(args) >= 2 and args[0] == "dump":
        dump(args[1], int(args[2]) if len(args) > 2 else 5, int(args[3]) if len(args) > 3 else 100000)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
