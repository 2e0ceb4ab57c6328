#!/usr/bin/env python3
"""A small web site for the update tests, on 127.0.0.1.

Serves one plain HTTP port and three HTTPS ports: one with a certificate of the test's CA
for 127.0.0.1, one self-signed (not trusted), one of the test's CA for another host name.
Prints "ports <http> <https> <untrusted> <wronghost>" once all listen. Every request is
appended to LOG as "<port> <path> <header>: <value> | ...".

  web_server.py LOG CERT KEY UNTRUSTED_CERT UNTRUSTED_KEY WRONGHOST_CERT WRONGHOST_KEY
"""
import http.server
import socketserver
import ssl
import sys
import threading
import time

LOG, CERT, KEY, UCERT, UKEY, WCERT, WKEY = sys.argv[1:8]
EXECUTABLE = b"MZ\x90\x00\x03\x00\x00\x00" + b"stand-in updater" * 64
log_lock = threading.Lock()
ports = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.answer(302, b"<html>moved</html>", [("Location", location)])

    def do_GET(self):
        with log_lock, open(LOG, "a") as log:
            headers = " | ".join(f"{k}: {v}" for k, v in self.headers.items())
            log.write(f"{self.server.server_address[1]} {self.path} {headers}\n")
        path = self.path
        # "/<kind>-site/..." is a whole site that answers every path as "/<kind>" does.
        first = path.split("/")[1]
        if first.endswith("-site"):
            path = "/" + first[: -len("-site")]
        if path in ("/mz", "/update/Atualizacao/tavlin%20Empresa/tavlinAtualizador.exe"):
            self.answer(200, EXECUTABLE, [("Content-Type", "application/octet-stream")])
        elif path in ("/", "/html"):
            self.answer(200, b"<html><body>Servico indisponivel</body></html>", [("Content-Type", "text/html")])
        elif path == "/empty":
            self.answer(200)
        elif path == "/redirect-https":
            self.redirect(f"https://127.0.0.1:{ports['https']}/mz")
        elif path == "/redirect-http":
            self.redirect(f"http://127.0.0.1:{ports['http']}/mz")
        elif path.startswith("/hops/"):
            left = int(path.split("/")[2])
            if left == 0:
                self.answer(200, EXECUTABLE)
            else:
                self.redirect(f"https://127.0.0.1:{ports['https']}/hops/{left - 1}")
        elif path == "/short":
            # Announces more than it sends, then closes: an incomplete body.
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(EXECUTABLE[:100])
            self.wfile.flush()
            self.close_connection = True
        elif path == "/stall":
            # Starts an executable and then goes silent for far longer than the time-out.
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"MZ")
            self.wfile.flush()
            time.sleep(120)
            self.close_connection = True
        else:
            self.answer(404, b"<html><body>404 Not Found</body></html>", [("Content-Type", "text/html")])


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(name, cert=None, key=None):
    server = Server(("127.0.0.1", 0), Handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    ports[name] = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()


serve("http")
serve("https", CERT, KEY)
serve("untrusted", UCERT, UKEY)
serve("wronghost", WCERT, WKEY)
print(f"ports {ports['http']} {ports['https']} {ports['untrusted']} {ports['wronghost']}", flush=True)
try:
    sys.stdin.read()  # ends when the test closes our input
finally:
    sys.exit(0)
