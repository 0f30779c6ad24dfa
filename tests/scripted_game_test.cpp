// Whole frames as the game loop runs them, under SDL's dummy video driver:
// events pushed into SDL's queue, the rules, the caption and the drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "sdl-vexa.h"
#include "test_support.h"

namespace {

class Frames : public testing::Test {
protected:
    void SetUp() override {
        screen = open_quiet_window();
        ASSERT_NE(screen, nullptr);
        update_scores(state.score_left, state.score_right);
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }


    Uint8 pixel(int x, int y) const {
        return static_cast<const Uint8 *>(screen->pixels)[y * screen->pitch + x];
    }

    loop_state state;
    SDL_Surface *screen = nullptr;
};

bool inside(const SDL_Rect &r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

TEST_F(Frames, TheFirstFrameDrawsTheFieldAfterTheFirstSteps) {
    std::srand(3);
    reset_ball();
    ASSERT_TRUE(host_frame(state, screen));
    EXPECT_FALSE(ball.x == 315 && ball.y == 235) << "the ball is drawn one step away from the serve";
    ASSERT_EQ(SDL_LockSurface(screen), 0);
    int white = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const Uint8 value = pixel(x, y);
            const bool lit = inside(state.paddle_left, x, y) || inside(state.paddle_right, x, y) || inside(ball, x, y);
            ASSERT_EQ(value, lit ? 255 : 0) << "at " << x << ", " << y;
            white += value == 255;
        }
    }
    SDL_UnlockSurface(screen);
    EXPECT_EQ(white, 900) << "two paddles and a ball, apart";
}

TEST_F(Frames, EventsAreTakenOnePerFrameInTheirOrder) {
    std::srand(3);
    reset_ball();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(push_event(SDL_MOUSEMOTION));
    ASSERT_TRUE(push_event(SDL_KEYDOWN, SDLK_UP));
    ASSERT_TRUE(push_event(SDL_KEYDOWN, SDLK_DOWN));
    std::vector<int> key_states;
    for (int frame = 0; frame < 6; ++frame) {
        ASSERT_TRUE(host_frame(state, screen));
        key_states.push_back(state.key_state);
    }
    EXPECT_EQ(key_states, (std::vector<int>{KEY_IDLE, KEY_IDLE, KEY_IDLE, KEY_UP, KEY_UP_THEN_DOWN, KEY_UP_THEN_DOWN}));
}

TEST_F(Frames, QOrClosingTheWindowEndsTheLoopBeforeTheFrameRuns) {
    for (const bool by_key : {true, false}) {
        std::srand(3);
        reset_ball();
        const SDL_Rect before = ball;
        if (by_key) {
            ASSERT_TRUE(push_event(SDL_KEYDOWN, SDLK_q));
        } else {
            ASSERT_TRUE(push_event(SDL_QUIT));
        }
        EXPECT_FALSE(host_frame(state, screen));
        EXPECT_EQ(ball.x, before.x);
        EXPECT_EQ(ball.y, before.y);
    }
}

struct scripted_event {
    int frame;  // pushed just before this frame runs
    Uint8 type;
    SDLKey key;
};

TEST_F(Frames, AScriptedGameEndsWhereTheRulesSay) {
    const scripted_event script[] = {
        {3, SDL_KEYDOWN, SDLK_UP},       {40, SDL_KEYUP, SDLK_UP},          {41, SDL_KEYDOWN, SDLK_DOWN},
        {90, SDL_KEYUP, SDLK_DOWN},      {120, SDL_MOUSEMOTION, SDLK_UNKNOWN}, {120, SDL_MOUSEMOTION, SDLK_UNKNOWN},
        {120, SDL_KEYDOWN, SDLK_UP},     {200, SDL_KEYUP, SDLK_UP},
    };
    // The serves depend on the C library's generator; these values are glibc's.
    std::srand(1766000000u);
    reset_ball();
    for (int frame = 0; frame < 400; ++frame) {
        for (const scripted_event &e : script) {
            if (e.frame == frame) {
                ASSERT_TRUE(push_event(e.type, e.key));
            }
        }
        ASSERT_TRUE(host_frame(state, screen)) << "frame " << frame;
    }
    // Worked out frame by frame from the rules: the two mouse motions hold
    // the third press back to frame 122, the computer scores in frames 171
    // and 250, and the third ball is in flight at the end.
    EXPECT_EQ(ball.x, 464);
    EXPECT_EQ(ball.y, 408);
    EXPECT_EQ(ball_vector_x, 0.2f);
    EXPECT_EQ(ball_vector_y, 0.8f);
    EXPECT_EQ(ball_speed, 6);
    EXPECT_EQ(state.paddle_left.y, 0);
    EXPECT_EQ(state.paddle_right.y, 375);
    EXPECT_EQ(state.key_state, KEY_IDLE);
    EXPECT_EQ(state.hold_count, 0);
    EXPECT_EQ(state.ai_velocity, 10);
    EXPECT_EQ(state.score_left, 0);
    EXPECT_EQ(state.score_right, 2);
    EXPECT_EQ(window_caption(), "SDL Vexa 0:2");
}

}  // namespace
