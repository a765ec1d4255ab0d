#!/usr/bin/env python3
"""A demo autoupdate server for trying the installer on one machine.

Usage: demo_server.py --dir DIR [--port-file FILE] [--package-mib N]
                      [--package-base URL]

Makes, in DIR, a demo certificate authority (DIR/demo_ca.pem), a server
certificate for 127.0.0.1 and a demo package signed as "Talvo Software AS",
then serves on a free loopback port over HTTPS: any POST gets the update
answer that offers the package, GET /zeph_demo_setup.exe the package. The
package, run by the installer, says on its terminal what it was asked to
do and exits 0. Writes the port to FILE (or stdout) once it serves.
Trust DIR/demo_ca.pem (SSL_CERT_FILE) for this run only.

For benchmarks, --package-mib pads the package with N MiB of random bytes
before it is signed, and --package-base makes the answer send the download
to another server that serves DIR (for example nginx, with DIR/server.pem).
"""
import argparse
import hashlib
import http.server
import os
import ssl
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
from make_test_packages import make_pe  # noqa: E402

DEMO_SCRIPT = (
    b"'\n"
    b"all=no; default=no\n"
    b'for a in "$@"; do case "$a" in --system-level) all=yes;; '
    b"--make-vazedu-default) default=yes;; esac; done\n"
    b'echo "Talvo Zeph demo installer: for all users: $all; default browser: $default"\n'
    b'[ -n "$TALVO_DEMO_REPORT" ] && echo "all=$all default=$default" > "$TALVO_DEMO_REPORT"\n'
    b"exit 0\n")


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def write_padded(path, content, mib):
    with open(path, "wb") as f:
        f.write(content)
        for _ in range(mib):
            f.write(os.urandom(1024 * 1024))


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1024 * 1024), b""):
            digest.update(chunk)
    return digest.hexdigest()


def make_material(d, mib=0):
    p = lambda name: os.path.join(d, name)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("ca.key"), "-out",
            p("demo_ca.pem"), "-days", "2", "-subj", "/CN=Talvo Zeph Demo CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    with open(p("ext.cnf"), "w") as f:
        f.write("[server]\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n"
                "[codesign]\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    for name, subject, section in (("server", "/CN=127.0.0.1", "server"),
                                   ("signer", "/CN=Talvo Software AS", "codesign")):
        openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", p(name + ".key"),
                "-out", p(name + ".csr"), "-subj", subject)
        openssl("x509", "-req", "-in", p(name + ".csr"), "-CA", p("demo_ca.pem"), "-CAkey",
                p("ca.key"), "-set_serial", str(abs(hash(name)) % 100000 + 2), "-days", "2",
                "-out", p(name + ".pem"), "-extfile", p("ext.cnf"), "-extensions", section)
    write_padded(p("unsigned.exe"), make_pe(DEMO_SCRIPT), mib)
    subprocess.run(["osslsigncode", "sign", "-certs", p("signer.pem"), "-key", p("signer.key"),
                    "-n", "Talvo Zeph", "-h", "sha256", "-in", p("unsigned.exe"), "-out",
                    p("zeph_demo_setup.exe")], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    os.remove(p("unsigned.exe"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--port-file")
    parser.add_argument("--package-mib", type=int, default=0)
    parser.add_argument("--package-base")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    make_material(args.dir, args.package_mib)
    package_path = os.path.join(args.dir, "zeph_demo_setup.exe")
    package_size, package_sha256 = os.path.getsize(package_path), sha256_of(package_path)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body leave in separate writes; with Nagle on, the body
        # waits for the client's delayed ACK (40 ms on Linux).
        disable_nagle_algorithm = True

        def log_message(self, fmt, *values):
            pass

        def send(self, status, body, kind):
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length") or 0))
            base = args.package_base or "https://127.0.0.1:%d/" % self.server.server_port
            url = base + "zeph_demo_setup.exe"
            mirror = 'size="%d" checksum="%s" filename="zeph_demo_setup.exe"' % (
                package_size, package_sha256)
            answer = ("<?xml version=\"1.0\"?><autoupdate><product><files>"
                      "<name>Talvo Zeph</name><version>1.2.3.4</version><download>"
                      "<primary %s>%s</primary><fallback %s>%s</fallback></download>"
                      "</files></product></autoupdate>" % (mirror, url, mirror, url))
            self.send(200, answer.encode(), "text/xml")

        def do_GET(self):
            if self.path.split("?")[0] == "/zeph_demo_setup.exe":
                with open(package_path, "rb") as f:
                    self.send(200, f.read(), "application/octet-stream")
            else:
                self.send(404, b"not here", "text/plain")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(args.dir, "server.pem"), os.path.join(args.dir, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    port = str(server.server_port)
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(port)
        os.rename(args.port_file + ".tmp", args.port_file)
    else:
        print(port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
