#!/usr/bin/env python3
"""Answer times on a large LF log: qv in file mode A and B against less.

Writes a log of LF-ended lines of 40 to 200 bytes (2 GiB unless --size
says otherwise; real data, no holes) into --dir, runs qv -ar, qv -br and
less on it in an 80x25 pseudo-terminal, and times each key from the moment
it is written to the last byte of the screen update it causes (the update
is over when the program, having begun to answer, has written nothing for
--idle milliseconds and sleeps, waiting for the next key). The
log is deleted at the end, also after a failure.

The keys: the first view (from the start of the program), the file's end
(qv Ctrl+PgDn; less G, and less +G started afresh), the middle (qv Alt+5;
less 50%), PgDn and PgUp (less f and b) over many pages, and single lines
back from the end (qv Up, which reloads each time the cursor leaves the
top of its buffer; less k). One frame is 16.7 ms at 60 Hz.

Usage: bench/text_log_bench.py --qv build/src/qv --dir /work/tmp-DIR
"""
import argparse
import fcntl
import os
import pty
import random
import select
import shutil
import signal
import statistics
import struct
import sys
import termios
import time

FRAME_MS = 1000 / 60


def write_log(path, size):
    """LF lines of 40-200 bytes: a time stamp, a level, a counter, words."""
    rng = random.Random(20)
    words = [w.encode() for w in (
        "request served user session cache miss hit upstream timeout retry "
        "connection closed opened disk queue worker started finished index "
        "block read write sync commit rollback lock wait granted").split()]
    levels = [b"INFO", b"WARN", b"DEBUG", b"ERROR"]
    written = 0
    n = 0
    with open(path, "wb") as f:
        while written < size:
            lines = []
            for _ in range(20000):
                n += 1
                want = rng.randint(40, 200)
                head = b"2026-12-26T%02d:%02d:%02d.%03d %s #%d" % (
                    n // 3600000 % 24, n // 60000 % 60, n // 1000 % 60, n % 1000,
                    levels[n % 4], n)
                body = [head]
                length = len(head)
                while length < want - 1:
                    w = words[rng.randrange(len(words))]
                    body.append(w)
                    length += len(w) + 1
                line = b" ".join(body)[:want - 1] + b"\n"
                lines.append(line)
            block = b"".join(lines)
            block = block[:size - written]
            f.write(block)
            written += len(block)


class Pty:
    """A program on an 80x25 pseudo-terminal."""

    def __init__(self, argv, idle_ms):
        self.idle = idle_ms / 1000
        pid, fd = pty.fork()
        if pid == 0:
            os.environ["TERM"] = "xterm"
            os.environ["LESS"] = ""
            os.environ.pop("LESSOPEN", None)
            os.environ.pop("LESSCLOSE", None)
            os.execvp(argv[0], argv)
        self.pid, self.fd = pid, fd
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.kill(pid, signal.SIGWINCH)

    def busy(self):
        """The program is running (not asleep waiting for a key)."""
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return False
        return state in ("R", "D")

    def settle(self, since):
        """Waits for the update to begin (at most 60 s), then reads until the
        program is idle: it has written nothing for the idle time and sleeps
        (waits for a key). The time of the last byte (ms)."""
        last = None
        deadline = time.monotonic() + 60
        while True:
            r, _, _ = select.select([self.fd], [], [], self.idle if last else 0.05)
            if not r:
                if time.monotonic() > deadline:
                    break
                if last is None or self.busy():
                    continue
                break
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                break
            if not data:
                break
            last = time.monotonic()
        return (last - since) * 1000 if last is not None else 0.0

    def key(self, data):
        t = time.monotonic()
        os.write(self.fd, data)
        return self.settle(t)

    def close(self, quit_keys):
        try:
            os.write(self.fd, quit_keys)
            self.settle(time.monotonic())
        except OSError:
            pass
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def start(argv, idle_ms):
    t = time.monotonic()
    p = Pty(argv, idle_ms)
    return p, p.settle(t)


def run_viewer(name, argv, keys, quit_keys, idle_ms, pages, lines_back):
    """The answer times of one viewer: {row: [ms, ...]}."""
    out = {}
    p, first = start(argv, idle_ms)
    out["first view"] = [first]
    try:
        out["end of file"] = [p.key(keys["end"])]
        out["middle (50%)"] = [p.key(keys["middle"])]
        out["PgDn"] = [p.key(keys["pgdn"]) for _ in range(pages)]
        out["PgUp"] = [p.key(keys["pgup"]) for _ in range(pages)]
        p.key(keys["end"])
        out["PgUp from the end"] = [p.key(keys["pgup"]) for _ in range(pages)]
        p.key(keys["end"])
        out["Up from the end"] = [p.key(keys["up"]) for _ in range(lines_back)]
    finally:
        p.close(quit_keys)
    print(f"  {name}: done", file=sys.stderr)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--qv", default="build/src/qv")
    ap.add_argument("--less", default="less")
    ap.add_argument("--dir", required=True, help="where the log is written (deleted after)")
    ap.add_argument("--size", type=int, default=2 << 30, help="bytes of the log")
    ap.add_argument("--idle", type=float, default=100, help="ms of silence that end an update")
    ap.add_argument("--pages", type=int, default=30)
    ap.add_argument("--lines-back", type=int, default=250)
    a = ap.parse_args()
    if shutil.which(a.less) is None:
        sys.exit(f"{a.less} not found")
    os.makedirs(a.dir, exist_ok=True)
    path = os.path.join(a.dir, "qv-text-bench.log")
    try:
        t = time.monotonic()
        write_log(path, a.size)
        print(f"wrote {a.size} bytes in {time.monotonic() - t:.1f} s: {path}", file=sys.stderr)
        # Read once so that every viewer meets the same warm page cache.
        with open(path, "rb") as f:
            while f.read(1 << 24):
                pass
        qv_keys = {"end": b"\x1b[6;5~", "middle": b"\x1b5", "pgdn": b"\x1b[6~",
                   "pgup": b"\x1b[5~", "up": b"\x1b[A"}
        less_keys = {"end": b"G", "middle": b"50%", "pgdn": b"f", "pgup": b"b", "up": b"k"}
        q = b"\x1bOR"  # F3
        results = {
            "qv mode A": run_viewer("qv -ar", [a.qv, "-ar", path], qv_keys, q, a.idle,
                                    a.pages, a.lines_back),
            "qv mode B": run_viewer("qv -br", [a.qv, "-br", path], qv_keys, q, a.idle,
                                    a.pages, a.lines_back),
            "less": run_viewer("less", [a.less, path], less_keys, b"q", a.idle, a.pages,
                               a.lines_back),
        }
        p, plus_g = start([a.less, "+G", path], a.idle)
        p.close(b"q")
        results["less"]["less +G (start at the end)"] = [plus_g]
        p, end_a = start([a.qv, "-ar", path], a.idle)
        end_a += p.key(qv_keys["end"])
        p.close(q)
        results["qv mode A"]["less +G (start at the end)"] = [end_a]
    finally:
        if os.path.exists(path):
            os.remove(path)
    rows = list(results["qv mode A"].keys())
    cols = list(results.keys())
    print(f"log: {a.size} bytes of LF lines (40-200 bytes); idle {a.idle:.0f} ms ends an update;"
          f" one frame = {FRAME_MS:.1f} ms")
    print("answer time in ms, median / max over the keys of the row;"
          " ratio = less max / qv mode A max")
    head = f"{'':28}" + "".join(f"{c:>22}" for c in cols) + f"{'ratio':>8}"
    print(head)
    for r in rows:
        cells = []
        for c in cols:
            v = results[c].get(r)
            cells.append(f"{statistics.median(v):9.2f} / {max(v):9.2f}" if v else f"{'-':>21}")
        qa, le = results["qv mode A"].get(r), results["less"].get(r)
        ratio = f"{max(le) / max(qa):8.1f}" if qa and le and max(qa) > 0 else f"{'-':>8}"
        label = r if r != "less +G (start at the end)" else "start, then the end"
        print(f"{label:28}" + "".join(f"{x:>22}" for x in cells) + ratio)
    slow = [r for r in rows if max(results["qv mode A"][r]) > FRAME_MS and
            r != "less +G (start at the end)" and r != "first view"]
    print("qv mode A keys over one frame: " + (", ".join(slow) if slow else "none"))


if __name__ == "__main__":
    main()
