// The part of the shell a player sees outside the field, the caption, and
// what becomes of each thing a player does at the window. The real binary's
// start-up, frames and endings are watched through the harness
// (tests/window, tests/trace).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "sdl-vexa.h"
#include "test_support.h"

namespace {

class Caption : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
};

TEST_F(Caption, ShowsBothScoresClampedForDisplayOnly) {
    struct {
        int left, right;
        const char *shown;
    } const table[] = {
        {0, 0, "SDL Vexa 0:0"},
        {1, 0, "SDL Vexa 1:0"},
        {0, 1, "SDL Vexa 0:1"},
        {9999, 9999, "SDL Vexa 9999:9999"},
        {10000, 12, "SDL Vexa 9999:12"},
        {3, INT_MAX, "SDL Vexa 3:9999"},
        {INT_MAX, INT_MAX, "SDL Vexa 9999:9999"},
    };
    for (const auto &row : table) {
        update_scores(row.left, row.right);
        EXPECT_EQ(window_caption(), row.shown);
        EXPECT_EQ(window_icon_title(), row.shown);
    }
}

// What a player may do at the window, and what the game does when it takes
// it. (That SDL queues only what the game acts on shows where a real
// window's mouse and pad flood it: the window and pad tests.) Each row comes
// with the up arrow held for two frames, so that the frame which takes the
// event shows whether the paddle goes on with its growing step (4 pixels
// up), stops, or the game ends before that frame runs.
TEST(Window, AnswersWhatAPlayerDoesAtTheWindow) {
    struct {
        const char *player;
        Uint8 type;
        SDLKey key;
        bool goes_on;
        int move;
    } const table[] = {
        {"lets go of the up arrow", SDL_KEYUP, SDLK_UP, true, 0},
        {"presses q", SDL_KEYDOWN, SDLK_q, false, 0},
        {"closes the window", SDL_QUIT, SDLK_UNKNOWN, false, 0},
        {"presses a key the game has no use for", SDL_KEYDOWN, SDLK_a, true, -4},
        {"presses Escape", SDL_KEYDOWN, SDLK_ESCAPE, true, -4},
        {"lets go of a key the game has no use for", SDL_KEYUP, SDLK_LEFT, true, -4},
        {"moves the mouse", SDL_MOUSEMOTION, SDLK_UNKNOWN, true, -4},
        {"presses a mouse button", SDL_MOUSEBUTTONDOWN, SDLK_UNKNOWN, true, -4},
        {"lets go of a mouse button", SDL_MOUSEBUTTONUP, SDLK_UNKNOWN, true, -4},
        {"moves the pointer or the keyboard's focus away, or iconifies the window", SDL_ACTIVEEVENT, SDLK_UNKNOWN,
         true, -4},
        {"resizes the window", SDL_VIDEORESIZE, SDLK_UNKNOWN, true, -4},
        {"uncovers the window", SDL_VIDEOEXPOSE, SDLK_UNKNOWN, true, -4},
    };
    SDL_Surface *const screen = open_quiet_window();
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    for (const auto &row : table) {
        SCOPED_TRACE(row.player);
        std::srand(3);
        reset_ball();
        loop_state state;
        press_key(state, SDLK_UP);
        ASSERT_TRUE(host_frame(state, screen));
        ASSERT_TRUE(host_frame(state, screen));
        const int before = state.paddle_left.y;
        ASSERT_TRUE(push_event(row.type, row.key));
        EXPECT_EQ(host_frame(state, screen), row.goes_on);
        if (row.goes_on) {
            EXPECT_EQ(state.paddle_left.y - before, row.move);
        }
    }
    SDL_Quit();
}

}  // namespace
