"""The processes the harness starts: how each is started, stopped and read.

Every program it starts (the game, Xvfb, a pointer flood, a probe) gets
child_setup, so that a harness killed by a test's timeout takes them with
it, and stop ends them, politely first.
"""
import ctypes
import os
import signal
import subprocess

_LIBC = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def child_setup():
    """For preexec_fn of every program the harness starts."""
    # A shell starts a foreground program with SIGINT and SIGTERM at their
    # defaults; SDL only catches a signal that nobody else has claimed.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    # Should the harness itself be killed (a test's timeout), what it
    # started goes too.
    _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def stop(process, grace=5):
    """SIGTERM, then SIGKILL after grace seconds; returns once it is gone."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def read(path):
    with open(path, encoding="utf-8") as entry:
        return entry.read()


def cpu_seconds(pid):
    """The CPU time, user and system, that a running process has used."""
    fields = read(f"/proc/{pid}/stat").rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
