"""One screenshot of the game's window, reduced to what the game draws,
and written out as a PNG for a person to look at.

  Screenshot  the window's pixels as RGB: its colours, white areas, the
              paddles' and ball's places, and the PNG of it

Python 3's standard library only.
"""
import struct
import zlib

from field import BALL, BLACK, HEIGHT, PADDLE, WHITE, WIDTH


class Screenshot:
    """One screenshot of the window, reduced to what the game draws; the
    window is the field's size unless SDL scales it."""

    def __init__(self, rgb, width=WIDTH, height=HEIGHT):
        if len(rgb) != width * height * 3:
            raise AssertionError(f"screenshot holds {len(rgb)} bytes, not {width}x{height} RGB")
        self.rgb = rgb
        self.width, self.height = width, height
        red, green, blue = rgb[0::3], rgb[1::3], rgb[2::3]
        # Black and white only: every channel 0 or 255, all three alike.
        self.black_and_white = red == green == blue and not red.translate(None, bytes([BLACK, WHITE]))
        self.mask = red
        self.white = red.count(WHITE)

    def colours(self):
        return sorted({self.rgb[i:i + 3] for i in range(0, len(self.rgb), 3)})

    def reduced(self, factor):
        """The picture at 1/factor of its size when every factor x factor
        block of it is of one colour, as a sharp scaling makes it; None
        when one is not."""
        if factor == 1:
            return self
        width, height = self.width // factor, self.height // factor
        if (width * factor, height * factor) != (self.width, self.height):
            return None
        small = bytearray(3 * width * height)
        for channel in range(3):
            plane = self.rgb[channel::3]
            rows = []
            for y in range(0, self.height, factor):
                row = plane[y * self.width:(y + 1) * self.width]
                if any(plane[(y + i) * self.width:(y + i + 1) * self.width] != row for i in range(1, factor)):
                    return None
                if any(row[i::factor] != row[0::factor] for i in range(1, factor)):
                    return None
                rows.append(row[0::factor])
            small[channel::3] = b"".join(rows)
        return Screenshot(bytes(small), width, height)

    def shapes(self):
        """The white areas as (x, y, width, height, pixels), left to right."""
        white = set()
        for y in range(self.height):
            row = self.mask[y * self.width:(y + 1) * self.width]
            x = row.find(WHITE)
            while x != -1:
                white.add((x, y))
                x = row.find(WHITE, x + 1)
        shapes = []
        while white:
            todo = [white.pop()]
            area = []
            while todo:
                x, y = todo.pop()
                area.append((x, y))
                for near in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if near in white:
                        white.remove(near)
                        todo.append(near)
            xs = [x for x, _ in area]
            ys = [y for _, y in area]
            left, top = min(xs), min(ys)
            shapes.append((left, top, max(xs) - left + 1, max(ys) - top + 1, len(area)))
        return sorted(shapes)

    def layout(self):
        """The paddles' and the ball's top-left corners when all three stand
        apart as whole rectangles of the right sizes; None otherwise."""
        shapes = self.shapes()
        if len(shapes) != 3 or any(w * h != n for _, _, w, h, n in shapes):
            return None
        rects = {}
        for x, y, w, h, _ in shapes:
            if (w, h) == PADDLE and x == 0:
                rects["left"] = (x, y)
            elif (w, h) == PADDLE and x == self.width - PADDLE[0]:
                rects["right"] = (x, y)
            elif (w, h) == BALL:
                rects["ball"] = (x, y)
        return rects if len(rects) == 3 else None

    def left_paddle_rows(self):
        """The rows in which the left paddle's whole width is white, as
        (first, last), or None if they are not one run. Only the paddle is
        ever drawn there: a ball that reaches the column is sent back out of
        it, or scores, in the same frame."""
        rows = [y for y in range(self.height)
                if self.mask[y * self.width:y * self.width + PADDLE[0]] == bytes([WHITE]) * PADDLE[0]]
        if not rows or rows[-1] - rows[0] + 1 != len(rows):
            return None
        return rows[0], rows[-1]

    def png(self):
        step = 3 * self.width
        rows = b"".join(b"\0" + self.rgb[y * step:(y + 1) * step] for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9))
                + chunk(b"IEND", b""))

    def save(self, path):
        with open(path, "wb") as out:
            out.write(self.png())
