#!/usr/bin/env python3
"""The built page folder VEXA_WEB, every file a host serves, weighs no more
than the page's budget, uncompressed, as a host that compresses nothing
sends it: a player's browser fetches all of it at the first visit, over
whatever network a phone has. The figures of a build are in docs/cost.md,
taken by bench/measure --web."""
import os
import sys
import unittest

WEB = os.environ.get("VEXA_WEB", "")
BUDGET = 200_000  # bytes


class Weight(unittest.TestCase):
    def test_the_page_stays_within_its_budget(self):
        if not WEB:
            raise RuntimeError("VEXA_WEB names no page folder")
        sizes = {name: os.path.getsize(os.path.join(WEB, name)) for name in sorted(os.listdir(WEB))}
        self.assertIn("sdl-vexa.wasm", sizes)
        for name, size in sizes.items():
            print(f"{name}: {size} bytes", file=sys.stderr)
        self.assertLessEqual(sum(sizes.values()), BUDGET, sizes)


if __name__ == "__main__":
    unittest.main()
