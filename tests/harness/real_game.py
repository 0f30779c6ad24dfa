"""The real game, run as a player would run it, and what can be read back
from it: its window, caption and pixels (through xclient.py), the frames it
has run, its exit status, CPU and memory. (call_record.py reads the calls it
makes when the tests' trace library records them.)

  Game          one run of the binary on a named SDL 1.2 provider, on an X
                server or headless
  FrameCounter  the frames a running game has run, counted from outside

The environment CMake gives each test is read here (VEXA_GAME,
VEXA_SANITIZED), in call_record.py (VEXA_TRACE_LIBRARY) and in providers.py
(VEXA_PROVIDER);
vexa_harness.py lists all of it.
"""
import os
import re
import subprocess
import sys
import time

import processes
import providers
import waits
from screenshot import Screenshot
from xclient import XClient
from field import HEIGHT, WIDTH

GAME = os.environ.get("VEXA_GAME", "")
SANITIZED = os.environ.get("VEXA_SANITIZED") == "1"

# How long a person would wait for a window before calling the game broken.
WINDOW_TIMEOUT = 5.0

# Variables of the environment a test runs in that would change which SDL
# the game shows itself on or how; each run sets what it means. Every
# variable of sdl12-compat's own (SDL12COMPAT_WINDOW_SCALING and the rest)
# is one of them too.
_SDL_CHOICES = ("SDL_VIDEODRIVER", "DISPLAY", "SDL_RENDER_DRIVER", "SDL_FRAMEBUFFER_ACCELERATION",
                "LD_PRELOAD")
_SDL_CHOICE_PREFIXES = ("SDL12COMPAT_",)


def game_environment(provider, display=None, env=None, preload=None):
    """The environment the game gets: the caller's, less any choice of
    display or driver the caller's own environment holds, on provider."""
    result = {name: value for name, value in os.environ.items()
              if name not in _SDL_CHOICES and not name.startswith(_SDL_CHOICE_PREFIXES)}
    if display:
        result["DISPLAY"] = display
    else:
        result["SDL_VIDEODRIVER"] = "dummy"
    if preload:
        result["LD_PRELOAD"] = preload
        if SANITIZED:
            # With a sanitizer runtime of its own (g++'s), the game would
            # refuse any library preloaded before it.
            result["ASAN_OPTIONS"] = result.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    for name, value in (env or {}).items():
        if value is None:
            result.pop(name, None)
        else:
            result[name] = value
    return providers.environment(provider, result)


_sleep_calls = {}
# The harness's own waiter for each C library call a provider's SDL_Delay
# blocks in (providers.SLEEPS_IN), as (program, command): the command prints
# a line, then is that program, waiting as the game would.
_SLEEPERS = {"nanosleep": ("sleep", ["sh", "-c", "echo && exec sleep 30"]),
             "select": (sys.executable,
                        [sys.executable, "-c", "import select; print(flush=True); select.select([], [], [], 30)"])}


def sleep_call(kind="nanosleep"):
    """The system call the C library's nanosleep (or select) makes, as the
    number /proc/PID/syscall shows while a process is blocked in it;
    numbers differ between architectures, so it is read off a sleep(1) (or a
    select) of the harness's own. Raises AssertionError at once, saying why,
    where the kernel does not show it."""
    if kind not in _sleep_calls:
        program, command = _SLEEPERS[kind]
        probe = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 preexec_fn=processes.child_setup)

        def asleep():
            try:
                fields = processes.read(f"/proc/{probe.pid}/syscall").split()
            except OSError as error:
                raise AssertionError(
                    f"this system does not show the system call a process waits in "
                    f"(/proc/PID/syscall: {error.strerror}), so the game's frames cannot be "
                    f"counted from outside") from None
            # The program itself, not the shell that starts sleep.
            waiting = processes.read(f"/proc/{probe.pid}/cmdline").startswith(program + "\0")
            return fields[0] if waiting and fields[0].isdigit() else None

        try:
            probe.stdout.readline()
            _sleep_calls[kind] = waits.until(asleep, 5, f"a {kind} seen waiting", pause=0.05)
        finally:
            processes.stop(probe)
            probe.stdout.close()
    return _sleep_calls[kind]


class FrameCounter:
    """The frames a running game has run, counted from outside, however the
    game was started: how the tests and bench/measure count frames. (A test
    that records the game's calls may wait in the record instead for the
    calls it asserts on, CallRecord.wait_for.) The game sleeps between
    frames, in SDL_Delay on its main thread, and nowhere else;
    /proc/PID/syscall shows the call a thread is blocked in, and the
    thread's count of voluntary switches, which every sleep raises, tells
    one sleep from the next. The game is neither stopped nor slowed to be
    counted. Each sleep counts when a sampling (count) finds the game in
    it, so the count is whole while samplings come less than a sleep
    (FRAME_DELAY_MS) apart, as longest_gap shows, and can only fall short
    when the sampler is held up; it would run ahead only under a tracer
    that stopped the game at each system call, a stop that looks like a
    sleep of its own. pid may be one a wrapper (valgrind) started; status
    gives the exit status of one that has ended. With stall, a game that
    has run no frame for that many seconds is taken as stopped."""

    def __init__(self, pid, status=lambda: None, stall=None, provider=None):
        self.pid = pid
        self.status = status
        self.stall = stall
        self.asleep = sleep_call(providers.SLEEPS_IN[provider or providers.CHOSEN])
        self.frames = 0
        self.longest_gap = 0.0
        self._switches = None
        self._sampled = self._counted = time.monotonic()

    def count(self):
        """Samples the game once; the frames seen so far."""
        try:
            call = processes.read(f"/proc/{self.pid}/task/{self.pid}/syscall").split()[:1]
            switches = re.search(r"^voluntary_ctxt_switches:\s*(\d+)",
                                 processes.read(f"/proc/{self.pid}/task/{self.pid}/status"), re.M).group(1)
        except (FileNotFoundError, ProcessLookupError):
            call, switches = [], None
        if self.status() is not None or not os.path.exists(f"/proc/{self.pid}"):
            raise AssertionError(f"the game ended with status {self.status()} after {self.frames} frames "
                                 f"seen")
        now = time.monotonic()
        self.longest_gap = max(self.longest_gap, now - self._sampled)
        self._sampled = now
        if call == [self.asleep] and switches != self._switches:
            self.frames += 1
            self._switches = switches
            self._counted = now
        elif self.stall is not None and now - self._counted > self.stall:
            raise AssertionError(f"the game ran no frame for {self.stall} s, after {self.frames} frames")
        return self.frames

    def wait(self, frames, timeout=30.0):
        """Returns once this many frames have been seen; the timeout only
        keeps a game that has stopped running them from hanging the test."""
        waits.until(lambda: self.count() >= frames, timeout,
                    lambda: f"the game seen between {frames} frames, only between {self.frames}", pause=0.004)


class Game(waits.Stoppable):
    """One run of the real binary on a provider, on an X server or, with no
    display, headless under SDL's dummy driver. wrapper is a command put in
    front of it (valgrind); preload a library for LD_PRELOAD."""

    def __init__(self, binary=None, provider=None, args=(), display=None, env=None, preload=None,
                 wrapper=(), stdout=subprocess.PIPE, stderr=subprocess.PIPE):
        self.binary = binary or GAME
        if not self.binary or not os.access(self.binary, os.X_OK):
            raise RuntimeError(f"no runnable game: {self.binary!r}")
        self.provider = provider or providers.CHOSEN
        self.launch = providers.Launch(self.provider)
        self.env = self.launch.environment(game_environment(self.provider, display, env, preload))
        # A tool run against the game's X server (xset) gets the game's
        # display, not its preloaded library, which would record its calls
        # as the game's.
        self.tool_env = {name: value for name, value in self.env.items() if name != "LD_PRELOAD"}
        self.display = display
        try:
            self.process = subprocess.Popen([*wrapper, *self.launch.command(self.binary), *args],
                                            env=self.env, stdin=subprocess.DEVNULL, stdout=stdout,
                                            stderr=stderr, preexec_fn=processes.child_setup)
        except BaseException:
            self.launch.stop()
            raise
        self.pid = self.process.pid
        self.window = None
        self._x = None

    # -- the process -------------------------------------------------------

    def _proc(self, name):
        return processes.read(f"/proc/{self.pid}/{name}")

    def loaded_provider(self):
        return providers.loaded_by(self.pid)

    def loaded_sdl_files(self):
        return providers.loaded_sdl_files(self.pid)

    def mapped_files(self):
        return providers.mapped_files(self.pid)

    def cpu_seconds(self):
        return processes.cpu_seconds(self.pid)

    def status_field(self, name):
        """A number from /proc/PID/status, such as Threads or VmHWM (KiB)."""
        for line in self._proc("status").splitlines():
            if line.startswith(name + ":"):
                return int(line.split()[1])
        raise KeyError(name)

    def frame_counter(self, stall=None):
        return FrameCounter(self.pid, self.process.poll, stall, self.provider)

    def wait_for_frames(self, frames=10, timeout=30.0):
        """Returns once the game has been seen between this many frames."""
        self.frame_counter().wait(frames, timeout)

    def signal(self, signum):
        self.process.send_signal(signum)

    def wait_exit(self, timeout=5.0):
        """(status, standard output, standard error) once it ends; a status
        below 0 is the signal that ended it."""
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the game still runs {timeout} s later") from None
        return (self.process.returncode, (out or b"").decode(errors="replace"),
                (err or b"").decode(errors="replace"))

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        # Before the pipes are read to their end: what Wine started for the
        # game may hold them open.
        self.launch.stop()
        self.process.communicate()
        if self._x is not None:
            self._x.stop()
            self._x = None

    # -- the window ----------------------------------------------------------

    @property
    def x(self):
        """The harness's own connection to the game's X server."""
        if self._x is None:
            self._x = XClient(self.display)
        return self._x

    def tool(self, *command, timeout=5):
        done = subprocess.run(command, env=self.tool_env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout, check=False)
        if done.returncode != 0:
            raise AssertionError(f"{' '.join(command)} failed with status {done.returncode}: "
                                 f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode(errors="replace")

    def find_window(self, timeout=WINDOW_TIMEOUT):
        """Waits for the game's one visible window, captioned "SDL Vexa"."""
        def shown():
            if self.process.poll() is not None:
                status, out, err = self.wait_exit()
                said = self.launch.server_said()
                raise AssertionError(f"the game ended with status {status} before its window "
                                     f"appeared; stdout {out!r}, stderr {err!r}"
                                     + (f"; its Wine server said {said!r}" if said else ""))
            found = self.x.windows(self.pid, "SDL Vexa")
            if len(found) > 1:
                raise AssertionError(f"the game shows {len(found)} windows, not one")
            return found[0] if found else None

        self.window = waits.until(shown, timeout, "a window", pause=0.05)
        return self.window

    def caption(self):
        return self.x.caption(self.window)

    def icon_caption(self):
        """The icon title, WM_ICON_NAME, as the window holds it; None when
        the window has none."""
        return self.x.icon_caption(self.window)

    def geometry(self):
        return self.x.size(self.window)

    def screenshot(self):
        return Screenshot(*self.x.rgb(self.window))

    def point_at(self):
        # Without a window manager the keyboard follows the pointer, unless
        # the program takes the focus itself (sdl12-compat does, classic SDL
        # does not).
        left, top = self.x.origin(self.window)
        self.x.move(left + WIDTH // 2, top + HEIGHT // 2)

    def key(self, name, action="key"):
        """Presses and releases a key; action keydown or keyup does half."""
        if action in ("key", "keydown"):
            self.x.key(name, True)
        if action in ("key", "keyup"):
            self.x.key(name, False)

    def close_window(self):
        """Closes the window as a window manager does: WM_DELETE_WINDOW."""
        self.x.close_window(self.window)
