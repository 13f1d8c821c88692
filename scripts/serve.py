#!/usr/bin/env python3
"""Serves the page's folder on 127.0.0.1, each file compressed when the browser takes it so,
cross-origin isolated so that the page may run threads.

  serve.py PORT FOLDER

A file F with F.gz beside it, no older than F (scripts/web.sh makes them), goes out as F.gz with
Content-Encoding: gzip to a browser that accepts gzip, with F's own type and, in
X-Decoded-Length, F's size, by which the page tells how far it has loaded. Anything else is
served as python's http.server serves it.
"""
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        # Cross-origin isolated: the browser then gives the page shared memory, which the
        # program's threads need (the page takes the build in threads/ when it has it).
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?")[0].endswith("/"):
            path = os.path.join(path, "index.html")
        accepts = self.headers.get("Accept-Encoding", "")
        packed = path + ".gz"
        if (os.path.isfile(path) and os.path.isfile(packed) and
                os.path.getmtime(packed) >= os.path.getmtime(path) and
                "gzip" in [part.split(";")[0].strip() for part in accepts.split(",")]):
            try:
                body = open(packed, "rb")
            except OSError:
                return super().send_head()
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(os.fstat(body.fileno()).st_size))
            self.send_header("X-Decoded-Length", str(os.path.getsize(path)))
            self.send_header("Vary", "Accept-Encoding")
            self.send_header("Last-Modified", self.date_time_string(os.path.getmtime(path)))
            self.end_headers()
            return body
        return super().send_head()


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: serve.py PORT FOLDER")
    port, folder = int(sys.argv[1]), sys.argv[2]
    handler = lambda *args, **kwargs: Handler(*args, directory=folder, **kwargs)
    try:
        http.server.ThreadingHTTPServer(("127.0.0.1", port), handler).serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
