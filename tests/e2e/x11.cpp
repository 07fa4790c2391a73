// The harness's windows and input on X11 (Xlib, and xdotool for XTEST), kept apart: Xlib's macros
// (None, Bool, Status) clash with GoogleTest's names.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "display_impl.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Runs a private X server and lets tests look at and drive the windows on it. start_server has to
// come first, because it sets the DISPLAY that spawned programs inherit; stop_server ends the
// server through the shared process id. The query functions each open a short-lived connection
// through x_display, so no connection is shared between calls, while key presses and clicks go
// through a separate xdotool process. Window ids travel between these functions as plain unsigned
// long values.
extern char** environ;

namespace e2e::x11 {
namespace {

// Process id of the running server, or -1 when there is none; stop_server relies on this to know
// whether there is anything to stop.
pid_t g_xvfb = -1;

}  // namespace

// Starts Xvfb on a display number it picks itself (-displayfd) and waits until it is ready.
std::string start_server() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child needs only the write end, which it inherits under the same descriptor number that is
  // passed as text after -displayfd.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd,    "-screen", "0",
                                   "1920x1080x24",  "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until the spawn has
  // returned.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&g_xvfb, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start Xvfb");
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end before reading: if the server exits without reporting,
  // the read then sees end of file instead of blocking forever.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not report its display");
  // The server writes the bare number and a newline, so "99\n" becomes ":99".
  const std::string name = ":" + number;
  setenv("DISPLAY", name.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  return name;
}

void stop_server() {
  if (g_xvfb > 0) {
    kill(g_xvfb, SIGTERM);
    // Waiting reaps the child, and the reset below turns a second call into a no-op.
    waitpid(g_xvfb, nullptr, 0);
    g_xvfb = -1;
  }
}

namespace {

// Windows come and go while the harness looks at them (a dialog closes between listing the windows
// and asking about one): a request about a window that has gone then fails like any other, where
// Xlib's default handler would end the test process.
int tolerate_x_errors(Display*, XErrorEvent*) {
  return 0;
}

Display* open_display() {
  XSetErrorHandler(tolerate_x_errors);
  return XOpenDisplay(display().c_str());
}

// Owns one connection for the length of a scope. d is null when the display cannot be opened.
struct x_display {
  Display* d = open_display();
  ~x_display() {
    if (d) XCloseDisplay(d);
  }
};

std::optional<unsigned long> cardinal_property(Display* d, Window w, const char* name) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1, False, XA_CARDINAL, &type, &format, &n,
                         &after, &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::optional<unsigned long> v;
  // Xlib hands out 32-bit properties as an array of C longs, whatever the size of long, hence the
  // cast. A property that is absent or of another type gives n == 0 and so no value.
  if (n == 1 && format == 32) v = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return v;
}

std::string title_of(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string out;
  // The length counts 32-bit units, so 1024 reads at most 4096 bytes of title.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &n, &after,
                         &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  return out;
}

// Looks only at direct children of the root window, in the server's bottom-to-top stacking order.
// A window that vanishes after the listing fails the attribute request and is skipped.
std::vector<Window> mapped_windows_of(Display* d, pid_t pid) {
  std::vector<Window> out;
  Window root_ret, parent;
  Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    // Each test program has a display of its own, so a window without _NET_WM_PID (the toolkit
    // leaves it out when it believes it runs in a sandbox) is still ours; one with it must match.
    const auto p = cardinal_property(d, children[i], "_NET_WM_PID");
    if (!p || static_cast<pid_t>(*p) == pid) out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}

}  // namespace

// Lists the windows afresh on each attempt over a single connection, and needs an exact title
// match. The lambda leaves its result in found, which stays empty if no attempt matches.
std::optional<unsigned long> find_window(pid_t pid, const std::string& title,
                                         std::chrono::milliseconds patience) {
  x_display x;
  if (!x.d) return std::nullopt;
  std::optional<unsigned long> found;
  eventually(
      [&] {
        for (Window w : mapped_windows_of(x.d, pid)) {
          if (title_of(x.d, w) != title) continue;
          found = w;
          return true;
        }
        return false;
      },
      patience);
  return found;
}

std::vector<unsigned long> windows_of(pid_t pid) {
  x_display x;
  std::vector<unsigned long> out;
  if (x.d) {
    for (Window w : mapped_windows_of(x.d, pid)) out.push_back(w);
  }
  return out;
}

std::pair<std::string, std::string> window_class(unsigned long window) {
  x_display x;
  std::pair<std::string, std::string> out;
  XClassHint hint{};
  if (x.d && XGetClassHint(x.d, window, &hint)) {
    // Either string may be null, and a std::string must not be built from null. Both are copied
    // before Xlib's memory is freed.
    if (hint.res_name) out.first = hint.res_name;
    if (hint.res_class) out.second = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return out;
}

geometry window_geometry(unsigned long window) {
  x_display x;
  // Zeroed so that a window that has already gone yields a 0 by 0 geometry.
  XWindowAttributes attrs{};
  XGetWindowAttributes(x.d, window, &attrs);
  return {attrs.width, attrs.height};
}

std::string window_title(unsigned long window) {
  x_display x;
  return title_of(x.d, window);
}

std::vector<unsigned long> window_icon(unsigned long window) {
  x_display x;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  // Reads up to 1048576 values. They are returned raw: width, height, then the pixels, so a single
  // 16 by 16 icon gives 2 + 256 = 258 elements.
  if (XGetWindowProperty(x.d, window, XInternAtom(x.d, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL,
                         &type, &format, &n, &after, &data) == Success &&
      data) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    out.assign(values, values + n);
    XFree(data);
  }
  return out;
}

// Asks politely, as a window manager would: the program receives the message and decides itself,
// so the window may still exist when this returns.
void request_close(unsigned long window) {
  x_display x;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(x.d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x.d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(x.d, window, False, NoEventMask, &ev);
  XFlush(x.d);
}

unsigned long focused_window() {
  x_display x;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x.d, &focus, &revert);
  return focus;
}

// The caller holds the focus for as long as it keeps the returned pointer. shared_ptr<void> still
// runs focus_holder's destructor, whose body destroys the window before the member x closes the
// connection. Without a display the pointer is non-null but holds no window.
std::shared_ptr<void> take_focus() {
  struct focus_holder {
    x_display x;
    Window w = 0;
    ~focus_holder() {
      if (x.d == nullptr) return;
      XDestroyWindow(x.d, w);
      XSync(x.d, False);
    }
  };
  auto held = std::make_shared<focus_holder>();
  Display* d = held->x.d;
  if (d == nullptr) return held;
  held->w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, 0, 0);
  XMapRaised(d, held->w);
  XSync(d, False);
  // Mapping takes a moment; focus can only go to a viewable window.
  for (int i = 0; i < 200; ++i) {
    XWindowAttributes a{};
    // Each turn makes a round trip to the server, and the loop gives up after 200 of them.
    if (XGetWindowAttributes(d, held->w, &a) && a.map_state == IsViewable) break;
    XSync(d, False);
  }
  // When this window is destroyed, the focus reverts to whatever window is under the pointer.
  XSetInputFocus(d, held->w, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  return held;
}

bool window_urgent(unsigned long window) {
  x_display x;
  if (!x.d) return false;
  bool urgent = false;
  // A window that has set no hints gives null and counts as not urgent.
  if (XWMHints* hints = XGetWMHints(x.d, window)) {
    urgent = (hints->flags & XUrgencyHint) != 0;
    XFree(hints);
  }
  return urgent;
}

namespace {

// Runs the tool without a shell, so each argument arrives exactly as given, and waits for it to
// exit before returning.
void run_xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/bin/xdotool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) waitpid(pid, nullptr, 0);
}

}  // namespace

// Focuses the window and waits for that to take effect before typing; modifiers held down at the
// time are lifted so they do not alter the keys.
void send_keys(unsigned long window, const std::string& keys) {
  run_xdotool({"windowfocus", "--sync", std::to_string(window), "key", "--clearmodifiers", keys});
}

// x and y count from the window's top left corner, because mousemove is given the window id.
void click(unsigned long window, int x, int y, int button) {
  const std::string id = std::to_string(window);
  run_xdotool({"windowfocus", "--sync", id, "mousemove", "--window", id, std::to_string(x), std::to_string(y),
               "click", std::to_string(button)});
}

// Takes screen coordinates and leaves the focus alone, pressing the left button on whatever lies
// there.
void click_on_screen(int x, int y) {
  run_xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

}  // namespace e2e::x11
