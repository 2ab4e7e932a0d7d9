#!/usr/bin/env python3
"""HTTP server on 127.0.0.1 for the downloader tests and benchmark.

Usage: loopback_server.py ROOT   -- prints the chosen port on the first line.

  /files/NAME       the file ROOT/NAME (GET and HEAD)
  /slow/NAME        the same, one 51200-byte packet every 20 ms
  /nolength/NAME    the file without a Content-Length (ends by closing)
  /broken/NAME      announces the whole file, sends half, then closes
  /bigger/NAME      HEAD announces half the size, GET sends the whole file
  /announce/N/NAME  HEAD announces N bytes, GET sends the file without a length
  /cutshort/NAME    HEAD announces the file, GET sends its first 1000 bytes
                    without a length and closes
  /huge/NAME        HEAD and GET announce 2**50 bytes, GET sends the file, closes
  /trickle/NAME     the file, one byte every 50 ms
  /redirect/URL     302 to URL (percent-encoded in the path)
  /hang, /hang/...  accepts and never answers
  /error500/...     answers 500
  /hanghead/NAME    GET as /files/NAME, HEAD never answers
Paths are percent-decoded, so names may hold blanks and other characters.
  anything else     404
"""
import os
import sys
import urllib.parse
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

    KINDS = ("files", "slow", "nolength", "broken", "bigger", "announce", "cutshort", "huge", "trickle")

    def target(self):
        parts = self.path.split("/", 2)
        if len(parts) != 3 or parts[1] not in self.KINDS:
            return None, None
        rest = urllib.parse.unquote(parts[2])
        if parts[1] == "announce":
            announced, _, rest = rest.partition("/")
            self.announced = int(announced)
        name = os.path.basename(rest)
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
        if self.path == "/hang" or self.path.startswith("/hang/"):
            stop.wait(600)
            return
        if self.path.startswith("/hanghead/"):
            if head:
                stop.wait(600)
                return
            self.path = "/files/" + self.path[len("/hanghead/"):]
        if self.path.startswith("/error500/"):
            body = b"server error"
            self.send_response(500)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
            return
        if self.path.startswith("/redirect/"):
            self.send_response(302)
            self.send_header("Location", urllib.parse.unquote(self.path[len("/redirect/"):]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        kind, path = self.target()
        if kind is None:
            return self.not_found()
        size = os.path.getsize(path)
        self.send_response(200)
        # What HEAD announces, and what GET announces (None: no length, the
        # end of the data is the end of the connection).
        announced = {"nolength": None, "bigger": size // 2, "announce": getattr(self, "announced", size),
                     "huge": 1 << 50}.get(kind, size)
        sent_length = {"nolength": None, "bigger": None, "announce": None, "cutshort": None,
                       "huge": 1 << 50}.get(kind, size)
        length = announced if head else sent_length
        if length is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        if head:
            return
        with open(path, "rb") as f:
            if kind in ("broken", "cutshort", "huge"):
                try:
                    self.wfile.write(f.read(1000 if kind == "cutshort" else size // 2 if kind == "broken" else size))
                    self.wfile.flush()
                except (BrokenPipeError, ConnectionResetError):
                    pass
                self.close_connection = True
                return
            step = {"slow": PACKET, "trickle": 1}.get(kind, 1 << 20)
            while True:
                chunk = f.read(step)
                if not chunk:
                    break
                try:
                    self.wfile.write(chunk)
                    if kind in ("slow", "trickle"):
                        self.wfile.flush()
                except (BrokenPipeError, ConnectionResetError):
                    return
                if kind == "slow":
                    time.sleep(0.02)
                elif kind == "trickle":
                    time.sleep(0.05)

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
# KOVRA_LOOPBACK_TLS=CERT:KEY serves https with that certificate instead.
if os.environ.get("KOVRA_LOOPBACK_TLS"):
    import ssl
    cert, key = os.environ["KOVRA_LOOPBACK_TLS"].split(":", 1)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
try:
    server.serve_forever()
finally:
    stop.set()
