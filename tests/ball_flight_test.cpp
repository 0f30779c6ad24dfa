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

TEST(Walls, AnOvershootStopsOnTheWallAndRebounds) {
    place_ball(300, 468, 0.2f, 0.8f, 5);
    ball_flight_step();
    EXPECT_EQ(ball.y, 470);
    EXPECT_EQ(ball_vector_y, -0.8f);
    EXPECT_EQ(ball_speed, 6);

    place_ball(300, 1, 0.2f, -0.6f, 5);
    ball_flight_step();
    EXPECT_EQ(ball.y, 0);
    EXPECT_EQ(ball_vector_y, 0.6f);
    EXPECT_EQ(ball_speed, 6);
}

TEST(Edges, StopTheBallWithItsVectorUnchanged) {
    place_ball(628, 200, 0.8f, 0.2f, 5);
    ball_flight_step();
    EXPECT_EQ(ball.x, 630);
    EXPECT_EQ(ball_vector_x, 0.8f);
    place_ball(2, 200, -1.0f, 0.2f, 5);
    ball_flight_step();
    EXPECT_EQ(ball.x, 0);
    EXPECT_EQ(ball_vector_x, -1.0f);
    EXPECT_EQ(ball_speed, 5);
}

TEST(Edges, ACornerReboundsVerticallyOnly) {
    place_ball(627, 467, 1.0f, 1.0f, 5);
    ball_flight_step();
    EXPECT_EQ(ball.x, 630);
    EXPECT_EQ(ball.y, 470);
    EXPECT_EQ(ball_vector_x, 1.0f);
    EXPECT_EQ(ball_vector_y, -1.0f);
    EXPECT_EQ(ball_speed, 6);
}

// One below the largest int: the rebound off the top wall adds one, and the
// speed is a counter the game does not carry past the int range.
TEST(Flight, AHugeSpeedStillLandsInsideTheField) {
    place_ball(300, 200, 1.0f, -1.0f, 2147483646);
    ball_flight_step();
    EXPECT_EQ(ball.x, 630);
    EXPECT_EQ(ball.y, 0);
    EXPECT_EQ(ball_speed, 2147483647);
}

}  // namespace
