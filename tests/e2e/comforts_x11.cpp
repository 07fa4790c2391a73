// X11 helpers of the comforts' end-to-end tests (see comforts_x11.hpp), kept apart from the tests:
// Xlib's macros (None, Bool, Status) clash with GoogleTest's names.
#include "comforts_x11.hpp"

#include "display_impl.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <string>

namespace e2e {
namespace {

// Talks to the X server through short-lived connections: reads a window's state, searches the
// window tree for a title, reads the screen's size, and plays the source side of a file drag. The
// drag takes the selection, announces itself to the target, then answers statuses and data
// requests in one event loop until the target finishes or time runs out. Protocol errors are
// swallowed, because Xlib's default handler ends the process and a window may vanish between two
// requests; callers look at return values instead.
int ignore_errors(Display*, XErrorEvent*) {
  return 0;
}

// Owns one display connection for a scope. Opening may fail and leave d null, so callers check d
// before atom() or any other request. The error handler is process-wide and stays installed after
// the connection closes.
struct connection {
  Display* d;
  connection() : d(XOpenDisplay(display().c_str())) { XSetErrorHandler(ignore_errors); }
  ~connection() {
    if (d != nullptr) XCloseDisplay(d);
  }
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;
  Atom atom(const char* name) const { return XInternAtom(d, name, False); }
};

// Sends a client message of `type` with `data` to `to`.
void send_message(const connection& x, Window to, Atom type, const long (&data)[5]) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = to;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  for (int i = 0; i < 5; ++i) ev.xclient.data.l[i] = data[i];
  XSendEvent(x.d, to, False, NoEventMask, &ev);
  XFlush(x.d);
}

}  // namespace

}  // namespace e2e

namespace e2e::x11 {

bool full_screen_state(unsigned long window) {
  connection x;
  if (x.d == nullptr) return false;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x.d, window, x.atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format, &n,
                         &after, &data) != Success ||
      data == nullptr) {
    return false;
  }
  const Atom full = x.atom("_NET_WM_STATE_FULLSCREEN");
  bool found = false;
  // Xlib hands back format 32 items as longs, the size of an Atom, even where long has 64 bits, so
  // the buffer is indexed as atoms.
  for (unsigned long i = 0; i < n; ++i) found = found || reinterpret_cast<Atom*>(data)[i] == full;
  XFree(data);
  return found;
}

namespace {

std::optional<Window> titled_below(const connection& x, Window parent, const std::string& title) {
  Window root_ret = 0, parent_ret = 0;
  Window* children = nullptr;
  unsigned n = 0;
  if (XQueryTree(x.d, parent, &root_ret, &parent_ret, &children, &n) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes attrs;
    // A window that vanished since the query fails here and is skipped. Skipping an unviewable one
    // with its whole subtree loses nothing, since a viewable window needs all its ancestors
    // mapped.
    if (XGetWindowAttributes(x.d, children[i], &attrs) == 0 || attrs.map_state != IsViewable) continue;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.d, children[i], x.atom("_NET_WM_NAME"), 0, 1024, False, x.atom("UTF8_STRING"),
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      if (std::string(reinterpret_cast<char*>(data), count) == title) found = children[i];
      XFree(data);
    }
    if (!found) found = titled_below(x, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

std::optional<unsigned long> find_framed_window(const std::string& title) {
  std::optional<unsigned long> found;
  eventually([&] {
    connection x;
    if (x.d == nullptr) return false;
    if (auto w = titled_below(x, DefaultRootWindow(x.d), title)) found = *w;
    return found.has_value();
  });
  return found;
}

std::pair<int, int> screen_size() {
  connection x;
  if (x.d == nullptr) return {0, 0};
  return {DisplayWidth(x.d, DefaultScreen(x.d)), DisplayHeight(x.d, DefaultScreen(x.d))};
}

}  // namespace e2e::x11

namespace e2e {

// Positions sent before the drop, each answered by the target first.
constexpr int k_moves = 5;

drop_result drop_files(unsigned long window, int x_in_window, int y_in_window,
                       const std::vector<std::string>& uris) {
  drop_result result;
  connection x;
  if (x.d == nullptr) return result;
  const Window root = DefaultRootWindow(x.d);
  const Window source = XCreateSimpleWindow(x.d, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(x.d, source, PropertyChangeMask);
  const Atom selection = x.atom("XdndSelection"), uri_list = x.atom("text/uri-list"),
             targets = x.atom("TARGETS"), copy = x.atom("XdndActionCopy");
  // Ownership comes before the enter message, since the target may ask for the data as soon as it
  // knows of the drag.
  XSetSelectionOwner(x.d, selection, source, CurrentTime);
  std::string list;
  for (const auto& u : uris) list += u + "\r\n";

  int root_x = 0, root_y = 0;
  Window child = 0;
  // Positions travel in root coordinates, x in the high 16 bits: a window at (100, 50) and the
  // point (10, 20) in it give (110, 70), sent as 110 << 16 | 70 = 7209030.
  XTranslateCoordinates(x.d, window, root, x_in_window, y_in_window, &root_x, &root_y, &child);
  const long self = static_cast<long>(source);
  // The top byte of the second value is the protocol version; its clear lowest bit says that the
  // types, three at most, are in the message itself.
  send_message(x, window, x.atom("XdndEnter"),
               {self, 5L << 24, static_cast<long>(uri_list),
                static_cast<long>(x.atom("application/vnd.portal.files")), 0});
  // The pointer moves a pixel with each position, as a hand does; the page hears dragenter at the
  // first and dragover only from the second on, so a drop after one position would come before
  // the page could say it takes it.
  int moved = 0;
  const auto position = [&] {
    send_message(
        x, window, x.atom("XdndPosition"),
        {self, 0, (static_cast<long>(root_x + moved) << 16) | root_y, CurrentTime, static_cast<long>(copy)});
  };
  position();

  // Answers the target until it says it is done (or stops answering).
  bool dropped = false, refused_last = false;
  // Bounds the whole exchange, not the wait for a single answer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!result.finished && std::chrono::steady_clock::now() < deadline) {
    // Events already read into Xlib's queue no longer make the socket readable, so the queue is
    // checked before poll.
    if (XPending(x.d) == 0) {
      pollfd p{ConnectionNumber(x.d), POLLIN, 0};
      // The page decides in its dragover handler, which the target may not have heard back from
      // when it first answers: the pointer "moves" again until it accepts.
      if (poll(&p, 1, 100) == 0 && refused_last && !dropped) {
        // Cleared so that one refusal leads to one repeat; the next refusing status arms it again.
        refused_last = false;
        position();
      }
      continue;
    }
    XEvent ev;
    XNextEvent(x.d, &ev);
    if (ev.type == SelectionRequest) {
      const XSelectionRequestEvent& req = ev.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = req.requestor;
      reply.xselection.selection = req.selection;
      reply.xselection.target = req.target;
      reply.xselection.time = req.time;
      // Older requestors may leave the property empty; the convention is then to use the target's
      // atom as its name.
      reply.xselection.property = req.property != 0 ? req.property : req.target;
      if (req.target == uri_list) {
        result.requested = true;
        XChangeProperty(x.d, req.requestor, reply.xselection.property, uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
      } else if (req.target == targets) {
        const Atom offered[] = {targets, uri_list};
        XChangeProperty(x.d, req.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 2);
      } else {
        reply.xselection.property = 0;
      }
      // The property is written before this notice goes out, because the requestor reads it on
      // receiving the notice.
      XSendEvent(x.d, req.requestor, False, NoEventMask, &reply);
      XFlush(x.d);
      continue;
    }
    if (ev.type != ClientMessage) continue;
    if (ev.xclient.message_type == x.atom("XdndStatus")) {
      result.accepted = (ev.xclient.data.l[1] & 1) != 0;
      refused_last = !result.accepted;
      if (dropped) continue;
      // The first position goes out with moved at 0 and the first five statuses raise it to 5, so
      // the sixth is the earliest that can lead to the drop. A refusal at that point sends nothing
      // here and leaves the repeat to the idle branch above.
      if (moved < k_moves) {
        ++moved;
        position();
      } else if (result.accepted) {
        dropped = true;
        send_message(x, window, x.atom("XdndDrop"), {self, 0, CurrentTime, 0, 0});
      }
    } else if (ev.xclient.message_type == x.atom("XdndFinished")) {
      result.finished = true;
    }
  }
  // Ends the drag for a target that was never sent the drop, so that it does not go on waiting for
  // one.
  if (!dropped) send_message(x, window, x.atom("XdndLeave"), {self, 0, 0, 0, 0});
  XDestroyWindow(x.d, source);
  XFlush(x.d);
  return result;
}

}  // namespace e2e
