"""The harness's own connection to an X server, through python3-xlib:
keys and pointer motion sent as a device sends them (XTEST), the game's
window found, its caption, icon, size and pixels read, and the window
asked to close.

  XClient  one connection; one thread uses one

Every look at the window and every key or pointer move goes through one
connection of the harness's own: a tool's process a call would take some
milliseconds each, too slow to time the game's answer to a key or to move
the pointer a thousand times a second.
"""
from Xlib import X, XK, display as xdisplay, error as xerror
from Xlib.ext import xtest
from Xlib.protocol import event

import waits
from field import HEIGHT


class XClient(waits.Stoppable):
    """A connection of the harness's own to an X server: keys and pointer
    motion as a device sends them (XTEST), windows found and their
    properties, size and pixels read, and a window asked to close. One
    thread uses one of these."""

    def __init__(self, display):
        try:
            self.connection = xdisplay.Display(display)
        except (xerror.DisplayError, xerror.ConnectionClosedError) as why:
            raise RuntimeError(f"cannot open display {display}: {why}") from None
        if not self.connection.has_extension("XTEST"):
            self.stop()
            raise RuntimeError(f"the X server on {display} has no XTEST")
        self.root = self.connection.screen().root
        self._codes = {}
        self._visuals = {visual.visual_id: visual for depth in self.connection.screen().allowed_depths
                         for visual in depth.visuals}

    def stop(self):
        if self.connection:
            try:
                self.connection.close()
            except xerror.ConnectionClosedError:
                # The server went first, as a test may have made it.
                pass
            self.connection = None

    def _window(self, window):
        return self.connection.create_resource_object("window", int(window))

    def _atom(self, name):
        return self.connection.get_atom(name)

    # -- input ---------------------------------------------------------------

    def key(self, name, down):
        """Presses (down true) or releases a key named as X names its
        keysym (Up, Down, a); returns once the server has taken it."""
        if name not in self._codes:
            code = self.connection.keysym_to_keycode(XK.string_to_keysym(name))
            if code == 0:
                raise ValueError(f"no key for {name!r}")
            self._codes[name] = code
        xtest.fake_input(self.connection, X.KeyPress if down else X.KeyRelease,
                              self._codes[name])
        self.connection.sync()

    def move(self, x, y):
        """Moves the pointer to x, y on the screen; does not wait."""
        xtest.fake_input(self.connection, X.MotionNotify, x=x, y=y)
        self.connection.flush()

    # -- windows -------------------------------------------------------------

    def _text(self, window, *names):
        """The first of the named text properties the window holds, or None."""
        for name in names:
            text = window.get_full_text_property(self._atom(name))
            if text is not None:
                return text if isinstance(text, str) else text.decode(errors="replace")
        return None

    def windows(self, pid, caption_start):
        """The visible windows anywhere under the root that process pid
        owns (_NET_WM_PID) and whose caption starts with caption_start."""
        found = []
        todo = [self.root]
        while todo:
            window = todo.pop()
            try:
                todo += window.query_tree().children
                owner = window.get_full_property(self._atom("_NET_WM_PID"), X.AnyPropertyType)
                if (owner and list(owner.value) == [pid]
                        and window.get_attributes().map_state == X.IsViewable
                        and (self._text(window, "_NET_WM_NAME", "WM_NAME") or "").startswith(caption_start)):
                    found.append(window.id)
            except xerror.BadWindow:
                # Gone while being looked at: SDL's short-lived windows.
                continue
        return found

    def caption(self, window):
        """The window's title, as a window manager reads it."""
        return self._text(self._window(window), "_NET_WM_NAME", "WM_NAME")

    def icon_caption(self, window):
        """The icon title, WM_ICON_NAME; None when the window has none."""
        return self._text(self._window(window), "WM_ICON_NAME")

    def icons(self, window):
        """The window's icon as it gives it to a window manager
        (_NET_WM_ICON): a list of (width, height, pixels), each pixel an
        int 0xAARRGGBB, row by row; empty when it gives none."""
        held = self._window(window).get_full_property(self._atom("_NET_WM_ICON"), X.AnyPropertyType)
        values, found = list(held.value) if held else [], []
        while len(values) >= 2:
            width, height = values[0], values[1]
            found.append((width, height, values[2:2 + width * height]))
            values = values[2 + width * height:]
        return found

    def size(self, window):
        geometry = self._window(window).get_geometry()
        return geometry.width, geometry.height

    def origin(self, window):
        """Where the window's top-left pixel lies on the screen."""
        where = self.root.translate_coords(self._window(window), 0, 0)
        return where.x, where.y

    def close_window(self, window):
        """Asks the window to close as a window manager does, with a
        WM_DELETE_WINDOW client message; bare Xvfb has no window manager to
        do it. The message only goes to a window that lists it in
        WM_PROTOCOLS: any other a window manager would simply destroy."""
        target = self._window(window)
        delete = self._atom("WM_DELETE_WINDOW")
        if delete not in target.get_wm_protocols():
            raise AssertionError(f"window {int(window):#x} does not list WM_DELETE_WINDOW in WM_PROTOCOLS")
        message = event.ClientMessage(window=target, client_type=self._atom("WM_PROTOCOLS"),
                                           data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        failed = xerror.CatchError()
        target.send_event(message, event_mask=X.NoEventMask, onerror=failed)
        self.connection.sync()
        if failed.get_error():
            raise AssertionError(f"could not send WM_DELETE_WINDOW: {failed.get_error()}")

    # -- pixels --------------------------------------------------------------

    def _image(self, window, x, y, width, height):
        """The pixels of a part of the window and the width in bytes of
        one of its rows and of one pixel; only 24-bit and 32-bit TrueColor
        pixels, one byte a channel, as Xvfb's screens have."""
        image = self._window(window).get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        step = len(image.data) // height
        pixel = step // width
        if pixel != 4:
            raise AssertionError(f"a window pixel takes {pixel} bytes, not 4")
        return image, step

    def rgb(self, window):
        """The whole window's pixels, as rows of red, green and blue bytes,
        with its width and height."""
        width, height = self.size(window)
        image, step = self._image(window, 0, 0, width, height)
        visual = self._visuals[image.visual]
        msb_first = self.connection.display.info.image_byte_order == X.MSBFirst
        channels = []
        for mask in (visual.red_mask, visual.green_mask, visual.blue_mask):
            if mask not in (0xFF, 0xFF00, 0xFF0000, 0xFF000000):
                raise AssertionError(f"a window colour is not one byte: mask {mask:#x}")
            byte = (mask.bit_length() - 8) // 8
            channels.append(3 - byte if msb_first else byte)
        data = image.data
        rows = data if step == 4 * width else b"".join(data[row * step:row * step + 4 * width]
                                                        for row in range(height))
        out = bytearray(3 * width * height)
        for i, channel in enumerate(channels):
            out[i::3] = rows[channel::4]
        return bytes(out), width, height

    def column(self, window, x=0):
        """One column of the window's pixels, top to bottom, a byte each:
        one channel is enough, as the game draws black and white only."""
        image, step = self._image(window, x, 0, 1, HEIGHT)
        return image.data[::step]

