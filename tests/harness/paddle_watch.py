"""The paddles as the window shows them, read from the window's first and
last columns, where only the paddles are drawn (see
Screenshot.left_paddle_rows), whole frames only.

  left_paddle_top(client, window)   one reading: the player's paddle's top,
                                    or None
  right_paddle_top(client, window)  the same of the computer's paddle
  PaddleWatch                       the player's paddle read as fast as the
                                    X server answers, until it moves, heads
                                    one way or keeps still

A frame may reach the X server in more than one piece (under Wine the
game's does), and a reading may fall between two: the rows above the cut
show the new frame, those below it the old one. A column then shows a
paddle cut short or pieces of two, and its first white row can lie where
neither frame had the paddle. So a reading counts only when the column's
one white run is exactly a paddle's height; any other is read again at
once, as the pieces of a frame follow each other within milliseconds.
"""
import time

import waits
from field import PADDLE, WHITE, WIDTH

# Only a guard against a window that keeps showing something other than a
# whole paddle: a frame's pieces follow each other within milliseconds.
WHOLE_FRAME_TIMEOUT = 5.0


def white_runs(column):
    """The column's white runs, as (top, rows), top to bottom."""
    runs = []
    top = column.find(WHITE)
    while top != -1:
        end = top
        while end < len(column) and column[end] == WHITE:
            end += 1
        runs.append((top, end - top))
        top = column.find(WHITE, end)
    return runs


def paddle_top(client, window, x):
    """The top row of the paddle column x of the window shows, from the
    first reading of it that holds a whole frame; None when it shows no
    white at all, as before the game's first frame. (A paddle that moves
    more than its height in a frame, as the computer's can, may leave none
    in a reading between two pieces of a frame too.)"""
    runs = []

    def whole():
        runs[:] = white_runs(client.column(window, x))
        if not runs:
            return (None,)
        if len(runs) == 1 and runs[0][1] == PADDLE[1]:
            return (runs[0][0],)
        return None

    return waits.until(whole, WHOLE_FRAME_TIMEOUT,
                       lambda: f"a whole paddle in column {x}: its white runs (top, rows) {runs}",
                       pause=None)[0]


def left_paddle_top(client, window):
    return paddle_top(client, window, 0)


def right_paddle_top(client, window):
    return paddle_top(client, window, WIDTH - 1)


class PaddleWatch:
    """The player's paddle read from its first column, each reading a whole
    frame, as fast as the X server answers, on purpose: a pause between
    readings would add to every latency taken with it. Each reading is
    timed by clock: in seconds by default, or in the game's frames with a
    FrameCounter's count, when the times and timeouts below are frames
    too."""

    def __init__(self, client, window, clock=time.monotonic):
        self.client = client
        self.window = window
        self.clock = clock

    def top(self):
        return left_paddle_top(self.client, self.window)

    def _until(self, test, timeout):
        return waits.until(test, timeout, pause=None, clock=self.clock)

    def moved(self, since, timeout):
        """(when, top) of the first reading whose top is not since; None
        when none comes within timeout."""
        def changed():
            top = self.top()
            now = self.clock()
            return (now, top) if top != since else None

        return self._until(changed, timeout)

    def heads(self, downwards, timeout, since=None):
        """When the top is first seen to have gone down the window (or up)
        from the reading before, the first from since when given; None when
        it does not within timeout."""
        last = self.top() if since is None else since

        def went():
            nonlocal last
            top, now = self.top(), self.clock()
            gone = last is not None and top is not None and (top > last if downwards else top < last)
            last = top
            return (now,) if gone else None

        seen = self._until(went, timeout)
        return None if seen is None else seen[0]

    def still(self, quiet, timeout):
        """(when, top) of the last change seen once the top has kept still
        for quiet; None when it keeps moving for timeout."""
        last, top = self.clock(), self.top()

        def kept():
            nonlocal last, top
            now_top, now = self.top(), self.clock()
            if now_top != top:
                last, top = now, now_top
            elif now - last >= quiet:
                return last, top
            return None

        return self._until(kept, timeout)
