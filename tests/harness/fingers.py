"""Fingers on the touch screen of a Chromium that shows the page as a phone.

Chromium.phone shows it so; each finger is put down, moved and lifted by a
name of its own while the others stay where they are. Only Chromium's driver sends real
touches (WebKit's turns touch actions into the mouse), so a test asks
engine.cannot("touch") first."""


class Fingers:
    """Chromium's touch events name every point still down, except that the
    end of one names the points that end."""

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
