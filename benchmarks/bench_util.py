"""Helpers shared by the benchmark scripts."""
import os
import socket
import statistics
import subprocess
import tempfile
import time


def measure(argv, env=None, stdin=None):
    """Runs |argv|; returns (wall s, CPU s, peak RSS MiB, exit code).

    A process keeps the peak RSS of what it was forked from across exec, so
    GNU time, small itself, starts the command and reports its peak RSS; the
    wall and CPU times are taken here, to the microsecond.
    """
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-o", report.name, "-f", "%M", *argv],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   stdin=stdin if stdin is not None else subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        rss_kib = float(report.read().split()[-1])
    # The usage covers GNU time and the command it waited for.
    return (wall, usage.ru_utime + usage.ru_stime, rss_kib / 1024.0, process.returncode)


def median_of(runs):
    """The median of each figure of several measure() results; the exit code
    is the first non-zero one."""
    return (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
            statistics.median(r[2] for r in runs), next((r[3] for r in runs if r[3]), 0))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
