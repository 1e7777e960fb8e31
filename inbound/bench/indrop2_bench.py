#!/usr/bin/env python3
"""INDROP2 by hand: time and peak memory of whole runs, beside a minimal
program doing the same file work (build/bench/file_work_ref: read each
message, write its output to a temporary, rename it, delete the message).

  inbound/bench/indrop2_bench.py [BUILD_DIR] [--sync]   (default: build next to the source)

Runs the built program on mailboxes of 1,000 and 10,000 plain messages and
on one 50 MB message (which overflows: its text is cut to the budget and the
message is attached as ORIGINAL.MSG), and prints wall time, the ratio to the
reference, peak resident memory and, when strace is found, system calls per
message of both. Trees are made under TMPDIR, /dev/shm (a tmpfs) unless set.
Flushing is off (QB_NOSYNC=1) unless --sync, so that the figures show the
program rather than the disk.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ARGS = [a for a in sys.argv[1:] if a != "--sync"]
SYNC = "--sync" in sys.argv[1:]
BUILD = os.path.abspath(ARGS[0] if ARGS else os.path.join(HERE, "..", "..", "build"))
REFERENCE = os.path.join(BUILD, "bench", "file_work_ref")
tempfile.tempdir = os.environ.get("TMPDIR", "/dev/shm")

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


def environment():
    env = dict(os.environ)
    if not SYNC:
        env["QB_NOSYNC"] = "1"
    return env


def program_command(dirs):
    return [os.path.join(dirs["prog"], "indrop2"), "C:" + dirs["mailbox"], "C:" + dirs["user"]]


def reference_command(dirs):
    cmd = [REFERENCE, dirs["mailbox"], os.path.join(dirs["rp"], "INCOMING.TMP"), dirs["user"]]
    return cmd + (["--sync"] if SYNC else [])


def run(dirs):
    """Wall time and peak resident memory (KiB) of one run. The peak comes
    from /usr/bin/time, a small parent: a child forked from this script would
    report the interpreter's own memory."""
    start = time.monotonic()
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + program_command(dirs),
                            env=environment(), capture_output=True)
    elapsed = time.monotonic() - start
    if result.returncode != 0 or result.stdout:
        sys.exit("indrop2 failed: %d %r" % (result.returncode, result.stdout + result.stderr))
    return elapsed, int(result.stderr.split()[-1])


def reference(dirs):
    start = time.monotonic()
    result = subprocess.run(reference_command(dirs), env=environment(), capture_output=True)
    if result.returncode != 0:
        sys.exit("the reference failed: %r" % result.stderr)
    return time.monotonic() - start


def syscalls(cmd):
    """System calls of a run, from strace's summary; None without strace."""
    strace = shutil.which("strace")
    if strace is None:
        return None
    summary = tempfile.mktemp(prefix="indrop2-bench-strace-")
    subprocess.run([strace, "-f", "-c", "-o", summary] + cmd, env=environment(),
                   capture_output=True)
    calls = None
    with open(summary) as f:
        for line in f:
            words = line.split()
            if len(words) >= 5 and words[-1] == "total":
                calls = int(words[3])
    os.remove(summary)
    return calls


def plain_tree(n):
    root = tempfile.mkdtemp(prefix="indrop2-bench-")
    dirs = make_tree(root)
    for i in range(n):
        with open(os.path.join(dirs["mailbox"], "M%07d" % i), "wb") as f:
            f.write(PLAIN % (i, i))
    return root, dirs


def plain_reference(n, count_calls=False):
    """The reference's time on the same mailbox, and its system calls."""
    root, dirs = plain_tree(n)
    elapsed = reference(dirs)
    shutil.rmtree(root)
    calls = None
    if count_calls:
        root, dirs = plain_tree(n)
        calls = syscalls(reference_command(dirs))
        shutil.rmtree(root)
    return elapsed, calls


def program_calls(n):
    root, dirs = plain_tree(n)
    calls = syscalls(program_command(dirs))
    shutil.rmtree(root)
    return calls


def plain_mailbox(n):
    root, dirs = plain_tree(n)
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
    print("trees under %s, flushing %s" % (tempfile.gettempdir(), "on" if SYNC else "off"))
    best = {}
    for n in (1000, 10000):
        runs = [plain_mailbox(n) for _ in range(REPEATS)]
        elapsed = min(r[0] for r in runs)
        peak = max(r[1] for r in runs)
        best[n] = elapsed
        ref = min(plain_reference(n)[0] for _ in range(REPEATS))
        print("%6d plain messages: best of %d %7.3f s  (%.1f us/message)  peak RSS %d KiB;"
              " reference %.3f s (%.1f us/message), ratio %.2f"
              % (n, REPEATS, elapsed, elapsed / n * 1e6, peak, ref, ref / n * 1e6, elapsed / ref))
        if n == 1000:
            mine, theirs = program_calls(n), plain_reference(n, True)[1]
            if mine is not None:
                print("        system calls per message: INDROP2 %.1f, reference %.1f"
                      % (mine / n, theirs / n))
    print("10,000 / 1,000 time ratio: %.2f" % (best[10000] / best[1000]))
    elapsed, peak, size, note = large_message(50)
    print("one %.1f MB message: %7.3f s  peak RSS %d KiB  note %d bytes"
          % (size / 1e6, elapsed, peak, note))


if __name__ == "__main__":
    main()
