#!/usr/bin/env python3
"""HTTP server on 127.0.0.1 for the downloader tests and benchmark.

Usage: loopback_server.py ROOT   -- prints the chosen port on the first line.

  /files/NAME       the file ROOT/NAME (GET and HEAD)
  /slow/NAME        the same, one 51200-byte packet every 20 ms
  /nolength/NAME    the file without a Content-Length (ends by closing)
  /broken/NAME      announces the whole file, sends half, then closes
  /bigger/NAME      HEAD announces half the size, GET sends the whole file
  /hang             accepts and never answers
  anything else     404
"""
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = sys.argv[1]
PACKET = 51200
stop = threading.Event()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def target(self):
        parts = self.path.split("/", 2)
        if len(parts) != 3 or parts[1] not in ("files", "slow", "nolength", "broken", "bigger"):
            return None, None
        name = os.path.basename(parts[2])
        path = os.path.join(ROOT, name)
        return (parts[1], path) if os.path.isfile(path) else (None, None)

    def not_found(self):
        body = b"not found"
        self.send_response(404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self, head):
        if self.path == "/hang":
            stop.wait(600)
            return
        kind, path = self.target()
        if kind is None:
            return self.not_found()
        size = os.path.getsize(path)
        self.send_response(200)
        if kind == "nolength":
            self.send_header("Connection", "close")
            self.close_connection = True
        elif kind == "bigger" and head:
            self.send_header("Content-Length", str(size // 2))
        elif kind == "bigger":
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        if head:
            return
        with open(path, "rb") as f:
            if kind == "broken":
                self.wfile.write(f.read(size // 2))
                self.wfile.flush()
                self.close_connection = True
                return
            while True:
                chunk = f.read(PACKET if kind == "slow" else 1 << 20)
                if not chunk:
                    break
                try:
                    self.wfile.write(chunk)
                except (BrokenPipeError, ConnectionResetError):
                    return
                if kind == "slow":
                    self.wfile.flush()
                    time.sleep(0.02)

    def do_GET(self):
        self.handle_any(False)

    def do_HEAD(self):
        self.handle_any(True)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # clients that cancel midway are part of the tests


def exit_with_parent():
    # The test keeps our standard input open; when it ends, however it ends,
    # the server goes too.
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=exit_with_parent, daemon=True).start()
server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
try:
    server.serve_forever()
finally:
    stop.set()
