// Plays the game's own rules, with no key pressed and the default
// acceleration, from a serve seeded as the game seeds it, and prints the
// frame in which the first point comes and the score then:
//   vexa_first_point SEED   ->   FRAME LEFT RIGHT
// The window test fixes the game's clock at SEED and waits for that frame.
#include <cstdio>
#include <cstdlib>

#include "sdl-vexa.h"

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vexa_first_point SEED\n");
        return 2;
    }
    loop_state state;
    std::srand(static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)));
    reset_ball();
    // The slowest serve still scores within a few thousand frames.
    for (long frame = 1; frame <= 100000; ++frame) {
        if (game_tic(state)) {
            std::printf("%ld %d %d\n", frame, state.score_left, state.score_right);
            return 0;
        }
    }
    std::fprintf(stderr, "no point within 100000 frames\n");
    return 1;
}
