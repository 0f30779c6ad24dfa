#!/usr/bin/env python3
"""The web page kept for play with no network, in each browser engine
(page.py says how):

  Kept  the manifest gives a home screen the game, as Chromium offers to
        install it; the worker keeps this build's files, plays with no
        server, and gives way to a new build; without a worker the page
        plays as before
"""
import contextlib
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import field  # noqa: E402
import vexa_harness  # noqa: E402
from page import FIRST_CAPTION, WEB, PageTest, layout  # noqa: E402

# Every worker and cache of the origin gone, from its front page.
FORGET = ("return navigator.serviceWorker.getRegistrations().then(function (all) {"
          "  return Promise.all(all.map(function (r) { return r.unregister(); })); })"
          ".then(function () { return caches.keys(); })"
          ".then(function (names) { return Promise.all(names.map(function (n) { return caches.delete(n); })); })"
          ".then(function () { return true; })")
# The page's manifest, as the page links it: its address and its text.
MANIFEST = ("var link = document.querySelector('link[rel=manifest]');"
            "return fetch(link.href).then(function (r) { return r.text(); })"
            ".then(function (text) { return [link.href, text]; })")


# The page's worker, once it has taken over the page's folder.
ACTIVE_WORKER = ("return navigator.serviceWorker.getRegistration().then(function (r) {"
                 "  return r && r.active && r.active.state === 'activated' && r.active.scriptURL; })")
CACHES = "return caches.keys()"
# A kept file's SHA-256, in hex, from the one cache there is.
KEPT_SHA256 = """
var name = arguments[0];
return caches.keys().then(function (names) { return caches.open(names[0]); })
  .then(function (cache) { return cache.match(name); })
  .then(function (response) { return response.arrayBuffer(); })
  .then(function (bytes) { return crypto.subtle.digest("SHA-256", bytes); })
  .then(function (digest) {
    return Array.from(new Uint8Array(digest), function (b) {
      return b.toString(16).padStart(2, "0");
    }).join("");
  });
"""
WORKER = "service-worker.js"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def worker_build(folder):
    with open(os.path.join(folder, WORKER), encoding="utf-8") as worker:
        return re.search(r'^var BUILD = "([^"]+)";$', worker.read(), re.M).group(1)


def write_worker(folder):
    """Writes folder's worker anew for every other file of it, as the build
    does (web/service-worker.cmake, which holds the recipe), and gives the
    build it names."""
    others = [os.path.join(folder, name) for name in os.listdir(folder) if name != WORKER]
    subprocess.run(["cmake",
                    "-DTEMPLATE=" + os.path.join(SOURCE, "web", "service-worker.js.in"),
                    "-DOUTPUT=" + os.path.join(folder, WORKER),
                    "-DVERSION=" + worker_build(WEB).rsplit("-", 1)[0],
                    "-P", os.path.join(SOURCE, "web", "service-worker.cmake"), "--", *others],
                   check=True)
    return worker_build(folder)


class Kept(PageTest):
    """The page as a host would serve it from a folder of its own, beside
    the host's own front page: the manifest and the worker must name their
    files relative to the page, not to the host."""

    def setUp(self):
        # Each test on a server, an origin, of its own, with no worker or
        # cache of an earlier test's, even where the port is one again.
        host = self.host = tempfile.mkdtemp(prefix="vexa-host-")
        self.addCleanup(shutil.rmtree, host)
        with open(os.path.join(host, "index.html"), "w", encoding="utf-8") as front:
            front.write("<!doctype html><title>A host</title>")
        self.folder = os.path.join(host, "vexa")
        shutil.copytree(WEB, self.folder)
        self.server = self.serve(host)
        self.url = self.server.url + "vexa/"
        self.browser.open(self.server.url)
        self.browser.run(FORGET)

    def cdp(self, command, **parameters):
        return self.browser.cdp(command, parameters)

    def test_the_manifest_gives_a_home_screen_the_game_full_screen_with_its_icon(self):
        self.open()
        url, text = self.browser.run(MANIFEST)
        self.assertEqual(url, self.url + "sdl-vexa.webmanifest")
        manifest = json.loads(text)
        # Its addresses are the manifest's own, relative to the page's folder.
        start, scope = (urllib.parse.urljoin(url, manifest[entry]) for entry in ("start_url", "scope"))
        self.assertEqual((start, scope), (self.url, self.url))
        for entry, value in [("name", "SDL Vexa"), ("short_name", "SDL Vexa"), ("display", "fullscreen"),
                             ("orientation", "landscape"), ("background_color", "#202020"),
                             ("theme_color", "#000000")]:
            with self.subTest(entry=entry):
                self.assertEqual(manifest[entry], value)
        # Each icon is there, of its type, and a PNG of the size it claims.
        icons = {urllib.parse.urljoin(url, icon["src"]): icon for icon in manifest["icons"]}
        self.assertEqual(set(icons), {self.url + name for name in
                                      ("sdl-vexa.svg", "sdl-vexa-192.png", "sdl-vexa-512.png")})
        for url, icon in icons.items():
            with self.subTest(icon=url):
                status, kind = self.browser.run(
                    "return fetch(arguments[0]).then(function (r) {"
                    "  return [r.status, r.headers.get('content-type')]; })", url)
                self.assertEqual((status, kind), (200, icon["type"]))
                if icon["type"] == "image/png":
                    with open(os.path.join(self.folder, url[len(self.url):]), "rb") as png:
                        head = png.read(24)
                    self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                    self.assertEqual("%dx%d" % struct.unpack(">II", head[16:24]), icon["sizes"])

    def test_chromium_reads_the_manifest_as_the_page_means_it_and_would_install_it(self):
        self.needs("manifest")
        self.open()
        got = self.cdp("Page.getAppManifest")
        self.assertEqual(got["url"], self.url + "sdl-vexa.webmanifest")
        self.assertEqual(got["errors"], [])
        manifest = got["manifest"]
        for entry, value in [("startUrl", self.url), ("scope", self.url), ("display", "kFullscreen"),
                             ("orientation", "LANDSCAPE"), ("backgroundColor", "rgba(32,32,32,1)"),
                             ("themeColor", "rgba(0,0,0,1)")]:
            with self.subTest(entry=entry):
                self.assertEqual(manifest[entry], value)
        # What Chromium asks of a page it offers to install: none missing.
        self.assertEqual(self.cdp("Page.getInstallabilityErrors")["installabilityErrors"], [])

    def test_the_worker_keeps_every_file_of_this_build_named_after_them(self):
        self.open()
        self.assertEqual(self.browser.wait_for(ACTIVE_WORKER, what="the worker active"), self.url + WORKER)
        # Named after the files: written anew for the same files, the worker
        # names the same build; for any one of them changed by a byte, another.
        copy = os.path.join(self.host, "copy")
        shutil.copytree(self.folder, copy)
        self.assertEqual(write_worker(copy), worker_build(self.folder))
        for name in sorted(os.listdir(self.folder)):
            if name != WORKER:
                with self.subTest(changed=name):
                    with open(os.path.join(copy, name), "ab") as file:
                        file.write(b"\n")
                    self.assertNotEqual(write_worker(copy), worker_build(self.folder))
                    shutil.copy(os.path.join(self.folder, name), os.path.join(copy, name))
        self.assertEqual(self.browser.run(CACHES), [f"sdl-vexa {self.url} {worker_build(self.folder)}"])
        # Each as the host served it (the page with the harness's scripts).
        for name in sorted(os.listdir(self.folder)):
            if name != WORKER:
                with self.subTest(kept=name):
                    self.assertEqual(self.browser.run(KEPT_SHA256, name),
                                     hashlib.sha256(self.server.served(os.path.join("vexa", name))).hexdigest())
        # From the next load on, the worker answers for the page.
        self.open("?12")
        self.assertTrue(self.browser.run("return navigator.serviceWorker.controller !== null"))
        self.assertEqual(self.browser.console(), [])

    def test_with_no_server_the_page_plays_once_visited(self):
        # The server gone, nothing answers at the page's address, as with no
        # network; and it sent nothing a browser's HTTP cache may keep.
        self.open()
        self.browser.wait_for(ACTIVE_WORKER, what="the worker active")
        self.server.stop()
        # The folder, the page by name, and either with the game's argument,
        # which the page reads from its own address, as it does online.
        default = field.DEFAULT_ACCELERATION
        for query, acceleration in [("", default), ("?12", 12), ("index.html", default), ("index.html?7", 7)]:
            with self.subTest(query=query):
                self.open(query)
                self.assertEqual(self.browser.title(), FIRST_CAPTION)
                self.assertEqual(layout(self.frames()[0])["right"], (field.BALL_X_MAX, field.PADDLE_START_Y + acceleration))
                self.assertFalse(self.text("status").startswith("The game"), self.text("status"))
        self.browser.reload()
        self.browser.wait_for("return window.vexaRecord && vexaRecord.frames.length >= 10",
                              what="frames drawn after a reload")
        self.assertEqual(self.browser.title(), FIRST_CAPTION)

    def test_a_new_build_replaces_the_old_ones_cache_once_its_page_is_closed(self):
        # From a plain host, whose files a browser's HTTP cache may keep: the
        # new build must still install the new files. Not in WebKit, which
        # keeps a page left for another in its back-forward cache, still
        # open to the worker, unless it came with no-store.
        self.server.no_store = self.browser.name == "webkit"
        # Another copy of the game on the same origin, with its own worker
        # and cache, which no build of this copy may touch.
        shutil.copytree(WEB, os.path.join(self.host, "other"))
        self.browser.open(self.server.url + "other/")
        self.browser.wait_for(ACTIVE_WORKER, what="the other copy's worker active")
        other = f"sdl-vexa {self.server.url}other/ {worker_build(WEB)}"
        self.assertEqual(self.browser.run(CACHES), [other])
        self.open()
        self.browser.wait_for(ACTIVE_WORKER, what="the worker active")
        self.open()  # a page of this build that the worker answers for
        old = self.browser.run(CACHES)
        # A later build, as the build names it: another page, a new worker.
        index = os.path.join(self.folder, "index.html")
        with open(index, encoding="utf-8") as page:
            later = page.read().replace("<title>", '<meta name="build" content="later">\n<title>')
        with open(index, "w", encoding="utf-8") as page:
            page.write(later)
        new = f"sdl-vexa {self.url} {write_worker(self.folder)}"
        self.assertNotIn(new, old)
        self.browser.run("return navigator.serviceWorker.getRegistration()"
                         ".then(function (r) { return r.update(); })")
        self.browser.wait_for("return navigator.serviceWorker.getRegistration().then(function (r) {"
                              "  return r.waiting && r.waiting.state === 'installed'; })",
                              what="the new worker installed")
        # While a page of the old build is open, the old build answers.
        self.open()
        self.assertIsNone(self.browser.run("return document.querySelector('meta[name=build]')"))
        self.assertEqual(self.browser.run(CACHES), old + [new])
        self.browser.open("about:blank")
        self.open()
        self.assertEqual(self.browser.run("return document.querySelector('meta[name=build]').content"),
                         "later")
        self.assertEqual(self.browser.run(CACHES), [other, new])
        self.assertEqual(self.browser.title(), FIRST_CAPTION)

    def test_without_a_worker_the_page_plays_as_it_did(self):
        # The page's call, and what came of it, noted before the page runs.
        # The page is handed a promise that settles as the browser's does,
        # so that a refusal the page does not catch still goes unhandled.
        asked = ("var register = ServiceWorkerContainer.prototype.register;"
                 "ServiceWorkerContainer.prototype.register = function () {"
                 "  var asked = window.vexaAsked = { outcome: 'pending' };"
                 "  return (%s).then(function (done) { asked.outcome = 'registered'; return done; },"
                 "                   function (why) { asked.outcome = 'refused'; throw why; }); };")
        # Where, what the browser does, whether the host has the worker, and
        # what came of the page's call.
        cases = [
            ("a browser that has no workers", "delete Navigator.prototype.serviceWorker;", True, None),
            ("a browser that refuses one", asked % "Promise.reject(new DOMException('no', 'SecurityError'))",
             True, "refused"),
            ("a host that lacks the worker", asked % "register.apply(this, arguments)", False, "refused"),
        ]
        for where, script, worker, outcome in cases:
            with self.subTest(where=where):
                self.server.scripts.append(script)
                try:
                    if not worker:
                        with contextlib.suppress(FileNotFoundError):
                            os.remove(os.path.join(self.folder, WORKER))
                    self.open()
                    if outcome:
                        self.browser.wait_for("return window.vexaAsked && vexaAsked.outcome !== 'pending'",
                                              what="the page's call answered")
                        self.assertEqual(self.browser.run("return vexaAsked.outcome"), outcome)
                    time.sleep(0.3)
                    self.assertEqual(self.browser.title(), FIRST_CAPTION)
                    self.assertFalse(self.text("status").startswith("The game"), self.text("status"))
                    self.assertGreaterEqual(self.frame_count(), 20)
                    # The browser's own line for a missing file is the host's
                    # to mend; the page adds none.
                    self.assertEqual(self.problems(), [])
                finally:
                    self.server.scripts.remove(script)


if __name__ == "__main__":
    vexa_harness.run_browser_tests()
