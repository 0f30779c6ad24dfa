// What classic SDL's joystick drivers meet when a pad goes, for the game on
// classic SDL whose pad is a named pipe (pad_test.py's PipePad): put into
// the game with LD_PRELOAD, it stands in front of the game's
// SDL_JoystickUpdate and of the C library's read and ioctl below it.
//
// The file VEXA_PAD_LOSS names says, in its first word, how the pad fares
// at the game's next SDL_JoystickUpdate, read anew at each:
//
//     linux      every read in the update fails with ENODEV, as the Linux
//                driver's reads of a device that has gone do
//     windows    the update reads nothing and leaves SDL's error text
//                saying so, as the winmm driver does when joyGetPosEx finds
//                the pad unplugged (SDL 1.2.15's own words)
//     (no file)  the pad answers: the update reads it as it is, and what
//                the pipe holds meanwhile is read then
//
// The C library's own headers are left out: they declare read and ioctl
// in ways a definition here could not match.
//
// VEXA_PAD_BUTTONS, when set, is the number of buttons the pad says it has,
// which a pipe cannot say (SDL gives it two).
#include <dlfcn.h>
#include <linux/joystick.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Only the game's own thread updates its pad.
thread_local bool reads_fail = false;

template <typename F>
F next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The first word of VEXA_PAD_LOSS's file, or "" when it is not there.
const char *loss() {
    static char word[16];
    word[0] = '\0';
    const char *const path = std::getenv("VEXA_PAD_LOSS");
    if (path == nullptr) return word;
    if (std::FILE *const file = std::fopen(path, "r")) {
        if (std::fscanf(file, "%15s", word) != 1) word[0] = '\0';
        std::fclose(file);
    }
    return word;
}

}  // namespace

extern "C" void SDL_JoystickUpdate(void) {
    static const auto real = next<void (*)()>("SDL_JoystickUpdate");
    static const auto set_error = next<void (*)(const char *, ...)>("SDL_SetError");
    const char *const how = loss();
    if (std::strcmp(how, "windows") == 0) {
        set_error("%s", "joyGetPosEx: Joystick not attached");
        return;
    }
    reads_fail = std::strcmp(how, "linux") == 0;
    real();
    reads_fail = false;
}

extern "C" ssize_t read(int fd, void *buffer, size_t size) {
    static const auto real = next<ssize_t (*)(int, void *, size_t)>("read");
    if (reads_fail) {
        errno = ENODEV;
        return -1;
    }
    return real(fd, buffer, size);
}

extern "C" int ioctl(int fd, unsigned long request, ...) {
    static const auto real = next<int (*)(int, unsigned long, void *)>("ioctl");
    std::va_list args;
    va_start(args, request);
    void *const argument = va_arg(args, void *);
    va_end(args);
    const char *const buttons = std::getenv("VEXA_PAD_BUTTONS");
    if (request == JSIOCGBUTTONS && buttons != nullptr) {
        *static_cast<unsigned char *>(argument) = static_cast<unsigned char>(std::atoi(buttons));
        return 0;
    }
    return real(fd, request, argument);
}
