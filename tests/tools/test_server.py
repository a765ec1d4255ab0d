#!/usr/bin/env python3
"""Loopback HTTP(S) server for the tests.

Paths:
  /echo                     200 with a JSON description of the request
  /status/CODE              that status
  /redirect/CODE/N          N redirects with CODE, the last to /echo
  /bytes/N                  N bytes, byte ranges answered with 206
  /files/NAME               a file of --files-dir, byte ranges answered with 206;
                            ?drop=OFFSET closes the connection once the bytes
                            before OFFSET are sent, ?stall=OFFSET sends nothing
                            more from there (each once per path, so that a
                            resume succeeds), ?corrupt=OFFSET flips that byte,
                            ?norange=1 ignores Range and sends it whole
  /loop                     a redirect to itself
  /norange/N                N bytes, always whole with 200, whatever the Range
  /always206/N              N bytes, always whole but with 206
  /stall/N                  N bytes of a longer body, then nothing
  /drop/N                   N bytes of a longer body, then the connection closes
  /trickle/N/MS[/SIZE]      N pieces of SIZE bytes (default 1), one every MS
                            milliseconds
  /script/NAME              the next answer scripted for NAME in --script
                            (a JSON object NAME -> list of {status, body,
                            headers}); the last answer repeats
Every request is appended to --record as one JSON line.
"""
import argparse
import json
import os
import re
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ARGS = None
LOCK = threading.Lock()
SCRIPT_POSITIONS = {}
FAULTS_DONE = set()


def pattern_bytes(start, end):
    return bytes((i % 251) for i in range(start, end))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes; with Nagle on, the body
    # waits for the client's delayed ACK (40 ms on Linux) on every answer.
    disable_nagle_algorithm = True

    def log_message(self, fmt, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def record(self, body):
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
        }
        if ARGS.record:
            with LOCK, open(ARGS.record, "a") as out:
                out.write(json.dumps(entry) + "\n")
        return entry

    def send(self, status, body=b"", headers=None):
        self.send_response(status)
        headers = dict(headers or {})
        for name, value in headers.items():
            # A script's header text goes out as its UTF-8 bytes.
            self.send_header(name, value.encode("utf-8").decode("latin-1"))
        if "Content-Length" not in headers:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def send_ranged(self, data, cut=None, stall=False):
        """Sends |data| or the asked range of it; with |cut| (an offset into
        |data|), only the bytes before it, then the connection closes or,
        with |stall|, stays silent."""
        match = re.match(r"bytes=(\d+)-(\d*)$", self.headers.get("Range", ""))
        start, end, status, headers = 0, len(data), 200, {}
        if match:
            start = int(match.group(1))
            end = min(int(match.group(2)) + 1 if match.group(2) else len(data), len(data))
            if start >= len(data):
                self.send(416, b"", {"Content-Range": "bytes */%d" % len(data)})
                return
            status = 206
            headers = {"Content-Range": "bytes %d-%d/%d" % (start, end - 1, len(data))}
        with LOCK:
            fault = cut is not None and start <= cut < end and self.path not in FAULTS_DONE
            if fault:
                FAULTS_DONE.add(self.path)
        if not fault:
            self.send(status, data[start:end], headers)
            return
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(end - start))
        self.end_headers()
        self.wfile.write(data[start:cut])
        self.wfile.flush()
        if stall:
            time.sleep(600)
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def handle_any(self):
        body = self.read_body()
        entry = self.record(body)
        parts = self.path.split("?")[0].strip("/").split("/")
        kind = parts[0]
        if kind == "echo":
            self.send(200, json.dumps(entry).encode(), {"Content-Type": "application/json"})
        elif kind == "status":
            code = int(parts[1])
            self.send(code, ("status %d" % code).encode())
        elif kind == "redirect":
            code, left = int(parts[1]), int(parts[2])
            if left <= 0:
                self.send(200, json.dumps(entry).encode(), {"Content-Type": "application/json"})
                return
            target = "/redirect/%d/%d" % (code, left - 1) if left > 1 else "/echo"
            self.send(code, b"", {"Location": target})
        elif kind == "bytes":
            self.send_ranged(pattern_bytes(0, int(parts[1])))
        elif kind == "norange":
            self.send(200, pattern_bytes(0, int(parts[1])))
        elif kind == "always206":
            count = int(parts[1])
            self.send(206, pattern_bytes(0, count),
                      {"Content-Range": "bytes 0-%d/%d" % (count - 1, count)})
        elif kind == "files":
            path = os.path.join(ARGS.files_dir, os.path.basename(parts[1]))
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                self.send(404, b"no such file")
                return
            query = dict(q.split("=", 1) for q in self.path.partition("?")[2].split("&") if "=" in q)
            if "corrupt" in query:
                at = int(query["corrupt"])
                data = data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:]
            if "norange" in query:
                self.send(200, data)
            elif "drop" in query:
                self.send_ranged(data, cut=int(query["drop"]))
            elif "stall" in query:
                self.send_ranged(data, cut=int(query["stall"]), stall=True)
            else:
                self.send_ranged(data)
        elif kind == "loop":
            self.send(302, b"", {"Location": self.path})
        elif kind in ("stall", "drop"):
            count = int(parts[1])
            self.send_response(200)
            self.send_header("Content-Length", str(count * 2))
            self.end_headers()
            self.wfile.write(pattern_bytes(0, count))
            self.wfile.flush()
            if kind == "drop":
                self.connection.shutdown(socket.SHUT_RDWR)
                self.close_connection = True
                return
            time.sleep(600)
        elif kind == "trickle":
            count, interval = int(parts[1]), int(parts[2]) / 1000.0
            size = int(parts[3]) if len(parts) > 3 else 1
            self.send_response(200)
            self.send_header("Content-Length", str(count * size))
            self.end_headers()
            for i in range(count):
                self.wfile.write(pattern_bytes(i * size, (i + 1) * size))
                self.wfile.flush()
                time.sleep(interval)
        elif kind == "script":
            name = parts[1]
            with LOCK:
                with open(ARGS.script) as f:
                    answers = json.load(f).get(name, [])
                position = SCRIPT_POSITIONS.get(name, 0)
                SCRIPT_POSITIONS[name] = position + 1
            if not answers:
                self.send(404, b"nothing scripted")
                return
            answer = answers[min(position, len(answers) - 1)]
            self.send(answer.get("status", 200), answer.get("body", "").encode("latin-1"),
                      answer.get("headers"))
        else:
            self.send(404, b"unknown path")

    do_GET = handle_any
    do_POST = handle_any
    do_HEAD = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def get_request(self):
        sock, address = super().get_request()
        if ARGS.cert:
            # The handshake runs on the handler's thread, not the accepting one.
            sock = CONTEXT.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        pass


def main():
    global ARGS, CONTEXT
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--record")
    parser.add_argument("--script")
    parser.add_argument("--files-dir", default=".")
    ARGS = parser.parse_args()
    CONTEXT = None
    if ARGS.cert:
        CONTEXT = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        CONTEXT.load_cert_chain(ARGS.cert, ARGS.key)
    server = Server(("127.0.0.1", 0), Handler)
    temp = ARGS.port_file + ".tmp"
    with open(temp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(temp, ARGS.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
