"""The SDL 1.2 providers the game runs on, and everything known about them.

The game is built once against SDL 1.2's ABI and runs on either library:

  sdl12-compat   the system's own SDL 1.2, which on Debian 12 and 13 is
                 sdl12-compat over SDL 2; it loads libSDL2 into the process.
  classic-sdl    the original SDL 1.2.15, not installed but unpacked from
                 Debian's archive into a folder of the build and put first on
                 LD_LIBRARY_PATH. Only archives that still build
                 libsdl1.2debian from the original source have it (Debian 12
                 does; from Debian 13 on the package is sdl12-compat).

The Windows build's sdl-vexa.exe runs on one more, under Wine:

  wine           classic SDL 1.2.15 as SDL.dll beside the .exe, both as the
                 zip holds them, run by Debian's Wine (wine64). Each game
                 gets a Wine prefix of its own, linked from one made once.

Which provider a process really runs on is told from what it has loaded,
or from the version SDL_Linked_Version gives, never from where a release
happens to keep its files.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import folders
import processes

SDL12_COMPAT = "sdl12-compat"
CLASSIC = "classic-sdl"
NAMES = (SDL12_COMPAT, CLASSIC)
WINE = "wine"
# The providers of the Windows build's game.
WINDOWS_NAMES = (WINE,)
# The provider a test runs on, as CMake names it for each test.
CHOSEN = os.environ.get("VEXA_PROVIDER", SDL12_COMPAT)

CLASSIC_VERSION = (1, 2, 15)
# sdl12-compat counts its own releases from 1.2.50 on, so that programs
# asking for a 1.2 newer than any classic release are content.
COMPAT_FIRST_PATCH = 50

SONAME = "libSDL-1.2.so.0"
# The archive's packages of classic SDL and the one its video needs.
CLASSIC_PACKAGES = ("libsdl1.2debian", "libcaca0")
# The source package classic SDL is built from; sdl12-compat's own
# libsdl1.2debian names "sdl12-compat" instead.
CLASSIC_SOURCE = "libsdl1.2"

# Where the classic library is unpacked, for everything run from this tree:
# every build's tests and bench/measure share the one folder, so it is
# fetched once. The variable names another folder instead, which must be
# absent, empty or one the project made (scripts/project-folder).
CLASSIC_FOLDER_VARIABLE = "VEXA_CLASSIC_SDL_DIR"
CLASSIC_FOLDER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                              "build", "classic-sdl")
# Written into that folder, with the reason, when this system cannot have
# classic SDL, so that every test after the fetch skips with the same line:
# the archive has none, which stays so, or the archive could not be reached,
# which the next fetch tries again.
UNAVAILABLE_FILE = "unavailable"
UNREACHABLE_FILE = "unreachable"


# sdl12-compat drops the icon title a program gives; classic SDL shows it,
# and so does Wine.
SHOWS_ICON_TITLE = {SDL12_COMPAT: False, CLASSIC: True, WINE: True}
# Only sdl12-compat runs on SDL 2 and so reads SDL 2's hints, such as
# SDL_RENDER_DRIVER, from the environment.
READS_SDL2_HINTS = {SDL12_COMPAT: True, CLASSIC: False, WINE: False}
# The size sdl12-compat scales its window by when SDL12COMPAT_WINDOW_SCALING
# asks for 2; classic SDL ignores the variable.
WINDOW_SCALE_2 = {SDL12_COMPAT: 2, CLASSIC: 1, WINE: 1}
# Only on Windows does the game's window carry the game's icon: SDL gives
# its window class the icon the .exe holds. On Linux the desktop entry
# names it.
WINDOW_ICON = {SDL12_COMPAT: False, CLASSIC: False, WINE: True}
# How a line the game prints ends: Windows' C library writes each "\n" of
# a text stream as "\r\n".
LINE_END = {SDL12_COMPAT: "\n", CLASSIC: "\n", WINE: "\r\n"}
# The C library call the game's SDL_Delay blocks in, which is how the
# harness counts frames: Wine's Sleep waits in select.
SLEEPS_IN = {SDL12_COMPAT: "nanosleep", CLASSIC: "nanosleep", WINE: "select"}
# Seconds the provider takes to end a game, beyond the game's own: as its
# window goes, Wine waits 2 s, twice, for a window manager to withdraw it,
# and the tests' X servers run none. A desktop's window manager answers at
# once.
ENDING_TIME = {SDL12_COMPAT: 0.0, CLASSIC: 0.0, WINE: 4.5}


class Unavailable(Exception):
    """This system cannot have the provider; the message says why."""


class Unreachable(Unavailable):
    """The archive that has the provider cannot be reached just now."""


def provider_of_version(major, minor, patch):
    """The provider a linked SDL version belongs to, or None."""
    if (major, minor, patch) == CLASSIC_VERSION:
        return CLASSIC
    if (major, minor) == (1, 2) and patch >= COMPAT_FIRST_PATCH:
        return SDL12_COMPAT
    return None


def mapped_files(pid):
    """The files the running process has mapped, as real paths; empty once
    it has gone."""
    try:
        with open(f"/proc/{pid}/maps", encoding="utf-8") as maps:
            return {line.split()[-1] for line in maps if line.count(" ") >= 5 and "/" in line}
    except FileNotFoundError:
        return set()


def loaded_by(pid):
    """The provider the running process has loaded, from its memory map, or
    None while it has loaded no SDL 1.2 yet. sdl12-compat always brings SDL 2
    along; classic SDL never does."""
    names = {os.path.basename(path) for path in mapped_files(pid)}
    # Wine maps a program's DLLs from their files, as Linux does its
    # libraries.
    if WINDOWS_SDL in names:
        return WINE
    if not any(name.startswith("libSDL-1.2.so") for name in names):
        return None
    return SDL12_COMPAT if any(name.startswith("libSDL2-2.0.so") for name in names) else CLASSIC


def loaded_sdl_files(pid):
    """The SDL libraries the process has mapped, for a failure to show."""
    return sorted(path for path in mapped_files(pid) if "/libSDL" in path or path.endswith("/" + WINDOWS_SDL))


def linked_version(env, library=SONAME):
    """SDL_Linked_Version of the SDL 1.2 a program started with env gets,
    or of the library at that path, asked of a child so that its loader
    sees env's LD_LIBRARY_PATH."""
    probe = ("import ctypes, sys\n"
             f"sdl = ctypes.CDLL({library!r})\n"
             "class V(ctypes.Structure):\n"
             "    _fields_ = [('a', ctypes.c_uint8), ('b', ctypes.c_uint8), ('c', ctypes.c_uint8)]\n"
             "sdl.SDL_Linked_Version.restype = ctypes.POINTER(V)\n"
             "v = sdl.SDL_Linked_Version().contents\n"
             "print(v.a, v.b, v.c)\n")
    done = subprocess.run([sys.executable, "-c", probe], env=env, capture_output=True, text=True,
                          check=False, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise RuntimeError(f"cannot load {library}: {done.stderr.strip()}")
    return tuple(int(part) for part in done.stdout.split())


def _multiarch():
    for command in (["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], ["gcc", "-print-multiarch"]):
        try:
            done = subprocess.run(command, capture_output=True, text=True, check=False)
        except FileNotFoundError:
            continue
        if done.returncode == 0 and done.stdout.strip():
            return done.stdout.strip()
    raise RuntimeError("cannot tell this system's multiarch folder")


def classic_library_folder(folder):
    return os.path.join(folder, "root", "usr", "lib", _multiarch())


def _installed(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True,
                          text=True, check=False)
    return done.stdout.endswith("install ok installed")


def _download(folder, packages):
    """Downloads the packages' files into folder, or raises Unreachable.

    As root, apt-get download hands the download to its sandbox user _apt,
    who cannot write to a folder of root's; rather than open the folder to
    everyone, the download runs as root itself. That only fetches: the files
    are checked against the archive's signed lists, as ever, and only
    unpacked, never installed. Anyone else downloads as themselves. The
    package lists may be missing on a fresh system: root fetches them once."""
    command = ["apt-get", "download", "-q"]
    if os.geteuid() == 0:
        command += ["-o", "APT::Sandbox::User=root"]

    def attempt():
        try:
            return subprocess.run([*command, *packages], cwd=folder, capture_output=True, text=True,
                                  check=False, stdin=subprocess.DEVNULL)
        except OSError as error:
            return subprocess.CompletedProcess(command, 127, "", str(error))
    done = attempt()
    if done.returncode != 0 and os.geteuid() == 0:
        try:
            subprocess.run(["apt-get", "update", "-q"], capture_output=True, check=False,
                           stdin=subprocess.DEVNULL)
        except OSError:
            pass
        done = attempt()
    if done.returncode != 0:
        said = [line.strip() for line in done.stderr.splitlines() if line.strip()]
        raise Unreachable(f"Debian's archive could not be reached: apt-get download {' '.join(packages)} "
                          f"failed with status {done.returncode}" + (f" ({said[-1]})" if said else ""))


def _field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True,
                          check=True).stdout.strip()


def _raise_if_unavailable(folder, reasons=(UNAVAILABLE_FILE, UNREACHABLE_FILE)):
    """Raises Unavailable when an earlier fetch into folder found that this
    system cannot have classic SDL."""
    for name in reasons:
        try:
            with open(os.path.join(folder, name), encoding="utf-8") as reason:
                raise Unavailable(reason.read().strip())
        except FileNotFoundError:
            pass


def _remember(folder, name, why):
    with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
        out.write(f"{why}\n")
    return why


def fetch_classic(folder):
    """Unpacks classic SDL 1.2.15 into folder, without installing anything,
    and returns the folder LD_LIBRARY_PATH must name. Libraries it needs
    that the system lacks (libslang2 on a fresh Debian 12) are unpacked
    beside it. Raises Unavailable when the archive has no classic SDL or
    cannot be reached. A tree already there is kept only when its own
    library is classic SDL's; any other is fetched anew. Another fetch into
    the same folder at the same time does no harm: each works in a folder of
    its own and the first to finish puts its tree in place."""
    library = classic_library_folder(folder)
    # What this leaves in the folder (root/, the reason it found none) is
    # named as a user might name their own files: only the mark tells it.
    folders.claim(folder, f"the folder classic SDL is unpacked into ({CLASSIC_FOLDER_VARIABLE})")
    _raise_if_unavailable(folder, (UNAVAILABLE_FILE,))
    try:
        os.remove(os.path.join(folder, UNREACHABLE_FILE))
    except FileNotFoundError:
        pass
    if not _holds_classic(library):
        work = tempfile.mkdtemp(prefix="fetch-", dir=folder)
        try:
            _unpack_classic(folder, work)
        except Unreachable as why:
            raise Unavailable(_remember(folder, UNREACHABLE_FILE, why)) from None
        finally:
            shutil.rmtree(work, ignore_errors=True)
    got = linked_version(with_library_path(dict(os.environ), library), os.path.join(library, SONAME))
    if provider_of_version(*got) != CLASSIC:
        raise RuntimeError(f"{library} gives SDL {'.'.join(map(str, got))}, not classic SDL")
    return library


def _holds_classic(library):
    """Whether the folder library itself holds classic SDL: asked of its own
    file, since by name alone the loader would find the system's SDL 1.2
    (sdl12-compat) where the folder has none."""
    path = os.path.join(library, SONAME)
    if not os.path.exists(path):
        return False
    try:
        got = linked_version(with_library_path(dict(os.environ), library), path)
    except RuntimeError:
        return False
    return provider_of_version(*got) == CLASSIC


def _unpack_classic(folder, work):
    debs = os.path.join(work, "debs")
    os.mkdir(debs)
    _download(debs, CLASSIC_PACKAGES)
    sdl_deb = next(os.path.join(debs, name) for name in sorted(os.listdir(debs))
                   if name.startswith(CLASSIC_PACKAGES[0] + "_"))
    source = (_field(sdl_deb, "Source") or CLASSIC_PACKAGES[0]).split()[0]
    if source != CLASSIC_SOURCE:
        raise Unavailable(_remember(
            folder, UNAVAILABLE_FILE,
            f"this system's archive has no classic SDL {'.'.join(map(str, CLASSIC_VERSION))}: "
            f"its {CLASSIC_PACKAGES[0]} {_field(sdl_deb, 'Version')} is built from {source}"))
    needed = set()
    for name in os.listdir(debs):
        for group in _field(os.path.join(debs, name), "Depends").split(","):
            package = re.sub(r"\(.*?\)|:any", "", group.split("|")[0]).strip()
            if package and package not in CLASSIC_PACKAGES and not _installed(package):
                needed.add(package)
    if needed:
        _download(debs, sorted(needed))
    root = os.path.join(work, "root")
    for name in sorted(os.listdir(debs)):
        subprocess.run(["dpkg", "-x", os.path.join(debs, name), root], check=True)
    placed = os.path.join(folder, "root")
    try:
        os.rename(root, placed)
    except OSError:
        if not os.path.isdir(placed):
            raise
        # Another fetch got there first, with the same files; or what is
        # there is no classic SDL (a tree whose files were taken away, with
        # its folders left), which this one takes the place of.
        if not _holds_classic(classic_library_folder(folder)):
            os.rename(placed, os.path.join(work, "replaced"))
            os.rename(root, placed)


def with_library_path(env, folder):
    env["LD_LIBRARY_PATH"] = folder + (os.pathsep + env["LD_LIBRARY_PATH"]
                                       if env.get("LD_LIBRARY_PATH") else "")
    return env


def classic_folder():
    # As a path, for dpkg and the loader, whatever the name begins with.
    return os.path.abspath(os.environ.get(CLASSIC_FOLDER_VARIABLE) or CLASSIC_FOLDER)


def require(provider):
    """Raises Unavailable when this system cannot run the provider."""
    if provider == SDL12_COMPAT:
        return
    if provider == WINE:
        _require_wine()
        return
    if provider != CLASSIC:
        raise RuntimeError(f"no SDL provider called {provider!r}; there are "
                           f"{', '.join(NAMES + WINDOWS_NAMES)}")
    folder = classic_folder()
    _raise_if_unavailable(folder)
    if not os.path.exists(os.path.join(classic_library_folder(folder), SONAME)):
        raise RuntimeError(f"classic SDL has not been fetched into {folder}")


def environment(provider, env):
    """env, changed so that a program started with it runs on provider;
    a game on Wine needs a Launch besides."""
    require(provider)
    if provider == CLASSIC:
        with_library_path(env, classic_library_folder(classic_folder()))
    if provider == WINE:
        env.update(WINE_ENVIRONMENT)
    return env


# -- Wine ----------------------------------------------------------------------

# SDL 1.2's library on Windows, as the zip holds it beside the game.
WINDOWS_SDL = "SDL.dll"
# Debian's Wine for 64-bit programs, and its server; /usr/bin/wine is a
# script that looks for a 32-bit Wine first.
WINE_LOADER = "/usr/lib/wine/wine64"
WINE_SERVER = "/usr/lib/wine/wineserver64"
# Of Wine's debugging output only its errors, which a game that runs well
# never gets and a game that fails before its main often has as its only
# word (a DLL not loaded, no X driver); and no offer to install Mono or
# Gecko, which a fresh prefix would otherwise make and the game never needs.
WINE_ENVIRONMENT = {"WINEDEBUG": "-all,err+all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
                    "WINELOADER": WINE_LOADER}
# The prefix made once, for everything run from this tree, like classic
# SDL's folder; the variable names another, which must be absent, empty or
# one the project made.
WINE_FOLDER_VARIABLE = "VEXA_WINE_PREFIX"
WINE_FOLDER = os.path.join(os.path.dirname(CLASSIC_FOLDER), "wine-prefix")
# Written into the prefix once wineboot has made it whole.
WINE_MADE_FILE = "made-for-sdl-vexa"
# The folder of the prefix that holds each game's own, so that they stay
# inside a folder of the project's and on the file system of the files they
# link to.
WINE_GAMES_FOLDER = "sdl-vexa-games"
# Files of a prefix that Wine only reads, and that a game's own prefix may
# share with the one made once: its programs, libraries and tables, nearly
# all of its 700 MB. The rest, the registry above all, Wine rewrites in
# place, so each game gets a copy of it.
WINE_SHARED_SUFFIXES = (".dll", ".exe", ".drv", ".sys", ".ocx", ".cpl", ".acm", ".ax", ".tlb", ".nls",
                        ".msstyles", ".ds", ".com", ".icm")


def wine_folder():
    # Wine takes only a whole path as WINEPREFIX.
    return os.path.abspath(os.environ.get(WINE_FOLDER_VARIABLE) or WINE_FOLDER)


def _require_wine_installed():
    if not os.access(WINE_LOADER, os.X_OK):
        raise Unavailable(f"Wine is not installed ({WINE_LOADER}: Debian's wine and wine64 have it)")


def _require_wine():
    _require_wine_installed()
    if not os.path.exists(os.path.join(wine_folder(), WINE_MADE_FILE)):
        raise RuntimeError(f"no Wine prefix has been made in {wine_folder()}")


def _wine_env(prefix):
    return {**os.environ, **WINE_ENVIRONMENT, "WINEPREFIX": prefix}


def make_wine_prefix(folder):
    """Makes the Wine prefix every game's own is linked from, once: some
    10 s of wineboot. Raises Unavailable where Wine is not installed, and
    folders.NotOurs where folder is not the project's: a user's own prefix
    is left as it is."""
    what = f"the Wine prefix ({WINE_FOLDER_VARIABLE})"
    folders.check(folder, what, WINE_MADE_FILE)
    _require_wine_installed()
    if os.path.exists(os.path.join(folder, WINE_MADE_FILE)):
        return folder
    # One that wineboot left half-made was marked before it began.
    folders.fresh(folder, what)
    env = _wine_env(folder)
    env.pop("DISPLAY", None)
    for command in ([WINE_LOADER, "wineboot", "--init"], [WINE_SERVER, "-w"]):
        done = subprocess.run(command, env=env, capture_output=True, text=True, check=False,
                              stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} failed with status {done.returncode}: "
                               f"{done.stderr.strip()[-500:]}")
    with open(os.path.join(folder, WINE_MADE_FILE), "w", encoding="utf-8") as made:
        made.write("made by wineboot --init\n")
    return folder


class Launch:
    """What starting one game on a provider takes beyond its environment.
    On Wine: the loader in front of the .exe, and a prefix of the game's
    own, so that games in parallel on X servers of their own each have a
    Wine server of their own too (one server holds one desktop and one
    keyboard focus for all its games), ended and removed with the game.

    The server is started here, before the game, and not by the game's
    loader: a loader whose server dies while starting exits with status 1
    and not a word (the server's own start-up sends nothing down the
    loader's standard error when a signal ends it). Started here, its
    status and what it printed are the harness's to show."""

    def __init__(self, provider):
        self.prefix = None
        self._server_log = None
        if provider == WINE:
            shared = os.path.abspath(wine_folder())
            games = os.path.join(shared, WINE_GAMES_FOLDER)
            os.makedirs(games, exist_ok=True)
            self.prefix = tempfile.mkdtemp(prefix="game-", dir=games)
            try:
                _link_prefix(shared, self.prefix)
                self._start_server()
            except BaseException:
                self.stop()
                raise

    def _start_server(self):
        # The server keeps its standard error for as long as it runs, so it
        # goes to a file and not a pipe. Its first process returns once the
        # server it leaves behind holds the prefix's lock and socket. -p0:
        # it ends as soon as the game's last process does, as Debian's
        # wineserver script, which the loader would start, has it.
        self._server_log = tempfile.TemporaryFile()
        done = subprocess.run([WINE_SERVER, "-p0"], env=_wine_env(self.prefix), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=self._server_log, check=False,
                              timeout=60, preexec_fn=processes.child_setup)
        if done.returncode != 0:
            raise RuntimeError(f"{WINE_SERVER} for {self.prefix} ended with status {done.returncode} "
                               f"while starting; it said {self.server_said()!r}")

    def server_said(self):
        """What the game's Wine server has printed so far, for a failure to
        show; empty off Wine."""
        if self._server_log is None:
            return ""
        self._server_log.seek(0)
        return self._server_log.read().decode(errors="replace").strip()

    def command(self, binary):
        return [WINE_LOADER, binary] if self.prefix else [binary]

    def environment(self, env):
        if self.prefix:
            env["WINEPREFIX"] = self.prefix
        return env

    def stop(self):
        """Ends what the game left running in its prefix, and removes it."""
        if self.prefix:
            subprocess.run([WINE_SERVER, "-k"], env=_wine_env(self.prefix), capture_output=True,
                           check=False, stdin=subprocess.DEVNULL)
            shutil.rmtree(self.prefix, ignore_errors=True)
            self.prefix = None
        if self._server_log is not None:
            self._server_log.close()
            self._server_log = None


def _link_prefix(shared, own):
    for top, subfolders, files in os.walk(shared):
        there = os.path.join(own, os.path.relpath(top, shared))
        if top == shared:  # the games' own prefixes, this one's among them
            subfolders.remove(WINE_GAMES_FOLDER)
        for name in subfolders:
            source = os.path.join(top, name)
            if os.path.islink(source):
                os.symlink(os.readlink(source), os.path.join(there, name))
            else:
                os.mkdir(os.path.join(there, name))
        subfolders[:] = [name for name in subfolders if not os.path.islink(os.path.join(top, name))]
        for name in files:
            source, target = os.path.join(top, name), os.path.join(there, name)
            if os.path.islink(source):
                os.symlink(os.readlink(source), target)
            elif name.lower().endswith(WINE_SHARED_SUFFIXES):
                os.link(source, target)
            elif name != WINE_MADE_FILE:
                shutil.copy2(source, target)
