"""The player's paddle as the window shows it, read from the window's
first column, where only that paddle is drawn (see
Screenshot.left_paddle_rows).

  left_paddle_top(client, window)  one reading: the paddle's top, or None
  PaddleWatch                      readings taken as fast as the X server
                                   answers, until the paddle moves, heads
                                   one way or keeps still
"""
import time

import waits
from field import WHITE


def left_paddle_top(client, window):
    """The top row of the white run in the window's first column, or None
    when it shows none."""
    top = client.column(window).find(WHITE)
    return None if top == -1 else top


class PaddleWatch:
    """The player's paddle read from its first column as fast as the X
    server answers, on purpose: a pause between readings would add to every
    latency taken with it. Each reading is timed by clock: in seconds by
    default, or in the game's frames with a FrameCounter's count, when the
    times and timeouts below are frames too."""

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
