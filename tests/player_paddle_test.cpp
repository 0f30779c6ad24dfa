// The player's paddle: the five-state key machine and the growing step.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sdl-vexa.h"

namespace {

std::vector<int> positions_over(loop_state &state, int frames) {
    std::vector<int> ys;
    for (int i = 0; i < frames; ++i) {
        player_paddle_step(state);
        ys.push_back(state.paddle_left.y);
    }
    return ys;
}

// Held for 25 frames: the step grows by a pixel a frame, the paddle reaches
// its wall in the 20th, stays there, and the count keeps growing against it.
TEST(PlayerPaddle, HoldingAnArrowAcceleratesToTheWall) {
    struct {
        SDLKey key;
        std::vector<int> first_five;
        int after_19, wall;
    } const table[] = {
        {SDLK_UP, {218, 215, 211, 206, 200}, 11, 0},
        {SDLK_DOWN, {222, 225, 229, 234, 240}, 429, 440},
    };
    for (const auto &row : table) {
        loop_state state;
        press_key(state, row.key);
        const std::vector<int> ys = positions_over(state, 25);
        SCOPED_TRACE(row.key == SDLK_UP ? "up" : "down");
        EXPECT_EQ(std::vector<int>(ys.begin(), ys.begin() + 5), row.first_five);
        EXPECT_EQ(ys[18], row.after_19);
        EXPECT_EQ(ys[19], row.wall);
        EXPECT_EQ(ys[24], row.wall);
        EXPECT_EQ(state.hold_count, 25);
    }
}

TEST(PlayerPaddle, IdleNeitherMovesNorCounts) {
    loop_state state;
    state.hold_count = 7;
    EXPECT_EQ(positions_over(state, 3), (std::vector<int>{220, 220, 220}));
    EXPECT_EQ(state.hold_count, 7);
}

// Runs a script of key events and frames from a paddle at rest: "+up" and
// "+down" press an arrow, "-up" and "-down" release one, "." steps a frame.
void play(loop_state &state, const std::string &script) {
    std::istringstream words(script);
    std::string word;
    while (words >> word) {
        if (word == ".") {
            player_paddle_step(state);
            continue;
        }
        const SDLKey key = word.substr(1) == "up" ? SDLK_UP : SDLK_DOWN;
        if (word[0] == '+') {
            press_key(state, key);
        } else {
            release_key(state, key);
        }
    }
}

// Every arrow event in every combination of held arrows, each row followed
// by the paddle's next two moves: negative is up. Two frames of movement
// before the event show whether the step goes on growing or starts afresh.
TEST(KeyMachine, EveryArrowEventFromEveryHoldSetsDirectionAndStep) {
    struct {
        const char *script;
        int first, second;
    } const table[] = {
        // Nothing held.
        {"+up", -2, -3},
        {"+down", 2, 3},
        {"-up", 0, 0},
        {"-down", 0, 0},
        // Up held.
        {"+up . . +up", -4, -5},
        {"+up . . +down", -4, -5},
        {"+up . . -up", 0, 0},
        {"+up . . -down", 0, 0},
        // Down held.
        {"+down . . +up", 4, 5},
        {"+down . . +down", 4, 5},
        {"+down . . -up", 0, 0},
        {"+down . . -down", 0, 0},
        // Up, then down: up was first and goes on.
        {"+up +down . . +up", -4, -5},
        {"+up +down . . +down", -4, -5},
        {"+up +down . . -up", 2, 3},
        {"+up +down . . -down", 0, 0},
        // Down, then up.
        {"+down +up . . +up", 4, 5},
        {"+down +up . . +down", 4, 5},
        {"+down +up . . -up", 0, 0},
        {"+down +up . . -down", -2, -3},
        // A release, even one that stops the paddle, starts the next step afresh.
        {"+up . . -up +up", -2, -3},
        {"+up . . -down . +up", -2, -3},
    };
    for (const auto &row : table) {
        loop_state state;
        play(state, row.script);
        const int before = state.paddle_left.y;
        const std::vector<int> ys = positions_over(state, 2);
        EXPECT_EQ((std::vector<int>{ys[0] - before, ys[1] - ys[0]}), (std::vector<int>{row.first, row.second}))
            << row.script;
    }
}

TEST(KeyMachine, OtherKeysChangeNothing) {
    loop_state state;
    state.key_state = KEY_UP;
    state.hold_count = 4;
    press_key(state, SDLK_a);
    release_key(state, SDLK_LEFT);
    EXPECT_EQ(state.key_state, KEY_UP);
    EXPECT_EQ(state.hold_count, 4);
}

TEST(KeyMachine, BothKeysHeldThenOneReleased) {
    loop_state state;
    press_key(state, SDLK_UP);
    positions_over(state, 2);  // 218, 215
    press_key(state, SDLK_DOWN);
    EXPECT_EQ(positions_over(state, 2), (std::vector<int>{211, 206})) << "up was first: still up, still growing";

    loop_state handed_over = state;
    release_key(handed_over, SDLK_UP);
    EXPECT_EQ(positions_over(handed_over, 2), (std::vector<int>{208, 211})) << "down takes over with a fresh step";

    loop_state stopped = state;
    release_key(stopped, SDLK_DOWN);
    EXPECT_EQ(positions_over(stopped, 2), (std::vector<int>{206, 206})) << "up still held, yet the paddle stops";
}

}  // namespace
