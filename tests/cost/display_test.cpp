// The real binary on a real X server (Xvfb, a fresh one per test on a free
// display): what it costs while it runs, and that it ends soon after the X
// server goes away instead of being left behind, on both SDL providers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdl-vexa.h"

namespace {

using namespace std::chrono_literals;

struct provider {
    const char *name;
    const char *library_path;  // empty for the installed provider
    const char *renderer;      // the user's own SDL_RENDER_DRIVER, or empty
};

const provider installed{"sdl12_compat", "", ""};
const provider installed_opengl{"sdl12_compat_user_opengl", "", "opengl"};
const provider classic{"classic_sdl", VEXA_CLASSIC_SDL_LIB, ""};

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One value from /proc/PID/status, such as "Threads" or "VmHWM".
long status_field(pid_t pid, const std::string &field) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

class GameOnXvfb : public testing::TestWithParam<provider> {
protected:
    void SetUp() override {
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        xvfb = fork();
        ASSERT_GE(xvfb, 0);
        if (xvfb == 0) {
            close(pipe_ends[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(pipe_ends[1]);
            // Without -noreset the server restarts whenever its last client
            // leaves, and classic SDL opens and closes a first connection
            // just to see whether X is there.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char *>(nullptr));
            _exit(127);
        }
        close(pipe_ends[1]);
        // Xvfb writes its display number once it accepts clients.
        char digit;
        std::string number;
        while (read(pipe_ends[0], &digit, 1) == 1 && digit != '\n') number += digit;
        close(pipe_ends[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display = ":" + number;
        start_game();
    }

    void TearDown() override {
        if (game > 0) {
            kill(game, SIGKILL);
            waitpid(game, nullptr, 0);
        }
        if (xvfb > 0) {
            kill(xvfb, SIGKILL);
            waitpid(xvfb, nullptr, 0);
        }
    }

    void start_game() {
        const provider &p = GetParam();
        game = fork();
        ASSERT_GE(game, 0);
        if (game == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            unsetenv("SDL_VIDEODRIVER");
            unsetenv("SDL_RENDER_DRIVER");
            unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
            if (*p.library_path != '\0') setenv("LD_LIBRARY_PATH", p.library_path, 1);
            if (*p.renderer != '\0') setenv("SDL_RENDER_DRIVER", p.renderer, 1);
            execl(SDL_VEXA_BINARY, SDL_VEXA_BINARY, static_cast<char *>(nullptr));
            _exit(127);
        }
        // The caption is set once the window is open, just before the first
        // frame.
        const std::string search = "DISPLAY=" + display + " xdotool search --name '^SDL Vexa ' >/dev/null 2>&1";
        for (int tries = 0; tries < 600; ++tries) {
            ASSERT_EQ(waitpid(game, nullptr, WNOHANG), 0) << "the game ended before its window showed";
            if (std::system(search.c_str()) == 0) return;
            std::this_thread::sleep_for(50ms);
        }
        FAIL() << "no window appeared";
    }

    // Waits for the game to sleep between frames a few times over.
    void let_frames_run() {
        const std::string wchan = "/proc/" + std::to_string(game) + "/wchan";
        int sleeps = 0;
        for (int tries = 0; tries < 2000 && sleeps < 10; ++tries) {
            if (read_file(wchan).find("nanosleep") != std::string::npos) ++sleeps;
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(sleeps, 10) << "the game never slept between frames";
    }

    std::string maps() const { return read_file("/proc/" + std::to_string(game) + "/maps"); }

    void expect_on_its_provider() const {
        const provider &p = GetParam();
        const std::string mapped = maps();
        const std::string library = *p.library_path != '\0' ? p.library_path : "sdl12-compat/libSDL-1.2.so";
        EXPECT_NE(mapped.find(library), std::string::npos) << "SDL 1.2 is not the one meant";
        // The user's renderer wins over the game's choice.
        const bool opengl = mapped.find("libGLX") != std::string::npos;
        EXPECT_EQ(opengl, std::string(p.renderer) == "opengl") << "OpenGL loaded: " << opengl;
    }

    pid_t xvfb = -1;
    pid_t game = -1;
    std::string display;
};

std::string provider_name(const testing::TestParamInfo<provider> &info) { return info.param.name; }

using XServerLoss = GameOnXvfb;

TEST_P(XServerLoss, TheGameIsGoneWithinTwoSeconds) {
    let_frames_run();
    expect_on_its_provider();
    ASSERT_EQ(kill(xvfb, SIGKILL), 0);
    waitpid(xvfb, nullptr, 0);
    xvfb = -1;
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while ((ended = waitpid(game, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(ended, game) << "still running 2 s after the X server went away";
    game = -1;
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

INSTANTIATE_TEST_SUITE_P(Providers, XServerLoss, testing::Values(installed, installed_opengl, classic),
                         provider_name);

using Cost = GameOnXvfb;

TEST_P(Cost, AtItsNormalPaceTheGameKeepsToTwoThreadsAndLittleMemory) {
#ifdef SDL_VEXA_SANITIZED
    // The shipped build's bounds; sanitizers' shadow memory would not fit them.
    GTEST_SKIP() << "memory bounds are for builds without sanitizers";
#endif
    let_frames_run();
    expect_on_its_provider();
    EXPECT_LE(status_field(game, "Threads"), 2);
    EXPECT_LE(status_field(game, "VmHWM"), 25 * 1024) << "KiB peak resident";
}

INSTANTIATE_TEST_SUITE_P(Providers, Cost, testing::Values(installed, classic), provider_name);

// The game's choice of SDL2 renderer is only a default.
TEST(RendererChoice, IsTheSoftwareRendererUnlessTheUserSetOne) {
    struct {
        const char *renderer, *acceleration;  // as the user set them, or null
        const char *renderer_seen, *acceleration_seen;
    } const table[] = {
        {nullptr, nullptr, "software", "0"},
        {"opengl", nullptr, "opengl", "0"},
        {nullptr, "1", "software", "1"},
        {"opengles2", "opengl", "opengles2", "opengl"},
        {"", "", "", ""},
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
