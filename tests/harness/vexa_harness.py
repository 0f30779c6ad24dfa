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
  VEXA_CLOSE_WINDOW    the helper that sends WM_DELETE_WINDOW
  VEXA_SCREENSHOTS     a folder for the screenshots checks looked at last
"""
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

WIDTH, HEIGHT = 640, 480
PADDLE = (10, 40)
BALL = (10, 10)
BLACK, WHITE = 0, 255

GAME = os.environ.get("VEXA_GAME", "")
PROVIDER = os.environ.get("VEXA_PROVIDER", providers.SDL12_COMPAT)
CLOSE_WINDOW = os.environ.get("VEXA_CLOSE_WINDOW", "")
SCREENSHOTS = os.environ.get("VEXA_SCREENSHOTS", "")
TRACE_LIBRARY = os.environ.get("VEXA_TRACE_LIBRARY", "")
SANITIZED = os.environ.get("VEXA_SANITIZED") == "1"

# How long a person would wait for a window before calling the game broken.
WINDOW_TIMEOUT = 5.0

# Variables of the environment a test runs in that would change which SDL
# the game shows itself on or how; each run sets what it means.
_SDL_CHOICES = ("SDL_VIDEODRIVER", "DISPLAY", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION",
                "LD_PRELOAD")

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
    result = {name: value for name, value in os.environ.items() if name not in _SDL_CHOICES}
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
    """One screenshot of the window, reduced to what the game draws."""

    def __init__(self, rgb):
        if len(rgb) != WIDTH * HEIGHT * 3:
            raise AssertionError(f"screenshot holds {len(rgb)} bytes, not {WIDTH}x{HEIGHT} RGB")
        self.rgb = rgb
        red, green, blue = rgb[0::3], rgb[1::3], rgb[2::3]
        # Black and white only: every channel 0 or 255, all three alike.
        self.black_and_white = red == green == blue and not red.translate(None, bytes([BLACK, WHITE]))
        self.mask = red
        self.white = red.count(WHITE)

    def colours(self):
        return sorted({self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3)})

    def shapes(self):
        """The white areas as (x, y, width, height, pixels), left to right."""
        white = set()
        for y in range(HEIGHT):
            row = self.mask[y * WIDTH:(y + 1) * WIDTH]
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
            elif (w, h) == PADDLE and x == WIDTH - PADDLE[0]:
                rects["right"] = (x, y)
            elif (w, h) == BALL:
                rects["ball"] = (x, y)
        return rects if len(rects) == 3 else None

    def left_paddle_rows(self):
        """The rows in which the left paddle's whole width is white, as
        (first, last), or None if they are not one run. Only the paddle is
        ever drawn there: a ball that reaches the column is sent back out of
        it, or scores, in the same frame."""
        rows = [y for y in range(HEIGHT)
                if self.mask[y * WIDTH:y * WIDTH + PADDLE[0]] == bytes([WHITE]) * PADDLE[0]]
        if not rows or rows[-1] - rows[0] + 1 != len(rows):
            return None
        return rows[0], rows[-1]

    def png(self):
        rows = b"".join(b"\0" + self.rgb[y * WIDTH * 3:(y + 1) * WIDTH * 3] for y in range(HEIGHT))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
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


def wait_for_frames(pid, frames=10, timeout=30.0, status=lambda: None):
    """Returns once the process has been seen asleep between this many
    frames: the game sleeps there and nowhere else, in SDL_Delay, on its
    main thread. It is sampled every few milliseconds, and a sleep is told
    from the one before by the thread's count of voluntary switches, which
    every sleep raises. Its pid may be one a wrapper started; status gives
    the exit status of one that has ended."""
    asleep = sleep_call()
    seen = 0
    last_switches = None
    deadline = time.monotonic() + timeout
    while seen < frames:
        try:
            call = _read(f"/proc/{pid}/task/{pid}/syscall").split()[:1]
            switches = re.search(r"^voluntary_ctxt_switches:\s*(\d+)",
                                 _read(f"/proc/{pid}/task/{pid}/status"), re.M).group(1)
        except (FileNotFoundError, ProcessLookupError):
            call, switches = [], None
        if status() is not None or not os.path.exists(f"/proc/{pid}"):
            raise AssertionError(f"the game ended with status {status()} after {seen} of the "
                                 f"{frames} frames waited for")
        if time.monotonic() > deadline:
            raise AssertionError(f"the game was seen between {seen} of the {frames} frames waited "
                                 f"for within {timeout} s")
        if call == [asleep] and switches != last_switches:
            seen += 1
            last_switches = switches
        time.sleep(0.004)


# -- Input and pixels straight through Xlib ----------------------------------
# xdotool and ImageMagick start a process a call, some milliseconds each;
# timing the game's answer to a key, or moving the pointer a thousand times
# a second, needs the X server reached in-process.

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def _xlib():
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_ulong]
    return x11, xtst


_Z_PIXMAP = 2
_ALL_PLANES = 0xFFFFFFFF


class XClient:
    """A connection of the harness's own to an X server: keys and pointer
    motion as a device sends them (XTEST), and a window's pixels read back.
    One thread uses one of these."""

    def __init__(self, display):
        self.x11, self.xtst = _xlib()
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display}")
        self.root = self.x11.XDefaultRootWindow(self.display)
        self._codes = {}

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def key(self, name, down):
        """Presses (down true) or releases a key named as X names its
        keysym (Up, Down, a); returns once the server has taken it."""
        if name not in self._codes:
            code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
            if code == 0:
                raise ValueError(f"no key for {name!r}")
            self._codes[name] = code
        self.xtst.XTestFakeKeyEvent(self.display, self._codes[name], 1 if down else 0, 0)
        self.x11.XSync(self.display, 0)

    def move(self, x, y):
        """Moves the pointer to x, y on the screen; does not wait."""
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XFlush(self.display)

    def origin(self, window):
        """Where the window's top-left pixel lies on the screen."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x11.XTranslateCoordinates(self.display, int(window), self.root, 0, 0,
                                       ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value

    def column(self, window, x=0):
        """One column of the window's pixels, True for each white one, top
        to bottom."""
        image = self.x11.XGetImage(self.display, int(window), x, 0, 1, HEIGHT, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            raise AssertionError("XGetImage read nothing from the window")
        try:
            picture = image.contents
            step = picture.bytes_per_line
            pixels = ctypes.string_at(picture.data, step * picture.height)
            # The first byte of each pixel is enough: the game draws black
            # and white only.
            return [pixels[row * step] == WHITE for row in range(picture.height)]
        finally:
            self.x11.XFree(image.contents.data)
            self.x11.XFree(image)

    def left_paddle_top(self, window):
        """The top row of the white run in the window's first column, where
        only the player's paddle is drawn (see Screenshot.left_paddle_rows),
        or None."""
        white = self.column(window)
        return white.index(True) if True in white else None


class PaddleWatch:
    """The player's paddle as the window shows it, read from its first
    column as fast as the X server answers, each reading timed."""

    def __init__(self, client, window):
        self.client = client
        self.window = window

    def top(self):
        return self.client.left_paddle_top(self.window)

    def moved(self, since, timeout):
        """(when, top) of the first reading whose top is not since; None
        when none comes within timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            top = self.top()
            now = time.monotonic()
            if top != since:
                return now, top
            if now > deadline:
                return None

    def heads(self, downwards, timeout, since=None):
        """When the top is first seen to have gone down the window (or up)
        from the reading before, the first from since when given; None when
        it does not within timeout."""
        deadline = time.monotonic() + timeout
        top = self.top() if since is None else since
        while True:
            now_top = self.top()
            now = time.monotonic()
            if top is not None and now_top is not None and (now_top > top if downwards else now_top < top):
                return now
            if now > deadline:
                return None
            top = now_top

    def still(self, quiet, timeout):
        """(when, top) of the last change seen once the top has kept still
        for quiet seconds; None when it keeps moving for timeout seconds."""
        start = time.monotonic()
        last, top = start, self.top()
        while True:
            now_top = self.top()
            now = time.monotonic()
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
        # The tools that look at the window get the game's display, not its
        # preloaded library, which would record their calls as the game's.
        self.tool_env = {name: value for name, value in self.env.items() if name != "LD_PRELOAD"}
        self.display = display
        self.process = subprocess.Popen([*wrapper, self.binary, *args], env=self.env,
                                        stdin=subprocess.DEVNULL, stdout=stdout,
                                        stderr=stderr, preexec_fn=_child_setup)
        self.pid = self.process.pid
        self.window = None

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

    def wait_for_frames(self, frames=10, timeout=30.0):
        """Returns once the game has been seen between this many frames."""
        wait_for_frames(self.pid, frames, timeout, self.process.poll)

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

    # -- the window ----------------------------------------------------------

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
            found = subprocess.run(
                ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.pid),
                 "--name", "^SDL Vexa"],
                env=self.tool_env, stdin=subprocess.DEVNULL, capture_output=True, timeout=5,
                check=False).stdout.split()
            if len(found) == 1:
                self.window = found[0].decode()
                return self.window
            if len(found) > 1:
                raise AssertionError(f"the game shows {len(found)} windows, not one")
            time.sleep(0.05)
        raise AssertionError(f"no window within {timeout} s")

    def caption(self):
        return self.tool("xdotool", "getwindowname", self.window).rstrip("\n")

    def icon_caption(self):
        """The icon title, WM_ICON_NAME, as the window holds it; None when
        the window has none."""
        text = self.tool("xprop", "-id", self.window, "WM_ICON_NAME")
        found = re.search(r'= "(.*)"$', text.strip())
        return found.group(1) if found else None

    def geometry(self):
        fields = dict(line.split("=", 1) for line in
                      self.tool("xdotool", "getwindowgeometry", "--shell", self.window).split())
        return int(fields["WIDTH"]), int(fields["HEIGHT"])

    def screenshot(self):
        shot = subprocess.run(["import", "-window", self.window, "-depth", "8", "rgb:-"],
                              env=self.tool_env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=5, check=False)
        if shot.returncode != 0:
            raise AssertionError(f"import failed: {shot.stderr.decode(errors='replace')}")
        return Screenshot(shot.stdout)

    def point_at(self):
        # Without a window manager the keyboard follows the pointer, unless
        # the program takes the focus itself (sdl12-compat does, classic SDL
        # does not).
        self.tool("xdotool", "mousemove", "--window", self.window, str(WIDTH // 2), str(HEIGHT // 2))

    def key(self, name, action="key"):
        """Presses and releases a key; action keydown or keyup does half."""
        self.tool("xdotool", action, name)

    def close_window(self):
        """Closes the window as a window manager does: WM_DELETE_WINDOW."""
        if not CLOSE_WINDOW:
            raise RuntimeError("VEXA_CLOSE_WINDOW names no helper")
        self.tool(CLOSE_WINDOW, self.window)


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
    print(f"{out}: {WIDTH}x{HEIGHT}, {os.path.getsize(out)} bytes")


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
