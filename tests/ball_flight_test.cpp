// The ball's flight: whole pixels, truncation toward zero, walls and edges.
#include <gtest/gtest.h>

#include "sdl-vexa.h"
#include "test_support.h"

namespace {

struct displacement_case {
    int step;  // magnitude in fifths
    int speed;
    int forwards;   // moving right or down
    int backwards;  // moving left or up
};

class Displacement : public testing::TestWithParam<displacement_case> {};

// The magnitudes lie a hair above their decimal values, so a product that is
// not whole truncates down going right or down and one pixel further going
// left or up.
TEST_P(Displacement, OnBothAxesInBothDirections) {
    const displacement_case c = GetParam();
    const float magnitude = static_cast<float>(c.step) * 0.2f;
    place_ball(300, 200, magnitude, magnitude, c.speed);
    ball_flight_step();
    EXPECT_EQ(ball.x - 300, c.forwards);
    EXPECT_EQ(ball.y - 200, c.forwards);
    place_ball(300, 200, -magnitude, -magnitude, c.speed);
    ball_flight_step();
    EXPECT_EQ(ball.x - 300, c.backwards);
    EXPECT_EQ(ball.y - 200, c.backwards);
    EXPECT_EQ(ball_speed, c.speed) << "no wall, no change of speed";
}

INSTANTIATE_TEST_SUITE_P(Magnitudes, Displacement,
                         testing::Values(displacement_case{1, 5, 1, -2}, displacement_case{2, 5, 2, -3},
                                         displacement_case{3, 5, 3, -4}, displacement_case{4, 5, 4, -5},
                                         displacement_case{5, 5, 5, -5}, displacement_case{1, 6, 1, -2},
                                         displacement_case{5, 7, 7, -7}));

struct flight_case {
    const char *what;
    int x, y;
    float vector_x, vector_y;
    int speed;
    int to_x, to_y;
    float to_vector_x, to_vector_y;
    int to_speed;
};

// One flight step from each place the walls and edges change what it does.
TEST(Flight, WallsReboundEdgesOnlyStop) {
    const flight_case table[] = {
        {"an overshoot of the bottom stops on it and rebounds", 300, 468, 0.2f, 0.8f, 5, 301, 470, 0.2f, -0.8f, 6},
        {"an overshoot of the top stops on it and rebounds", 300, 1, 0.2f, -0.6f, 5, 301, 0, 0.2f, 0.6f, 6},
        {"one pixel short of the bottom", 300, 466, 0.2f, 0.6f, 5, 301, 469, 0.2f, 0.6f, 5},
        {"one pixel short of the top", 300, 5, 0.2f, -0.6f, 5, 301, 1, 0.2f, -0.6f, 5},
        {"the right edge stops it as it is", 628, 200, 0.8f, 0.2f, 5, 630, 201, 0.8f, 0.2f, 5},
        {"the left edge stops it as it is", 2, 200, -1.0f, 0.2f, 5, 0, 201, -1.0f, 0.2f, 5},
        {"a corner rebounds vertically only", 627, 467, 1.0f, 1.0f, 5, 630, 470, 1.0f, -1.0f, 6},
        // One below the largest int: the rebound off the top adds one, and
        // the speed is a counter the game does not carry past the int range.
        {"a huge speed still lands inside the field", 300, 200, 1.0f, -1.0f, 2147483646, 630, 0, 1.0f, 1.0f,
         2147483647},
    };
    for (const flight_case &c : table) {
        place_ball(c.x, c.y, c.vector_x, c.vector_y, c.speed);
        ball_flight_step();
        SCOPED_TRACE(c.what);
        expect_ball(c.to_x, c.to_y, c.to_vector_x, c.to_vector_y, c.to_speed);
    }
}

}  // namespace
