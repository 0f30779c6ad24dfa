// Small helpers shared by the tests.
#ifndef SDL_VEXA_TEST_SUPPORT_H
#define SDL_VEXA_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sdl-vexa.h"

// Where the player's paddle stands after each of the next frames.
inline std::vector<int> positions_over(loop_state &state, int frames) {
    std::vector<int> ys;
    for (int i = 0; i < frames; ++i) {
        player_paddle_step(state);
        ys.push_back(state.paddle_left.y);
    }
    return ys;
}

// How far the player's paddle moves in each of the next frames; negative is
// up.
inline std::vector<int> moves_over(loop_state &state, int frames) {
    std::vector<int> moves;
    int before = state.paddle_left.y;
    for (const int y : positions_over(state, frames)) {
        moves.push_back(y - before);
        before = y;
    }
    return moves;
}

// Runs a script of keys, pad readings and frames, each reaching the rules
// as the game's shell hands it on. "." steps the player's paddle a frame;
// "+up" and "-down" press and release an arrow key, "+a" and "-left" keys
// the game has no use for; "+pad:up" and "-pad:down" push and let go of the
// pad's d-pad, which is then read; "stick:N" reads the pad with its stick's
// y at N and its d-pad as it stands.
inline void play_script(loop_state &state, const std::string &script) {
    const std::map<std::string, SDLKey> keys = {
        {"up", SDLK_UP}, {"down", SDLK_DOWN}, {"a", SDLK_a}, {"left", SDLK_LEFT}};
    std::istringstream words(script);
    std::string word;
    pad_reading pad;
    while (words >> word) {
        if (word == ".") {
            player_paddle_step(state);
        } else if (word.compare(0, 6, "stick:") == 0) {
            pad.stick_y = std::stoi(word.substr(6));
            pad_step(state, pad);
        } else if (word.compare(1, 4, "pad:") == 0) {
            (word.substr(5) == "up" ? pad.up : pad.down) = word[0] == '+';
            pad_step(state, pad);
        } else if (word[0] == '+') {
            hold_arrow(state, FROM_KEYS, keys.at(word.substr(1)));
        } else {
            let_go_arrow(state, FROM_KEYS, keys.at(word.substr(1)));
        }
    }
}

inline void place_ball(int x, int y, float vector_x, float vector_y, int speed) {
    ball = {static_cast<Sint16>(x), static_cast<Sint16>(y), BALL_SIZE, BALL_SIZE};
    ball_vector_x = vector_x;
    ball_vector_y = vector_y;
    ball_speed = speed;
}

// The whole ball state against what a rule leaves, as one check per field so
// that a failure names the field.
inline void expect_ball(int x, int y, float vector_x, float vector_y, int speed) {
    EXPECT_EQ(ball.x, x);
    EXPECT_EQ(ball.y, y);
    EXPECT_EQ(ball_vector_x, vector_x);
    EXPECT_EQ(ball_vector_y, vector_y);
    EXPECT_EQ(ball_speed, speed);
}

// Queues an event as SDL would deliver it: an arrow or other key pressed or
// released, a mouse motion, or a quit. False when SDL's queue is full.
inline bool push_event(Uint8 type, SDLKey key = SDLK_UNKNOWN) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
        event.key.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
    } else if (type == SDL_MOUSEMOTION) {
        event.motion.type = type;
        event.motion.x = 320;
        event.motion.y = 240;
    }
    return SDL_PushEvent(&event) == 0;
}

// The game's window, with whatever SDL queued while opening it taken away,
// so that a test's own events are the only ones in the queue.
inline SDL_Surface *open_quiet_window() {
    SDL_Surface *const screen = open_window();
    SDL_Event discarded;
    while (SDL_PollEvent(&discarded) == 1) {
    }
    return screen;
}

// The window title and the icon title as SDL holds them.
inline std::string held_caption(bool icon_title) {
    char *title = nullptr;
    char *icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    const char *const held = icon_title ? icon : title;
    return held == nullptr ? "(none)" : held;
}

inline std::string window_caption() { return held_caption(false); }
inline std::string window_icon_title() { return held_caption(true); }

#endif
