"""Waiting, and letting go: what every part of the harness does alike.

  until(test, timeout, what)  test() again and again until it gives
                              something true, which it returns
  Stoppable                   something started that stop() ends, also at
                              the end of a with block

Python 3's standard library only.
"""
import time


def until(test, timeout, what=None, pause=0.02, clock=time.monotonic):
    """What test() gives once it is true, tried every pause seconds, or at
    once again when pause is None (for a reading that must follow the
    screen as fast as it can be read). At timeout, in clock's units, an
    AssertionError says what never came (what may be a function, asked
    then, for what was last seen); with what None, until gives None
    instead. The timeout only keeps a test from hanging: a slow machine is
    waited for."""
    deadline = clock() + timeout
    while True:
        value = test()
        if value:
            return value
        if clock() > deadline:
            if what is None:
                return None
            raise AssertionError(f"within {timeout} s, never {what() if callable(what) else what}")
        if pause is not None:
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
