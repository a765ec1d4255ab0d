#!/usr/bin/env python3
"""Lists the processes that still carry this test run's mark in their
environment, other than the caller and its ancestors, and ends them.

Usage: leftover_processes.py MARK
Prints one line per process left behind ("PID COMMAND LINE") and exits 1
when there were any; processes that are ending are waited for a while
first, so only those that stay are named."""
import os
import signal
import sys
import time


def ancestors():
    pids, pid = set(), os.getpid()
    while pid > 1:
        pids.add(pid)
        try:
            with open("/proc/%d/stat" % pid) as f:
                pid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            break
    return pids


def marked(mark):
    found, skip = {}, ancestors()
    entry = ("TALVO_TEST_RUN_MARK=" + mark).encode()
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in skip:
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if entry not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % name, "rb") as f:
                found[int(name)] = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
    return {pid: cmd for pid, cmd in found.items() if cmd}  # Zombies have none.


def main():
    mark = sys.argv[1]
    deadline = time.monotonic() + 10
    left = marked(mark)
    while left and time.monotonic() < deadline:
        time.sleep(0.2)
        left = marked(mark)
    for pid, cmd in sorted(left.items()):
        print("%d %s" % (pid, cmd))
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return 1 if left else 0


if __name__ == "__main__":
    sys.exit(main())
