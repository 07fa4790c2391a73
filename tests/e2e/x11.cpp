// X11 queries of the end-to-end harness, kept apart: Xlib's macros (None, Bool, Status) clash
// with GoogleTest's names.
#include "harness.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {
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
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &n, &after,
                         &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  return out;
}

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
    if (hint.res_name) out.first = hint.res_name;
    if (hint.res_class) out.second = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return out;
}

int count_windows(pid_t pid) {
  x_display x;
  return x.d ? static_cast<int>(mapped_windows_of(x.d, pid).size()) : 0;
}

geometry window_geometry(unsigned long window) {
  x_display x;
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
  if (XGetWindowProperty(x.d, window, XInternAtom(x.d, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL,
                         &type, &format, &n, &after, &data) == Success &&
      data) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    out.assign(values, values + n);
    XFree(data);
  }
  return out;
}

void request_close(unsigned long window) {
  x_display x;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(x.d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x.d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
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
    if (XGetWindowAttributes(d, held->w, &a) && a.map_state == IsViewable) break;
    XSync(d, False);
  }
  XSetInputFocus(d, held->w, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  return held;
}

}  // namespace e2e
