#!/usr/bin/env python3
"""The harness's reading of a paddle from the window: whole frames only.

Columns as the X server gave them under Wine, read while a frame was still
arriving in pieces, stand in for the window, so the rule is held without a
game or an X server.
"""
import os
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import field  # noqa: E402
import paddle_watch  # noqa: E402


def column(*runs):
    """A column of the window, white at each (top, rows) of runs."""
    pixels = bytearray([field.BLACK]) * field.HEIGHT
    for top, rows in runs:
        pixels[top:top + rows] = bytes([field.WHITE]) * rows
    return bytes(pixels)


class Window:
    """Gives the columns it holds one reading at a time, the last for ever."""

    def __init__(self, columns):
        self.columns = list(columns)
        self.reads = 0

    def column(self, _window, _x=0):
        self.reads += 1
        return self.columns.pop(0) if len(self.columns) > 1 else self.columns[0]


PADDLE = field.PADDLE[1]
# (what the reading meets, read after read; the top it gives)
READINGS = {
    "a whole frame": ([column((284, PADDLE))], 284),
    "the paddle at the top wall": ([column((0, PADDLE))], 0),
    # Going down from 284 to 292, the rows above 289 already of the new
    # frame: the first white row, 289, was a height the paddle never had.
    "a paddle cut short, then whole": ([column((289, PADDLE - 5)), column((292, PADDLE))], 292),
    # Going up, fast, from 300 to 228: the old paddle's foot still below.
    "pieces of two paddles, then whole": ([column((228, PADDLE), (324, 16)), column((228, PADDLE))], 228),
    "no white at all": ([column()], None),
}


class WholeFrames(unittest.TestCase):
    def test_a_reading_between_the_pieces_of_a_frame_is_read_again(self):
        for name, (columns, top) in READINGS.items():
            with self.subTest(name):
                window = Window(columns)
                self.assertEqual(paddle_watch.left_paddle_top(window, 1), top)
                self.assertEqual(window.reads, len(columns))

    def test_a_column_that_never_shows_a_whole_paddle_says_so(self):
        with mock.patch.object(paddle_watch, "WHOLE_FRAME_TIMEOUT", 0.05), \
                self.assertRaisesRegex(AssertionError, rf"a whole paddle in column 0.*\(289, {PADDLE - 5}\)"):
            paddle_watch.left_paddle_top(Window([column((289, PADDLE - 5))]), 1)


if __name__ == "__main__":
    unittest.main()
