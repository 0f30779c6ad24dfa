"""Fingers on the touch screen of a browser.

Each finger is put down, moved and lifted by a name of its own while the
others stay where they are. Chromium touches through its DevTools protocol,
on the screen it emulates (Chromium.phone); Firefox's WebDriver BiDi sends
real touches itself, a touch input a finger (Firefox.touch). WebKit's driver
turns touch actions into the mouse, so a test asks engine.cannot("touch")
first, and engine.cannot("cancel") before cancel."""


class Fingers:
    """Chromium's touch events name every point still down, except that the
    end of one names the points that end; an engine with a touch() of its
    own is given each finger's moves alone."""

    def __init__(self, engine):
        self.browser = engine
        self.own = getattr(engine, "touch", None)
        self.points = {}  # name: (id, x, y)
        self.ids = 0

    def _send(self, kind, points):
        self.browser.cdp("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": id_} for id_, x, y in points]})

    def down(self, name, x, y):
        self.ids += 1
        self.points[name] = (self.ids, x, y)
        if self.own:
            self.own(name, "down", x, y)
        else:
            self._send("touchStart", self.points.values())

    def move(self, name, x, y):
        self.points[name] = (self.points[name][0], x, y)
        if self.own:
            self.own(name, "move", x, y)
        else:
            self._send("touchMove", self.points.values())

    def up(self, name):
        point = self.points.pop(name)
        if self.own:
            self.own(name, "up")
        else:
            self._send("touchEnd", [point])

    def cancel(self):
        """All fingers at once, as when a call takes the screen."""
        self._send("touchCancel", [])
        self.points.clear()
