// Which renderer the game asks SDL 2 for. That it draws without OpenGL
// and in one thread by default, and that a user's own SDL_RENDER_DRIVER
// wins, the cost tests see from outside; what they cannot see is each of the
// two variables left to the user, or set by the game, apart from the other.
// Classic SDL reads neither, so only the environment the game leaves is
// checked.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sdl-vexa.h"

namespace {

TEST(RendererChoice, EachVariableIsTheUsersWhenSetAndTheGamesOtherwise) {
    struct {
        const char *renderer, *acceleration;  // as the user set them, or null
        const char *renderer_seen, *acceleration_seen;
    } const table[] = {
        {nullptr, nullptr, "software", "0"},
        {"opengl", nullptr, "opengl", "0"},
        {nullptr, "1", "software", "1"},
    };
    for (const auto &row : table) {
        const auto set = [](const char *name, const char *value) {
            if (value == nullptr) {
                unsetenv(name);
            } else {
                setenv(name, value, 1);
            }
        };
        set("SDL_RENDER_DRIVER", row.renderer);
        set("SDL_FRAMEBUFFER_ACCELERATION", row.acceleration);
        ASSERT_NE(open_window(), nullptr);
        const char *const renderer = std::getenv("SDL_RENDER_DRIVER");
        const char *const acceleration = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
        EXPECT_STREQ(renderer, row.renderer_seen) << "user's renderer " << (row.renderer ? row.renderer : "unset");
        EXPECT_STREQ(acceleration, row.acceleration_seen)
            << "user's acceleration " << (row.acceleration ? row.acceleration : "unset");
        SDL_Quit();
    }
}

}  // namespace
