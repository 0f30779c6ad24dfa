"""A test case whose games play in real X windows: an X server of the
class's own, each game started on it and stopped whatever happens, and
screenshots waited for, the last one looked at kept where CMake asks
(VEXA_SCREENSHOTS)."""
import os
import unittest

import providers
import waits
from real_game import Game
from xserver import XServer

SCREENSHOTS = os.environ.get("VEXA_SCREENSHOTS", "")


def keep(shot, name):
    """Keeps a screenshot for a person to look at, when CMake asks for them."""
    if SCREENSHOTS:
        os.makedirs(SCREENSHOTS, exist_ok=True)
        shot.save(os.path.join(SCREENSHOTS, f"{providers.CHOSEN}-{name}.png"))


class WindowTest(unittest.TestCase):
    """Brings up an X server for the class and stops it, whatever happens."""

    # The X server's screen, when one of the default size will not do.
    SCREEN = None

    @classmethod
    def setUpClass(cls):
        cls.xserver = XServer(cls.SCREEN) if cls.SCREEN else XServer()
        cls.addClassCleanup(cls.xserver.stop)

    def start_game(self, *args, env=None, preload=None):
        game = Game(args=args, display=self.xserver.display, env=env, preload=preload)
        self.addCleanup(game.stop)
        game.find_window()
        return game

    def wait_for_screenshot(self, game, name, wanted, timeout, what):
        """Screenshots until wanted(shot) holds; every one black and white.
        The last one looked at is kept."""
        shots = []

        def taken():
            shots[:] = [game.screenshot()]
            if not shots[0].black_and_white:
                self.fail(f"colours other than black and white: {shots[0].colours()[:8]}")
            return wanted(shots[0])

        try:
            waits.until(taken, timeout, lambda: f"{what}; last screenshot's white areas: {shots[0].shapes()[:6]}")
        finally:
            if shots:
                keep(shots[0], name)
        return shots[0]
