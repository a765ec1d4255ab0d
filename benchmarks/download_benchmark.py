#!/usr/bin/env python3
"""Download + verify through the preparer beside curl + openssl dgst.

Usage: download_benchmark.py BUILD_DIR [--sizes 256,1024]

Serves packages of the given sizes (MiB) from nginx over TLS on a loopback
port, then for each size downloads and verifies it once with the program's
preparer and once with `curl -o file` followed by `openssl dgst -sha256 file`,
and prints wall time, CPU time and peak RSS of each. A last row resumes a
package from 50 % and shows the bytes moved beside a fresh download.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import tempfile

from bench_util import free_port, measure, start_nginx


def write_package(path, mib):
    digest = hashlib.sha256()
    with open(path, "wb") as f:
        for _ in range(mib):
            chunk = os.urandom(1024 * 1024)
            digest.update(chunk)
            f.write(chunk)
    return digest.hexdigest()


def last_moved(tmp):
    with open(os.path.join(tmp, "access.log")) as f:
        return int(f.read().split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--sizes", default="256,1024")
    args = parser.parse_args()
    driver = os.path.abspath(os.path.join(args.build_dir, "download_benchmark"))
    # Memory-backed when the machine has it, so the disk's write-back does not
    # drown the figures; both sides write to the same place.
    shm = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
    tmp = tempfile.mkdtemp(prefix="zeph_bench_", dir=shm)
    os.chmod(tmp, 0o755)  # nginx's workers may run as another user.
    www = os.path.join(tmp, "www")
    os.makedirs(www)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", f"{tmp}/key.pem", "-out", f"{tmp}/cert.pem"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port = free_port()
    nginx = start_nginx(tmp, port, www, f"{tmp}/cert.pem", f"{tmp}/key.pem")
    env = dict(os.environ, SSL_CERT_FILE=f"{tmp}/cert.pem")
    rows = []
    try:
        for mib in [int(s) for s in args.sizes.split(",")]:
            name = f"pkg-{mib}.bin"
            checksum = write_package(os.path.join(www, name), mib)
            url = f"https://127.0.0.1:{port}/{name}"
            size = str(mib * 1024 * 1024)
            out = os.path.join(tmp, "dl")
            shutil.rmtree(out, ignore_errors=True)
            ours = measure([driver, url, size, checksum, out], env)
            fresh_moved = last_moved(tmp)
            target = os.path.join(tmp, "curl.bin")
            fetch = measure(["curl", "-s", "--cacert", f"{tmp}/cert.pem", "-o", target, url])
            dgst = measure(["openssl", "dgst", "-sha256", target])
            pair = (fetch[0] + dgst[0], fetch[1] + dgst[1], max(fetch[2], dgst[2]),
                    fetch[3] or dgst[3])
            os.remove(target)
            rows.append((f"{mib} MiB download+verify", ours, pair))

            # Resume from 50 %: the first half is on disk already.
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            half = mib * 1024 * 1024 // 2
            with open(os.path.join(www, name), "rb") as src, \
                    open(os.path.join(out, "1.0_package.exe"), "wb") as dst:
                dst.write(src.read(half))
            resumed = measure([driver, url, size, checksum, out], env)
            rows.append((f"{mib} MiB resume from 50%", resumed, ours,
                         last_moved(tmp), fresh_moved))
            shutil.rmtree(out, ignore_errors=True)
            os.remove(os.path.join(www, name))
    finally:
        nginx.terminate()
        nginx.wait()
        shutil.rmtree(tmp, ignore_errors=True)

    print(f"{'case':28} {'wall s':>8} {'CPU s':>8} {'RSS MiB':>8} | {'ref wall':>8} "
          f"{'ref CPU':>8} {'ref RSS':>8} | {'wall x':>6} {'CPU x':>6}  ok")
    for row in rows:
        label, ours, ref = row[0], row[1], row[2]
        ok = "yes" if ours[3] == 0 and ref[3] == 0 else "FAILED"
        line = (f"{label:28} {ours[0]:8.2f} {ours[1]:8.2f} {ours[2]:8.1f} | {ref[0]:8.2f} "
                f"{ref[1]:8.2f} {ref[2]:8.1f} | {ours[0] / ref[0]:6.2f} {ours[1] / max(ref[1], 1e-9):6.2f}  {ok}")
        if len(row) == 5:
            line += f"  moved {row[3] / 2**20:.0f} MiB of a fresh {row[4] / 2**20:.0f} MiB"
        print(line)
    print("reference: curl -o file && openssl dgst -sha256 file; "
          "for a resume, the fresh download through the preparer")


if __name__ == "__main__":
    main()
