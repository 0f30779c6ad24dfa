#!/usr/bin/env python3
"""What the real game costs while it runs, and how it ends when the world
around it goes wrong, on the SDL provider CTest names (VEXA_PROVIDER):

  XServerLoss  the X server dies under the running game: the game is gone
               within 2 s, with or without the user's own OpenGL renderer
  Cost         at its own pace it keeps to 2 threads and 25 MiB at most
  Memcheck     headless under valgrind, ended by a SIGTERM: no error and
               nothing definitely lost
"""
import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import providers  # noqa: E402
import vexa_harness  # noqa: E402
from real_game import SANITIZED, Game  # noqa: E402
from xserver import XServer  # noqa: E402

SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "memcheck.supp")


def renderers():
    """The user's own SDL_RENDER_DRIVER settings worth a run: only
    sdl12-compat reads it."""
    return (None, "opengl") if providers.READS_SDL2_HINTS[providers.CHOSEN] else (None,)


class OnXServer(unittest.TestCase):
    def start(self, renderer=None):
        xserver = XServer(screen="800x600x24")
        self.addCleanup(xserver.stop)
        game = Game(display=xserver.display, env={"SDL_RENDER_DRIVER": renderer})
        self.addCleanup(game.stop)
        game.find_window(timeout=30)
        game.wait_for_frames()
        self.assertEqual(game.loaded_provider(), providers.CHOSEN, game.loaded_sdl_files())
        return xserver, game

    @staticmethod
    def opengl_loaded(game):
        return any("libGLX" in path for path in game.mapped_files())


class XServerLoss(OnXServer):
    def test_the_game_is_gone_within_two_seconds(self):
        for renderer in renderers():
            with self.subTest(renderer=renderer):
                xserver, game = self.start(renderer)
                # The user's renderer wins over the game's choice.
                self.assertEqual(self.opengl_loaded(game), renderer == "opengl")
                xserver.kill()
                # Xlib ends a program whose server is gone with status 1, unless
                # a write to the dead connection meets SIGPIPE first: both are
                # the quick end wanted, and any other signal would be a crash.
                status, _, err = game.wait_exit(timeout=2)
                self.assertIn(status, (1, -signal.SIGPIPE), f"stderr: {err[-300:]!r}")


class Cost(OnXServer):
    @unittest.skipIf(SANITIZED, "the bounds are the shipped build's; a sanitizer's shadow memory would not fit")
    def test_at_its_own_pace_it_keeps_to_two_threads_and_little_memory(self):
        _, game = self.start()
        self.assertFalse(self.opengl_loaded(game))
        threads = game.status_field("Threads")
        for _ in range(10):
            time.sleep(0.1)
            threads = max(threads, game.status_field("Threads"))
        self.assertLessEqual(threads, 2)
        self.assertLessEqual(game.status_field("VmHWM"), 25 * 1024, "KiB at the peak")


class Memcheck(unittest.TestCase):
    def test_no_errors_and_nothing_lost_after_a_sigterm(self):
        log = os.path.join(os.environ.get("VEXA_LOGS", "."), f"memcheck-{providers.CHOSEN}.log")
        game = Game(wrapper=("valgrind", "--error-exitcode=99", "--leak-check=full",
                                "--errors-for-leak-kinds=definite", "--track-origins=yes",
                                f"--suppressions={SUPPRESSIONS}", f"--log-file={log}"))
        self.addCleanup(game.stop)
        # A SIGTERM before SDL_Init would end the process outright, so the
        # game first runs its frames.
        game.wait_for_frames(timeout=120)
        self.assertEqual(game.loaded_provider(), providers.CHOSEN, game.loaded_sdl_files())
        time.sleep(2)
        game.signal(signal.SIGTERM)
        status, _, _ = game.wait_exit(timeout=60)
        with open(log, encoding="utf-8") as text:
            report = text.read()
        self.assertIn("ERROR SUMMARY: 0 errors", report, report)
        self.assertEqual(status, 0, report[-2000:])


if __name__ == "__main__":
    vexa_harness.run_tests()
