#!/usr/bin/env python3
"""The plain way to print a snapshot journal, as a yardstick for `lumetra --dumpstore`: json.loads every
line, parse its times, sort by time and print the same lines.
  naive-dump.py JOURNAL"""
import datetime
import json
import math
import sys

DASH = "\u2014"


def when(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))


def shown(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ") if moment else DASH


def percent(value):
    if not math.isfinite(value):
        return DASH
    return "%d%%" % math.copysign(math.floor(abs(value) + 0.5), value)


def main(path):
    records = []
    with open(path, encoding="utf-8") as journal:
        for line in journal:
            if not line.strip():
                continue
            try:
                record = json.loads(line)
                record["_ts"] = when(record["timestamp"])
                record["_reset"] = when(record["resetAt"]) if record.get("resetAt") else None
            except (ValueError, KeyError):
                continue
            records.append(record)
    records.sort(key=lambda r: r["_ts"])
    out = sys.stdout
    out.write("Store: %d snapshot(s) at %s\n" % (len(records), path))
    for r in records:
        out.write("  %s/%s used=%s reset=%s model=%s effort=%s src=%s ts=%s\n" % (
            r["provider"], r["windowKind"], percent(r["usedPercent"]), shown(r["_reset"]),
            r.get("modelDisplayName") or DASH, r.get("effortLevel") or DASH, r["source"], shown(r["_ts"])))


if __name__ == "__main__":
    main(sys.argv[1])
