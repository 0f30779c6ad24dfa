#!/usr/bin/env python3
"""The pointer moved over a window some rate a second by a process of its
own, so that nothing a test does slows it down: this file run as a program.

  PointerFlood   that process, started and stopped
  flood_pointer  what it does

    pointer_flood.py DISPLAY WINDOW RATE
"""
import os
import subprocess
import sys
import time

import processes
import waits
from field import HEIGHT, POINTER_RATE, WIDTH
from xclient import XClient


def flood_pointer(display, window, rate, seconds=None):
    """Moves the pointer over the window rate times a second, to and fro
    across its middle, for the given seconds or for ever; each move is to a
    new place, so that each one reaches the window as motion. Late moves are
    sent at once, so the count per second holds on a busy machine."""
    with XClient(display) as client:
        left, top = client.origin(window)
        places = [(left + 40 + (i * 7) % (WIDTH - 80), top + 100 + (i * 3) % (HEIGHT - 200))
                  for i in range(997)]
        start = time.monotonic()
        sent = 0
        while seconds is None or time.monotonic() - start < seconds:
            client.move(*places[sent % len(places)])
            sent += 1
            wait = start + sent / rate - time.monotonic()
            if wait > 0:
                time.sleep(wait)
        return sent


class PointerFlood(waits.Stoppable):
    """A pointer moved over the game's window rate times a second by a
    process of its own, so that nothing the test does slows it down."""

    def __init__(self, display, window, rate=POINTER_RATE):
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), display, str(window), str(rate)],
            stdin=subprocess.DEVNULL, preexec_fn=processes.child_setup)

    def stop(self):
        processes.stop(self.process)


def main(argv):
    if len(argv) == 3:
        flood_pointer(argv[0], int(argv[1]), float(argv[2]))
        return 0
    sys.stderr.write("usage: pointer_flood.py DISPLAY WINDOW RATE\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
