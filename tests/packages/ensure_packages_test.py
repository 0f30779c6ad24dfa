"""scripts/ensure-packages on machines it must not harm: whatever a wanted
package would take away, and classic SDL where the tests want sdl12-compat,
stop it before anything changes; the game's own build takes the SDL 1.2 that
is there. It runs against stand-ins for dpkg-query, apt-cache and apt-get,
which answer as such a machine would and note what they were asked."""
import os
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENSURE = os.path.join(ROOT, "scripts", "ensure-packages")

# Each stand-in reads the machine from the environment: FAKE_INSTALLED
# holds "package:source" words, FAKE_PLAN what `apt-get install -s` prints,
# and every apt-get call is noted in FAKE_LOG.
STAND_INS = {
    "id": 'echo 0\n',
    "dpkg-query": r'''
format=$2 package=${3-}
if [ -z "$package" ]; then  # every package, with what each provides
    for entry in $FAKE_INSTALLED; do printf 'install ok installed\t\n'; done
    exit 0
fi
for entry in $FAKE_INSTALLED; do
    if [ "${entry%%:*}" = "$package" ]; then
        case $format in
            *source*) printf '%s' "${entry#*:}" ;;
            *) printf 'install ok installed' ;;
        esac
        exit 0
    fi
done
exit 1
''',
    "apt-cache": 'echo "Source: libsdl1.2"\n',  # Debian 12's archive: classic SDL builds libsdl1.2-dev
    "apt-get": r'''
echo "$*" >> "$FAKE_LOG"
case " $* " in *" -s "*) printf '%s\n' "$FAKE_PLAN" ;; esac
exit 0
''',
}

CLASSIC = "libsdl1.2-dev:libsdl1.2 libsdl1.2debian:libsdl1.2"
TOOLS = "cmake:cmake make:make g++:gcc-defaults pkgconf:pkgconf"
CLEAN_PLAN = "Inst cmake (3.25.1-1 Debian:12)\nConf cmake (3.25.1-1 Debian:12)"
REMOVING_PLAN = "Remv libsdl1.2-dev [1.2.15+dfsg2-8]\nInst libsdl1.2-compat-dev (1.2.60-2 Debian:12)"

# (the machine, the lists asked for, what apt would plan, the status, words
# the message must hold, whether anything may be installed).
CASES = (
    ("a plan that removes a package", "", "build", REMOVING_PLAN, 1, ["would remove", "libsdl1.2-dev"], False),
    ("a plan that removes nothing", "", "build", CLEAN_PLAN, 0, [], True),
    ("the tests where classic SDL is installed", CLASSIC, "desktop", CLEAN_PLAN, 1,
     ["libsdl1.2-dev libsdl1.2debian", "apt-get install libsdl1.2-compat-dev", "Nothing was changed"], False),
    ("the game's build where classic SDL is installed", f"{CLASSIC} {TOOLS}", "build", REMOVING_PLAN, 0, [], False),
)


class EnsurePackages(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        self.bin = os.path.join(self.work.name, "bin")
        os.mkdir(self.bin)
        for name, body in STAND_INS.items():
            path = os.path.join(self.bin, name)
            with open(path, "w", encoding="utf-8") as script:
                script.write("#!/bin/sh\n" + body)
            os.chmod(path, 0o755)

    def ensure(self, installed, lists, plan):
        log = os.path.join(self.work.name, "apt-get.log")
        open(log, "w", encoding="utf-8").close()
        env = {**os.environ, "PATH": f"{self.bin}:{os.environ.get('PATH', '/usr/bin:/bin')}",
               "FAKE_INSTALLED": installed, "FAKE_PLAN": plan, "FAKE_LOG": log}
        done = subprocess.run(["sh", ENSURE, *lists.split()], env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=30, check=False)
        with open(log, encoding="utf-8") as calls:
            return done, calls.read().splitlines()

    def test_nothing_installed_is_taken_away(self):
        for what, installed, lists, plan, status, words, installs in CASES:
            with self.subTest(what):
                done, calls = self.ensure(installed, lists, plan)
                self.assertEqual(done.returncode, status, done.stdout + done.stderr)
                for word in words:
                    self.assertIn(word, done.stderr)
                real = [call for call in calls if call.split()[:1] == ["install"] and " -s " not in f" {call} "]
                if installs:
                    self.assertEqual(len(real), 1, calls)
                    self.assertIn("--no-remove", real[0].split())
                else:
                    self.assertEqual(real, [], f"apt-get asked to install: {calls}")


if __name__ == "__main__":
    unittest.main()
