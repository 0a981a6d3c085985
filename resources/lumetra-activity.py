#!/usr/bin/env python3
"""Lumetra's agent activity hook.

Claude Code runs this from its hooks as `lumetra-activity.py claude working` when a prompt is submitted
and `lumetra-activity.py claude done` when it stops, with the hook's JSON object on standard input.
It records the state in Lumetra's activity folder: "<agent>.json" for the agent as a whole and, when the
input names a session, "claude-sessions/<session>.json" for that session. Each record is
{"state": "working" | "done", "ts": seconds since 1970}.

It prints nothing (a prompt hook's output would reach the model) and always exits 0, so that a problem
here never gets in the agent's way.
"""

import json
import os
import re
import sys
import time
import uuid

ACTIVITY_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "activity")
AGENTS = ("claude", "codex", "grok", "copilot")
STATES = ("working", "done")
# Session ids become file names: only these characters, so no id can reach outside the folder.
SESSION_ID = re.compile(r"^[A-Za-z0-9][A-Za-z0-9_-]{0,127}$")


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


def session_of(raw):
    try:
        event = json.loads(raw.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return None
    session = event.get("session_id") if isinstance(event, dict) else None
    if isinstance(session, str) and SESSION_ID.match(session):
        return session
    return None


def main(argv):
    if len(argv) < 3 or argv[1] not in AGENTS or argv[2] not in STATES:
        return 0
    agent, state = argv[1], argv[2]
    try:
        raw = sys.stdin.buffer.read()
    except (OSError, ValueError):
        raw = b""
    record = {"state": state, "ts": time.time()}
    try:
        write_record(os.path.join(ACTIVITY_DIR, agent + ".json"), record)
    except OSError:
        pass
    session = session_of(raw) if agent == "claude" else None
    if session:
        try:
            write_record(os.path.join(ACTIVITY_DIR, "claude-sessions", session + ".json"), record)
        except OSError:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
