// A flood of mouse motion ahead of a q, through the game's own frames under
// SDL's dummy video driver. SDL 1.2's queue holds only about 128 events
// (127 on classic SDL, 128 on sdl12-compat) and refuses the rest, and its
// event pump drops whatever real input finds the queue full; so the flood is
// kept queued by topping the queue up to the brim before every frame, in
// order, with the q pushed behind the last motion. The game has SDL ignore
// motion from the mouse itself, but on both providers an event a program
// pushes is queued whatever its kind, so the flood stands here for any
// burst that does reach the queue.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdl-vexa.h"
#include "test_support.h"

namespace {

constexpr int MOTIONS = 10000;

// A sanitizer's allocator keeps freed blocks aside and tells mallinfo2
// nothing, so only a plain build can show that memory stays flat.
#ifdef SDL_VEXA_SANITIZED
constexpr bool heap_figures_hold = false;
#else
constexpr bool heap_figures_hold = true;
#endif

int queued() {
    SDL_Event events[512];
    return SDL_PeepEvents(events, 512, SDL_PEEKEVENT, SDL_ALLEVENTS);
}

// The event the next frame will take, or SDL_NOEVENT.
Uint8 head() {
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) == 1 ? event.type : Uint8{SDL_NOEVENT};
}

size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

long resident_pages() {
    long size = 0, resident = 0;
    FILE *const statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = -1;
    std::fclose(statm);
    return resident;
}

TEST(Flood, TenThousandMotionsAreTakenOnePerFrameThenTheQEndsTheGame) {
    // The harness that runs this checks the library against the provider it
    // meant.
    const SDL_version *const linked = SDL_Linked_Version();
    std::printf("linked SDL %d.%d.%d\n", linked->major, linked->minor, linked->patch);
    std::fflush(stdout);
    SDL_Surface *const screen = open_quiet_window();
    ASSERT_NE(screen, nullptr);
    std::srand(7);
    reset_ball();
    loop_state state;

    int pushed = 0;
    bool q_pushed = false;
    int taken = 0;
    int fullest = 0;
    size_t heap_early = 0;
    long resident_early = 0;
    bool quit = false;
    // Every event takes one frame; a few frames spare only keep a fault from
    // looping for ever.
    for (int frame = 0; frame < MOTIONS + 1000 && !quit; ++frame) {
        while (pushed < MOTIONS && push_event(SDL_MOUSEMOTION)) ++pushed;
        if (pushed == MOTIONS && !q_pushed) q_pushed = push_event(SDL_KEYDOWN, SDLK_q);
        const int before = queued();
        if (before > fullest) fullest = before;
        const Uint8 next = head();
        ASSERT_NE(next, SDL_NOEVENT) << "the flood ran dry at frame " << frame;
        const SDL_Rect ball_before = ball;

        const bool go_on = host_frame(state, screen);

        if (next == SDL_KEYDOWN) {
            EXPECT_FALSE(go_on) << "the q did not end the game";
            EXPECT_EQ(ball.x, ball_before.x) << "the quitting frame moved the ball";
            EXPECT_EQ(ball.y, ball_before.y) << "the quitting frame moved the ball";
            EXPECT_EQ(queued(), 0) << "the q was the last event";
            quit = true;
            break;
        }
        ASSERT_EQ(next, SDL_MOUSEMOTION);
        ASSERT_TRUE(go_on) << "a motion ended the game at frame " << frame;
        ASSERT_EQ(queued(), before - 1) << "frame " << frame << " did not take exactly one event";
        ++taken;
        if (taken == 1000) {
            // Reading /proc leaves stdio a buffer for good, so it comes first.
            resident_early = resident_pages();
            heap_early = heap_in_use();
        }
    }
    EXPECT_TRUE(quit) << "no q was taken";
    EXPECT_EQ(taken, MOTIONS);
    EXPECT_GE(fullest, 100) << "the queue never held a flood";
    // Nothing is allocated per event or per frame: the heap in use is the
    // same after 10 000 frames as after 1 000, and no page was added but a
    // few for the test's own bookkeeping.
    if (heap_figures_hold) {
        EXPECT_EQ(heap_in_use(), heap_early);
        const long page_kib = sysconf(_SC_PAGESIZE) / 1024;
        EXPECT_LE((resident_pages() - resident_early) * page_kib, 256) << "KiB of resident memory grew";
    }
    SDL_Quit();
}

}  // namespace
