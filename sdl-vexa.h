// sdl-vexa: one player against the computer, a ball and two paddles.
//
// The game is split in two layers that meet in this header:
//  - the rules: plain state and the steps of one frame, which never call SDL
//    (they only borrow its SDL_Rect and SDLKey types) and so run the same in
//    the game, in the tests and in a headless soak;
//  - the shell: start-up, the one event taken per frame, the caption, drawing
//    and the frame delay, which own every SDL call.
#ifndef SDL_VEXA_H
#define SDL_VEXA_H

#include "SDL.h"

// ---------------------------------------------------------------------------
// Geometry, in pixels, origin at the window's top-left corner, y downwards.

constexpr int FIELD_WIDTH = 640;
constexpr int FIELD_HEIGHT = 480;
constexpr int PADDLE_WIDTH = 10;
constexpr int PADDLE_HEIGHT = 40;
constexpr int BALL_SIZE = 10;
constexpr int PADDLE_Y_MAX = FIELD_HEIGHT - PADDLE_HEIGHT;  // 440
constexpr int BALL_X_MAX = FIELD_WIDTH - BALL_SIZE;         // 630
constexpr int BALL_Y_MAX = FIELD_HEIGHT - BALL_SIZE;        // 470
// The ball is served from the middle of the field, and both paddles start
// level with it.
constexpr int SERVE_X = (FIELD_WIDTH - BALL_SIZE) / 2;               // 315
constexpr int SERVE_Y = (FIELD_HEIGHT - BALL_SIZE) / 2;              // 235
constexpr int PADDLE_START_Y = (FIELD_HEIGHT - PADDLE_HEIGHT) / 2;  // 220

constexpr int DEFAULT_AI_ACCELERATION = 5;
constexpr int SERVE_SPEED = 5;
constexpr int FRAME_DELAY_MS = 20;

// The caption's numbers are shown at most this large, which keeps the longest
// caption, "SDL Vexa 9999:9999", at 18 characters.
constexpr int CAPTION_SCORE_MAX = 9999;
constexpr int CAPTION_SIZE = 19;

// ---------------------------------------------------------------------------
// The player's arrow keys. When both are held, the one pressed first decides
// the direction.

constexpr int KEY_IDLE = 0;
constexpr int KEY_UP = 1;
constexpr int KEY_DOWN = 2;
constexpr int KEY_UP_THEN_DOWN = 3;
constexpr int KEY_DOWN_THEN_UP = 4;

// ---------------------------------------------------------------------------
// A gamepad is a second source of the same two arrows. An arrow goes through
// the key table when the first source starts holding it and when the last
// one lets go of it, so a pad and the keys together follow the same rules as
// two keys would.

constexpr int FROM_KEYS = 1;
constexpr int FROM_PAD = 2;

// The stick's travel is -32768 (up) to 32767 (down). It holds an arrow from
// half its travel out and lets go only inside a quarter, so that a thumb
// resting near one edge does not chatter.
constexpr int STICK_PRESS = 16384;
constexpr int STICK_RELEASE = 8192;

// What the pad shows in one frame: its d-pad, from a hat or buttons, and its
// left stick's y.
struct pad_reading {
    bool up = false;
    bool down = false;
    int stick_y = 0;
};

// ---------------------------------------------------------------------------
// Ball state. It lives at file scope because the serve, the flight and the
// paddle tests all share it; only reset_ball and the frame steps write it.

extern SDL_Rect ball;
extern float ball_vector_x;  // direction and base magnitude, positive right
extern float ball_vector_y;  // direction and base magnitude, positive down
extern int ball_speed;       // multiplier applied to both components

// Everything else the game keeps between frames. One of these is made at
// start-up and lives for the whole run.
struct loop_state {
    int key_state = KEY_IDLE;
    int hold_count = 0;  // frames moved since the last arrow-key release
    int ai_velocity = 0;  // pixels per frame, positive downwards
    int ai_acceleration = DEFAULT_AI_ACCELERATION;
    int score_left = 0;   // the player
    int score_right = 0;  // the computer
    SDL_Rect paddle_left = {0, PADDLE_START_Y, PADDLE_WIDTH, PADDLE_HEIGHT};
    SDL_Rect paddle_right = {BALL_X_MAX, PADDLE_START_Y, PADDLE_WIDTH, PADDLE_HEIGHT};
    SDL_Rect field = {0, 0, FIELD_WIDTH, FIELD_HEIGHT};
    int up_held_by = 0;  // FROM_KEYS and FROM_PAD bits
    int down_held_by = 0;
    bool stick_up = false;  // where the stick's hysteresis stands
    bool stick_down = false;
};

// ---------------------------------------------------------------------------
// The rules: no SDL calls below this line until the shell.

// The computer paddle's acceleration from the command line: the first
// argument read as atoi reads it, saturated to the int range; 0, no digits or
// no argument at all give the default.
int acceleration_from_args(int argc, const char *const argv[]);

// Serves a new ball from the centre, drawing four numbers from rand().
void reset_ball();

// Arrow-key transitions; keys other than the two arrows change nothing.
void press_key(loop_state &state, SDLKey key);
void release_key(loop_state &state, SDLKey key);

// An arrow held or let go by one source; it reaches press_key or release_key
// unless another source holds it. Other keys go to them as they are.
void hold_arrow(loop_state &state, int source, SDLKey key);
void let_go_arrow(loop_state &state, int source, SDLKey key);

// One frame's pad: its stick through the hysteresis, then whatever the pad
// lets go of and, after that, whatever it starts holding, through the pad's
// source. A centred reading lets go of all the pad holds.
void pad_step(loop_state &state, const pad_reading &pad);

// The four steps of one frame, in the order game_tic runs them.
void player_paddle_step(loop_state &state);
void computer_paddle_step(loop_state &state);
void ball_flight_step();
// Returns true when a point was scored, so that the caller shows the score.
bool paddle_contact_step(loop_state &state);

// Advances the game by one frame; true when the score changed.
bool game_tic(loop_state &state);

// ---------------------------------------------------------------------------
// The shell: everything that talks to SDL.

// Shows the scores in the window caption.
void update_scores(int left, int right);

// Initialises SDL's video, tells it to queue only the events the game acts
// on (key presses and releases, the window's closing) and opens the window.
// Prints the error line and returns null when either fails. Shutting SDL
// down is the caller's, after a failure too.
SDL_Surface *open_window();

// Starts SDL's joysticks once the window is open and takes the first pad
// SDL can open. Without one, or when the joysticks will not start, the game
// plays by keys alone, saying nothing. A web page takes a pad later too,
// whenever one connects.
void open_pad();

// One whole frame but the delay: takes at most one event, then the pad's
// state, advances the game, shows a new score and redraws the window. False
// when the player asked to quit, before anything else in that frame happened.
bool host_frame(loop_state &state, SDL_Surface *screen);

#endif
