// The part of the shell a player sees outside the field, the caption, and
// which events the window lets into the queue. The real binary's start-up,
// frames and endings are watched through the harness (tests/window,
// tests/trace).
#include <gtest/gtest.h>

#include <climits>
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

// Only what the game acts on may wait in the queue: anything else, a moving
// mouse above all, would hold the keys up behind it and, once the queue is
// full, have them dropped.
TEST(Window, LetsOnlyKeysAndTheWindowsClosingIntoTheQueue) {
    ASSERT_NE(open_window(), nullptr) << SDL_GetError();
    for (int type = SDL_NOEVENT + 1; type < SDL_NUMEVENTS; ++type) {
        const bool acted_on = type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_QUIT;
        EXPECT_EQ(SDL_EventState(static_cast<Uint8>(type), SDL_QUERY), acted_on ? SDL_ENABLE : SDL_IGNORE)
            << "event type " << type;
    }
    SDL_Quit();
}

}  // namespace
