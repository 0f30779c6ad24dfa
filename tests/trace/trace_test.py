#!/usr/bin/env python3
"""The real binary watched from outside, headless: vexa_trace.cpp beside
this file, put into the game with LD_PRELOAD, records every call the game
makes into SDL and the C library, and these tests read the record on the
SDL provider CTest names (VEXA_PROVIDER):

  StartUp  the order of start-up, the seeding, the caption, the argument,
           joysticks that will not start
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
from call_record import CallRecord  # noqa: E402
from real_game import SANITIZED  # noqa: E402

# Generous: a sanitized game on a busy machine starts slowly.
EXIT_TIMEOUT = 10.0
# No point can come sooner: the fastest serve needs 63 frames to reach an
# edge, so up to here a frame draws and sleeps and does nothing else.
QUIET_FRAMES = 30
# The clock the game is seeded from, fixed so that every run serves alike.
CLOCK = 1766000000

FIELD = f"SDL_FillRect screen 0 0 {field.WIDTH} {field.HEIGHT} 0x0"
RECT = re.compile(r"SDL_FillRect screen (-?\d+) (-?\d+) (\d+) (\d+) 0xffffff = -?\d+$")
# SDL starts its video, then is told to ignore what the game has no use
# for, then the window opens: told before SDL_Init, SDL would forget it, and
# told after the opening, it would have queued what the opening sends.
VIDEO = "SDL_Init video = 0"
WINDOW = f"SDL_SetVideoMode {field.WIDTH} {field.HEIGHT} 8 doublebuf"
EVENT_STATE = re.compile(r"SDL_EventState (.+) (query|ignore|enable) = (ignore|enable)$")
# What a player does that the game does not act on, and what it acts on: a
# pad is read by its state, never through the queue.
UNUSED_KINDS = {"activeevent", "mousemotion", "mousebuttondown", "mousebuttonup", "videoresize", "videoexpose",
                "joyaxismotion", "joyballmotion", "joyhatmotion", "joybuttondown", "joybuttonup"}
# The joysticks start once the window is open, and apart from the video.
JOYSTICKS = "SDL_InitSubSystem joystick = 0"
ACTED_ON = {"keydown", "keyup", "quit"}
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
        start = lines[:names.index("SDL_PollEvent")]
        for call in (VIDEO, f"{WINDOW} = screen"):
            self.assertIn(call, start)
        video, window = start.index(VIDEO), start.index(f"{WINDOW} = screen")
        states = [(i, EVENT_STATE.match(line)) for i, line in enumerate(lines) if name(line) == "SDL_EventState"]
        self.assertTrue(states and all(found and video < i < window for i, found in states),
                        "the kinds of event are set between SDL's start and the window's opening: "
                        + "\n".join(lines[:window + 1]))
        ignored = {found.group(1) for _, found in states if found.group(2) == "ignore"}
        self.assertLessEqual(UNUSED_KINDS, ignored)
        self.assertFalse(ignored & ACTED_ON)
        self.assertIn('SDL_WM_SetCaption "SDL Vexa 0:0" "SDL Vexa 0:0"', start[window:])
        self.assertIn(JOYSTICKS, start[window:])
        # Seeded once, from the clock, before the serve's four draws, which
        # are the only ones until a point is scored. Under clang's sanitizer
        # runtime the game's call to time reaches the library through the
        # runtime's own, which passes a pointer of its own; the result is
        # the game's all the same.
        self.assertEqual(names.count("srand"), 1)
        self.assertIn(f"srand {CLOCK}", start, "seeded from the clock")
        seeded = start.index(f"srand {CLOCK}")
        self.assertIn(start[seeded - 1], [f"time NULL = {CLOCK}"] + [f"time PTR = {CLOCK}"] * SANITIZED)
        draws = [i for i, call in enumerate(names) if call == "rand"]
        self.assertEqual(len(draws), 4)
        self.assertTrue(seeded < draws[0] and draws[-1] < len(start), start)

    def test_the_argument_sets_the_computers_first_step(self):
        # In the first frame the ball still stands where it was served,
        # level with the computer's paddle, which therefore moves down by
        # the acceleration, 12 here instead of the default 5. How the
        # argument is read is the acceleration tests'.
        status, _, lines = Traced(self, args=("12",), events="2=press:q").finish()
        self.assertEqual(status, 0)
        first = frames(lines)[0]
        self.assertEqual(white_rect(first[3]), (field.BALL_X_MAX, field.PADDLE_START_Y + 12, *field.PADDLE), first)


    def test_joysticks_that_will_not_start_change_nothing_else(self):
        # No message, no other call, not a frame played otherwise: the game
        # plays by keys alone, exactly as it does with no pad.
        events = "10=press:up,14=release:up,16=press:down,20=press:q"
        played = Traced(self, events=events).finish()
        failed = Traced(self, events=events, fail="SDL_InitSubSystem").finish()
        self.assertEqual(played[:2], (0, ""))
        self.assertEqual(failed[:2], (0, ""))
        self.assertIn(JOYSTICKS, played[2])
        self.assertEqual(failed[2], [JOYSTICKS.replace("= 0", "= -1 injected") if line == JOYSTICKS else line
                                     for line in played[2]])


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
                  "SDL_Init video = -1 injected"),
                 ("SDL_SetVideoMode", {}, r"error: unable to set video mode: injected failure\n",
                  f"{WINDOW} = NULL injected"),
                 (None, {"SDL_VIDEODRIVER": "no_such_driver"}, r"error: unable to initalize SDL: .+\n",
                  "SDL_Init video = -1")]
        for failing, env, line, failed in table:
            with self.subTest(failing=failing, env=env):
                status, out, lines = Traced(self, fail=failing, env=env).finish()
                self.assertEqual(status, 1, out)
                self.assertRegex(out, f"^{line}$")
                self.assertEqual(out.count("\n"), 1, out)
                # Returning from the entry function and exit(1) end alike.
                if lines[-1:] == ["exit 1"]:
                    lines.pop()
                # SDL is shut down at once: nothing drawn, no caption, no
                # serve.
                self.assertIn(failed, lines)
                self.assertEqual(lines[lines.index(failed):], [failed, "SDL_Quit"])
                self.assertFalse({"SDL_WM_SetCaption", "srand", "rand", "SDL_PollEvent", "SDL_FillRect"}
                                 & {name(call) for call in lines}, lines)


if __name__ == "__main__":
    vexa_harness.run_tests()
