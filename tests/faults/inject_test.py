"""tests/faults/inject's kept work folder (--build-dir) on its next run: the
copy of the tree neither writes through nor empties a link that leads to a
folder of the user's, and keeps what the suite fetched into the copy, so
that a second run judges its faults as the first did, on classic SDL as the
first fetched it."""
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
INJECT = os.path.join(ROOT, "tests", "faults", "inject")
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
sys.dont_write_bytecode = True
import folders  # noqa: E402
import providers  # noqa: E402


def load_inject():
    loader = importlib.machinery.SourceFileLoader("inject", INJECT)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("inject", loader))
    loader.exec_module(module)
    return module


def listing(folder):
    """{path: content} of every file under folder, links not followed."""
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as file:
                files[os.path.relpath(path, folder)] = file.read()
    return files


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


TRACKED = {"CMakeLists.txt": (b"the tree's\n", 0o644), "tests/a.txt": (b"the tree's a\n", 0o644)}

# (what became a link to the user's, the path in the copy, what in the
# user's folder it leads to). Each name the tree tracks is in the user's
# folder too, so that a copy that writes through the link overwrites it.
LINKS = (
    ("the copy itself", "", ""),
    ("a folder in it", "tests", ""),
    ("a file in it", "tests/a.txt", "a.txt"),
)


class CopyIntoKeptFolder(unittest.TestCase):
    def setUp(self):
        self.inject = load_inject()
        self.work = tempfile.mkdtemp(prefix="vexa-inject-test-")
        self.addCleanup(shutil.rmtree, self.work)
        self.dest = os.path.join(self.work, "src")
        self.inject.sync_tree(TRACKED, self.dest)  # the first run's copy

    def test_a_link_in_the_copy_is_replaced_and_what_it_led_to_kept(self):
        for what, inside, target in LINKS:
            with self.subTest(what):
                mine = tempfile.mkdtemp(prefix="mine-", dir=self.work)
                for name in ("keep.txt", "a.txt", "CMakeLists.txt", "tests/a.txt"):
                    write(os.path.join(mine, name), f"the user's {name}\n")
                before = listing(mine)
                link = os.path.join(self.dest, inside) if inside else self.dest
                if os.path.isdir(link) and not os.path.islink(link):
                    shutil.rmtree(link)
                else:
                    os.remove(link)
                os.symlink(os.path.join(mine, target) if target else mine, link)

                links = self.inject.sync_tree(TRACKED, self.dest)
                self.assertEqual(listing(mine), before)
                self.assertEqual(links, [link])
                self.assertEqual(listing(self.dest), {name: content for name, (content, _) in TRACKED.items()})
                self.assertFalse(os.path.islink(link))

    def test_what_the_project_marked_is_kept_and_the_rest_removed(self):
        fetched = os.path.join(self.dest, "build", "classic-sdl")
        write(os.path.join(fetched, folders.MARK), "")
        # As the archive's package has it, its name a link to the library.
        write(os.path.join(fetched, "root", "usr", "lib", "libSDL-1.2.so.0.11.4"), "classic SDL\n")
        os.symlink("libSDL-1.2.so.0.11.4", os.path.join(fetched, "root", "usr", "lib", providers.SONAME))
        kept = listing(fetched)
        write(os.path.join(self.dest, "build", "stray.txt"), "left by a test\n")
        write(os.path.join(self.dest, "untracked.txt"), "tracked no more\n")

        self.inject.sync_tree(TRACKED, self.dest)
        self.assertEqual(listing(fetched), kept)
        self.assertTrue(os.path.islink(os.path.join(fetched, "root", "usr", "lib", providers.SONAME)))
        self.assertEqual(set(listing(self.dest)) - set(TRACKED),
                         {os.path.join("build", "classic-sdl", name) for name in kept})


# A tree of the fault tool's own form, small enough to judge in seconds: the
# real inject and the harness's fetch of classic SDL into the copy's own
# folder for it, and a table of one fault that one test catches.
FIXTURE_COPIED = ("tests/faults/inject", "tests/harness/folders.py", "tests/harness/providers.py",
                  "tests/harness/processes.py", "scripts/project-folder")
FIXTURE_FAULTS = '''
class Fault:
    def __init__(self, name, find, replace):
        self.name, self.file, self.edits, self.equivalent = name, "game.txt", [(find, replace)], None


FAULTS = [Fault("game.lost", "kept\\n", "lost\\n")]
WEB_FAULTS = []
'''
FIXTURE_FETCH = '''
import os, sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tests", "harness"))
import providers
try:
    providers.fetch_classic(providers.classic_folder())
except providers.Unavailable as why:
    print(why)
    sys.exit(77)
'''
FIXTURE_CMAKE = '''cmake_minimum_required(VERSION 3.16)
project(fixture NONE)
enable_testing()
add_test(NAME classic-sdl.fetch COMMAND {python} ${{CMAKE_SOURCE_DIR}}/fetch.py)
set_tests_properties(classic-sdl.fetch PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME game.kept COMMAND grep -qx kept ${{CMAKE_SOURCE_DIR}}/game.txt)
'''


class SecondRun(unittest.TestCase):
    def test_a_kept_build_folder_judges_again_on_the_classic_sdl_it_fetched(self):
        with tempfile.TemporaryDirectory(prefix="vexa-inject-test-") as home:
            tree = os.path.join(home, "tree")
            for name in FIXTURE_COPIED:
                os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
                shutil.copy2(os.path.join(ROOT, name), os.path.join(tree, name))
            write(os.path.join(tree, "tests", "faults", "faults.py"), FIXTURE_FAULTS)
            write(os.path.join(tree, "fetch.py"), FIXTURE_FETCH)
            write(os.path.join(tree, "game.txt"), "kept\n")
            write(os.path.join(tree, "CMakeLists.txt"), FIXTURE_CMAKE.format(python=sys.executable))
            for command in (["init", "-q"], ["add", "-A"]):
                subprocess.run(["git", "-C", tree, *command], check=True, capture_output=True)
            work = os.path.join(home, "work")
            # The copy's own folder for classic SDL, not one a user named.
            env = {k: v for k, v in os.environ.items() if k != providers.CLASSIC_FOLDER_VARIABLE}
            command = [sys.executable, os.path.join(tree, "tests", "faults", "inject"),
                       "--build-dir", work, "--jobs", "2", "game.lost"]
            fetched = os.path.join(work, "src", "build", "classic-sdl")
            library = os.path.join(providers.classic_library_folder(fetched), providers.SONAME)
            found = []
            for run in ("first", "second"):
                done = subprocess.run(command, env=env, capture_output=True, text=True,
                                      stdin=subprocess.DEVNULL, timeout=240, check=False)
                self.assertEqual(done.returncode, 0, f"the {run} run:\n{done.stdout}{done.stderr}")
                for name in (providers.UNAVAILABLE_FILE, providers.UNREACHABLE_FILE):
                    if os.path.exists(os.path.join(fetched, name)):
                        self.skipTest(f"the copy could fetch no classic SDL ({name})")
                found.append(os.stat(os.path.realpath(library)).st_ino)
            self.assertEqual(found[0], found[1], "the second run fetched classic SDL again")
            env = providers.with_library_path(dict(os.environ), os.path.dirname(library))
            self.assertEqual(providers.linked_version(env, library), providers.CLASSIC_VERSION)


if __name__ == "__main__":
    unittest.main()
