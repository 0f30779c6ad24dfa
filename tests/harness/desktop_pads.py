"""The desktop game's gamepads, one of each provider's own kind, plugged in
before the game starts and moved by the caller: the window's pad tests and
bench/measure.

On sdl12-compat the pad is SDL 2's virtual joystick, which the tests'
library virtual_pad.cpp attaches before the game starts SDL and moves as
its pipe's commands tell it (its opening comment lists them; this module
writes them); on classic SDL it is a named pipe given to its Linux
joystick driver as SDL_JOYSTICK_DEVICE, to which this module writes a
joystick's events, with SDL_LINUX_JOYSTICK making two of its axes a hat,
and the tests' library pipe_pad.cpp makes each of the game's updates of it
leave what the Linux driver or the Windows one leaves, the pad's going
too. Each pad's game() is what the game must be started with (the library
to preload and the environment).
"""
import contextlib
import os
import struct
import threading
import time

import providers

# The libraries, as CMake builds them for the tests.
VIRTUAL_PAD = os.environ.get("VEXA_VIRTUAL_PAD", "")
PIPE_PAD = os.environ.get("VEXA_PIPE_PAD", "")
# The hat's bits, as SDL has them.
HAT = {"centred": 0, "up": 1, "right": 2, "down": 4, "left": 8}
# A stick that changes this many times a second on both its axes, as a worn
# one held off-centre does.
NOISE_RATE = 1000


class VirtualPad:
    """sdl12-compat's pad: SDL 2's virtual game controller (6 axes, 15
    buttons, a hat), moved through virtual_pad.cpp's pipe."""

    # SDL 1.2 sees no pad plugged in later, and a virtual pad detached is
    # gone for good.
    ANSWERS_AGAIN = False
    BUTTONS = True

    def __init__(self, folder, pads=1, refused=None, library=None):
        self.library = library or VIRTUAL_PAD
        self.path = os.path.join(folder, "pad")
        os.mkfifo(self.path)
        self.pipe = None
        self.env = {"VEXA_PAD_CONTROL": self.path, "VEXA_VIRTUAL_PADS": str(pads)}
        if refused is not None:
            self.env["VEXA_PAD_REFUSED"] = str(refused)
        self.prefix = ""  # which of two pads the next command is for

    def game(self):
        return {"preload": self.library, "env": self.env}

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

    def unplug(self):
        self.send("unplug")

    def close(self):
        if self.pipe is not None:
            os.close(self.pipe)


class PipePad:
    """Classic SDL's pad: its Linux joystick driver reading js events from a
    named pipe, two axes and two buttons, and axes 2 and 3 a hat; with
    buttons, 15 of them and no hat. Its driver, "linux" or "windows", is
    the one whose trace every update leaves, and whose way it goes when
    unplugged; a Windows pad answers again once told to."""

    ANSWERS_AGAIN = True
    BUTTONS = False
    BUTTON, AXIS = 1, 2  # the js event types

    def __init__(self, folder, buttons=False, driver="linux"):
        self.path = os.path.join(folder, "js0")
        self.loss = os.path.join(folder, "loss")
        self.buttons = buttons
        self.driver = driver
        os.mkfifo(self.path)
        # Held open for both ends, so that neither the game nor the test
        # waits for the other to open it.
        self.pipe = os.open(self.path, os.O_RDWR | os.O_NONBLOCK)
        self.lock = threading.Lock()

    def game(self):
        env = {"SDL_JOYSTICK_DEVICE": self.path, "SDL_LINUX_JOYSTICK": f"'{self.path}' 2 {0 if self.buttons else 1} 0",
               "VEXA_PAD_LOSS": self.loss, "VEXA_PAD_DRIVER": self.driver}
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

    def unplug(self):
        with open(self.loss, "w"):
            pass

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
