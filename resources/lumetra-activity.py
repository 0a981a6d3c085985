#!/usr/bin/env python3
"""Lumetra's agent activity hook.

Claude Code runs this from its hooks as `lumetra-activity.py claude working` when a prompt is submitted
and `lumetra-activity.py claude done` when it stops, with the hook's JSON object on standard input.
It records the state in Lumetra's activity folder: "<agent>.json" for the agent as a whole and, when the
input names a session, "claude-sessions/<session>.json" for that session. Each record is
{"state": "working" | "done", "ts": seconds since 1970}.

It prints nothing (a prompt hook's output would reach the model) and always exits 0, whatever arrives
on standard input, so that a problem here never gets in the agent's way; input it cannot use is noted in
Lumetra's log in one short line.
"""

import json
import os
import re
import sys
import time
import uuid

DATA_DIR = os.path.dirname(os.path.abspath(__file__))
ACTIVITY_DIR = os.path.join(DATA_DIR, "activity")
LOG = os.path.join(DATA_DIR, "logs", "app.log")
# A hook's event object is small; more than this is not read.
MAX_INPUT_BYTES = 1024 * 1024
LOG_MESSAGE_CHARS = 200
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


def log_warning(message):
    """One short line in Lumetra's log when the log is there; never fails and never creates it."""
    try:
        message = "".join(c if " " <= c <= "~" else "?" for c in str(message)[:LOG_MESSAGE_CHARS])
        line = "[%s] WARN Activity hook: %s\n" % (time.strftime("%Y-%m-%d %H:%M:%S"), message)
        fd = os.open(LOG, os.O_WRONLY | os.O_APPEND | os.O_CLOEXEC | getattr(os, "O_NOFOLLOW", 0))
        try:
            data = line.encode("ascii")
            while data:
                data = data[os.write(fd, data):]
        finally:
            os.close(fd)
    except Exception:
        pass


def session_of(raw):
    if len(raw) > MAX_INPUT_BYTES:
        log_warning("input over %d bytes ignored" % MAX_INPUT_BYTES)
        return None
    try:
        event = json.loads(raw.decode("utf-8"))
    except (ValueError, UnicodeDecodeError, RecursionError, MemoryError) as error:
        if raw.strip():
            log_warning("input ignored: %s" % type(error).__name__)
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
        raw = sys.stdin.buffer.read(MAX_INPUT_BYTES + 1)
    except (OSError, ValueError, MemoryError):
        raw = b""
    record = {"state": state, "ts": time.time()}
    try:
        write_record(os.path.join(ACTIVITY_DIR, agent + ".json"), record)
    except OSError:
        pass
    try:
        session = session_of(raw) if agent == "claude" else None
    except Exception:  # whatever the input holds, the agent goes on
        session = None
    if session:
        try:
            write_record(os.path.join(ACTIVITY_DIR, "claude-sessions", session + ".json"), record)
        except OSError:
            pass
    return 0


if __name__ == "__main__":
    try:
        main(sys.argv)
    except Exception:
        pass
    sys.exit(0)
