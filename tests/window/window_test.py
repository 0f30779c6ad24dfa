#!/usr/bin/env python3
"""The game as a player meets it: the real binary in a real X window.

Each test class runs its games on an Xvfb server of its own and drives them
with xdotool, reads the caption back from the window and looks at ImageMagick
screenshots of it. The same classes run once on each SDL 1.2 provider: CMake
sets VEXA_PROVIDER, and for classic SDL the library folder is put first on
LD_LIBRARY_PATH, so the very same binary loads the other library.

Environment, set by tests/window/CMakeLists.txt:
  VEXA_GAME            the sdl-vexa binary
  VEXA_CLOSE_WINDOW    the helper that sends WM_DELETE_WINDOW
  VEXA_PROVIDER        sdl12-compat or classic-sdl
  VEXA_CLASSIC_SDL     for classic-sdl: the folder holding libSDL-1.2.so.0
  VEXA_SCREENSHOTS     folder for the screenshots the checks looked at last
"""

import ctypes
import os
import select
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

WIDTH, HEIGHT = 640, 480
PADDLE = (10, 40)
BALL = (10, 10)
BLACK, WHITE = 0, 255

GAME = os.environ.get("VEXA_GAME", "")
CLOSE_WINDOW = os.environ.get("VEXA_CLOSE_WINDOW", "")
PROVIDER = os.environ.get("VEXA_PROVIDER", "sdl12-compat")
CLASSIC_SDL = os.environ.get("VEXA_CLASSIC_SDL", "")
SCREENSHOTS = os.environ.get("VEXA_SCREENSHOTS", "")

# How long a person would wait before calling the game broken. The first
# point is the slowest: a slow serve crossing the field, returned by the
# computer, can take some 14 s of play; most come within 5 s.
WINDOW_TIMEOUT = 5.0
PADDLE_TIMEOUT = 1.5
FIRST_POINT_TIMEOUT = 20.0
EXIT_TIMEOUT = 3.0
# The ball and the computer's paddle move every frame, so a screenshot may
# catch the ball touching a paddle; a few more always show them apart.
LAYOUT_TIMEOUT = 4.0


def game_environment(display):
    env = dict(os.environ)
    # ctest's own environment may carry the unit tests' dummy driver.
    env.pop("SDL_VIDEODRIVER", None)
    env.pop("DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    if PROVIDER == "classic-sdl":
        env["LD_LIBRARY_PATH"] = CLASSIC_SDL + (
            os.pathsep + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    return env


LIBC = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def child_setup():
    # A shell starts a foreground program with SIGINT and SIGTERM at their
    # defaults; SDL only catches a signal that nobody else has claimed.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    # Should ctest kill the harness on its timeout, what it started goes too.
    LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Xvfb:
    """An X server of the test's own, on whichever display is free."""

    def __init__(self):
        self.log = tempfile.TemporaryFile()
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=self.log, stderr=self.log, preexec_fn=child_setup)
        except OSError as error:
            os.close(read_end)
            os.close(write_end)
            raise RuntimeError(f"cannot start Xvfb: {error}") from error
        os.close(write_end)
        try:
            number = self._read_display(read_end)
        except Exception:
            self.stop()
            raise
        finally:
            os.close(read_end)
        self.display = f":{number}"

    def _read_display(self, read_end):
        # Xvfb writes the display number once it accepts clients.
        text = b""
        deadline = time.monotonic() + 10
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                raise RuntimeError("cannot start Xvfb: no display number within 10 s"
                                   + self._log_tail())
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

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def run_tool(env, *command, timeout=5):
    done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=timeout, check=False)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed with status {done.returncode}: "
                             f"{done.stderr.decode(errors='replace').strip()}")
    return done.stdout.decode()


class Screenshot:
    """One screenshot of the window, reduced to what the game draws."""

    def __init__(self, rgb):
        self.rgb = rgb
        if len(rgb) != WIDTH * HEIGHT * 3:
            raise AssertionError(f"screenshot holds {len(rgb)} bytes, not {WIDTH}x{HEIGHT} RGB")
        red, green, blue = rgb[0::3], rgb[1::3], rgb[2::3]
        # Black and white only: every channel 0 or 255, all three alike.
        self.black_and_white = (red == green == blue
                                and not red.translate(None, bytes([BLACK, WHITE])))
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
        """The paddles' and the ball's rectangles when all three stand apart
        as whole rectangles of the right sizes; None otherwise."""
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
        """The rows in which the left paddle's whole 10-pixel width is white,
        as (first, last), or None if they are not one run. Only the paddle
        is ever drawn there: a ball that reaches the column is sent back out
        of it, or scores, in the same frame."""
        rows = [y for y in range(HEIGHT)
                if self.mask[y * WIDTH:y * WIDTH + PADDLE[0]] == bytes([WHITE]) * PADDLE[0]]
        if not rows or rows[-1] - rows[0] + 1 != len(rows):
            return None
        return rows[0], rows[-1]

    def save(self, name):
        """Keeps the screenshot as a PNG for a person to look at."""
        if not SCREENSHOTS:
            return
        os.makedirs(SCREENSHOTS, exist_ok=True)
        rows = b"".join(b"\0" + self.rgb[y * WIDTH * 3:(y + 1) * WIDTH * 3] for y in range(HEIGHT))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data)))

        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(rows))
               + chunk(b"IEND", b""))
        with open(os.path.join(SCREENSHOTS, f"{PROVIDER}-{name}.png"), "wb") as out:
            out.write(png)


class Game:
    """One run of the binary on the test's X server."""

    def __init__(self, display, args=()):
        self.env = game_environment(display)
        self.process = subprocess.Popen([GAME, *args], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=child_setup)
        self.window = None

    def find_window(self):
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                out, err = self.process.communicate()
                raise AssertionError(f"the game ended with status {self.process.returncode} "
                                     f"before its window appeared; stdout {out!r}, stderr {err!r}")
            found = subprocess.run(
                ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                 "--name", "^SDL Vexa"],
                env=self.env, stdin=subprocess.DEVNULL, capture_output=True, timeout=5,
                check=False).stdout.split()
            if len(found) == 1:
                self.window = found[0].decode()
                return
            if len(found) > 1:
                raise AssertionError(f"the game shows {len(found)} windows, not one")
            time.sleep(0.05)
        raise AssertionError(f"no window within {WINDOW_TIMEOUT} s")

    def tool(self, *command):
        return run_tool(self.env, *command)

    def caption(self):
        return self.tool("xdotool", "getwindowname", self.window).rstrip("\n")

    def geometry(self):
        fields = dict(line.split("=", 1) for line in
                      self.tool("xdotool", "getwindowgeometry", "--shell", self.window).split())
        return int(fields["WIDTH"]), int(fields["HEIGHT"])

    def screenshot(self):
        shot = subprocess.run(["import", "-window", self.window, "-depth", "8", "rgb:-"],
                              env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=5, check=False)
        if shot.returncode != 0:
            raise AssertionError(f"import failed: {shot.stderr.decode(errors='replace')}")
        return Screenshot(shot.stdout)

    def point_at(self):
        # Without a window manager the keyboard follows the pointer, unless
        # the program takes the focus itself.
        self.tool("xdotool", "mousemove", "--window", self.window, str(WIDTH // 2),
                  str(HEIGHT // 2))

    def wait_exit(self, timeout=EXIT_TIMEOUT):
        """The status, standard output and standard error once it ends."""
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the game still runs {timeout} s later") from None
        return self.process.returncode, out.decode(errors="replace"), err.decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()


class WindowTest(unittest.TestCase):
    """Brings up an X server for the class and stops it, whatever happens."""

    @classmethod
    def setUpClass(cls):
        if not GAME or not os.access(GAME, os.X_OK):
            raise RuntimeError(f"VEXA_GAME names no runnable game: {GAME!r}")
        if PROVIDER == "classic-sdl" and not os.path.exists(
                os.path.join(CLASSIC_SDL, "libSDL-1.2.so.0")):
            raise RuntimeError(f"no classic SDL in VEXA_CLASSIC_SDL={CLASSIC_SDL!r}")
        cls.xvfb = Xvfb()
        cls.addClassCleanup(cls.xvfb.stop)

    def start_game(self, *args):
        game = Game(self.xvfb.display, args)
        self.addCleanup(game.stop)
        game.find_window()
        return game

    def wait_for_screenshot(self, game, name, wanted, timeout, what):
        """Screenshots until wanted(shot) holds; every one black and white."""
        deadline = time.monotonic() + timeout
        while True:
            shot = game.screenshot()
            if not shot.black_and_white:
                shot.save(name)
                self.fail(f"colours other than black and white: {shot.colours()[:8]}")
            if wanted(shot):
                shot.save(name)
                return shot
            if time.monotonic() > deadline:
                shot.save(name)
                self.fail(f"{what} within {timeout} s; last screenshot's white areas: "
                          f"{shot.shapes()[:6]}")
            time.sleep(0.02)


class Appearance(WindowTest):
    def test_window_caption_and_layout(self):
        game = self.start_game()
        self.assertEqual(game.geometry(), (WIDTH, HEIGHT))
        self.assertEqual(game.caption(), "SDL Vexa 0:0")
        shot = self.wait_for_screenshot(game, "layout", lambda s: s.layout() is not None,
                                        LAYOUT_TIMEOUT, "no screenshot showing the paddles and "
                                        "the ball apart")
        self.assertEqual(shot.white, 2 * PADDLE[0] * PADDLE[1] + BALL[0] * BALL[1])
        # Nobody touched the keys, so the player's paddle has not moved.
        self.assertEqual(shot.layout()["left"], (0, 220))

    def test_runs_on_the_provider_it_is_given(self):
        # Guards the second run: were LD_LIBRARY_PATH lost on the way, both
        # runs would quietly test sdl12-compat.
        game = self.start_game()
        with open(f"/proc/{game.process.pid}/maps", encoding="utf-8") as maps:
            libraries = {line.split()[-1] for line in maps if "/lib" in line}
        sdl2 = [path for path in libraries if "libSDL2" in path]
        if PROVIDER == "classic-sdl":
            sdl1 = [path for path in libraries if "libSDL-1.2" in path]
            self.assertEqual(len(sdl1), 1, sdl1)
            self.assertTrue(sdl1[0].startswith(os.path.realpath(CLASSIC_SDL) + "/")
                            or sdl1[0].startswith(CLASSIC_SDL + "/"), sdl1)
            self.assertEqual(sdl2, [])
        else:
            self.assertNotEqual(sdl2, [], "sdl12-compat would load SDL 2")


class Controls(WindowTest):
    def test_arrows_drive_the_paddle_to_either_wall(self):
        game = self.start_game()
        game.point_at()
        for key, rows in (("Up", (0, 39)), ("Down", (HEIGHT - 40, HEIGHT - 1))):
            with self.subTest(key=key):
                game.tool("xdotool", "keydown", key)
                try:
                    self.wait_for_screenshot(
                        game, f"held-{key.lower()}",
                        lambda s, rows=rows: s.left_paddle_rows() == rows, PADDLE_TIMEOUT,
                        f"holding {key}: left paddle not at rows {rows[0]}..{rows[1]}")
                finally:
                    game.tool("xdotool", "keyup", key)


class Scoring(WindowTest):
    def test_first_point_shows_in_the_caption(self):
        game = self.start_game()
        deadline = time.monotonic() + FIRST_POINT_TIMEOUT
        caption = game.caption()
        self.assertEqual(caption, "SDL Vexa 0:0")
        while caption == "SDL Vexa 0:0" and time.monotonic() < deadline:
            time.sleep(0.1)
            caption = game.caption()
        self.assertIn(caption, ("SDL Vexa 0:1", "SDL Vexa 1:0"),
                      f"caption after {FIRST_POINT_TIMEOUT} s without input")


class Quitting(WindowTest):
    def test_every_way_out_ends_with_status_0(self):
        def key_q(game):
            game.point_at()
            game.tool("xdotool", "key", "q")

        def close(game):
            game.tool(CLOSE_WINDOW, game.window)

        def send(signum):
            return lambda game: game.process.send_signal(signum)

        for name, act in (("q", key_q), ("WM_DELETE_WINDOW", close),
                          ("SIGTERM", send(signal.SIGTERM)), ("SIGINT", send(signal.SIGINT))):
            with self.subTest(way=name):
                game = self.start_game()
                act(game)
                status, out, err = game.wait_exit()
                self.assertEqual((status, out), (0, ""), f"stderr: {err!r}")


class StartupFailure(unittest.TestCase):
    # Needs no X server: SDL gives up before it looks for one.
    def test_unknown_video_driver(self):
        env = game_environment(None)
        env["SDL_VIDEODRIVER"] = "no_such_driver"
        done = subprocess.run([GAME], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=10, check=False)
        out = done.stdout.decode(errors="replace")
        self.assertEqual(done.returncode, 1, f"stdout {out!r}")
        lines = out.splitlines(keepends=True)
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("error: unable to initalize SDL: "), lines[0])
        self.assertTrue(lines[0].endswith("\n"), lines[0])


if __name__ == "__main__":
    unittest.main()
