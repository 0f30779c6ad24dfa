// Linked into every program of a sanitized build, the game included, so that
// a run by hand reports the same way as a run under ctest. Options in the
// environment still take precedence over these.

extern "C" {

// Stack traces for undefined behaviour, which stops the program anyway.
const char *__ubsan_default_options() { return "print_stacktrace=1"; }

// SDL 1.2 over SDL2 keeps a few blocks from the video mode and the event
// queue past SDL_Quit. Those are the libraries' own; a block the game or a
// test leaks still shows, as its stack passes through neither library.
const char *__lsan_default_suppressions() { return "leak:libSDL2-2.0.so\nleak:libSDL-1.2.so\n"; }
}
