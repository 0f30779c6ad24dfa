"""Classic SDL's fetch into a folder of its own that already holds a tree
with no classic SDL in it: it fetches anew and hands out classic SDL's
library, never one the loader would find elsewhere."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
sys.dont_write_bytecode = True
import folders  # noqa: E402
import providers  # noqa: E402

HARNESS = os.path.join(ROOT, "tests", "harness", "vexa_harness.py")
# The system's own SDL 1.2, the library's name of which a tree may hold.
SYSTEM_SDL = os.path.join("/usr/lib", providers._multiarch(), providers.SONAME)


def emptied(library):
    """The tree as a copy that removed its files left it: its folders alone."""
    os.makedirs(os.path.join(library, "caca"))


def system_sdl(library):
    os.makedirs(library)
    os.symlink(SYSTEM_SDL, os.path.join(library, providers.SONAME))


STALE_TREES = (("a tree emptied of its files", emptied),
               ("a tree whose library is the system's sdl12-compat", system_sdl))


class StaleTree(unittest.TestCase):
    def test_fetched_anew(self):
        for what, make in STALE_TREES:
            with self.subTest(what), tempfile.TemporaryDirectory(prefix="vexa-classic-") as folder:
                if make is system_sdl and not os.path.exists(SYSTEM_SDL):
                    self.skipTest(f"{SYSTEM_SDL} is not here")
                open(os.path.join(folder, folders.MARK), "w", encoding="utf-8").close()
                library = providers.classic_library_folder(folder)
                make(library)
                done = subprocess.run([sys.executable, HARNESS, "fetch-classic"], capture_output=True, text=True,
                                      env={**os.environ, providers.CLASSIC_FOLDER_VARIABLE: folder},
                                      stdin=subprocess.DEVNULL, timeout=240, check=False)
                if done.returncode == 77:
                    self.skipTest(done.stdout.strip())
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(done.stdout.strip(), library)
                env = providers.with_library_path(dict(os.environ), library)
                self.assertEqual(providers.linked_version(env, os.path.join(library, providers.SONAME)),
                                 providers.CLASSIC_VERSION)


if __name__ == "__main__":
    unittest.main()
