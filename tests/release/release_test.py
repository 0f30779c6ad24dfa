#!/usr/bin/env python3
"""scripts/release and the source tarball, on small git repositories made
of this tree's own scripts, so that the scripts as they stand are tried,
committed or not:

  Refusals  a tree a release must not be made of, and a FOLDER that holds
            a file of the user's: it stops before building anything, says
            why, and leaves FOLDER as it was
  Tarball   scripts/source-tarball: the tracked files alone under the one
            top folder, the same bytes from two clones whatever their path
            and umask, every entry dated with the newest changelog entry
            (or SOURCE_DATE_EPOCH) and owned by root
"""
import io
import os
import shutil
import subprocess
import tarfile
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# What a release reads before it builds anything.
RELEASE_FILES = ["scripts/release", "scripts/project-folder", "scripts/ensure-packages", "CMakeLists.txt",
                 "packaging/changelog"] + ["scripts/packages/" + name
                                           for name in os.listdir(os.path.join(ROOT, "scripts", "packages"))]
# A changelog whose newest entry is 1 December 2026, 11:00 UTC.
CHANGELOG = ("sdl-vexa (1.0.0) unstable; urgency=medium\n\n  * A release.\n\n"
             " -- A Packager <packager@example.org>  Tue, 01 Dec 2026 12:00:00 +0100\n")
CHANGELOG_TIME = 1796122800
# Committed at another time, so that a tarball dated by git shows.
GIT_ENV = {"GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@example.org", "GIT_COMMITTER_NAME": "t",
           "GIT_COMMITTER_EMAIL": "t@example.org", "GIT_AUTHOR_DATE": "2026-06-01T00:00:00Z",
           "GIT_COMMITTER_DATE": "2026-06-01T00:00:00Z"}


def git(repo, *args):
    subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True, env={**os.environ, **GIT_ENV})


def repository(folder, files):
    """A git repository at folder, with files ({path: (text, mode)})
    committed; the tree's own file where text is None."""
    os.makedirs(folder)
    for path, (text, mode) in files.items():
        target = os.path.join(folder, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if text is None:
            shutil.copy(os.path.join(ROOT, path), target)
        else:
            with open(target, "w", encoding="utf-8") as file:
                file.write(text)
        os.chmod(target, mode)
    git(folder, "init", "-q", "-b", "main")
    git(folder, "add", "-A")
    git(folder, "commit", "-q", "-m", "a commit")
    return folder


def run(command, cwd, env=None):
    return subprocess.run(command, cwd=cwd, env={**os.environ, **(env or {})}, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=60, check=False)


class Refusals(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vexa-release-test-")
        self.addCleanup(shutil.rmtree, self.work)
        self.tree = repository(os.path.join(self.work, "tree"), {path: (None, 0o755 if path.startswith("scripts/")
                                                                        and "/packages/" not in path else 0o644)
                                                                 for path in RELEASE_FILES})

    def test_it_stops_before_building_and_says_why(self):
        def edit(path, old, new):
            def change(tree):
                target = os.path.join(tree, path)
                with open(target, encoding="utf-8") as file:
                    text = file.read()
                self.assertIn(old, text)
                with open(target, "w", encoding="utf-8") as file:
                    file.write(text.replace(old, new, 1))
            return change

        def commit(change):
            def changed(tree):
                change(tree)
                git(tree, "commit", "-q", "-am", "another")
            return changed

        def new_file(tree):
            with open(os.path.join(tree, "notes.txt"), "w", encoding="utf-8") as file:
                file.write("not yet added\n")

        def mine(folder):
            os.mkdir(folder)
            with open(os.path.join(folder, "keep.txt"), "w", encoding="utf-8") as keep:
                keep.write("the user's own\n")

        # (what, the change to the tree, whether FOLDER holds a file of the
        # user's, what the error must say)
        cases = [
            ("a tracked file changed", edit("CMakeLists.txt", "project(", "# a note\nproject("), False,
             "not committed"),
            ("a file not yet added", new_file, False, "not committed"),
            ("a version with no changelog entry", commit(edit("CMakeLists.txt", "VERSION 1.0.0", "VERSION 1.0.1")),
             False, "not for 1.0.1"),
            ("no git checkout", lambda tree: shutil.rmtree(os.path.join(tree, ".git")), False,
             "not a git checkout"),
            ("a FOLDER of the user's", lambda tree: None, True, "left as it is"),
        ]
        for what, change, users, said in cases:
            with self.subTest(what):
                tree = os.path.join(self.work, "case")
                shutil.copytree(self.tree, tree, symlinks=True)
                self.addCleanup(shutil.rmtree, tree, True)
                change(tree)
                folder = os.path.join(self.work, "release")
                if users:
                    mine(folder)
                done = run(["sh", "scripts/release", folder], tree)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn(said, done.stderr)
                self.assertNotIn("making the release", done.stdout)
                if users:
                    self.assertEqual(os.listdir(folder), ["keep.txt"])
                    shutil.rmtree(folder)
                else:
                    self.assertFalse(os.path.exists(folder))
                shutil.rmtree(tree)


class Tarball(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vexa-tarball-test-")
        self.addCleanup(shutil.rmtree, self.work)
        self.files = {"scripts/source-tarball": (None, 0o755), "packaging/changelog": (CHANGELOG, 0o644),
                      "run": ("#!/bin/sh\n", 0o755), "a/b/deep.txt": ("deep\n", 0o644), "Z.txt": ("Z\n", 0o600)}
        self.origin = repository(os.path.join(self.work, "origin"), self.files)

    def tarball(self, clone, umask=0o022, env=None):
        """The tarball made in a clone of the origin at clone, under umask."""
        subprocess.run(["git", "clone", "-q", self.origin, clone], check=True, capture_output=True)
        # An untracked file is no part of it.
        with open(os.path.join(clone, "untracked.txt"), "w", encoding="utf-8") as file:
            file.write("mine\n")
        old = os.umask(umask)
        try:
            done = run(["sh", os.path.join(clone, "scripts", "source-tarball"), "out.tar.gz", "sdl-vexa-1.0.0"],
                       clone, env)
        finally:
            os.umask(old)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(clone, "out.tar.gz"), "rb") as file:
            return file.read()

    def test_two_clones_give_the_same_bytes_of_the_tracked_tree_dated_by_the_changelog(self):
        first = self.tarball(os.path.join(self.work, "a"))
        second = self.tarball(os.path.join(self.work, "a-clone-in-a-folder-with-a-longer-path"), 0o077)
        self.assertEqual(first, second)
        self.assertEqual(first[4:8], b"\0\0\0\0", "gzip's own time of the file")
        with tarfile.open(fileobj=io.BytesIO(first)) as tar:
            members = tar.getmembers()
        top = "sdl-vexa-1.0.0"
        folders = {top, f"{top}/a", f"{top}/a/b", f"{top}/scripts", f"{top}/packaging"}
        names = [member.name for member in members]
        self.assertEqual(names, sorted(names))
        self.assertEqual(set(names), folders | {f"{top}/{path}" for path in self.files})
        # Modes as git keeps them: executable or not, never the group's write.
        modes = {member.name: member.mode for member in members}
        for path, (_, mode) in self.files.items():
            with self.subTest(path=path):
                self.assertEqual(modes[f"{top}/{path}"], 0o755 if mode & 0o100 else 0o644)
        self.assertEqual({(member.mtime, member.uid, member.gid) for member in members}, {(CHANGELOG_TIME, 0, 0)})

    def test_source_date_epoch_wins(self):
        made = self.tarball(os.path.join(self.work, "a"), env={"SOURCE_DATE_EPOCH": "1700000000"})
        with tarfile.open(fileobj=io.BytesIO(made)) as tar:
            self.assertEqual({member.mtime for member in tar.getmembers()}, {1700000000})


if __name__ == "__main__":
    unittest.main()
