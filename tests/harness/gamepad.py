"""Pads in the pages a server gives a browser, in place of the browser's
own: page_scripts.gamepad stands in for navigator.getGamepads, in the shape
the engine gives with no pad, and Gamepad plugs, pushes and unplugs them
from outside the page, as a player would."""
import page_scripts


class Gamepad:
    """Standard mapping: buttons 12 and 13 are the d-pad's up and down, axis
    1 the left stick's vertical, -1 up. From the next page the server gives
    on, until remove()."""

    UP, DOWN = 12, 13
    STICK = 1

    def __init__(self, engine, server):
        self.browser, self.server = engine, server
        self.script = page_scripts.gamepad(engine.empty_pad_slots)
        server.scripts.append(self.script)

    def remove(self):
        """Pages served from now on have the browser's own pads again."""
        self.server.scripts.remove(self.script)

    def plug(self, slot=0, mapping="standard"):
        """A pad into slot, in place of any pad there; pads in other slots stay."""
        self.browser.run("vexaPad.plug(arguments[0], arguments[1])", slot, mapping)

    # Each change below is made to the pad in slot, or, with None, to the
    # first pad listed.
    def unplug(self, slot=None):
        self.browser.run("vexaPad.unplug(arguments[0])", slot)

    def unplug_all(self):
        self.browser.run("while (vexaPad.pad()) vexaPad.unplug();")

    def button(self, index, pressed=True, slot=None):
        self.browser.run("vexaPad.button(arguments[0], arguments[1], arguments[2])", index, pressed, slot)

    def axis(self, index, value, slot=None):
        self.browser.run("vexaPad.axis(arguments[0], arguments[1], arguments[2])", index, value, slot)
