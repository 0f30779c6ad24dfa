"""The server that gives a browser the web page: one folder on 127.0.0.1,
as any static web host would serve it, with the types a browser insists on
for a page's files.

It sends every file with Cache-Control: no-store, so that what a browser
shows once the server is gone comes from the page's worker and never from
the browser's own HTTP cache (Firefox reloads an offline page from that
cache otherwise), and so that a page is never an older copy with other
scripts; with no_store False it sends what a plain static host sends, a
Last-Modified that a browser may cache by. Into each HTML page it puts the harness's page scripts
(page_scripts.py) that a test gives it, first in the page's <head>; a page
that the page's worker answers for keeps the scripts it was first served
with.
"""
import functools
import http.server
import os
import socketserver
import threading

import page_scripts
from waits import Stoppable

# The types a browser needs to take a file for what it is: without
# application/wasm it compiles the game the slow way, with a warning.
TYPES = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
         ".svg": "image/svg+xml", ".png": "image/png", ".webmanifest": "application/manifest+json"}


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    scripts = []
    host = {"no_store": True}

    def end_headers(self):
        if self.host["no_store"]:
            self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not (self.scripts and path.endswith(".html") and os.path.isfile(path)):
            return super().send_head()
        if os.path.isdir(self.translate_path(self.path)) and not self.path.split("?")[0].endswith("/"):
            return super().send_head()  # the redirect to the folder's own address
        body = served(path, self.scripts)
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        # As the plain server sends it, by which a browser may cache the page.
        self.send_header("Last-Modified", self.date_time_string(int(os.path.getmtime(path))))
        self.end_headers()
        return _Body(body)

    def log_message(self, *_):
        pass


class _Body:
    """What send_head returns for copyfile to send: the page as served."""

    def __init__(self, data):
        self.data = data

    def read(self, *_):
        data, self.data = self.data, b""
        return data

    def close(self):
        pass


def served(path, scripts):
    """The bytes the server sends for the file at path, with scripts."""
    with open(path, "rb") as file:
        data = file.read()
    if scripts and path.endswith(".html"):
        data = page_scripts.inject(data.decode("utf-8"), scripts).encode("utf-8")
    return data


class WebServer(Stoppable):
    """Serves folder on 127.0.0.1, on port (any free one by default), in a
    thread of this process until stopped. types, {suffix: type}, overrides
    TYPES, as a host may. scripts, a list that may change between pages, are
    the page scripts every HTML page gets; no_store, True at first, may too."""

    def __init__(self, folder, port=0, types=None, scripts=None):
        if not os.path.isfile(os.path.join(folder, "index.html")):
            raise RuntimeError(f"{folder} holds no index.html")
        self.folder = folder
        self.scripts = scripts if scripts is not None else []
        self.host = {"no_store": True}
        handler = type("Handler", (_Handler,), {"extensions_map": {**_Handler.extensions_map, **(types or {})},
                                                "scripts": self.scripts, "host": self.host})
        handler = functools.partial(handler, directory=folder)
        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", port), handler)
        self.server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def no_store(self):
        return self.host["no_store"]

    @no_store.setter
    def no_store(self, value):
        self.host["no_store"] = value

    def served(self, name):
        """The bytes this server sends for the file name of its folder."""
        return served(os.path.join(self.folder, name), self.scripts)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def serve(folder, port=8000):
    """Serves folder for a person until interrupted, on port if it is free
    and on any free one if not."""
    try:
        server = WebServer(folder, port)
    except OSError:
        server = WebServer(folder)
    print(f"serving {folder} at {server.url} (Ctrl-C stops)", flush=True)
    try:
        server.thread.join()
    except KeyboardInterrupt:
        pass
    finally:
        server.stop()
