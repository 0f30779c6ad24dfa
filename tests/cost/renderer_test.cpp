// A user's own choice of SDL 2's renderer stays. The game's choice,
// software drawing in one thread, the cost tests see from outside: leaving
// out either of its two variables would load OpenGL there, and so does a
// user's own SDL_RENDER_DRIVER=opengl, which they try as well. What they do
// not try is the user's own SDL_FRAMEBUFFER_ACCELERATION, nor both set at
// once: the game must leave each as it finds it. Classic SDL reads neither,
// so it is the environment the game leaves for SDL that is checked.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sdl-vexa.h"

namespace {

TEST(RendererChoice, AUsersOwnSettingStays) {
    struct {
        const char *renderer, *acceleration;  // as the user set them, or null
    } const table[] = {
        {"opengl", nullptr},
        {nullptr, "1"},
        {"opengles2", "1"},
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
        const char *const shown_renderer = row.renderer ? row.renderer : "unset";
        const char *const shown_acceleration = row.acceleration ? row.acceleration : "unset";
        if (row.renderer) {
            EXPECT_STREQ(renderer, row.renderer) << "with the acceleration " << shown_acceleration;
        }
        if (row.acceleration) {
            EXPECT_STREQ(acceleration, row.acceleration) << "with the renderer " << shown_renderer;
        }
        SDL_Quit();
    }
}

}  // namespace
