#!/usr/bin/env python3
"""What the guides state that a machine can check: README.md,
CONTRIBUTING.md and docs/*.md, read as they are in the tree.

  Paths     every file or folder of the tree a guide names, in a code span,
            a code block or a link, is there, and every link's #section is
            a heading of the page it points to
  Commands  every code block parses as the shell it says it is written
            for (a block marked text holds no command), and every command of a guide that only lists what the tree
            holds runs and prints something

A guide names a file of the tree by its path from the top folder (a link by
its path from the guide's own folder); a bare file name, and the build
folders, which the tree does not hold, are not checked. Which commands run
is decided here, not by the guides: only the read-only listings below, which
install, delete and write nothing and need no X, network or root.

Python 3's standard library only, and sh.
"""
import glob
import os
import re
import shlex
import subprocess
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


if __name__ == "__main__":
    unittest.main()
