// The private session bus and the notification service stand-in (see desktop_bus.hpp).
#include "desktop_bus.hpp"

#include "harness.hpp"

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

// Runs a private dbus-daemon and plays the desktop on it, so that a test can see which
// notifications and launcher counts a program sends. The constructor writes the bus configuration,
// spawns the daemon, reads its address from a pipe and starts a thread whose GLib main loop
// answers the D-Bus calls. Handlers on that thread append to lists guarded by one mutex and signal
// a condition variable; the test's thread waits on the same pair and gets copies. Clicks go the
// other way, queued from the caller to the loop's thread and sent as signals. The destructor stops
// the loop and joins the thread before it ends the daemon.
extern char** environ;

namespace e2e {
namespace {

// GDBus checks incoming calls against this description before on_call runs, so the argument types
// here must stay in step with the g_variant_get format strings there. Notify, for example, takes
// (susssasa{sv}i) and answers (u).
constexpr const char* k_interface = R"(<node>
  <interface name='org.freedesktop.Notifications'>
    <method name='Notify'>
      <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>
      <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>
      <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>
    </method>
    <method name='CloseNotification'><arg type='u' direction='in'/></method>
    <method name='GetCapabilities'><arg type='as' direction='out'/></method>
    <method name='GetServerInformation'>
      <arg type='s' direction='out'/><arg type='s' direction='out'/>
      <arg type='s' direction='out'/><arg type='s' direction='out'/>
    </method>
    <signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>
    <signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>
  </interface>
</node>)";

// The desktop portal, which the engine and GLib use instead where they believe they run sandboxed
// (a file /.flatpak-info, Snap's variables, or WEBKIT_USE_PORTAL): its notifications, and its proxy
// resolver, which GLib asks for every connection once the portal's name has an owner (it answers
// "no proxy").
constexpr const char* k_portal_interfaces = R"(<node>
  <interface name='org.freedesktop.portal.Notification'>
    <method name='AddNotification'><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/></method>
    <method name='RemoveNotification'><arg type='s' direction='in'/></method>
    <signal name='ActionInvoked'><arg type='s'/><arg type='s'/><arg type='av'/></signal>
    <property name='SupportedOptions' type='a{sv}' access='read'/>
    <property name='version' type='u' access='read'/>
  </interface>
  <interface name='org.freedesktop.portal.ProxyResolver'>
    <method name='Lookup'><arg type='s' direction='in'/><arg type='as' direction='out'/></method>
    <property name='version' type='u' access='read'/>
  </interface>
</node>)";

// Both portal interfaces are registered at this path, and click emits the portal's signal from it,
// so the two uses have to agree.
constexpr const char* k_portal_path = "/org/freedesktop/portal/desktop";

// Gives an empty string when the key is missing or holds something other than a string. The "&s"
// format only borrows the text from the dictionary, so it is copied before the caller releases
// that dictionary.
std::string string_member(GVariant* dict, const char* key) {
  const gchar* value = nullptr;
  return g_variant_lookup(dict, key, "&s", &value) ? std::string(value) : std::string();
}

}  // namespace

// State shared between the test's thread and the service thread. The mutex guards serving, shown,
// launcher and next_id; address is set before the thread starts and does not change afterwards.
struct desktop_bus::impl {
  pid_t daemon = -1;
  std::string address;
  std::string dir;  // the bus's configuration and socket
  // The service thread makes this its default context, and click queues work on it from outside.
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* connection = nullptr;
  std::thread thread;
  mutable std::mutex mutex;
  // Notified after a change to serving, shown or launcher, so each waiter has to test its own
  // condition again when it wakes.
  std::condition_variable changed;
  int serving = 0;  // the names owned so far (the service's and the portal's)
  // Only appended to, in order of arrival. A replacing notification is a further entry rather than
  // an update of the old one, so one id can occur more than once.
  std::vector<desktop_notification> shown;
  std::vector<launcher_update> launcher;
  // The last id handed out. It is incremented before use, so the first notification gets 1 and 0
  // keeps its meaning of "replaces nothing" in Notify.
  std::uint32_t next_id = 0;

  // Runs on the service thread for each launcher signal. A property that is absent or of another
  // type leaves its default in place: an update holding only urgent=true is recorded with count 0
  // and count_visible false.
  static void on_launcher(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
    auto* self = static_cast<impl*>(data);
    // Signals, unlike calls to a registered object, are not checked against an interface
    // description, and g_variant_get needs the exact type, so other shapes are dropped here.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv})"))) return;
    const gchar* uri = nullptr;
    GVariant* properties = nullptr;
    // The uri is borrowed from parameters, while "@a{sv}" hands over a reference that must be
    // released below.
    g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
    launcher_update u;
    u.app_uri = uri;
    gint64 count = 0;
    gboolean flag = FALSE;
    if (g_variant_lookup(properties, "count", "x", &count)) u.count = count;
    if (g_variant_lookup(properties, "count-visible", "b", &flag)) u.count_visible = flag != FALSE;
    if (g_variant_lookup(properties, "urgent", "b", &flag)) u.urgent = flag != FALSE;
    g_variant_unref(properties);
    {
      std::lock_guard lock(self->mutex);
      self->launcher.push_back(std::move(u));
    }
    // Notified after the lock is released, so that a woken waiter can take the mutex at once.
    self->changed.notify_all();
  }

  // Takes the mutex itself, and std::mutex is not recursive, so callers must have released it
  // first. That is why on_call picks the id in a separate locked block.
  void record(desktop_notification n) {
    {
      std::lock_guard lock(mutex);
      shown.push_back(std::move(n));
    }
    changed.notify_all();
  }

  // Serves all three registered interfaces and tells calls apart by method name alone, which works
  // because no two of them share a name. A method added to either description must keep that true
  // or also test the interface.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<impl*>(data);
    const std::string name = method;
    if (name == "Notify") {
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      GVariantIter* actions = nullptr;
      GVariant* hints = nullptr;
      gint32 timeout = 0;
      // The "&s" strings are borrowed from parameters, but "as" allocates an iterator and "@a{sv}"
      // takes a reference; both are released once the actions are copied.
      g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions,
                    &hints, &timeout);
      desktop_notification n;
      n.app_name = app;
      n.summary = summary;
      n.body = body;
      const gchar* action = nullptr;
      while (g_variant_iter_next(actions, "&s", &action)) n.actions.emplace_back(action);
      g_variant_iter_free(actions);
      g_variant_unref(hints);
      {
        std::lock_guard lock(self->mutex);
        // A replacement keeps the id it names and uses up no new one. A first call with replaces 0
        // gets 1, a second with replaces 1 gets 1 again, and the next new one gets 2.
        n.id = replaces != 0 ? replaces : ++self->next_id;
      }
      const std::uint32_t id = n.id;
      // Recorded before the reply is sent, so a program that has its answer is already visible in
      // notifications(). The id was copied beforehand because n is moved from here.
      self->record(std::move(n));
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "AddNotification") {
      const gchar* id = nullptr;
      GVariant* content = nullptr;
      g_variant_get(parameters, "(&s@a{sv})", &id, &content);
      desktop_notification n;
      n.portal_id = id;
      n.summary = string_member(content, "title");
      n.body = string_member(content, "body");
      const std::string action = string_member(content, "default-action");
      // Put in the key, label layout that Notify uses, with an empty label, so click can take the
      // first element for both kinds. A default action "app.open" becomes {"app.open", ""}.
      if (!action.empty()) n.actions = {action, ""};
      g_variant_unref(content);
      {
        std::lock_guard lock(self->mutex);
        n.id = ++self->next_id;
      }
      self->record(std::move(n));
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "Lookup") {
      const gchar* direct[] = {"direct://", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", direct));
    } else if (name == "GetCapabilities") {
      const gchar* caps[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation,
                                            g_variant_new("(ssss)", "stand-in", "kova-tests", "1", "1.2"));
    } else {
      // CloseNotification and RemoveNotification end here with an empty reply; what was recorded
      // stays in shown.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  // Body of the service thread. GDBus delivers callbacks to the context that is the thread's
  // default at the time of registration, so the push must come before the connection and the
  // registrations.
  void serve() {
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection != nullptr) {
      // Before the names are owned: the test starts the program once they are.
      g_dbus_connection_signal_subscribe(connection, nullptr, "com.canonical.Unity.LauncherEntry", "Update",
                                         nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_launcher, this,
                                         nullptr);
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(k_interface, nullptr);
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", info->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
      g_dbus_node_info_unref(info);
      GDBusNodeInfo* portal = g_dbus_node_info_new_for_xml(k_portal_interfaces, nullptr);
      static const GDBusInterfaceVTable portal_vtable = {
          on_call,
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
             gpointer) -> GVariant* {
            // The remaining readable property is SupportedOptions, answered with an empty
            // dictionary.
            if (std::string(property) == "version") return g_variant_new_uint32(1);
            return g_variant_new("a{sv}", nullptr);
          },
          nullptr,
          {}};
      for (GDBusInterfaceInfo** i = portal->interfaces; *i != nullptr; ++i) {
        g_dbus_connection_register_object(connection, k_portal_path, *i, &portal_vtable, this, nullptr,
                                          nullptr);
      }
      g_dbus_node_info_unref(portal);
      // Names are requested last, so a program that finds an owner also finds the objects
      // registered. Each acquired name adds one to serving, and the constructor waits for 2;
      // another name in this list means changing that number too.
      for (const char* owned : {"org.freedesktop.Notifications", "org.freedesktop.portal.Desktop"}) {
        g_bus_own_name_on_connection(
            connection, owned, G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer data) {
              auto* self = static_cast<impl*>(data);
              {
                std::lock_guard lock(self->mutex);
                ++self->serving;
              }
              self->changed.notify_all();
            },
            nullptr, this, nullptr);
      }
    } else {
      g_error_free(error);
    }
    // Entered even without a connection, so the destructor has a loop to quit in either case.
    g_main_loop_run(loop);
    if (connection != nullptr) g_object_unref(connection);
    g_main_context_pop_thread_default(context);
  }
};

desktop_bus::desktop_bus() : m(std::make_unique<impl>()) {
  // dbus-daemon writes its address to a pipe once it listens.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // A session bus that starts no services of its own: the system's session services (the
  // accessibility bus above all) would be activated on the program's first request, outlive the
  // test and keep the program waiting on their replies.
  m->dir = make_temp_dir("bus");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the daemon is started to read it.
  std::ofstream(m->dir + "/bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:dir="
      << m->dir
      << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
         "eavesdrop=\"true\"/>"
         "<allow receive_sender=\"*\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  const std::string config = "--config-file=" + m->dir + "/bus.conf";
  const std::string print = "--print-address=" + std::to_string(fds[1]);
  // With --nofork the spawned process is the bus itself, so the stored pid is the one the
  // destructor signals and reaps.
  const char* argv[] = {"/usr/bin/dbus-daemon", config.c_str(), "--nofork",
                        "--nopidfile",          print.c_str(),  nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  if (posix_spawn(&m->daemon, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
    throw std::runtime_error("cannot start dbus-daemon");
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copy of the write end, otherwise read would never report end of file
  // if the daemon exited without printing an address.
  close(fds[1]);
  char buffer[512];
  std::string line;
  // The address may arrive in several pieces, so they are gathered until a newline, end of file or
  // a read error. The newline is then cut off.
  for (ssize_t n; line.find('\n') == std::string::npos && (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  m->address = line.substr(0, line.find('\n'));
  if (m->address.empty()) throw std::runtime_error("dbus-daemon gave no address");

  m->context = g_main_context_new();
  m->loop = g_main_loop_new(m->context, FALSE);
  m->thread = std::thread([this] { m->serve(); });
  std::unique_lock lock(m->mutex);
  // Returns when both names are owned, or after k_patience at the latest.
  m->changed.wait_for(lock, k_patience, [this] { return m->serving == 2; });
}

// Order matters: the thread uses the loop, the context and the other fields until it has been
// joined, and the daemon must be gone before its directory is removed.
desktop_bus::~desktop_bus() {
  g_main_loop_quit(m->loop);
  if (m->thread.joinable()) m->thread.join();
  g_main_loop_unref(m->loop);
  g_main_context_unref(m->context);
  if (m->daemon > 0) {
    kill(m->daemon, SIGTERM);
    waitpid(m->daemon, nullptr, 0);
  }
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(m->dir, ec);
}

const std::string& desktop_bus::address() const {
  return m->address;
}

std::vector<desktop_notification> desktop_bus::notifications() const {
  std::lock_guard lock(m->mutex);
  return m->shown;
}

// Searches everything recorded so far before waiting, so a notification that came earlier also
// counts, and the earliest match wins. The predicate runs with the mutex held, so it must not call
// back into notifications() or the wait functions. The result is empty when patience runs out.
std::optional<desktop_notification> desktop_bus::wait_notification(
    const std::function<bool(const desktop_notification&)>& pred, std::chrono::milliseconds patience) {
  std::unique_lock lock(m->mutex);
  std::optional<desktop_notification> found;
  m->changed.wait_for(lock, patience, [&] {
    for (const auto& n : m->shown) {
      if (pred(n)) {
        found = n;
        return true;
      }
    }
    return false;
  });
  return found;
}

// Same scheme as wait_notification, over the launcher list: updates received before the call count
// too, and the predicate runs under the mutex.
std::optional<launcher_update> desktop_bus::wait_launcher(
    const std::function<bool(const launcher_update&)>& pred, std::chrono::milliseconds patience) {
  std::unique_lock lock(m->mutex);
  std::optional<launcher_update> found;
  m->changed.wait_for(lock, patience, [&] {
    for (const auto& u : m->launcher) {
      if (pred(u)) {
        found = u;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<launcher_update> desktop_bus::launcher_updates() const {
  std::lock_guard lock(m->mutex);
  return m->launcher;
}

// Only queues the signal and returns without waiting for it to be sent. The first element of
// actions is a key: {"open", "Open"} sends "open", and an empty list sends "default".
void desktop_bus::click(const desktop_notification& n) {
  const std::string action = n.actions.empty() ? "default" : n.actions.front();
  // Emitted on the service's own thread, where its connection lives; a notification that came
  // through the portal is clicked through the portal.
  struct emit {
    GDBusConnection* connection;
    desktop_notification n;
    std::string action;
  };
  g_main_context_invoke_full(
      m->context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* e = static_cast<emit*>(data);
        // Only AddNotification fills portal_id. The desktop service identifies a notification by
        // its number, the portal by the program's own string.
        if (e->n.portal_id.empty()) {
          g_dbus_connection_emit_signal(e->connection, nullptr, "/org/freedesktop/Notifications",
                                        "org.freedesktop.Notifications", "ActionInvoked",
                                        g_variant_new("(us)", e->n.id, e->action.c_str()), nullptr);
        } else {
          g_dbus_connection_emit_signal(
              e->connection, nullptr, k_portal_path, "org.freedesktop.portal.Notification", "ActionInvoked",
              g_variant_new("(ss@av)", e->n.portal_id.c_str(), e->action.c_str(),
                            g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0)),
              nullptr);
        }
        // Pushes the signal out to the bus now rather than leaving it in the connection's queue.
        g_dbus_connection_flush_sync(e->connection, nullptr, nullptr);
        return G_SOURCE_REMOVE;
      },
      new emit{m->connection, n, action}, [](gpointer data) { delete static_cast<emit*>(data); });
}

}  // namespace e2e
