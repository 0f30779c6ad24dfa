"""Firefox, as the web page's tests drive it: Debian's firefox-esr,
headless, through a Node program of the harness's and npm's puppeteer-core.

browser_engine.py says what an engine does. Debian has no geckodriver, but
Firefox speaks WebDriver BiDi itself, and puppeteer-core drives it over
BiDi with the system's Firefox, downloading no browser. That program,
firefox-driver/driver.js, takes one JSON command a line on its stdin and
answers each with a line on its stdout; this module starts it and speaks
to it, so that the same Python tests run in Firefox. Its packages are
exactly those firefox-driver/package-lock.json pins, checked against their
integrity hashes as firefox-driver/install puts them into the folder
VEXA_FIREFOX_DRIVER names (the web build's, for CTest). Each Firefox has a
profile of its own that is removed afterwards.
"""
import json
import os
import shutil
import subprocess
import tempfile
import threading

import processes
from browser_engine import WINDOW, Engine
from waits import Stoppable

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

# What puppeteer-core's console types are called where the tests read them.
LEVELS = {"warn": "warning", "trace": "debug", "dir": "log", "table": "log", "assert": "error"}


def modules():
    """Where the driver's packages are."""
    return os.path.join(os.environ.get("VEXA_FIREFOX_DRIVER", ""), "node_modules")


def unavailable():
    """Why this system cannot run Firefox's tests, or None when it can."""
    if not os.path.isfile(FIREFOX) and not shutil.which(FIREFOX):
        return "no firefox-esr"
    if not shutil.which(NODE):
        return "no node"
    # The driver's packages are the build's own, which CTest names; what the
    # system lacks is asked without them too (vexa_harness.py browser-unavailable).
    if os.environ.get("VEXA_FIREFOX_DRIVER") and not os.path.isdir(os.path.join(modules(), "puppeteer-core")):
        return f"no puppeteer-core in {modules()} (firefox-driver/install puts it there)"
    return None


class DriverError(RuntimeError):
    """What driver.js answered instead of a value."""


class Driver(Stoppable):
    """driver.js, running, and the Firefox it launched."""

    def __init__(self, width, height):
        if not os.environ.get("VEXA_FIREFOX_DRIVER"):
            raise RuntimeError("VEXA_FIREFOX_DRIVER names no folder of the driver's packages "
                               "(CTest names the web build's, which firefox-driver/install fills)")
        env = dict(os.environ, NODE_PATH=modules())
        self.profile = tempfile.mkdtemp(prefix="vexa-firefox-")
        self.process = subprocess.Popen([NODE, DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env, text=True, preexec_fn=processes.child_setup)
        self.ids = 0
        self.lock = threading.Lock()
        try:
            self.version = self.call("launch", executable=FIREFOX, width=width, height=height,
                                     profile=self.profile, prefs=PREFS)
        except Exception:
            self.stop()
            raise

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


class Firefox(Engine):
    name = "firefox"
    # With no pad, Firefox lists none.
    empty_pad_slots = 0

    @classmethod
    def unavailable(cls):
        return unavailable()

    def __init__(self):
        self.driver = Driver(*WINDOW)
        self.pointer = (0, 0)

    def cannot(self, what):
        return {
            "phone": "Firefox's WebDriver BiDi sets a viewport's size and device pixels but "
                     "emulates no phone: its pointer stays fine and it has no touch screen",
            "cancel": "WebDriver BiDi's touch actions lift a finger but cannot cancel a touch",
            "manifest": "Firefox reads no web app manifest for installing a page, and its "
                        "driver shows none",
        }.get(what)

    def stop(self):
        self.driver.stop()

    def pid(self):
        # The driver's, as Chromium's is chromedriver's: its descendants are
        # all the browser's processes, Firefox's own included.
        return self.driver.process.pid

    def open(self, url):
        self.driver.call("open", url=url)

    def reload(self):
        self.driver.call("reload")

    def run(self, script, *args):
        return self.driver.call("run", script=script, args=list(args))

    def title(self):
        return self.driver.call("title")

    def console(self):
        return [(LEVELS.get(level, level), message) for level, message in self.driver.call("console")]

    def key(self, name, action="press"):
        self.driver.call("key", key=name, action=action)

    def mouse(self, action, x=None, y=None, button="left"):
        if x is None:
            x, y = self.pointer
        self.pointer = x, y
        self.driver.call("mouse", action=action, x=x, y=y, button=button)

    def touch(self, finger, action, x=None, y=None):
        """The finger named finger "down" at x, y, "move"d there or lifted
        ("up"), as a real touch: Firefox's BiDi sends touch events and
        pointer events of type touch."""
        self.driver.call("touch", finger=finger, action=action, x=x, y=y)

    def view(self, width, height):
        width, height = (width, height) if width is not None else WINDOW
        self.driver.call("viewport", width=width, height=height)

    def hide(self):
        self.driver.call("hide")

    def show(self):
        self.driver.call("show")

    def enter_frame(self, frame):
        self.driver.call("frame", id=frame)

    def leave_frame(self):
        self.driver.call("frame", id=None)

    def accessible(self, element):
        return tuple(self.driver.call("accessible", id=element))
