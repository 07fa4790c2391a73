// Website data per application: one persistent network session whose directories are named by the
// application identifier, so the user's sign-in, storage and cache survive a restart, an update and
// a start through a link of another name.
#include "gtk/website_data.hpp"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace webshell::detail {
namespace {

// A name that stands for one directory entry and nothing else.
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool is_real_directory(const std::string& path) {
  GStatBuf st;
  return g_lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  GStatBuf st;
  return g_lstat(path.c_str(), &st) == 0;
}

std::string base_name(const char* path) {
  if (path == nullptr || *path == '\0') return {};
  g_autofree char* name = g_path_get_basename(path);
  return name;
}

// The names earlier versions' data directories may have: the engine's default session named them
// after the program name, which the toolkit took from the name the program was started by. The
// executable's own file name is tried too, for a first start through a link of another name.
std::vector<std::string> earlier_names(const std::string& program_name) {
  std::vector<std::string> names;
  names.push_back(program_name);
  gchar* cmdline = nullptr;
  gsize length = 0;
  if (g_file_get_contents("/proc/self/cmdline", &cmdline, &length, nullptr)) {
    if (length > 0) names.push_back(base_name(cmdline));  // argv[0], ends at its NUL
    g_free(cmdline);
  }
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  names.push_back(base_name(exe));
  return names;
}

// Moves an earlier version's directory below `parent` to `wanted`, when `wanted` does not exist
// yet. Nothing is ever deleted: a directory that cannot be moved stays where it is, and the
// application starts with empty storage.
void adopt_earlier(const std::string& parent, const std::string& wanted,
                   const std::vector<std::string>& names) {
  const std::string target = parent + "/" + wanted;
  if (exists(target)) return;
  for (const auto& name : names) {
    if (!plain_name(name) || name == wanted) continue;
    const std::string source = parent + "/" + name;
    if (!is_real_directory(source)) continue;
    if (g_rename(source.c_str(), target.c_str()) != 0) {
      const std::string line =
          "webshell: cannot move " + source + " to " + target + ": " + std::strerror(errno) + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return;
  }
}

}  // namespace

WebKitNetworkSession* open_website_data(const std::string& identifier) {
  if (!plain_name(identifier))
    return WEBKIT_NETWORK_SESSION(g_object_ref(webkit_network_session_get_default()));
  const std::string started_as = base_name(g_get_prgname());
  g_set_prgname(identifier.c_str());

  const std::string data_parent = g_get_user_data_dir();
  const std::string cache_parent = g_get_user_cache_dir();
  const std::string data_dir = data_parent + "/" + identifier;
  const std::string cache_dir = cache_parent + "/" + identifier;
  // Every start but the first finds both directories: only then are earlier names looked for.
  if (!exists(data_dir) || !exists(cache_dir)) {
    const std::vector<std::string> names = earlier_names(started_as);
    adopt_earlier(data_parent, identifier, names);
    adopt_earlier(cache_parent, identifier, names);
  }

  // The engine creates the directories when it first writes.
  WebKitNetworkSession* session = webkit_network_session_new(data_dir.c_str(), cache_dir.c_str());
  const std::string cookies = data_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

}  // namespace webshell::detail
