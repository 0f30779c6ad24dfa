// The player's paddle: the five-state key machine and the growing step.
#include <gtest/gtest.h>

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

// Each row: the state before and the state after up pressed, down pressed,
// up released, down released.
struct transition_row {
    int from;
    int after[4];
};

TEST(KeyMachine, FollowsItsTransitionTable) {
    const transition_row table[] = {
        {KEY_IDLE, {KEY_UP, KEY_DOWN, KEY_IDLE, KEY_IDLE}},
        {KEY_UP, {KEY_UP, KEY_UP_THEN_DOWN, KEY_IDLE, KEY_IDLE}},
        {KEY_DOWN, {KEY_DOWN_THEN_UP, KEY_DOWN, KEY_IDLE, KEY_IDLE}},
        {KEY_UP_THEN_DOWN, {KEY_UP_THEN_DOWN, KEY_UP_THEN_DOWN, KEY_DOWN, KEY_IDLE}},
        {KEY_DOWN_THEN_UP, {KEY_DOWN_THEN_UP, KEY_DOWN_THEN_UP, KEY_IDLE, KEY_UP}},
    };
    for (const transition_row &row : table) {
        for (int event = 0; event < 4; ++event) {
            loop_state state;
            state.key_state = row.from;
            state.hold_count = 6;
            const SDLKey key = event % 2 == 0 ? SDLK_UP : SDLK_DOWN;
            const bool release = event >= 2;
            if (release) {
                release_key(state, key);
            } else {
                press_key(state, key);
            }
            EXPECT_EQ(state.key_state, row.after[event]) << "from " << row.from << ", event " << event;
            EXPECT_EQ(state.hold_count, release ? 0 : 6) << "from " << row.from << ", event " << event;
        }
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
