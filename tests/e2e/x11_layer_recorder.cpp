// Another X client for the docking tests: it writes down every request to
// put a window above the others or take it back (_NET_WM_STATE with
// _NET_WM_STATE_ABOVE), as a window manager would receive it. Without a
// window manager nobody acts on these requests, so this is how a test sees
// what the board asked for.
//   x11_layer_recorder FILE   appends "listening", then one line per request,
//                             "<window> add" or "<window> remove"; runs
//                             until killed
#include <X11/Xlib.h>

#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_layer_recorder FILE\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "a");
  if (out == nullptr) {
    return 1;
  }
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
  // Requests go to the root window for SubstructureRedirect and
  // SubstructureNotify; selecting the second hears them without managing
  // anything.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::fprintf(out, "listening\n");
  std::fflush(out);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != ClientMessage || event.xclient.message_type != state || event.xclient.format != 32) {
      continue;
    }
    const long action = event.xclient.data.l[0];
    if (static_cast<Atom>(event.xclient.data.l[1]) != above &&
        static_cast<Atom>(event.xclient.data.l[2]) != above) {
      continue;
    }
    std::fprintf(out, "%lu %s\n", event.xclient.window,
                 action == 1   ? "add"
                 : action == 0 ? "remove"
                               : "toggle");
    std::fflush(out);
  }
}
