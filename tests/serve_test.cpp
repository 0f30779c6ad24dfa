// The serve: centre, starting speed, and four draws of rand() in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>

#include "sdl-vexa.h"

namespace {

// The five magnitudes are the single-precision numbers nearest to these.
const std::set<float> magnitudes = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};

TEST(Serve, FollowsTheFourDrawsOfTheGenerator) {
    for (unsigned seed : {1u, 2u, 42u, 1766000000u, 4000000000u}) {
        std::srand(seed);
        int draw[5];
        for (int &d : draw) d = std::rand();
        std::srand(seed);
        ball = {0, 0, 1, 1};
        ball_speed = 17;
        reset_ball();
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        EXPECT_EQ(ball.x, 315);
        EXPECT_EQ(ball.y, 235);
        EXPECT_EQ(ball.w, 10);
        EXPECT_EQ(ball.h, 10);
        EXPECT_EQ(ball_speed, 5);
        const float expected_x = (draw[0] % 5 + 1) * 0.2f;
        const float expected_y = (draw[1] % 5 + 1) * 0.2f;
        EXPECT_EQ(ball_vector_x, draw[2] % 2 == 0 ? -expected_x : expected_x);
        EXPECT_EQ(ball_vector_y, draw[3] % 2 == 0 ? -expected_y : expected_y);
        EXPECT_EQ(std::rand(), draw[4]) << "the serve must take exactly four draws";
    }
}

TEST(Serve, ReachesEveryMagnitudeAndDirectionAndNothingElse) {
    std::srand(7);
    std::set<std::pair<float, float>> seen;
    for (int serve = 0; serve < 2000; ++serve) {
        reset_ball();
        ASSERT_EQ(magnitudes.count(ball_vector_x < 0 ? -ball_vector_x : ball_vector_x), 1u) << ball_vector_x;
        ASSERT_EQ(magnitudes.count(ball_vector_y < 0 ? -ball_vector_y : ball_vector_y), 1u) << ball_vector_y;
        seen.insert({ball_vector_x, ball_vector_y});
    }
    EXPECT_EQ(seen.size(), 100u) << "25 magnitude pairs times four directions";
}

}  // namespace
