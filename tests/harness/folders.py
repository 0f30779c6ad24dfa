"""Whether the project may empty a folder a user can name, asked of
scripts/project-folder, which holds the one rule, for the harness and the
tools written in Python."""
import os
import subprocess

HELPER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                      "scripts", "project-folder")
# The mark the helper leaves in each folder it makes; such a folder is the
# project's.
MARK = ".made-by-sdl-vexa"


class NotOurs(Exception):
    """The folder holds what the project did not make; the message says
    which and what to do."""


def _ask(action, folder, what, signs):
    done = subprocess.run(["sh", HELPER, action, folder, what, *signs], capture_output=True, text=True,
                          check=False, stdin=subprocess.DEVNULL)
    if done.returncode == 1:
        raise NotOurs(done.stderr.strip())
    if done.returncode != 0:
        raise RuntimeError(f"{HELPER} {action} {folder}: status {done.returncode}: {done.stderr.strip()}")
    return folder


def check(folder, what, *signs):
    """Raises NotOurs unless the project may empty folder."""
    return _ask("check", folder, what, signs)


def claim(folder, what, *signs):
    """check, then folder made if absent, and marked as the project's."""
    return _ask("claim", folder, what, signs)


def fresh(folder, what, *signs):
    """claim, and folder emptied but for its mark."""
    return _ask("fresh", folder, what, signs)
