"""The field as the game has it, and the figures the tests hold the game to.

The geometry is read from the "constexpr int" lines of the game's header,
sdl-vexa.h, where the game has it written once; what the tests derive from
it, and the few bounds they hold every build to, are written here once for
the window, trace, cost and web tests and bench/measure alike. Python 3's
standard library only, so that the web page's tests and tools read it too.
"""
import ast
import os
import re

GAME_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sdl-vexa.h")


def header_constants(path=GAME_HEADER):
    """{NAME: value} of each "constexpr int NAME = expression;" line of the
    game's header; an expression may name the constants above it and add,
    take, multiply and divide."""
    operators = {ast.Add: int.__add__, ast.Sub: int.__sub__, ast.Mult: int.__mul__,
                 ast.Div: lambda a, b: int(a / b)}  # C's division, towards 0

    def value(node):
        if isinstance(node, ast.Constant) and type(node.value) is int:
            return node.value
        if isinstance(node, ast.Name) and node.id in found:
            return found[node.id]
        if isinstance(node, ast.BinOp) and type(node.op) in operators:
            return operators[type(node.op)](value(node.left), value(node.right))
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub):
            return -value(node.operand)
        raise ValueError(f"{path}: cannot read {ast.unparse(node)!r} of {line.strip()!r}")

    found = {}
    with open(path, encoding="utf-8") as header:
        for line in header:
            written = re.match(r"constexpr int (\w+) = ([^;]+);", line)
            if written:
                found[written[1]] = value(ast.parse(written[2], mode="eval").body)
    return found


CONSTANTS = header_constants()
WIDTH, HEIGHT = CONSTANTS["FIELD_WIDTH"], CONSTANTS["FIELD_HEIGHT"]
PADDLE = (CONSTANTS["PADDLE_WIDTH"], CONSTANTS["PADDLE_HEIGHT"])
BALL = (CONSTANTS["BALL_SIZE"], CONSTANTS["BALL_SIZE"])
PADDLE_Y_MAX, BALL_X_MAX, BALL_Y_MAX = CONSTANTS["PADDLE_Y_MAX"], CONSTANTS["BALL_X_MAX"], CONSTANTS["BALL_Y_MAX"]
SERVE = (CONSTANTS["SERVE_X"], CONSTANTS["SERVE_Y"])
PADDLE_START_Y = CONSTANTS["PADDLE_START_Y"]
DEFAULT_ACCELERATION = CONSTANTS["DEFAULT_AI_ACCELERATION"]
FRAME_DELAY_MS = CONSTANTS["FRAME_DELAY_MS"]
BLACK, WHITE = 0, 255

# What the field shows whole, the paddles and the ball apart: all else black.
WHITE_PIXELS = 2 * PADDLE[0] * PADDLE[1] + BALL[0] * BALL[1]

# A key is taken in the first frame that begins after it and shown at that
# frame's end: one that takes more than this many frames to show is late.
ANSWER_FRAMES = 3
# A gaming mouse's moves a second: the pointer floods that no key may wait on.
POINTER_RATE = 1000
