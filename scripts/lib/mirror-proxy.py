#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The only way out of scripts/trial/try-fresh.sh's network namespace: a forward
HTTP proxy that passes requests for one mirror and refuses everything else.

  mirror-proxy.py serve SOCKET URI    on this machine: listens on the Unix
                                      socket SOCKET and forwards requests for
                                      URI's host and port, nothing else
  mirror-proxy.py bridge PORT SOCKET  inside the namespace: listens on
                                      the loopback, PORT, and passes each
                                      connection on to SOCKET
  mirror-proxy.py address PORT        prints the proxy address the bridge
                                      on PORT gives apt and debootstrap

apt and debootstrap inside use the bridge (loopback, PORT) as their proxy. Each
plain request gets a connection of its own (Connection: close); https goes
through CONNECT. On SIGTERM, serve prints what it passed and refused.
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


class Proxy:
    def __init__(self, uri):
        parts = urlsplit(uri)
        default = 443 if parts.scheme == "https" else 80
        self.allowed = (parts.hostname.lower(), parts.port or default)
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
        if method == "CONNECT":
            host, _, port = target.rpartition(":")
            where = (host.lower(), int(port) if port.isdigit() else 0)
        else:
            parts = urlsplit(target)
            if parts.scheme != "http" or not parts.hostname:
                self.refuse(conn, f"{method} {target[:200]}")
                return
            where = (parts.hostname.lower(), parts.port or 80)
        if where != self.allowed:
            self.refuse(conn, f"{method} {target[:200]}")
            return
        try:
            upstream = socket.create_connection(where, timeout=60)
        except OSError as error:
            self.count(False, f"{method} {target[:200]} ({error})")
            conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            conn.close()
            return
        upstream.settimeout(IDLE_SECONDS)
        self.count(True)
        if method == "CONNECT":
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            join(conn, upstream, rest)
            return
        # One request on this connection: the path alone, and no keep-alive.
        path = parts.path or "/"
        if parts.query:
            path += "?" + parts.query
        headers = [h for h in lines[1:]
                   if h.split(":", 1)[0].strip().lower()
                   not in ("connection", "proxy-connection", "keep-alive")]
        request = "\r\n".join([f"{method} {path} {version}", *headers, "Connection: close", "", ""])
        join(conn, upstream, request.encode("latin-1") + rest)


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


# The bridge listens on the namespace's loopback only.
BRIDGE_HOST = "127.0.0.1"


def bridge_address(port):
    return f"http://{BRIDGE_HOST}:{port}"


def bridge(port, path):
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
    listener.bind((BRIDGE_HOST, port))
    listener.listen(64)
    serve_forever(listener, handle)


def main(argv):
    if len(argv) == 4 and argv[1] == "serve":
        serve(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "bridge" and argv[2].isdigit():
        bridge(int(argv[2]), argv[3])
    elif len(argv) == 3 and argv[1] == "address" and argv[2].isdigit():
        print(bridge_address(int(argv[2])))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
