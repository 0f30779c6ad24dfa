// sdl-vexa: a bat-and-ball game for one player against the computer.
#include "sdl-vexa.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

SDL_Rect ball = {SERVE_X, SERVE_Y, BALL_SIZE, BALL_SIZE};
float ball_vector_x = 0.0f;
float ball_vector_y = 0.0f;
int ball_speed = SERVE_SPEED;

namespace {

// The single-precision step between the five serve magnitudes. The products
// lie slightly above 0.2, 0.4, 0.6 and 0.8, which the flight relies on.
constexpr float MAGNITUDE_STEP = 0.2f;

// New key_state for each state and arrow-key event.
enum key_event { UP_PRESSED, DOWN_PRESSED, UP_RELEASED, DOWN_RELEASED };
constexpr int key_transitions[5][4] = {
    //            up pressed  down pressed  up released  down released
    /* idle */ {KEY_UP, KEY_DOWN, KEY_IDLE, KEY_IDLE},
    /* up   */ {KEY_UP, KEY_UP_THEN_DOWN, KEY_IDLE, KEY_IDLE},
    /* down */ {KEY_DOWN_THEN_UP, KEY_DOWN, KEY_IDLE, KEY_IDLE},
    /* u+d  */ {KEY_UP_THEN_DOWN, KEY_UP_THEN_DOWN, KEY_DOWN, KEY_IDLE},
    /* d+u  */ {KEY_DOWN_THEN_UP, KEY_DOWN_THEN_UP, KEY_IDLE, KEY_UP},
};

bool moving_up(int key_state) { return key_state == KEY_UP || key_state == KEY_UP_THEN_DOWN; }
bool moving_down(int key_state) { return key_state == KEY_DOWN || key_state == KEY_DOWN_THEN_UP; }

template <typename T>
T clamped(T value, T low, T high) {
    if (value > high) return high;
    if (value < low) return low;
    return value;
}

// Whole pixels only: the flight keeps no fraction from frame to frame.
// Clamping before the conversion gives the same pixel as converting first,
// and keeps any value the double may hold inside the int range.
Sint16 flown(Sint16 position, float component, int limit) {
    const double moved = position + ball_speed * static_cast<double>(component);
    return static_cast<Sint16>(clamped(std::trunc(moved), 0.0, static_cast<double>(limit)));
}

// Top and bottom of the ball and of the paddle overlap or touch.
bool covers(const SDL_Rect &paddle) {
    return ball.y + BALL_SIZE >= paddle.y && ball.y <= paddle.y + PADDLE_HEIGHT;
}

// The player's paddle sends the ball off in the direction it is moving.
void steer(int key_state) {
    if (moving_down(key_state) && ball_vector_y < 0) ball_vector_y = -ball_vector_y;
    if (moving_up(key_state) && ball_vector_y > 0) ball_vector_y = -ball_vector_y;
}

void return_ball(Sint16 new_x) {
    ball_vector_x = -ball_vector_x;
    ++ball_speed;
    ball.x = new_x;
}

}  // namespace

// ---------------------------------------------------------------------------
// The rules.

int acceleration_from_args(int argc, const char *const argv[]) {
    if (argc <= 1) return DEFAULT_AI_ACCELERATION;
    // strtoll reads exactly what atoi reads, but where atoi's overflow is
    // undefined it stops at the largest or smallest value it can hold.
    const long long read = std::strtoll(argv[1], nullptr, 10);
    const int acceleration = static_cast<int>(clamped<long long>(read, INT_MIN, INT_MAX));
    return acceleration == 0 ? DEFAULT_AI_ACCELERATION : acceleration;
}

void reset_ball() {
    ball = {SERVE_X, SERVE_Y, BALL_SIZE, BALL_SIZE};
    // Four draws in a fixed order, so that a seed replays the same serves.
    ball_vector_x = static_cast<float>(std::rand() % 5 + 1) * MAGNITUDE_STEP;
    ball_vector_y = static_cast<float>(std::rand() % 5 + 1) * MAGNITUDE_STEP;
    if (std::rand() % 2 == 0) ball_vector_x = -ball_vector_x;
    if (std::rand() % 2 == 0) ball_vector_y = -ball_vector_y;
    ball_speed = SERVE_SPEED;
}

void press_key(loop_state &state, SDLKey key) {
    if (key == SDLK_UP) state.key_state = key_transitions[state.key_state][UP_PRESSED];
    if (key == SDLK_DOWN) state.key_state = key_transitions[state.key_state][DOWN_PRESSED];
}

void release_key(loop_state &state, SDLKey key) {
    if (key != SDLK_UP && key != SDLK_DOWN) return;
    state.key_state = key_transitions[state.key_state][key == SDLK_UP ? UP_RELEASED : DOWN_RELEASED];
    state.hold_count = 0;
}

namespace {

// The sources holding an arrow; null for any other key.
int *holders(loop_state &state, SDLKey key) {
    if (key == SDLK_UP) return &state.up_held_by;
    if (key == SDLK_DOWN) return &state.down_held_by;
    return nullptr;
}

// Whether the stick holds the arrow it is pushed towards, travel counted
// positive that way.
bool stick_holds(bool held, int travel) { return held ? travel >= STICK_RELEASE : travel >= STICK_PRESS; }

}  // namespace

// Only another source's hold keeps an arrow from the key table, so without a
// pad every arrow-key press and release reaches it as it comes, a release of
// a key already down when the game started as well.
void hold_arrow(loop_state &state, int source, SDLKey key) {
    int *const by = holders(state, key);
    if (by == nullptr || (*by & ~source) == 0) press_key(state, key);
    if (by != nullptr) *by |= source;
}

void let_go_arrow(loop_state &state, int source, SDLKey key) {
    int *const by = holders(state, key);
    if (by == nullptr || (*by & ~source) == 0) release_key(state, key);
    if (by != nullptr) *by &= ~source;
}

void pad_step(loop_state &state, const pad_reading &pad) {
    state.stick_up = stick_holds(state.stick_up, -pad.stick_y);
    state.stick_down = stick_holds(state.stick_down, pad.stick_y);
    const bool up = pad.up || state.stick_up;
    const bool down = pad.down || state.stick_down;
    const bool held_up = (state.up_held_by & FROM_PAD) != 0;
    const bool held_down = (state.down_held_by & FROM_PAD) != 0;
    // Releases first: a pad rocked from one arrow to the other in a frame
    // hands over as a key released and the other pressed would.
    if (held_up && !up) let_go_arrow(state, FROM_PAD, SDLK_UP);
    if (held_down && !down) let_go_arrow(state, FROM_PAD, SDLK_DOWN);
    if (!held_up && up) hold_arrow(state, FROM_PAD, SDLK_UP);
    if (!held_down && down) hold_arrow(state, FROM_PAD, SDLK_DOWN);
}

void player_paddle_step(loop_state &state) {
    // The step grows by a pixel every frame the paddle keeps moving.
    if (moving_up(state.key_state)) {
        ++state.hold_count;
        const int y = state.paddle_left.y - (state.hold_count + 1);
        state.paddle_left.y = static_cast<Sint16>(y < 0 ? 0 : y);
    } else if (moving_down(state.key_state)) {
        ++state.hold_count;
        const int y = state.paddle_left.y + (state.hold_count + 1);
        state.paddle_left.y = static_cast<Sint16>(y > PADDLE_Y_MAX ? PADDLE_Y_MAX : y);
    }
}

void computer_paddle_step(loop_state &state) {
    // The acceleration may be anything an int holds, so the sums are taken in
    // 64 bits; a velocity that survives the wall test is below 441 again.
    const bool ball_is_higher = state.paddle_right.y + PADDLE_HEIGHT / 2 > ball.y + BALL_SIZE / 2;
    const std::int64_t velocity = ball_is_higher
                                      ? std::int64_t{state.ai_velocity} - state.ai_acceleration
                                      : std::int64_t{state.ai_velocity} + state.ai_acceleration;
    const std::int64_t y = state.paddle_right.y + velocity;
    if (y > PADDLE_Y_MAX) {
        state.paddle_right.y = PADDLE_Y_MAX;
        state.ai_velocity = 0;
    } else if (y < 0) {
        state.paddle_right.y = 0;
        state.ai_velocity = 0;
    } else {
        state.paddle_right.y = static_cast<Sint16>(y);
        state.ai_velocity = static_cast<int>(velocity);
    }
}

void ball_flight_step() {
    ball.x = flown(ball.x, ball_vector_x, BALL_X_MAX);
    ball.y = flown(ball.y, ball_vector_y, BALL_Y_MAX);
    // The clamp leaves every overshoot on the wall, so arriving is rebounding.
    if (ball.y == BALL_Y_MAX) {
        ball_vector_y = -ball_vector_y;
        ++ball_speed;
    }
    if (ball.y == 0) {
        ball_vector_y = -ball_vector_y;
        ++ball_speed;
    }
}

bool paddle_contact_step(loop_state &state) {
    bool scored = false;
    // At the edge column the ball comes back one pixel clear of the paddle;
    // inside a paddle's column it comes back flush against it.
    if (ball.x == BALL_X_MAX) {
        if (covers(state.paddle_right)) {
            return_ball(BALL_X_MAX - PADDLE_WIDTH - 1);
        } else {
            ++state.score_left;
            scored = true;
            reset_ball();
        }
    }
    if (ball.x == 0) {
        if (covers(state.paddle_left)) {
            steer(state.key_state);
            return_ball(PADDLE_WIDTH + 1);
        } else {
            ++state.score_right;
            scored = true;
            reset_ball();
        }
    }
    if (ball.x >= BALL_X_MAX - PADDLE_WIDTH && ball.x < BALL_X_MAX && covers(state.paddle_right)) {
        return_ball(BALL_X_MAX - PADDLE_WIDTH);
    }
    if (ball.x >= 1 && ball.x <= PADDLE_WIDTH && covers(state.paddle_left)) {
        steer(state.key_state);
        return_ball(PADDLE_WIDTH);
    }
    return scored;
}

bool game_tic(loop_state &state) {
    player_paddle_step(state);
    computer_paddle_step(state);
    ball_flight_step();
    return paddle_contact_step(state);
}

// ---------------------------------------------------------------------------
// The shell.

void update_scores(int left, int right) {
    // Scores only ever count up from 0; bounding them below as well proves
    // to the compiler, and to the reader, that the caption always fits.
    char caption[CAPTION_SIZE];
    std::snprintf(caption, sizeof caption, "SDL Vexa %d:%d", clamped(left, 0, CAPTION_SCORE_MAX),
                  clamped(right, 0, CAPTION_SCORE_MAX));
    SDL_WM_SetCaption(caption, caption);
}

namespace {

// The game acts on keys and on the window's closing alone, and takes one
// event a frame, some fifty a second; a moving mouse sends many more. Were
// they queued, they would hold the keys up behind them for seconds, and
// once SDL's queue is full it drops whatever comes next, key presses and
// releases among them. So SDL queues nothing else. It must be told so after
// SDL_Init, which enables every kind again on either SDL 1.2; told before
// the window opens, it leaves out what the opening sends as well. One
// function, so that a build whose SDL has no SDL_EventState can leave it
// out in one place.
void ignore_unused_events() {
#ifdef __EMSCRIPTEN__
    // emscripten's SDL has no SDL_EventState; the canvas's listeners fill
    // its queue. The web page keeps every pointer event from the canvas
    // instead, which keeps the same promise.
#else
    for (int type = SDL_NOEVENT + 1; type < SDL_NUMEVENTS; ++type) {
        if (type != SDL_KEYDOWN && type != SDL_KEYUP && type != SDL_QUIT) {
            SDL_EventState(static_cast<Uint8>(type), SDL_IGNORE);
        }
    }
#endif
}

#ifdef _WIN32
// Windows' C library has no setenv; this one keeps its rule that a variable
// the user has set is left as it is.
int setenv(const char *name, const char *value, int overwrite) {
    if (overwrite == 0 && std::getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}
#endif

}  // namespace

SDL_Surface *open_window() {
    // On sdl12-compat, SDL2 would otherwise show this small 8-bit picture
    // through OpenGL, which on a machine without a GPU means Mesa's software
    // GL with a pool of threads: seven times the CPU, eight times the memory
    // and thirty threads more than plain software drawing. These are SDL2's
    // hints; whatever the user has set stays. Classic SDL never reads them.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("error: unable to initalize SDL: %s\n", SDL_GetError());
        return nullptr;
    }
    ignore_unused_events();
    SDL_Surface *const screen = SDL_SetVideoMode(FIELD_WIDTH, FIELD_HEIGHT, 8, SDL_DOUBLEBUF);
    if (screen == nullptr) {
        std::printf("error: unable to set video mode: %s\n", SDL_GetError());
    }
    return screen;
}

// ---------------------------------------------------------------------------
// The pad.
//
// How a pad's change reaches the game: never through SDL's queue. A stick
// held off-centre changes its axes hundreds of times a second, and at one
// event a frame those would hold the keys up behind them, so every joystick
// event stays out, as ignore_unused_events has it on the desktop; the pad is
// read by its state instead, once a frame, at the frame's intake: the
// frame's one event first, then the pad's state as it stands then, both
// before the frame's rules run. A change of the pad is so taken at the next
// frame's start, however many events wait in the queue, and a key and a pad
// that change before the same frame are taken in that order. On the web,
// the event comes first for a second reason: emscripten's SDL reads the
// browser's pads when it is polled.

namespace {

bool pads_started = false;
SDL_Joystick *pad = nullptr;
// Whether the pad's d-pad is also buttons 11 (up) and 12 (down), below.
bool pad_dpad_buttons = false;
#ifndef __EMSCRIPTEN__
// Whether the pad's going must be read from its driver's trace, below.
bool pad_loss_traced = false;
#endif

#ifdef __EMSCRIPTEN__
// Whether the browser knows the layout of the pad in slot index. Only its
// standard mapping says which buttons are the d-pad's; a pad it does not
// know shows its buttons in the order the pad sends them.
EM_JS(int, pad_layout_known, (int index), {
    var pad = navigator.getGamepads()[index];
    return pad && pad.mapping === "standard" ? 1 : 0;
});

// Looking for a pad in every frame while there is none costs the page CPU
// for nothing, the more so as emscripten's SDL counts an empty slot as a
// pad and asks the browser nine times to find none in Chromium's eight. A
// browser lists a pad only once it has said gamepadconnected, and says
// gamepaddisconnected when the pad goes, so the game looks for a pad only
// while the browser has one it announced. Heard from before the game first
// looks, so that no pad comes between the two unheard.
EM_JS(void, hear_pads, (), {
    var announced = Module.vexaPadsAnnounced = {};
    addEventListener("gamepadconnected", function (event) { announced[event.gamepad.index] = true; });
    addEventListener("gamepaddisconnected", function (event) { delete announced[event.gamepad.index]; });
});
EM_JS(int, pads_announced, (), {
    for (var index in Module.vexaPadsAnnounced) return 1;
    return 0;
});
#endif

// The first pad SDL opens, or none.
SDL_Joystick *first_pad() {
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_Joystick *const found = SDL_JoystickOpen(index)) return found;
    }
    return nullptr;
}

void take_first_pad() {
    pad = first_pad();
    if (pad == nullptr) return;
#ifdef __EMSCRIPTEN__
    pad_dpad_buttons = false;
#else
    // Pads and drivers put the d-pad in different places: a hat on most, the
    // buttons on others. SDL 2 numbers a pad's buttons as a game
    // controller's, the d-pad's up and down as 11 and 12, wherever it gives
    // the d-pad no hat: in sdl12-compat's view of pads as game controllers
    // (SDL12COMPAT_USE_GAME_CONTROLLERS) and for the pads SDL 2's own
    // drivers run. A pad the kernel drives has its d-pad on a hat, and its
    // buttons 11 and 12, like all of classic SDL's, are whatever the kernel
    // numbered so. sdl12-compat is told from classic SDL by its version,
    // 1.2.50 and up.
    const bool sdl12_compat = SDL_Linked_Version()->patch >= 50;
    pad_dpad_buttons = SDL_JoystickNumHats(pad) == 0 && SDL_JoystickNumButtons(pad) > 12 && sdl12_compat;
    // sdl12-compat centres a pad that goes, as SDL 2 tells it to; classic
    // SDL keeps the last state it read, and says nothing.
    pad_loss_traced = !sdl12_compat;
#endif
}

#ifndef __EMSCRIPTEN__
// Whether classic SDL's last SDL_JoystickUpdate found the pad gone, from
// the trace its drivers leave; true lets go of the pad's arrows until it
// answers again. Both drivers' traces are read on every build, so that the
// Windows one can be shown on Linux too, and neither shows while the pad
// answers:
//  - on Windows, winmm's joyGetPosEx fails, with JOYERR_UNPLUGGED for a pad
//    unplugged or asleep, and SDL keeps the state it had, saying why in its
//    error text, which nothing else in the update sets. The same pad's next
//    good reading gives its whole state anew. winmm makes no read, so
//    errno stays as it was, the pad answering or not: only ENODEV tells a
//    loss, as taking every errno but EAGAIN for one would never read a
//    Windows pad at all.
//  - on Linux, the pad's file is read without blocking until a read fails:
//    with EAGAIN while the pad is there, with ENODEV for ever once the
//    device is gone. SDL's error text stays empty and errno is what that
//    last read left, as nothing after it in the update calls the system.
// A rescan of SDL's joysticks would tell as well, but takes so long that
// it could run once a second at best, and a paddle let run that long
// crosses half the field.
bool pad_lost_since_update() {
    const char *const error = SDL_GetError();
    return errno == ENODEV || (error != nullptr && error[0] != '\0');
}
#endif

pad_reading read_pad() {
    pad_reading reading;
#ifdef __EMSCRIPTEN__
    // The standard mapping of the browser's Gamepad API, asked in each frame:
    // the slot may hold another pad by now.
    if (pad_layout_known(SDL_JoystickIndex(pad)) != 0) {
        reading.up = SDL_JoystickGetButton(pad, 12) != 0;
        reading.down = SDL_JoystickGetButton(pad, 13) != 0;
    }
#else
    // Classic SDL brings its joysticks' state up to date in its event pump
    // only while their events are let in, which they never are here.
    SDL_ClearError();
    errno = 0;
    SDL_JoystickUpdate();
    if (pad_loss_traced && pad_lost_since_update()) return reading;
    if (SDL_JoystickNumHats(pad) > 0) {
        const Uint8 hat = SDL_JoystickGetHat(pad, 0);
        reading.up = (hat & SDL_HAT_UP) != 0;
        reading.down = (hat & SDL_HAT_DOWN) != 0;
    }
    if (pad_dpad_buttons) {
        reading.up = reading.up || SDL_JoystickGetButton(pad, 11) != 0;
        reading.down = reading.down || SDL_JoystickGetButton(pad, 12) != 0;
    }
#endif
    if (SDL_JoystickNumAxes(pad) > 1) reading.stick_y = SDL_JoystickGetAxis(pad, 1);
    return reading;
}

void take_pad(loop_state &state) {
#ifdef __EMSCRIPTEN__
    // A page's pads come and go: the browser lists a pad as it connects,
    // and a pad gone reads as centred and shows neither buttons nor axes.
    if (pad != nullptr && SDL_JoystickNumButtons(pad) == 0 && SDL_JoystickNumAxes(pad) == 0) {
        pad_step(state, pad_reading{});
        SDL_JoystickClose(pad);
        pad = nullptr;
    }
    if (pad == nullptr && pads_started && pads_announced() != 0) take_first_pad();
#endif
    if (pad != nullptr) pad_step(state, read_pad());
}

}  // namespace

void open_pad() {
    // After the video, never with it: on sdl12-compat a joystick flag in
    // SDL_Init would make the video fail with the joysticks.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
#ifdef __EMSCRIPTEN__
    // Its SDL queues every change of a pad's buttons and axes unless told
    // not to, and it has no SDL_EventState.
    SDL_JoystickEventState(SDL_IGNORE);
    hear_pads();
#endif
    pads_started = true;
    take_first_pad();
}

namespace {

// Takes one event, never more: a burst of events is spread over the frames
// that follow. False when the player asked to quit.
bool take_event(loop_state &state) {
    SDL_Event event;
    if (SDL_PollEvent(&event) != 1) return true;
    switch (event.type) {
    case SDL_QUIT:
        return false;
    case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_q) return false;
        hold_arrow(state, FROM_KEYS, event.key.keysym.sym);
        break;
    case SDL_KEYUP:
        let_go_arrow(state, FROM_KEYS, event.key.keysym.sym);
        break;
    default:
        break;
    }
    return true;
}

// SDL may clip a rectangle it fills in place; handing it a copy keeps the
// game's own rectangles out of its reach.
void fill(SDL_Surface *screen, SDL_Rect rect, Uint32 colour) { SDL_FillRect(screen, &rect, colour); }

void draw_frame(const loop_state &state, SDL_Surface *screen) {
#ifdef __EMSCRIPTEN__
    // emscripten's SDL fills a canvas and reads a fill's value as red, green,
    // blue and alpha, never as an index into the 8-bit palette: 0xFFFFFF
    // would be white with alpha 0, which draws nothing. Its own mapping
    // gives opaque colours.
    const Uint32 BLACK = SDL_MapRGB(screen->format, 0, 0, 0);
    const Uint32 WHITE = SDL_MapRGB(screen->format, 255, 255, 255);
#else
    constexpr Uint32 BLACK = 0;
    constexpr Uint32 WHITE = 0xFFFFFF;
#endif
    fill(screen, state.field, BLACK);
    fill(screen, state.paddle_left, WHITE);
    fill(screen, state.paddle_right, WHITE);
    fill(screen, ball, WHITE);
    SDL_Flip(screen);
}

}  // namespace

bool host_frame(loop_state &state, SDL_Surface *screen) {
    if (!take_event(state)) return false;
    take_pad(state);
    if (game_tic(state)) update_scores(state.score_left, state.score_right);
    draw_frame(state, screen);
    return true;
}

#ifndef SDL_VEXA_NO_MAIN
namespace {

#ifdef __EMSCRIPTEN__
EM_JS(int, page_hidden, (), { return document.hidden ? 1 : 0; });
#endif

// The pause between frames. A web page waits on while it is hidden, taking
// no frame: nobody sees it, and a browser would give it a timer a second at
// best, so the game would only limp on and lose points. It takes the events
// that come meanwhile, the releases of every key and button the page sends
// as it goes, so that no paddle runs on from a key held before. A desktop
// window goes on when it is covered, as every window there does.
bool frame_pause(loop_state &state) {
#ifdef __EMSCRIPTEN__
    // A browser's timer may fire late by a step of its own clock in every
    // frame (WebKit 2.52 turns 20 ms into 24), which would slow the game by
    // a sixth: the page waits for each frame's own moment instead, a frame
    // after the last one's, and starts anew once it has fallen a frame behind.
    static Uint32 due = 0;
    const Uint32 now = SDL_GetTicks();
    due += FRAME_DELAY_MS;
    if (due == FRAME_DELAY_MS || static_cast<Sint32>(now - due) >= 0 ||
        static_cast<Sint32>(due - now) > static_cast<Sint32>(FRAME_DELAY_MS)) {
        due = now + FRAME_DELAY_MS;
    }
    SDL_Delay(due - now);
#else
    SDL_Delay(FRAME_DELAY_MS);
#endif
#ifdef __EMSCRIPTEN__
    while (page_hidden()) {
        while (SDL_PollEvent(nullptr) == 1) {
            if (!take_event(state)) return false;
        }
        // A press still queued when the page went had no release behind it;
        // a pad held lets go too, and is read again once the page is back.
        let_go_arrow(state, FROM_KEYS, SDLK_UP);
        let_go_arrow(state, FROM_KEYS, SDLK_DOWN);
        pad_step(state, pad_reading{});
        emscripten_sleep(FRAME_DELAY_MS);
    }
#else
    static_cast<void>(state);
#endif
    return true;
}

}  // namespace

int main(int argc, char *argv[]) {
    loop_state state;
    state.ai_acceleration = acceleration_from_args(argc, argv);
    SDL_Surface *const screen = open_window();
    if (screen == nullptr) {
        SDL_Quit();
        return 1;
    }
    open_pad();
    update_scores(state.score_left, state.score_right);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    reset_ball();
    while (host_frame(state, screen) && frame_pause(state)) {}
    // Called here and not through atexit: when the X server goes away, Xlib's
    // default handler calls exit from inside SDL's event pump, and an SDL_Quit
    // run from there may wait for the lost server for ever (SDL2's X11 code
    // waits for the window to unmap), leaving the process spinning.
    SDL_Quit();
    std::exit(EXIT_SUCCESS);
}
#endif
