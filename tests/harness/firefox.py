"""Firefox (Gecko), the web page's tests' second engine beside Chromium.

Debian's firefox-esr has no geckodriver but speaks WebDriver BiDi itself;
npm's puppeteer-core drives it over BiDi with the system's Firefox,
downloading no browser. firefox-driver/driver.js is that Node program, one
JSON command a line on its stdin, one answer a line on its stdout; this
module starts it and gives the page's tests the same means the Chromium
browser gives. Its packages are exactly those firefox-driver/package-lock.json
pins, with their integrity hashes, installed by firefox-driver/install into
the folder VEXA_FIREFOX_DRIVER names (the web build's, by CTest).

What every page opened here shares with Chromium's (the frame recorder,
the stand-in pad, the served folder) is browser.py's, not copied.
"""
import json
import os
import shutil
import subprocess
import tempfile
import threading

import processes
from waits import Stoppable, until

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.path.join(HERE, "firefox-driver", "driver.js")
# Debian's own, before any other a PATH may name.
FIREFOX = shutil.which("firefox-esr", path="/usr/bin") or shutil.which("firefox-esr") or "firefox-esr"
NODE = shutil.which("node", path="/usr/bin") or shutil.which("node") or "node"

# Silent on the network, beyond what puppeteer-core already turns off in
# the profile it writes: no captive-portal or connectivity probes, no
# remote settings, no telemetry pings, no search engines fetched.
PREFS = {"network.captive-portal-service.enabled": False,
         "network.connectivity-service.enabled": False,
         "services.settings.server": "",
         "toolkit.telemetry.enabled": False,
         "datareporting.healthreport.uploadEnabled": False,
         "browser.search.update": False,
         "network.dns.disablePrefetch": True,
         "network.prefetch-next": False}

# The names puppeteer-core's keyboard takes for selenium's Keys the tests use.
KEY_NAMES = {"ARROW_UP": "ArrowUp", "ARROW_DOWN": "ArrowDown", "ARROW_LEFT": "ArrowLeft",
             "ARROW_RIGHT": "ArrowRight", "SPACE": " ", "ENTER": "Enter", "ESCAPE": "Escape",
             "PAGE_UP": "PageUp", "PAGE_DOWN": "PageDown", "HOME": "Home", "END": "End", "TAB": "Tab"}

# Console levels, as Chromium's log names them, which the tests read.
LEVELS = {"error": "SEVERE", "warn": "WARNING", "warning": "WARNING"}


def modules():
    return os.path.join(os.environ.get("VEXA_FIREFOX_DRIVER", ""), "node_modules")


def unavailable():
    """Why this system cannot run Firefox's tests, or None when it can."""
    if not os.path.isfile(FIREFOX) and not shutil.which(FIREFOX):
        return "no firefox-esr"
    if not shutil.which(NODE):
        return "no node"
    if not os.environ.get("VEXA_FIREFOX_DRIVER"):
        return "VEXA_FIREFOX_DRIVER names no folder of the driver's packages"
    if not os.path.isdir(os.path.join(modules(), "puppeteer-core")):
        return f"no puppeteer-core in {modules()} (firefox-driver/install puts it there)"
    return None


class DriverError(RuntimeError):
    """What driver.js answered instead of a value."""


class Driver(Stoppable):
    """driver.js, running, and the Firefox it launched."""

    def __init__(self, width, height, headless=True, display=None):
        env = dict(os.environ, NODE_PATH=modules())
        if display:
            env["DISPLAY"] = display
        self.profile = tempfile.mkdtemp(prefix="vexa-firefox-")
        self.process = subprocess.Popen([NODE, DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env, text=True, preexec_fn=processes.child_setup)
        self.ids = 0
        self.lock = threading.Lock()
        try:
            launched = self.call("launch", executable=FIREFOX, headless=headless, width=width,
                                 height=height, profile=self.profile, prefs=PREFS)
        except Exception:
            self.stop()
            raise
        self.pid, self.version = launched["pid"], launched["version"]

    def call(self, command, **arguments):
        with self.lock:
            self.ids += 1
            self.process.stdin.write(json.dumps({"id": self.ids, "do": command, **arguments}) + "\n")
            self.process.stdin.flush()
            line = self.process.stdout.readline()
        if not line:
            raise DriverError(f"the driver ended during {command}")
        reply = json.loads(line)
        if "error" in reply:
            raise DriverError(f"{command}: {reply['error']}")
        return reply["value"]

    def stop(self):
        try:
            if self.process.poll() is None:
                try:
                    self.process.stdin.close()  # the driver quits the browser at stdin's end
                    self.process.wait(10)
                except (OSError, subprocess.TimeoutExpired):
                    pass
            processes.stop(self.process)
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)


def key_name(key):
    """puppeteer-core's name for key, a selenium Keys value or a character."""
    if len(key) == 1 and "\ue000" <= key <= "\uf8ff":
        from selenium.webdriver.common.keys import Keys

        for name, value in vars(Keys).items():
            if value == key and name in KEY_NAMES:
                return KEY_NAMES[name]
        raise ValueError(f"no key name for {key!r}")
    return key


class Firefox(Stoppable):
    """One Firefox with a profile of its own. record=True puts browser.py's
    FRAME_RECORDER into every page it opens."""

    engine = "firefox"

    def __init__(self, record=True, size=None, headless=True, display=None):
        import browser

        width, height = size or browser.WINDOW
        self.driver = Driver(width, height, headless, display)
        self.pointer, self.pressed = (0, 0), []
        if record:
            self.preload(browser.FRAME_RECORDER)

    def stop(self):
        self.driver.stop()

    def pid(self):
        """The browser's own process, whose children are all its others."""
        return self.driver.pid

    def preload(self, script):
        """Puts script into every page opened from now on, before the
        page's own; gives what unload() takes to stop that."""
        return self.driver.call("preload", script=script)

    def unload(self, identifier):
        self.driver.call("unload", identifier=identifier)

    def open(self, url):
        self.driver.call("open", url=url)

    def reload(self):
        self.driver.call("reload")

    def run(self, script, *args):
        return self.driver.call("run", script=script, args=list(args))

    def wait_for(self, script, timeout=10.0, what=None):
        """Waits until script returns something true, and returns that."""
        return until(lambda: self.run(script), timeout, what or script)

    def console(self):
        """The console's entries since the last call, as (level, message)."""
        return [(LEVELS.get(level, level.upper()), message)
                for level, message in self.driver.call("console")]

    def hide(self):
        """Puts a new tab in front of the page, which is then hidden."""
        self.driver.call("hide")

    def show(self):
        """Closes the tab hide() opened, which brings the page back."""
        self.driver.call("show")

    def title(self):
        return self.driver.call("title")

    def viewport(self, width, height):
        """The page's viewport as width x height CSS px."""
        self.driver.call("viewport", width=width, height=height)

    def offline(self, offline=True):
        self.driver.call("offline", offline=offline)

    def mouse(self, action, x=None, y=None, button="left"):
        """A mouse button, the left by default or the "right", "down" or "up"
        at x, y in CSS px of the viewport (where the mouse was by default),
        or the mouse moved there with its buttons as they are ("move")."""
        if x is None:
            x, y = self.pointer
        self.pointer = x, y
        self.driver.call("mouse", action=action, x=x, y=y, button=button)

    def key(self, key, action="press"):
        """Presses and releases a key, or with action "down" or "up" does
        half; key is selenium's Keys value, a DOM key name or a character."""
        self.driver.call("key", key=key_name(key), action=action)
