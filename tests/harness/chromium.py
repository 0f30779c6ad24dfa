"""Chromium, as the web page's tests drive it: Debian's headless Chromium
through Debian's chromedriver with python3-selenium.

browser_engine.py says what an engine does. Each Chromium has a profile of
its own that is removed afterwards, and everything that would reach out to
the network turned off.

Beyond what every engine does, Chromium's DevTools protocol (cdp()) shows
the page as a phone shows it (phone(), with a touch screen that
fingers.Fingers touches) and reads the page's manifest as Chromium reads
it for installing.
"""
import os
import shutil
import tempfile

from browser_engine import WINDOW, SeleniumEngine, sandbox_unavailable

# Debian's own, before any other a PATH may name.
CHROMIUM = shutil.which("chromium", path="/usr/bin") or shutil.which("chromium") or "chromium"
CHROMEDRIVER = (shutil.which("chromedriver", path="/usr/bin") or shutil.which("chromedriver")
                or "chromedriver")

# Headless, and silent on the network: no background updates, no sync, no
# first-run fetches, no QUIC probing. Chromium's sandbox refuses to start as
# root, so only root goes without it.
FLAGS = ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         f"--window-size={WINDOW[0]},{WINDOW[1]}")
ROOT_FLAGS = ("--no-sandbox",)


class Chromium(SeleniumEngine):
    name = "chromium"
    # With no pad, Chromium lists eight empty slots.
    empty_pad_slots = 8

    @classmethod
    def unavailable(cls):
        if not os.path.exists(CHROMEDRIVER) and not shutil.which(CHROMEDRIVER):
            return "chromedriver is not installed (Debian's chromium-driver)"
        return sandbox_unavailable("Chromium")

    def __init__(self):
        # Imported here, so that the harness's other commands run without it.
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        super().__init__()
        self.profile = tempfile.mkdtemp(prefix="vexa-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in FLAGS + (ROOT_FLAGS if os.geteuid() == 0 else ()):
            options.add_argument(flag)
        options.add_argument(f"--user-data-dir={self.profile}")
        try:
            # The driver is named, so selenium never goes looking for one.
            self.driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)
        except Exception:
            shutil.rmtree(self.profile, ignore_errors=True)
            raise

    def cannot(self, what):
        return None

    def stop(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def pid(self):
        return self.driver.service.process.pid

    def cdp(self, command, parameters=None):
        return self.driver.execute_cdp_cmd(command, parameters or {})

    def mouse(self, action, x=None, y=None, button="left"):
        # Chromium's own input, as a real mouse gives it: chromedriver's
        # WebDriver actions lose the page's pointer capture as soon as the
        # mouse moves with a button held.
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
                  "buttons": sum({"left": 1, "right": 2, "middle": 4}[held] for held in self.pressed),
                  "clickCount": 0 if action == "move" else 1})

    def view(self, width, height):
        # Headless, the window is the viewport; the device metrics make it so
        # at once, with no window manager to wait for.
        self.phone(width, height, 1.0, phone=False)

    def phone(self, width, height, scale=1.0, phone=True):
        """Shows the pages that follow as a phone shows them: a viewport of
        width x height CSS px, scale device pixels to each, and a touch screen
        for its pointer; with phone False, as a desktop window of that size,
        with the mouse. phone(None, None) is the desktop's own window again."""
        if width is None:
            self.cdp("Emulation.clearDeviceMetricsOverride")
            self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": False})
            return
        self.cdp("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": phone})
        self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": phone, "maxTouchPoints": 5})
