// What one frame costs: the rules alone, and the whole frame as the game
// runs it without a display (one event intake, the rules, the fill of the
// field and SDL_Flip). For figures only; nothing here is a test.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "sdl-vexa.h"

namespace {

void BM_GameTic(benchmark::State &bench) {
    std::srand(1);
    reset_ball();
    loop_state state;
    for (auto _ : bench) benchmark::DoNotOptimize(game_tic(state));
}
BENCHMARK(BM_GameTic);

// The window is opened once for the whole run, as the game does.
SDL_Surface *window() {
    static SDL_Surface *const screen = [] {
        SDL_Surface *const opened = open_window();
        if (opened != nullptr) update_scores(0, 0);
        return opened;
    }();
    return screen;
}

void BM_HostFrame(benchmark::State &bench) {
    SDL_Surface *const screen = window();
    if (screen == nullptr) {
        bench.SkipWithError("no window");
        return;
    }
    std::srand(1);
    reset_ball();
    loop_state state;
    for (auto _ : bench) benchmark::DoNotOptimize(host_frame(state, screen));
}
BENCHMARK(BM_HostFrame);

}  // namespace

int main(int argc, char **argv) {
    // Headless unless the one running it asks for a driver of their own.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (window() != nullptr) {
        char driver[32] = "";
        SDL_VideoDriverName(driver, sizeof driver);
        benchmark::AddCustomContext("SDL video driver", driver);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
