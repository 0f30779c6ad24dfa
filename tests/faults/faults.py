"""The faults tests/faults/inject puts into sdl-vexa.cpp, into the scripts
and tools whose rules the suite holds (the folders they empty, the packages
they install, what they fetch), itself among them, and into the guides, one
at a time.

Each fault is a name and one or more edits, each edit a text that must occur
exactly once in its file and what it becomes; the file is sdl-vexa.cpp
unless the fault names another. The script refuses to run when a text is
missing or ambiguous, so this table follows the code as it changes. The
name's first word is the part of the game the fault breaks.

FAULTS are judged by the desktop's suite; WEB_FAULTS, at the end, by the web
build's: the game's code that only the web build compiles, and the page's
own files.

A fault marked equivalent changes the source but not the program's
behaviour: no test could ever tell it from the real game. It is still run,
to show it survives, and is counted apart.
"""


class Fault:
    def __init__(self, name, *edits, equivalent=None, file="sdl-vexa.cpp"):
        if not edits or len(edits) % 2:
            raise ValueError(f"{name}: edits come in pairs of text and replacement")
        self.name = name
        self.file = file
        self.edits = list(zip(edits[::2], edits[1::2]))
        self.equivalent = equivalent


# The two edge tests of the paddle contact, as they stand in the source.
EDGE_TESTS = (
    "    if (ball.x == BALL_X_MAX) {\n"
    "        if (covers(state.paddle_right)) {\n"
    "            return_ball(BALL_X_MAX - PADDLE_WIDTH - 1);\n"
    "        } else {\n"
    "            ++state.score_left;\n"
    "            scored = true;\n"
    "            reset_ball();\n"
    "        }\n"
    "    }\n"
    "    if (ball.x == 0) {\n"
    "        if (covers(state.paddle_left)) {\n"
    "            steer(state.key_state);\n"
    "            return_ball(PADDLE_WIDTH + 1);\n"
    "        } else {\n"
    "            ++state.score_right;\n"
    "            scored = true;\n"
    "            reset_ball();\n"
    "        }\n"
    "    }\n"
)

FAULTS = [
    # -- the command line ------------------------------------------------
    Fault("args.absent-not-default",
          "if (argc <= 1) return DEFAULT_AI_ACCELERATION;",
          "if (argc <= 1) return DEFAULT_AI_ACCELERATION + 1;"),
    Fault("args.last-argument-read",
          "std::strtoll(argv[1],", "std::strtoll(argv[argc - 1],"),
    Fault("args.hex-and-octal-read",
          "nullptr, 10)", "nullptr, 0)"),
    Fault("args.zero-kept",
          "return acceleration == 0 ? DEFAULT_AI_ACCELERATION : acceleration;",
          "return acceleration;"),
    Fault("args.wraps-instead-of-saturating",
          "static_cast<int>(clamped<long long>(read, INT_MIN, INT_MAX))",
          "static_cast<int>(read)"),
    Fault("args.main-ignores-it",
          "state.ai_acceleration = acceleration_from_args(argc, argv);",
          "static_cast<void>(acceleration_from_args(argc, argv));"),

    # -- the serve ---------------------------------------------------------
    Fault("serve.off-centre-x",
          "    ball = {SERVE_X, SERVE_Y,", "    ball = {SERVE_X + 1, SERVE_Y,"),
    Fault("serve.four-magnitudes-across",
          "ball_vector_x = static_cast<float>(std::rand() % 5 + 1)",
          "ball_vector_x = static_cast<float>(std::rand() % 4 + 1)"),
    Fault("serve.step-a-quarter",
          "MAGNITUDE_STEP = 0.2f;", "MAGNITUDE_STEP = 0.25f;"),
    Fault("serve.magnitude-draws-swapped",
          "    ball_vector_x = static_cast<float>(std::rand() % 5 + 1) * MAGNITUDE_STEP;\n"
          "    ball_vector_y = static_cast<float>(std::rand() % 5 + 1) * MAGNITUDE_STEP;\n",
          "    ball_vector_y = static_cast<float>(std::rand() % 5 + 1) * MAGNITUDE_STEP;\n"
          "    ball_vector_x = static_cast<float>(std::rand() % 5 + 1) * MAGNITUDE_STEP;\n"),
    Fault("serve.sign-draws-swapped",
          "    if (std::rand() % 2 == 0) ball_vector_x = -ball_vector_x;\n"
          "    if (std::rand() % 2 == 0) ball_vector_y = -ball_vector_y;\n",
          "    if (std::rand() % 2 == 0) ball_vector_y = -ball_vector_y;\n"
          "    if (std::rand() % 2 == 0) ball_vector_x = -ball_vector_x;\n"),
    Fault("serve.odd-draw-sends-up",
          "if (std::rand() % 2 == 0) ball_vector_y", "if (std::rand() % 2 != 0) ball_vector_y"),
    Fault("serve.fifth-draw",
          "    ball_speed = SERVE_SPEED;\n}", "    std::rand();\n    ball_speed = SERVE_SPEED;\n}"),
    Fault("serve.speed-six",
          "    ball_speed = SERVE_SPEED;\n}", "    ball_speed = SERVE_SPEED + 1;\n}"),

    # -- the ball's flight -----------------------------------------------
    Fault("flight.floor-for-truncation",
          "std::trunc(moved)", "std::floor(moved)",
          equivalent="the two differ only below 0, where the clamp that follows makes 0 of either: "
                     "a negative position is a ball past the left edge or the top"),
    Fault("flight.rounds",
          "std::trunc(moved)", "std::round(moved)"),
    Fault("flight.single-precision",
          "ball_speed * static_cast<double>(component)", "ball_speed * component"),
    Fault("flight.serve-speed-always",
          "ball_speed * static_cast<double>(component)", "SERVE_SPEED * static_cast<double>(component)"),
    Fault("flight.right-edge-a-pixel-short",
          "flown(ball.x, ball_vector_x, BALL_X_MAX)", "flown(ball.x, ball_vector_x, BALL_X_MAX - 1)"),
    Fault("flight.bottom-a-pixel-short",
          "flown(ball.y, ball_vector_y, BALL_Y_MAX)", "flown(ball.y, ball_vector_y, BALL_Y_MAX - 1)"),
    Fault("flight.top-and-left-a-pixel-in",
          "clamped(std::trunc(moved), 0.0,", "clamped(std::trunc(moved), 1.0,"),
    Fault("flight.bottom-keeps-direction",
          "if (ball.y == BALL_Y_MAX) {\n        ball_vector_y = -ball_vector_y;\n",
          "if (ball.y == BALL_Y_MAX) {\n"),
    Fault("flight.bottom-keeps-speed",
          "if (ball.y == BALL_Y_MAX) {\n        ball_vector_y = -ball_vector_y;\n        ++ball_speed;\n",
          "if (ball.y == BALL_Y_MAX) {\n        ball_vector_y = -ball_vector_y;\n"),
    Fault("flight.top-keeps-direction",
          "if (ball.y == 0) {\n        ball_vector_y = -ball_vector_y;\n",
          "if (ball.y == 0) {\n"),
    Fault("flight.left-edge-rebounds",
          "    if (ball.y == 0) {", "    if (ball.x == 0) ball_vector_x = -ball_vector_x;\n    if (ball.y == 0) {"),

    # -- the player's paddle -------------------------------------------------
    Fault("paddle.up-release-ignored",
          "/* up   */ {KEY_UP, KEY_UP_THEN_DOWN, KEY_IDLE,", "/* up   */ {KEY_UP, KEY_UP_THEN_DOWN, KEY_UP,"),
    Fault("paddle.second-press-wins",
          "/* down */ {KEY_DOWN_THEN_UP,", "/* down */ {KEY_UP,"),
    Fault("paddle.no-hand-over-to-down",
          "/* u+d  */ {KEY_UP_THEN_DOWN, KEY_UP_THEN_DOWN, KEY_DOWN,",
          "/* u+d  */ {KEY_UP_THEN_DOWN, KEY_UP_THEN_DOWN, KEY_IDLE,"),
    Fault("paddle.up-goes-on-after-down-release",
          "KEY_UP_THEN_DOWN, KEY_DOWN, KEY_IDLE}", "KEY_UP_THEN_DOWN, KEY_DOWN, KEY_UP}"),
    Fault("paddle.releases-swapped",
          "key == SDLK_UP ? UP_RELEASED : DOWN_RELEASED", "key == SDLK_DOWN ? UP_RELEASED : DOWN_RELEASED"),
    Fault("paddle.any-key-presses-down",
          "    if (key == SDLK_DOWN) state.key_state", "    else state.key_state"),
    Fault("paddle.press-resets-step",
          "[state.key_state][DOWN_PRESSED];\n",
          "[state.key_state][DOWN_PRESSED];\n    state.hold_count = 0;\n"),
    Fault("paddle.release-keeps-step",
          "    state.hold_count = 0;\n}", "}"),
    Fault("paddle.idle-resets-step",
          "        state.paddle_left.y = static_cast<Sint16>(y > PADDLE_Y_MAX ? PADDLE_Y_MAX : y);\n    }\n",
          "        state.paddle_left.y = static_cast<Sint16>(y > PADDLE_Y_MAX ? PADDLE_Y_MAX : y);\n"
          "    } else {\n        state.hold_count = 0;\n    }\n",
          equivalent="the paddle comes to rest only by a release, which has already started the next step "
                     "afresh, or at the start, before any step"),
    Fault("paddle.up-step-never-grows",
          "state.paddle_left.y - (state.hold_count + 1)", "state.paddle_left.y - 2"),
    Fault("paddle.down-step-a-pixel-short",
          "state.paddle_left.y + (state.hold_count + 1)", "state.paddle_left.y + state.hold_count"),
    Fault("paddle.top-a-pixel-low",
          "y < 0 ? 0 : y", "y < 1 ? 1 : y"),
    Fault("paddle.bottom-a-pixel-high",
          "y > PADDLE_Y_MAX ? PADDLE_Y_MAX : y", "y > PADDLE_Y_MAX - 1 ? PADDLE_Y_MAX - 1 : y"),
    Fault("paddle.down-then-up-moves-up",
          "return key_state == KEY_UP || key_state == KEY_UP_THEN_DOWN;",
          "return key_state == KEY_UP || key_state == KEY_DOWN_THEN_UP;"),

    # -- the computer's paddle -----------------------------------------------
    Fault("computer.level-counts-as-higher",
          "PADDLE_HEIGHT / 2 > ball.y", "PADDLE_HEIGHT / 2 >= ball.y"),
    Fault("computer.aims-at-the-ball-bottom",
          "ball.y + BALL_SIZE / 2;", "ball.y + BALL_SIZE;"),
    Fault("computer.flees",
          "? std::int64_t{state.ai_velocity} - state.ai_acceleration\n"
          "                                      : std::int64_t{state.ai_velocity} + state.ai_acceleration;",
          "? std::int64_t{state.ai_velocity} + state.ai_acceleration\n"
          "                                      : std::int64_t{state.ai_velocity} - state.ai_acceleration;"),
    Fault("computer.bottom-keeps-velocity",
          "state.paddle_right.y = PADDLE_Y_MAX;\n        state.ai_velocity = 0;\n",
          "state.paddle_right.y = PADDLE_Y_MAX;\n"),
    Fault("computer.top-keeps-velocity",
          "state.paddle_right.y = 0;\n        state.ai_velocity = 0;\n",
          "state.paddle_right.y = 0;\n"),
    Fault("computer.landing-on-the-bottom-stops",
          "if (y > PADDLE_Y_MAX) {", "if (y >= PADDLE_Y_MAX) {"),
    Fault("computer.landing-on-the-top-stops",
          "} else if (y < 0) {", "} else if (y <= 0) {"),
    Fault("computer.velocity-in-32-bits",
          "? std::int64_t{state.ai_velocity} - state.ai_acceleration",
          "? std::int64_t{state.ai_velocity - state.ai_acceleration}"),
    Fault("computer.moves-by-the-old-velocity",
          "const std::int64_t y = state.paddle_right.y + velocity;",
          "const std::int64_t y = state.paddle_right.y + state.ai_velocity;"),
    Fault("computer.velocity-forgotten",
          "        state.ai_velocity = static_cast<int>(velocity);\n", ""),

    # -- contact and points --------------------------------------------------
    Fault("contact.top-touch-misses",
          "ball.y + BALL_SIZE >= paddle.y", "ball.y + BALL_SIZE > paddle.y"),
    Fault("contact.bottom-touch-misses",
          "ball.y <= paddle.y + PADDLE_HEIGHT", "ball.y < paddle.y + PADDLE_HEIGHT"),
    Fault("contact.right-edge-return-flush",
          "return_ball(BALL_X_MAX - PADDLE_WIDTH - 1);", "return_ball(BALL_X_MAX - PADDLE_WIDTH);"),
    Fault("contact.left-edge-return-two-clear",
          "return_ball(PADDLE_WIDTH + 1);", "return_ball(PADDLE_WIDTH + 2);"),
    Fault("contact.right-zone-return-a-pixel-clear",
          "return_ball(BALL_X_MAX - PADDLE_WIDTH);", "return_ball(BALL_X_MAX - PADDLE_WIDTH - 1);"),
    Fault("contact.left-zone-return-inside-the-paddle",
          "return_ball(PADDLE_WIDTH);", "return_ball(PADDLE_WIDTH - 1);"),
    Fault("contact.right-zone-from-621",
          "ball.x >= BALL_X_MAX - PADDLE_WIDTH &&", "ball.x > BALL_X_MAX - PADDLE_WIDTH &&"),
    Fault("contact.right-zone-to-628",
          "ball.x < BALL_X_MAX &&", "ball.x < BALL_X_MAX - 1 &&"),
    Fault("contact.left-zone-to-9",
          "ball.x <= PADDLE_WIDTH &&", "ball.x < PADDLE_WIDTH &&"),
    Fault("contact.left-zone-from-2",
          "ball.x >= 1 &&", "ball.x >= 2 &&"),
    Fault("contact.edges-after-zones",
          EDGE_TESTS, "", "    return scored;\n}", EDGE_TESTS + "    return scored;\n}",
          equivalent="no test's result is another's input: a return leaves the ball at 619, 620, 10 or 11 "
                     "and a serve at 315, none of them an edge column or inside the other side's zone, "
                     "so the order of the four tests cannot be seen"),
    Fault("contact.down-steer-sends-up",
          "if (moving_down(key_state) && ball_vector_y < 0)", "if (moving_down(key_state) && ball_vector_y > 0)"),
    Fault("contact.up-never-steers",
          "    if (moving_up(key_state) && ball_vector_y > 0) ball_vector_y = -ball_vector_y;\n", ""),
    Fault("contact.computer-steers",
          "            return_ball(BALL_X_MAX - PADDLE_WIDTH - 1);",
          "            steer(state.key_state);\n            return_ball(BALL_X_MAX - PADDLE_WIDTH - 1);"),
    Fault("contact.left-edge-never-steers",
          "            steer(state.key_state);\n            return_ball(PADDLE_WIDTH + 1);",
          "            return_ball(PADDLE_WIDTH + 1);"),
    Fault("contact.return-adds-two",
          "    ++ball_speed;\n    ball.x = new_x;", "    ball_speed += 2;\n    ball.x = new_x;"),
    Fault("contact.return-keeps-direction",
          "    ball_vector_x = -ball_vector_x;\n    ++ball_speed;\n    ball.x = new_x;",
          "    ++ball_speed;\n    ball.x = new_x;"),
    Fault("contact.right-edge-asks-the-left-paddle",
          "    if (ball.x == BALL_X_MAX) {\n        if (covers(state.paddle_right)) {",
          "    if (ball.x == BALL_X_MAX) {\n        if (covers(state.paddle_left)) {"),
    Fault("contact.left-zone-asks-the-right-paddle",
          "ball.x <= PADDLE_WIDTH && covers(state.paddle_left)",
          "ball.x <= PADDLE_WIDTH && covers(state.paddle_right)"),
    Fault("contact.right-miss-scores-for-the-computer",
          "++state.score_left;", "++state.score_right;"),
    Fault("contact.left-miss-scores-for-the-player",
          "++state.score_right;", "++state.score_left;"),
    Fault("contact.right-miss-unreported",
          "++state.score_left;\n            scored = true;\n", "++state.score_left;\n"),
    Fault("contact.left-miss-no-serve",
          "++state.score_right;\n            scored = true;\n            reset_ball();\n",
          "++state.score_right;\n            scored = true;\n"),

    # -- the caption ---------------------------------------------------------
    Fault("caption.no-colon",
          "\"SDL Vexa %d:%d\"", "\"SDL Vexa %d %d\""),
    Fault("caption.scores-swapped",
          "clamped(left, 0, CAPTION_SCORE_MAX),\n                  clamped(right, 0, CAPTION_SCORE_MAX)",
          "clamped(right, 0, CAPTION_SCORE_MAX),\n                  clamped(left, 0, CAPTION_SCORE_MAX)"),
    Fault("caption.player-shown-to-9998",
          "clamped(left, 0, CAPTION_SCORE_MAX)", "clamped(left, 0, CAPTION_SCORE_MAX - 1)"),
    Fault("caption.no-icon-title",
          "SDL_WM_SetCaption(caption, caption);", "SDL_WM_SetCaption(caption, nullptr);"),
    Fault("caption.no-window-title",
          "SDL_WM_SetCaption(caption, caption);", "SDL_WM_SetCaption(nullptr, caption);"),
    Fault("caption.not-after-a-point",
          "    if (game_tic(state)) update_scores(state.score_left, state.score_right);",
          "    game_tic(state);"),
    Fault("caption.every-frame",
          "    if (game_tic(state)) update_scores(state.score_left, state.score_right);",
          "    game_tic(state);\n    update_scores(state.score_left, state.score_right);"),

    # -- start-up ------------------------------------------------------------
    Fault("startup.init-without-video",
          "SDL_Init(SDL_INIT_VIDEO)", "SDL_Init(SDL_INIT_TIMER)"),
    Fault("startup.init-failure-ignored",
          "if (SDL_Init(SDL_INIT_VIDEO) != 0) {", "if (SDL_Init(SDL_INIT_VIDEO) > 0) {"),
    Fault("startup.init-line-reworded",
          "\"error: unable to initalize SDL: %s\\n\"", "\"error: unable to initialize SDL: %s\\n\""),
    Fault("startup.init-line-on-stderr",
          "std::printf(\"error: unable to initalize", "std::fprintf(stderr, \"error: unable to initalize"),
    Fault("startup.mode-line-reworded",
          "\"error: unable to set video mode: %s\\n\"", "\"error: unable to set the video mode: %s\\n\""),
    Fault("startup.mode-failure-silent",
          "    if (screen == nullptr) {\n"
          "        std::printf(\"error: unable to set video mode: %s\\n\", SDL_GetError());\n"
          "    }\n", ""),
    Fault("startup.window-too-wide",
          "SDL_SetVideoMode(FIELD_WIDTH,", "SDL_SetVideoMode(FIELD_WIDTH + 2,"),
    Fault("startup.true-colour",
          "FIELD_HEIGHT, 8,", "FIELD_HEIGHT, 32,"),
    Fault("startup.full-screen",
          "8, SDL_DOUBLEBUF)", "8, SDL_DOUBLEBUF | SDL_FULLSCREEN)"),
    Fault("startup.renderer-forced",
          "setenv(\"SDL_RENDER_DRIVER\", \"software\", 0);", "setenv(\"SDL_RENDER_DRIVER\", \"software\", 1);"),
    Fault("startup.no-caption-before-the-first-point",
          "    update_scores(state.score_left, state.score_right);\n    std::srand",
          "    std::srand"),
    Fault("startup.fixed-seed",
          "std::srand(static_cast<unsigned>(std::time(nullptr)));", "std::srand(1u);"),
    Fault("startup.seeded-after-the-serve",
          "    std::srand(static_cast<unsigned>(std::time(nullptr)));\n    reset_ball();\n",
          "    reset_ball();\n    std::srand(static_cast<unsigned>(std::time(nullptr)));\n"),
    Fault("startup.seeded-twice",
          "    reset_ball();\n    while",
          "    reset_ball();\n    std::srand(static_cast<unsigned>(std::time(nullptr)));\n    while"),
    Fault("startup.no-first-serve",
          "    reset_ball();\n    while", "    while"),

    # -- the events let into the queue ---------------------------------------
    Fault("events.all-let-in",
          "    ignore_unused_events();\n", "    static_cast<void>(&ignore_unused_events);\n"),
    Fault("events.ignored-before-sdl-starts",
          "    ignore_unused_events();\n", "",
          "    if (SDL_Init(SDL_INIT_VIDEO) != 0) {",
          "    ignore_unused_events();\n    if (SDL_Init(SDL_INIT_VIDEO) != 0) {"),
    Fault("events.motion-let-in",
          "type != SDL_QUIT) {", "type != SDL_QUIT && type != SDL_MOUSEMOTION) {"),
    Fault("events.key-releases-ignored",
          "type != SDL_KEYDOWN && type != SDL_KEYUP && type != SDL_QUIT",
          "type != SDL_KEYDOWN && type != SDL_QUIT"),
    Fault("events.user-events-let-in",
          "type < SDL_NUMEVENTS; ++type", "type < SDL_USEREVENT; ++type",
          equivalent="the kinds from SDL_USEREVENT on are a program's own, and neither the game nor SDL "
                     "posts one, so none ever waits in the queue"),

    Fault("events.joystick-axes-let-in",
          "type != SDL_QUIT) {", "type != SDL_QUIT && type != SDL_JOYAXISMOTION) {"),

    # -- the pad -------------------------------------------------------------
    Fault("pad.joystick-in-sdl-init",
          "SDL_Init(SDL_INIT_VIDEO)", "SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK)"),
    Fault("pad.joysticks-before-the-video",
          "    SDL_Surface *const screen = open_window();\n",
          "    open_pad();\n    SDL_Surface *const screen = open_window();\n",
          "        return 1;\n    }\n    open_pad();\n", "        return 1;\n    }\n"),
    Fault("pad.failure-said",
          "if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;",
          "if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {\n"
          "        std::printf(\"no joystick: %s\\n\", SDL_GetError());\n        return;\n    }"),
    Fault("pad.failure-ends-the-game",
          "if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;",
          "if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) std::exit(EXIT_FAILURE);"),
    Fault("pad.never-opened",
          "    open_pad();\n", ""),
    Fault("pad.last-pad-taken",
          "for (int index = 0; index < SDL_NumJoysticks(); ++index) {",
          "for (int index = SDL_NumJoysticks() - 1; index >= 0; --index) {"),
    Fault("pad.no-other-tried",
          "if (SDL_Joystick *const found = SDL_JoystickOpen(index)) return found;",
          "return SDL_JoystickOpen(index);"),
    Fault("pad.wrong-hat-bit",
          "(hat & SDL_HAT_DOWN) != 0", "(hat & SDL_HAT_RIGHT) != 0"),
    Fault("pad.hat-read-whole",
          "(hat & SDL_HAT_UP) != 0", "hat == SDL_HAT_UP"),
    Fault("pad.release-lost",
          "    if (held_up && !up) let_go_arrow(state, FROM_PAD, SDLK_UP);\n", ""),
    Fault("pad.dead-zone-without-hysteresis",
          "return held ? travel >= STICK_RELEASE : travel >= STICK_PRESS;",
          "return held ? travel >= STICK_PRESS : travel >= STICK_PRESS;"),
    Fault("pad.dead-zone-a-quarter",
          "return held ? travel >= STICK_RELEASE : travel >= STICK_PRESS;",
          "return held ? travel >= STICK_RELEASE : travel >= STICK_RELEASE;"),
    Fault("pad.stick-upside-down",
          "    state.stick_up = stick_holds(state.stick_up, -pad.stick_y);\n"
          "    state.stick_down = stick_holds(state.stick_down, pad.stick_y);\n",
          "    state.stick_up = stick_holds(state.stick_up, pad.stick_y);\n"
          "    state.stick_down = stick_holds(state.stick_down, -pad.stick_y);\n"),
    Fault("pad.stick-x-read",
          "SDL_JoystickGetAxis(pad, 1)", "SDL_JoystickGetAxis(pad, 0)"),
    Fault("pad.no-joystick-update",
          "    SDL_JoystickUpdate();\n", ""),
    Fault("pad.buttons-read-beside-a-hat",
          "pad_dpad_buttons = SDL_JoystickNumHats(pad) == 0 && ", "pad_dpad_buttons = "),
    Fault("pad.buttons-never-read",
          "    if (pad_dpad_buttons) {\n", "    if (false) {\n"),
    Fault("pad.buttons-read-on-classic-sdl",
          "SDL_JoystickNumButtons(pad) > 12 && sdl12_compat;", "SDL_JoystickNumButtons(pad) > 12;"),
    Fault("pad.loss-never-read",
          "if (pad_loss_traced && pad_lost_since_update()) return reading;",
          "static_cast<void>(pad_loss_traced && pad_lost_since_update());"),
    Fault("pad.loss-unseen-on-linux",
          "return errno == ENODEV || (", "return ("),
    Fault("pad.loss-unseen-on-windows",
          "    const char *const error = SDL_GetError();\n"
          "    return errno == ENODEV || (error != nullptr && error[0] != '\\0');",
          "    return errno == ENODEV;"),
    Fault("pad.lost-on-any-errno-but-eagain",
          "return errno == ENODEV || (", "return errno != EAGAIN || ("),
    Fault("pad.loss-kept-once-answering",
          "    SDL_ClearError();\n    errno = 0;\n", "    errno = 0;\n"),
    Fault("pad.other-source-ignored-on-release",
          "    if (by == nullptr || (*by & ~source) == 0) release_key(state, key);\n",
          "    release_key(state, key);\n"),
    Fault("pad.other-source-ignored-on-press",
          "    if (by == nullptr || (*by & ~source) == 0) press_key(state, key);\n",
          "    press_key(state, key);\n"),
    Fault("pad.keys-swallowed-by-their-own-hold",
          "(*by & ~source) == 0) press_key", "*by == 0) press_key"),
    Fault("pad.bare-key-release-dropped",
          "(*by & ~source) == 0) release_key", "(*by & source) != 0) release_key"),

    # -- the frame loop ------------------------------------------------------
    Fault("loop.drains-the-queue",
          "screen) {\n    if (!take_event(state)) return false;\n",
          "screen) {\n    do {\n        if (!take_event(state)) return false;\n"
          "    } while (SDL_PollEvent(nullptr) == 1);\n"),
    Fault("loop.escape-quits-not-q",
          "sym == SDLK_q) return false;", "sym == SDLK_ESCAPE) return false;"),
    Fault("loop.closing-ignored",
          "    case SDL_QUIT:\n        return false;\n", "    case SDL_QUIT:\n        break;\n"),
    Fault("loop.release-read-as-press",
          "    case SDL_KEYUP:\n        let_go_arrow(", "    case SDL_KEYUP:\n        hold_arrow("),
    Fault("loop.any-other-event-quits",
          "    default:\n        break;\n    }\n    return true;", "    default:\n        return false;\n    }\n    return true;"),
    Fault("loop.quitting-frame-still-runs",
          "    if (!take_event(state)) return false;\n"
          "    take_pad(state);\n"
          "    if (game_tic(state)) update_scores(state.score_left, state.score_right);\n"
          "    draw_frame(state, screen);\n"
          "    return true;",
          "    const bool go_on = take_event(state);\n"
          "    take_pad(state);\n"
          "    if (game_tic(state)) update_scores(state.score_left, state.score_right);\n"
          "    draw_frame(state, screen);\n"
          "    return go_on;"),
    Fault("loop.drawn-before-the-rules",
          "    if (game_tic(state)) update_scores(state.score_left, state.score_right);\n"
          "    draw_frame(state, screen);\n",
          "    draw_frame(state, screen);\n"
          "    if (game_tic(state)) update_scores(state.score_left, state.score_right);\n"),
    Fault("loop.paddle-steps-swapped",
          "    player_paddle_step(state);\n    computer_paddle_step(state);\n",
          "    computer_paddle_step(state);\n    player_paddle_step(state);\n",
          equivalent="the two steps share no state: the player's reads the keys and moves the left paddle, "
                     "the computer's reads the ball and moves the right one"),
    Fault("loop.computer-aims-after-the-flight",
          "    computer_paddle_step(state);\n    ball_flight_step();\n",
          "    ball_flight_step();\n    computer_paddle_step(state);\n"),
    Fault("loop.contact-before-the-flight",
          "    ball_flight_step();\n    return paddle_contact_step(state);",
          "    const bool scored = paddle_contact_step(state);\n    ball_flight_step();\n    return scored;"),
    Fault("loop.field-cleared-last",
          "    fill(screen, state.field, BLACK);\n"
          "    fill(screen, state.paddle_left, WHITE);\n"
          "    fill(screen, state.paddle_right, WHITE);\n"
          "    fill(screen, ball, WHITE);\n",
          "    fill(screen, state.paddle_left, WHITE);\n"
          "    fill(screen, state.paddle_right, WHITE);\n"
          "    fill(screen, ball, WHITE);\n"
          "    fill(screen, state.field, BLACK);\n"),
    Fault("loop.white-a-shade-off",
          "constexpr Uint32 WHITE = 0xFFFFFF;", "constexpr Uint32 WHITE = 0xFFFFFE;"),
    Fault("loop.computer-paddle-undrawn",
          "    fill(screen, state.paddle_right, WHITE);\n", ""),
    Fault("loop.no-flip",
          "    SDL_Flip(screen);\n", ""),
    Fault("loop.delay-halved",
          "SDL_Delay(FRAME_DELAY_MS)", "SDL_Delay(FRAME_DELAY_MS / 2)"),

    # -- the ways the game ends ----------------------------------------------
    Fault("ending.quit-status-1",
          "std::exit(EXIT_SUCCESS);", "std::exit(EXIT_FAILURE);"),
    Fault("ending.failure-status-0",
          "        SDL_Quit();\n        return 1;", "        SDL_Quit();\n        return 0;"),
    Fault("ending.failure-leaves-sdl-up",
          "        SDL_Quit();\n        return 1;", "        return 1;"),
    Fault("ending.quit-leaves-sdl-up",
          "    SDL_Quit();\n    std::exit(EXIT_SUCCESS);", "    std::exit(EXIT_SUCCESS);"),
    Fault("ending.sdl-shut-down-at-exit",
          "    update_scores(state.score_left, state.score_right);\n    std::srand",
          "    std::atexit(SDL_Quit);\n    update_scores(state.score_left, state.score_right);\n    std::srand",
          "    SDL_Quit();\n    std::exit(EXIT_SUCCESS);", "    std::exit(EXIT_SUCCESS);"),
    Fault("ending.returns-from-main",
          "std::exit(EXIT_SUCCESS);", "return EXIT_SUCCESS;"),

    # -- the folders the scripts and the harness empty or write into ---------
    # Each puts back what a script did before it asked scripts/project-folder
    # or before the rule was the mark alone: a folder taken by a guess from
    # the names in it, through a link, or a name given to a command as an
    # option.
    Fault("folders.every-folder-taken-as-the-projects",
          '    [ -z "$listing" ]\n}', '    return 0\n}', file="scripts/project-folder"),
    Fault("folders.hidden-files-left-out",
          'listing=$(ls -A -- "$path"', 'listing=$(ls -- "$path"', file="scripts/project-folder"),
    Fault("folders.link-to-a-file-taken-for-the-mark",
          '    [ -f "$path/$1" ] && [ ! -L "$path/$1" ]', '    [ -e "$path/$1" ] || [ -L "$path/$1" ]',
          file="scripts/project-folder"),
    Fault("folders.folder-that-is-a-link-taken-as-absent",
          '    [ -e "$path" ] || [ -L "$path" ] || return 0', '    [ -e "$path" ] && [ ! -L "$path" ] || return 0',
          file="scripts/project-folder"),
    Fault("folders.emptying-follows-links",
          'find "$path/" -mindepth 1 -maxdepth 1 -exec', 'find -L "$path/" -mindepth 1 -depth -exec',
          file="scripts/project-folder"),
    Fault("folders.name-taken-as-an-option",
          '*) path=./$folder ;;', '*) path=$folder ;;', file="scripts/project-folder"),
    Fault("folders.removal-command-unquoted",
          '(rm -r -- $(quoted "$folder"))', '(rm -r -- $folder)', file="scripts/project-folder"),
    # Under the tree's build/: `..` of the tree itself is inject's work
    # folder, marked as the project's, which the fault would empty.
    Fault("folders.build-deb-folder-from-the-tree",
          "*) build=$(pwd)/$1 ;;", "*) build=$root/build/$1 ;;", file="packaging/build-deb"),
    Fault("folders.build-deb-takes-a-cmake-cache-for-the-mark",
          '"the build folder given to packaging/build-deb"',
          '"the build folder given to packaging/build-deb" CMakeCache.txt',
          file="packaging/build-deb"),
    Fault("folders.build-deb-removes-any-folder",
          'sh "$root/scripts/project-folder" fresh "$build"', 'rm -rf "$build"; echo', file="packaging/build-deb"),
    Fault("folders.windows-sdl-removes-any-folder",
          'sh "$root/scripts/project-folder" fresh "$sdl_name"', 'rm -rf "$sdl"; echo', file="scripts/windows"),
    Fault("folders.make-zip-removes-any-folder",
          'sh "$root/scripts/project-folder" fresh "$folder_name"',
          'rm -rf "$folder"; mkdir -p "$folder"; echo', file="windows/make-zip"),
    Fault("folders.make-zip-takes-the-games-names-for-the-mark",
          '"the FOLDER given to windows/make-zip"', '"the FOLDER given to windows/make-zip" README.txt',
          file="windows/make-zip"),
    Fault("folders.make-zip-names-taken-as-options",
          "*) printf '%s\\n' \"$(pwd)/$1\" ;;", "*) printf '%s\\n' \"$1\" ;;", file="windows/make-zip"),
    Fault("folders.make-zip-removes-any-zip",
          'if [ -e "$zip" ] || [ -L "$zip" ]; then', "if false; then", file="windows/make-zip"),
    Fault("folders.wine-prefix-removes-any-folder",
          "    folders.check(folder, what, WINE_MADE_FILE)\n", "",
          "    folders.fresh(folder, what)\n", "    shutil.rmtree(folder, ignore_errors=True)\n",
          file="tests/harness/providers.py"),
    Fault("folders.classic-sdl-takes-its-reason-for-the-mark",
          'unpacked into ({CLASSIC_FOLDER_VARIABLE})")',
          'unpacked into ({CLASSIC_FOLDER_VARIABLE})", UNAVAILABLE_FILE)',
          file="tests/harness/providers.py"),
    Fault("folders.classic-sdl-fetched-into-any-folder",
          "    folders.claim(folder, f\"the folder classic SDL", "    (folder, f\"the folder classic SDL",
          file="tests/harness/providers.py"),
    Fault("folders.windows-sdl-built-in-a-path-with-a-space",
          '    *[[:space:]]*)\n', '    "")\n', file="scripts/windows"),
    Fault("folders.firefox-driver-installs-into-any-folder",
          'sh "$here/../../../scripts/project-folder" fresh "$1"', 'mkdir -p -- "$1"; echo',
          file="tests/harness/firefox-driver/install"),
    Fault("folders.wine-games-beside-the-prefix",
          "games = os.path.join(shared, WINE_GAMES_FOLDER)", "games = os.path.dirname(shared)",
          file="tests/harness/providers.py"),
    Fault("folders.release-removes-any-folder",
          'sh "$root/scripts/project-folder" fresh "$out"', 'rm -rf "$out"; mkdir -p "$out"; echo',
          file="scripts/release"),
    # -- the release: what it is made of, and its source tarball -------------
    Fault("release.uncommitted-changes-released",
          'if [ -n "$changes" ]; then', "if false; then", file="scripts/release"),
    Fault("release.version-without-changelog-entry",
          'if [ "$entry" != "$version" ]; then', "if false; then", file="scripts/release"),
    Fault("release.no-checkout-left-to-git",
          "HEAD 2>/dev/null); then", "HEAD 2>/dev/null || :); then", file="scripts/release"),
    Fault("release.tarball-dated-by-git",
          ' --mtime="@$seconds"', "", file="scripts/source-tarball"),
    Fault("release.tarball-in-the-folders-order",
          "tar -C \"$work\" --sort=name ", "tar -C \"$work\" ", file="scripts/source-tarball"),
    Fault("release.tarball-group-writable",
          "git -C \"$root\" -c tar.umask=0022 archive", "git -C \"$root\" archive", file="scripts/source-tarball"),
    Fault("release.tarball-ignores-source-date-epoch",
          "seconds=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l \"$root/packaging/changelog\" -S Timestamp)}",
          "seconds=$(dpkg-parsechangelog -l \"$root/packaging/changelog\" -S Timestamp)", file="scripts/source-tarball"),
    # -- installing: nothing the user installed is taken away ---------------
    Fault("packages.removing-plan-carried-out",
          'if [ -n "$removed" ]; then', "if false; then", file="scripts/ensure-packages"),
    Fault("packages.removals-allowed",
          " --no-install-recommends --no-remove $missing", " --no-install-recommends $missing",
          file="scripts/ensure-packages"),
    Fault("packages.classic-sdl-swapped-for-the-tests",
          'if [ "$sdl" = sdl12-compat ] && [ -n "$classic" ]; then', "if false; then",
          file="scripts/ensure-packages"),
    Fault("packages.play-wants-sdl12-compat-over-classic",
          "@sdl-dev) any_sdl=yes ;;", "@sdl-dev) compat_sdl=yes ;;", file="scripts/ensure-packages"),
    # -- a kept work folder of this tool's, and classic SDL fetched into it --
    Fault("inject.copy-follows-links",
          "    links = remove_links(dest)\n", "    links = []\n", file="tests/faults/inject"),
    Fault("inject.copy-removes-what-the-suite-fetched",
          "\n            and not os.path.exists(os.path.join(folder, name, folders.MARK))]", "]",
          file="tests/faults/inject"),
    Fault("classic.emptied-tree-taken-as-anothers-fetch",
          "        if not _holds_classic(classic_library_folder(folder)):\n", "        if False:\n",
          file="tests/harness/providers.py"),
    Fault("classic.any-library-there-taken-as-classic",
          "    if not _holds_classic(library):\n", "    if not os.path.exists(os.path.join(library, SONAME)):\n",
          file="tests/harness/providers.py"),
    # -- the guides: what the docs check finds by itself ---------------------
    Fault("docs.measured-figure-outside-the-cost-guide",
          "longer to end a game (below; `ENDING_TIME` is what the tests allow it).",
          "some 4 s longer to end a game (below).", file="docs/windows.md"),
    Fault("docs.test-name-no-build-lists",
          "`window.sdl12-compat.Appearance`", "`window.Appearance`", file="docs/layout.md"),
    # -- where a fresh system and scripts/windows take Debian from ------------
    Fault("archive.backports-taken",
          '($2 == own || $2 == own "-updates" || $2 == own "-security")', '($2 ~ "^" own)',
          file="scripts/debian-archive"),
    Fault("archive.security-left-out",
          ' || $2 == own "-security")', ")", file="scripts/debian-archive"),
    Fault("archive.archive-outside-debian-taken",
          'NF == 4 && $4 == "Debian" && ', "", file="scripts/debian-archive"),
    Fault("archive.suite-as-the-sources-spell-it",
          "'$(SITE) $(CODENAME) $(COMPONENT) $(ORIGIN)'", "'$(SITE) $(RELEASE) $(COMPONENT) $(ORIGIN)'",
          file="scripts/debian-archive"),
    Fault("archive.not-moved-to-the-release",
          '        sub("^" own, release, $2)\n', "", file="scripts/debian-archive"),
    Fault("archive.lists-not-fetched-first",
          'if [ -z "$found" ]; then', "if false; then", file="scripts/debian-archive"),
]


# -- the web page ------------------------------------------------------------
PAGE = "web/index.html"
WORKER = "web/service-worker.js.in"

WEB_FAULTS = [
    # -- the game's web-only code --------------------------------------------
    Fault("web.colours.as-on-the-desktop",
          "    const Uint32 BLACK = SDL_MapRGB(screen->format, 0, 0, 0);\n"
          "    const Uint32 WHITE = SDL_MapRGB(screen->format, 255, 255, 255);\n",
          "    const Uint32 BLACK = 0;\n"
          "    const Uint32 WHITE = 0xFFFFFF;\n"),
    Fault("web.colours.field-transparent",
          "const Uint32 BLACK = SDL_MapRGB(screen->format, 0, 0, 0);", "const Uint32 BLACK = 0;"),
    Fault("web.colours.white-grey",
          "SDL_MapRGB(screen->format, 255, 255, 255)", "SDL_MapRGB(screen->format, 254, 254, 254)"),
    Fault("web.pace.a-plain-wait-after-each-frame",
          "    static Uint32 due = 0;\n"
          "    const Uint32 now = SDL_GetTicks();\n"
          "    due += FRAME_DELAY_MS;\n"
          "    if (due == FRAME_DELAY_MS || static_cast<Sint32>(now - due) >= 0 ||\n"
          "        static_cast<Sint32>(due - now) > static_cast<Sint32>(FRAME_DELAY_MS)) {\n"
          "        due = now + FRAME_DELAY_MS;\n"
          "    }\n"
          "    SDL_Delay(due - now);\n",
          "    SDL_Delay(FRAME_DELAY_MS);\n"),
    Fault("web.pace.missed-frames-run-back-to-back",
          "if (due == FRAME_DELAY_MS || static_cast<Sint32>(now - due) >= 0 ||",
          "if (due == FRAME_DELAY_MS ||",
          "    SDL_Delay(due - now);\n",
          "    SDL_Delay(static_cast<Sint32>(due - now) > 0 ? due - now : 0);\n"),
    Fault("web.hidden.plays-on",
          "{ return document.hidden ? 1 : 0; }", "{ return 0; }"),
    Fault("web.hidden.events-left-queued",
          "        while (SDL_PollEvent(nullptr) == 1) {\n"
          "            if (!take_event(state)) return false;\n"
          "        }\n", ""),
    Fault("web.hidden.queued-press-kept",
          "        let_go_arrow(state, FROM_KEYS, SDLK_UP);\n"
          "        let_go_arrow(state, FROM_KEYS, SDLK_DOWN);\n", "",
          equivalent="emscripten's SDL queues a release of every key it counts as held as the page goes, "
                     "behind any press still queued, and the page no press while hidden: the two lines "
                     "keep the paddle still under an SDL that would not"),

    # -- the page: keys and the canvas ---------------------------------------
    Fault("web.page.arrows-scroll",
          "if (/^Arrow/.test(event.key)) event.preventDefault();", "/^Arrow/.test(event.key);",
          file=PAGE),
    Fault("web.page.keyless-keydown-throws",
          "if (/^Arrow/.test(event.key)) event.preventDefault();",
          "if (event.key.indexOf(\"Arrow\") === 0) event.preventDefault();", file=PAGE),
    Fault("web.page.mouse-reaches-the-canvas",
          "\"mousedown\", \"mouseup\", \"mousemove\",", "\"mousedown\", \"mouseup\",", file=PAGE),
    Fault("web.page.finger-reaches-the-canvas",
          "\"touchstart\", \"touchmove\", \"touchend\"]", "\"touchstart\", \"touchend\"]", file=PAGE),
    Fault("web.page.button-touch-left-to-the-browser",
          "(event.target === canvas || controls.contains(event.target))", "event.target === canvas",
          file=PAGE),
    Fault("web.page.field-touch-left-to-the-browser",
          "(event.target === canvas || controls.contains(event.target))", "controls.contains(event.target)",
          file=PAGE),

    # -- the page: the buttons -----------------------------------------------
    Fault("web.page.up-sends-down",
          'data-key="ArrowUp" data-code="38"', 'data-key="ArrowUp" data-code="40"', file=PAGE),
    Fault("web.page.no-key-code",
          'if (event.keyCode !== code) Object.defineProperty(event, "keyCode", { value: code });\n', "",
          file=PAGE,
          equivalent="Chromium, the tests' browser, takes keyCode from the event's initialiser; the line is "
                     "for a browser that does not"),
    Fault("web.page.a-press-for-every-finger",
          "if (key && held[key]++ === 0) {", "if (key && ++held[key]) {", file=PAGE),
    Fault("web.page.a-release-for-every-finger",
          "if (was && --held[was] === 0) {", "if (was && held[was]-- > 0) {", file=PAGE),
    Fault("web.page.a-move-within-a-button-presses-again",
          "    if (was === key) return;\n", "", file=PAGE),
    Fault("web.page.pointer-not-captured",
          "    controls.setPointerCapture(event.pointerId);\n", "", file=PAGE),
    Fault("web.page.mouse-not-captured",
          "    controls.setPointerCapture(event.pointerId);\n",
          '    if (event.pointerType !== "mouse") controls.setPointerCapture(event.pointerId);\n', file=PAGE),
    Fault("web.page.capture-end-no-release",
          "  controls.addEventListener(\"lostpointercapture\", function (event) {\n"
          "    place(event.pointerId, undefined);\n", 
          "  controls.addEventListener(\"lostpointercapture\", function (event) {\n", file=PAGE),
    Fault("web.page.slid-off-pointer-forgotten",
          "    } else {\n      place(event.pointerId, under(event));\n",
          "    } else {\n      place(event.pointerId, under(event) || undefined);\n", file=PAGE),
    Fault("web.page.press-between-the-buttons-unfollowed",
          'if (event.pointerType === "mouse" && event.button !== 0) return;',
          'if ((event.pointerType === "mouse" && event.button !== 0) || !under(event)) return;', file=PAGE),
    Fault("web.page.any-mouse-button-presses",
          '    if (event.pointerType === "mouse" && event.button !== 0) return;\n', "", file=PAGE),
    Fault("web.page.middle-button-presses",
          'if (event.pointerType === "mouse" && event.button !== 0) return;',
          'if (event.pointerType === "mouse" && event.button === 2) return;', file=PAGE),
    Fault("web.page.chord-holds",
          'if (event.pointerType === "mouse" && !(event.buttons & 1)) {', "if (false) {", file=PAGE),
    Fault("web.page.pressed-look-stays",
          '      buttons[was].classList.remove("held");\n', "", file=PAGE),
    Fault("web.page.pressed-look-never",
          '      buttons[key].classList.add("held");\n', "", file=PAGE),

    # -- the page: hidden, blurred -------------------------------------------
    Fault("web.page.hidden-holds-on",
          "if (document.hidden) letGo();", "if (false) letGo();", file=PAGE),
    Fault("web.page.blur-holds-on",
          'addEventListener("blur", letGo);', "", file=PAGE),
    Fault("web.page.let-go-forgets-the-count",
          "Object.keys(fingers).forEach(function (id) { place(id, undefined); });",
          "Object.keys(held).forEach(function (key) { if (held[key]) send(\"keyup\", key); });"
          " fingers = {};", file=PAGE),

    # -- the page: its layout and gestures -----------------------------------
    Fault("web.page.zoomable",
          ", maximum-scale=1, user-scalable=no", "", file=PAGE),
    Fault("web.page.field-takes-gestures",
          "aspect-ratio: 4 / 3; touch-action: none;", "aspect-ratio: 4 / 3;", file=PAGE,
          equivalent="the page also cancels every touchstart on the field, which lets the browser start "
                     "no gesture there either"),
    Fault("web.page.column-summed-short",
          "--help-lines: 2;", "--help-lines: 0;", file=PAGE),
    Fault("web.page.buttons-a-third-taller",
          "--button: 4.5em;", "--button: 6em;", file=PAGE),
    Fault("web.page.side-column-narrow",
          "--beside: 9em;", "--beside: 2em;", file=PAGE),
    Fault("web.page.help-for-the-keyboard-only",
          "var text = touch.matches", "var text = false", file=PAGE),
    Fault("web.page.score-not-shown",
          "score.textContent = document.title;", "score.textContent = score.textContent;", file=PAGE),

    # -- the page: the argument and the ways it ends -------------------------
    Fault("web.page.argument-not-decoded",
          "  try { argument = decodeURIComponent(argument); } catch (malformed) { /* taken as it stands */ }\n",
          "", file=PAGE),
    Fault("web.page.argument-dropped",
          "arguments: argument ? [argument] : [],", "arguments: [],", file=PAGE),
    Fault("web.page.end-unsaid",
          'if (code === 0) say("The game has ended.", "Play a new game");', "if (code === 0) {}", file=PAGE),
    Fault("web.page.load-failure-unsaid",
          '    say("The game could not load: " + event.reason, "Try again");\n', "", file=PAGE),
    Fault("web.page.disk-unsaid",
          'say("The game could not load: a browser loads it only from a web server, not from the disk.");',
          "", file=PAGE),

    # -- the pad in the page -------------------------------------------------
    Fault("web.pad.joystick-update-queues",
          "    if (pad_layout_known(SDL_JoystickIndex(pad)) != 0) {\n",
          "    SDL_JoystickUpdate();\n    if (pad_layout_known(SDL_JoystickIndex(pad)) != 0) {\n"),
    Fault("web.pad.layout-not-asked",
          "if (pad_layout_known(SDL_JoystickIndex(pad)) != 0) {", "if (true) {"),
    Fault("web.pad.d-pad-upside-down",
          "reading.up = SDL_JoystickGetButton(pad, 12) != 0;\n"
          "        reading.down = SDL_JoystickGetButton(pad, 13) != 0;",
          "reading.up = SDL_JoystickGetButton(pad, 13) != 0;\n"
          "        reading.down = SDL_JoystickGetButton(pad, 12) != 0;"),
    Fault("web.pad.gone-pad-kept",
          "if (pad != nullptr && SDL_JoystickNumButtons(pad) == 0 && SDL_JoystickNumAxes(pad) == 0) {",
          "if (false) {"),
    Fault("web.pad.looked-for-at-start-only",
          "    if (pad == nullptr && pads_started && pads_announced() != 0) take_first_pad();\n", ""),
    Fault("web.pad.looked-for-in-every-frame",
          "pads_started && pads_announced() != 0", "pads_started"),
    Fault("web.pad.arrival-unheard",
          "announced[event.gamepad.index] = true;", ""),
    Fault("web.pad.leaving-unheard",
          "delete announced[event.gamepad.index];", ""),
    Fault("web.pad.leaving-forgets-every-pad",
          "delete announced[event.gamepad.index];", "for (var index in announced) delete announced[index];"),
    Fault("web.pad.events-let-in",
          "    SDL_JoystickEventState(SDL_IGNORE);\n", "    SDL_JoystickEventState(SDL_ENABLE);\n",
          equivalent="emscripten's SDL (3.1.6) does not start the joystick in SDL_InitSubSystem, and its SDL_PollEvent "
                     "reads pads only for an SDL_Init given the joystick: no joystick event is queued either way"),
    Fault("web.page.pads-forbidden-stop-the-game",
          "  } catch (forbidden) {\n    navigator.getGamepads = function () { return []; };\n  }\n",
          "  } catch (forbidden) {\n  }\n", file=PAGE),
    Fault("web.page.pad-never-named",
          "    if (pad) {\n      text =", "    if (false) {\n      text =", file=PAGE),
    Fault("web.page.pad-arrival-unheard",
          '  addEventListener("gamepadconnected", help);\n', "", file=PAGE),
    Fault("web.page.pad-leaving-unheard",
          '  addEventListener("gamepaddisconnected", help);\n', "", file=PAGE),
    Fault("web.page.pads-asked-for-twice-a-second",
          '  addEventListener("gamepadconnected", help);\n',
          '  addEventListener("gamepadconnected", help);\n  setInterval(help, 500);\n', file=PAGE),
    Fault("web.page.every-pad-standard",
          'pad.mapping === "standard" ?', "true ?", file=PAGE),

    # -- the page's worker ---------------------------------------------------
    Fault("web.worker.never-registered",
          'if ("serviceWorker" in navigator && /^https?:$/.test(location.protocol)) {', "if (false) {",
          file=PAGE),
    Fault("web.worker.refusal-said",
          ".catch(function () { /* as without one */ })", "", file=PAGE),
    Fault("web.worker.network-first",
          "return response || fetch(event.request);", "return fetch(event.request);", file=WORKER),
    Fault("web.worker.argument-misses-the-cache",
          'var path = request.url.split("?")[0];', "var path = request.url;", file=WORKER),
    Fault("web.worker.folder-misses-the-cache",
          'var name = path.slice(SCOPE.length) || "index.html";', "var name = path.slice(SCOPE.length);",
          file=WORKER),
    Fault("web.worker.cache-not-named-after-the-folder",
          'var OURS = "sdl-vexa " + SCOPE + " ";', 'var OURS = "sdl-vexa ";', file=WORKER),
    Fault("web.worker.old-cache-kept",
          ".map(function (name) { return caches.delete(name); })", ".map(function (name) { return name; })",
          file=WORKER),
    Fault("web.worker.other-copies-caches-removed",
          "return name.indexOf(OURS) === 0 && name !== CACHE;", "return name !== CACHE;", file=WORKER),
    Fault("web.worker.http-cache-trusted",
          'return new Request(name, { cache: "no-cache" });', "return name;", file=WORKER),

    # -- the page's zip ------------------------------------------------------
    Fault("web.zip.under-a-folder",
          '(cd "$folder" && TZ=UTC0 zip -q -X -D -9 "$zip" $names)',
          '(cd "$folder/.." && TZ=UTC0 zip -q -X -D -9 "$zip" $(for name in $names; do echo "${folder##*/}/$name"; done))',
          file="web/make-zip"),
    Fault("web.zip.without-the-worker",
          "    ${page_files} ${worker}\n  DEPENDS", "    ${page_files}\n  DEPENDS", file="web/CMakeLists.txt"),
    Fault("web.zip.dated-by-the-clock",
          ' && touch -d "@$seconds" $names)', ")", file="web/make-zip"),
]
