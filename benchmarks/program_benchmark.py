#!/usr/bin/env python3
"""The whole program's start-up and runs, each beside a reference.

Usage: program_benchmark.py BUILD_DIR [--runs 5] [--sizes 256,1024]

Prints the median of --runs measurements, ours and the reference taking
turns (five times as many for what lasts milliseconds: the check, the
demo server's installation and the window's start), of:
  - a whole unattended installation of a signed package of each size
    (check answered by the demo server, package served by nginx over
    loopback TLS), beside `curl -o file` and `openssl dgst -sha256 file`
    fetching and hashing the same package from the same nginx;
  - the time from start to a mapped and to a painted installer window on a
    virtual display (Xvfb), beside a minimal GTK 3 program that shows one
    window;
  - an unattended run against a loopback server that offers no update
    (request, answer, exit 2), beside `curl` posting the same request;
  - an unattended installation from the demo server (check, download,
    verification, launch of the demo package), beside `curl` posting the
    request, `curl -o` fetching the package and `openssl dgst -sha256`;
  - how long a quit (SIGTERM, SIGINT, SIGHUP) takes to end a run whose
    check waits on a server that accepts and never answers: the median and
    the longest of all signals' runs.

With --link-mbit N it measures only the whole installations, in a private
network namespace whose loopback is held to N Mbit/s (a tbf queue; root),
beside the pair and beside `curl -o /dev/null` alone: where users are, the
link, not the hashing, sets the pace.
"""
import argparse
import os
import signal
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from bench_util import free_port, measure, median_of, start_nginx

# The check, the demo server's installation and the window's start last
# milliseconds: their medians need more turns than those of whole seconds.
SHORT_RUNS_FACTOR = 5
ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
REQUEST = (b'<?xml version="1.0"?>\n<autoupdate schema-version="2.1" type="automatic"><system>'
           b'<platform opsys="Windows" opsys-version="10" arch="i386" package="EXE"/></system>'
           b'<product installer-settings-ro="1" name="Talvo Halcyn Developer" version="0.0.0.0" '
           b'language="en" edition="" tracking=""/></autoupdate>\n')


def wait_for_file(path, seconds=30):
    deadline = time.time() + seconds
    while not os.path.exists(path):
        if time.time() > deadline:
            sys.exit("timed out waiting for " + path)
        time.sleep(0.05)


def program_env(tmp, **extra):
    """A private home for each run of the program, without a display."""
    home = tempfile.mkdtemp(dir=tmp)
    env = dict(os.environ, TMPDIR=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_STATE_HOME=os.path.join(home, "state"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR="", DISPLAY="",
               WAYLAND_DISPLAY="")
    env.update(extra)
    return env


def window_startup(build, tmp, runs):
    """Median (mapped, first change, settled) in ms for our window and the
    reference."""
    read, write = os.pipe()
    # -noreset: a desktop's X server runs on between programs. Without it Xvfb
    # resets whenever its last client leaves, and each program then also
    # waits for the server to rebuild its keymap.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                            stderr=subprocess.DEVNULL)
    os.close(write)
    # Read up to the line end: Xvfb dies of SIGPIPE if the pipe closes early.
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    number = number.decode().strip()
    os.close(read)
    results = {"ours": [], "ref": []}
    try:
        commands = {
            "ours": [os.path.join(build, "zeph_netinstaller"), "--host=https://127.0.0.1:1/"],
            "ref": [os.path.join(build, "minimal_gtk_window")],
        }
        for _ in range(runs):
            for name, command in commands.items():
                env = program_env(tmp, DISPLAY=":" + number, NO_AT_BRIDGE="1")
                out = subprocess.run([os.path.join(build, "window_startup_benchmark"), *command],
                                     env=env, capture_output=True, text=True)
                if out.returncode != 0:
                    sys.exit(f"window start-up of {name} failed: {out.stderr}")
                results[name].append(tuple(float(v) for v in out.stdout.split()))
    finally:
        xvfb.terminate()
        xvfb.wait()
    median = lambda rows, i: sorted(r[i] for r in rows)[len(rows) // 2]
    return {name: tuple(median(rows, i) for i in range(3)) for name, rows in results.items()}


def start_demo(tmp, name, *extra):
    """The demo server in tmp/name; its https URL."""
    port_file = os.path.join(tmp, name + ".port")
    process = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "demo_server.py"),
                                "--dir", os.path.join(tmp, name), "--port-file", port_file,
                                *extra])
    wait_for_file(port_file, seconds=600)
    return process, "https://127.0.0.1:%s/" % open(port_file).read()


def whole_installations(build, sizes, runs, transfer_alone=False):
    """Rows for a whole installation of a signed package of each size from
    nginx, beside curl -o and openssl dgst of the same package."""
    program = os.path.join(build, "zeph_netinstaller")
    # Memory-backed when the machine has it, so the disk's write-back does not
    # drown the figures; both sides write there.
    shm = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    tmp = tempfile.mkdtemp(prefix="zeph_bench_", dir=shm)
    os.chmod(tmp, 0o755)  # nginx's workers may run as another user.
    rows = []
    try:
        for mib in sizes:
            nginx_port = free_port()
            demo, demo_url = start_demo(tmp, f"demo{mib}", "--package-mib", str(mib),
                                        "--package-base", f"https://127.0.0.1:{nginx_port}/")
            www = os.path.join(tmp, f"demo{mib}")
            nginx_tmp = os.path.join(tmp, f"nginx{mib}")
            os.makedirs(nginx_tmp)
            processes = [demo]
            try:
                processes.append(start_nginx(nginx_tmp, nginx_port, www,
                                             os.path.join(www, "server.pem"),
                                             os.path.join(www, "server.key")))
                ca = os.path.join(www, "demo_ca.pem")
                target = os.path.join(tmp, "curl.bin")
                ours, pair, alone = [], [], []
                for _ in range(runs):
                    ours.append(measure([program, "--unattended", "--host=" + demo_url],
                                        program_env(tmp, SSL_CERT_FILE=ca)))
                    fetch = measure(["curl", "-s", "--cacert", ca, "-o", target,
                                     f"https://127.0.0.1:{nginx_port}/zeph_demo_setup.exe"])
                    digest = measure(["openssl", "dgst", "-sha256", target])
                    os.remove(target)
                    pair.append((fetch[0] + digest[0], fetch[1] + digest[1],
                                 max(fetch[2], digest[2]), fetch[3] or digest[3]))
                    if transfer_alone:
                        alone.append(measure(["curl", "-s", "--cacert", ca, "-o", "/dev/null",
                                              f"https://127.0.0.1:{nginx_port}/zeph_demo_setup.exe"]))
                rows.append((f"installation {mib} MiB (nginx)", median_of(ours),
                             median_of(pair)))
                if transfer_alone:
                    rows.append((f"  curl -o /dev/null {mib} MiB", median_of(alone),
                                 median_of(pair)))
            finally:
                for process in reversed(processes):
                    process.terminate()
                    process.wait()
                shutil.rmtree(www, ignore_errors=True)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return rows


def limited_link_rows(build, sizes, runs, mbit):
    """The installation rows measured again inside a network namespace whose
    loopback passes |mbit| Mbit/s."""
    # The loopback's 64 KiB packets would overflow the bucket: 1500 first.
    setup = (f"ip link set lo mtu 1500 up && tc qdisc add dev lo root tbf rate {mbit}mbit "
             f"burst 256kb latency 100ms && exec \"$0\" \"$@\"")
    out = subprocess.run(["unshare", "-n", "sh", "-c", setup, sys.executable,
                          os.path.abspath(__file__), build, "--sizes",
                          ",".join(str(mib) for mib in sizes), "--runs", str(runs),
                          "--installations-only"],
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("the rate-limited run failed: " + out.stderr[-2000:])
    return [line for line in out.stdout.splitlines() if line.strip()]


def print_rows(rows):
    print(f"{'case':32} {'wall s':>8} {'CPU s':>8} {'RSS MiB':>8} | {'ref wall':>8} "
          f"{'ref CPU':>8} {'ref RSS':>8} | {'wall x':>6} {'CPU x':>6}  ok")
    for label, ours, ref in rows:
        ok = "yes" if ours[3] == 0 and ref[3] == 0 else "FAILED"
        print(f"{label:32} {ours[0]:8.3f} {ours[1]:8.3f} {ours[2]:8.1f} | {ref[0]:8.3f} "
              f"{ref[1]:8.3f} {ref[2]:8.1f} | {ours[0] / max(ref[0], 1e-9):6.2f} "
              f"{ours[1] / max(ref[1], 1e-9):6.2f}  {ok}")


def quit_times(build, tmp, runs):
    """Seconds from each quit signal to the end of a run waiting on a silent
    server, --runs times per signal."""
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(64)
    url = "https://127.0.0.1:%d/" % silent.getsockname()[1]
    times = []
    try:
        for _ in range(runs):
            for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                env = program_env(tmp, TALVO_AU_ENABLE_LOGGING="1")
                log = os.path.join(env["XDG_STATE_HOME"], "talvo", "zeph_autoupdate.log")
                process = subprocess.Popen(
                    [os.path.join(build, "zeph_netinstaller"), "--unattended", "--host=" + url],
                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                    stdin=subprocess.DEVNULL)
                # Quit once the request waits for its answer.
                deadline = time.time() + 30
                while time.time() < deadline:
                    if os.path.exists(log) and "Sending request to" in open(log).read():
                        break
                    time.sleep(0.005)
                time.sleep(0.05)
                start = time.perf_counter()
                process.send_signal(signum)
                process.wait()
                times.append(time.perf_counter() - start)
    finally:
        silent.close()
    return sorted(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", default="256,1024")
    parser.add_argument("--link-mbit", type=int, default=0)
    parser.add_argument("--installations-only", action="store_true")
    args = parser.parse_args()
    sizes = [int(v) for v in args.sizes.split(",") if v]
    if args.installations_only:
        print_rows(whole_installations(os.path.abspath(args.build_dir), sizes, args.runs,
                                       transfer_alone=True))
        return
    if args.link_mbit:
        print(f"over a {args.link_mbit} Mbit/s loopback (reference: curl -o and openssl dgst; "
              "the curl -o /dev/null row is the transfer alone)")
        for line in limited_link_rows(os.path.abspath(args.build_dir), sizes, args.runs,
                                      args.link_mbit):
            print(line)
        return
    build = os.path.abspath(args.build_dir)
    program = os.path.join(build, "zeph_netinstaller")
    tmp = tempfile.mkdtemp(prefix="zeph_bench_")
    servers = []
    try:
        # The demo server makes the certificates and the signed demo package.
        demo = os.path.join(tmp, "demo")
        server, demo_url = start_demo(tmp, "demo")
        servers.append(server)
        ca = os.path.join(demo, "demo_ca.pem")
        script = os.path.join(tmp, "script.json")
        with open(script, "w") as f:
            f.write('{"none": [{"status": 200, "body": "<autoupdate/>"}]}')
        servers.append(subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "tests", "tools", "test_server.py"),
             "--port-file", os.path.join(tmp, "none.port"), "--cert",
             os.path.join(demo, "server.pem"), "--key", os.path.join(demo, "server.key"),
             "--script", script]))
        wait_for_file(os.path.join(tmp, "none.port"))
        none_url = "https://127.0.0.1:%s/script/none" % open(os.path.join(tmp, "none.port")).read()
        request = os.path.join(tmp, "request.xml")
        with open(request, "wb") as f:
            f.write(REQUEST)
        curl_post = ["curl", "-s", "--cacert", ca, "-X", "POST", "--data-binary", "@" + request]

        rows = whole_installations(build, sizes, args.runs)
        short_runs = args.runs * SHORT_RUNS_FACTOR
        ours, ref = [], []
        for _ in range(short_runs):
            run = measure([program, "--unattended", "--host=" + none_url],
                          program_env(tmp, SSL_CERT_FILE=ca))
            ours.append(run[:3] + (0 if run[3] == 2 else run[3],))  # 2: no update, as asked.
            ref.append(measure([*curl_post, none_url]))
        rows.append(("no-update check round trip", median_of(ours), median_of(ref)))

        package = os.path.join(tmp, "package.exe")
        def reference_install():
            post = measure([*curl_post, demo_url])
            fetch = measure(["curl", "-s", "--cacert", ca, "-o", package,
                             demo_url + "zeph_demo_setup.exe"])
            digest = measure(["openssl", "dgst", "-sha256", package])
            parts = (post, fetch, digest)
            return (sum(p[0] for p in parts), sum(p[1] for p in parts), max(p[2] for p in parts),
                    next((p[3] for p in parts if p[3]), 0))
        ours, ref = [], []
        for _ in range(short_runs):
            ours.append(measure([program, "--unattended", "--host=" + demo_url],
                                program_env(tmp, SSL_CERT_FILE=ca)))
            ref.append(reference_install())
        rows.append(("installation from demo server", median_of(ours), median_of(ref)))

        print_rows(rows)
        print("reference: for an installation from nginx, curl -o the package and openssl dgst "
              "-sha256; for the check, curl posting the request; for the demo server, both")

        quits = quit_times(build, tmp, args.runs)
        print()
        print(f"{'quit while the server is silent':32} median {quits[len(quits) // 2] * 1000:.1f} ms, "
              f"longest {quits[-1] * 1000:.1f} ms of {len(quits)} (SIGTERM, SIGINT, SIGHUP)")

        window = window_startup(build, tmp, short_runs)
        print()
        print(f"{'window start-up (ms)':32} {'mapped':>8} {'painted':>8} {'settled':>8} | "
              f"{'ref map':>8} {'ref pnt':>8} {'ref set':>8} | {'map x':>6}")
        ours, ref = window["ours"], window["ref"]
        print(f"{'installer window':32} {ours[0]:8.1f} {ours[1]:8.1f} {ours[2]:8.1f} | "
              f"{ref[0]:8.1f} {ref[1]:8.1f} {ref[2]:8.1f} | {ours[0] / max(ref[0], 1e-9):6.2f}")
        print("reference: a minimal GTK 3 program showing one window; mapped: its X map event, "
              "painted: the screen first changed, settled: it last changed before half a "
              "second of stillness")
    finally:
        for server in servers:
            server.terminate()
            server.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
