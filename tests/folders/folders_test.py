"""Every command that empties, removes or writes into a folder a user can
name, given a folder that holds a file of the user's: it stops with an error
that names the folder, and the file is still there, the folder as it was.
And folders the project made before it marked them are still its own."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
import folders  # noqa: E402
import providers  # noqa: E402

PYTHON = sys.executable
HARNESS = os.path.join(ROOT, "tests", "harness", "vexa_harness.py")
MAKE_ZIP = ["sh", os.path.join(ROOT, "windows", "make-zip")]
ZIP_REST = ["0", "strip", "game.exe", "SDL.dll", "README.txt", "COPYRIGHT.txt", "SDL-LICENCE.txt"]
WEB_ZIP = ["sh", os.path.join(ROOT, "web", "make-zip")]
HAS_MINGW = shutil.which("x86_64-w64-mingw32-g++") is not None

# (what the user runs, the command with MINE for the user's folder, the
# environment it adds, the folder it runs in, the status it must end with).
REFUSALS = (
    ("packaging/build-deb FOLDER", ["sh", f"{ROOT}/packaging/build-deb", "MINE"], {}, None, 1),
    # A relative FOLDER is the user's, from where they are, not the tree's.
    ("packaging/build-deb . from the user's folder", ["sh", f"{ROOT}/packaging/build-deb", "."], {}, "MINE", 1),
    ("windows/make-zip ZIP FOLDER", [*MAKE_ZIP, "new.zip", "MINE", *ZIP_REST], {}, None, 1),
    ("windows/make-zip with a file of the user's as ZIP",
     [*MAKE_ZIP, "MINE/keep.txt", "folder", *ZIP_REST], {}, None, 1),
    ("web/make-zip ZIP FOLDER", [*WEB_ZIP, "new.zip", "MINE", "0", "index.html"], {}, None, 1),
    ("web/make-zip with a file of the user's as ZIP", [*WEB_ZIP, "MINE/keep.txt", "folder", "0", "index.html"],
     {}, None, 1),
    ("scripts/windows, VEXA_WINDOWS_SDL_DIR", ["sh", f"{ROOT}/scripts/windows"],
     {"VEXA_WINDOWS_SDL_DIR": "MINE"}, None, 1),
    # ~/.wine/ as a user writes it, the slash included.
    ("the Wine prefix, VEXA_WINE_PREFIX", [PYTHON, HARNESS, "wine-prefix"], {"VEXA_WINE_PREFIX": "MINE/"}, None, 1),
    ("the classic SDL fetch, VEXA_CLASSIC_SDL_DIR", [PYTHON, HARNESS, "fetch-classic"],
     {"VEXA_CLASSIC_SDL_DIR": "MINE"}, None, 1),
    ("bench/measure --wine, VEXA_WINE_PREFIX",
     [PYTHON, f"{ROOT}/bench/measure", "--wine", "/no/such/sdl-vexa.exe", "/no/such/sdl-vexa"],
     {"VEXA_WINE_PREFIX": "MINE"}, None, 1),
    # A file, not a folder: the screenshot replaces only what git can give back.
    ("vexa_harness.py screenshot GAME OUT.png", [PYTHON, HARNESS, "screenshot", "/no/such/sdl-vexa", "MINE/keep.txt"],
     {}, None, 1),
    # Its own status for a run that cannot be made, as its usage says.
    ("tests/faults/inject --build-dir", [PYTHON, f"{ROOT}/tests/faults/inject", "--build-dir", "MINE", "*"], {},
     None, 2),
)


def run(command, cwd, env):
    """(status, stdout, stderr) of command; one that does not stop (a
    command that went on to build in the folder) is ended, with all it
    started, and fails the test."""
    child = subprocess.Popen(command, cwd=cwd, env={**os.environ, **env}, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True,
                             start_new_session=True)
    try:
        out, err = child.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        out, err = "", f"{command[:2]} was still running after 10 s"
    finally:
        if child.poll() is None:
            os.killpg(child.pid, signal.SIGKILL)
            child.communicate()
    return child.returncode, out, err


def listing(folder):
    files = []
    for top, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(top, name), "rb") as file:
                files.append((os.path.relpath(file.name, folder), file.read()))
    return sorted(files)


class Refusals(unittest.TestCase):
    def test_a_folder_of_the_users_is_left_as_it_is(self):
        for what, command, env, cwd, status in REFUSALS:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                if "VEXA_WINDOWS_SDL_DIR" in env and not HAS_MINGW:
                    self.skipTest("scripts/windows installs mingw-w64 first, which is not here yet")
                mine = os.path.join(work, "mine")
                os.mkdir(mine)
                with open(os.path.join(mine, "keep.txt"), "w", encoding="utf-8") as keep:
                    keep.write("the user's own\n")
                before = listing(mine)

                def named(text):
                    return text.replace("MINE", mine)
                returncode, out, err = run([named(part) for part in command], named(cwd or work),
                                           {k: named(v) for k, v in env.items()})
                self.assertEqual(returncode, status, out + err)
                self.assertIn(mine, err)
                self.assertIn("left as it is", err)
                self.assertEqual(listing(mine), before)


class KnownAsTheProjects(unittest.TestCase):
    """Folders made before the project marked them, or half-made by a run
    that failed, are taken as the project's from what it left in them."""

    def run_harness(self, command, env):
        return subprocess.run([PYTHON, HARNESS, command], env={**os.environ, **env}, capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=60, check=False)

    def test_classic_sdl_folder_that_found_none(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, providers.UNAVAILABLE_FILE), "w", encoding="utf-8") as reason:
                reason.write("no classic SDL here\n")
            done = self.run_harness("fetch-classic", {"VEXA_CLASSIC_SDL_DIR": folder})
            self.assertEqual(done.returncode, 77, done.stdout + done.stderr)
            self.assertIn("no classic SDL here", done.stdout)
            self.assertTrue(os.path.exists(os.path.join(folder, folders.MARK)))

    def test_wine_prefix_made_whole(self):
        if not os.access(providers.WINE_LOADER, os.X_OK):
            self.skipTest("Wine is not installed")
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, providers.WINE_MADE_FILE), "w", encoding="utf-8").close()
            open(os.path.join(folder, "user.reg"), "w", encoding="utf-8").close()
            done = self.run_harness("wine-prefix", {"VEXA_WINE_PREFIX": folder})
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertEqual(sorted(os.listdir(folder)), [providers.WINE_MADE_FILE, "user.reg"])


class WineGamesStayInsideThePrefix(unittest.TestCase):
    def test_a_games_own_prefix_is_inside_the_projects_and_goes_with_it(self):
        if not os.access(providers.WINE_SERVER, os.X_OK):
            self.skipTest("Wine is not installed")
        with tempfile.TemporaryDirectory() as home:
            shared = os.path.join(home, "prefix")
            os.makedirs(os.path.join(shared, "drive_c"))
            for name in (providers.WINE_MADE_FILE, "system.reg"):
                open(os.path.join(shared, name), "w", encoding="utf-8").close()
            old = os.environ.get(providers.WINE_FOLDER_VARIABLE)
            # With its slash, as ~/.wine/ is written: the game's prefix is
            # still inside it, not in the folder above.
            os.environ[providers.WINE_FOLDER_VARIABLE] = shared + "/"
            try:
                launch = providers.Launch(providers.WINE)
                own = launch.prefix
                self.assertEqual(os.path.commonpath([own, shared]), shared)
                self.assertTrue(os.path.exists(os.path.join(own, "system.reg")))
                self.assertFalse(os.path.exists(os.path.join(own, providers.WINE_GAMES_FOLDER)))
                launch.stop()
            finally:
                if old is None:
                    os.environ.pop(providers.WINE_FOLDER_VARIABLE)
                else:
                    os.environ[providers.WINE_FOLDER_VARIABLE] = old
            self.assertFalse(os.path.exists(own))
            self.assertEqual(sorted(os.listdir(home)), ["prefix"])


if __name__ == "__main__":
    unittest.main()
