// The serve: centre, starting speed, and four draws of rand() in order.
//
// This program has a rand() of its own, which the game's code calls in
// place of the C library's: a test either scripts the draws a serve takes,
// so that the vectors they give are written down as the rules give them, or
// leaves the draws to the C library's generator.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <deque>
#include <set>
#include <utility>

#include "sdl-vexa.h"

namespace {

std::deque<int> scripted_draws;
int draws_taken = 0;

}  // namespace

extern "C" int rand() noexcept {
    ++draws_taken;
    if (!scripted_draws.empty()) {
        const int draw = scripted_draws.front();
        scripted_draws.pop_front();
        return draw;
    }
    static const auto library_rand = reinterpret_cast<int (*)()>(dlsym(RTLD_NEXT, "rand"));
    return library_rand();
}

namespace {

struct serve_case {
    int draws[4];
    float vector_x, vector_y;
};

// Draws modulo 5, plus one, times 0.2 give the magnitudes, x first; an even
// third draw sends the ball left, an even fourth one up.
TEST(Serve, TakesFourDrawsInOrderAndServesFromTheCentre) {
    const serve_case table[] = {
        {{4, 0, 7, 2}, 1.0f, -0.2f},
        {{0, 4, 2, 7}, -0.2f, 1.0f},
        {{1, 2, 3, 5}, 0.4f, 0.6f},
        {{8, 13, 0, 0}, -0.8f, -0.8f},
        {{RAND_MAX, 9, 1, 1}, 0.6f, 1.0f},
    };
    for (const serve_case &c : table) {
        scripted_draws.assign(std::begin(c.draws), std::end(c.draws));
        draws_taken = 0;
        ball = {0, 0, 1, 1};
        ball_speed = 17;
        reset_ball();
        SCOPED_TRACE(testing::Message() << "draws " << c.draws[0] << ", " << c.draws[1] << ", " << c.draws[2]
                                        << ", " << c.draws[3]);
        EXPECT_EQ(ball_vector_x, c.vector_x);
        EXPECT_EQ(ball_vector_y, c.vector_y);
        EXPECT_EQ(ball.x, SERVE_X);
        EXPECT_EQ(ball.y, SERVE_Y);
        EXPECT_EQ(ball.w, BALL_SIZE);
        EXPECT_EQ(ball.h, BALL_SIZE);
        EXPECT_EQ(ball_speed, SERVE_SPEED);
        EXPECT_EQ(draws_taken, 4) << "the serve must take exactly four draws";
    }
}

// The five magnitudes are the single-precision numbers nearest to these.
const std::set<float> magnitudes = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};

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
