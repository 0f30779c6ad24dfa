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
    SDLKey held;  // the arrow pressed just before the frame, if any
    int left_y, right_y;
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
        {"the computer's paddle aims where the ball was before it flies", SDLK_UNKNOWN, 220, 220, 300, 235, 0.2f, -0.2f,
         301, 233, 0.2f, -0.2f, 5, 220, 225, 5, 0},
        // Tested before the flight it would be returned flush from x 628
        // and fly on to 614.
        {"the paddle tests see where the ball has flown to", SDLK_UNKNOWN, 220, 220, 628, 220, 1.0f, 0.2f, 619, 221,
         -1.0f, 0.2f, 6, 220, 215, -5, 0},
        // The player's paddle covers the ball only once it has moved up.
        {"the player's paddle moves before the paddle tests", SDLK_UP, 262, 220, 2, 250, -1.0f, 0.2f, 11, 251, 1.0f,
         -0.2f, 6, 260, 225, 5, 0},
    };
    for (const step_order_case &c : table) {
        loop_state state;
        press_key(state, c.held);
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

// Six events queued at once are taken one a frame, in the order they came:
// behind three mouse motions, the up arrow sets the paddle off in the 4th
// frame, the down arrow pressed as well keeps it going up in the 5th, and
// letting go of the up arrow turns it down in the 6th.
TEST_F(Frames, EventsAreTakenOnePerFrameInTheirOrder) {
    std::srand(3);
    reset_ball();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(push_event(SDL_MOUSEMOTION));
    ASSERT_TRUE(push_event(SDL_KEYDOWN, SDLK_UP));
    ASSERT_TRUE(push_event(SDL_KEYDOWN, SDLK_DOWN));
    ASSERT_TRUE(push_event(SDL_KEYUP, SDLK_UP));
    std::vector<int> ys;
    for (int frame = 0; frame < 7; ++frame) {
        ASSERT_TRUE(host_frame(state, screen));
        ys.push_back(state.paddle_left.y);
    }
    EXPECT_EQ(ys, (std::vector<int>{220, 220, 220, 218, 215, 217, 220}));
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
        {60, SDL_KEYUP, SDLK_DOWN},      {120, SDL_MOUSEMOTION, SDLK_UNKNOWN}, {120, SDL_MOUSEMOTION, SDLK_UNKNOWN},
        {120, SDL_KEYDOWN, SDLK_UP},     {200, SDL_KEYUP, SDLK_UP},
    };
    // The serves depend on the C library's generator; these values are glibc's.
    std::srand(1766000000u);
    reset_ball();
    // What each frame did to the player's paddle and to the ball, in the
    // rules' words, so that a game that goes another way says in which frame
    // it first did.
    std::vector<std::string> story;
    int last_moved = 0;  // the paddle's move in the frame before
    const auto tell = [&story](int frame, const std::string &what) {
        story.push_back("frame " + std::to_string(frame) + ": " + what);
    };
    for (int frame = 0; frame < 400; ++frame) {
        for (const scripted_event &e : script) {
            if (e.frame == frame) {
                ASSERT_TRUE(push_event(e.type, e.key));
            }
        }
        const int left = state.score_left, right = state.score_right, paddle = state.paddle_left.y;
        const bool leftwards = ball_vector_x < 0, upwards = ball_vector_y < 0;
        ASSERT_TRUE(host_frame(state, screen)) << "frame " << frame;
        const int moved = state.paddle_left.y - paddle;
        const bool at_a_wall = state.paddle_left.y == 0 || state.paddle_left.y == PADDLE_Y_MAX;
        if (moved != 0 && (last_moved == 0 || (moved < 0) != (last_moved < 0))) {
            tell(frame, moved < 0 ? "the player's paddle sets off up" : "the player's paddle sets off down");
        }
        if (moved != 0 && at_a_wall) {
            tell(frame, state.paddle_left.y == 0 ? "the player's paddle reaches the top"
                                                 : "the player's paddle reaches the bottom");
        } else if (moved == 0 && last_moved != 0 && !at_a_wall) {
            tell(frame, "the player's paddle stops at " + std::to_string(state.paddle_left.y));
        }
        last_moved = moved;
        if (state.score_left != left || state.score_right != right) {
            tell(frame, state.score_left != left ? "the player scores" : "the computer scores");
            continue;
        }
        if ((ball_vector_x < 0) != leftwards) {
            tell(frame, leftwards ? "the player returns the ball" : "the computer returns the ball");
        }
        if (ball.y == 0 || ball.y == BALL_Y_MAX) {
            tell(frame, ball.y == 0 ? "the ball rebounds from the top" : "the ball rebounds from the bottom");
        } else if ((ball_vector_y < 0) != upwards) {
            tell(frame, upwards ? "the player steers it down" : "the player steers it up");
        }
    }
    // Worked out frame by frame from the rules: the two mouse motions hold
    // the third press back to frame 122, so the player's paddle is at the
    // top when the first ball comes back and again for the second; the
    // third ball is in flight at the end.
    EXPECT_EQ(story, (std::vector<std::string>{
                         "frame 3: the player's paddle sets off up",
                         "frame 22: the player's paddle reaches the top",
                         "frame 41: the player's paddle sets off down",
                         "frame 46: the ball rebounds from the bottom",
                         "frame 60: the player's paddle stops at 209",
                         "frame 76: the computer returns the ball",
                         "frame 118: the ball rebounds from the top",
                         "frame 122: the player's paddle sets off up",
                         "frame 140: the player's paddle reaches the top",
                         "frame 171: the computer scores",
                         "frame 230: the ball rebounds from the top",
                         "frame 250: the computer scores",
                         "frame 297: the ball rebounds from the top",
                     }));
    EXPECT_EQ(ball.x, 464);
    EXPECT_EQ(ball.y, 408);
    EXPECT_EQ(ball_vector_x, 0.2f);
    EXPECT_EQ(ball_vector_y, 0.8f);
    EXPECT_EQ(ball_speed, 6);
    EXPECT_EQ(state.paddle_left.y, 0);
    EXPECT_EQ(state.paddle_right.y, 375);
    EXPECT_EQ(state.ai_velocity, 10);
    EXPECT_EQ(state.score_left, 0);
    EXPECT_EQ(state.score_right, 2);
    EXPECT_EQ(window_caption(), "SDL Vexa 0:2");
    EXPECT_EQ(window_icon_title(), "SDL Vexa 0:2");
}

}  // namespace
