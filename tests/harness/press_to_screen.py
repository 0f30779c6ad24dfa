"""The time from an arrow press to the first sight of the player's paddle
moved, taken the same way in a window and in a page.

  press_latencies(...)  the loop of presses and releases, whatever sends
                        them and watches the paddle
  key_latencies(...)    that loop in an X window: keys through XTEST, the
                        paddle through a PaddleWatch

Python 3's standard library only, but for the client key_latencies is given.
"""
import time

from paddle_watch import PaddleWatch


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


def key_latencies(client, window, presses, rng):
    """Seconds from each of presses arrow presses, sent through XTEST, to
    the first reading of the window that shows the player's paddle moved,
    as press_latencies takes them."""
    watch = PaddleWatch(client, window)

    def press(key):
        before = watch.top()
        client.key(key, True)
        pressed = time.monotonic()
        seen = watch.moved(before, PRESS_PATIENCE)
        return None if seen is None else seen[0] - pressed

    def release(key):
        client.key(key, False)
        if watch.still(0.1, PRESS_PATIENCE) is None:
            raise AssertionError(f"the paddle kept moving after {key} was released")

    return press_latencies(presses, rng, press, release)
