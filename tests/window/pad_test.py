#!/usr/bin/env python3
"""The game played with a gamepad, in a real X window, its answers counted
in its own frames as the Input tests count the keys', on each provider's
own kind of pad (the harness's desktop_pads). With no pad the game plays as
before: every other window test runs so.
"""
import contextlib
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import field  # noqa: E402
import providers  # noqa: E402
import vexa_harness  # noqa: E402
import waits  # noqa: E402
from desktop_pads import HAT, PADS  # noqa: E402
from window_play import PATIENCE, QUIET, SEQUENCES, InputTest  # noqa: E402

# The stick's thresholds as the manual page states them, out of SDL's 32768.
PRESS = 16384
RELEASE = 8192
# sdl12-compat's own switch that shows every pad as SDL 2's game controller.
GAME_CONTROLLERS = {"SDL12COMPAT_USE_GAME_CONTROLLERS": "1"}


# Pad scripts as a player plays them: (what, what the paddle does next,
# seconds before the next step), as the Input tests' key sequences. What is
# "hat BITS" (up, down, up-left...), "button N 0|1", "stick Y" (the left
# stick's y), "key NAME 0|1", "unplug" and "answer" (the pad unplugged
# answers again); the paddle goes "up" or "down", "stops" or "stays" where
# it is. A script runs from a paddle near the middle, on the pad's default
# view unless the table says otherwise.
SCRIPTS = {
    "hat up held, let go": [("hat up", "up", 0.1), ("hat centred", "stops", 0)],
    "hat down held, let go": [("hat down", "down", 0.1), ("hat centred", "stops", 0)],
    "hat up and left, up and right": [("hat up-left", "up", 0.1), ("hat up-right", "up", 0.1),
                                      ("hat centred", "stops", 0)],
    "hat down and right": [("hat down-right", "down", 0.1), ("hat centred", "stops", 0)],
    "stick up beyond half, back to the centre": [(f"stick {-PRESS}", "up", 0.1), ("stick 0", "stops", 0)],
    "stick down to its end, back to the centre": [("stick 32767", "down", 0.1), ("stick 0", "stops", 0)],
    "stick short of half": [(f"stick {-(PRESS - 1)}", "stays", 0), (f"stick {PRESS - 1}", "stays", 0),
                            ("stick 0", None, 0)],
    "stick between the thresholds keeps it going, inside a quarter lets go": [
        ("stick 20000", "down", 0.05), (f"stick {RELEASE}", "down", 0.1),
        (f"stick {RELEASE - 1}", "stops", 0), (f"stick {PRESS - 1}", "stays", 0), ("stick 0", None, 0)],
    "key Up, then the pad down, the key let go first": [
        ("key Up 1", "up", 0.05), ("hat down", "up", 0.05), ("key Up 0", "down", 0.05),
        ("hat centred", "stops", 0)],
    "the pad down, then key Up, the pad let go first": [
        ("hat down", "down", 0.05), ("key Up 1", "down", 0.05), ("hat centred", "up", 0.05),
        ("key Up 0", "stops", 0)],
    "key Up and the pad up, the key let go first": [
        ("key Up 1", "up", 0.05), ("stick -30000", "up", 0.05), ("key Up 0", "up", 0.05),
        ("stick 0", "stops", 0)],
    "the pad up and key Up, the pad let go first": [
        ("hat up", "up", 0.05), ("key Up 1", "up", 0.05), ("hat centred", "up", 0.05),
        ("key Up 0", "stops", 0)],
}
# Only where the pad has the buttons or can be unplugged.
BUTTON_SCRIPTS = {
    # On a pad with a hat the buttons are not the d-pad's.
    "button 11 on a pad with a hat": ({}, [("button 11 1", "stays", 0), ("button 11 0", None, 0)]),
    "d-pad buttons as a game controller's": (GAME_CONTROLLERS, [
        ("button 11 1", "up", 0.1), ("button 11 0", "stops", 0),
        ("button 12 1", "down", 0.1), ("button 12 0", "stops", 0)]),
    "the stick as a game controller's": (GAME_CONTROLLERS, [("stick 30000", "down", 0.1), ("stick 0", "stops", 0)]),
}
# Two pads, and the game takes the first SDL opens: the first of the two,
# or the second where SDL cannot open the first. "pad N WHAT" is WHAT on
# pad N.
TWO_PAD_SCRIPTS = {
    "two pads, the first taken": ({}, [
        ("pad 1 hat down", "stays", 0), ("pad 1 hat centred", None, 0),
        ("pad 0 hat down", "down", 0.1), ("pad 0 hat centred", "stops", 0)]),
    "two pads, the first not opened, the second taken": ({"refused": 0}, [
        ("pad 1 hat down", "down", 0.1), ("pad 1 hat centred", "stops", 0)]),
}
# Classic SDL's buttons 11 and 12 are whatever the kernel numbered so, even
# on a pad of many buttons and no hat: the stick moves the paddle, they do
# not.
MANY_BUTTONS_SCRIPT = [("button 11 1", "stays", 0), ("button 11 0", None, 0), ("button 12 1", "stays", 0),
                       ("button 12 0", None, 0), ("stick 30000", "down", 0.1), ("stick 0", "stops", 0)]
UNPLUG_SCRIPTS = {
    "unplugged with the hat held": [("hat up", "up", 0.1), ("unplug", "stops", 0)],
    "unplugged with the stick held": [("stick 30000", "down", 0.1), ("unplug", "stops", 0)],
}
# Classic SDL's pad, gone, each script on the driver it names, whose trace
# every update leaves from the game's start, so that the game must read a
# pad that answers by it too. On Linux its file never answers again (a pad
# plugged back is a new file, which SDL 1.2 does not look for); on Windows
# the same pad answers again once awake or plugged back, and is read again,
# its whole state anew. What it held while gone is let go all the same.
ANSWER_SCRIPTS = {
    "gone from Linux with the hat held, nothing read after": ("linux", [
        ("hat up", "up", 0.1), ("unplug", "stops", 0.1), ("hat down", "stays", 0)]),
    "gone from Windows with the stick held, then answering": ("windows", [
        ("stick 30000", "down", 0.1), ("unplug", "stops", 0.1), ("stick -30000", "stays", 0.1),
        ("answer", "up", 0.1), ("stick 0", "stops", 0)]),
    "gone with the key held": ("linux", [
        ("key Down 1", "down", 0.1), ("hat down", "down", 0.05), ("unplug", "down", 0.1),
        ("key Down 0", "stops", 0.1), ("key Down 1", "down", 0.1), ("key Down 0", "stops", 0)]),
}


class PadTest(InputTest):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        self.kind = PADS[providers.CHOSEN]

    @contextlib.contextmanager
    def pad_game(self, env=None, pointer_rate=0, **pad_options):
        """A new game with a new pad plugged in before it starts; yields the
        pad and what play_in_window yields."""
        pad = self.kind(tempfile.mkdtemp(dir=self.folder), **pad_options)
        self.addCleanup(pad.close)
        game = pad.game()
        with self.play_in_window(pointer_rate, env={**game["env"], **(env or {})},
                                 preload=game.get("preload")) as played:
            pad.connect()
            yield (pad, *played)

    def sender(self, pad, client):
        """send(what, _) for InputTest.play: one step of a pad script."""
        def send(what, _pressed):
            words = what.split()
            if words[0] == "pad":
                pad.prefix = f"pad {words[1]} "
                try:
                    return send(" ".join(words[2:]), _pressed)
                finally:
                    pad.prefix = ""
            if words[0] == "hat":
                pad.hat(sum(HAT[part] for part in words[1].split("-")))
            elif words[0] == "button":
                pad.button(int(words[1]), words[2] == "1")
            elif words[0] == "stick":
                pad.axis(1, int(words[1]))
            elif words[0] == "key":
                client.key(words[1], words[2] == "1")
            elif words[0] == "unplug":
                pad.unplug()
            elif words[0] == "answer":
                pad.answer()
            else:
                raise ValueError(what)
        return send

    def recentre(self, client, watch):
        """Brings the paddle back near the middle with the keys."""
        top = watch.top()
        if abs(top - field.PADDLE_START_Y) < 60:
            return
        key = "Down" if top < field.PADDLE_START_Y else "Up"
        client.key(key, True)
        try:
            self.assertIsNotNone(watch.moved(top, PATIENCE), f"{key} moved nothing")
            waits.until(lambda: (watch.top() < field.PADDLE_START_Y - 20) != (key == "Down"), PATIENCE,
                        f"{key} bringing the paddle back", pause=None, clock=watch.clock)
        finally:
            client.key(key, False)

    def run_scripts(self, scripts, env=None, **pad_options):
        with self.pad_game(env, **pad_options) as (pad, _, client, watch):
            send = self.sender(pad, client)
            for name, steps in scripts.items():
                with self.subTest(script=name):
                    self.recentre(client, watch)
                    self.play(client, watch, [(what, True, expect, pause) for what, expect, pause in steps], send)
                    if any(what.startswith("unplug") for what, _, _ in steps):
                        return


class Pad(PadTest):
    def test_each_pad_script_is_answered_within_three_frames(self):
        self.run_scripts(SCRIPTS)
        if self.kind.BUTTONS:
            for name, (env, steps) in BUTTON_SCRIPTS.items():
                self.run_scripts({name: steps}, env)
            for name, (options, steps) in TWO_PAD_SCRIPTS.items():
                self.run_scripts({name: steps}, pads=2, **options)
        else:
            self.run_scripts({"buttons 11 and 12 of a pad with many and no hat": MANY_BUTTONS_SCRIPT}, buttons=True)

    def test_a_pad_change_is_taken_beside_a_queue_of_keys(self):
        # A burst of letters fills the queue for a second and more, taken one
        # event a frame; the pad is read beside them, not behind them.
        with self.pad_game() as (pad, _, client, watch):
            self.assertIsNotNone(watch.still(QUIET, PATIENCE))
            for _ in range(40):
                client.key("a", True)
                client.key("a", False)
            before = watch.top()
            pad.hat(HAT["down"])
            sent = watch.clock()
            seen = watch.heads(True, PATIENCE, since=before)
            pad.hat(HAT["centred"])
            self.assertIsNotNone(seen, "the paddle did not go down")
            self.assertLessEqual(seen - sent, field.ANSWER_FRAMES, "answered behind the queued keys")

    def test_unplugged_while_held_lets_go(self):
        for name, steps in UNPLUG_SCRIPTS.items():
            self.run_scripts({name: steps})
        if self.kind.ANSWERS_AGAIN:
            for name, (driver, steps) in ANSWER_SCRIPTS.items():
                self.run_scripts({name: steps}, driver=driver)


class Noise(PadTest):
    def test_a_noisy_stick_delays_no_key_and_moves_the_paddle(self):
        with self.pad_game() as (pad, _, client, watch):
            # Off-centre but short of half its travel: the stick holds no
            # arrow, and every key is answered within three frames.
            with pad.noise(RELEASE - 4000, PRESS - 1000):
                time.sleep(0.5)
                for name, steps in SEQUENCES.items():
                    with self.subTest(sequence=name):
                        self.play(client, watch, steps)
            # Beyond half, as noisy: the paddle goes down and keeps going to
            # its wall, as a held arrow takes it.
            self.recentre(client, watch)
            before = watch.top()
            with pad.noise(PRESS + 2000, 32767):
                sent = watch.clock()
                seen = watch.heads(True, PATIENCE, since=before)
                self.assertIsNotNone(seen, "the paddle did not go down")
                self.assertLessEqual(seen - sent, field.ANSWER_FRAMES)
                waits_for_wall = watch.still(QUIET, PATIENCE)
                self.assertEqual(waits_for_wall and waits_for_wall[1], field.PADDLE_Y_MAX)


if __name__ == "__main__":
    vexa_harness.run_tests()
