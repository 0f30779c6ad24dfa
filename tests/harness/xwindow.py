#!/usr/bin/env python3
"""X, as the tests of the real game meet it: an X server of their own, and
one connection of the harness's own to it, through python3-xlib.

  XServer      an Xvfb on whichever display is free
  XClient      keys and pointer motion sent as a device sends them (XTEST),
               the game's window found, its caption, size and pixels read,
               and the window asked to close
  Screenshot   one screenshot of the window, reduced to what the game draws
  PaddleWatch  the player's paddle as the window shows it, read as fast as
               the X server answers
  key_latencies  the time from arrow presses to the window
  PointerFlood   the pointer moved over a window some rate a second by a
                 process of its own, which is this file run as a program:

    xwindow.py flood-pointer DISPLAY WINDOW RATE

Every look at the window and every key or pointer move goes through one
connection of the harness's own: a tool's process a call would take some
milliseconds each, too slow to time the game's answer to a key or to move
the pointer a thousand times a second.
"""
import os
import select
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from Xlib import X, XK, display as xdisplay, error as xerror
from Xlib.ext import xtest
from Xlib.protocol import event

import processes
import waits
from field import BALL, BLACK, HEIGHT, PADDLE, POINTER_RATE, WHITE, WIDTH


class XServer(waits.Stoppable):
    """An Xvfb of its own on whichever display is free. -noreset: classic
    SDL opens and closes a probing connection first, which would otherwise
    make the server restart under the game's real one."""

    def __init__(self, screen="1024x768x24"):
        self.log = tempfile.TemporaryFile()
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=self.log, stderr=self.log, preexec_fn=processes.child_setup)
        except OSError as error:
            os.close(read_end)
            os.close(write_end)
            self.log.close()
            raise RuntimeError(f"cannot start Xvfb: {error}") from error
        os.close(write_end)
        try:
            self.display = f":{self._read_display(read_end)}"
        except Exception:
            self.stop()
            raise
        finally:
            os.close(read_end)

    def _read_display(self, read_end):
        # Xvfb writes the display number once it accepts clients.
        text = b""
        deadline = time.monotonic() + 10
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                raise RuntimeError("cannot start Xvfb: no display number within 10 s" + self._log_tail())
            chunk = os.read(read_end, 64)
            if not chunk:
                self.process.wait(5)
                raise RuntimeError(f"cannot start Xvfb: it ended with status "
                                   f"{self.process.returncode}" + self._log_tail())
            text += chunk
        return int(text)

    def _log_tail(self):
        self.log.seek(0)
        lines = self.log.read().decode(errors="replace").strip().splitlines()[-5:]
        return "".join("\n  " + line for line in lines)

    def kill(self):
        """Takes the server away at once, as a crash would."""
        self.process.kill()
        self.process.wait()

    def stop(self):
        processes.stop(self.process)
        if not self.log.closed:
            self.log.close()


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

    def left_paddle_top(self, window):
        """The top row of the white run in the window's first column, where
        only the player's paddle is drawn (see Screenshot.left_paddle_rows),
        or None."""
        top = self.column(window).find(WHITE)
        return None if top == -1 else top


class PaddleWatch:
    """The player's paddle as the window shows it, read from its first
    column as fast as the X server answers, each reading timed by clock: in
    seconds by default, or in the game's frames with a FrameCounter's
    count, when the times and timeouts below are frames too."""

    def __init__(self, client, window, clock=time.monotonic):
        self.client = client
        self.window = window
        self.clock = clock

    def top(self):
        return self.client.left_paddle_top(self.window)

    def moved(self, since, timeout):
        """(when, top) of the first reading whose top is not since; None
        when none comes within timeout seconds."""
        deadline = self.clock() + timeout
        while True:
            top = self.top()
            now = self.clock()
            if top != since:
                return now, top
            if now > deadline:
                return None

    def heads(self, downwards, timeout, since=None):
        """When the top is first seen to have gone down the window (or up)
        from the reading before, the first from since when given; None when
        it does not within timeout."""
        deadline = self.clock() + timeout
        top = self.top() if since is None else since
        while True:
            now_top = self.top()
            now = self.clock()
            if top is not None and now_top is not None and (now_top > top if downwards else now_top < top):
                return now
            if now > deadline:
                return None
            top = now_top

    def still(self, quiet, timeout):
        """(when, top) of the last change seen once the top has kept still
        for quiet seconds; None when it keeps moving for timeout seconds."""
        start = self.clock()
        last, top = start, self.top()
        while True:
            now_top = self.top()
            now = self.clock()
            if now_top != top:
                last, top = now, now_top
            elif now - last >= quiet:
                return last, top
            if now - start > timeout:
                return None


def key_latencies(client, window, presses, rng):
    """Seconds from each of presses arrow presses, sent through XTEST, to
    the first reading of the window that shows the player's paddle moved,
    as waits.press_latencies takes them."""
    watch = PaddleWatch(client, window)

    def press(key):
        before = watch.top()
        client.key(key, True)
        pressed = time.monotonic()
        seen = watch.moved(before, waits.PRESS_PATIENCE)
        return None if seen is None else seen[0] - pressed

    def release(key):
        client.key(key, False)
        if watch.still(0.1, waits.PRESS_PATIENCE) is None:
            raise AssertionError(f"the paddle kept moving after {key} was released")

    return waits.press_latencies(presses, rng, press, release)


def flood_pointer(display, window, rate, seconds=None):
    """Moves the pointer over the window rate times a second, to and fro
    across its middle, for the given seconds or for ever; each move is to a
    new place, so that each one reaches the window as motion. Late moves are
    sent at once, so the count per second holds on a busy machine."""
    with XClient(display) as client:
        left, top = client.origin(window)
        places = [(left + 40 + (i * 7) % (WIDTH - 80), top + 100 + (i * 3) % (HEIGHT - 200))
                  for i in range(997)]
        start = time.monotonic()
        sent = 0
        while seconds is None or time.monotonic() - start < seconds:
            client.move(*places[sent % len(places)])
            sent += 1
            wait = start + sent / rate - time.monotonic()
            if wait > 0:
                time.sleep(wait)
        return sent


class PointerFlood(waits.Stoppable):
    """A pointer moved over the game's window rate times a second by a
    process of its own, so that nothing the test does slows it down."""

    def __init__(self, display, window, rate=POINTER_RATE):
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "flood-pointer", display, str(window), str(rate)],
            stdin=subprocess.DEVNULL, preexec_fn=processes.child_setup)

    def stop(self):
        processes.stop(self.process)


class Screenshot:
    """One screenshot of the window, reduced to what the game draws; the
    window is the field's size unless SDL scales it."""

    def __init__(self, rgb, width=WIDTH, height=HEIGHT):
        if len(rgb) != width * height * 3:
            raise AssertionError(f"screenshot holds {len(rgb)} bytes, not {width}x{height} RGB")
        self.rgb = rgb
        self.width, self.height = width, height
        red, green, blue = rgb[0::3], rgb[1::3], rgb[2::3]
        # Black and white only: every channel 0 or 255, all three alike.
        self.black_and_white = red == green == blue and not red.translate(None, bytes([BLACK, WHITE]))
        self.mask = red
        self.white = red.count(WHITE)

    def colours(self):
        return sorted({self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3)})

    def reduced(self, factor):
        """The picture at 1/factor of its size when every factor x factor
        block of it is of one colour, as a sharp scaling makes it; None
        when one is not."""
        if factor == 1:
            return self
        width, height = self.width // factor, self.height // factor
        if (width * factor, height * factor) != (self.width, self.height):
            return None
        small = bytearray(3 * width * height)
        for channel in range(3):
            plane = self.rgb[channel::3]
            rows = []
            for y in range(0, self.height, factor):
                row = plane[y * self.width:(y + 1) * self.width]
                if any(plane[(y + i) * self.width:(y + i + 1) * self.width] != row for i in range(1, factor)):
                    return None
                if any(row[i::factor] != row[0::factor] for i in range(1, factor)):
                    return None
                rows.append(row[0::factor])
            small[channel::3] = b"".join(rows)
        return Screenshot(bytes(small), width, height)

    def shapes(self):
        """The white areas as (x, y, width, height, pixels), left to right."""
        white = set()
        for y in range(self.height):
            row = self.mask[y * self.width:(y + 1) * self.width]
            x = row.find(WHITE)
            while x != -1:
                white.add((x, y))
                x = row.find(WHITE, x + 1)
        shapes = []
        while white:
            todo = [white.pop()]
            area = []
            while todo:
                x, y = todo.pop()
                area.append((x, y))
                for near in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if near in white:
                        white.remove(near)
                        todo.append(near)
            xs = [x for x, _ in area]
            ys = [y for _, y in area]
            left, top = min(xs), min(ys)
            shapes.append((left, top, max(xs) - left + 1, max(ys) - top + 1, len(area)))
        return sorted(shapes)

    def layout(self):
        """The paddles' and the ball's top-left corners when all three stand
        apart as whole rectangles of the right sizes; None otherwise."""
        shapes = self.shapes()
        if len(shapes) != 3 or any(w * h != n for _, _, w, h, n in shapes):
            return None
        rects = {}
        for x, y, w, h, _ in shapes:
            if (w, h) == PADDLE and x == 0:
                rects["left"] = (x, y)
            elif (w, h) == PADDLE and x == self.width - PADDLE[0]:
                rects["right"] = (x, y)
            elif (w, h) == BALL:
                rects["ball"] = (x, y)
        return rects if len(rects) == 3 else None

    def left_paddle_rows(self):
        """The rows in which the left paddle's whole width is white, as
        (first, last), or None if they are not one run. Only the paddle is
        ever drawn there: a ball that reaches the column is sent back out of
        it, or scores, in the same frame."""
        rows = [y for y in range(self.height)
                if self.mask[y * self.width:y * self.width + PADDLE[0]] == bytes([WHITE]) * PADDLE[0]]
        if not rows or rows[-1] - rows[0] + 1 != len(rows):
            return None
        return rows[0], rows[-1]

    def png(self):
        step = 3 * self.width
        rows = b"".join(b"\0" + self.rgb[y * step:(y + 1) * step] for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9))
                + chunk(b"IEND", b""))

    def save(self, path):
        with open(path, "wb") as out:
            out.write(self.png())


def main(argv):
    if argv[:1] == ["flood-pointer"] and len(argv) == 4:
        flood_pointer(argv[1], int(argv[2]), float(argv[3]))
        return 0
    sys.stderr.write("usage: xwindow.py flood-pointer DISPLAY WINDOW RATE\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
