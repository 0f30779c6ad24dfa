"""WebKit, as the web page's tests drive it: WebKitGTK's MiniBrowser through
Debian's WebKitWebDriver (webkit2gtk-driver) with python3-selenium, on an
Xvfb of the harness's.

WebKit is the engine of Safari and of every browser on an iPhone or an
iPad. browser_engine.py says what an engine does. MiniBrowser under automation keeps no website data;
its other files go to a folder of its own that is removed afterwards.

WebKit's WebDriver turns touch actions into the mouse, lets go of the
mouse's left button only, has no log command (page_scripts.RECORDER notes
the console instead) and no device emulation; MiniBrowser's window is never narrower than its toolbar, so a
phone's width is shown in a frame of that size (SeleniumEngine.view).
"""
import glob
import importlib.util
import os
import shutil
import tempfile

from browser_engine import SeleniumEngine, sandbox_unavailable

DRIVER = shutil.which("WebKitWebDriver", path="/usr/bin") or "/usr/bin/WebKitWebDriver"


def minibrowser():
    """Debian's MiniBrowser, in the folder of its WebKitGTK for this machine's
    architecture (one a system has), or None."""
    found = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser"))
    return next((path for path in found if os.access(path, os.X_OK)), None)


# A screen with room for the tallest phone the tests show, with the
# browser's toolbar above it.
SCREEN = "1920x1200x24"


class WebKit(SeleniumEngine):
    name = "webkit"
    # With no pad, WebKit lists none.
    empty_pad_slots = 0

    @classmethod
    def unavailable(cls):
        if not os.access(DRIVER, os.X_OK):
            return "WebKitWebDriver is not installed (Debian's webkit2gtk-driver)"
        if not minibrowser():
            return "WebKitGTK's MiniBrowser is not installed (Debian's webkit2gtk-driver brings it)"
        if not shutil.which("Xvfb"):
            return "Xvfb is not installed (Debian's xvfb)"
        if importlib.util.find_spec("Xlib") is None:  # the harness's X server needs it
            return "python3-xlib is not installed"
        return sandbox_unavailable("WebKit")

    def __init__(self):
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options
        from selenium.webdriver.webkitgtk.service import Service

        from xserver import XServer  # needs python3-xlib

        super().__init__()
        self.home = tempfile.mkdtemp(prefix="vexa-webkit-")
        self.x = self.service = None
        try:
            self.x = XServer(SCREEN)
            env = {**os.environ, "DISPLAY": self.x.display, "HOME": self.home,
                   "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                   "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                   "XDG_DATA_HOME": os.path.join(self.home, "data"),
                   # No accessibility bus to look for, no GPU to try.
                   "NO_AT_BRIDGE": "1", "WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
            if os.geteuid() == 0:
                # As for Chromium: root goes without the sandbox, which a
                # root in a chroot may not be able to build.
                env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
            env.pop("WAYLAND_DISPLAY", None)
            options = Options()
            options.binary_location = minibrowser()
            options.add_argument("--automation")
            # Started by hand, so that the driver gets this environment on
            # selenium 4.8 (Debian 12) and 4.24 (Debian 13) alike, whose
            # WebKitGTK constructors differ.
            self.service = Service(executable_path=DRIVER, env=env)
            self.service.start()
            self.driver = webdriver.Remote(command_executor=self.service.service_url, options=options)
            self.view(None, None)
        except Exception:
            self.stop()
            raise

    def cannot(self, what):
        return {"touch": "WebKit's WebDriver turns touch actions into the mouse",
                "phone": "only Chromium's driver shows a page as a phone does (its device pixels and touch)",
                "hide": "MiniBrowser opens a new tab as a window of its own, and the page stays visible",
                "manifest": "only Chromium's driver reads the manifest as its browser does for installing",
                "buttons": "WebKit's WebDriver lets go of the left button whatever button a release names, "
                           "so a middle or right button pressed stays held for every script after it",
                }.get(what)

    def stop(self):
        try:
            if getattr(self, "driver", None):
                self.driver.quit()
        finally:
            try:
                if self.service:
                    self.service.stop()
            finally:
                if self.x:
                    self.x.stop()
                shutil.rmtree(self.home, ignore_errors=True)

    def pid(self):
        return self.service.process.pid
