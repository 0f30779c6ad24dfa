#!/usr/bin/env python3
"""The page's zip, VEXA_WEB_ZIP, as a player or a game portal takes it, in
each browser engine (page.py says how):

  Zip  unpacked into a folder below a host's root, the page plays by keys
       with nothing said on the console, and once loaded reloads with no
       server; the zip holds the page's files, each at its root, dated
       with the build's time
"""
import os
import shutil
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import field  # noqa: E402
import vexa_harness  # noqa: E402
from kept_test import ACTIVE_WORKER, FORGET, WORKER  # noqa: E402
from page import FIRST_CAPTION, WEB, PageTest  # noqa: E402

ZIP = os.environ.get("VEXA_WEB_ZIP", "")
EPOCH = os.environ.get("VEXA_WEB_ZIP_EPOCH", "")
# Where a host keeps it: a folder of a folder, as a portal's games are.
FOLDER = "games/sdl-vexa/"


class Zip(PageTest):
    def setUp(self):
        if not (ZIP and EPOCH):
            raise RuntimeError("VEXA_WEB_ZIP and VEXA_WEB_ZIP_EPOCH name no zip and no time")
        host = tempfile.mkdtemp(prefix="vexa-zip-host-")
        self.addCleanup(shutil.rmtree, host)
        with open(os.path.join(host, "index.html"), "w", encoding="utf-8") as front:
            front.write("<!doctype html><title>A host</title>")
        with zipfile.ZipFile(ZIP) as zipped:
            self.entries = zipped.infolist()
            zipped.extractall(os.path.join(host, FOLDER))
        self.server = self.serve(host)
        self.url = self.server.url + FOLDER
        # An origin of its own, with no worker of an earlier test's.
        self.browser.open(self.server.url)
        self.browser.run(FORGET)

    def test_unpacked_below_a_hosts_root_it_plays_and_reloads_offline(self):
        # The installed page's files, no more, each a file at the root, as
        # a portal that serves the zip's root as the game's folder needs.
        self.assertEqual(sorted(entry.filename for entry in self.entries), sorted(os.listdir(WEB)))
        # Dated as the build is, in UTC, to the zip's two seconds.
        dated = time.gmtime(int(EPOCH) // 2 * 2)[:6]
        for entry in self.entries:
            with self.subTest(entry=entry.filename):
                self.assertEqual((entry.date_time, entry.external_attr >> 16), (dated, 0o100644))
        self.open()
        self.assertEqual(self.problems(), [])
        self.assertEqual(self.browser.title(), FIRST_CAPTION)
        delay = self.arrow_delay("ArrowDown")
        self.assertTrue(delay is not None and delay <= field.ANSWER_FRAMES, f"frames to the paddle's move: {delay}")
        self.assertEqual(self.browser.wait_for(ACTIVE_WORKER, what="the worker active"), self.url + WORKER)
        self.server.stop()
        self.browser.reload()
        self.browser.wait_for("return window.vexaRecord && vexaRecord.frames.length >= 10",
                              what="frames drawn after a reload with no server")
        self.assertEqual(self.browser.title(), FIRST_CAPTION)
        self.assertFalse(self.text("status").startswith("The game"), self.text("status"))


if __name__ == "__main__":
    vexa_harness.run_browser_tests()
