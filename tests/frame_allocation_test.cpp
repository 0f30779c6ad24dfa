// The heap in the frame loop, as the game runs it: one host_frame at a time
// under the dummy driver, SDL's flip included. This program counts every
// block taken from the C heap while a frame runs, by standing in for
// malloc and its relatives (and so for operator new, which is routed to
// them here) and forwarding to glibc's own allocator.
//
// A sanitized build brings its own malloc, so this program is left out of it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "sdl-vexa.h"
#include "test_support.h"

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *block);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> taken{0};  // blocks allocated, or moved by realloc
std::atomic<long> given_back{0};

void *counted(void *block) {
    if (block != nullptr && counting.load(std::memory_order_relaxed)) taken.fetch_add(1);
    return block;
}

}  // namespace

extern "C" {
void *malloc(std::size_t size) noexcept { return counted(__libc_malloc(size)); }
void *calloc(std::size_t count, std::size_t size) noexcept { return counted(__libc_calloc(count, size)); }
void *realloc(void *block, std::size_t size) noexcept { return counted(__libc_realloc(block, size)); }
void *memalign(std::size_t alignment, std::size_t size) noexcept {
    return counted(__libc_memalign(alignment, size));
}
void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return counted(__libc_memalign(alignment, size));
}
int posix_memalign(void **out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
    void *const block = counted(__libc_memalign(alignment, size));
    if (block == nullptr) return 12;  // ENOMEM
    *out = block;
    return 0;
}
void free(void *block) noexcept {
    if (block != nullptr && counting.load(std::memory_order_relaxed)) given_back.fetch_add(1);
    __libc_free(block);
}
}

void *operator new(std::size_t size) {
    if (void *const block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }

namespace {

struct heap_use {
    long taken = 0, given_back = 0;
};

class FrameHeap : public testing::Test {
protected:
    void SetUp() override {
        screen = open_quiet_window();
        ASSERT_NE(screen, nullptr);
        update_scores(state.score_left, state.score_right);
        std::srand(11);
        reset_ball();
        // The first frames may set up what SDL keeps for later ones.
        for (int frame = 0; frame < 10; ++frame) ASSERT_TRUE(host_frame(state, screen));
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // Only the frames themselves are counted, not the pushing of events.
    heap_use frame() {
        const long taken_before = taken, given_back_before = given_back;
        counting = true;
        const bool going_on = host_frame(state, screen);
        counting = false;
        EXPECT_TRUE(going_on);
        return {taken - taken_before, given_back - given_back_before};
    }


    // A ball that flies straight up and down the centre line scores no point
    // however long it flies, so the frames differ only in their number.
    void rally(int frames, heap_use &use) {
        const int points = state.score_left + state.score_right;
        ball.x = 315;
        ball_vector_x = 0.0f;
        for (int i = 0; i < frames; ++i) {
            // Keys and mouse motion in every stretch, so that each frame
            // takes an event and the player's paddle runs into both walls.
            switch (i % 40) {
            case 0: ASSERT_TRUE(push_event(SDL_KEYDOWN, SDLK_UP)); break;
            case 15: ASSERT_TRUE(push_event(SDL_KEYUP, SDLK_UP)); break;
            case 16: ASSERT_TRUE(push_event(SDL_KEYDOWN, SDLK_DOWN)); break;
            case 35: ASSERT_TRUE(push_event(SDL_KEYUP, SDLK_DOWN)); break;
            default: ASSERT_TRUE(push_event(SDL_MOUSEMOTION)); break;
            }
            const heap_use one = frame();
            use.taken += one.taken;
            use.given_back += one.given_back;
            ASSERT_EQ(state.score_left + state.score_right, points);
        }
    }

    // The ball one pixel short of the computer's edge, the computer's paddle
    // held at the top, the ball at the bottom: this frame scores for the player.
    heap_use scoring_frame() {
        state.paddle_right.y = 0;
        state.ai_velocity = 0;
        state.ai_acceleration = -1;
        place_ball(BALL_X_MAX - 1, 400, 1.0f, 0.2f, SERVE_SPEED);
        const int before = state.score_left;
        const heap_use use = frame();
        EXPECT_EQ(state.score_left, before + 1);
        return use;
    }

    loop_state state;
    SDL_Surface *screen = nullptr;
};

TEST_F(FrameHeap, FramesWithoutAPointTakeNothingFromTheHeap) {
    heap_use short_run, long_run;
    rally(200, short_run);
    rally(400, long_run);
    std::printf("200 frames: %ld blocks taken, %ld given back; 400 frames: %ld taken, %ld given back\n",
                short_run.taken, short_run.given_back, long_run.taken, long_run.given_back);
    EXPECT_EQ(long_run.taken, short_run.taken) << "the heap grows with the number of frames";
    EXPECT_EQ(short_run.taken, 0);
    EXPECT_EQ(long_run.given_back, 0);
}

// A point changes the caption, and SDL keeps its own copy of it; the game's
// caption itself is built on the stack. Whatever SDL takes for one is given
// back by the next, so that points cost the heap nothing over a game.
TEST_F(FrameHeap, APointTakesTheSameFewBlocksAndGivesAsManyBack) {
    scoring_frame();  // the first caption change replaces the start-up one
    const heap_use first = scoring_frame();
    std::printf("a point: %ld blocks taken, %ld given back\n", first.taken, first.given_back);
    for (int point = 0; point < 20; ++point) {
        const heap_use next = scoring_frame();
        EXPECT_EQ(next.taken, first.taken);
        EXPECT_EQ(next.given_back, next.taken) << "SDL keeps one caption, not every one";
    }
    EXPECT_GT(first.taken, 0) << "the count sees SDL's own blocks, so its zeros mean something";
    EXPECT_LE(first.taken, 8) << "a caption is a copy or two, not a rebuild of the window";
    heap_use after;
    rally(100, after);
    EXPECT_EQ(after.taken, 0) << "frames after a point are as free of the heap as before";
}

}  // namespace
