#!/usr/bin/env python3
"""The real binary watched from outside, headless: vexa_trace.cpp beside
this file, put into the game with LD_PRELOAD, records every call the game
makes into SDL and the C library, and these tests read the record on the
SDL provider CTest names (VEXA_PROVIDER):

  StartUp  the order of start-up, the seeding, the caption, the argument
  Frames   what one frame calls, in its order, and the delay between frames
  Ending   q, a closed window and the signals; each start-up failure
Every run's clock is fixed, so that it serves the same ball every time.
"""
import os
import re
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import field  # noqa: E402
import providers  # noqa: E402
import vexa_harness  # noqa: E402
from real_game import SANITIZED, CallRecord  # noqa: E402

# Generous: a sanitized game on a busy machine starts slowly.
EXIT_TIMEOUT = 10.0
# No point can come sooner: the fastest serve needs 63 frames to reach an
# edge, so up to here a frame draws and sleeps and does nothing else.
QUIET_FRAMES = 30
# The clock the game is seeded from, fixed so that every run serves alike.
CLOCK = 1766000000

FIELD = f"SDL_FillRect screen 0 0 {field.WIDTH} {field.HEIGHT} 0x0"
RECT = re.compile(r"SDL_FillRect screen (-?\d+) (-?\d+) (\d+) (\d+) 0xffffff = -?\d+$")
# Every kind of event but a key's press or release and the window's closing
# is ignored before the window opens; SDL already ignores the window
# manager's own.
KEYDOWN, KEYUP, QUIT, SYSWMEVENT, NUMEVENTS = 2, 3, 12, 13, 32
IGNORING = [f"SDL_EventState {kind} 0 = {0 if kind == SYSWMEVENT else 1}"
            for kind in range(1, NUMEVENTS) if kind not in (KEYDOWN, KEYUP, QUIT)]
START_UP = (["SDL_Init 0x20 = 0"] + IGNORING
            + [f"SDL_SetVideoMode {field.WIDTH} {field.HEIGHT} 8 0x40000000 = screen",
               'SDL_WM_SetCaption "SDL Vexa 0:0" "SDL Vexa 0:0"'])
name = CallRecord.name
frames = CallRecord.frames_of


def white_rect(line):
    """(x, y, w, h) of a white fill of the screen; None for any other line."""
    found = RECT.match(line)
    return tuple(int(part) for part in found.groups()) if found else None


class Traced:
    """One headless run of the game with its calls recorded."""

    def __init__(self, test, args=(), events="", fail=None, env=None):
        folder = tempfile.TemporaryDirectory()
        test.addCleanup(folder.cleanup)
        self.record = CallRecord(folder.name, events=events, fail=fail, clock=CLOCK)
        self.game = self.record.start(args=args, env=env or {})
        test.addCleanup(self.game.stop)

    def wait_for(self, count, what):
        self.record.wait_for(self.game, count, what, EXIT_TIMEOUT)

    def finish(self):
        """(status, standard output, the calls) once the game has ended."""
        status, out, err = self.game.wait_exit(EXIT_TIMEOUT)
        if status not in (0, 1):
            raise AssertionError(f"status {status}; stderr {err[-600:]!r}")
        return status, out, self.record.lines()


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
        # Under clang's sanitizer runtime the game's call reaches the
        # library through the runtime's own, which passes a pointer of its
        # own; the result is the game's all the same.
        self.assertIn(start[opened], [f"time NULL = {CLOCK}"] + [f"time PTR = {CLOCK}"] * SANITIZED)
        self.assertEqual(start[opened + 1], f"srand {CLOCK}", "seeded from the clock")
        # The serve's four draws are the only ones until a point is scored.
        self.assertEqual(names.count("srand"), 1)
        self.assertEqual(names.count("rand"), 4)

    def test_the_argument_sets_the_computers_first_step(self):
        # In the first frame the ball still stands where it was served,
        # level with the computer's paddle, which therefore moves down by
        # the acceleration, 12 here instead of the default 5. How the
        # argument is read is the acceleration tests'.
        status, _, lines = Traced(self, args=("12",), events="2=press:q").finish()
        self.assertEqual(status, 0)
        first = frames(lines)[0]
        self.assertEqual(white_rect(first[3]), (field.BALL_X_MAX, field.PADDLE_START_Y + 12, *field.PADDLE), first)


class Frames(unittest.TestCase):
    def test_each_frame_polls_once_draws_flips_and_waits_the_frame_delay(self):
        # The up arrow is held from the 10th frame to the 14th; SIGTERM
        # ends the run once enough frames have been recorded.
        traced = Traced(self, events="10=press:up,14=release:up")
        traced.wait_for(QUIET_FRAMES, "SDL_Delay")
        self.assertEqual(traced.game.loaded_provider(), providers.CHOSEN, traced.game.loaded_sdl_files())
        traced.game.signal(signal.SIGTERM)
        status, _, lines = traced.finish()
        self.assertEqual(status, 0)
        # Held, the player's paddle gathers speed: 2, 3, 4 and 5 pixels.
        start = field.PADDLE_START_Y
        left_y = [start] * 9 + [start - 2, start - 5, start - 9, start - 14] + [start - 14] * (QUIET_FRAMES - 13)
        for number, (frame, y) in enumerate(zip(frames(lines), left_y), 1):
            with self.subTest(frame=number):
                self.assertEqual([name(line) for line in frame],
                                 ["SDL_PollEvent", "SDL_FillRect", "SDL_FillRect", "SDL_FillRect",
                                  "SDL_FillRect", "SDL_Flip", "SDL_Delay"], frame)
                self.assertTrue(frame[1].startswith(FIELD + " = "), frame[1])
                self.assertEqual(white_rect(frame[2]), (0, y, *field.PADDLE), "the player's paddle")
                right = white_rect(frame[3])
                self.assertTrue(right and right[0] == field.BALL_X_MAX and 0 <= right[1] <= field.PADDLE_Y_MAX
                                and right[2:] == field.PADDLE, f"the computer's paddle: {frame[3]}")
                ball = white_rect(frame[4])
                self.assertTrue(ball and 0 < ball[0] < field.BALL_X_MAX and 0 <= ball[1] <= field.BALL_Y_MAX
                                and ball[2:] == field.BALL, f"the ball: {frame[4]}")
                self.assertEqual(frame[5:], ["SDL_Flip screen = 0", f"SDL_Delay {field.FRAME_DELAY_MS}"])


class Ending(unittest.TestCase):
    def test_every_way_out_shuts_sdl_down_then_exits_with_0(self):
        def signalled(signum):
            def send(traced):
                traced.game.wait_for_frames(3, EXIT_TIMEOUT)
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
        # Each line ends in SDL's own reason: the one a call made to fail
        # leaves, or what the provider says of a video driver it lacks.
        table = [("SDL_Init", {}, r"error: unable to initalize SDL: injected failure\n",
                  ["SDL_Init 0x20 = -1 injected"]),
                 ("SDL_SetVideoMode", {}, r"error: unable to set video mode: injected failure\n",
                  ["SDL_Init 0x20 = 0"] + IGNORING
                  + [f"SDL_SetVideoMode {field.WIDTH} {field.HEIGHT} 8 0x40000000 = NULL injected"]),
                 (None, {"SDL_VIDEODRIVER": "no_such_driver"}, r"error: unable to initalize SDL: .+\n",
                  ["SDL_Init 0x20 = -1"])]
        for failing, env, line, calls in table:
            with self.subTest(failing=failing, env=env):
                status, out, lines = Traced(self, fail=failing, env=env).finish()
                self.assertEqual(status, 1, out)
                self.assertRegex(out, f"^{line}$")
                self.assertEqual(out.count("\n"), 1, out)
                # Returning from the entry function and exit(1) end alike.
                if lines[-1:] == ["exit 1"]:
                    lines.pop()
                # Nothing drawn, no caption, no serve: SDL is shut down.
                self.assertEqual(lines, calls + ["SDL_Quit"])


if __name__ == "__main__":
    vexa_harness.run_tests()
