// The parts of the shell a player sees outside the field: the caption and
// the start-up error line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <climits>
#include <cstdio>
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

std::string run_binary(const char *environment, int &status) {
    const std::string command = std::string("env ") + environment + " " + SDL_VEXA_BINARY;
    FILE *const pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "(popen failed)";
    std::string output;
    char chunk[256];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    status = pclose(pipe);
    return output;
}

TEST(StartUp, AnUnavailableVideoDriverGivesTheInitErrorLineAndStatusOne) {
    int status = -1;
    const std::string output = run_binary("SDL_VIDEODRIVER=no_such_driver", status);
    const std::string prefix = "error: unable to initalize SDL: ";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(output.compare(0, prefix.size(), prefix), 0) << output;
    EXPECT_GT(output.size(), prefix.size() + 1) << "SDL's own reason follows";
    EXPECT_EQ(output.find('\n'), output.size() - 1) << "exactly one line: " << output;
}

}  // namespace
