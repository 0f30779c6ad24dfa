"""The browser the web page is tried in, and the server that gives it the page.

The browser is Debian's headless Chromium, driven through Debian's
chromedriver with python3-selenium, on a profile of its own that is removed
afterwards and with everything that would reach out to the network turned
off. The server serves one folder on 127.0.0.1, as any static web host
would serve it, with the types a browser insists on for a page's files.

A page can be watched frame by frame: FRAME_RECORDER, put into it before
its own scripts run, notes each rectangle the game fills on its canvas. The
game clears the whole field first in every frame, so each such fill begins
a frame, and the fills after it are that frame's paddles and ball. It also
notes the frame count at which each key went down or up, before the page
sees the key. A page can be given a gamepad: GAMEPAD stands in for the
browser's list of pads, which Gamepad plugs, pushes and unplugs.
"""
import functools
import http.server
import os
import shutil
import socketserver
import subprocess
import tempfile
import threading

from waits import Stoppable, until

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
  // The frame count when each key went down or up, before the page sees it.
  ["keydown", "keyup"].forEach(function (type) {
    addEventListener(type, function (event) {
      record.keys.push({ type: type, key: event.key, frame: record.frames.length, t: performance.now() });
    }, true);
  });
})();
"""


# A pad for the pages a browser opens, in place of the browser's own:
# navigator.getGamepads lists eight empty slots, as Chromium does with no
# pad, until vexaPad.plug puts one into a slot, and vexaPad.pad() is that
# pad, for a script of the test's that moves it itself. Each change made
# through vexaPad is noted with the frame count and the moment, as
# FRAME_RECORDER notes a key, and whether the page was hidden. No
# gamepadconnected event is sent: emscripten's SDL listens for none and
# reads the list.
GAMEPAD = """
(function () {
  var slots = [null, null, null, null, null, null, null, null];
  var pad = null;
  function button(pressed) { return { pressed: pressed, touched: pressed, value: pressed ? 1 : 0 }; }
  function note(what) {
    var frames = window.vexaRecord ? vexaRecord.frames.length : 0;
    vexaPad.changes.push({ what: what, frame: frames, t: performance.now(), hidden: document.hidden });
    if (pad) pad.timestamp = performance.now();
  }
  window.vexaPad = {
    changes: [],
    pad: function () { return pad; },
    plug: function (slot, mapping) {
      if (pad) slots[pad.index] = null;
      pad = { id: "Vexa test pad", index: slot, connected: true, mapping: mapping,
              timestamp: performance.now(), axes: [0, 0, 0, 0], buttons: [] };
      for (var i = 0; i < 17; i++) pad.buttons.push(button(false));
      slots[slot] = pad;
      note("plug " + slot);
    },
    unplug: function () {
      slots[pad.index] = null;
      pad = null;
      note("unplug");
    },
    button: function (index, pressed) {
      pad.buttons[index] = button(pressed);
      note("button " + index + (pressed ? " down" : " up"));
    },
    axis: function (index, value) {
      pad.axes[index] = value;
      note("axis " + index + " " + value);
    }
  };
  Navigator.prototype.getGamepads = function () { return slots.slice(); };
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


class WebServer(Stoppable):
    """Serves folder on 127.0.0.1, on port (any free one by default), in a
    thread of this process until stopped. types, {suffix: type}, overrides
    TYPES, as a host may."""

    def __init__(self, folder, port=0, types=None):
        if not os.path.isfile(os.path.join(folder, "index.html")):
            raise RuntimeError(f"{folder} holds no index.html")
        handler = _Handler
        if types:
            handler = type("Handler", (_Handler,), {"extensions_map": {**_Handler.extensions_map, **types}})
        handler = functools.partial(handler, directory=folder)
        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", port), handler)
        self.server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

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


class Browser(Stoppable):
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
        self.pointer, self.pressed = (0, 0), []
        if record:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                        {"source": FRAME_RECORDER})

    def stop(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def pid(self):
        """The browser's own process, whose children are all its others."""
        return self.driver.service.process.pid

    def open(self, url):
        self.driver.get(url)

    def run(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait_for(self, script, timeout=10.0, what=None):
        """Waits until script returns something true, and returns that."""
        return until(lambda: self.run(script), timeout, what or script)

    def console(self):
        """The console's entries since the last call, as (level, message)."""
        return [(entry["level"], entry["message"]) for entry in self.driver.get_log("browser")]

    def hide(self):
        """Puts a new tab in front of the page, which is then hidden."""
        self.shown = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")

    def show(self):
        """Closes the tab hide() opened, which brings the page back."""
        self.driver.close()
        self.driver.switch_to.window(self.shown)

    def title(self):
        return self.driver.title

    def cdp(self, command, parameters=None):
        return self.driver.execute_cdp_cmd(command, parameters or {})

    def emulate(self, width, height, scale=1.0, phone=True):
        """Shows the pages that follow as a phone shows them: a viewport of
        width x height CSS px, scale device pixels to each, and a touch screen
        for its pointer; with phone False, as a desktop window of that size,
        with the mouse. emulate(None, None) is the desktop's own window again."""
        if width is None:
            self.cdp("Emulation.clearDeviceMetricsOverride")
            self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": False})
            return
        self.cdp("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": phone})
        self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": phone, "maxTouchPoints": 5})

    def mouse(self, action, x=None, y=None, button="left"):
        """A mouse button, the left by default or the "right", "down" or "up"
        at x, y in CSS px of the viewport (where the mouse was by default),
        or the mouse moved there with its buttons as they are ("move")."""
        if x is None:
            x, y = self.pointer
        self.pointer = x, y
        if action == "down":
            self.pressed.append(button)
        elif action == "up" and button in self.pressed:
            self.pressed.remove(button)
        else:
            button = self.pressed[0] if self.pressed else "none"
        kind = {"down": "mousePressed", "up": "mouseReleased", "move": "mouseMoved"}[action]
        self.cdp("Input.dispatchMouseEvent",
                 {"type": kind, "x": x, "y": y, "button": button,
                  "buttons": sum({"left": 1, "right": 2}[held] for held in self.pressed),
                  "clickCount": 0 if action == "move" else 1})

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


class Fingers:
    """Fingers on the touch screen of a browser that emulates one, each put
    down, moved and lifted by a name of its own while the others stay where
    they are. Chromium's touch events name every point still down, except
    that the end of one names the points that end."""

    def __init__(self, chromium):
        self.browser = chromium
        self.points = {}  # name: (id, x, y)
        self.ids = 0

    def _send(self, kind, points):
        self.browser.cdp("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": id_} for id_, x, y in points]})

    def down(self, name, x, y):
        self.ids += 1
        self.points[name] = (self.ids, x, y)
        self._send("touchStart", self.points.values())

    def move(self, name, x, y):
        self.points[name] = (self.points[name][0], x, y)
        self._send("touchMove", self.points.values())

    def up(self, name):
        self._send("touchEnd", [self.points.pop(name)])

    def cancel(self):
        """All fingers at once, as when a call takes the screen."""
        self._send("touchCancel", [])
        self.points.clear()


class Gamepad:
    """A pad in a browser's pages from the next one it opens: plugged in,
    pushed and unplugged by the test, through GAMEPAD. Standard mapping:
    buttons 12 and 13 are the d-pad's up and down, axis 1 the left stick's
    vertical, -1 up."""

    UP, DOWN = 12, 13
    STICK = 1

    def __init__(self, chromium):
        self.browser = chromium
        self.script = chromium.cdp("Page.addScriptToEvaluateOnNewDocument", {"source": GAMEPAD})["identifier"]

    def remove(self):
        """Pages opened from now on have the browser's own pads again."""
        self.browser.cdp("Page.removeScriptToEvaluateOnNewDocument", {"identifier": self.script})

    def plug(self, slot=0, mapping="standard"):
        self.browser.run("vexaPad.plug(arguments[0], arguments[1])", slot, mapping)

    def unplug(self):
        self.browser.run("vexaPad.unplug()")

    def button(self, index, pressed=True):
        self.browser.run("vexaPad.button(arguments[0], arguments[1])", index, pressed)

    def axis(self, index, value):
        self.browser.run("vexaPad.axis(arguments[0], arguments[1])", index, value)
