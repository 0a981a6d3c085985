#!/usr/bin/env bash
# The three whole-program figures of a first scan of a large history, in a generated home
# (bench_usage_history --generate HOME 1300 4152 0 0 1 gives about 1 GB in 4,152 transcripts and
# 2,600 folders: one per project, two per session with sub-agents):
#   1. `lumetra --usagetest` with no cache yet: peak RSS and wall time (/usr/bin/time -v);
#   2. the same with the cache and its index in place and nothing changed: whole-process wall time,
#      median of RUNS, and the system calls of one more run (strace -c -f);
#   3. the desktop application's first launch in that home (no cache yet), offscreen with --preview:
#      peak RSS once the first scan has written the cache and its index, and 2 s more.
# The machine's load is printed before each. OUT keeps each output and the cache written, so that two
# builds can be compared byte for byte.
#
#   bench/first-scan-figures.sh LUMETRA LUMETRA_DESKTOP HOME OUT [RUNS]
set -u
bin=$1 desktop=$2 home=$3 out=$4 runs=${5:-11}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/run" LUMETRA_SITE_BASE=http://127.0.0.1:9
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
data="$XDG_DATA_HOME/Lumetra"
mkdir -p "$data" # as the application leaves it: the console modes do not make it

echo "1. cold --usagetest; load: $(cat /proc/loadavg)"
/usr/bin/time -v "$bin" --usagetest >"$out/cold.txt" 2>"$work/time.txt"
grep -E "Maximum resident|Elapsed" "$work/time.txt" | sed 's/^\s*/   /'
cp "$data/usage-history-cache.json" "$out/cache.json"

echo "2. warm --usagetest, $runs runs; load: $(cat /proc/loadavg)"
python3 - "$bin" "$runs" "$out/warm.txt" <<'EOF'
import subprocess, sys, time
binary, runs, keep = sys.argv[1], int(sys.argv[2]), sys.argv[3]
times = []
for _ in range(runs):
    start = time.perf_counter()
    result = subprocess.run([binary, "--usagetest"], stdout=subprocess.PIPE, check=True)
    times.append((time.perf_counter() - start) * 1000)
open(keep, "wb").write(result.stdout)
times.sort()
print("   median %.1f ms, min %.1f, max %.1f" % (times[len(times) // 2], times[0], times[-1]))
EOF
cmp -s "$data/usage-history-cache.json" "$out/cache.json" || echo "   the warm runs rewrote the cache"
if command -v strace >/dev/null; then
    strace -c -f -o "$work/strace.txt" "$bin" --usagetest >/dev/null
    grep -E "newfstatat|statx|getdents64|fcntl|openat|fstat |close|total" "$work/strace.txt" |
        awk '{ printf "   %s %s\n", $(NF), $4 }'
fi

rm -rf "$data"
echo "3. desktop first launch; load: $(cat /proc/loadavg)"
QT_QPA_PLATFORM=offscreen "$desktop" --preview >"$work/desktop.txt" 2>&1 &
pid=$!
start=$(date +%s.%N)
while kill -0 $pid 2>/dev/null && [ ! -e "$data/usage-history-cache.bin" ]; do
    sleep 0.05
done
written=$(date +%s.%N)
sleep 2
grep -E "VmHWM|VmRSS" /proc/$pid/status | sed 's/^/   /'
echo "   cache and index written after $(echo "$written - $start" | bc) s"
kill $pid
wait $pid 2>/dev/null
cmp -s "$data/usage-history-cache.json" "$out/cache.json" && echo "   its cache is the --usagetest one"
echo "   load after: $(cat /proc/loadavg)"
