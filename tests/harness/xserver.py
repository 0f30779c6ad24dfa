"""An X server of the tests' own: an Xvfb on whichever display is free,
started and stopped by the harness.

  XServer  the server; its display, for a game and for XClient
"""
import os
import select
import subprocess
import tempfile
import time

import processes
import waits


class XServer(waits.Stoppable):
    """An Xvfb of its own on whichever display is free. -noreset: classic
    SDL opens and closes a probing connection first, which would otherwise
    make the server restart under the game's real one."""

    def __init__(self, screen="1024x768x24"):
        self.log = tempfile.TemporaryFile()
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=self.log, stderr=self.log, preexec_fn=processes.child_setup)
        except OSError as error:
            os.close(read_end)
            os.close(write_end)
            self.log.close()
            raise RuntimeError(f"cannot start Xvfb: {error}") from error
        os.close(write_end)
        try:
            self.display = f":{self._read_display(read_end)}"
        except Exception:
            self.stop()
            raise
        finally:
            os.close(read_end)

    def _read_display(self, read_end):
        # Xvfb writes the display number once it accepts clients.
        text = b""
        deadline = time.monotonic() + 10
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                raise RuntimeError("cannot start Xvfb: no display number within 10 s" + self._log_tail())
            chunk = os.read(read_end, 64)
            if not chunk:
                self.process.wait(5)
                raise RuntimeError(f"cannot start Xvfb: it ended with status "
                                   f"{self.process.returncode}" + self._log_tail())
            text += chunk
        return int(text)

    def _log_tail(self):
        self.log.seek(0)
        lines = self.log.read().decode(errors="replace").strip().splitlines()[-5:]
        return "".join("\n  " + line for line in lines)

    def kill(self):
        """Takes the server away at once, as a crash would."""
        self.process.kill()
        self.process.wait()

    def stop(self):
        processes.stop(self.process)
        if not self.log.closed:
            self.log.close()
