// Returns at both paddles, the player's steering, and points.
#include <gtest/gtest.h>

#include "sdl-vexa.h"
#include "test_support.h"

namespace {

struct coverage_case {
    int ball_y;
    bool returned;
};

class Coverage : public testing::TestWithParam<coverage_case> {};

// Paddles at y 200 on both sides; the sides mirror each other (x <-> 630 - x).
TEST_P(Coverage, BoundsAreInclusiveOnBothSidesAndInBothColumns) {
    const coverage_case c = GetParam();
    struct {
        int x;
        int returned_to;
    } const positions[] = {{630, 619}, {625, 620}, {620, 620}, {0, 11}, {5, 10}, {10, 10}};
    for (const auto &p : positions) {
        loop_state state;
        state.paddle_left.y = 200;
        state.paddle_right.y = 200;
        const float toward = p.x >= 315 ? 0.6f : -0.6f;
        place_ball(p.x, c.ball_y, toward, 0.4f, 8);
        const bool scored = paddle_contact_step(state);
        SCOPED_TRACE(testing::Message() << "ball at x " << p.x << ", y " << c.ball_y);
        if (c.returned) {
            EXPECT_FALSE(scored);
            EXPECT_EQ(ball.x, p.returned_to);
            EXPECT_EQ(ball_vector_x, -toward);
            EXPECT_EQ(ball_speed, 9);
        } else if (p.x == 0 || p.x == 630) {
            EXPECT_TRUE(scored);
            EXPECT_EQ(state.score_left + state.score_right, 1);
        } else {
            EXPECT_FALSE(scored);
            EXPECT_EQ(ball.x, p.x) << "a ball beside an empty column is left alone";
            EXPECT_EQ(ball_vector_x, toward);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, Coverage,
                         testing::Values(coverage_case{189, false}, coverage_case{190, true},
                                         coverage_case{215, true}, coverage_case{240, true},
                                         coverage_case{241, false}));

TEST(Points, AMissOnTheRightScoresForThePlayerAndServesAnew) {
    loop_state state;
    state.paddle_right.y = 0;
    state.key_state = KEY_DOWN;
    state.hold_count = 3;
    state.ai_velocity = -7;
    place_ball(630, 300, 1.0f, 0.2f, 8);
    EXPECT_TRUE(paddle_contact_step(state));
    EXPECT_EQ(state.score_left, 1);
    EXPECT_EQ(state.score_right, 0);
    EXPECT_EQ(ball.x, 315);
    EXPECT_EQ(ball.y, 235);
    EXPECT_EQ(ball_speed, 5);
    EXPECT_EQ(state.paddle_left.y, 220);
    EXPECT_EQ(state.paddle_right.y, 0);
    EXPECT_EQ(state.key_state, KEY_DOWN);
    EXPECT_EQ(state.hold_count, 3);
    EXPECT_EQ(state.ai_velocity, -7);
}

TEST(Points, AMissOnTheLeftScoresForTheComputer) {
    loop_state state;
    state.score_right = 41;
    place_ball(0, 0, -0.2f, -0.2f, 8);
    EXPECT_TRUE(paddle_contact_step(state));
    EXPECT_EQ(state.score_left, 0);
    EXPECT_EQ(state.score_right, 42);
    EXPECT_EQ(ball.x, 315);
}

struct steering_case {
    int key_state;
    float vector_y;
    float after;
};

TEST(Steering, OnlyThePlayersMovingPaddleSendsTheBallItsWay) {
    const steering_case table[] = {
        {KEY_IDLE, 0.4f, 0.4f},         {KEY_IDLE, -0.4f, -0.4f},
        {KEY_UP, 0.4f, -0.4f},          {KEY_UP, -0.4f, -0.4f},
        {KEY_UP_THEN_DOWN, 0.4f, -0.4f}, {KEY_DOWN, -0.4f, 0.4f},
        {KEY_DOWN, 0.4f, 0.4f},         {KEY_DOWN_THEN_UP, -0.4f, 0.4f},
    };
    for (const steering_case &c : table) {
        for (int x : {0, 4}) {
            loop_state state;
            state.key_state = c.key_state;
            place_ball(x, 220, -0.6f, c.vector_y, 8);
            paddle_contact_step(state);
            EXPECT_EQ(ball_vector_y, c.after) << "key_state " << c.key_state << ", x " << x;
        }
        loop_state state;
        state.key_state = c.key_state;
        place_ball(630, 220, 0.6f, c.vector_y, 8);
        paddle_contact_step(state);
        EXPECT_EQ(ball_vector_y, c.vector_y) << "the computer never steers";
    }
}

TEST(Returns, AReturnInAFrameWithAWallReboundRaisesTheSpeedByTwo) {
    loop_state state;
    state.paddle_left.y = 440;
    state.ai_acceleration = 0;
    place_ball(3, 467, -0.6f, 0.8f, 5);
    game_tic(state);
    EXPECT_EQ(ball.y, 470);
    EXPECT_EQ(ball.x, 11);
    EXPECT_EQ(ball_vector_x, 0.6f);
    EXPECT_EQ(ball_speed, 7);
}

}  // namespace
