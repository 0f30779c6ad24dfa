// Whole frames: the order of a frame's steps, and frames as the game loop
// runs them under SDL's dummy video driver, with events pushed into SDL's
// queue, the rules, the caption and the drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "sdl-vexa.h"
#include "test_support.h"

namespace {

struct step_order_case {
    const char *what;
    int key_state, left_y, right_y;
    int x, y;
    float vector_x, vector_y;
    int to_x, to_y;
    float to_vector_x, to_vector_y;
    int to_speed, to_left_y, to_right_y, to_velocity, to_score_right;
};

// Each row comes out otherwise if one step of the frame ran out of turn.
TEST(FrameSteps, RunPlayerComputerFlightThenContact) {
    const step_order_case table[] = {
        // Level with the ball before it flies, above it after.
        {"the computer's paddle aims where the ball was before it flies", KEY_IDLE, 220, 220, 300, 235, 0.2f, -0.2f,
         301, 233, 0.2f, -0.2f, 5, 220, 225, 5, 0},
        // Tested before the flight it would be returned flush from x 628
        // and fly on to 614.
        {"the paddle tests see where the ball has flown to", KEY_IDLE, 220, 220, 628, 220, 1.0f, 0.2f, 619, 221,
         -1.0f, 0.2f, 6, 220, 215, -5, 0},
        // The player's paddle covers the ball only once it has moved up.
        {"the player's paddle moves before the paddle tests", KEY_UP, 262, 220, 2, 250, -1.0f, 0.2f, 11, 251, 1.0f,
         -0.2f, 6, 260, 225, 5, 0},
    };
    for (const step_order_case &c : table) {
        loop_state state;
        state.key_state = c.key_state;
        state.paddle_left.y = static_cast<Sint16>(c.left_y);
        state.paddle_right.y = static_cast<Sint16>(c.right_y);
        place_ball(c.x, c.y, c.vector_x, c.vector_y, 5);
        game_tic(state);
        SCOPED_TRACE(c.what);
        expect_ball(c.to_x, c.to_y, c.to_vector_x, c.to_vector_y, c.to_speed);
        EXPECT_EQ(state.paddle_left.y, c.to_left_y);
        EXPECT_EQ(state.paddle_right.y, c.to_right_y);
        EXPECT_EQ(state.ai_velocity, c.to_velocity);
        EXPECT_EQ(state.score_right, c.to_score_right);
    }
}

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
    // What each frame did to the ball, in the rules' words, so that a game
    // that goes another way says in which frame it first did.
    std::vector<std::string> story;
    const auto tell = [&story](int frame, const char *what) {
        story.push_back("frame " + std::to_string(frame) + ": " + what);
    };
    for (int frame = 0; frame < 400; ++frame) {
        for (const scripted_event &e : script) {
            if (e.frame == frame) {
                ASSERT_TRUE(push_event(e.type, e.key));
            }
        }
        const int left = state.score_left, right = state.score_right;
        const bool leftwards = ball_vector_x < 0, upwards = ball_vector_y < 0;
        ASSERT_TRUE(host_frame(state, screen)) << "frame " << frame;
        if (state.score_left != left || state.score_right != right) {
            tell(frame, state.score_left != left ? "the player scores" : "the computer scores");
            continue;
        }
        if ((ball_vector_x < 0) != leftwards) {
            tell(frame, leftwards ? "the player returns the ball" : "the computer returns the ball");
        }
        if (ball.y == 0 || ball.y == BALL_Y_MAX) {
            tell(frame, ball.y == 0 ? "it rebounds from the top" : "it rebounds from the bottom");
        } else if ((ball_vector_y < 0) != upwards) {
            tell(frame, upwards ? "the player steers it down" : "the player steers it up");
        }
    }
    // Worked out frame by frame from the rules: the two mouse motions hold
    // the third press back to frame 122, so the player's paddle is at the
    // top when the first ball comes back and again for the second; the
    // third ball is in flight at the end.
    EXPECT_EQ(story, (std::vector<std::string>{
                         "frame 46: it rebounds from the bottom",
                         "frame 76: the computer returns the ball",
                         "frame 118: it rebounds from the top",
                         "frame 171: the computer scores",
                         "frame 230: it rebounds from the top",
                         "frame 250: the computer scores",
                         "frame 297: it rebounds from the top",
                     }));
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
    EXPECT_EQ(window_icon_title(), "SDL Vexa 0:2");
}

}  // namespace
