// sdl-vexa: a bat-and-ball game for one player against the computer.
#include "sdl-vexa.h"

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
        press_key(state, event.key.keysym.sym);
        break;
    case SDL_KEYUP:
        release_key(state, event.key.keysym.sym);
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
    SDL_Delay(FRAME_DELAY_MS);
#ifdef __EMSCRIPTEN__
    while (page_hidden()) {
        while (SDL_PollEvent(nullptr) == 1) {
            if (!take_event(state)) return false;
        }
        // A press still queued when the page went had no release behind it.
        release_key(state, SDLK_UP);
        release_key(state, SDLK_DOWN);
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
