// One running copy per user and application (Linux). The first start holds a lock in the user's
// runtime directory, keyed by the application's identifier, and listens on a socket beside it; a
// later start finds the lock held, asks the running copy through the socket to bring its window
// forward, and ends before it has touched the website data or opened a window. Neither needs a
// session bus: it works in a plain X session and under a private display alike.
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "gtk/gtk_objects.hpp"

namespace webshell::detail {
namespace {

constexpr std::string_view k_knock = "activate\n";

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

// A knock of a later start: its peer must be this user.
gboolean on_knock(gint fd, GIOCondition, gpointer data) {
  auto* state = static_cast<app_state*>(data);
  const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return G_SOURCE_CONTINUE;
  ucred peer{};
  socklen_t length = sizeof peer;
  bool ours = getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
  char buffer[16] = {};
  // The knock is sent at once with the connection; a peer that does not send it is not waited for.
  timeval patience{1, 0};
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  const ssize_t n = ours ? recv(client, buffer, sizeof buffer - 1, 0) : -1;
  ours = n == static_cast<ssize_t>(k_knock.size()) && std::string_view(buffer, k_knock.size()) == k_knock;
  if (ours) {
    guarded("activation", [state] { app_activated(*state); });
    (void)send(client, "ok\n", 3, MSG_NOSIGNAL);
  }
  close(client);
  return G_SOURCE_CONTINUE;
}

// A later start: hands over to the running copy. It may still be starting, so a refused
// connection is tried again for a little while.
bool hand_over(const place& p) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  const sockaddr_un address = address_of(p.socket);
  while (std::chrono::steady_clock::now() < until) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      timeval patience{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
      char answer[4] = {};
      const bool sent =
          send(fd, k_knock.data(), k_knock.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(k_knock.size());
      const bool answered = sent && recv(fd, answer, sizeof answer, 0) > 0;
      close(fd);
      return answered;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
    if (hand_over(*p)) return false;
    return support::fail("another copy of the application is running and does not answer");
  }
  // The first: the lock is held as long as the process lives (the descriptor is never closed, and
  // not inherited by the programs the shell starts).
  unlink(p->socket.c_str());
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const sockaddr_un address = address_of(p->socket);
  if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0) {
    say("cannot listen for later starts at " + p->socket + ": " + std::strerror(errno));
    if (listener >= 0) close(listener);
    return true;
  }
  g_unix_fd_add(listener, G_IO_IN, on_knock, &state);
  return true;
}

}  // namespace webshell::detail
