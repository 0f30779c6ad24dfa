#!/usr/bin/env python3
"""Everything that runs the real game: an X server of its own, the game on a
named SDL provider, and what can be read back from it (window, caption,
pixels, calls it made, exit status, CPU and memory). It stops only what it
started. The window, cost, memory, trace and benchmark runs and the README's
screenshot all go through here; the providers themselves are known in
providers.py beside it, and the browser that tries the web page, with the
server that gives it the page, in browser.py.

As a program:
  vexa_harness.py providers               the providers' names, one a line
  vexa_harness.py classes SCRIPT          the test classes of a test script,
                                          one a line
  vexa_harness.py classic-folder          the folder classic SDL is fetched into
  vexa_harness.py fetch-classic           unpack classic SDL 1.2.15 there
  vexa_harness.py unavailable             a line for each provider this system
                                          cannot have, saying why, once classic
                                          SDL has been fetched
  vexa_harness.py run -- CMD...           run CMD on VEXA_PROVIDER; CMD must
                                          print "linked SDL X.Y.Z", which is
                                          checked against the provider
  vexa_harness.py screenshot GAME OUT.png a screenshot of a game in play
  vexa_harness.py quit-with-q -- CMD...   run CMD, which must end as the game
                                          (scripts/play), on an X server of its
                                          own; press q once its window shows,
                                          and exit 0 only if the game ends
                                          with status 0
  vexa_harness.py serve FOLDER            serve the web page's folder on
                                          127.0.0.1 (port 8000 if free)
  vexa_harness.py browser-unavailable     a line saying why, when this system
                                          cannot run the browser tests
  vexa_harness.py flood-pointer DISPLAY WINDOW RATE
                                          move the pointer over the window
                                          RATE times a second until stopped
Each exits with SKIP_STATUS and one line saying why when the provider
cannot be had on this system.

Environment read by tests (CMake sets it):
  VEXA_GAME            the sdl-vexa binary
  VEXA_PROVIDER        the provider a test runs on
  VEXA_CLASSIC_SDL_DIR the folder classic SDL is fetched into, when not the
                       tree's own build/classic-sdl
  VEXA_TRACE_LIBRARY   vexa_trace.cpp's library, for the tests that record
                       the game's calls
  VEXA_SANITIZED       1 when the game is built with the sanitizers
  VEXA_SCREENSHOTS     a folder for the screenshots checks looked at last
  VEXA_FIRST_POINT     vexa_first_point, which says in which frame the first
                       point of a seeded game comes (the window tests)
  VEXA_LOGS            a folder for valgrind's logs (the Memcheck tests)
  VEXA_WEB             the built web page's folder (the web tests)
"""
import ast
import ctypes
import os
import re
import runpy
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402  (beside this file)
import providers  # noqa: E402

SKIP_STATUS = 77

GAME_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sdl-vexa.h")


def header_constants(path=GAME_HEADER):
    """{NAME: value} of each "constexpr int NAME = expression;" line of the
    game's header, where the field's geometry is written once; an expression
    may name the constants above it and add, take, multiply and divide."""
    operators = {ast.Add: int.__add__, ast.Sub: int.__sub__, ast.Mult: int.__mul__,
                 ast.Div: lambda a, b: int(a / b)}  # C's division, towards 0

    def value(node):
        if isinstance(node, ast.Constant) and type(node.value) is int:
            return node.value
        if isinstance(node, ast.Name) and node.id in found:
            return found[node.id]
        if isinstance(node, ast.BinOp) and type(node.op) in operators:
            return operators[type(node.op)](value(node.left), value(node.right))
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub):
            return -value(node.operand)
        raise ValueError(f"{path}: cannot read {ast.unparse(node)!r} of {line.strip()!r}")

    found = {}
    with open(path, encoding="utf-8") as header:
        for line in header:
            written = re.match(r"constexpr int (\w+) = ([^;]+);", line)
            if written:
                found[written[1]] = value(ast.parse(written[2], mode="eval").body)
    return found


CONSTANTS = header_constants()
WIDTH, HEIGHT = CONSTANTS["FIELD_WIDTH"], CONSTANTS["FIELD_HEIGHT"]
PADDLE = (CONSTANTS["PADDLE_WIDTH"], CONSTANTS["PADDLE_HEIGHT"])
BALL = (CONSTANTS["BALL_SIZE"], CONSTANTS["BALL_SIZE"])
PADDLE_Y_MAX, BALL_X_MAX, BALL_Y_MAX = CONSTANTS["PADDLE_Y_MAX"], CONSTANTS["BALL_X_MAX"], CONSTANTS["BALL_Y_MAX"]
FRAME_DELAY_MS = CONSTANTS["FRAME_DELAY_MS"]
BLACK, WHITE = 0, 255

GAME = os.environ.get("VEXA_GAME", "")
PROVIDER = os.environ.get("VEXA_PROVIDER", providers.SDL12_COMPAT)
SCREENSHOTS = os.environ.get("VEXA_SCREENSHOTS", "")
TRACE_LIBRARY = os.environ.get("VEXA_TRACE_LIBRARY", "")
SANITIZED = os.environ.get("VEXA_SANITIZED") == "1"

# How long a person would wait for a window before calling the game broken.
WINDOW_TIMEOUT = 5.0

# Variables of the environment a test runs in that would change which SDL
# the game shows itself on or how; each run sets what it means. Every
# variable of sdl12-compat's own (SDL12COMPAT_WINDOW_SCALING and the rest)
# is one of them too.
_SDL_CHOICES = ("SDL_VIDEODRIVER", "DISPLAY", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION",
                "LD_PRELOAD")
_SDL_CHOICE_PREFIXES = ("SDL12COMPAT_",)

_LIBC = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _child_setup():
    # A shell starts a foreground program with SIGINT and SIGTERM at their
    # defaults; SDL only catches a signal that nobody else has claimed.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    # Should the harness itself be killed (a test's timeout), what it
    # started goes too.
    _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def _stop(process, grace=5):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class XServer:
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
                stdout=self.log, stderr=self.log, preexec_fn=_child_setup)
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
        _stop(self.process)
        if not self.log.closed:
            self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


def game_environment(provider, display=None, env=None, preload=None):
    """The environment the game gets: the caller's, less any choice of
    display or driver the caller's own environment holds, on provider."""
    result = {name: value for name, value in os.environ.items()
              if name not in _SDL_CHOICES and not name.startswith(_SDL_CHOICE_PREFIXES)}
    if display:
        result["DISPLAY"] = display
    else:
        result["SDL_VIDEODRIVER"] = "dummy"
    if preload:
        result["LD_PRELOAD"] = preload
        if SANITIZED:
            # With a sanitizer runtime of its own (g++'s), the game would
            # refuse any library preloaded before it.
            result["ASAN_OPTIONS"] = result.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    for name, value in (env or {}).items():
        if value is None:
            result.pop(name, None)
        else:
            result[name] = value
    return providers.environment(provider, result)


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

    def keep(self, name):
        """Keeps the screenshot for a person to look at, when asked to."""
        if SCREENSHOTS:
            os.makedirs(SCREENSHOTS, exist_ok=True)
            self.save(os.path.join(SCREENSHOTS, f"{PROVIDER}-{name}.png"))


def _read(path):
    with open(path, encoding="utf-8") as entry:
        return entry.read()


def cpu_seconds(pid):
    """The CPU time, user and system, that a running process has used."""
    fields = _read(f"/proc/{pid}/stat").rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


_sleep_call = None


def sleep_call():
    """The system call the C library's nanosleep makes, as the number
    /proc/PID/syscall shows while a process is blocked in it; numbers differ
    between architectures, so it is read off a sleep(1) of the harness's
    own. Raises AssertionError at once, saying why, where the kernel does
    not show it."""
    global _sleep_call
    if _sleep_call is None:
        probe = subprocess.Popen(["sleep", "30"], stdin=subprocess.DEVNULL, preexec_fn=_child_setup)
        try:
            deadline = time.monotonic() + 5
            while _sleep_call is None:
                time.sleep(0.05)
                try:
                    fields = _read(f"/proc/{probe.pid}/syscall").split()
                except OSError as error:
                    raise AssertionError(
                        f"this system does not show the system call a process waits in "
                        f"(/proc/PID/syscall: {error.strerror}), so the game's frames cannot be "
                        f"counted from outside") from None
                if _read(f"/proc/{probe.pid}/cmdline").startswith("sleep\0") and fields[0].isdigit():
                    _sleep_call = fields[0]
                elif time.monotonic() > deadline:
                    raise AssertionError(f"a sleep(1) was not seen asleep within 5 s: {fields}")
        finally:
            _stop(probe)
    return _sleep_call


class FrameCounter:
    """The frames a running game has run, counted from outside: the one way
    the tests and bench/measure count them. The game sleeps between frames,
    in SDL_Delay on its main thread, and nowhere else; /proc/PID/syscall
    shows the call a thread is blocked in, and the thread's count of
    voluntary switches, which every sleep raises, tells one sleep from the
    next. The game is neither stopped nor slowed to be counted. Each sleep
    counts when a sampling (count) finds the game in it, so the count is
    whole while samplings come less than a sleep (FRAME_DELAY_MS) apart, as
    longest_gap shows, and can only fall short when the sampler is held up;
    it runs ahead only under strace, whose stop at each sleep looks like a
    sleep of its own. pid may be one a wrapper (valgrind) started; status
    gives the exit status of one that has ended. With stall, a game that
    has run no frame for that many seconds is taken as stopped."""

    def __init__(self, pid, status=lambda: None, stall=None):
        self.pid = pid
        self.status = status
        self.stall = stall
        self.asleep = sleep_call()
        self.frames = 0
        self.longest_gap = 0.0
        self._switches = None
        self._sampled = self._counted = time.monotonic()

    def count(self):
        """Samples the game once; the frames seen so far."""
        try:
            call = _read(f"/proc/{self.pid}/task/{self.pid}/syscall").split()[:1]
            switches = re.search(r"^voluntary_ctxt_switches:\s*(\d+)",
                                 _read(f"/proc/{self.pid}/task/{self.pid}/status"), re.M).group(1)
        except (FileNotFoundError, ProcessLookupError):
            call, switches = [], None
        if self.status() is not None or not os.path.exists(f"/proc/{self.pid}"):
            raise AssertionError(f"the game ended with status {self.status()} after {self.frames} frames "
                                 f"seen")
        now = time.monotonic()
        self.longest_gap = max(self.longest_gap, now - self._sampled)
        self._sampled = now
        if call == [self.asleep] and switches != self._switches:
            self.frames += 1
            self._switches = switches
            self._counted = now
        elif self.stall is not None and now - self._counted > self.stall:
            raise AssertionError(f"the game ran no frame for {self.stall} s, after {self.frames} frames")
        return self.frames

    def wait(self, frames, timeout=30.0):
        """Returns once this many frames have been seen; the timeout only
        keeps a game that has stopped running them from hanging the test."""
        deadline = time.monotonic() + timeout
        while self.count() < frames:
            if time.monotonic() > deadline:
                raise AssertionError(f"the game was seen between {self.frames} of the {frames} frames "
                                     f"waited for within {timeout} s")
            time.sleep(0.004)


# -- The X server, through python3-xlib --------------------------------------
# Every look at the window and every key or pointer move goes through one
# connection of the harness's own: a tool's process a call would take some
# milliseconds each, too slow to time the game's answer to a key or to move
# the pointer a thousand times a second.

class XClient:
    """A connection of the harness's own to an X server: keys and pointer
    motion as a device sends them (XTEST), windows found and their
    properties, size and pixels read, and a window asked to close. One
    thread uses one of these."""

    def __init__(self, display):
        # Imported here: the web build's scripts run this file too, on a
        # system that may have no python3-xlib.
        from Xlib import X, XK, display as xdisplay, error
        from Xlib.ext import xtest
        from Xlib.protocol import event
        self.X, self.XK, self.error, self.xtest, self.event = X, XK, error, xtest, event
        try:
            self.connection = xdisplay.Display(display)
        except (error.DisplayError, error.ConnectionClosedError) as why:
            raise RuntimeError(f"cannot open display {display}: {why}") from None
        if not self.connection.has_extension("XTEST"):
            self.close()
            raise RuntimeError(f"the X server on {display} has no XTEST")
        self.root = self.connection.screen().root
        self._codes = {}
        self._visuals = {visual.visual_id: visual for depth in self.connection.screen().allowed_depths
                         for visual in depth.visuals}

    def close(self):
        if self.connection:
            try:
                self.connection.close()
            except self.error.ConnectionClosedError:
                # The server went first, as a test may have made it.
                pass
            self.connection = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def _window(self, window):
        return self.connection.create_resource_object("window", int(window))

    def _atom(self, name):
        return self.connection.get_atom(name)

    # -- input ---------------------------------------------------------------

    def key(self, name, down):
        """Presses (down true) or releases a key named as X names its
        keysym (Up, Down, a); returns once the server has taken it."""
        if name not in self._codes:
            code = self.connection.keysym_to_keycode(self.XK.string_to_keysym(name))
            if code == 0:
                raise ValueError(f"no key for {name!r}")
            self._codes[name] = code
        self.xtest.fake_input(self.connection, self.X.KeyPress if down else self.X.KeyRelease,
                              self._codes[name])
        self.connection.sync()

    def move(self, x, y):
        """Moves the pointer to x, y on the screen; does not wait."""
        self.xtest.fake_input(self.connection, self.X.MotionNotify, x=x, y=y)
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
                owner = window.get_full_property(self._atom("_NET_WM_PID"), self.X.AnyPropertyType)
                if (owner and list(owner.value) == [pid]
                        and window.get_attributes().map_state == self.X.IsViewable
                        and (self._text(window, "_NET_WM_NAME", "WM_NAME") or "").startswith(caption_start)):
                    found.append(window.id)
            except self.error.BadWindow:
                # Gone while being looked at: SDL's short-lived windows.
                continue
        return found

    def caption(self, window):
        """The window's title, as a window manager reads it."""
        return self._text(self._window(window), "_NET_WM_NAME", "WM_NAME")

    def icon_caption(self, window):
        """The icon title, WM_ICON_NAME; None when the window has none."""
        return self._text(self._window(window), "WM_ICON_NAME")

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
        message = self.event.ClientMessage(window=target, client_type=self._atom("WM_PROTOCOLS"),
                                           data=(32, [delete, self.X.CurrentTime, 0, 0, 0]))
        failed = self.error.CatchError()
        target.send_event(message, event_mask=self.X.NoEventMask, onerror=failed)
        self.connection.sync()
        if failed.get_error():
            raise AssertionError(f"could not send WM_DELETE_WINDOW: {failed.get_error()}")

    # -- pixels --------------------------------------------------------------

    def _image(self, window, x, y, width, height):
        """The pixels of a part of the window and the width in bytes of
        one of its rows and of one pixel; only 24-bit and 32-bit TrueColor
        pixels, one byte a channel, as Xvfb's screens have."""
        image = self._window(window).get_image(x, y, width, height, self.X.ZPixmap, 0xFFFFFFFF)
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
        msb_first = self.connection.display.info.image_byte_order == self.X.MSBFirst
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
    """Seconds from each of presses key presses, sent through XTEST, to the
    first reading of the window that shows the player's paddle moved. Down
    and Up take turns, each released once it has moved and kept still, so
    that the paddle stays in the field; a random pause before each press
    puts it anywhere in the game's frame."""
    watch = PaddleWatch(client, window)
    times = []
    for i in range(presses):
        key = ("Down", "Up")[i % 2]
        time.sleep(rng.uniform(0.05, 0.09))
        before = watch.top()
        client.key(key, True)
        pressed = time.monotonic()
        seen = watch.moved(before, 2.0)
        client.key(key, False)
        if seen is None:
            raise AssertionError(f"press {i + 1} of {key} did not move the paddle within 2 s")
        times.append(seen[0] - pressed)
        if watch.still(0.1, 2.0) is None:
            raise AssertionError(f"the paddle kept moving after {key} was released")
    return times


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


class PointerFlood:
    """A pointer moved over the game's window rate times a second by a
    process of its own, so that nothing the test does slows it down."""

    def __init__(self, display, window, rate=1000):
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "flood-pointer", display, str(window), str(rate)],
            stdin=subprocess.DEVNULL, preexec_fn=_child_setup)

    def stop(self):
        _stop(self.process)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


class Game:
    """One run of the real binary on a provider, on an X server or, with no
    display, headless under SDL's dummy driver. wrapper is a command put in
    front of it (valgrind, strace); preload a library for LD_PRELOAD."""

    def __init__(self, binary=None, provider=None, args=(), display=None, env=None, preload=None,
                 wrapper=(), stdout=subprocess.PIPE, stderr=subprocess.PIPE):
        self.binary = binary or GAME
        if not self.binary or not os.access(self.binary, os.X_OK):
            raise RuntimeError(f"no runnable game: {self.binary!r}")
        self.provider = provider or PROVIDER
        self.env = game_environment(self.provider, display, env, preload)
        # A tool run against the game's X server (xset) gets the game's
        # display, not its preloaded library, which would record its calls
        # as the game's.
        self.tool_env = {name: value for name, value in self.env.items() if name != "LD_PRELOAD"}
        self.display = display
        self.process = subprocess.Popen([*wrapper, self.binary, *args], env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=stdout,
                                        stderr=stderr, preexec_fn=_child_setup)
        self.pid = self.process.pid
        self.window = None
        self._x = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()

    # -- the process -------------------------------------------------------

    def _proc(self, name):
        return _read(f"/proc/{self.pid}/{name}")

    def loaded_provider(self):
        return providers.loaded_by(self.pid)

    def loaded_sdl_files(self):
        return providers.loaded_sdl_files(self.pid)

    def mapped_files(self):
        return providers.mapped_files(self.pid)

    def cpu_seconds(self):
        return cpu_seconds(self.pid)

    def status_field(self, name):
        """A number from /proc/PID/status, such as Threads or VmHWM (KiB)."""
        for line in self._proc("status").splitlines():
            if line.startswith(name + ":"):
                return int(line.split()[1])
        raise KeyError(name)

    def frame_counter(self, stall=None):
        return FrameCounter(self.pid, self.process.poll, stall)

    def wait_for_frames(self, frames=10, timeout=30.0):
        """Returns once the game has been seen between this many frames."""
        self.frame_counter().wait(frames, timeout)

    def signal(self, signum):
        self.process.send_signal(signum)

    def wait_exit(self, timeout=5.0):
        """(status, standard output, standard error) once it ends; a status
        below 0 is the signal that ended it."""
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the game still runs {timeout} s later") from None
        return (self.process.returncode, (out or b"").decode(errors="replace"),
                (err or b"").decode(errors="replace"))

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()
        if self._x is not None:
            self._x.close()
            self._x = None

    # -- the window ----------------------------------------------------------

    @property
    def x(self):
        """The harness's own connection to the game's X server."""
        if self._x is None:
            self._x = XClient(self.display)
        return self._x

    def tool(self, *command, timeout=5):
        done = subprocess.run(command, env=self.tool_env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout, check=False)
        if done.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed with status {done.returncode}: "
                                 f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode(errors="replace")

    def find_window(self, timeout=WINDOW_TIMEOUT):
        """Waits for the game's one visible window, captioned "SDL Vexa"."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                status, out, err = self.wait_exit()
                raise AssertionError(f"the game ended with status {status} before its window "
                                     f"appeared; stdout {out!r}, stderr {err!r}")
            found = self.x.windows(self.pid, "SDL Vexa")
            if len(found) == 1:
                self.window = found[0]
                return self.window
            if len(found) > 1:
                raise AssertionError(f"the game shows {len(found)} windows, not one")
            time.sleep(0.05)
        raise AssertionError(f"no window within {timeout} s")

    def caption(self):
        return self.x.caption(self.window)

    def icon_caption(self):
        """The icon title, WM_ICON_NAME, as the window holds it; None when
        the window has none."""
        return self.x.icon_caption(self.window)

    def geometry(self):
        return self.x.size(self.window)

    def screenshot(self):
        return Screenshot(*self.x.rgb(self.window))

    def point_at(self):
        # Without a window manager the keyboard follows the pointer, unless
        # the program takes the focus itself (sdl12-compat does, classic SDL
        # does not).
        left, top = self.x.origin(self.window)
        self.x.move(left + WIDTH // 2, top + HEIGHT // 2)

    def key(self, name, action="key"):
        """Presses and releases a key; action keydown or keyup does half."""
        if action in ("key", "keydown"):
            self.x.key(name, True)
        if action in ("key", "keyup"):
            self.x.key(name, False)

    def close_window(self):
        """Closes the window as a window manager does: WM_DELETE_WINDOW."""
        self.x.close_window(self.window)


class CallRecord:
    """The calls of one game as vexa_trace.cpp records them (its protocol is
    at the top of that file): env is what the game must be given beside
    LD_PRELOAD=TRACE_LIBRARY, with the events to script, the start-up call
    to make fail and the time to fix the clock at, each when wanted."""

    def __init__(self, folder, events="", fail=None, clock=None):
        if not TRACE_LIBRARY:
            raise RuntimeError("VEXA_TRACE_LIBRARY names no library")
        self.path = os.path.join(folder, "calls")
        self.env = {"VEXA_TRACE": self.path, "VEXA_TRACE_EVENTS": events, "VEXA_TRACE_FAIL": fail,
                    "VEXA_TRACE_TIME": None if clock is None else str(clock)}

    def start(self, **game):
        """The game, started with its calls recorded here."""
        return Game(preload=TRACE_LIBRARY, env={**self.env, **game.pop("env", {})}, **game)

    def lines(self):
        try:
            with open(self.path, encoding="utf-8") as calls:
                return calls.read().splitlines()
        except FileNotFoundError:
            return []

    @staticmethod
    def name(line):
        return line.split(" ", 1)[0]

    @staticmethod
    def frames_of(lines):
        """The calls of each frame, from one poll up to the next."""
        starts = [i for i, line in enumerate(lines) if CallRecord.name(line) == "SDL_PollEvent"]
        return [lines[a:b] for a, b in zip(starts, starts[1:] + [len(lines)])]

    def wait_for(self, game, count, what, timeout):
        """Waits until the record holds count calls of what. The timeout
        only keeps a game that has stopped making them from hanging the
        test."""
        deadline = time.monotonic() + timeout
        while True:
            made = sum(self.name(line) == what for line in self.lines())
            if made >= count:
                return
            if game.process.poll() is not None:
                raise AssertionError(f"the game ended with status {game.process.returncode} "
                                     f"after {made} of {count} calls of {what}")
            if time.monotonic() > deadline:
                raise AssertionError(f"{made} of {count} calls of {what} within {timeout} s")
            time.sleep(0.01)


def classes_of(script):
    """The names of a test script's classes that hold tests, in the order
    they are written."""
    # Run under a name of its own, so that the script's unittest.main() does
    # not start and its own classes stand apart from those it imports.
    name = "vexa_listed_script"
    found = runpy.run_path(script, run_name=name)
    loader = unittest.TestLoader()
    return [key for key, value in found.items()
            if isinstance(value, type) and issubclass(value, unittest.TestCase)
            and value.__module__ == name and loader.getTestCaseNames(value)]


def run_tests():
    """unittest.main() for a test script that runs on VEXA_PROVIDER: when
    this system cannot have that provider, one line says why and the status
    tells CTest the tests were skipped."""
    try:
        providers.require(PROVIDER)
    except providers.Unavailable as why:
        print(f"skipped on {PROVIDER}: {why}")
        sys.exit(SKIP_STATUS)
    unittest.main()


def _run(provider, command):
    """Runs command on provider and checks the SDL it linked."""
    env = providers.environment(provider, dict(os.environ))
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, text=True,
                               preexec_fn=_child_setup)
    linked = None
    for line in process.stdout:
        sys.stdout.write(line)
        found = re.match(r"linked SDL (\d+)\.(\d+)\.(\d+)$", line.strip())
        if found:
            linked = tuple(int(part) for part in found.groups())
    status = process.wait()
    if linked is None:
        print(f"error: {command[0]} never said which SDL it linked")
        return 1
    if providers.provider_of_version(*linked) != provider:
        print(f"error: {command[0]} ran on SDL {'.'.join(map(str, linked))}, not on {provider}")
        return 1
    return status


def take_screenshot(binary, out):
    """A screenshot of the game in play, with the ball clear of both paddles,
    for the README."""
    with XServer() as server, Game(binary, providers.SDL12_COMPAT, display=server.display) as game:
        game.find_window()
        game.wait_for_frames(25)
        deadline = time.monotonic() + 10
        while True:
            shot = game.screenshot()
            layout = shot.layout()
            # Well away from the serve and from both paddles, so that it
            # reads as a game in play.
            if layout and shot.black_and_white and 100 <= abs(layout["ball"][0] - 315) <= 200:
                break
            if time.monotonic() > deadline:
                raise AssertionError("no screenshot showed the ball in play within 10 s")
            time.sleep(0.02)
    shot.save(out)
    print(f"{out}: {shot.width}x{shot.height}, {os.path.getsize(out)} bytes")


def quit_with_q(command):
    """What a player does with scripts/play: waits for the window, however
    long installing and building take first, and presses q. Its output is
    this program's."""
    binary = shutil.which(command[0])
    if not binary:
        print(f"error: no program {command[0]!r}")
        return 1
    with XServer() as server, Game(binary, providers.SDL12_COMPAT, args=command[1:],
                                   display=server.display, stdout=None, stderr=None) as game:
        try:
            game.find_window(timeout=900)
            game.point_at()
            game.key("q")
            status, _, _ = game.wait_exit()
        except AssertionError as why:
            print(f"error: {' '.join(command)}: {why}")
            return 1
    print(f"{' '.join(command)}: the window showed, q ended the game with status {status}")
    return status if status >= 0 else 1


def main(argv):
    usage = __doc__.split("As a program:\n", 1)[1].split("\nEnvironment", 1)[0]
    try:
        if argv[:1] == ["providers"] and len(argv) == 1:
            print("\n".join(providers.NAMES))
            return 0
        if argv[:1] == ["classes"] and len(argv) == 2:
            print("\n".join(classes_of(argv[1])))
            return 0
        if argv == ["classic-folder"]:
            print(providers.classic_folder())
            return 0
        if argv == ["fetch-classic"]:
            print(providers.fetch_classic(providers.classic_folder()))
            return 0
        if argv == ["unavailable"]:
            for provider in providers.NAMES:
                try:
                    providers.require(provider)
                except providers.Unavailable as why:
                    print(f"{provider} tests skipped: {why}")
                except RuntimeError as why:
                    print(f"{provider}: {why}")
            return 0
        if argv[:2] == ["run", "--"] and len(argv) >= 3:
            providers.require(PROVIDER)
            return _run(PROVIDER, argv[2:])
        if argv == ["browser-unavailable"]:
            why = browser.unavailable()
            if why:
                print(f"web tests skipped: {why}")
            return 0
        if argv[:1] == ["serve"] and len(argv) == 2:
            browser.serve(os.path.abspath(argv[1]))
            return 0
        if argv[:1] == ["flood-pointer"] and len(argv) == 4:
            flood_pointer(argv[1], argv[2], float(argv[3]))
            return 0
        if argv[:2] == ["quit-with-q", "--"] and len(argv) >= 3:
            return quit_with_q(argv[2:])
        if argv[:1] == ["screenshot"] and len(argv) == 3:
            take_screenshot(argv[1], argv[2])
            return 0
    except providers.Unavailable as why:
        print(f"skipped: {why}")
        return SKIP_STATUS
    sys.stderr.write("usage:\n" + usage)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
