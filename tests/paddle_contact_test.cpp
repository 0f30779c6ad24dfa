// Returns at both paddles, the player's steering, and points.
#include <gtest/gtest.h>

#include "sdl-vexa.h"
#include "test_support.h"

namespace {

enum outcome { LEFT_ALONE, RETURNED, SCORED };

// The paddle on the ball's side at y 200, so that it covers a ball from y
// 190 to 240, and the other one at the bottom, where it covers none of these
// heights, so that a test that looks at the wrong paddle shows. The sides
// mirror each other (x <-> 630 - x): at the edge columns a miss is a point,
// inside a paddle's column a miss leaves the ball to fly on, and x 619 and 11
// lie just outside the columns.
TEST(Coverage, BoundsAreInclusiveOnBothSidesAndInBothColumns) {
    const int heights[] = {189, 190, 215, 240, 241};
    struct {
        int x;
        outcome at[5];  // at each of the heights
        int returned_to;
    } const table[] = {
        {630, {SCORED, RETURNED, RETURNED, RETURNED, SCORED}, 619},
        {629, {LEFT_ALONE, RETURNED, RETURNED, RETURNED, LEFT_ALONE}, 620},
        {625, {LEFT_ALONE, RETURNED, RETURNED, RETURNED, LEFT_ALONE}, 620},
        {620, {LEFT_ALONE, RETURNED, RETURNED, RETURNED, LEFT_ALONE}, 620},
        {619, {LEFT_ALONE, LEFT_ALONE, LEFT_ALONE, LEFT_ALONE, LEFT_ALONE}, 0},
        {0, {SCORED, RETURNED, RETURNED, RETURNED, SCORED}, 11},
        {1, {LEFT_ALONE, RETURNED, RETURNED, RETURNED, LEFT_ALONE}, 10},
        {5, {LEFT_ALONE, RETURNED, RETURNED, RETURNED, LEFT_ALONE}, 10},
        {10, {LEFT_ALONE, RETURNED, RETURNED, RETURNED, LEFT_ALONE}, 10},
        {11, {LEFT_ALONE, LEFT_ALONE, LEFT_ALONE, LEFT_ALONE, LEFT_ALONE}, 0},
    };
    for (const auto &row : table) {
        for (int h = 0; h < 5; ++h) {
            loop_state state;
            const bool right = row.x >= 315;
            (right ? state.paddle_right : state.paddle_left).y = 200;
            (right ? state.paddle_left : state.paddle_right).y = PADDLE_Y_MAX;
            const float toward = right ? 0.6f : -0.6f;
            place_ball(row.x, heights[h], toward, 0.4f, 8);
            const bool scored = paddle_contact_step(state);
            SCOPED_TRACE(testing::Message() << "ball at x " << row.x << ", y " << heights[h]);
            switch (row.at[h]) {
            case LEFT_ALONE:
                EXPECT_FALSE(scored);
                EXPECT_EQ(ball.x, row.x);
                EXPECT_EQ(ball_vector_x, toward);
                EXPECT_EQ(ball_speed, 8);
                break;
            case RETURNED:
                EXPECT_FALSE(scored);
                EXPECT_EQ(ball.x, row.returned_to);
                EXPECT_EQ(ball_vector_x, -toward);
                EXPECT_EQ(ball_speed, 9);
                break;
            case SCORED:
                EXPECT_TRUE(scored);
                EXPECT_EQ(state.score_left, right ? 1 : 0);
                EXPECT_EQ(state.score_right, right ? 0 : 1);
                break;
            }
        }
    }
}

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
