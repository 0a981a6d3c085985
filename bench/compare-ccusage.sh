#!/bin/sh
# Cold-scan throughput of the usage history against ccusage on the same generated corpus.
#   bench/compare-ccusage.sh BUILD_DIR CORPUS_HOME CCUSAGE_BIN [RUNS]
# Generate the corpus first: BUILD_DIR/bench_usage_history --generate CORPUS_HOME 1150 2000 128 300
# ccusage (npm ccusage@20.0.24) is run as its users run it: claude daily --json --offline -z UTC.
set -eu
build=$1 corpus=$2 ccusage=$3 runs=${4:-3}
one_core=$(( $(nproc) - 1 ))
bytes=$(find "$corpus/.claude/projects" -name '*.jsonl' -printf '%s\n' | awk '{s+=$1} END {print s}')
echo "corpus: $bytes bytes of Claude transcripts; load: $(cut -d' ' -f1-3 /proc/loadavg)"
find "$corpus" -name '*.jsonl' -exec cat {} + > /dev/null # both start from the page cache

measure() { # label, command...
    label=$1; shift
    best=
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        "$@" > /dev/null 2>&1
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    printf '%-34s best of %s: %6.3f s  %6.0f MB/s\n' "$label" "$runs" "$best" "$(echo "$bytes / $best / 1000000" | bc -l)"
}

measure "lumetra, all cores" "$build/bench_usage_history" --cold "$corpus" --claude-only
measure "lumetra, one core" taskset -c "$one_core" "$build/bench_usage_history" --cold "$corpus" --claude-only --workers 1
measure "ccusage, all cores" env CLAUDE_CONFIG_DIR="$corpus/.claude" "$ccusage" claude daily --json --offline -z UTC
measure "ccusage, one core" taskset -c "$one_core" env CLAUDE_CONFIG_DIR="$corpus/.claude" "$ccusage" claude daily --json --offline -z UTC
