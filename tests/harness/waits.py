"""Waiting, and letting go: what every part of the harness does alike.

  until(test, timeout, what)  test() again and again until it gives
                              something true, which it returns
  Stoppable                   something started that stop() ends, also at
                              the end of a with block
  press_latencies(...)        the time from arrow presses to the screen,
                              taken the same way in a window and in a page

Python 3's standard library only.
"""
import time


def until(test, timeout, what, pause=0.02):
    """What test() gives once it is true, tried every pause seconds; at
    timeout an AssertionError says what never came (what may be a function,
    asked then, for what was last seen). The timeout only keeps a test from
    hanging: a slow machine is waited for."""
    deadline = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"within {timeout} s, never {what() if callable(what) else what}")
        time.sleep(pause)


class Stoppable:
    """Something the harness started and must end: stop() ends it, and so
    does the end of a with block."""

    def stop(self):
        raise NotImplementedError

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


# A press not seen on screen within this many seconds is taken as lost.
PRESS_PATIENCE = 2.0


def press_latencies(presses, rng, press, release):
    """Seconds from each of presses arrow presses to the first sight of the
    player's paddle moved. Down and Up take turns, each released once it
    has moved, so that the paddle stays in the field; a random pause before
    each press puts it anywhere in the game's frame. press(key) presses
    "Down" or "Up" and gives the seconds until the paddle was seen to move,
    or None when it did not within PRESS_PATIENCE; release(key) lets go and
    returns once the paddle keeps still."""
    times = []
    for i in range(presses):
        key = ("Down", "Up")[i % 2]
        time.sleep(rng.uniform(0.05, 0.09))
        seen = press(key)
        release(key)
        if seen is None:
            raise AssertionError(f"press {i + 1} of {key} did not move the paddle within {PRESS_PATIENCE} s")
        times.append(seen)
    return times
