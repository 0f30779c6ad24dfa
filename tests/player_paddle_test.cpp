// The player's paddle: the five-state key machine and the growing step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdl-vexa.h"
#include "test_support.h"

namespace {

// Held for 25 frames: the step grows by a pixel a frame, the paddle reaches
// its wall in the 20th and stays there.
TEST(PlayerPaddle, HoldingAnArrowAcceleratesToTheWall) {
    struct {
        SDLKey key;
        std::vector<int> ys;
    } const table[] = {
        {SDLK_UP, {218, 215, 211, 206, 200, 193, 185, 176, 166, 155, 143, 130, 116, 101, 85, 68, 50, 31, 11, 0,
                   0, 0, 0, 0, 0}},
        {SDLK_DOWN, {222, 225, 229, 234, 240, 247, 255, 264, 274, 285, 297, 310, 324, 339, 355, 372, 390, 409, 429,
                     440, 440, 440, 440, 440, 440}},
    };
    for (const auto &row : table) {
        loop_state state;
        press_key(state, row.key);
        EXPECT_EQ(positions_over(state, 25), row.ys) << (row.key == SDLK_UP ? "up" : "down");
    }
}

// Every arrow event in every combination of held arrows, each row followed
// by the paddle's next two moves: negative is up. Two frames of movement
// before the event show whether the step goes on growing or starts afresh;
// the second arrow is pressed while the first is moving the paddle.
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
        // Up, then down: up was first and goes on, its step still growing.
        {"+up . +down . +up", -4, -5},
        {"+up . +down . +down", -4, -5},
        // Letting go of the first hands over to the second, with a fresh
        // step; letting go of the second stops the paddle, though the first
        // is still held.
        {"+up . +down . -up", 2, 3},
        {"+up . +down . -down", 0, 0},
        // Down, then up.
        {"+down . +up . +up", 4, 5},
        {"+down . +up . +down", 4, 5},
        {"+down . +up . -up", 0, 0},
        {"+down . +up . -down", -2, -3},
        // A release, even one that stops the paddle, starts the next step
        // afresh, however long the paddle rests in between.
        {"+up . . -up +up", -2, -3},
        {"+up . . -down . . . +up", -2, -3},
        // Other keys, pressed or let go, change neither direction nor step.
        {"+a", 0, 0},
        {"+up . . +a", -4, -5},
        {"+up . . -left", -4, -5},
    };
    for (const auto &row : table) {
        loop_state state;
        play_script(state, row.script);
        EXPECT_EQ(moves_over(state, 2), (std::vector<int>{row.first, row.second})) << row.script;
    }
}

}  // namespace
