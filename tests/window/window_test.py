#!/usr/bin/env python3
"""The game as a player meets it: the real binary in a real X window.

Each test class runs its games on an X server of its own, drives them with
keys and pointer moves sent through XTEST, reads the caption back from the
window and looks at screenshots of it, all through the harness. CTest runs the classes once on each SDL 1.2 provider (VEXA_PROVIDER).
"""
import os
import random
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import field  # noqa: E402
import providers  # noqa: E402
import vexa_harness  # noqa: E402
import waits  # noqa: E402
from call_record import CallRecord  # noqa: E402
from paddle_watch import right_paddle_top  # noqa: E402
from press_to_screen import key_latencies  # noqa: E402
from real_game import Game  # noqa: E402
from window_case import WindowTest, keep  # noqa: E402
from window_play import SEQUENCES, STALL, InputTest  # noqa: E402

FIRST_POINT = os.environ.get("VEXA_FIRST_POINT", "")

# How long a person would wait before calling the game broken; the
# provider may take longer to end it (providers.ENDING_TIME).
PADDLE_TIMEOUT = 1.5
EXIT_TIMEOUT = 3.0 + providers.ENDING_TIME[providers.CHOSEN]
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
# What a player on a HiDPI screen sets for a bigger window: sdl12-compat's
# own variables, not the game's. Without the second its scaling is linear,
# which blurs the field's edges.
SCALED_BY_2 = {"SDL12COMPAT_WINDOW_SCALING": "2", "SDL12COMPAT_SCALE_METHOD": "nearest"}


class Appearance(WindowTest):
    # Room for the window scaled by 2: pixels off the screen cannot be read.
    SCREEN = "1600x1200x24"

    def test_window_caption_and_layout(self):
        # Asked to scale, sdl12-compat shows the same field with each pixel
        # a sharp block of scale x scale; classic SDL ignores the asking.
        for name, env, scale in (("layout", None, 1),
                                 ("layout-scaled", SCALED_BY_2, providers.WINDOW_SCALE_2[providers.CHOSEN])):
            with self.subTest(name):
                game = self.start_game(env=env)
                self.assertEqual(game.geometry(), (scale * field.WIDTH, scale * field.HEIGHT))
                self.assertEqual(game.caption(), "SDL Vexa 0:0")

                def unscaled(shot, scale=scale, name=name):
                    reduced = shot.reduced(scale)
                    if reduced is None:
                        keep(shot, name)
                        self.fail(f"not every {scale}x{scale} block of the window is of one colour")
                    return reduced

                shot = unscaled(self.wait_for_screenshot(
                    game, name, lambda s: unscaled(s).layout() is not None,
                    LAYOUT_TIMEOUT, "no screenshot showing the paddles and the ball apart"))
                self.assertEqual(shot.white, field.WHITE_PIXELS)
                # Nobody touched the keys, so the player's paddle has not moved.
                self.assertEqual(shot.layout()["left"], (0, field.PADDLE_START_Y))
                # Its window would cover the next game's.
                game.stop()

    def test_the_window_carries_the_games_icon_where_the_game_gives_it(self):
        if not providers.WINDOW_ICON[providers.CHOSEN]:
            self.skipTest(f"on {providers.CHOSEN} the desktop entry gives the icon, not the window")
        game = self.start_game()
        icons = game.x.icons(game.window)
        self.assertNotEqual(icons, [], "no icon")
        # The game's icon is a black field with white paddles and ball, clear
        # above and below: grey wherever it is not clear, unlike any other.
        for width, height, pixels in icons:
            with self.subTest(size=(width, height)):
                shown = {pixel for pixel in pixels if pixel >> 24}
                coloured = {pixel for pixel in shown if len({pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255}) > 1}
                self.assertEqual(coloured, set(), "pixels in colour")
                self.assertTrue({0xFF000000, 0xFFFFFFFF} <= shown, "no opaque black and white")
                self.assertLess(len([pixel for pixel in pixels if pixel >> 24]), len(pixels), "no clear pixel")

    def test_runs_on_the_provider_it_is_given(self):
        # Guards the second run: were the provider's library lost on the way,
        # both runs would quietly test the system's sdl12-compat.
        game = self.start_game()
        self.assertEqual(game.loaded_provider(), providers.CHOSEN, game.loaded_sdl_files())


class Controls(WindowTest):
    def test_arrows_drive_the_paddle_to_either_wall(self):
        game = self.start_game()
        game.point_at()
        for key, rows in (("Up", (0, field.PADDLE[1] - 1)), ("Down", (field.PADDLE_Y_MAX, field.HEIGHT - 1))):
            with self.subTest(key=key):
                game.key(key, "keydown")
                try:
                    self.wait_for_screenshot(
                        game, f"held-{key.lower()}", lambda s, rows=rows: s.left_paddle_rows() == rows,
                        PADDLE_TIMEOUT, f"holding {key}: left paddle not at rows {rows[0]}..{rows[1]}")
                finally:
                    game.key(key, "keyup")


# Key sequences as a player plays them: (key, pressed, what the paddle does
# next, seconds before the next key). The paddle goes "up" or "down" (a
# turn when it was going the other way), "stops", or "stays" where it is;
# "tap" is a press and a release within one frame, which move it by one
# frame's step, 2 pixels, as each takes a frame of its own.
class Input(InputTest):
    """Keys answered within a few frames and never lost, with the pointer
    moving over the window as fast as a gaming mouse sends, and without."""

    def test_each_key_sequence_is_answered_within_three_frames(self):
        for rate in (field.POINTER_RATE, 0):
            with self.subTest(pointer_moves_a_second=rate), self.play_in_window(rate) as (_, client, watch):
                for name, steps in SEQUENCES.items():
                    with self.subTest(sequence=name):
                        self.play(client, watch, steps)

    def test_twenty_presses_and_releases_in_a_row_none_lost(self):
        for rate in (field.POINTER_RATE, 0):
            with self.subTest(pointer_moves_a_second=rate), self.play_in_window(rate) as (game, client, _):
                # Raises at the first press the paddle does not answer or
                # release it does not stop at.
                key_latencies(client, game.window, 20, random.Random(rate))

    def test_a_letter_held_on_fast_autorepeat_does_not_delay_up(self):
        with self.play_in_window(0) as (game, client, watch):
            game.tool("xset", "r", "rate", "200", "60")
            self.addCleanup(game.tool, "xset", "r", "rate")
            client.key("a", True)
            try:
                # Past the delay, into the repeats.
                time.sleep(0.5)
                self.play(client, watch, [("Up", True, "up", 0.1), ("Up", False, "stops", 0)])
            finally:
                client.key("a", False)


class Scoring(WindowTest):
    def titles(self, game, caption):
        """The window's title and icon title, as the provider shows them."""
        self.assertEqual(game.caption(), caption)
        shown = caption if providers.SHOWS_ICON_TITLE[providers.CHOSEN] else None
        # Classic SDL sets the icon title in a request of its own after the
        # title, so a window just found may not have it yet.
        waits.until(lambda: game.icon_caption() == shown, 2, f"the icon title {shown!r}")

    def test_first_point_shows_in_the_caption_in_its_frame(self):
        done = subprocess.run([FIRST_POINT, str(CLOCK)], capture_output=True, text=True, check=True)
        frame, left, right = (int(field) for field in done.stdout.split())
        caption = f"SDL Vexa {left}:{right}"
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        record = CallRecord(folder.name, clock=CLOCK)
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


# The computer's acceleration each argument asks for, and one it does not:
# the game's own default, and the README's livelier opponent.
ACCELERATIONS = (((), field.DEFAULT_ACCELERATION, 12), (("12",), 12, field.DEFAULT_ACCELERATION))
# Readings of the computer's paddle for each, some 30 ms apart.
PADDLE_READINGS = 60


class Starting(WindowTest):
    def test_the_argument_sets_the_computers_acceleration(self):
        # The computer's paddle starts at rest and its speed changes by the
        # acceleration each frame; a wall stops it dead. So every height it
        # reaches lies a whole number of accelerations from its start or
        # from a wall. The window's last column shows that paddle alone: the
        # ball is never drawn there. Each reading is of a whole frame: one
        # that fell between the pieces of a frame could show a height the
        # paddle never had.
        def reachable(top, acceleration):
            return any((top - start) % acceleration == 0 for start in (field.PADDLE_START_Y, 0, field.PADDLE_Y_MAX))

        for args, acceleration, other in ACCELERATIONS:
            with self.subTest(args=args):
                game = self.start_game(*args)
                tops = set()
                for _ in range(PADDLE_READINGS):
                    top = right_paddle_top(game.x, game.window)
                    if top is not None:
                        tops.add(top)
                    time.sleep(0.03)
                self.assertEqual({top for top in tops if not reachable(top, acceleration)}, set(),
                                 f"heights no acceleration of {acceleration} reaches, of {sorted(tops)}")
                self.assertNotEqual({top for top in tops if not reachable(top, other)}, set(),
                                    f"every height, {sorted(tops)}, is one an acceleration of {other} reaches too")
                game.stop()

    def test_a_video_driver_sdl_does_not_have_ends_with_the_error_line_and_status_1(self):
        game = Game(display=self.xserver.display, env={"SDL_VIDEODRIVER": "no-such-driver"})
        self.addCleanup(game.stop)
        status, out, _ = game.wait_exit(EXIT_TIMEOUT)
        self.assertEqual(status, 1)
        self.assertRegex(out, f"^error: unable to initalize SDL: [^\r\n]+{providers.LINE_END[providers.CHOSEN]}\\Z")


# How long the frame rate is taken over, in seconds.
PACE_SPAN = 3.0


class Pace(WindowTest):
    def test_a_frame_each_delay_at_most_and_half_as_many_at_least(self):
        # The delay between frames is the most a frame may take; a timer
        # that woke early would run the game faster than the player's
        # paddle is meant to go. A busy machine may slow the game, not
        # speed it up, so the lower bound is loose.
        game = self.start_game()
        frames = game.frame_counter(stall=STALL)
        frames.wait(5)
        first, start = frames.frames, time.monotonic()
        while time.monotonic() - start < PACE_SPAN:
            frames.count()
            time.sleep(0.004)
        seconds, counted = time.monotonic() - start, frames.count() - first
        most = seconds * 1000 / field.FRAME_DELAY_MS
        self.assertLessEqual(counted, most + 1, f"frames in {seconds:.2f} s")
        self.assertGreaterEqual(counted, most / 2, f"frames in {seconds:.2f} s")


class Quitting(WindowTest):
    # The signals end the game alike with or without a window; the trace
    # tests hold them.
    def test_every_way_out_of_the_window_ends_with_status_0(self):
        def key_q(game):
            game.point_at()
            game.key("q")

        for name, act in (("q", key_q), ("WM_DELETE_WINDOW", Game.close_window)):
            with self.subTest(way=name):
                game = self.start_game()
                act(game)
                status, out, err = game.wait_exit(EXIT_TIMEOUT)
                self.assertEqual((status, out), (0, ""), f"stderr: {err!r}")


if __name__ == "__main__":
    vexa_harness.run_tests()
