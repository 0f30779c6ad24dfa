"""The browser the web page is tried in, and the server that gives it the page.

The browser is Debian's headless Chromium, driven through Debian's
chromedriver with python3-selenium, on a profile of its own that is removed
afterwards and with everything that would reach out to the network turned
off. The server serves one folder on 127.0.0.1, as any static web host
would serve it, with the types a browser insists on for a page's files.

A page can be watched frame by frame: FRAME_RECORDER, put into it before
its own scripts run, notes each rectangle the game fills on its canvas. The
game clears the whole field first in every frame, so each such fill begins
a frame, and the fills after it are that frame's paddles and ball.
"""
import functools
import http.server
import os
import shutil
import socketserver
import subprocess
import tempfile
import threading
import time

# Debian's own, before any other a PATH may name.
CHROMIUM = shutil.which("chromium", path="/usr/bin") or shutil.which("chromium") or "chromium"
CHROMEDRIVER = (shutil.which("chromedriver", path="/usr/bin") or shutil.which("chromedriver")
                or "chromedriver")

WINDOW = (1024, 768)

# Headless, and silent on the network: no background updates, no sync, no
# first-run fetches, no QUIC probing. Chromium's sandbox refuses to start as
# root, so only root goes without it.
FLAGS = ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         f"--window-size={WINDOW[0]},{WINDOW[1]}")
ROOT_FLAGS = ("--no-sandbox",)

# The types a browser needs to take a file for what it is: without
# application/wasm it compiles the game the slow way, with a warning.
TYPES = {".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
         ".svg": "image/svg+xml", ".png": "image/png", ".webmanifest": "application/manifest+json"}

FRAME_RECORDER = """
(function () {
  var record = window.vexaRecord = { frames: [], keys: [] };
  var fillRect = CanvasRenderingContext2D.prototype.fillRect;
  CanvasRenderingContext2D.prototype.fillRect = function (x, y, w, h) {
    if (x === 0 && y === 0 && w === this.canvas.width && h === this.canvas.height) {
      record.frames.push({ t: performance.now(), fills: [] });
    } else if (record.frames.length) {
      record.frames[record.frames.length - 1].fills.push([x, y, w, h]);
    }
    return fillRect.call(this, x, y, w, h);
  };
  // The frame count when each key went down, before the page sees it.
  addEventListener("keydown", function (event) {
    record.keys.push({ key: event.key, frame: record.frames.length, t: performance.now() });
  }, true);
})();
"""


def unavailable():
    """Why this system cannot run the browser, or None when it can.

    Chromium will not start without its sandbox, which it builds from user
    namespaces; root runs it without one, but a chroot lets no ordinary
    user make a user namespace.
    """
    if os.geteuid() == 0:
        return None
    try:
        made = subprocess.run(["unshare", "--user", "true"], stdin=subprocess.DEVNULL,
                              capture_output=True, check=False).returncode == 0
    except FileNotFoundError:
        made = False
    if made:
        return None
    return ("this system lets no ordinary user make a user namespace (a chroot does not), "
            "and Chromium's sandbox needs one; as root the browser runs without it")


class _Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def log_message(self, *_):
        pass


class WebServer:
    """Serves folder on 127.0.0.1, on port (any free one by default), in a
    thread of this process until stopped."""

    def __init__(self, folder, port=0):
        if not os.path.isfile(os.path.join(folder, "index.html")):
            raise RuntimeError(f"{folder} holds no index.html")
        handler = functools.partial(_Handler, directory=folder)
        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", port), handler)
        self.server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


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


class Browser:
    """One headless Chromium with a profile of its own. record=True puts
    FRAME_RECORDER into every page it opens."""

    def __init__(self, record=True):
        # Imported here, so that the harness's other commands run without it.
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        self.profile = tempfile.mkdtemp(prefix="vexa-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in FLAGS + (ROOT_FLAGS if os.geteuid() == 0 else ()):
            options.add_argument(flag)
        options.add_argument(f"--user-data-dir={self.profile}")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        try:
            # The driver is named, so selenium never goes looking for one.
            self.driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER),
                                           options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise
        if record:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                        {"source": FRAME_RECORDER})

    def stop(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()

    def pid(self):
        """The browser's own process, whose children are all its others."""
        return self.driver.service.process.pid

    def open(self, url):
        self.driver.get(url)

    def run(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, script, timeout=10.0, what=None):
        """Waits until script returns something true, and returns that."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.run(script)
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"within {timeout} s, never: {what or script}")
            time.sleep(0.02)

    def console(self):
        """The console's entries since the last call, as (level, message)."""
        return [(entry["level"], entry["message"]) for entry in self.driver.get_log("browser")]

    def title(self):
        return self.driver.title

    def key(self, key, action="press"):
        """Presses and releases a key, or with action "down" or "up" does
        half; key is selenium's Keys value or a character."""
        from selenium.webdriver.common.action_chains import ActionChains

        chain = ActionChains(self.driver)
        if action in ("press", "down"):
            chain.key_down(key)
        if action in ("press", "up"):
            chain.key_up(key)
        chain.perform()
