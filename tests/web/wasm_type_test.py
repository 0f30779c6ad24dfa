#!/usr/bin/env python3
"""A host that sends the game's .wasm with a type other than
application/wasm, as many a plain static host does, still gives a page
that plays: the browser will not compile such a response as it streams in,
and the page's script then compiles the whole file once it has it.

  WasmType  the page served with its .wasm as application/octet-stream
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import vexa_harness  # noqa: E402
from page import FIRST_CAPTION, PageTest  # noqa: E402


class WasmType(PageTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = cls.serve(types={".wasm": "application/octet-stream"})
        cls.url = cls.server.url

    def test_a_host_that_sends_wasm_as_another_type_still_gives_a_game(self):
        self.open(frames=20)
        self.assertEqual(self.browser.title(), FIRST_CAPTION)
        self.assertFalse(self.text("status").startswith("The game"), self.text("status"))
        # The browser did see the other type, so the page took the other way.
        said = " ".join(message for _, message in self.browser.console())
        self.assertIn("application/wasm", said)


if __name__ == "__main__":
    vexa_harness.run_browser_tests()
