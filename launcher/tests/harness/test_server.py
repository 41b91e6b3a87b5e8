#!/usr/bin/env python3
"""Scriptable HTTP/1.1 (and HTTPS) test server for loopback tests.

Listens on 127.0.0.1 only and stops by itself after --lifetime seconds. Answers come from a
JSON script mapping a path (without query) to an answer, or to a list of answers used one
after another (the last one repeats). An answer may hold:
  status         HTTP status (200)
  headers        list of [name, value] pairs, sent in order (duplicates allowed)
  raw_headers    text written verbatim into the header block (e.g. "X-Lf: v\\n" for LF-only ends)
  body           body text
  size           a generated body of that many bytes (byte i is i % 251); honours Range
  file           a file sent as the body; honours Range
  delay          seconds to wait before answering
  stall          true: read the request, then never answer (until the client gives up)
  stall_after    with file or size: send the headers and that many body bytes, then nothing more
                 (until the client gives up)
  close          true: close the connection without answering
The path "/__stats" (and --stats-file) answers JSON with "connections" (accepted so far), "max_concurrent" and
"requests". Every request is appended, byte for byte as received, to --record, followed by
the line "=====END=====". --port 0 picks a free port; the port is written to --port-file.
"""
import argparse
import json
import os
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SEPARATOR = b"\n=====END=====\n"


class Recorder:
    """Wraps the request stream and keeps every byte read from it."""

    def __init__(self, stream):
        self.stream = stream
        self.data = bytearray()

    def readline(self, *args):
        line = self.stream.readline(*args)
        self.data += line
        return line

    def read(self, *args):
        chunk = self.stream.read(*args)
        self.data += chunk
        return chunk

    def __getattr__(self, name):
        return getattr(self.stream, name)


class State:
    def __init__(self, script, record):
        self.script = script
        self.record = record
        self.lock = threading.Lock()
        self.connections = 0
        self.current = 0
        self.max_concurrent = 0
        self.requests = 0
        self.hits = {}
        self.stats_file = None

    def stats(self):
        return json.dumps({"connections": self.connections, "max_concurrent": self.max_concurrent,
                           "requests": self.requests})

    def save_stats(self):
        """Called with the lock held."""
        if self.stats_file:
            with open(self.stats_file + ".tmp", "w") as out:
                out.write(self.stats())
            os.replace(self.stats_file + ".tmp", self.stats_file)

    def answer_for(self, path):
        with self.lock:
            entry = self.script.get(path)
            if entry is None:
                return None
            if isinstance(entry, list):
                index = self.hits.get(path, 0)
                self.hits[path] = index + 1
                return entry[min(index, len(entry) - 1)]
            return entry


def pattern(offset, length):
    base = bytes(i % 251 for i in range(251 * 64))
    out = bytearray()
    start = offset % 251
    while len(out) < length:
        piece = base[start:] if not out else base
        out += piece[: length - len(out)]
        start = 0
    return bytes(out)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TundrelTestServer/1.0"
    # Headers and body go out in separate writes; with Nagle's algorithm the body would wait for
    # the client's delayed ACK (about 40 ms) on many answers.
    disable_nagle_algorithm = True

    def log_message(self, fmt, *args):
        pass

    def setup(self):
        super().setup()
        self.rfile = Recorder(self.rfile)
        state = self.server.state
        with state.lock:
            state.connections += 1
            state.current += 1
            state.max_concurrent = max(state.max_concurrent, state.current)
            state.save_stats()

    def finish(self):
        try:
            super().finish()
        finally:
            state = self.server.state
            with state.lock:
                state.current -= 1

    def handle_one_request(self):
        self.rfile.data = bytearray()
        super().handle_one_request()

    def do_GET(self):
        self.serve()

    do_POST = do_PUT = do_DELETE = do_HEAD = do_GET

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)

    def save_record(self):
        state = self.server.state
        with state.lock:
            # The record first: once the count says n, n records are there to read.
            if state.record:
                with open(state.record, "ab") as out:
                    out.write(bytes(self.rfile.data) + SEPARATOR)
            state.requests += 1
            state.save_stats()

    def serve(self):
        self.read_body()
        self.save_record()
        path = self.path.split("?", 1)[0]
        state = self.server.state
        if path == "/__stats":
            with state.lock:
                body = state.stats().encode()
            return self.send_simple(200, [["Content-Type", "application/json"]], body)
        answer = state.answer_for(path)
        if answer is None:
            return self.send_simple(404, [], b"not found")
        if answer.get("delay"):
            time.sleep(answer["delay"])
        if answer.get("stall"):
            return self.hold()
        if answer.get("close"):
            self.close_connection = True
            return
        status = answer.get("status", 200)
        headers = list(answer.get("headers", []))
        if "file" in answer or "size" in answer:
            return self.send_ranged(status, headers, answer)
        body = answer.get("body", "").encode()
        self.send_simple(status, headers, body, answer.get("raw_headers", ""))

    def hold(self):
        """Sends nothing more until the client closes the connection."""
        while True:
            try:
                if not self.connection.recv(1):
                    break
            except OSError:
                break
        self.close_connection = True

    def send_simple(self, status, headers, body, raw_headers=""):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers_raw(raw_headers)
        if self.command != "HEAD":
            self.wfile.write(body)

    def end_headers_raw(self, raw_headers):
        if raw_headers:
            self._headers_buffer.append(raw_headers.encode("latin-1"))
        self.end_headers()

    def send_ranged(self, status, headers, answer):
        total = os.path.getsize(answer["file"]) if "file" in answer else int(answer["size"])
        start = 0
        ranged = self.headers.get("Range", "")
        if ranged.startswith("bytes=") and ranged.endswith("-"):
            start = min(int(ranged[6:-1]), total)
            status = 206
            headers.append(["Content-Range", "bytes %d-%d/%d" % (start, total - 1, total)])
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(total - start))
        self.end_headers_raw(answer.get("raw_headers", ""))
        if self.command == "HEAD":
            return
        if "stall_after" in answer:
            if "file" in answer:
                with open(answer["file"], "rb") as source:
                    source.seek(start)
                    head = source.read(int(answer["stall_after"]))
            else:
                head = pattern(start, min(int(answer["stall_after"]), total - start))
            self.wfile.write(head)
            self.wfile.flush()
            return self.hold()
        if "file" in answer:
            with open(answer["file"], "rb") as source:
                source.seek(start)
                if isinstance(self.connection, ssl.SSLSocket):
                    while True:
                        chunk = source.read(1 << 20)
                        if not chunk:
                            break
                        self.wfile.write(chunk)
                else:
                    self.wfile.flush()
                    self.connection.sendfile(source, start, total - start)
            return
        block = 1 << 20
        position = start
        while position < total:
            length = min(block, total - position)
            self.wfile.write(pattern(position, length))
            position += length


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that give up (time-outs, aborts, refused TLS) are part of the tests.
        if not isinstance(sys.exc_info()[1], (OSError, ssl.SSLError)):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--script", help="JSON file of answers")
    parser.add_argument("--record", help="file to append raw requests to")
    parser.add_argument("--cert", help="PEM certificate: serve HTTPS")
    parser.add_argument("--key", help="PEM key of --cert")
    parser.add_argument("--lifetime", type=float, default=600.0)
    parser.add_argument("--stats-file", help="kept up to date with the /__stats answer")
    args = parser.parse_args()

    script = {}
    if args.script:
        with open(args.script) as source:
            script = json.load(source)
    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(script, args.record)
    server.state.stats_file = args.stats_file
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        # The handshake runs in the connection's thread, so a silent client blocks nobody else.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    port = server.server_address[1]
    if args.port_file:
        temporary = args.port_file + ".tmp"
        with open(temporary, "w") as out:
            out.write(str(port))
        os.rename(temporary, args.port_file)
    threading.Timer(args.lifetime, server.shutdown).start()
    server.serve_forever(poll_interval=0.2)
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
