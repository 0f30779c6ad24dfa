"""Every command that empties, removes or writes into a folder a user can
name, given the folders people really have: each refuses with an error that
names the folder and says why, and every file of the user's is kept byte for
byte. And the folders the project made are still its own: made when absent,
emptied and used again, whatever their names."""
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
ZIP_NAMES = sorted(["sdl-vexa.exe", "SDL.dll", "README.txt", "COPYRIGHT.txt", "SDL-LICENCE.txt"])
HAS_MINGW = shutil.which("x86_64-w64-mingw32-g++") is not None
# What the CMake cache of this game holds, as a user's own configure left it.
GAME_CACHE = "CMAKE_PROJECT_NAME:STATIC=sdl-vexa\nCMAKE_HOME_DIRECTORY:INTERNAL=/home/me/sdl-vexa\n"


def write(path, text="the user's own\n"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def link(target, path):
    os.symlink(target, path)


# Folders of the user's, each made in an empty work folder by a function
# that returns the name to give (FOLDER) and the folder to run in, inside
# the work folder. Everything in the work folder is the user's.
def visible_file(work):
    write(f"{work}/mine/keep.txt")
    return "mine", ""


def hidden_files_only(work):
    write(f"{work}/mine/.profile")
    write(f"{work}/mine/.config/app.conf")
    return "mine", ""


def names_the_project_writes(*names, beside=False):
    def make(work):
        for name in names:
            write(f"{work}/mine/{name}")
        if beside:
            write(f"{work}/mine/keep.txt")
        return "mine", ""
    return make


def checkout_configured_in_place(given, inside):
    """cmake . in a checkout: the game's CMake cache among the user's
    sources, git and work not yet committed."""
    def make(work):
        for name in (".git/HEAD", "CMakeLists.txt", "sdl-vexa.cpp", "docs/notes.md"):
            write(f"{work}/checkout/{name}")
        write(f"{work}/checkout/CMakeCache.txt", GAME_CACHE)
        os.makedirs(f"{work}/checkout/CMakeFiles")
        return given, os.path.join("checkout", inside)
    return make


def home_with_the_games_cache(work):
    """cmake ~/sdl-vexa once run from ~, and the folder named from elsewhere."""
    write(f"{work}/home/.bashrc")
    write(f"{work}/home/notes.txt")
    write(f"{work}/home/CMakeCache.txt", GAME_CACHE)
    write(f"{work}/home/CMakeFiles/cmake.check_cache")
    os.makedirs(f"{work}/elsewhere")
    return os.path.join(work, "home"), "elsewhere"


def folder_that_is_a_link(work):
    write(f"{work}/mine/keep.txt")
    link("mine", f"{work}/link")
    return "link", ""


def link_by_the_marks_name(work):
    write(f"{work}/secret.txt")
    os.makedirs(f"{work}/mine")
    link("../secret.txt", f"{work}/mine/{folders.MARK}")
    return "mine", ""


def named(name):
    def make(work):
        write(f"{work}/{name}/keep.txt")
        return name, ""
    return make


def file_in_place_of_a_folder(work):
    write(f"{work}/keep.txt")
    return "keep.txt", ""


USER_FOLDERS = (
    ("a visible file", visible_file),
    ("only hidden files", hidden_files_only),
    ("README.txt alone", names_the_project_writes("README.txt")),
    ("root/ alone", names_the_project_writes("root/lib/libSDL-1.2.so.0")),
    ("a zip alone", names_the_project_writes("photos.zip")),
    (f"{providers.UNAVAILABLE_FILE} alone", names_the_project_writes(providers.UNAVAILABLE_FILE)),
    ("the project's names beside the user's own",
     names_the_project_writes("README.txt", "root/notes", "photos.zip", beside=True)),
    ("a checkout configured in place, as .", checkout_configured_in_place(".", "")),
    ("a checkout configured in place, as ..", checkout_configured_in_place("..", "docs")),
    ("a home folder holding the game's CMake cache", home_with_the_games_cache),
    ("a FOLDER that is a link to the user's", folder_that_is_a_link),
    ("a link by the mark's name", link_by_the_marks_name),
    ("a name beginning with a dash", named("-x")),
    ("a name holding a space", named("my files")),
    ("a file in place of a folder", file_in_place_of_a_folder),
)

# Every command that takes a folder: (what the user runs, the command with
# FOLDER for the folder, the environment it adds, the status it must end
# with).
COMMANDS = (
    ("packaging/build-deb FOLDER", ["sh", f"{ROOT}/packaging/build-deb", "FOLDER"], {}, 1),
    ("windows/make-zip ZIP FOLDER", [*MAKE_ZIP, "new.zip", "FOLDER", *ZIP_REST], {}, 1),
    ("web/make-zip ZIP FOLDER", [*WEB_ZIP, "new.zip", "FOLDER", "0", "index.html"], {}, 1),
    ("scripts/windows, VEXA_WINDOWS_SDL_DIR", ["sh", f"{ROOT}/scripts/windows"],
     {"VEXA_WINDOWS_SDL_DIR": "FOLDER"}, 1),
    # ~/.wine/ as a user writes it, the slash included.
    ("the Wine prefix, VEXA_WINE_PREFIX", [PYTHON, HARNESS, "wine-prefix"], {"VEXA_WINE_PREFIX": "FOLDER/"}, 1),
    ("bench/measure --wine, VEXA_WINE_PREFIX",
     [PYTHON, f"{ROOT}/bench/measure", "--wine", "/no/such/sdl-vexa.exe", "/no/such/sdl-vexa"],
     {"VEXA_WINE_PREFIX": "FOLDER"}, 1),
    ("the classic SDL fetch, VEXA_CLASSIC_SDL_DIR", [PYTHON, HARNESS, "fetch-classic"],
     {"VEXA_CLASSIC_SDL_DIR": "FOLDER"}, 1),
    ("the Firefox driver's install FOLDER", ["sh", f"{ROOT}/tests/harness/firefox-driver/install", "FOLDER"], {}, 1),
    # Its own status for a run that cannot be made, as its usage says.
    ("tests/faults/inject --build-dir", [PYTHON, f"{ROOT}/tests/faults/inject", "--build-dir=FOLDER", "*"], {},
     2),
)

# Commands that replace a file the user names, given the user's: (what, the
# command with MINE for the folder holding the user's keep.txt).
FILE_REFUSALS = (
    ("windows/make-zip with a file of the user's as ZIP", [*MAKE_ZIP, "MINE/keep.txt", "folder", *ZIP_REST]),
    ("web/make-zip with a file of the user's as ZIP", [*WEB_ZIP, "MINE/keep.txt", "folder", "0", "index.html"]),
    # The screenshot replaces only what git can give back.
    ("vexa_harness.py screenshot GAME OUT.png", [PYTHON, HARNESS, "screenshot", "/no/such/sdl-vexa", "MINE/keep.txt"]),
)


def run(command, cwd, env=None):
    """(status, stdout, stderr) of command; one that does not stop (a
    command that went on to build in the folder) is ended, with all it
    started, and fails the test."""
    child = subprocess.Popen(command, cwd=cwd, env={**os.environ, **(env or {})}, stdout=subprocess.PIPE,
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


def snapshot(folder):
    """Every entry under folder: a file's bytes, a link's target, a folder
    as itself; links are not followed."""
    entries = []
    for top, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(top, name)
            key = os.path.relpath(path, folder)
            if os.path.islink(path):
                entries.append((key, "link", os.readlink(path)))
            elif os.path.isdir(path):
                entries.append((key, "folder", b""))
            else:
                with open(path, "rb") as file:
                    entries.append((key, "file", file.read()))
    return sorted(entries)


class Refusals(unittest.TestCase):
    def test_each_command_leaves_each_folder_of_the_users_as_it_is(self):
        failures = []
        for command_name, command, env, status in COMMANDS:
            if "VEXA_WINDOWS_SDL_DIR" in env and not HAS_MINGW:
                # scripts/windows installs mingw-w64 first, which is not here yet.
                continue
            for folder_name, make in USER_FOLDERS:
                problem = self.refusal_problem(command, env, status, make)
                if problem:
                    failures.append(f"{command_name}, given {folder_name}: {problem}")
                    # A command that takes one folder of the user's goes on
                    # to build or fetch in it; the rest would only repeat that.
                    break
        self.assertEqual(failures, [])

    def refusal_problem(self, command, env, status, make):
        """What went wrong when the command was given the folder make
        makes, or None."""
        with tempfile.TemporaryDirectory() as work:
            given, cwd = make(work)
            cwd = os.path.join(work, cwd)
            before = snapshot(work)

            def placed(text):
                return text.replace("FOLDER", given)
            returncode, out, err = run([placed(part) for part in command], cwd,
                                       {k: placed(v) for k, v in env.items()})
            whole = os.path.normpath(os.path.join(cwd, given))
            if returncode != status:
                return f"status {returncode}, not {status}: {out}{err}"
            if not (f", {given}," in err or whole in err) or "left as it is" not in err:
                return f"the error does not name {given!r} and say why: {err}"
            if snapshot(work) != before:
                return "the user's files changed"
        return None

    def test_the_refusal_gives_the_command_that_removes_the_folder(self):
        with tempfile.TemporaryDirectory() as work:
            write(f"{work}/it's mine/keep.txt")
            returncode, _, err = run(["sh", f"{ROOT}/scripts/project-folder", "fresh", "it's mine", "a folder"],
                                     work)
            self.assertEqual(returncode, 1, err)
            self.assertIn("""(rm -r -- 'it'\\''s mine')""", err)

    def test_a_folder_scripts_windows_cannot_build_in_is_refused_before_it_is_made(self):
        if not HAS_MINGW:
            self.skipTest("scripts/windows installs mingw-w64 first, which is not here yet")
        with tempfile.TemporaryDirectory() as work:
            returncode, out, err = run(["sh", f"{ROOT}/scripts/windows"], work, {"VEXA_WINDOWS_SDL_DIR": "my sdl"})
            self.assertEqual(returncode, 1, out + err)
            self.assertIn("my sdl", err)
            self.assertIn("left as it is", err)
            self.assertEqual(os.listdir(work), [])

    def test_a_file_of_the_users_is_left_as_it_is(self):
        for what, command in FILE_REFUSALS:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                mine = os.path.join(work, "mine")
                write(f"{mine}/keep.txt")
                before = snapshot(work)
                returncode, out, err = run([part.replace("MINE", mine) for part in command], work)
                self.assertEqual(returncode, 1, out + err)
                self.assertIn(mine, err)
                self.assertIn("left as it is", err)
                self.assertEqual(snapshot(work), before)


class TheProjectsOwn(unittest.TestCase):
    """A folder the project made is made when absent, and emptied and used
    again when its own, whatever its name."""

    def setUp(self):
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        self.work = work.name
        # mingw's strip as make-zip calls it: strip -o OUT IN.
        write(f"{self.work}/inputs/strip", '#!/bin/sh\ncp -- "$3" "$2"\n')
        os.chmod(f"{self.work}/inputs/strip", 0o755)
        self.inputs = [f"{self.work}/inputs/{name}" for name in ("game.exe", "SDL.dll", "README", "COPYING", "LGPL")]
        for path in self.inputs:
            write(path, f"{os.path.basename(path)}\n")

    def make_zip(self, zip_name, folder_name):
        returncode, out, err = run([*MAKE_ZIP, zip_name, folder_name, "0", f"{self.work}/inputs/strip",
                                    *self.inputs], self.work)
        self.assertEqual(returncode, 0, out + err)
        listed = subprocess.run(["unzip", "-Z1", os.path.join(self.work, zip_name)], capture_output=True,
                                text=True, check=True).stdout.split()
        self.assertEqual(sorted(listed), ZIP_NAMES)

    def test_made_then_emptied_and_used_again_whatever_the_name(self):
        for zip_name, folder_name in (("new.zip", "new"), ("-z", "-x"), ("my game.zip", "my game")):
            with self.subTest(folder_name):
                self.make_zip(zip_name, folder_name)
                folder = os.path.join(self.work, folder_name)
                write(f"{folder}/left-by-an-older-build.txt")
                self.make_zip(zip_name, folder_name)
                self.assertEqual(sorted(os.listdir(folder)), sorted([*ZIP_NAMES, folders.MARK]))

    def test_a_folder_that_is_a_link_is_taken_when_what_it_points_to_is_the_projects(self):
        folders.claim(os.path.join(self.work, "made"), "a folder")
        write(f"{self.work}/made/left-by-an-older-build.txt")
        link("made", f"{self.work}/link")
        self.make_zip("new.zip", "link")
        self.assertTrue(os.path.islink(f"{self.work}/link"))
        self.assertEqual(sorted(os.listdir(f"{self.work}/made")), sorted([*ZIP_NAMES, folders.MARK]))

    def test_links_inside_are_removed_and_never_written_through(self):
        """A link found in a folder of the project's goes as a link: what it
        points to, a file or a folder of the user's, is kept byte for byte,
        even under a name the project then writes."""
        write(f"{self.work}/mine/README.txt")
        write(f"{self.work}/mine/photos/cat.jpg")
        folders.claim(os.path.join(self.work, "made"), "a folder")
        link("../mine/README.txt", f"{self.work}/made/README.txt")
        link("../mine/photos", f"{self.work}/made/photos")
        before = snapshot(f"{self.work}/mine")
        self.make_zip("new.zip", "made")
        self.assertEqual(snapshot(f"{self.work}/mine"), before)
        self.assertFalse(os.path.islink(f"{self.work}/made/README.txt"))

    def test_classic_sdl_folder_that_found_none(self):
        """The reason is kept for every test after it, in a folder of the
        project's; an unmarked one holding only the reason is a user's,
        which the refusals hold."""
        folder = os.path.join(self.work, "-classic sdl")
        folders.claim(folder, "a folder")
        write(f"{folder}/{providers.UNAVAILABLE_FILE}", "no classic SDL here\n")
        returncode, out, err = run([PYTHON, HARNESS, "fetch-classic"], self.work,
                                   {"VEXA_CLASSIC_SDL_DIR": "-classic sdl"})
        self.assertEqual(returncode, 77, out + err)
        self.assertIn("no classic SDL here", out)
        self.assertTrue(os.path.exists(os.path.join(folder, folders.MARK)))

    def test_wine_prefix_made_whole_before_the_mark(self):
        """Its own record, which only the project writes, still counts as
        the mark."""
        if not os.access(providers.WINE_LOADER, os.X_OK):
            self.skipTest("Wine is not installed")
        folder = os.path.join(self.work, "prefix")
        write(f"{folder}/{providers.WINE_MADE_FILE}", "")
        write(f"{folder}/user.reg", "")
        returncode, out, err = run([PYTHON, HARNESS, "wine-prefix"], self.work, {"VEXA_WINE_PREFIX": folder})
        self.assertEqual(returncode, 0, out + err)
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
