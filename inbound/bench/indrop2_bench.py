#!/usr/bin/env python3
"""INDROP2 by hand: time and peak memory of whole runs.

  inbound/bench/indrop2_bench.py [BUILD_DIR]   (default: build next to the source)

Runs the built program on mailboxes of 1,000 and 10,000 plain messages and
on one 50 MB message (which overflows: its text is cut to the budget and the
message is attached as ORIGINAL.MSG), and prints wall time and peak resident
memory of each run. Flushing is off (QB_NOSYNC=1) so the figures show the
program rather than the disk.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build"))

REPEATS = 3
PLAIN = (b"SMF-70\r\nFrom: JOE @ SALES\r\nTo: ANN @ SALES, BOB @ ADMIN\r\n"
         b"Subject: Lunch %d\r\nDate: 12-Jan-93 14:05\r\n\r\n"
         b"Line one of message %d\r\n\tLine two\r\nLine three\r\n")


def make_tree(root):
    prog = os.path.join(root, "prog")
    dirs = {"prog": prog, "mailbox": os.path.join(root, "mhs", "joe", "qb"),
            "parcel": os.path.join(root, "mhs", "joe", "iparcel"),
            "user": os.path.join(root, "mail", "user"), "rp": os.path.join(root, "mail", "rp")}
    for d in dirs.values():
        os.makedirs(d)
    os.symlink(os.path.join(BUILD, "bin", "indrop2"), os.path.join(prog, "indrop2"))
    shutil.copy(os.path.join(BUILD, "data", "TEMPLATE.CAT"), prog)
    for f in ("QBBOOK.TXT", "QBBOOK.IDX"):
        shutil.copy(os.path.join(BUILD, "data", "sample", f), prog)
    return dirs


def run(dirs):
    """Wall time and peak resident memory (KiB) of one run. The peak comes
    from /usr/bin/time, a small parent: a child forked from this script would
    report the interpreter's own memory."""
    env = dict(os.environ, QB_NOSYNC="1")
    start = time.monotonic()
    result = subprocess.run(["/usr/bin/time", "-f", "%M", os.path.join(dirs["prog"], "indrop2"),
                             "C:" + dirs["mailbox"], "C:" + dirs["user"]], env=env,
                            capture_output=True)
    elapsed = time.monotonic() - start
    if result.returncode != 0 or result.stdout:
        sys.exit("indrop2 failed: %d %r" % (result.returncode, result.stdout + result.stderr))
    return elapsed, int(result.stderr.split()[-1])


def plain_mailbox(n):
    root = tempfile.mkdtemp(prefix="indrop2-bench-")
    dirs = make_tree(root)
    for i in range(n):
        with open(os.path.join(dirs["mailbox"], "M%07d" % i), "wb") as f:
            f.write(PLAIN % (i, i))
    elapsed, peak = run(dirs)
    notes = len([f for f in os.listdir(dirs["user"]) if f.endswith(".QBI")])
    left = len(os.listdir(dirs["mailbox"]))
    shutil.rmtree(root)
    if notes != n or left != 0:
        sys.exit("expected %d notes and an empty mailbox, got %d notes, %d left" % (n, notes, left))
    return elapsed, peak


def large_message(megabytes):
    root = tempfile.mkdtemp(prefix="indrop2-bench-")
    dirs = make_tree(root)
    path = os.path.join(dirs["mailbox"], "BIG")
    line = b"x" * 98 + b"\r\n"
    with open(path, "wb") as f:
        f.write(b"SMF-70\r\nFrom: JOE @ SALES\r\nTo: ANN @ SALES\r\nSubject: big\r\n\r\n")
        for _ in range(megabytes * 1024 * 1024 // len(line)):
            f.write(line)
    size = os.path.getsize(path)
    elapsed, peak = run(dirs)
    notes = [os.path.join(dirs["user"], f) for f in os.listdir(dirs["user"])]
    if len(notes) != 1 or os.path.getsize(notes[0]) < size:
        sys.exit("the large message did not become one note holding it")
    note_size = os.path.getsize(notes[0])
    shutil.rmtree(root)
    return elapsed, peak, size, note_size


def main():
    best = {}
    for n in (1000, 10000):
        runs = [plain_mailbox(n) for _ in range(REPEATS)]
        elapsed = min(r[0] for r in runs)
        peak = max(r[1] for r in runs)
        best[n] = elapsed
        print("%6d plain messages: best of %d %7.3f s  (%.1f us/message)  peak RSS %d KiB"
              % (n, REPEATS, elapsed, elapsed / n * 1e6, peak))
    print("10,000 / 1,000 time ratio: %.2f" % (best[10000] / best[1000]))
    elapsed, peak, size, note = large_message(50)
    print("one %.1f MB message: %7.3f s  peak RSS %d KiB  note %d bytes"
          % (size / 1e6, elapsed, peak, note))


if __name__ == "__main__":
    main()
