// A gamepad for the real game on sdl12-compat, with no device and no
// /dev/uinput: put into the game with LD_PRELOAD, it stands in front of the
// game's SDL_Init and, before SDL 1.2 starts, attaches one of SDL 2's
// virtual joysticks, which sdl12-compat, itself built on SDL 2, then lists
// as the game's first pad. Classic SDL never sees it.
//
// The pad is a game controller of SDL 2's with 6 axes, 15 buttons and one
// hat, as the common pads are. The test moves it while the game runs by
// writing lines to the named pipe VEXA_PAD_CONTROL names, one command a
// line, each applied as soon as it is read:
//
//     hat BITS              the hat: 1 up, 2 right, 4 down, 8 left, 0 centred
//     button N 0|1          button N released or held
//     axis N VALUE          axis N at VALUE, -32768 to 32767
//     noise LOW HIGH        the left stick trembles: its y flips between LOW
//                           and HIGH and its x between -LOW and -HIGH, 1000
//                           times a second, from a thread of its own, until
//                           the next command
//     unplug                the pad is unplugged, at the game's next
//                           SDL_PollEvent
//     pad N COMMAND         COMMAND for pad N, 0 or 1, where there are two;
//                           the others are for pad 0
//
// VEXA_VIRTUAL_PADS=2 attaches two pads alike, which SDL lists in that
// order; VEXA_PAD_REFUSED=N makes the game's own SDL_JoystickOpen of
// sdl12-compat's pad N fail, as a pad SDL lists but cannot open does.
//
// SDL 2 takes the new values into its joystick at its next update, which
// the game's own intake calls for. Unplugging is left to the game's own
// thread, as a real pad's is: SDL 2 sends the pad's releases and its
// removal as it goes, and sent from this library's thread, while the game's
// is inside sdl12-compat's event pump, the two threads could each wait for
// a lock the other holds. Without VEXA_PAD_CONTROL the pad is plugged in and
// left at rest.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// SDL 2's own names and numbers, from its headers; this library must not
// include SDL 1.2's, whose functions of the same names it stands in for.
constexpr std::uint32_t SDL2_INIT_JOYSTICK = 0x200;
constexpr int SDL2_JOYSTICK_TYPE_GAMECONTROLLER = 1;
constexpr int AXES = 6;
constexpr int BUTTONS = 15;
constexpr int HATS = 1;

struct sdl2 {
    int (*init_subsystem)(std::uint32_t);
    int (*attach_virtual)(int, int, int, int);
    int (*detach_virtual)(int);
    void *(*open)(int);
    int (*set_axis)(void *, int, std::int16_t);
    int (*set_button)(void *, int, std::uint8_t);
    int (*set_hat)(void *, int, std::uint8_t);
    const char *(*error)();
};

constexpr int MAX_PADS = 2;

sdl2 two;
int pad_count = 1;
void *pads[MAX_PADS] = {};
int pad_indexes[MAX_PADS] = {-1, -1};
std::atomic<int> command_count{0};  // a noise thread runs while its number is the latest
std::atomic<int> unplug_asked{-1};  // the pad to unplug, or -1

void fail(const char *what) {
    std::fprintf(stderr, "virtual_pad: %s: %s\n", what, two.error ? two.error() : dlerror());
    std::exit(3);
}

template <typename F>
void bind(void *library, F &function, const char *name) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (function == nullptr) fail(name);
}

void attach() {
    void *const library = dlopen("libSDL2-2.0.so.0", RTLD_NOW);
    if (library == nullptr) fail("dlopen libSDL2-2.0.so.0");
    bind(library, two.error, "SDL_GetError");
    bind(library, two.init_subsystem, "SDL_InitSubSystem");
    bind(library, two.attach_virtual, "SDL_JoystickAttachVirtual");
    bind(library, two.detach_virtual, "SDL_JoystickDetachVirtual");
    bind(library, two.open, "SDL_JoystickOpen");
    bind(library, two.set_axis, "SDL_JoystickSetVirtualAxis");
    bind(library, two.set_button, "SDL_JoystickSetVirtualButton");
    bind(library, two.set_hat, "SDL_JoystickSetVirtualHat");
    if (two.init_subsystem(SDL2_INIT_JOYSTICK) != 0) fail("SDL_InitSubSystem");
    if (const char *count = std::getenv("VEXA_VIRTUAL_PADS")) pad_count = std::atoi(count);
    if (pad_count < 1 || pad_count > MAX_PADS) {
        std::fprintf(stderr, "virtual_pad: VEXA_VIRTUAL_PADS is 1 or %d\n", MAX_PADS);
        std::exit(3);
    }
    for (int n = 0; n < pad_count; ++n) {
        pad_indexes[n] = two.attach_virtual(SDL2_JOYSTICK_TYPE_GAMECONTROLLER, AXES, BUTTONS, HATS);
        if (pad_indexes[n] < 0) fail("SDL_JoystickAttachVirtual");
        pads[n] = two.open(pad_indexes[n]);
        if (pads[n] == nullptr) fail("SDL_JoystickOpen");
    }
}

void noise(void *pad, int number, int low, int high) {
    auto next = std::chrono::steady_clock::now();
    for (bool up = false; command_count.load() == number; up = !up) {
        two.set_axis(pad, 0, static_cast<std::int16_t>(up ? -high : -low));
        two.set_axis(pad, 1, static_cast<std::int16_t>(up ? high : low));
        next += std::chrono::microseconds(1000);
        std::this_thread::sleep_until(next);
    }
}

void obey(const char *line) {
    const int number = ++command_count;
    int a = 0, b = 0, which = 0, skip = 0;
    if (std::sscanf(line, "pad %d %n", &which, &skip) == 1) {
        if (which < 0 || which >= pad_count) {
            std::fprintf(stderr, "virtual_pad: no pad %d\n", which);
            std::exit(3);
        }
        line += skip;
    }
    void *const pad = pads[which];
    if (std::sscanf(line, "hat %d", &a) == 1) {
        two.set_hat(pad, 0, static_cast<std::uint8_t>(a));
    } else if (std::sscanf(line, "button %d %d", &a, &b) == 2) {
        two.set_button(pad, a, static_cast<std::uint8_t>(b));
    } else if (std::sscanf(line, "axis %d %d", &a, &b) == 2) {
        two.set_axis(pad, a, static_cast<std::int16_t>(b));
    } else if (std::sscanf(line, "noise %d %d", &a, &b) == 2) {
        std::thread(noise, pad, number, a, b).detach();
    } else if (std::strncmp(line, "unplug", 6) == 0) {
        unplug_asked = which;
    } else {
        std::fprintf(stderr, "virtual_pad: unknown command: %s\n", line);
        std::exit(3);
    }
}

// Reads the pipe for ever: a writer that closes it may open it again.
void listen(std::string path) {
    for (;;) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) {
            std::perror("virtual_pad: open VEXA_PAD_CONTROL");
            std::exit(3);
        }
        std::string pending;
        char chunk[256];
        ssize_t got;
        while ((got = read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
            if (got < 0) continue;
            pending.append(chunk, static_cast<std::size_t>(got));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                obey(pending.substr(0, end).c_str());
                pending.erase(0, end + 1);
            }
        }
        close(fd);
    }
}

}  // namespace

extern "C" int SDL_Init(std::uint32_t flags) {
    static bool attached = false;
    if (!attached) {
        attached = true;
        attach();
        if (const char *path = std::getenv("VEXA_PAD_CONTROL")) std::thread(listen, std::string(path)).detach();
    }
    using init = int (*)(std::uint32_t);
    static const init real = reinterpret_cast<init>(dlsym(RTLD_NEXT, "SDL_Init"));
    return real(flags);
}

extern "C" int SDL_PollEvent(void *event) {
    const int unplugged = unplug_asked.exchange(-1);
    if (unplugged >= 0) two.detach_virtual(pad_indexes[unplugged]);
    using poll = int (*)(void *);
    static const poll real = reinterpret_cast<poll>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    return real(event);
}

extern "C" void *SDL_JoystickOpen(int index) {
    using open = void *(*)(int);
    static const open real = reinterpret_cast<open>(dlsym(RTLD_NEXT, "SDL_JoystickOpen"));
    const char *const refused = std::getenv("VEXA_PAD_REFUSED");
    if (refused != nullptr && std::atoi(refused) == index) return nullptr;
    return real(index);
}
