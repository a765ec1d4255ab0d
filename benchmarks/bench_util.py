"""Helpers shared by the benchmark scripts."""
import os
import socket
import statistics
import subprocess
import sys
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


def start_nginx(tmp, port, www, cert, key):
    """nginx serving |www| over TLS on a loopback port, logging the bytes
    each request moved to tmp/access.log."""
    for name in ("body", "proxy", "fastcgi"):
        os.makedirs(os.path.join(tmp, name), exist_ok=True)
    conf = os.path.join(tmp, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""
worker_processes 1;
daemon off;
pid {tmp}/nginx.pid;
error_log {tmp}/error.log;
events {{ worker_connections 64; }}
http {{
  log_format moved '$body_bytes_sent';
  access_log {tmp}/access.log moved;
  client_body_temp_path {tmp}/body;
  proxy_temp_path {tmp}/proxy;
  fastcgi_temp_path {tmp}/fastcgi;
  sendfile on;
  server {{
    listen 127.0.0.1:{port} ssl;
    ssl_certificate {cert};
    ssl_certificate_key {key};
    root {www};
  }}
}}
""")
    process = subprocess.Popen(["nginx", "-p", tmp, "-c", conf, "-e", f"{tmp}/error.log"])
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            return process
        except OSError:
            time.sleep(0.05)
    process.kill()
    sys.exit("nginx did not start; see " + f"{tmp}/error.log")
