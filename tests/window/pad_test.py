#!/usr/bin/env python3
"""The game played with a gamepad, in a real X window, its answers counted
in its own frames as the Input tests count the keys'.

On sdl12-compat the pad is SDL 2's virtual joystick, which the tests'
library virtual_pad.cpp attaches before the game starts SDL and moves as
the test tells it; on classic SDL it is a named pipe given to its Linux
joystick driver as SDL_JOYSTICK_DEVICE, to which the test writes a
joystick's events, with SDL_LINUX_JOYSTICK making two of its axes a hat,
and the tests' library pipe_pad.cpp makes its reads fail as a pad's going
does, on Linux or on Windows.
With no pad the game plays as before: every other window test runs so.
"""
import contextlib
import os
import struct
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import field  # noqa: E402
import providers  # noqa: E402
import vexa_harness  # noqa: E402
import window_test  # noqa: E402

VIRTUAL_PAD = os.environ.get("VEXA_VIRTUAL_PAD", "")
PIPE_PAD = os.environ.get("VEXA_PIPE_PAD", "")
# The game's stick thresholds, as the manual page gives them.
PRESS = field.CONSTANTS["STICK_PRESS"]
RELEASE = field.CONSTANTS["STICK_RELEASE"]
# The hat's bits, as SDL has them.
HAT = {"centred": 0, "up": 1, "right": 2, "down": 4, "left": 8}
# A stick that changes this many times a second on both its axes, as a worn
# one held off-centre does.
NOISE_RATE = 1000
# sdl12-compat's own switch that shows every pad as SDL 2's game controller.
GAME_CONTROLLERS = {"SDL12COMPAT_USE_GAME_CONTROLLERS": "1"}


class VirtualPad:
    """sdl12-compat's pad: SDL 2's virtual game controller (6 axes, 15
    buttons, a hat), moved through virtual_pad.cpp's pipe."""

    # SDL 1.2 sees no pad plugged in later, and a virtual pad detached is
    # gone for good.
    ANSWERS_AGAIN = False
    BUTTONS = True

    def __init__(self, folder, pads=1, refused=None):
        self.path = os.path.join(folder, "pad")
        os.mkfifo(self.path)
        self.pipe = None
        self.env = {"VEXA_PAD_CONTROL": self.path, "VEXA_VIRTUAL_PADS": str(pads)}
        if refused is not None:
            self.env["VEXA_PAD_REFUSED"] = str(refused)
        self.prefix = ""  # which of two pads the next command is for

    def game(self):
        return {"preload": VIRTUAL_PAD, "env": self.env}

    def connect(self):
        # The game's library opens the pipe as SDL starts; the game has
        # started by the time its window shows.
        self.pipe = os.open(self.path, os.O_WRONLY)

    def send(self, line):
        os.write(self.pipe, (self.prefix + line + "\n").encode())

    def hat(self, bits):
        self.send(f"hat {bits}")

    def button(self, number, held):
        self.send(f"button {number} {int(held)}")

    def axis(self, number, value):
        self.send(f"axis {number} {value}")

    @contextlib.contextmanager
    def noise(self, low, high):
        self.send(f"noise {low} {high}")
        try:
            yield
        finally:
            self.axis(0, 0)
            self.axis(1, 0)

    def unplug(self, _how=None):
        self.send("unplug")

    def close(self):
        if self.pipe is not None:
            os.close(self.pipe)


class PipePad:
    """Classic SDL's pad: its Linux joystick driver reading js events from a
    named pipe, two axes and two buttons, and axes 2 and 3 a hat; with
    buttons, 15 of them and no hat. Unplugged, its reads fail as a Linux
    device's or a Windows pad's do, until it answers again."""

    ANSWERS_AGAIN = True
    BUTTONS = False
    BUTTON, AXIS = 1, 2  # the js event types

    def __init__(self, folder, buttons=False):
        self.path = os.path.join(folder, "js0")
        self.loss = os.path.join(folder, "loss")
        self.buttons = buttons
        os.mkfifo(self.path)
        # Held open for both ends, so that neither the game nor the test
        # waits for the other to open it.
        self.pipe = os.open(self.path, os.O_RDWR | os.O_NONBLOCK)
        self.lock = threading.Lock()

    def game(self):
        env = {"SDL_JOYSTICK_DEVICE": self.path, "SDL_LINUX_JOYSTICK": f"'{self.path}' 2 {0 if self.buttons else 1} 0",
               "VEXA_PAD_LOSS": self.loss}
        if self.buttons:
            env["VEXA_PAD_BUTTONS"] = "15"
        return {"preload": PIPE_PAD, "env": env}

    def connect(self):
        pass

    def event(self, kind, number, value):
        with self.lock:
            os.write(self.pipe, struct.pack("<IhBB", 0, value, kind, number))

    def hat(self, bits):
        self.event(self.AXIS, 2, 32767 if bits & HAT["right"] else -32767 if bits & HAT["left"] else 0)
        self.event(self.AXIS, 3, 32767 if bits & HAT["down"] else -32767 if bits & HAT["up"] else 0)

    def button(self, number, held):
        self.event(self.BUTTON, number, int(held))

    def axis(self, number, value):
        self.event(self.AXIS, number, value)

    def unplug(self, how="linux"):
        with open(self.loss + ".new", "w") as file:
            file.write(how)
        os.replace(self.loss + ".new", self.loss)

    def answer(self):
        os.unlink(self.loss)

    @contextlib.contextmanager
    def noise(self, low, high):
        stop = threading.Event()

        def flip():
            start, sent = time.monotonic(), 0
            while not stop.is_set():
                self.axis(0, -high if sent % 2 else -low)
                self.axis(1, high if sent % 2 else low)
                sent += 1
                wait = start + sent / NOISE_RATE - time.monotonic()
                if wait > 0:
                    time.sleep(wait)

        thread = threading.Thread(target=flip, daemon=True)
        thread.start()
        try:
            yield
        finally:
            stop.set()
            thread.join()
            self.axis(0, 0)
            self.axis(1, 0)

    def close(self):
        os.close(self.pipe)


PADS = {providers.SDL12_COMPAT: VirtualPad, providers.CLASSIC: PipePad}


# Pad scripts as a player plays them: (what, what the paddle does next,
# seconds before the next step), as the Input tests' key sequences. What is
# "hat BITS" (up, down, up-left...), "button N 0|1", "stick Y" (the left
# stick's y), "key NAME 0|1", "unplug" or "unplug HOW" (linux, windows: how
# the pipe pad's reads fail) and "answer" (they no longer fail); the paddle
# goes "up" or "down",
# "stops" or "stays" where it is. A script runs from a paddle near the
# middle, on the pad's default view unless the table says otherwise.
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
# Classic SDL's pad, gone: on Linux its file never answers again (a pad
# plugged back is a new file, which SDL 1.2 does not look for); on Windows
# the same pad answers again once awake or plugged back, and is read again,
# its whole state anew. What it held while gone is let go all the same.
ANSWER_SCRIPTS = {
    "gone from Linux with the hat held, nothing read after": [
        ("hat up", "up", 0.1), ("unplug linux", "stops", 0.1), ("hat down", "stays", 0)],
    "gone from Windows with the stick held, then answering": [
        ("stick 30000", "down", 0.1), ("unplug windows", "stops", 0.1), ("stick -30000", "stays", 0.1),
        ("answer", "up", 0.1), ("stick 0", "stops", 0)],
    "gone with the key held": [
        ("key Down 1", "down", 0.1), ("hat down", "down", 0.05), ("unplug linux", "down", 0.1),
        ("key Down 0", "stops", 0.1), ("key Down 1", "down", 0.1), ("key Down 0", "stops", 0)],
}


class PadTest(window_test.InputTest):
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
                pad.unplug(*words[1:])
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
            self.assertIsNotNone(watch.moved(top, window_test.PATIENCE), f"{key} moved nothing")
            deadline = watch.clock() + window_test.PATIENCE
            while (watch.top() < field.PADDLE_START_Y - 20) == (key == "Down"):
                self.assertLess(watch.clock(), deadline, f"{key} did not bring the paddle back")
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
            self.assertIsNotNone(watch.still(window_test.QUIET, window_test.PATIENCE))
            for _ in range(40):
                client.key("a", True)
                client.key("a", False)
            before = watch.top()
            pad.hat(HAT["down"])
            sent = watch.clock()
            seen = watch.heads(True, window_test.PATIENCE, since=before)
            pad.hat(HAT["centred"])
            self.assertIsNotNone(seen, "the paddle did not go down")
            self.assertLessEqual(seen - sent, field.ANSWER_FRAMES, "answered behind the queued keys")

    def test_unplugged_while_held_lets_go(self):
        for name, steps in UNPLUG_SCRIPTS.items():
            self.run_scripts({name: steps})
        if self.kind.ANSWERS_AGAIN:
            for name, steps in ANSWER_SCRIPTS.items():
                self.run_scripts({name: steps})


class Noise(PadTest):
    def test_a_noisy_stick_delays_no_key_and_moves_the_paddle(self):
        with self.pad_game() as (pad, _, client, watch):
            # Off-centre but short of half its travel: the stick holds no
            # arrow, and every key is answered within three frames.
            with pad.noise(RELEASE - 4000, PRESS - 1000):
                time.sleep(0.5)
                for name, steps in window_test.SEQUENCES.items():
                    with self.subTest(sequence=name):
                        self.play(client, watch, steps)
            # Beyond half, as noisy: the paddle goes down and keeps going to
            # its wall, as a held arrow takes it.
            self.recentre(client, watch)
            before = watch.top()
            with pad.noise(PRESS + 2000, 32767):
                sent = watch.clock()
                seen = watch.heads(True, window_test.PATIENCE, since=before)
                self.assertIsNotNone(seen, "the paddle did not go down")
                self.assertLessEqual(seen - sent, field.ANSWER_FRAMES)
                waits_for_wall = watch.still(window_test.QUIET, window_test.PATIENCE)
                self.assertEqual(waits_for_wall and waits_for_wall[1], field.PADDLE_Y_MAX)


if __name__ == "__main__":
    vexa_harness.run_tests()
