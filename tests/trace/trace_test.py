#!/usr/bin/env python3
"""The real binary watched from outside, headless: vexa_trace.cpp beside
this file, put into the game with LD_PRELOAD, records every call the game
makes into SDL and the C library, and these tests read the record on the
SDL provider CTest names (VEXA_PROVIDER):

  StartUp  the order of start-up, the seeding, the caption, the argument
  Frames   what one frame calls, in its order, and the delay between frames
  Ending   q, a closed window and the signals; each start-up failure
"""
import os
import re
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import vexa_harness as vh  # noqa: E402

LIBRARY = os.environ.get("VEXA_TRACE_LIBRARY", "")
SANITIZED = os.environ.get("VEXA_SANITIZED") == "1"

# Generous: a sanitized game on a busy machine starts slowly.
EXIT_TIMEOUT = 10.0
# No point can come sooner: the fastest serve needs 63 frames to reach an
# edge, so up to here a frame draws and sleeps and does nothing else.
QUIET_FRAMES = 30

FIELD = "SDL_FillRect screen 0 0 640 480 0x0"
RECT = re.compile(r"SDL_FillRect screen (-?\d+) (-?\d+) (\d+) (\d+) 0xffffff = -?\d+$")
# Every kind of event but a key's press or release and the window's closing
# is ignored before the window opens; SDL already ignores the window
# manager's own.
KEYDOWN, KEYUP, QUIT, SYSWMEVENT, NUMEVENTS = 2, 3, 12, 13, 32
IGNORING = [f"SDL_EventState {kind} 0 = {0 if kind == SYSWMEVENT else 1}"
            for kind in range(1, NUMEVENTS) if kind not in (KEYDOWN, KEYUP, QUIT)]
START_UP = (["SDL_Init 0x20 = 0"] + IGNORING
            + ["SDL_SetVideoMode 640 480 8 0x40000000 = screen",
               'SDL_WM_SetCaption "SDL Vexa 0:0" "SDL Vexa 0:0"'])


def name(line):
    return line.split(" ", 1)[0]


def white_rect(line):
    """(x, y, w, h) of a white fill of the screen; None for any other line."""
    found = RECT.match(line)
    return tuple(int(part) for part in found.groups()) if found else None


class Traced:
    """One headless run of the game with its calls recorded."""

    def __init__(self, test, args=(), events="", fail=None):
        if not LIBRARY:
            raise RuntimeError("VEXA_TRACE_LIBRARY names no library")
        folder = tempfile.TemporaryDirectory()
        test.addCleanup(folder.cleanup)
        self.path = os.path.join(folder.name, "calls")
        env = {"VEXA_TRACE": self.path, "VEXA_TRACE_EVENTS": events, "VEXA_TRACE_FAIL": fail}
        if SANITIZED:
            # With a sanitizer runtime of its own (g++'s), the game would
            # refuse any library preloaded before it.
            env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        self.game = vh.Game(args=args, preload=LIBRARY, env=env)
        test.addCleanup(self.game.stop)

    def lines(self):
        try:
            with open(self.path, encoding="utf-8") as calls:
                return calls.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for(self, count, what, timeout=EXIT_TIMEOUT):
        """Waits until the record holds count calls of what."""
        deadline = time.monotonic() + timeout
        while sum(name(line) == what for line in self.lines()) < count:
            if self.game.process.poll() is not None:
                raise AssertionError(f"the game ended with status {self.game.process.returncode} "
                                     f"before {count} calls of {what}")
            if time.monotonic() > deadline:
                raise AssertionError(f"fewer than {count} calls of {what} within {timeout} s")
            time.sleep(0.01)

    def finish(self):
        """(status, standard output, the calls) once the game has ended."""
        status, out, err = self.game.wait_exit(EXIT_TIMEOUT)
        if status not in (0, 1):
            raise AssertionError(f"status {status}; stderr {err[-600:]!r}")
        return status, out, self.lines()


def frames(lines):
    """The calls of each frame, from one poll up to the next."""
    starts = [i for i, line in enumerate(lines) if name(line) == "SDL_PollEvent"]
    return [lines[a:b] for a, b in zip(starts, starts[1:] + [len(lines)])]


class StartUp(unittest.TestCase):
    def test_order_of_start_up_and_the_only_seeding(self):
        status, _, lines = Traced(self, args=("12",), events=f"{QUIET_FRAMES}=press:q").finish()
        self.assertEqual(status, 0)
        names = [name(line) for line in lines]
        first_poll = names.index("SDL_PollEvent")
        start = lines[:first_poll]
        self.assertEqual(names[:first_poll],
                         ["strtoll", "SDL_Init"] + ["SDL_EventState"] * len(IGNORING)
                         + ["SDL_SetVideoMode", "SDL_WM_SetCaption",
                            "time", "srand", "rand", "rand", "rand", "rand"], start)
        opened = 1 + len(START_UP)
        self.assertEqual(start[:opened], ['strtoll "12" 10 = 12'] + START_UP)
        clock = re.fullmatch(r"time (NULL|PTR) = (-?\d+)", start[opened])
        self.assertIsNotNone(clock, start[opened])
        # Under clang's sanitizer runtime the game's call reaches the
        # library through the runtime's own, which passes a pointer of its
        # own; the result is the game's all the same.
        if not SANITIZED:
            self.assertEqual(clock.group(1), "NULL")
        self.assertEqual(start[opened + 1], f"srand {int(clock.group(2)) % 2**32}", "seeded from the clock")
        # The serve's four draws are the only ones until a point is scored.
        self.assertEqual(names.count("srand"), 1)
        self.assertEqual(names.count("rand"), 4)

    def test_the_argument_sets_the_computers_first_step(self):
        # In the first frame the ball still stands where it was served,
        # level with the computer's paddle, which therefore moves down by
        # the acceleration; only the first argument is read.
        table = [((), [], 225),
                 (("12",), ['strtoll "12" 10 = 12'], 232),
                 (("0",), ['strtoll "0" 10 = 0'], 225),
                 (("abc",), ['strtoll "abc" 10 = 0'], 225),
                 (("-4",), ['strtoll "-4" 10 = -4'], 216),
                 (("12", "3"), ['strtoll "12" 10 = 12'], 232)]
        for args, reads, paddle_y in table:
            with self.subTest(args=args):
                status, _, lines = Traced(self, args=args, events="2=press:q").finish()
                self.assertEqual(status, 0)
                self.assertEqual(lines[:len(reads) + 1], reads + START_UP[:1])
                first = frames(lines)[0]
                self.assertEqual(white_rect(first[3]), (630, paddle_y, 10, 40), first)


class Frames(unittest.TestCase):
    def test_each_frame_polls_once_draws_flips_and_waits_20_ms(self):
        # The up arrow is held from the 10th frame to the 14th; SIGTERM
        # ends the run once enough frames have been recorded.
        traced = Traced(self, events="10=press:up,14=release:up")
        traced.wait_for(QUIET_FRAMES, "SDL_Delay")
        self.assertEqual(traced.game.loaded_provider(), vh.PROVIDER, traced.game.loaded_sdl_files())
        traced.game.signal(signal.SIGTERM)
        status, _, lines = traced.finish()
        self.assertEqual(status, 0)
        left_y = [220] * 9 + [218, 215, 211, 206] + [206] * (QUIET_FRAMES - 13)
        for number, (frame, y) in enumerate(zip(frames(lines), left_y), 1):
            with self.subTest(frame=number):
                self.assertEqual([name(line) for line in frame],
                                 ["SDL_PollEvent", "SDL_FillRect", "SDL_FillRect", "SDL_FillRect",
                                  "SDL_FillRect", "SDL_Flip", "SDL_Delay"], frame)
                self.assertTrue(frame[1].startswith(FIELD + " = "), frame[1])
                self.assertEqual(white_rect(frame[2]), (0, y, 10, 40), "the player's paddle")
                right = white_rect(frame[3])
                self.assertTrue(right and right[0] == 630 and 0 <= right[1] <= 440
                                and right[2:] == (10, 40), f"the computer's paddle: {frame[3]}")
                ball = white_rect(frame[4])
                self.assertTrue(ball and 0 < ball[0] < 630 and 0 <= ball[1] <= 470
                                and ball[2:] == (10, 10), f"the ball: {frame[4]}")
                self.assertEqual(frame[5:], ["SDL_Flip screen = 0", "SDL_Delay 20"])


class Ending(unittest.TestCase):
    def test_every_way_out_shuts_sdl_down_then_exits_with_0(self):
        def signalled(signum):
            def send(traced):
                traced.wait_for(3, "SDL_Delay")
                traced.game.signal(signum)
            return send

        table = [("q", "5=press:q", None, "SDL_PollEvent = 1 keydown q scripted"),
                 ("window closed", "5=quit", None, "SDL_PollEvent = 1 quit scripted"),
                 ("SIGTERM", "", signalled(signal.SIGTERM), "SDL_PollEvent = 1 quit"),
                 ("SIGINT", "", signalled(signal.SIGINT), "SDL_PollEvent = 1 quit")]
        for way, events, act, last_poll in table:
            with self.subTest(way=way):
                traced = Traced(self, events=events)
                if act:
                    act(traced)
                status, out, lines = traced.finish()
                self.assertEqual((status, out), (0, ""))
                self.assertEqual(lines[-3:], [last_poll, "SDL_Quit", "exit 0"])

    def test_each_start_up_failure_prints_its_line_and_ends_with_1(self):
        table = [("SDL_Init", "error: unable to initalize SDL: injected failure\n",
                  ["SDL_Init 0x20 = -1 injected"]),
                 ("SDL_SetVideoMode", "error: unable to set video mode: injected failure\n",
                  ["SDL_Init 0x20 = 0"] + IGNORING
                  + ["SDL_SetVideoMode 640 480 8 0x40000000 = NULL injected"])]
        for failing, line, calls in table:
            with self.subTest(failing=failing):
                status, out, lines = Traced(self, fail=failing).finish()
                self.assertEqual((status, out), (1, line))
                # Returning from the entry function and exit(1) end alike.
                if lines[-1:] == ["exit 1"]:
                    lines.pop()
                # Nothing drawn, no caption, no serve: SDL is shut down.
                self.assertEqual(lines, calls + ["SDL_Quit"])


if __name__ == "__main__":
    vh.run_tests()
