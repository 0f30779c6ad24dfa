// What classic SDL's joystick drivers leave behind them, for the game on
// classic SDL whose pad is a named pipe (pad_test.py's PipePad): put into
// the game with LD_PRELOAD, it stands in front of the game's
// SDL_JoystickUpdate and of the C library's read and ioctl below it.
//
// VEXA_PAD_DRIVER names the driver the pad plays, for the whole game, in
// every update; a game that reads a pad's loss from a driver's trace must
// read it from the trace that driver leaves while the pad answers too:
//
//     linux      (or unset) the Linux driver itself: it reads the pipe
//                until a read fails, with EAGAIN while the pad is there,
//                and leaves errno so; once the pad is gone every read fails
//                with ENODEV, as the driver's reads of a device that has
//                gone do
//     windows    as winmm's driver, which makes no read: errno is left as
//                the game had it, whether the pad answers or not. While it
//                answers, the pipe is read as the Linux driver reads it and
//                errno put back; once it is gone, the update reads nothing
//                and leaves SDL's error text saying so, as the winmm driver
//                does when joyGetPosEx finds the pad unplugged (SDL
//                1.2.15's own words)
//
// The pad is gone while the file VEXA_PAD_LOSS names is there, looked for
// anew at each update, and answers again once the file is removed; on
// Linux it never does, as a device gone is gone, so a test removes it only
// from a Windows pad. What the pipe holds meanwhile is read once it
// answers.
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

// Whether the pad is gone. Looking leaves errno as it was, so that the
// only trace an update leaves is its driver's.
bool gone() {
    const int caller_errno = errno;
    const char *const path = std::getenv("VEXA_PAD_LOSS");
    std::FILE *const file = path != nullptr ? std::fopen(path, "r") : nullptr;
    const bool there = file != nullptr;
    if (there) std::fclose(file);
    errno = caller_errno;
    return there;
}

bool windows_driver() {
    static const bool windows = [] {
        const char *const driver = std::getenv("VEXA_PAD_DRIVER");
        return driver != nullptr && std::strcmp(driver, "windows") == 0;
    }();
    return windows;
}

}  // namespace

extern "C" void SDL_JoystickUpdate(void) {
    static const auto real = next<void (*)()>("SDL_JoystickUpdate");
    static const auto set_error = next<void (*)(const char *, ...)>("SDL_SetError");
    const bool lost = gone();
    if (windows_driver()) {
        const int caller_errno = errno;
        if (lost) {
            set_error("%s", "joyGetPosEx: Joystick not attached");
        } else {
            real();
        }
        errno = caller_errno;
        return;
    }
    reads_fail = lost;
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
