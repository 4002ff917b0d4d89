#!/usr/bin/env python3
"""The update website of the tests: serves a folder over HTTPS (and, for the redirect cases, a
second folder over plain HTTP) on 127.0.0.1, on ports the system chooses.

Routes (a JSON file) answer a path with a redirect instead of a file:
    {"/app/latest.json": {"status": 302, "location": "{http}/app/latest.json"}}
where "{https}" and "{http}" stand for the two servers' base addresses and "{port}" for the
HTTPS server's port. A route may also give
"status" alone (an error page) or "hold" seconds (an answer that starts after that long).

Once both servers listen, one line goes to standard output and is flushed (and, with --ready,
into that file, which appears whole):
    https=https://127.0.0.1:PORT http=http://127.0.0.1:PORT
Each request is logged on standard error, and with --log also appended to that file as
"SERVER METHOD PATH" (SERVER is https or http). The servers run until the process is stopped
or the process that started it has gone.

Usage: update_https_server.py --root DIR --cert server.pem --key server-key.pem
                              [--plain-root DIR] [--routes routes.json] [--log FILE]
                              [--ready FILE]
"""

import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time


def make_handler(name, root, routes, bases, log):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def parse_request(self):
            ok = super().parse_request()
            if ok and log:
                with open(log, "a", encoding="utf-8") as f:
                    f.write("%s %s %s\n" % (name, self.command, self.path))
            return ok

        def log_message(self, fmt, *args):
            sys.stderr.write("%s\n" % (fmt % args))

        def _route(self):
            route = routes.get(self.path.split("?", 1)[0])
            if route is None:
                return False
            time.sleep(float(route.get("hold", 0)))
            status = int(route.get("status", 200))
            if "location" in route:
                location = route["location"]
                for name, base in bases.items():
                    location = location.replace("{%s}" % name, base)
                self.send_response(status)
                self.send_header("Location", location)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return True
            if status != 200:
                body = b"<html><body>error</body></html>"
                self.send_response(status)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)
                return True
            return False

        def do_GET(self):
            if not self._route():
                super().do_GET()

        def do_HEAD(self):
            if not self._route():
                super().do_HEAD()

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--plain-root")
    parser.add_argument("--routes")
    parser.add_argument("--log")
    parser.add_argument("--ready")
    args = parser.parse_args()

    routes = {}
    if args.routes:
        with open(args.routes, encoding="utf-8") as f:
            routes = json.load(f)

    bases = {}
    secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), None)
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), None)
    bases["https"] = "https://127.0.0.1:%d" % secure.server_address[1]
    bases["http"] = "http://127.0.0.1:%d" % plain.server_address[1]
    bases["port"] = "%d" % secure.server_address[1]

    secure.RequestHandlerClass = make_handler("https", os.path.abspath(args.root), routes, bases, args.log)
    plain.RequestHandlerClass = make_handler("http", os.path.abspath(args.plain_root or args.root), {}, bases, args.log)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)

    for server in (secure, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()

    line = "https=%s http=%s" % (bases["https"], bases["http"])
    print(line, flush=True)
    if args.ready:
        with open(args.ready + ".part", "w", encoding="utf-8") as f:
            f.write(line + "\n")
        os.replace(args.ready + ".part", args.ready)

    # Until stopped, or until the test that started it has gone.
    parent = os.getppid()
    try:
        while os.getppid() == parent:
            time.sleep(0.2)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
