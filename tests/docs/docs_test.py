#!/usr/bin/env python3
"""What the guides state that a machine can check: README.md,
CONTRIBUTING.md and docs/*.md, read as they are in the tree.

  Paths     every file or folder of the tree a guide names, in a code span,
            a code block or a link, is there, and every link's #section is
            a heading of the page it points to
  Commands  every code block parses as the shell it says it is written
            for (a block marked text holds no command), and every command of a guide that only lists what the tree
            holds runs and prints something
  Figures   a figure with a unit (a time, a size, a share, a rate) outside
            docs/cost.md is a constant the code holds, named beside it as
            the code names it, or one of the few below that no one here
            measures: a measured figure goes in docs/cost.md alone
  TestNames every test a guide names in a code span is one that ctest -N
            lists, in the build this runs in or in the web or Windows
            build (an upper-case word, as ENGINE, stands for any)

A guide names a file of the tree by its path from the top folder (a link by
its path from the guide's own folder); a bare file name, and the build
folders, which the tree does not hold, are not checked. Which commands run
is decided here, not by the guides: only the read-only listings below, which
install, delete and write nothing and need no X, network or root.

Python 3's standard library only, and sh; TestNames also CMake and CTest,
which CMake names in the environment it gives the test (VEXA_BUILD,
VEXA_CMAKE, VEXA_CTEST).
"""
import glob
import os
import re
import shlex
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# The commands a guide may show that this check runs, each matched against
# a whole command line: listings of what the tree holds.
LISTINGS = (
    r"tests/faults/inject --list",
    r"python3 tests/harness/vexa_harness.py (classes [\w./-]+\.py|modules|providers( windows)?|classic-folder)",
)
SHELLS = {"sh": ["sh", "-n"], "bash": ["bash", "-n"]}
NOT_COMMANDS = {"text"}  # a block that shows what a command prints, or a file
FENCE = re.compile(r"^```(.*)$")
SPAN = re.compile(r"(?<!`)`([^`\n]+)`(?!`)")
LINK = re.compile(r"\]\(([^)\s]+)\)")
PATHLIKE = re.compile(r"[\w.-]+(/[\w.-]+)*/?")

# A figure: a number with a unit of time, size, share or rate.
FIGURE = re.compile(r"(?<![\w.,])(\d+(?:[.,]\d+)*) ?(ms|µs|ns|s|min|minutes?|seconds?|hours?|kB|KB|KiB|MB|MiB|"
                    r"GB|GiB|bytes|%|Hz|frames a second|times a second)(?!\w)")
MEASURED_HERE = os.path.join(ROOT, "docs", "cost.md")
# Figures a guide may state outside docs/cost.md that no one here measures
# and no code of the tree holds: others' facts, and the project's bounds.
NOT_MEASURED = {
    "1 ms": "the timer SDL asks Windows for, timeBeginPeriod(1)",
    "15.6 ms": "Windows' default timer tick",
    "90 minutes": "the longest CI may take",
}
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
CODE_SUFFIXES = (".h", ".cpp", ".py", ".js", ".in", ".html", ".cmake")
# A test's name as CTest has it: words joined by dots.
TEST_NAME = re.compile(r"[A-Za-z][\w-]*(\.[\w-]+)+")
PLACEHOLDER = re.compile(r"[A-Z][A-Z0-9_]+")
# The tests of the web build and of the Windows build, registered by files
# that configure without those builds' compilers; the desktop's are the
# build's this runs in.
OTHER_BUILDS = """cmake_minimum_required(VERSION 3.25)
project(vexa_test_names NONE)
set(PROJECT_SOURCE_DIR [==[{root}]==])
enable_testing()
add_subdirectory([==[{root}/tests/web]==] web)
include([==[{root}/windows/tests.cmake]==])
"""


def guides():
    found = [os.path.join(ROOT, "README.md"), os.path.join(ROOT, "CONTRIBUTING.md")]
    found += sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))
    return found


def read(path):
    with open(path, encoding="utf-8") as text:
        return text.read()


def split(text):
    """The guide's prose and its code blocks: (prose, [(language, body)])."""
    prose, blocks, block, language = [], [], None, None
    for line in text.splitlines():
        fence = FENCE.match(line)
        if fence and block is None:
            block, language = [], fence.group(1).split()[0] if fence.group(1).strip() else ""
        elif fence:
            blocks.append((language, "\n".join(block)))
            block = None
        elif block is not None:
            block.append(line)
        else:
            prose.append(line)
    return "\n".join(prose), blocks


def command_lines(body):
    """A block's commands, each a line with its continuations joined."""
    lines = body.replace("\\\n", " ").splitlines()
    return [line.split(" #")[0].strip() for line in lines if line.strip() and not line.lstrip().startswith("#")]


def top_names():
    return {name for name in os.listdir(ROOT) if name != ".git" and not name.startswith("build")}


def tree_paths(candidates):
    """Those of the candidates that name a path of the tree from its top."""
    top = top_names()
    for candidate in candidates:
        candidate = candidate.strip()
        if PATHLIKE.fullmatch(candidate) and candidate.split("/")[0] in top:
            yield candidate


def slug(heading):
    """A heading's anchor, as the forge makes it."""
    heading = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return heading.replace(" ", "-")


def anchors(path):
    prose, _ = split(read(path))
    return {slug(line.lstrip("#")) for line in prose.splitlines() if line.startswith("#")}


def named(path):
    """Every tree path a guide names in a code span or a code block."""
    prose, blocks = split(read(path))
    words = SPAN.findall(prose)
    for span in SPAN.findall(prose):
        words += span.split()
    for _, body in blocks:
        for line in command_lines(body):
            try:
                words += shlex.split(line)
            except ValueError:
                pass  # Commands says so
    return sorted(set(tree_paths(words)))


def paragraphs(path):
    """The guide's prose, a paragraph or a table's row at a time."""
    prose, _ = split(read(path))
    for paragraph in re.split(r"\n\s*\n", prose):
        rows = [line for line in paragraph.splitlines() if line.startswith("|")]
        yield from rows or [paragraph]


def figures(paragraph):
    """The figures of a paragraph's prose, code spans left out, as
    "NUMBER UNIT"."""
    return [f"{number} {unit}" for number, unit in FIGURE.findall(SPAN.sub(" ", paragraph))]


_code = None


def code_texts():
    """The text of every file of the tree's code, read once."""
    global _code
    if _code is None:
        _code = []
        for folder, subfolders, files in os.walk(ROOT):
            subfolders[:] = [name for name in subfolders if not name.startswith((".git", "build"))
                             and name != "node_modules"]
            _code += [read(os.path.join(folder, name)) for name in files
                      if name.endswith(CODE_SUFFIXES)]
    return _code


def held_by_code(figure, paragraph):
    """Whether a constant the paragraph names in a code span is defined in
    the tree's code with the figure's number."""
    number = re.escape(figure.split()[0])
    for name in {span for span in SPAN.findall(paragraph) if IDENTIFIER.fullmatch(span)}:
        definition = re.compile(rf"\b{name}\b[^=\n(]*=(?!=)[^\n]*(?<![\w.]){number}(?![\w.])")
        if any(definition.search(text) for text in code_texts()):
            return True
    return False


def ctest_names(build):
    listed = subprocess.run([os.environ.get("VEXA_CTEST", "ctest"), "--test-dir", build, "-N"],
                            capture_output=True, text=True, timeout=60, check=True).stdout
    return re.findall(r"^\s*Test\s+#\d+: (\S+)$", listed, re.MULTILINE)


def listed_tests():
    """Every test ctest -N lists, in the build this runs in and in the web
    and Windows builds, whose registration is configured alone in a build
    folder of this test's own, removed afterwards."""
    names = ctest_names(os.environ["VEXA_BUILD"])
    with tempfile.TemporaryDirectory(prefix="vexa-test-names-") as scratch:
        with open(os.path.join(scratch, "CMakeLists.txt"), "w", encoding="utf-8") as lists:
            lists.write(OTHER_BUILDS.format(root=ROOT))
        configured = subprocess.run([os.environ.get("VEXA_CMAKE", "cmake"), "-S", scratch,
                                     "-B", os.path.join(scratch, "build")],
                                    capture_output=True, text=True, timeout=120, check=False)
        if configured.returncode != 0:
            raise AssertionError(f"the web and Windows tests' registration: {configured.stderr}")
        names += ctest_names(os.path.join(scratch, "build"))
    return names


def fault_names():
    """The faults' names, which are written as tests' are."""
    table = {"__name__": "faults"}
    exec(compile(read(os.path.join(ROOT, "tests", "faults", "faults.py")), "faults.py", "exec"), table)
    return {fault.name for fault in table["FAULTS"] + table["WEB_FAULTS"]}


def test_names(path, kinds):
    """The spans of a guide that name a test: a CTest name whose first word
    is that of a test listed, and neither a path of the tree nor a fault."""
    prose, _ = split(read(path))
    spans = {span for span in SPAN.findall(prose) if TEST_NAME.fullmatch(span)}
    others = set(tree_paths(spans)) | fault_names()
    return sorted(span for span in spans if span.split(".")[0] in kinds and span not in others)


def name_pattern(name):
    return re.compile(r"\.".join("[^.]+" if PLACEHOLDER.fullmatch(word) else re.escape(word)
                                  for word in name.split(".")))


def commands(path):
    """Every command of a guide, in its code blocks and its code spans."""
    prose, blocks = split(read(path))
    found = list(SPAN.findall(prose))
    for language, body in blocks:
        if language not in NOT_COMMANDS:
            found += command_lines(body)
    return found


class Paths(unittest.TestCase):
    def test_every_path_named_is_in_the_tree(self):
        for guide in guides():
            for path in named(guide):
                with self.subTest(guide=os.path.relpath(guide, ROOT), path=path):
                    self.assertTrue(os.path.exists(os.path.join(ROOT, path)), "no such file or folder")

    def test_every_link_reaches_its_page_and_section(self):
        for guide in guides():
            prose, _ = split(read(guide))
            for target in LINK.findall(prose):
                if re.match(r"[a-z]+:", target):
                    continue
                page, _, section = target.partition("#")
                page = os.path.normpath(os.path.join(os.path.dirname(guide), page)) if page else guide
                with self.subTest(guide=os.path.relpath(guide, ROOT), link=target):
                    self.assertTrue(os.path.exists(page), "no such file or folder")
                    if section:
                        self.assertIn(section, anchors(page), "no such section")


class Commands(unittest.TestCase):
    def test_every_code_block_parses(self):
        for guide in guides():
            for language, body in split(read(guide))[1]:
                if language in NOT_COMMANDS:
                    continue
                with self.subTest(guide=os.path.relpath(guide, ROOT), block=body.splitlines()[:1]):
                    self.assertIn(language, SHELLS, "a code block names its shell, or text when it holds no command")
                    parse = subprocess.run(SHELLS[language], input=body, text=True,
                                           capture_output=True, check=False)
                    self.assertEqual(parse.returncode, 0, parse.stderr)

    def test_every_listing_runs(self):
        ran = 0
        for guide in guides():
            for command in commands(guide):
                if not any(re.fullmatch(form, command) for form in LISTINGS):
                    continue
                ran += 1
                with self.subTest(guide=os.path.relpath(guide, ROOT), command=command):
                    done = subprocess.run(shlex.split(command), cwd=ROOT, capture_output=True,
                                          text=True, timeout=60, check=False)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertTrue(done.stdout.strip(), "it listed nothing")
        self.assertTrue(ran, "no guide shows a listing: the forms above no longer match")


class Figures(unittest.TestCase):
    def test_measured_figures_are_in_the_cost_guide_alone(self):
        for guide in guides():
            if guide == MEASURED_HERE:
                continue
            for paragraph in paragraphs(guide):
                for figure in figures(paragraph):
                    if figure in NOT_MEASURED:
                        continue
                    with self.subTest(guide=os.path.relpath(guide, ROOT), figure=figure):
                        self.assertTrue(held_by_code(figure, paragraph),
                                        "a measured figure goes in docs/cost.md, with its date and command; "
                                        "a constant of the code is named beside it (`NAME`), as the code names it")


class TestNames(unittest.TestCase):
    def test_every_test_named_is_listed(self):
        if "VEXA_BUILD" not in os.environ:
            self.skipTest("run by CTest, which names the build (VEXA_BUILD)")
        listed = listed_tests()
        kinds = {name.split(".")[0] for name in listed}
        for guide in guides():
            for name in test_names(guide, kinds):
                with self.subTest(guide=os.path.relpath(guide, ROOT), test=name):
                    pattern = name_pattern(name)
                    self.assertTrue(any(pattern.fullmatch(test) for test in listed),
                                    "ctest -N lists no such test in any build")


if __name__ == "__main__":
    unittest.main()
