#!/usr/bin/env python3
"""A host that sends the game's .wasm with a type other than
application/wasm, as many a plain static host does, still gives a page
that plays: the browser will not compile such a response as it streams in,
and the page's script then compiles the whole file once it has it. Headless
Chromium, through the harness, on the built page folder VEXA_WEB."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import browser  # noqa: E402

WEB = os.environ.get("VEXA_WEB", "")


class WasmType(unittest.TestCase):
    def test_a_host_that_sends_wasm_as_another_type_still_gives_a_game(self):
        if not WEB:
            raise RuntimeError("VEXA_WEB names no page folder")
        with browser.WebServer(WEB, types={".wasm": "application/octet-stream"}) as server, \
                browser.Browser() as chromium:
            chromium.open(server.url)
            chromium.wait_for("return window.vexaRecord && vexaRecord.frames.length >= 20",
                              what="20 frames drawn")
            self.assertEqual(chromium.title(), "SDL Vexa 0:0")
            status = chromium.run("return document.getElementById('status').textContent")
            self.assertFalse(status.startswith("The game"), status)
            # The browser did see the other type, so the page took the other way.
            said = " ".join(message for _, message in chromium.console())
            self.assertIn("application/wasm", said)


if __name__ == "__main__":
    why = browser.unavailable()
    if why:
        print(f"skipped: {why}")
        sys.exit(77)
    unittest.main()
