#!/usr/bin/env python3
"""Lumetra's Codex notify hook.

Codex runs this as its notify program with the notification, a JSON object, as the last argument. When
an agent turn completes ("type": "agent-turn-complete") it records Codex as done in Lumetra's activity
folder, "codex.json" beside the Claude records: {"state": "done", "ts": seconds since 1970}. Other
notifications are ignored.

It prints nothing and always exits 0, so that a problem here never gets in the agent's way.
"""

import json
import os
import sys
import time
import uuid

ACTIVITY_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "activity")
TURN_COMPLETE = "agent-turn-complete"


def write_record(path, record):
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    temp = os.path.join(folder, ".%s.%s.tmp" % (os.path.basename(path), uuid.uuid4().hex))
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o644)
    try:
        try:
            data = json.dumps(record, separators=(",", ":")).encode("utf-8")
            while data:
                data = data[os.write(fd, data):]
        finally:
            os.close(fd)
        os.replace(temp, path)
    except OSError:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def notification_type(argv):
    if len(argv) < 2:
        return None
    try:
        notification = json.loads(argv[-1])
    except (ValueError, RecursionError, MemoryError):  # not JSON, or nested too deep to read
        return None
    return notification.get("type") if isinstance(notification, dict) else None


def main(argv):
    if notification_type(argv) != TURN_COMPLETE:
        return 0
    try:
        write_record(os.path.join(ACTIVITY_DIR, "codex.json"), {"state": "done", "ts": time.time()})
    except OSError:
        pass
    return 0


if __name__ == "__main__":
    try:
        main(sys.argv)
    except Exception:
        pass
    sys.exit(0)
