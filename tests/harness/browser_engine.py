"""What a browser engine must do for the web page's tests, and which one a
test runs in.

A test never names an engine's driver: it calls an Engine, below, which
each engine's module (chromium.py, webkit.py, and any other that ENGINES
names) implements. What differs between engines is asked, not assumed:
cannot(what) says why an engine cannot do something, and the test skips
with that reason; empty_pad_slots is the shape of the browser's list of
pads with none plugged in. What every engine shares is done once, from the
page's side: the harness's server puts its page scripts (page_scripts.py)
first into every page, so the frame recorder, the console recorder and a
stand-in pad need no preload of the driver's.

An engine must provide (the methods marked * have a selenium version in
SeleniumEngine, for engines driven by selenium):

  unavailable()            classmethod: None where this system can run
                           the engine, else a line saying why
  name, empty_pad_slots    class attributes: the name tests are registered
                           under (web.NAME.Class) and what
                           navigator.getGamepads() lists with no pad
  cannot(what)             None when the engine can do what, else why not;
                           what is one of CAPABILITIES
  open(url)              * load url in the current tab and return once it
                           has loaded (the document's load event)
  run(script, *args)     * run script as a function body in the current
                           page or frame, with args as arguments[...]; a
                           returned promise is waited for; values come back
                           as JSON's (lists, dicts, numbers, strings, None)
  key(name, action)      * a key by its DOM key value ("ArrowUp",
                           "ArrowDown", "q"), pressed and released, or with
                           action "down" or "up" half of that, as the
                           keyboard sends it to the focused page
  mouse(action, x, y, button)
                         * the mouse's "left", "middle" or "right" button
                           "down" or "up" at x, y (CSS px of the viewport;
                           where it was, when None), or the mouse "move"d
                           there with its buttons as they are; as the
                           engine's real input, not a script's synthetic
                           event
  view(width, height)    * the pages that follow shown in a viewport of
                           width x height CSS px, a desktop window's, with
                           the mouse; view(None, None) the default window
                           again (WINDOW). An engine whose window cannot be
                           so small shows the page in a frame of that size
                           and runs scripts in it
  console()              * what the page said on its console since the last
                           call, as (level, message); level is "error",
                           "warning", "info", "log" or "debug"
  hide(), show()         * a new tab in front of the page, which is then
                           hidden; closing it shows the page again
  reload()               * the current page loaded again
  enter_frame(id), leave_frame()
                         * scripts run in the page's iframe id, then in the
                           top page again
  accessible(id)         * the accessible name and role of the element id
  pid()                    the browser's own process, whose children are
                           all its others (for measuring its CPU)
  stop()                   end the browser and remove all it made

An engine that can do more offers it under the name cannot() says it may
be used by (Chromium: cdp() and phone(), used by fingers.Fingers;
Firefox: touch(), used by fingers.Fingers).
"""
import importlib
import os
import subprocess

from waits import Stoppable, until

# The desktop window the page is shown in unless a test asks for another.
WINDOW = (1024, 768)

# What a test may ask cannot() about:
#   touch     fingers on a touch screen (fingers.Fingers)
#   phone     a phone's viewport: its device pixels and a touch screen for
#             its only pointer, not just a window of its size
#   hide      a page hidden behind another tab, which the page sees as such
#   cancel    touches cancelled all at once, as when a call takes the
#             screen (fingers.Fingers.cancel)
#   manifest  the engine's own reading of the page's web app manifest, and
#             what it asks of a page it offers to install
#   buttons   the mouse's middle and right buttons let go of (mouse(), "up")
#             as well as pressed
CAPABILITIES = ("touch", "phone", "hide", "cancel", "manifest", "buttons")

# Engine name: the module that implements it and the class there. Each is
# registered with CTest for every test script of the page.
ENGINES = {"chromium": ("chromium", "Chromium"), "webkit": ("webkit", "WebKit"),
           "firefox": ("firefox", "Firefox")}

# The engine a test runs in (CMake sets it for each test).
CHOSEN = os.environ.get("VEXA_ENGINE", "chromium")


def sandbox_unavailable(engine):
    """None where engine's sandbox can be had, else why not. Chromium's and
    WebKit's sandboxes are built from user namespaces; root runs a browser
    without one (the engine's module turns it off), but a chroot lets no
    ordinary user make a user namespace."""
    if os.geteuid() == 0:
        return None
    try:
        made = subprocess.run(["unshare", "--user", "true"], stdin=subprocess.DEVNULL,
                              capture_output=True, check=False).returncode == 0
    except FileNotFoundError:
        made = False
    if made:
        return None
    return (f"this system lets no ordinary user make a user namespace (a chroot does not), "
            f"and {engine}'s sandbox needs one; as root the browser runs without it")


def engine_class(name=CHOSEN):
    """The Engine class of the engine name; ImportError where this tree has
    no such engine's module."""
    module, cls = ENGINES[name]
    return getattr(importlib.import_module(module), cls)


def present():
    """The engines this tree has a module for."""
    here = os.path.dirname(os.path.abspath(__file__))
    return [name for name, (module, _) in ENGINES.items() if os.path.isfile(os.path.join(here, module + ".py"))]


def unavailable(name=CHOSEN):
    """Why this system cannot run the engine name, or None when it can."""
    if name not in present():
        return f"this tree has no {name} engine"
    return engine_class(name).unavailable()


def start(name=CHOSEN):
    """A new browser of the engine name."""
    return engine_class(name)()


class Engine(Stoppable):
    """One browser of an engine, with a profile of its own."""

    name = None
    empty_pad_slots = 0

    @classmethod
    def unavailable(cls):
        raise NotImplementedError

    def cannot(self, what):
        raise NotImplementedError

    def wait_for(self, script, timeout=10.0, what=None):
        """Waits until script returns something true, and returns that."""
        return until(lambda: self.run(script), timeout, what or script)

    def title(self):
        return self.run("return document.title")

    def pid(self):
        raise NotImplementedError


# The DOM key values a test may press, as WebDriver's key codes name them.
WEBDRIVER_KEYS = {"ArrowUp": "\ue013", "ArrowDown": "\ue015", "ArrowLeft": "\ue012", "ArrowRight": "\ue014",
                  "Escape": "\ue00c", "Enter": "\ue007"}

# Reads and empties what the page's console recorder noted.
CONSOLE = "return window.vexaConsole ? vexaConsole.splice(0) : []"


class SeleniumEngine(Engine):
    """What an engine driven by selenium's WebDriver does alike: the
    subclass sets self.driver in its __init__ and calls super().__init__()."""

    def __init__(self):
        self.pointer, self.pressed = (0, 0), []
        self.last = (-1, -1)
        self.framed = None  # (width, height) when pages are shown in a frame

    def open(self, url):
        if self.framed:
            width, height = self.framed
            self.driver.get("about:blank")
            self.driver.execute_script(
                "document.body.style.margin = '0';"
                "var frame = document.createElement('iframe'); frame.id = 'vexa-view';"
                "frame.style.cssText = 'border: 0; display: block; width: ' + arguments[0] + 'px; height: '"
                " + arguments[1] + 'px'; frame.src = arguments[2]; document.body.append(frame);"
                "return new Promise(function (done) { frame.onload = done; });", width, height, url)
            self.enter_frame("vexa-view")
        else:
            self.driver.get(url)

    def run(self, script, *args):
        return self.driver.execute_script(script, *args)

    def console(self):
        return [tuple(entry) for entry in self.run(CONSOLE)]

    def key(self, name, action="press"):
        from selenium.webdriver.common.action_chains import ActionChains

        key = WEBDRIVER_KEYS.get(name, name)
        chain = ActionChains(self.driver)
        if action in ("press", "down"):
            chain.key_down(key)
        if action in ("press", "up"):
            chain.key_up(key)
        chain.perform()

    def mouse(self, action, x=None, y=None, button="left"):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        from selenium.webdriver.common.actions.mouse_button import MouseButton

        if x is None:
            x, y = self.pointer
        self.pointer = x, y
        actions = ActionBuilder(self.driver, duration=0)
        pointer = actions.pointer_action
        if (round(x), round(y)) != tuple(round(v) for v in self.last) or action == "move":
            pointer.move_to_location(round(x), round(y))
        self.last = x, y
        code = {"left": MouseButton.LEFT, "middle": MouseButton.MIDDLE, "right": MouseButton.RIGHT}[button]
        if action == "down":
            pointer.pointer_down(code)
        elif action == "up":
            pointer.pointer_up(code)
        actions.perform()

    def view(self, width, height):
        self.framed = None
        self.driver.switch_to.default_content()
        target = [width, height] if width is not None else list(WINDOW)

        def inner():
            return self.run("return [innerWidth, innerHeight]")

        # The window holds the viewport and the browser's own bars: it is
        # grown by what they take, and the window manager's answer, which a
        # busy machine may give late, waited for.
        for _ in range(3):
            before = inner()
            if before == target:
                return
            size = self.driver.get_window_size()
            self.driver.set_window_size(size["width"] + target[0] - before[0],
                                        size["height"] + target[1] - before[1])
            seen = {}
            try:
                until(lambda: seen.update(now=inner()) or seen["now"] != before, 2, "the window resized")
            except AssertionError:
                break  # the window will not be that small
        if inner() != target:
            # Smaller than the engine lets its window be: a frame of the size.
            self.framed = tuple(target)

    def hide(self):
        self.shown = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")

    def show(self):
        self.driver.close()
        self.driver.switch_to.window(self.shown)

    def reload(self):
        self.driver.refresh()

    def enter_frame(self, frame):
        found = until(lambda: self.driver.find_elements("css selector", f"iframe[id='{frame}']"), 10,
                      f"the frame {frame}")
        self.driver.switch_to.frame(found[0])

    def leave_frame(self):
        self.driver.switch_to.default_content()
        if self.framed:
            self.enter_frame("vexa-view")

    def accessible(self, element):
        found = self.driver.find_element("id", element)
        return found.accessible_name, found.aria_role
