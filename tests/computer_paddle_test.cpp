// The computer's paddle: a velocity controller stopped only by the walls.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "sdl-vexa.h"

namespace {

TEST(ComputerPaddle, SwingsAboutABallHeldLevel) {
    loop_state state;
    ball = {315, 235, 10, 10};  // centre 240, as the paddle's
    std::vector<int> ys, velocities;
    for (int i = 0; i < 8; ++i) {
        computer_paddle_step(state);
        ys.push_back(state.paddle_right.y);
        velocities.push_back(state.ai_velocity);
    }
    EXPECT_EQ(ys, (std::vector<int>{225, 225, 220, 220, 225, 225, 220, 220}));
    EXPECT_EQ(velocities, (std::vector<int>{5, 0, -5, 0, 5, 0, -5, 0}));
}

struct wall_case {
    int y;
    int velocity;
    int acceleration;
    int ball_y;
    int expected_y;
    int expected_velocity;
};

class Walls : public testing::TestWithParam<wall_case> {};

// Only a move past a bound stops the paddle; landing on it keeps the velocity.
// Velocities and accelerations at the ends of the int range must neither wrap
// nor jump: the paddle ends on the wall it was heading for.
TEST_P(Walls, StopOnlyAMovePastTheBound) {
    const wall_case c = GetParam();
    loop_state state;
    state.paddle_right.y = static_cast<Sint16>(c.y);
    state.ai_velocity = c.velocity;
    state.ai_acceleration = c.acceleration;
    ball = {315, static_cast<Sint16>(c.ball_y), 10, 10};
    computer_paddle_step(state);
    EXPECT_EQ(state.paddle_right.y, c.expected_y);
    EXPECT_EQ(state.ai_velocity, c.expected_velocity);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Walls,
    testing::Values(wall_case{430, 10, 5, 445, 440, 0},    // level: speeds up past the bottom
                    wall_case{430, 15, 5, 100, 440, 10},   // above: brakes, lands on 440
                    wall_case{10, -10, 5, 25, 5, -5},      // level counts as below: brakes
                    wall_case{10, -16, 5, 25, 0, 0},
                    wall_case{10, -16, 5, 0, 0, 0},        // above: speeds past the top
                    wall_case{10, -5, 5, 0, 0, -10},       // above: speeds up, lands on 0
                    wall_case{440, 0, -5, 0, 440, 0},      // negative: driven away from the ball
                    wall_case{220, 0, INT_MAX, 235, 440, 0}, wall_case{220, 0, INT_MAX, 0, 0, 0},
                    wall_case{220, 0, INT_MIN, 235, 0, 0}, wall_case{220, 0, INT_MIN, 0, 440, 0},
                    wall_case{220, 440, INT_MAX, 400, 440, 0}, wall_case{220, -440, INT_MAX, 0, 0, 0},
                    wall_case{0, 440, INT_MIN, 300, 0, 0}, wall_case{440, -440, INT_MIN, 0, 440, 0}));

TEST(ComputerPaddle, ANegativeAccelerationPinsItToTheBottom) {
    loop_state state;
    state.ai_acceleration = -5;
    ball = {315, 0, 10, 10};
    for (int i = 0; i < 40; ++i) computer_paddle_step(state);
    EXPECT_EQ(state.paddle_right.y, 440);
    EXPECT_EQ(state.ai_velocity, 0);
}

}  // namespace
