"""The calls one game makes into SDL and the C library, as the tests' trace
library, vexa_trace.cpp, records them, read back.

  CallRecord  one game's record: the game started with it, its lines, its
              frames, and a wait for a number of calls

VEXA_TRACE_LIBRARY, which CMake gives each test, names the library.
"""
import os

import waits
from real_game import Game

TRACE_LIBRARY = os.environ.get("VEXA_TRACE_LIBRARY", "")


class CallRecord:
    """The calls of one game as vexa_trace.cpp records them (its protocol is
    at the top of that file): env is what the game must be given beside
    LD_PRELOAD=TRACE_LIBRARY, with the events to script, the start-up call
    to make fail and the time to fix the clock at, each when wanted."""

    def __init__(self, folder, events="", fail=None, clock=None):
        if not TRACE_LIBRARY:
            raise RuntimeError("VEXA_TRACE_LIBRARY names no library")
        self.path = os.path.join(folder, "calls")
        self.env = {"VEXA_TRACE": self.path, "VEXA_TRACE_EVENTS": events, "VEXA_TRACE_FAIL": fail,
                    "VEXA_TRACE_TIME": None if clock is None else str(clock)}

    def start(self, **game):
        """The game, started with its calls recorded here."""
        return Game(preload=TRACE_LIBRARY, env={**self.env, **game.pop("env", {})}, **game)

    def lines(self):
        try:
            with open(self.path, encoding="utf-8") as calls:
                return calls.read().splitlines()
        except FileNotFoundError:
            return []

    @staticmethod
    def name(line):
        return line.split(" ", 1)[0]

    @staticmethod
    def frames_of(lines):
        """The calls of each frame, from one poll up to the next."""
        starts = [i for i, line in enumerate(lines) if CallRecord.name(line) == "SDL_PollEvent"]
        return [lines[a:b] for a, b in zip(starts, starts[1:] + [len(lines)])]

    def wait_for(self, game, count, what, timeout):
        """Waits until the record holds count calls of what. The timeout
        only keeps a game that has stopped making them from hanging the
        test."""
        made = 0

        def enough():
            nonlocal made
            made = sum(self.name(line) == what for line in self.lines())
            if made < count and game.process.poll() is not None:
                raise AssertionError(f"the game ended with status {game.process.returncode} "
                                     f"after {made} of {count} calls of {what}")
            return made >= count

        waits.until(enough, timeout, lambda: f"{count} calls of {what}, only {made}", pause=0.01)
