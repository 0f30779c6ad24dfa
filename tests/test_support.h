// Small helpers shared by the tests.
#ifndef SDL_VEXA_TEST_SUPPORT_H
#define SDL_VEXA_TEST_SUPPORT_H

#include <string>

#include "sdl-vexa.h"

inline void place_ball(int x, int y, float vector_x, float vector_y, int speed) {
    ball = {static_cast<Sint16>(x), static_cast<Sint16>(y), BALL_SIZE, BALL_SIZE};
    ball_vector_x = vector_x;
    ball_vector_y = vector_y;
    ball_speed = speed;
}

// The window title as SDL holds it.
inline std::string window_caption() {
    char *title = nullptr;
    char *icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    return title == nullptr ? "(none)" : title;
}

#endif
