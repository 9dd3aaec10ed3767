#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The only way out of scripts/trial/try-fresh.sh's network namespace: a
forwarder to one mirror, the one the machine's apt sources name, that refuses
everything else. Inside, the mirror's name stands for the namespace's
loopback (its hosts file), so debootstrap and apt fetch from the mirror as its
URI names it, with no proxy set.

  mirror-proxy.py serve SOCKET URI    on this machine: listens on the Unix
                                      socket SOCKET and passes each request
                                      for URI's host on to it, nothing else
                                      (https: the connection as it is, to
                                      URI's host and port)
  mirror-proxy.py bridge URI SOCKET   inside the namespace: listens on the
                                      loopback at URI's port and passes each
                                      connection on to SOCKET
  mirror-proxy.py where URI           prints URI's host and port

Each plain request gets a connection of its own (Connection: close). On
SIGTERM, serve prints what it passed and refused.
"""

import os
import signal
import socket
import sys
import threading
from urllib.parse import urlsplit

HEAD_LIMIT = 64 * 1024
IDLE_SECONDS = 300


def pipe(source, sink):
    """Copies until source ends, then ends sink's sending side."""
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    try:
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def join(a, b, first=b""):
    """Copies both ways until both sides are done; `first` goes to b first."""
    try:
        if first:
            b.sendall(first)
        back = threading.Thread(target=pipe, args=(b, a), daemon=True)
        back.start()
        pipe(a, b)
        back.join()
    finally:
        a.close()
        b.close()


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk or len(data) > HEAD_LIMIT:
            return None, b""
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), rest


def where(uri):
    """The host and port of uri, as a connection to it names them."""
    parts = urlsplit(uri)
    return parts.hostname.lower(), parts.port or (443 if parts.scheme == "https" else 80)


class Proxy:
    def __init__(self, uri):
        self.allowed = where(uri)
        self.tls = urlsplit(uri).scheme == "https"
        self.lock = threading.Lock()
        self.passed = 0
        self.refused = []

    def count(self, passed, what=""):
        with self.lock:
            if passed:
                self.passed += 1
            else:
                self.refused.append(what)
                print(f"mirror-proxy: refused {what}", file=sys.stderr, flush=True)

    def refuse(self, conn, what):
        self.count(False, what)
        conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        conn.close()

    def handle(self, conn):
        conn.settimeout(IDLE_SECONDS)
        if self.tls:
            # The mirror's own TLS, end to end: only its host and port are
            # ever reached, and the client checks the certificate.
            self.forward(conn, "TLS", b"")
            return
        head, rest = read_head(conn)
        if head is None:
            conn.close()
            return
        lines = head.split("\r\n")
        try:
            method, target, version = lines[0].split(" ")
        except ValueError:
            self.refuse(conn, repr(lines[0][:200]))
            return
        hosts = [h.split(":", 1)[1].strip() for h in lines[1:]
                 if h.split(":", 1)[0].strip().lower() == "host"]
        name, _, port = hosts[0].partition(":") if len(hosts) == 1 else ("", "", "")
        asked = (name.lower(), int(port) if port.isdigit() else 80)
        # A request for the mirror names it by its path alone, and the
        # mirror in its one Host line.
        if not target.startswith("/") or asked != self.allowed:
            self.refuse(conn, f"{method} {target[:200]} for {hosts[:1]}")
            return
        headers = [h for h in lines[1:]
                   if h.split(":", 1)[0].strip().lower()
                   not in ("connection", "proxy-connection", "keep-alive")]
        # One request on this connection, and no keep-alive.
        request = "\r\n".join([f"{method} {target} {version}", *headers, "Connection: close", "", ""])
        self.forward(conn, f"{method} {target[:200]}", request.encode("latin-1") + rest)

    def forward(self, conn, what, first):
        try:
            upstream = socket.create_connection(self.allowed, timeout=60)
        except OSError as error:
            self.count(False, f"{what} ({error})")
            if not self.tls:
                conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            conn.close()
            return
        upstream.settimeout(IDLE_SECONDS)
        self.count(True)
        join(conn, upstream, first)


def serve_forever(listener, handle):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handle, args=(conn,), daemon=True).start()


def serve(path, uri):
    proxy = Proxy(uri)

    def report(*_):
        print(f"mirror-proxy: {proxy.passed} connections to {proxy.allowed[0]}:{proxy.allowed[1]},"
              f" {len(proxy.refused)} refused", flush=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, report)
    signal.signal(signal.SIGINT, report)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    os.chmod(path, 0o600)
    listener.listen(64)
    serve_forever(listener, proxy.handle)


# The bridge listens on the namespace's loopback only, where the mirror's
# name leads inside.
BRIDGE_HOST = "127.0.0.1"


def bridge(uri, path):
    def handle(conn):
        out = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            out.connect(path)
        except OSError:
            conn.close()
            out.close()
            return
        join(conn, out)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((BRIDGE_HOST, where(uri)[1]))
    listener.listen(64)
    serve_forever(listener, handle)


def main(argv):
    if len(argv) == 4 and argv[1] == "serve":
        serve(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "bridge":
        bridge(argv[2], argv[3])
    elif len(argv) == 3 and argv[1] == "where":
        host, port = where(argv[2])
        print(host, port)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
