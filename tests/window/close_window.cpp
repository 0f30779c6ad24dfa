// close-window WINDOW: asks a window to close the way a window manager does,
// with a WM_DELETE_WINDOW client message, which only reaches a program that
// said it wants one. Bare Xvfb has no window manager to do it for the tests.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW\n", argv[0]);
        return 2;
    }
    char *end = nullptr;
    const Window window = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0') {
        std::fprintf(stderr, "error: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display *const display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "error: cannot open display %s\n", XDisplayName(nullptr));
        return 1;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);

    // A window manager sends the message only to a window that lists it in
    // WM_PROTOCOLS; any other window it would simply destroy.
    Atom *listed = nullptr;
    int count = 0;
    bool wants_it = false;
    if (XGetWMProtocols(display, window, &listed, &count) != 0) {
        for (int i = 0; i < count; ++i) wants_it = wants_it || listed[i] == delete_window;
        XFree(listed);
    }
    if (!wants_it) {
        std::fprintf(stderr, "error: window 0x%lx does not list WM_DELETE_WINDOW in WM_PROTOCOLS\n", window);
        XCloseDisplay(display);
        return 1;
    }

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    if (sent == 0) {
        std::fprintf(stderr, "error: could not send WM_DELETE_WINDOW to window 0x%lx\n", window);
        return 1;
    }
    return 0;
}
