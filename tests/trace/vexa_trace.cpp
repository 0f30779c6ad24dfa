// A library for LD_PRELOAD that watches the real game from outside: it
// records, in order, the calls the game makes into SDL and the C library,
// and can make start-up fail or hand the game events of a script, so that a
// headless run says what the game did and ends when the test wants it to.
//
// Environment:
//   VEXA_TRACE=FILE         append one line per call to FILE
//   VEXA_TRACE_FAIL=NAME    SDL_Init, SDL_SetVideoMode or SDL_InitSubSystem
//                           fails: the real function is not called, SDL's
//                           error text is set to "injected failure" and the
//                           call returns -1 or NULL
//   VEXA_TRACE_EVENTS=LIST  N=EVENT,...: the game's Nth SDL_PollEvent (the
//                           first is 1) returns EVENT without asking SDL;
//                           EVENT is quit, press:KEY or release:KEY, and KEY
//                           is q, up or down
//   VEXA_TRACE_TIME=N       the game's time() gives N, so that a run seeded
//                           from the clock plays the same serves every time
//
// A line is the function's name, then its arguments, then "=" and the result
// when it has one, separated by single spaces. Strings are in double quotes
// with \" \\ and \xNN escapes, a null pointer is NULL, any other pointer PTR,
// and the surface SDL_SetVideoMode gave the game is "screen":
//   strtoll "12" 10 = 12
//   SDL_Init video = 0
//   SDL_EventState mousemotion ignore = enable
//   SDL_SetVideoMode 640 480 8 doublebuf = screen
//   SDL_InitSubSystem joystick = 0
//   SDL_WM_SetCaption "SDL Vexa 0:0" "SDL Vexa 0:0"
//   time NULL = 1766000000
//   srand 1766000000
//   rand = 1804289383
//   SDL_PollEvent = 0
//   SDL_PollEvent = 1 keydown up scripted
//   SDL_FillRect screen 0 220 10 40 0xffffff = 0
//   SDL_Flip screen = 0
//   SDL_Delay 20
//   SDL_Quit
//   exit 0
// Flags, kinds of event and their states go by SDL's names in lower case,
// without "SDL_" or "SDL_INIT_"; several flags are joined by "|", and what
// has no name is given as SDL's number. An event is keydown or keyup with
// the key (q, up, down or SDL's number), quit, or the name of its kind;
// "scripted" marks one of VEXA_TRACE_EVENTS. A call made to fail ends in
// "injected".
//
// Only the game's own calls are recorded or changed: those made from the
// executable, on its main thread, outside any other recorded call. What SDL
// and the other libraries call on their own passes through untouched, so
// the record is the same on every SDL provider.
//
// Each line is written with one write(2) as the call returns, or for exit
// before the real one runs, so a process that ends in any way loses none.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "SDL.h"

namespace {

// A test that sets the library up wrongly ends the game at once, loudly.
[[noreturn]] void give_up(const char *why, const char *name = "") {
    char line[256];
    std::snprintf(line, sizeof line, "vexa_trace: %s%s\n", why, name);
    (void)!write(STDERR_FILENO, line, std::strlen(line));
    _exit(125);
}

// The function the next library in the search order gives the name to,
// looked up once for each wrapper.
template <typename F>
F find(const char *name) {
    const auto found = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    if (found == nullptr) give_up("no library after this one has ", name);
    return found;
}

#define REAL(name, type) static const auto real_##name = find<type>(#name)

// The executable's own address range, from its loadable segments.
ElfW(Addr) game_begin = 0;
ElfW(Addr) game_end = 0;

int find_game(struct dl_phdr_info *info, size_t, void *) {
    // The first object the loader reports is the executable.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const ElfW(Addr) begin = info->dlpi_addr + segment.p_vaddr;
        const ElfW(Addr) end = begin + segment.p_memsz;
        if (game_begin == 0 || begin < game_begin) game_begin = begin;
        if (end > game_end) game_end = end;
    }
    return 1;
}

// How deep the main thread is in recorded calls; only the outermost counts.
int depth = 0;

bool made_by_game(const void *caller) {
    if (syscall(SYS_gettid) != getpid() || depth != 0) return false;
    if (game_end == 0) dl_iterate_phdr(find_game, nullptr);
    const auto address = reinterpret_cast<ElfW(Addr)>(caller);
    return address >= game_begin && address < game_end;
}

int log_fd = -2;

void log_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_line(const char *format, ...) {
    if (log_fd == -2) {
        const char *const path = getenv("VEXA_TRACE");
        log_fd = path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (path != nullptr && log_fd < 0) give_up("cannot open the file VEXA_TRACE names");
    }
    if (log_fd < 0) return;
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    int n = std::vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    if (n < 0) return;
    if (n > static_cast<int>(sizeof line) - 2) n = sizeof line - 2;
    line[n] = '\n';
    (void)!write(log_fd, line, static_cast<size_t>(n) + 1);
}

// A string as a line shows it; long ones are cut, which no caption is.
struct quoted {
    char text[160];
    explicit quoted(const char *s) {
        if (s == nullptr) {
            std::strcpy(text, "NULL");
            return;
        }
        size_t n = 0;
        text[n++] = '"';
        for (; *s != '\0' && n < sizeof text - 6; ++s) {
            const unsigned char c = static_cast<unsigned char>(*s);
            if (c == '"' || c == '\\') {
                text[n++] = '\\';
                text[n++] = static_cast<char>(c);
            } else if (c < 0x20 || c >= 0x7f) {
                n += static_cast<size_t>(std::snprintf(text + n, 5, "\\x%02x", c));
            } else {
                text[n++] = static_cast<char>(c);
            }
        }
        text[n++] = '"';
        text[n] = '\0';
    }
};

const char *pointer(const void *p) { return p == nullptr ? "NULL" : "PTR"; }

// Marks a call of the game's for as long as it runs.
struct recorded {
    const bool by_game;
    explicit recorded(const void *caller) : by_game(made_by_game(caller)) {
        if (by_game) ++depth;
    }
    ~recorded() {
        if (by_game) --depth;
    }
    recorded(const recorded &) = delete;
    recorded &operator=(const recorded &) = delete;
};

#define CALLER __builtin_return_address(0)

SDL_Surface *game_screen = nullptr;

struct surface_name {
    char text[24];
    explicit surface_name(const SDL_Surface *s) {
        if (s != nullptr && s == game_screen) {
            std::strcpy(text, "screen");
        } else {
            std::strcpy(text, pointer(s));
        }
    }
};

bool injected(const char *name) {
    const char *const which = getenv("VEXA_TRACE_FAIL");
    return which != nullptr && std::strcmp(which, name) == 0;
}

void set_injected_error() {
    REAL(SDL_SetError, void (*)(const char *, ...));
    real_SDL_SetError("%s", "injected failure");
}

// The events of VEXA_TRACE_EVENTS, read at the first poll.
struct scripted_event {
    long poll;
    Uint8 type;
    SDLKey key;
};
scripted_event script[64];
int script_size = -1;

SDLKey key_named(const char *name, size_t length) {
    if (length == 1 && name[0] == 'q') return SDLK_q;
    if (length == 2 && std::strncmp(name, "up", 2) == 0) return SDLK_UP;
    if (length == 4 && std::strncmp(name, "down", 4) == 0) return SDLK_DOWN;
    give_up("VEXA_TRACE_EVENTS names a key other than q, up and down");
}

void read_script() {
    script_size = 0;
    const char *s = getenv("VEXA_TRACE_EVENTS");
    while (s != nullptr && *s != '\0') {
        if (script_size == static_cast<int>(sizeof script / sizeof script[0])) {
            give_up("VEXA_TRACE_EVENTS holds too many events");
        }
        char *after = nullptr;
        const long poll = std::strtol(s, &after, 10);
        if (after == s || *after != '=' || poll < 1) give_up("VEXA_TRACE_EVENTS: expected N=EVENT");
        const char *const event = after + 1;
        const size_t length = std::strcspn(event, ",");
        scripted_event &e = script[script_size++];
        e.poll = poll;
        e.key = SDLK_UNKNOWN;
        if (length == 4 && std::strncmp(event, "quit", 4) == 0) {
            e.type = SDL_QUIT;
        } else if (std::strncmp(event, "press:", 6) == 0 && length > 6) {
            e.type = SDL_KEYDOWN;
            e.key = key_named(event + 6, length - 6);
        } else if (std::strncmp(event, "release:", 8) == 0 && length > 8) {
            e.type = SDL_KEYUP;
            e.key = key_named(event + 8, length - 8);
        } else {
            give_up("VEXA_TRACE_EVENTS: an event is quit, press:KEY or release:KEY");
        }
        s = event + length;
        if (*s == ',') ++s;
    }
}

const scripted_event *scripted_for(long poll) {
    if (script_size < 0) read_script();
    for (int i = 0; i < script_size; ++i) {
        if (script[i].poll == poll) return &script[i];
    }
    return nullptr;
}

// SDL's names for its kinds of event, in lower case without "SDL_"; a kind
// SDL has no name for is "type" and its number.
struct kind_name {
    char text[24];
    explicit kind_name(int type) {
        const char *name = nullptr;
        switch (type) {
        case SDL_ACTIVEEVENT: name = "activeevent"; break;
        case SDL_KEYDOWN: name = "keydown"; break;
        case SDL_KEYUP: name = "keyup"; break;
        case SDL_MOUSEMOTION: name = "mousemotion"; break;
        case SDL_MOUSEBUTTONDOWN: name = "mousebuttondown"; break;
        case SDL_MOUSEBUTTONUP: name = "mousebuttonup"; break;
        case SDL_JOYAXISMOTION: name = "joyaxismotion"; break;
        case SDL_JOYBALLMOTION: name = "joyballmotion"; break;
        case SDL_JOYHATMOTION: name = "joyhatmotion"; break;
        case SDL_JOYBUTTONDOWN: name = "joybuttondown"; break;
        case SDL_JOYBUTTONUP: name = "joybuttonup"; break;
        case SDL_QUIT: name = "quit"; break;
        case SDL_SYSWMEVENT: name = "syswmevent"; break;
        case SDL_VIDEORESIZE: name = "videoresize"; break;
        case SDL_VIDEOEXPOSE: name = "videoexpose"; break;
        case SDL_USEREVENT: name = "userevent"; break;
        default: break;
        }
        if (name != nullptr) {
            std::snprintf(text, sizeof text, "%s", name);
        } else {
            std::snprintf(text, sizeof text, "type %d", type);
        }
    }
};

const char *event_state_name(int state) {
    switch (state) {
    case SDL_QUERY: return "query";
    case SDL_IGNORE: return "ignore";
    case SDL_ENABLE: return "enable";
    default: return "unknown";
    }
}

// A set of flags by SDL's names, joined by "|"; what no name covers is
// added in hexadecimal, and no flag at all is 0.
struct flag_name {
    const Uint32 bit;
    const char *name;
};

struct flags_named {
    char text[128];
    template <size_t N>
    flags_named(Uint32 flags, const flag_name (&names)[N]) {
        size_t n = 0;
        text[0] = '\0';
        const auto add = [this, &n](const char *part) {
            n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, "%s%s", n ? "|" : "", part));
            if (n >= sizeof text) n = sizeof text - 1;
        };
        for (const flag_name &f : names) {
            if ((flags & f.bit) == f.bit && f.bit != 0) {
                add(f.name);
                flags &= ~f.bit;
            }
        }
        if (flags != 0 || n == 0) {
            char rest[16];
            std::snprintf(rest, sizeof rest, "0x%x", static_cast<unsigned>(flags));
            add(rest);
        }
    }
};

constexpr flag_name INIT_FLAGS[] = {
    {SDL_INIT_TIMER, "timer"},     {SDL_INIT_AUDIO, "audio"},
    {SDL_INIT_VIDEO, "video"},     {SDL_INIT_CDROM, "cdrom"},
    {SDL_INIT_JOYSTICK, "joystick"}, {SDL_INIT_NOPARACHUTE, "noparachute"},
    {SDL_INIT_EVENTTHREAD, "eventthread"},
};

constexpr flag_name VIDEO_FLAGS[] = {
    {SDL_HWSURFACE, "hwsurface"}, {SDL_ASYNCBLIT, "asyncblit"}, {SDL_ANYFORMAT, "anyformat"},
    {SDL_HWPALETTE, "hwpalette"}, {SDL_DOUBLEBUF, "doublebuf"}, {SDL_FULLSCREEN, "fullscreen"},
    {SDL_OPENGL, "opengl"},       {SDL_OPENGLBLIT, "openglblit"}, {SDL_RESIZABLE, "resizable"},
    {SDL_NOFRAME, "noframe"},
};

struct event_text {
    char text[48];
    explicit event_text(const SDL_Event &event) {
        const char *key = nullptr;
        char number[16];
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            switch (event.key.keysym.sym) {
            case SDLK_q: key = "q"; break;
            case SDLK_UP: key = "up"; break;
            case SDLK_DOWN: key = "down"; break;
            default:
                std::snprintf(number, sizeof number, "%d", static_cast<int>(event.key.keysym.sym));
                key = number;
            }
            std::snprintf(text, sizeof text, "%s %s", event.type == SDL_KEYDOWN ? "keydown" : "keyup", key);
        } else if (event.type == SDL_QUIT) {
            std::strcpy(text, "quit");
        } else {
            std::snprintf(text, sizeof text, "%s", kind_name(event.type).text);
        }
    }
};

long game_polls = 0;

}  // namespace

// ---------------------------------------------------------------------------
// SDL.

extern "C" {

int SDL_Init(Uint32 flags) {
    REAL(SDL_Init, int (*)(Uint32));
    const recorded call(CALLER);
    if (call.by_game && injected("SDL_Init")) {
        set_injected_error();
        log_line("SDL_Init %s = -1 injected", flags_named(flags, INIT_FLAGS).text);
        return -1;
    }
    const int result = real_SDL_Init(flags);
    if (call.by_game) log_line("SDL_Init %s = %d", flags_named(flags, INIT_FLAGS).text, result);
    return result;
}

int SDL_InitSubSystem(Uint32 flags) {
    REAL(SDL_InitSubSystem, int (*)(Uint32));
    const recorded call(CALLER);
    if (call.by_game && injected("SDL_InitSubSystem")) {
        set_injected_error();
        log_line("SDL_InitSubSystem %s = -1 injected", flags_named(flags, INIT_FLAGS).text);
        return -1;
    }
    const int result = real_SDL_InitSubSystem(flags);
    if (call.by_game) log_line("SDL_InitSubSystem %s = %d", flags_named(flags, INIT_FLAGS).text, result);
    return result;
}

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    REAL(SDL_SetVideoMode, SDL_Surface *(*)(int, int, int, Uint32));
    const recorded call(CALLER);
    if (call.by_game && injected("SDL_SetVideoMode")) {
        set_injected_error();
        log_line("SDL_SetVideoMode %d %d %d %s = NULL injected", width, height, bpp,
                 flags_named(flags, VIDEO_FLAGS).text);
        return nullptr;
    }
    SDL_Surface *const result = real_SDL_SetVideoMode(width, height, bpp, flags);
    if (call.by_game) {
        if (result != nullptr) game_screen = result;
        log_line("SDL_SetVideoMode %d %d %d %s = %s", width, height, bpp, flags_named(flags, VIDEO_FLAGS).text,
                 surface_name(result).text);
    }
    return result;
}

Uint8 SDL_EventState(Uint8 type, int state) {
    REAL(SDL_EventState, Uint8 (*)(Uint8, int));
    const recorded call(CALLER);
    const Uint8 result = real_SDL_EventState(type, state);
    if (call.by_game) {
        log_line("SDL_EventState %s %s = %s", kind_name(type).text, event_state_name(state), event_state_name(result));
    }
    return result;
}

void SDL_WM_SetCaption(const char *title, const char *icon) {
    REAL(SDL_WM_SetCaption, void (*)(const char *, const char *));
    const recorded call(CALLER);
    // Read before the call: SDL may keep the very buffers it is given.
    if (call.by_game) log_line("SDL_WM_SetCaption %s %s", quoted(title).text, quoted(icon).text);
    real_SDL_WM_SetCaption(title, icon);
}

int SDL_PollEvent(SDL_Event *event) {
    REAL(SDL_PollEvent, int (*)(SDL_Event *));
    const recorded call(CALLER);
    if (!call.by_game) return real_SDL_PollEvent(event);
    const scripted_event *const scripted = scripted_for(++game_polls);
    if (scripted != nullptr && event != nullptr) {
        std::memset(event, 0, sizeof *event);
        event->type = scripted->type;
        if (scripted->type == SDL_KEYDOWN || scripted->type == SDL_KEYUP) {
            event->key.type = scripted->type;
            event->key.state = scripted->type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event->key.keysym.sym = scripted->key;
        }
        log_line("SDL_PollEvent = 1 %s scripted", event_text(*event).text);
        return 1;
    }
    const int result = real_SDL_PollEvent(event);
    if (result == 1 && event != nullptr) {
        log_line("SDL_PollEvent = 1 %s", event_text(*event).text);
    } else {
        log_line("SDL_PollEvent%s = %d", event == nullptr ? " NULL" : "", result);
    }
    return result;
}

int SDL_FillRect(SDL_Surface *dst, SDL_Rect *rect, Uint32 colour) {
    REAL(SDL_FillRect, int (*)(SDL_Surface *, SDL_Rect *, Uint32));
    const recorded call(CALLER);
    if (!call.by_game) return real_SDL_FillRect(dst, rect, colour);
    // Taken before the call, which may clip the rectangle in place.
    char where[48] = "NULL";
    if (rect != nullptr) {
        std::snprintf(where, sizeof where, "%d %d %u %u", rect->x, rect->y, static_cast<unsigned>(rect->w),
                      static_cast<unsigned>(rect->h));
    }
    const int result = real_SDL_FillRect(dst, rect, colour);
    log_line("SDL_FillRect %s %s 0x%x = %d", surface_name(dst).text, where, colour, result);
    return result;
}

int SDL_Flip(SDL_Surface *screen) {
    REAL(SDL_Flip, int (*)(SDL_Surface *));
    const recorded call(CALLER);
    const int result = real_SDL_Flip(screen);
    if (call.by_game) log_line("SDL_Flip %s = %d", surface_name(screen).text, result);
    return result;
}

void SDL_Delay(Uint32 ms) {
    REAL(SDL_Delay, void (*)(Uint32));
    const recorded call(CALLER);
    if (call.by_game) log_line("SDL_Delay %u", ms);
    real_SDL_Delay(ms);
}

void SDL_Quit(void) {
    REAL(SDL_Quit, void (*)(void));
    const recorded call(CALLER);
    if (call.by_game) log_line("SDL_Quit");
    real_SDL_Quit();
}

// ---------------------------------------------------------------------------
// The C library. The declarations in its headers carry noexcept in C++;
// these definitions must match them.

time_t time(time_t *where) noexcept {
    REAL(time, time_t (*)(time_t *));
    const recorded call(CALLER);
    const char *const fixed = call.by_game ? getenv("VEXA_TRACE_TIME") : nullptr;
    time_t result;
    if (fixed != nullptr) {
        char *end = nullptr;
        result = static_cast<time_t>(std::strtoll(fixed, &end, 10));
        if (end == fixed || *end != '\0') give_up("VEXA_TRACE_TIME is not a number");
        if (where != nullptr) *where = result;
    } else {
        result = real_time(where);
    }
    if (call.by_game) log_line("time %s = %lld", pointer(where), static_cast<long long>(result));
    return result;
}

void srand(unsigned seed) noexcept {
    REAL(srand, void (*)(unsigned));
    const recorded call(CALLER);
    if (call.by_game) log_line("srand %u", seed);
    real_srand(seed);
}

int rand(void) noexcept {
    REAL(rand, int (*)(void));
    const recorded call(CALLER);
    const int result = real_rand();
    if (call.by_game) log_line("rand = %d", result);
    return result;
}

void exit(int status) noexcept {
    REAL(exit, void (*)(int));
    const recorded call(CALLER);
    if (call.by_game) log_line("exit %d", status);
    real_exit(status);
    _exit(status);  // never reached: the real exit does not return
}

}  // extern "C"

// C++ code calls strtoll under one of two names: glibc 2.38 and later
// redirect it to __isoc23_strtoll. The names are given as assembler labels
// so that neither clashes with the header's declaration of strtoll.
namespace {

long long read_number(long long (*real)(const char *, char **, int), const char *name, const char *text,
                      char **end, int base, const void *caller) {
    const recorded call(caller);
    const long long result = real(text, end, base);
    if (call.by_game) log_line("%s %s %d = %lld", name, quoted(text).text, base, result);
    return result;
}

}  // namespace

extern "C" long long vexa_trace_strtoll(const char *, char **, int) __asm__("strtoll");
extern "C" long long vexa_trace_strtoll(const char *text, char **end, int base) {
    REAL(strtoll, long long (*)(const char *, char **, int));
    return read_number(real_strtoll, "strtoll", text, end, base, CALLER);
}

extern "C" long long vexa_trace_isoc23_strtoll(const char *, char **, int) __asm__("__isoc23_strtoll");
extern "C" long long vexa_trace_isoc23_strtoll(const char *text, char **end, int base) {
    REAL(__isoc23_strtoll, long long (*)(const char *, char **, int));
    // Recorded under the name the game's source uses.
    return read_number(real___isoc23_strtoll, "strtoll", text, end, base, CALLER);
}
