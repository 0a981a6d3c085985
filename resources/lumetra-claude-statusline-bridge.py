#!/usr/bin/env python3
"""Lumetra's Claude Code status-line bridge.

Claude Code runs this as its status-line command with a JSON object on standard input. The bridge
appends the plan-limit readings it finds to Lumetra's snapshot journal, records the current model
settings in "claude-meta.json", and prints a status line: the user's own, when Lumetra wraps one.

Journal writers coordinate through an exclusive flock on "snapshots.ndjson.lock" (marker for the
app's maintenance: LUMETRA_SNAPSHOT_LOCK_V1). Whatever arrives on standard input (of any size, shape
or encoding), the status line is still printed and the exit status is 0; input that cannot be used is
noted in Lumetra's log in one short line and never reaches the journal.
"""

import datetime
import errno
import fcntl
import json
import math
import os
import subprocess
import sys
import time
import uuid

DATA_DIR = os.path.dirname(os.path.abspath(__file__))
JOURNAL = os.path.join(DATA_DIR, "snapshots.ndjson")
LOCK = JOURNAL + ".lock"
META = os.path.join(DATA_DIR, "claude-meta.json")
PREVIOUS = os.path.join(DATA_DIR, "claude-prev-statusline.json")
LOG = os.path.join(DATA_DIR, "logs", "app.log")

SOURCE = "claude.statusline"
WINDOWS = (("five_hour", "fiveHour", 300.0), ("seven_day", "sevenDay", 10080.0))
LOCK_WAIT_SECONDS = 3.0
REPEAT_SECONDS = 300.0
TAIL_BYTES = 65536
WRAPPED_TIMEOUT_SECONDS = 10.0
# Claude Code's status object is a few kilobytes; more than this is not read.
MAX_INPUT_BYTES = 1024 * 1024
# The same plausibility rule as the app's: a reset time further than ten years from now is not believed.
RESET_SPAN_SECONDS = 3653 * 86400.0
LOG_MESSAGE_CHARS = 200
MAX_TEXT_CHARS = 256
# Characters that JSON allows raw but that Lumetra's line reader treats as line ends.
LINE_BREAKS = {"\u0085": "\\u0085", "\u2028": "\\u2028", "\u2029": "\\u2029"}


def iso(seconds):
    moment = datetime.datetime.fromtimestamp(int(seconds), tz=datetime.timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def member(obj, *path):
    for key in path:
        if not isinstance(obj, dict):
            return None
        obj = obj.get(key)
    return obj


def text(value):
    """A non-empty text of sane length; model names and effort levels are short."""
    return value if isinstance(value, str) and 0 < len(value) <= MAX_TEXT_CHARS else None


def flag(value):
    return value if isinstance(value, bool) else None


def number(value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    try:
        value = float(value)
    except OverflowError:  # an integer of hundreds of digits
        return None
    return value if math.isfinite(value) else None


def log_warning(message):
    """One short line in Lumetra's log when the log is there; never fails and never creates it."""
    try:
        message = "".join(c if " " <= c <= "~" else "?" for c in str(message)[:LOG_MESSAGE_CHARS])
        line = "[%s] WARN Claude status-line bridge: %s\n" % (time.strftime("%Y-%m-%d %H:%M:%S"), message)
        fd = os.open(LOG, os.O_WRONLY | os.O_APPEND | os.O_CLOEXEC | getattr(os, "O_NOFOLLOW", 0))
        try:
            write_all(fd, line.encode("ascii"))
        finally:
            os.close(fd)
    except Exception:
        pass


def reset_seconds(value):
    """Unix seconds (milliseconds above 5e9) or an RFC 3339 text; None for anything else."""
    seconds = number(value)
    if seconds is None and isinstance(value, str):
        try:
            seconds = float(value)
        except ValueError:
            try:
                parsed = datetime.datetime.fromisoformat(value.replace("Z", "+00:00").replace("z", "+00:00"))
            except ValueError:
                return None
            if parsed.tzinfo is None:
                return None
            seconds = parsed.timestamp()
        if not math.isfinite(seconds):
            return None
    if seconds is None:
        return None
    if seconds > 5e9:
        seconds /= 1000.0
    if seconds <= 0 or seconds > 32503680000:  # beyond year 3000 is no reset time
        return None
    return seconds


def journal_line(obj):
    line = json.dumps(obj, ensure_ascii=False, separators=(",", ":"), allow_nan=False)
    for raw, escaped in LINE_BREAKS.items():
        line = line.replace(raw, escaped)
    return line


def model_settings(status, now):
    """The current model settings in the shape of "claude-meta.json", or None when nothing is known."""
    settings = {}
    fields = (
        ("modelId", text(member(status, "model", "id"))),
        ("modelDisplayName", text(member(status, "model", "display_name"))),
        ("effortLevel", text(member(status, "effort", "level"))),
        ("thinkingEnabled", flag(member(status, "thinking", "enabled"))),
    )
    for key, value in fields:
        if value is not None:
            settings[key] = value
    fast = flag(member(status, "fast_mode"))
    if fast is not None:
        settings["speedMode"] = "fast" if fast else "standard"
    if not settings:
        return None
    settings["capturedAt"] = iso(now)
    settings["metadataSource"] = SOURCE
    return settings


def readings(status, settings, now):
    limits = member(status, "rate_limits")
    found = []
    for key, window, minutes in WINDOWS:
        entry = member(limits, key)
        given = member(entry, "used_percentage")
        if given is None:
            continue
        used = number(given)
        if used is None:
            log_warning("dropped an implausible %s reading: used percent is not a finite number" % window)
            continue
        used = min(max(used, 0.0), 100.0)
        reading = {
            "id": str(uuid.uuid4()).upper(),
            "provider": "claude",
            "timestamp": iso(now),
            "windowKind": window,
            "usedPercent": used,
            "remainingPercent": max(0.0, 100.0 - used),
            "windowDurationMins": minutes,
            "limitName": window,
            "source": SOURCE,
            "sourceConfidence": "high",
        }
        reset = reset_seconds(member(entry, "resets_at"))
        if reset is not None and abs(reset - now) > RESET_SPAN_SECONDS:
            log_warning("dropped an implausible %s reading: reset time %.0f days from now"
                        % (window, (reset - now) / 86400.0))
            continue
        if reset is not None:
            reading["resetAt"] = iso(reset)
        if settings:
            for field in ("modelId", "modelDisplayName", "effortLevel", "thinkingEnabled", "speedMode"):
                if field in settings:
                    reading[field] = settings[field]
            reading["metadataSource"] = SOURCE
            reading["metadataAt"] = settings["capturedAt"]
        found.append(reading)
    return found


CONTENT_FIELDS = ("usedPercent", "resetAt", "windowDurationMins", "limitName", "modelId", "modelDisplayName",
                  "effortLevel", "thinkingEnabled", "speedMode", "sourceConfidence")


def recent_repeat(reading, tail, now):
    """The newest bridge line of the same window says the same and is under five minutes old."""
    for raw in reversed(tail.split(b"\n")):
        try:
            line = json.loads(raw.decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            continue
        if not isinstance(line, dict) or line.get("source") != SOURCE or line.get("provider") != "claude":
            continue
        if line.get("windowKind") != reading["windowKind"]:
            continue
        stamp = line.get("timestamp")
        try:
            when = datetime.datetime.fromisoformat(str(stamp).replace("Z", "+00:00")).timestamp()
        except ValueError:
            return False
        if not 0 <= now - when < REPEAT_SECONDS:
            return False
        return all(line.get(field) == reading.get(field) for field in CONTENT_FIELDS)
    return False


def write_all(fd, data):
    while data:
        try:
            written = os.write(fd, data)
        except InterruptedError:
            continue
        if written <= 0:
            raise OSError(errno.EIO, "short write")
        data = data[written:]


def append_readings(found, now):
    if not found:
        return
    lock_fd = os.open(LOCK, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC | getattr(os, "O_NOFOLLOW", 0), 0o600)
    try:
        deadline = time.monotonic() + LOCK_WAIT_SECONDS
        while True:
            try:
                fcntl.flock(lock_fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except OSError as error:
                if error.errno not in (errno.EWOULDBLOCK, errno.EAGAIN, errno.EINTR):
                    return
                if time.monotonic() >= deadline:
                    return
                time.sleep(0.01)
        try:
            fd = os.open(JOURNAL, os.O_RDWR | os.O_APPEND | os.O_CREAT | os.O_CLOEXEC, 0o644)
            try:
                size = os.fstat(fd).st_size
                start = max(0, size - TAIL_BYTES)
                tail = os.pread(fd, size - start, start) if size else b""
                lines = [journal_line(r) for r in found if not recent_repeat(r, tail, now)]
                if not lines:
                    return
                data = "\n".join(lines) + "\n"
                # A line left unfinished by an interrupted writer must not swallow ours.
                if tail and not tail.endswith(b"\n"):
                    data = "\n" + data
                write_all(fd, data.encode("utf-8"))
            finally:
                os.close(fd)
        finally:
            fcntl.flock(lock_fd, fcntl.LOCK_UN)
    finally:
        os.close(lock_fd)


def write_meta(settings):
    if not settings:
        return
    data = json.dumps(settings, separators=(",", ":")).encode("utf-8")
    temp = "%s.%s.tmp" % (META, uuid.uuid4().hex)
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o644)
    try:
        try:
            write_all(fd, data)
            os.fsync(fd)
        finally:
            os.close(fd)
        os.replace(temp, META)
    except OSError:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def wrapped_command():
    try:
        with open(PREVIOUS, "rb") as handle:
            record = json.loads(handle.read().decode("utf-8"))
    except (OSError, ValueError, UnicodeDecodeError):
        return None
    if not isinstance(record, dict):
        return None
    if "statusLine" in record:
        command = member(record, "statusLine", "command")
    else:
        command = record.get("command")
    return command if isinstance(command, str) and command.strip() else None


def run_wrapped(command, raw):
    """The user's own status-line command, run as Claude Code would run it, with the same input."""
    try:
        done = subprocess.run(["/bin/sh", "-c", command], input=raw, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=WRAPPED_TIMEOUT_SECONDS)
    except (OSError, subprocess.SubprocessError):
        return b""
    return done.stdout


def own_line(status, settings):
    parts = []
    name = (settings or {}).get("modelDisplayName") or (settings or {}).get("modelId")
    if name:
        parts.append(name)
    for key, label in (("five_hour", "5h"), ("seven_day", "7d")):
        used = number(member(status, "rate_limits", key, "used_percentage"))
        if used is not None:
            parts.append("%s %d%%" % (label, round(min(max(used, 0.0), 100.0))))
    return " · ".join(parts) if parts else "Lumetra"


def read_status(raw):
    """The status object, or {} (noted in the log) for input that is too large, too deep or not JSON."""
    if len(raw) > MAX_INPUT_BYTES:
        log_warning("input over %d bytes ignored" % MAX_INPUT_BYTES)
        return {}
    try:
        status = json.loads(raw.decode("utf-8", errors="replace"))
    except (ValueError, RecursionError, MemoryError) as error:
        if raw.strip():
            log_warning("input ignored: %s" % type(error).__name__)
        return {}
    return status if isinstance(status, dict) else {}


def show(data):
    """Prints the status line; a reader that went away is not an error of ours."""
    try:
        sys.stdout.buffer.write(data)
        sys.stdout.flush()
    except (OSError, ValueError):
        try:
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        except (OSError, ValueError):
            pass


def main():
    try:
        raw = sys.stdin.buffer.read(MAX_INPUT_BYTES + 1)
    except (OSError, ValueError, MemoryError):
        raw = b""
    status, settings, command = {}, None, None
    now = time.time()
    try:
        status = read_status(raw)
        settings = model_settings(status, now)
    except Exception:  # the status line must be drawn whatever the input holds
        status, settings = {}, None
    for step in (lambda: append_readings(readings(status, settings, now), now), lambda: write_meta(settings)):
        try:
            step()
        except Exception:  # the status line must be drawn whatever happens to the bookkeeping
            pass

    try:
        command = wrapped_command()
    except Exception:
        command = None
    if command is not None:
        show(run_wrapped(command, raw[:MAX_INPUT_BYTES]))
        return 0
    try:
        line = own_line(status, settings)
    except Exception:
        line = "Lumetra"
    show((line + "\n").encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
