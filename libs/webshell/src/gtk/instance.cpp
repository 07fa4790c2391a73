// One running copy per user and application (Linux). The first start holds a lock in the user's
// runtime directory, keyed by the application's identifier, and listens on a socket beside it; a
// later start finds the lock held, asks the running copy through the socket to bring its window
// forward (with the activation token it was launched with, so that a desktop that guards the focus
// lets the window take it), and ends before it has touched the website data or opened a window.
// Neither needs a session bus: it works in a plain X session and under a private display alike.
//
// Whoever else of the user's connects to the socket is served on the main loop without ever
// blocking it: connections are read as their bytes come, into a buffer of one hand-over line,
// each for a second at most and a few at a time (a new one ends the oldest). A later start waits
// for the running copy a few seconds at most, however full its socket's queue is.
#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "gtk/gtk_objects.hpp"

namespace webshell::detail {
namespace {

constexpr std::string_view k_answer = "ok\n";
// How long a connection of the running copy may take to send its line; how many may wait at once.
constexpr guint k_knock_patience_ms = 1000;
constexpr std::size_t k_max_knocks = 8;
// How long a later start tries to reach the running copy (which may itself still be starting) and
// waits for its answer, in all.
constexpr auto k_hand_over_patience = std::chrono::seconds(3);

struct place {
  std::string lock;
  std::string socket;
};

// The lock and the socket of application `id`, in the runtime directory (XDG_RUNTIME_DIR, which is
// the user's alone; GLib falls back to the user's cache directory).
std::optional<place> place_of(const std::string& id) {
  const std::string dir = g_get_user_runtime_dir();
  g_mkdir_with_parents(dir.c_str(), 0700);
  place p{dir + "/" + id + ".lock", dir + "/" + id + ".socket"};
  if (p.socket.size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
  return p;
}

sockaddr_un address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// One connection to the running copy, read as its bytes come.
struct knock {
  app_state* state = nullptr;
  int fd = -1;
  std::string line;
  guint reading = 0;
  guint timeout = 0;
};

// The connections being read, oldest first.
std::deque<knock*>& knocks() {
  static std::deque<knock*> all;
  return all;
}

void end_knock(knock* k) {
  if (k->reading != 0) g_source_remove(k->reading);
  if (k->timeout != 0) g_source_remove(k->timeout);
  close(k->fd);
  std::erase(knocks(), k);
  delete k;
}

gboolean on_knock_late(gpointer data) {
  auto* k = static_cast<knock*>(data);
  k->timeout = 0;
  end_knock(k);
  return G_SOURCE_REMOVE;
}

gboolean on_knock_readable(gint fd, GIOCondition, gpointer data) {
  auto* k = static_cast<knock*>(data);
  char buffer[k_max_hand_over];
  const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
  if (n > 0) k->line.append(buffer, static_cast<std::size_t>(n));
  const auto end = k->line.find('\n');
  if (end == std::string::npos && n > 0 && k->line.size() < k_max_hand_over) return G_SOURCE_CONTINUE;
  // A whole line, the end of the connection, an error or too much: this connection is done.
  k->reading = 0;
  if (end != std::string::npos) {
    if (const auto token = read_hand_over(std::string_view(k->line).substr(0, end))) {
      app_state* state = k->state;
      guarded("activation", [&] { app_activated(*state, *token); });
      (void)send(fd, k_answer.data(), k_answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  }
  end_knock(k);
  return G_SOURCE_REMOVE;
}

// A connection to the socket: a later start, if its peer is this user and it sends a hand-over.
gboolean on_connection(gint fd, GIOCondition, gpointer data) {
  auto* state = static_cast<app_state*>(data);
  for (;;) {
    const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return G_SOURCE_CONTINUE;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != getuid()) {
      close(client);
      continue;
    }
    if (knocks().size() >= k_max_knocks) end_knock(knocks().front());
    auto* k = new knock{state, client, {}, 0, 0};
    k->reading =
        g_unix_fd_add(client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_knock_readable, k);
    k->timeout = g_timeout_add(k_knock_patience_ms, on_knock_late, k);
    knocks().push_back(k);
  }
}

// Waits until `fd` is ready for `events` or `until` has passed; whether it is.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// A later start: hands over to the running copy. It may still be starting (a refused connection),
// or its socket's queue may be full: both are tried again, within the patience.
bool hand_over(const place& p, const std::string& message) {
  const auto until = std::chrono::steady_clock::now() + k_hand_over_patience;
  const sockaddr_un address = address_of(p.socket);
  while (std::chrono::steady_clock::now() < until) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const bool sent =
        wait_for(fd, POLLOUT, until) &&
        send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
    char answer[4] = {};
    const bool answered = sent && wait_for(fd, POLLIN, until) && recv(fd, answer, sizeof answer, 0) > 0;
    close(fd);
    return answered;
  }
  return false;
}

}  // namespace

support::result<bool> claim_instance(app_state& state, const std::string& id) {
  const auto p = place_of(id);
  if (!p) return true;  // a runtime directory too deep for a socket: every start is its own
  const int lock = open(p->lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return true;
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    close(lock);
    const std::string token =
        launch_token(std::getenv("XDG_ACTIVATION_TOKEN"), std::getenv("DESKTOP_STARTUP_ID"));
    if (hand_over(*p, hand_over_message(token))) return false;
    return support::fail("another copy of the application is running and does not answer");
  }
  // The first: the lock is held as long as the process lives (the descriptor is never closed, and
  // not inherited by the programs the shell starts).
  unlink(p->socket.c_str());
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const sockaddr_un address = address_of(p->socket);
  if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0) {
    say("cannot listen for later starts at " + p->socket + ": " + std::strerror(errno));
    if (listener >= 0) close(listener);
    return true;
  }
  g_unix_fd_add(listener, G_IO_IN, on_connection, &state);
  return true;
}

}  // namespace webshell::detail
