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

// The paddle on the ball's side at y 200 and the other one at the bottom,
// where it covers none of these heights, so that a test that looks at the
// wrong paddle shows. The sides mirror each other (x <-> 630 - x); x 619
// and 11 lie just outside the approach zones.
TEST_P(Coverage, BoundsAreInclusiveOnBothSidesAndInBothColumns) {
    const coverage_case c = GetParam();
    constexpr int OUTSIDE = -1;
    struct {
        int x;
        int returned_to;
    } const positions[] = {{630, 619}, {629, 620}, {625, 620}, {620, 620}, {619, OUTSIDE},
                           {0, 11},    {1, 10},    {5, 10},    {10, 10},   {11, OUTSIDE}};
    for (const auto &p : positions) {
        loop_state state;
        const bool right = p.x >= 315;
        (right ? state.paddle_right : state.paddle_left).y = 200;
        (right ? state.paddle_left : state.paddle_right).y = PADDLE_Y_MAX;
        const float toward = right ? 0.6f : -0.6f;
        place_ball(p.x, c.ball_y, toward, 0.4f, 8);
        const bool scored = paddle_contact_step(state);
        SCOPED_TRACE(testing::Message() << "ball at x " << p.x << ", y " << c.ball_y);
        if (p.returned_to == OUTSIDE || (!c.returned && p.x != 0 && p.x != 630)) {
            EXPECT_FALSE(scored);
            EXPECT_EQ(ball.x, p.x) << "outside the zone, or beside a paddle that misses it, the ball is left alone";
            EXPECT_EQ(ball_vector_x, toward);
            EXPECT_EQ(ball_speed, 8);
        } else if (c.returned) {
            EXPECT_FALSE(scored);
            EXPECT_EQ(ball.x, p.returned_to);
            EXPECT_EQ(ball_vector_x, -toward);
            EXPECT_EQ(ball_speed, 9);
        } else {
            EXPECT_TRUE(scored);
            EXPECT_EQ(state.score_left, right ? 1 : 0);
            EXPECT_EQ(state.score_right, right ? 0 : 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, Coverage,
                         testing::Values(coverage_case{189, false}, coverage_case{190, true},
                                         coverage_case{215, true}, coverage_case{240, true},
                                         coverage_case{241, false}));

struct point_case {
    const char *what;
    int ball_x, ball_y;
    float vector_x, vector_y;
    int left_y, right_y;
    int key_state, hold_count, ai_velocity;
    int score_left, score_right;
    int to_score_left, to_score_right;
};

// Mirror images: the paddle on the ball's side misses it while the other
// one, level with the ball, would have covered it. Only the scorer's score
// and the ball change: a new ball is served.
TEST(Points, AMissScoresForTheOtherSideAndServesAnew) {
    const point_case table[] = {
        {"a miss on the right scores for the player", 630, 300, 1.0f, 0.2f, 280, 0, KEY_DOWN, 3, -7, 0, 0, 1, 0},
        {"a miss on the left scores for the computer", 0, 0, -0.2f, -0.2f, 220, 0, KEY_UP, 5, 9, 0, 41, 0, 42},
    };
    for (const point_case &c : table) {
        loop_state state;
        state.paddle_left.y = static_cast<Sint16>(c.left_y);
        state.paddle_right.y = static_cast<Sint16>(c.right_y);
        state.key_state = c.key_state;
        state.hold_count = c.hold_count;
        state.ai_velocity = c.ai_velocity;
        state.score_left = c.score_left;
        state.score_right = c.score_right;
        place_ball(c.ball_x, c.ball_y, c.vector_x, c.vector_y, 8);
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(paddle_contact_step(state));
        EXPECT_EQ(state.score_left, c.to_score_left);
        EXPECT_EQ(state.score_right, c.to_score_right);
        EXPECT_EQ(ball.x, 315);
        EXPECT_EQ(ball.y, 235);
        EXPECT_EQ(ball_speed, 5);
        EXPECT_EQ(state.paddle_left.y, c.left_y);
        EXPECT_EQ(state.paddle_right.y, c.right_y);
        EXPECT_EQ(state.key_state, c.key_state);
        EXPECT_EQ(state.hold_count, c.hold_count);
        EXPECT_EQ(state.ai_velocity, c.ai_velocity);
    }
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
