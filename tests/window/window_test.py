#!/usr/bin/env python3
"""The game as a player meets it: the real binary in a real X window.

Each test class runs its games on an X server of its own, drives them with
xdotool, reads the caption back from the window and looks at screenshots of
it. CTest runs the classes once on each SDL 1.2 provider (VEXA_PROVIDER).
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import vexa_harness as vh  # noqa: E402

FIRST_POINT = os.environ.get("VEXA_FIRST_POINT", "")

# How long a person would wait before calling the game broken.
PADDLE_TIMEOUT = 1.5
EXIT_TIMEOUT = 3.0
# The game's clock, fixed through the tests' preload library so that the
# first point always comes in the same frame: vexa_first_point plays the
# game's own rules from this seed and says which (172, a point for the
# computer after its paddle has returned the serve once).
CLOCK = 1766000000
# Only a guard against a game that stopped: the test waits for the frame,
# however long a slow or busy machine takes to get there.
FIRST_POINT_GUARD = 90.0
# The ball and the computer's paddle move every frame, so a screenshot may
# catch the ball touching a paddle; a few more always show them apart.
LAYOUT_TIMEOUT = 4.0


class WindowTest(unittest.TestCase):
    """Brings up an X server for the class and stops it, whatever happens."""

    @classmethod
    def setUpClass(cls):
        cls.xserver = vh.XServer()
        cls.addClassCleanup(cls.xserver.stop)

    def start_game(self, *args):
        game = vh.Game(args=args, display=self.xserver.display)
        self.addCleanup(game.stop)
        game.find_window()
        return game

    def wait_for_screenshot(self, game, name, wanted, timeout, what):
        """Screenshots until wanted(shot) holds; every one black and white."""
        deadline = time.monotonic() + timeout
        while True:
            shot = game.screenshot()
            if not shot.black_and_white:
                shot.keep(name)
                self.fail(f"colours other than black and white: {shot.colours()[:8]}")
            if wanted(shot):
                shot.keep(name)
                return shot
            if time.monotonic() > deadline:
                shot.keep(name)
                self.fail(f"{what} within {timeout} s; last screenshot's white areas: {shot.shapes()[:6]}")
            time.sleep(0.02)


class Appearance(WindowTest):
    def test_window_caption_and_layout(self):
        game = self.start_game()
        self.assertEqual(game.geometry(), (vh.WIDTH, vh.HEIGHT))
        self.assertEqual(game.caption(), "SDL Vexa 0:0")
        shot = self.wait_for_screenshot(game, "layout", lambda s: s.layout() is not None,
                                        LAYOUT_TIMEOUT, "no screenshot showing the paddles and the ball apart")
        self.assertEqual(shot.white, 2 * vh.PADDLE[0] * vh.PADDLE[1] + vh.BALL[0] * vh.BALL[1])
        # Nobody touched the keys, so the player's paddle has not moved.
        self.assertEqual(shot.layout()["left"], (0, 220))

    def test_runs_on_the_provider_it_is_given(self):
        # Guards the second run: were the provider's library lost on the way,
        # both runs would quietly test the system's sdl12-compat.
        game = self.start_game()
        self.assertEqual(game.loaded_provider(), vh.PROVIDER, game.loaded_sdl_files())


class Controls(WindowTest):
    def test_arrows_drive_the_paddle_to_either_wall(self):
        game = self.start_game()
        game.point_at()
        for key, rows in (("Up", (0, 39)), ("Down", (vh.HEIGHT - 40, vh.HEIGHT - 1))):
            with self.subTest(key=key):
                game.key(key, "keydown")
                try:
                    self.wait_for_screenshot(
                        game, f"held-{key.lower()}", lambda s, rows=rows: s.left_paddle_rows() == rows,
                        PADDLE_TIMEOUT, f"holding {key}: left paddle not at rows {rows[0]}..{rows[1]}")
                finally:
                    game.key(key, "keyup")


class Scoring(WindowTest):
    def titles(self, game, caption):
        """The window's title and icon title, as the provider shows them."""
        self.assertEqual(game.caption(), caption)
        shown = caption if vh.providers.SHOWS_ICON_TITLE[vh.PROVIDER] else None
        self.assertEqual(game.icon_caption(), shown, "icon title")

    def test_first_point_shows_in_the_caption_in_its_frame(self):
        done = subprocess.run([FIRST_POINT, str(CLOCK)], capture_output=True, text=True, check=True)
        frame, left, right = (int(field) for field in done.stdout.split())
        caption = f"SDL Vexa {left}:{right}"
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        record = vh.CallRecord(folder.name, clock=CLOCK)
        game = record.start(display=self.xserver.display)
        self.addCleanup(game.stop)
        game.find_window()
        self.titles(game, "SDL Vexa 0:0")
        record.wait_for(game, frame, "SDL_Flip", FIRST_POINT_GUARD)
        shown = [(number, line) for number, calls in enumerate(record.frames_of(record.lines()), 1)
                 for line in calls if record.name(line) == "SDL_WM_SetCaption"]
        self.assertEqual(shown[:1], [(frame, f'SDL_WM_SetCaption "{caption}" "{caption}"')],
                         "the first new caption, by frame")
        self.titles(game, caption)


class Quitting(WindowTest):
    # The signals end the game alike with or without a window; the trace
    # tests hold them.
    def test_every_way_out_of_the_window_ends_with_status_0(self):
        def key_q(game):
            game.point_at()
            game.key("q")

        for name, act in (("q", key_q), ("WM_DELETE_WINDOW", vh.Game.close_window)):
            with self.subTest(way=name):
                game = self.start_game()
                act(game)
                status, out, err = game.wait_exit(EXIT_TIMEOUT)
                self.assertEqual((status, out), (0, ""), f"stderr: {err!r}")


if __name__ == "__main__":
    vh.run_tests()
