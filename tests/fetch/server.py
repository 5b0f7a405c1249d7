#!/usr/bin/python3
"""A tile server on the loopback for the fetch tests: it serves the files
under ROOT by their paths (both layouts, with Range requests), and
misbehaves on purpose where a rule says so.

Usage: server.py --root ROOT --port-file FILE [--log FILE] [--rules FILE]
                 [--make-terrain NAME ...]

--rules names a JSON file, read at every request, mapping a path (as asked,
without its leading slash and the mirror's prefix) to one of:
  cut-once      the first answer declares the whole length, sends half, hangs up
  503-once      the first answer is 503
  404, 403      always that status
  redirect-file a 302 to file:///etc/passwd
  redirect-ok:P a 302 to path P on this server
  html          200 with a web page
  slow          the body a kilobyte every tenth of a second
  endless       200 with no length, and zeros without end (until 20 s)
  huge-length   200 announcing 200 MB, then zeros without end (until 20 s)
  404-endless   404 with no length, and a page without end (until 20 s)
  header-1mb    200 with a response header of a megabyte
  http09        an answer with no status line or headers: HTTP/0.9
--log appends a line per request: the path and the Range header ("-" for none).
--make-terrain writes ROOT/skadi/N44/N44W072.hgt.gz for each NAME: a
3-arc-second tile of a known pattern, before serving.
The port (chosen by the system) is written to --port-file once listening.
"""
import argparse
import gzip
import json
import os
import re
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ARGS = None
SEEN = set()
LOCK = threading.Lock()


def terrain_tile(name):
    """A 1201 x 1201 tile whose sample (i, j) is a pattern of the name."""
    seed = sum(ord(c) for c in name)
    rows = []
    for i in range(1201):
        rows.append(struct.pack('>1201h', *(((i * 7 + j * 3 + seed) % 3000) - 100 for j in range(1201))))
    return gzip.compress(b''.join(rows), compresslevel=6, mtime=0)


def rule_for(path):
    if not ARGS.rules or not os.path.exists(ARGS.rules):
        return None
    with open(ARGS.rules) as f:
        rules = json.load(f)
    return rules.get(path)


def first_time(path, rule):
    with LOCK:
        key = (path, rule)
        if key in SEEN:
            return False
        SEEN.add(key)
        return True


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def answer(self, status, body=b'', headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def without_end(self, rule):
        self.send_response(404 if rule == '404-endless' else 200)
        if rule == 'huge-length':
            self.send_header('Content-Length', str(200 * 1000 * 1000))
        self.send_header('Connection', 'close')
        self.end_headers()
        self.close_connection = True
        chunk = (b'<p>' if rule == '404-endless' else b'\0') * 65536
        until = time.time() + 20
        try:
            while time.time() < until:
                self.wfile.write(chunk)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        path = self.path.lstrip('/')
        if ARGS.log:
            with LOCK, open(ARGS.log, 'a') as f:
                f.write('%s %s\n' % (path, self.headers.get('Range', '-')))
        rule = rule_for(path)
        if rule == '404':
            return self.answer(404, b'<html>not found</html>', [('Content-Type', 'text/html')])
        if rule == '403':
            return self.answer(403, b'<?xml version="1.0"?><Error><Code>AccessDenied</Code></Error>',
                               [('Content-Type', 'application/xml')])
        if rule == '503-once' and first_time(path, rule):
            return self.answer(503, b'busy', [('Retry-After', '0')])
        if rule == 'redirect-file':
            return self.answer(302, b'', [('Location', 'file:///etc/passwd')])
        if rule and rule.startswith('redirect-ok:'):
            return self.answer(302, b'', [('Location', '/' + rule.split(':', 1)[1])])
        if rule in ('endless', 'huge-length', '404-endless'):
            return self.without_end(rule)
        if rule == 'header-1mb':
            self.send_response(200)
            self.send_header('X-Padding', 'x' * (1 << 20))
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if rule == 'http09':
            self.wfile.write(b'\x1f\x8b not a status line, nor headers')
            self.wfile.flush()
            self.close_connection = True
            return
        if rule == 'html':
            return self.answer(200, b'<!DOCTYPE html><html><body>Service moved</body></html>',
                               [('Content-Type', 'text/html')])
        file = os.path.join(ARGS.root, path)
        if '..' in path.split('/') or not os.path.isfile(file):
            return self.answer(404, b'no such tile')
        with open(file, 'rb') as f:
            data = f.read()
        start = 0
        status = 200
        headers = [('Content-Type', 'application/octet-stream'), ('Accept-Ranges', 'bytes')]
        wanted = re.match(r'bytes=(\d+)-$', self.headers.get('Range', ''))
        if wanted:
            start = int(wanted.group(1))
            if start >= len(data):
                return self.answer(416, b'', [('Content-Range', 'bytes */%d' % len(data))])
            status = 206
            headers.append(('Content-Range', 'bytes %d-%d/%d' % (start, len(data) - 1, len(data))))
        body = data[start:]
        if rule == 'cut-once' and first_time(path, rule):
            self.send_response(status)
            for k, v in headers:
                self.send_header(k, v)
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if rule == 'slow':
            self.send_response(status)
            for k, v in headers:
                self.send_header(k, v)
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            try:
                for k in range(0, len(body), 1024):
                    self.wfile.write(body[k:k + 1024])
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        self.answer(status, body, headers)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--port-file', required=True)
    parser.add_argument('--log')
    parser.add_argument('--rules')
    parser.add_argument('--make-terrain', nargs='*', default=[])
    ARGS = parser.parse_args()
    for name in ARGS.make_terrain:
        folder = os.path.join(ARGS.root, 'skadi', name[:3])
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + '.hgt.gz'), 'wb') as f:
            f.write(terrain_tile(name))
    server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    server.daemon_threads = True
    with open(ARGS.port_file + '.new', 'w') as f:
        f.write(str(server.server_address[1]))
    os.rename(ARGS.port_file + '.new', ARGS.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    sys.exit(main())
