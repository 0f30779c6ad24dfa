#!/usr/bin/env python3
"""The harness's frame counter held to the trace library's record, headless,
on the SDL provider CTest names (VEXA_PROVIDER). Every test and
bench/measure counts the game's frames with the counter, which samples the
game from outside; the record holds every SDL_Delay the game called, one a
frame. Over a whole game the two agree, so the counter neither misses a
sleep nor takes something else for one.

  FrameCount  the frames counted against the delays recorded, one for one
"""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import field  # noqa: E402
import vexa_harness  # noqa: E402
import real_game  # noqa: E402
from call_record import CallRecord  # noqa: E402

# Some 3 s of play, ended by q.
FRAMES = 150
# A counter held up for a whole sleep can only count too few: such a run
# is tried again, this many times in all.
RUNS = 3


class FrameCount(unittest.TestCase):
    def counted_and_recorded(self):
        """(frames counted, SDL_Delay calls recorded, the longest time
        between two samplings) over one whole game."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        # The counter learns what a sleep looks like from a sleep of its own
        # the first time; learnt while the game ran, its first frames would
        # go uncounted.
        real_game.sleep_call()
        record = CallRecord(folder.name, events=f"{FRAMES}=press:q")
        game = record.start()
        self.addCleanup(game.stop)
        counter = game.frame_counter()
        while game.process.poll() is None:
            try:
                counter.count()
            except AssertionError:  # it ended between the check and the sampling
                break
            time.sleep(0.004)
        status, _, err = game.wait_exit(10)
        self.assertEqual(status, 0, err[-600:])
        delays = sum(CallRecord.name(line) == "SDL_Delay" for line in record.lines())
        return counter.frames, delays, counter.longest_gap

    def test_the_frame_counter_sees_each_delay_the_game_makes_and_nothing_else(self):
        for _ in range(RUNS):
            frames, delays, gap = self.counted_and_recorded()
            self.assertGreaterEqual(delays, FRAMES - 1)
            self.assertLessEqual(frames, delays, "the counter saw sleeps the game never made")
            if gap < field.FRAME_DELAY_MS / 1000:
                self.assertEqual(frames, delays)
                return
        self.skipTest(f"the counter was held up for {1000 * gap:.0f} ms in each of {RUNS} runs, "
                      f"longer than a sleep: {frames} frames counted of {delays}")


if __name__ == "__main__":
    vexa_harness.run_tests()
