"""scripts/debian-archive, which names where this machine takes Debian from
for a fresh system and for scripts/windows, run on the real apt over a
throwaway configuration of the test's own: APT_CONFIG points apt's Dir at a
temporary root whose sources name archives on file: sites the test writes,
with their Release files, so that apt fetches their lists offline. Each
release's own archive, its -updates and its -security must be found however
the sources spell the suite, and nothing of another archive beside them:
backports, another release, an archive from outside Debian that names its
suite after the release."""
import hashlib
import os
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ARCHIVE = os.path.join(ROOT, "scripts", "debian-archive")
# The release the fresh system is to have; any codename but this machine's.
TARGET = "duke"


def own_codename():
    """The release the script reads from this machine, as it reads it."""
    with open("/etc/os-release", encoding="utf-8") as release:
        for line in release:
            key, _, value = line.strip().partition("=")
            if key == "VERSION_CODENAME":
                return value.strip('"')
    return ""


OWN = own_codename()
OTHER = "forky" if OWN != "forky" else "trixie"


class Entry:
    """One suite of one archive: where it is, how the sources write it, and
    what its Release file says of itself."""

    def __init__(self, site, written, codename, wanted, origin="Debian", label="Debian", component="main"):
        self.site, self.written, self.codename = site, written, codename
        self.wanted, self.origin, self.label, self.component = wanted, origin, label, component


def entries(spelling):
    """The sources of a machine of this release that spells its suite as
    spelling (the codename, stable or oldstable), and of the other archives
    beside it."""
    own = OWN if spelling == "codename" else spelling
    other = {"codename": OTHER, "stable": "oldstable", "oldstable": "stable"}[spelling]
    return [
        Entry("debian", own, OWN, True),
        Entry("debian", f"{own}-updates", f"{OWN}-updates", True),
        Entry("debian-security", f"{own}-security", f"{OWN}-security", True, label="Debian-Security"),
        Entry("debian", f"{own}-backports", f"{OWN}-backports", False),
        Entry("debian", other, OTHER, False),
        Entry("debian-security", f"{other}-security", f"{OTHER}-security", False, label="Debian-Security"),
        # An archive from outside Debian, named after the release, as some are.
        Entry("example", OWN, OWN, False, origin="Example", label="Example", component="stable"),
    ]


def one_line(work, archive):
    return "".join(f"deb [trusted=yes] file:{work}/{entry.site} {entry.written} {entry.component}\n"
                   for entry in archive)


def deb822(work, archive):
    """A stanza for each site and component, its suites together, as
    Debian's own debian.sources has them."""
    stanzas = {}
    for entry in archive:
        stanzas.setdefault((entry.site, entry.component), []).append(entry.written)
    return "\n".join(f"Types: deb\nURIs: file:{work}/{site}\nSuites: {' '.join(suites)}\n"
                     f"Components: {component}\nTrusted: yes\n"
                     for (site, component), suites in stanzas.items())


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


class DebianArchive(unittest.TestCase):
    def setUp(self):
        if not OWN:
            self.skipTest("this system's /etc/os-release names no codename")
        top = tempfile.TemporaryDirectory()
        self.addCleanup(top.cleanup)
        self.top = top.name

    def machine(self, archive, sources_file, sources):
        """Writes, in a folder of its own, the archives and a root for apt
        whose sources are sources(folder, archive), with no package lists
        yet; returns the folder and the environment that points apt there."""
        self.work = tempfile.mkdtemp(dir=self.top)
        for entry in archive:
            dist = os.path.join(self.work, entry.site, "dists", entry.written)
            # apt keeps no list of an empty index, and the lookup reads the lists.
            packages = f"Package: {entry.site}-keyring\nVersion: 1\nArchitecture: all\n"
            write(os.path.join(dist, entry.component, "binary-amd64", "Packages"), packages)
            digest = hashlib.sha256(packages.encode()).hexdigest()
            write(os.path.join(dist, "Release"),
                  f"Origin: {entry.origin}\nLabel: {entry.label}\nSuite: {entry.written}\n"
                  f"Codename: {entry.codename}\nDate: Sat, 01 Jan 2000 00:00:00 UTC\n"
                  f"Architectures: amd64\nComponents: {entry.component}\n"
                  f"SHA256:\n {digest} {len(packages)} {entry.component}/binary-amd64/Packages\n")
        root = os.path.join(self.work, "root")
        for folder in ("etc/apt/apt.conf.d", "etc/apt/preferences.d", "etc/apt/sources.list.d",
                       "var/lib/apt/lists/partial", "var/cache/apt/archives/partial", "var/lib/dpkg"):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        write(os.path.join(root, "var/lib/dpkg/status"), "")
        write(os.path.join(root, "etc/apt", sources_file), sources(self.work, archive))
        config = os.path.join(self.work, "apt.conf")
        write(config, f'Dir "{root}/";\nDir::State::status "{root}/var/lib/dpkg/status";\n'
                      f'Dir::Etc::Parts "{root}/etc/apt/apt.conf.d";\n'
                      'APT::Architecture "amd64";\nAPT::Architectures { "amd64"; };\n'
                      # As root apt fetches as _apt, who cannot read a test's temporary folder.
                      'APT::Sandbox::User "root";\n')
        # The script fetches the lists through sudo when it is not root, and
        # sudo would drop APT_CONFIG: this one keeps the environment.
        bin_folder = os.path.join(self.work, "bin")
        write(os.path.join(bin_folder, "sudo"), '#!/bin/sh\nexec "$@"\n')
        os.chmod(os.path.join(bin_folder, "sudo"), 0o755)
        return self.work, {**os.environ, "APT_CONFIG": config,
                           "PATH": f"{bin_folder}:{os.environ.get('PATH', '/usr/bin:/bin')}"}

    def lookup(self, env):
        return subprocess.run(["sh", ARCHIVE, TARGET], env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=60, check=False)

    def test_each_spelling_finds_the_three_and_nothing_else(self):
        for spelling in ("codename", "stable", "oldstable"):
            for sources_file, sources in (("sources.list", one_line),
                                          ("sources.list.d/debian.sources", deb822)):
                with self.subTest(spelling=spelling, sources=sources_file):
                    archive = entries(spelling)
                    work, env = self.machine(archive, sources_file, sources)
                    done = self.lookup(env)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    expected = sorted(f"file:{work}/{entry.site} "
                                      f"{entry.codename.replace(OWN, TARGET, 1)} {entry.component}"
                                      for entry in archive if entry.wanted)
                    self.assertEqual(sorted(done.stdout.splitlines()), expected, done.stderr)

    def test_no_source_of_this_release_is_an_error(self):
        archive = [entry for entry in entries("codename") if not entry.wanted]
        done = self.lookup(self.machine(archive, "sources.list", one_line)[1])
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertEqual(done.stdout, "")
        self.assertIn(f"no apt source of this machine names the archive of its own release, {OWN}",
                      done.stderr)


if __name__ == "__main__":
    unittest.main()
