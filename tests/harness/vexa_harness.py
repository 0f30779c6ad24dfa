#!/usr/bin/env python3
"""The harness that runs the real game for every test of it, as CTest and
the project's scripts call it: what it does as a program, and its glue to
CTest (run_tests, classes). It stops only what it started. Its parts are
each a module of its own beside this file, one concern a module, which the
module's opening sentence names: "vexa_harness.py modules" lists them.

The commands below that need no X (the web page's, the providers') run
where python3-xlib is not installed.

As a program:
  vexa_harness.py providers [windows]     the providers' names, one a line (of
                                          the Windows build's game: Wine)
  vexa_harness.py classes SCRIPT          the test classes of a test script,
                                          one a line
  vexa_harness.py modules                 the harness's modules, each with
                                          the first sentence of its text
  vexa_harness.py classic-folder          the folder classic SDL is fetched into
  vexa_harness.py fetch-classic           unpack classic SDL 1.2.15 there
  vexa_harness.py wine-prefix             make the Wine prefix every game on
                                          Wine has its own copy of
  vexa_harness.py unavailable             a line for each provider this system
                                          cannot have, saying why, once classic
                                          SDL has been fetched
  vexa_harness.py run -- CMD...           run CMD on VEXA_PROVIDER; CMD must
                                          print "linked SDL X.Y.Z", which is
                                          checked against the provider
  vexa_harness.py screenshot GAME OUT.png a screenshot of a game in play, into
                                          a new file or over one that git
                                          keeps, as committed
  vexa_harness.py quit-with-q -- CMD...   run CMD, which must end as the game
                                          (scripts/play), on an X server of its
                                          own; press q once its window shows,
                                          and exit 0 only if the game ends
                                          with status 0
  vexa_harness.py serve FOLDER            serve the web page's folder on
                                          127.0.0.1 (port 8000 if free)
  vexa_harness.py engines                 the browser engines the web tests
                                          run in, one a line
  vexa_harness.py browser-unavailable     a line for each engine this system
                                          cannot run, saying why
Each exits with SKIP_STATUS and one line saying why when the provider
cannot be had on this system, and with status 1 and an error when a folder
named for it holds what the project did not make.

Environment read by tests (CMake sets it):
  VEXA_GAME            the sdl-vexa binary
  VEXA_PROVIDER        the provider a test runs on
  VEXA_CLASSIC_SDL_DIR the folder classic SDL is fetched into, when not the
                       tree's own build/classic-sdl; absent, empty or the
                       project's (scripts/project-folder)
  VEXA_WINE_PREFIX     the Wine prefix made once, when not the tree's own
                       build/wine-prefix; the same, so never a prefix of
                       the user's own
  VEXA_TRACE_LIBRARY   vexa_trace.cpp's library, for the tests that record
                       the game's calls
  VEXA_SANITIZED       1 when the game is built with the sanitizers
  VEXA_SCREENSHOTS     a folder for the screenshots checks looked at last
  VEXA_FIRST_POINT     vexa_first_point, which says in which frame the first
                       point of a seeded game comes (the window tests)
  VEXA_LOGS            a folder for valgrind's logs (the Memcheck tests)
  VEXA_VIRTUAL_PAD     virtual_pad.cpp's library, sdl12-compat's pad (the
                       pad tests, desktop_pads.py)
  VEXA_PIPE_PAD        pipe_pad.cpp's library, classic SDL's pad's reads
                       (the same)
  VEXA_WEB             the built web page's folder (the web tests)
  VEXA_ENGINE          the browser engine a web test runs in
"""
import ast
import os
import re
import shutil
import subprocess
import sys
import unittest

import browser_engine
import field
import folders
import processes
import providers

SKIP_STATUS = 77


def classes_of(script):
    """The names of a test script's classes that hold tests (methods named
    test..., their own or those of a class above them in the script), in
    the order they are written. The script is read, not run, so that
    listing its tests needs none of what running them does."""
    with open(script, encoding="utf-8") as text:
        tree = ast.parse(text.read(), script)
    holds = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            holds[node.name] = (any(isinstance(item, ast.FunctionDef) and item.name.startswith("test")
                                    for item in node.body)
                                or any(isinstance(base, ast.Name) and holds.get(base.id) for base in node.bases))
    return [name for name, tests in holds.items() if tests]


def modules():
    """Each module of the harness beside this file, with the first sentence
    of its opening text, which names its one concern; read, not imported,
    so that it needs none of what the modules do."""
    here = os.path.dirname(os.path.abspath(__file__))
    names = sorted(name for name in os.listdir(here) if name.endswith(".py"))
    width = max(len(name) for name in names)
    for name in names:
        with open(os.path.join(here, name), encoding="utf-8") as text:
            opening = ast.get_docstring(ast.parse(text.read(), name)) or ""
        sentence = " ".join(opening.split("\n\n")[0].split()).split(". ")[0]
        yield f"{name:{width}}  {sentence or '(no opening text)'}"


def run_tests():
    """unittest.main() for a test script that runs on VEXA_PROVIDER: when
    this system cannot have that provider, one line says why and the status
    tells CTest the tests were skipped."""
    try:
        providers.require(providers.CHOSEN)
    except providers.Unavailable as why:
        print(f"skipped on {providers.CHOSEN}: {why}")
        sys.exit(SKIP_STATUS)
    unittest.main()


def run_browser_tests():
    """unittest.main() for a test script of the web page: when this system
    cannot run the browser, one line says why and the status tells CTest
    the tests were skipped."""
    why = browser_engine.unavailable()
    if why:
        print(f"skipped in {browser_engine.CHOSEN}: {why}")
        sys.exit(SKIP_STATUS)
    program = unittest.main(exit=False)
    result = program.result
    # Every test skipped (the engine cannot do what they need): CTest says so.
    # A case of a test skipped (a subtest, which names its test_case) leaves
    # the test run, as its other cases were.
    whole = [test for test, _ in result.skipped if not hasattr(test, "test_case")]
    if result.wasSuccessful() and result.testsRun and len(whole) == result.testsRun:
        sys.exit(SKIP_STATUS)
    sys.exit(0 if result.wasSuccessful() else 1)


def _run(provider, command):
    """Runs command on provider and checks the SDL it linked."""
    env = providers.environment(provider, dict(os.environ))
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, text=True,
                               preexec_fn=processes.child_setup)
    linked = None
    for line in process.stdout:
        sys.stdout.write(line)
        found = re.match(r"linked SDL (\d+)\.(\d+)\.(\d+)$", line.strip())
        if found:
            linked = tuple(int(part) for part in found.groups())
    status = process.wait()
    if linked is None:
        print(f"error: {command[0]} never said which SDL it linked")
        return 1
    if providers.provider_of_version(*linked) != provider:
        print(f"error: {command[0]} ran on SDL {'.'.join(map(str, linked))}, not on {provider}")
        return 1
    return status


def replaceable(path):
    """None when path is absent or a file git keeps in its tree, unchanged
    since it was committed, so that git can give it back; else why not."""
    if not os.path.lexists(path):
        return None
    folder, name = os.path.split(os.path.abspath(path))
    for command in (["ls-files", "--error-unmatch", "--", name], ["diff", "--quiet", "HEAD", "--", name]):
        if subprocess.run(["git", "-C", folder, *command], capture_output=True, check=False).returncode != 0:
            return (f"error: {path} is there already, and is no file that git keeps as committed, so it is "
                    f"left as it is; name a new file, or move this one away first")
    return None


def take_screenshot(binary, out):
    """A screenshot of the game in play, with the ball clear of both paddles,
    for the README."""
    from real_game import Game  # needs python3-xlib, which the web page's commands do without
    from waits import until
    from xserver import XServer

    def in_play(game):
        shot = game.screenshot()
        layout = shot.layout()
        # Well away from the serve and from both paddles, so that it reads
        # as a game in play.
        return shot if layout and shot.black_and_white and 100 <= abs(layout["ball"][0] - field.SERVE[0]) <= 200 else None

    with XServer() as server, Game(binary, providers.SDL12_COMPAT, display=server.display) as game:
        game.find_window()
        game.wait_for_frames(25)
        shot = until(lambda: in_play(game), 10, "a screenshot of the ball in play")
    shot.save(out)
    print(f"{out}: {shot.width}x{shot.height}, {os.path.getsize(out)} bytes")


def quit_with_q(command):
    """What a player does with scripts/play: waits for the window, however
    long installing and building take first, and presses q. Its output is
    this program's."""
    from real_game import Game  # needs python3-xlib, which the web page's commands do without
    from xserver import XServer

    binary = shutil.which(command[0])
    if not binary:
        print(f"error: no program {command[0]!r}")
        return 1
    with XServer() as server, Game(binary, providers.SDL12_COMPAT, args=command[1:],
                                   display=server.display, stdout=None, stderr=None) as game:
        try:
            game.find_window(timeout=900)
            game.point_at()
            game.key("q")
            status, _, _ = game.wait_exit()
        except AssertionError as why:
            print(f"error: {' '.join(command)}: {why}")
            return 1
    print(f"{' '.join(command)}: the window showed, q ended the game with status {status}")
    return status if status >= 0 else 1


def main(argv):
    usage = __doc__.split("As a program:\n", 1)[1].split("\nEnvironment", 1)[0]
    try:
        if argv == ["providers"]:
            print("\n".join(providers.NAMES))
            return 0
        if argv == ["providers", "windows"]:
            print("\n".join(providers.WINDOWS_NAMES))
            return 0
        if argv == ["wine-prefix"]:
            print(providers.make_wine_prefix(providers.wine_folder()))
            return 0
        if argv[:1] == ["classes"] and len(argv) == 2:
            print("\n".join(classes_of(argv[1])))
            return 0
        if argv == ["modules"]:
            print("\n".join(modules()))
            return 0
        if argv == ["classic-folder"]:
            print(providers.classic_folder())
            return 0
        if argv == ["fetch-classic"]:
            print(providers.fetch_classic(providers.classic_folder()))
            return 0
        if argv == ["unavailable"]:
            for provider in providers.NAMES:
                try:
                    providers.require(provider)
                except providers.Unavailable as why:
                    print(f"{provider} tests skipped: {why}")
                except RuntimeError as why:
                    print(f"{provider}: {why}")
            return 0
        if argv[:2] == ["run", "--"] and len(argv) >= 3:
            providers.require(providers.CHOSEN)
            return _run(providers.CHOSEN, argv[2:])
        if argv == ["engines"]:
            print("\n".join(browser_engine.present()))
            return 0
        if argv == ["browser-unavailable"]:
            for engine in browser_engine.present():
                why = browser_engine.unavailable(engine)
                if why:
                    print(f"web tests in {engine} skipped: {why}")
            return 0
        if argv[:1] == ["serve"] and len(argv) == 2:
            import web_server

            web_server.serve(os.path.abspath(argv[1]))
            return 0
        if argv[:2] == ["quit-with-q", "--"] and len(argv) >= 3:
            return quit_with_q(argv[2:])
        if argv[:1] == ["screenshot"] and len(argv) == 3:
            why = replaceable(argv[2])
            if why:
                print(why, file=sys.stderr)
                return 1
            take_screenshot(argv[1], argv[2])
            return 0
    except providers.Unavailable as why:
        print(f"skipped: {why}")
        return SKIP_STATUS
    except folders.NotOurs as why:
        print(why, file=sys.stderr)
        return 1
    sys.stderr.write("usage:\n" + usage)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
