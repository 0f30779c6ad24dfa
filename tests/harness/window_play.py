"""A game played in its window and its paddle's answers counted in the
game's own frames, as the harness counts them from outside: a busy machine
that holds the game up makes its frames late, not its answer, which may
take field.ANSWER_FRAMES. The window's key and pad tests share it, and the
key sequences that both play."""
import contextlib
import time

import field
from paddle_watch import PaddleWatch
from pointer_flood import PointerFlood
from window_case import WindowTest
from xclient import XClient

# An answer not seen in this many frames (some 2 s) is taken as lost.
PATIENCE = 100
# How long the paddle must keep still to count as stopped, in frames.
QUIET = 5
# Only a guard against a game that stopped running frames: a wait in frames
# would otherwise never end.
STALL = 10.0

# Key sequences as a player plays them: (key, pressed, what the paddle does
# next, seconds before the next step); it goes "up" or "down", "stops",
# "stays" where it is, or moves one frame's step for a "tap".
SEQUENCES = {
    "press, hold, release": [("Down", True, "down", 0.1), ("Down", False, "stops", 0)],
    "press and release at once": [("Down", True, None, 0), ("Down", False, "tap", 0)],
    "Up, then Down as well, Up let go first": [
        ("Up", True, "up", 0.1), ("Down", True, "up", 0.1), ("Up", False, "down", 0.1),
        ("Down", False, "stops", 0)],
    "Up, then Down as well, Down let go first": [
        ("Up", True, "up", 0.1), ("Down", True, "up", 0.1), ("Down", False, "stops", 0.1),
        ("Up", False, "stays", 0)],
}


class InputTest(WindowTest):
    """Plays a game in its window, counting its answers in its own frames."""

    @contextlib.contextmanager
    def play_in_window(self, pointer_rate, env=None, preload=None):
        """A new game with the pointer over its window, which gives it the
        keyboard; moving there pointer_rate times a second when not 0.
        Pointer and game stop at the end of the block."""
        game = self.start_game(env=env, preload=preload)
        game.wait_for_frames(5)
        with contextlib.ExitStack() as stack:
            stack.callback(game.stop)
            client = stack.enter_context(XClient(self.xserver.display))
            left, top = client.origin(game.window)
            client.move(left + field.WIDTH // 2, top + field.HEIGHT // 2)
            if pointer_rate:
                stack.enter_context(PointerFlood(self.xserver.display, game.window, pointer_rate))
            frames = game.frame_counter(stall=STALL)
            yield game, client, PaddleWatch(client, game.window, clock=frames.count)

    def answer(self, watch, expect, sent, before, tapped_from):
        """What is wrong with the paddle's answer to a key sent in frame
        sent, when before was its top just before; None when nothing is."""
        if expect in ("up", "down"):
            seen = watch.heads(expect == "down", PATIENCE, since=before)
            if seen is None:
                return f"lost: the paddle did not go {expect} within {PATIENCE} frames"
            lag = seen - sent
        elif expect in ("stops", "tap"):
            seen = watch.still(QUIET, PATIENCE)
            if seen is None:
                return f"lost: the paddle kept moving for {PATIENCE} frames"
            lag = seen[0] - sent
            if expect == "tap" and seen[1] != tapped_from + 2:
                return f"the paddle went from {tapped_from} to {seen[1]}, not by one frame's 2 pixels"
        else:
            seen = watch.moved(before, QUIET * 2)
            return None if seen is None else f"the paddle moved to {seen[1]}"
        if lag > field.ANSWER_FRAMES:
            return f"answered {lag} frames after the key, later than {field.ANSWER_FRAMES}"
        return None

    def play(self, client, watch, steps, send=None):
        """Sends each step's key, or has send(key, pressed) send it, and
        checks the paddle's answer."""
        at_rest = watch.still(QUIET, PATIENCE)
        self.assertIsNotNone(at_rest, "the paddle moved before any key")
        tapped_from = at_rest[1]
        try:
            for i, (key, pressed, expect, pause) in enumerate(steps):
                before = watch.top()
                (send or client.key)(key, pressed)
                sent = watch.clock()
                if expect is not None:
                    wrong = self.answer(watch, expect, sent, before, tapped_from)
                    if wrong:
                        self.fail(f"step {i + 1}, {key} {'pressed' if pressed else 'released'}: {wrong}")
                time.sleep(pause)
        finally:
            for key in ("Up", "Down"):
                client.key(key, False)
