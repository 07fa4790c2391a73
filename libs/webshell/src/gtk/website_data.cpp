// Website data per application: one persistent network session whose directories are named by the
// application identifier, so the user's sign-in, storage and cache survive a restart, an update and
// a start through a link of another name.
#include "gtk/website_data.hpp"

#include "common/data_dirs.hpp"

#include <sys/stat.h>

#include <string>

namespace webshell::detail {
namespace {

// What the engine keeps in a session's data and cache directories: an earlier version's directory
// holds some of these, and a directory that holds none is not the engine's.
constexpr std::string_view k_data_layout[] = {
    "storage",   "localstorage",   "indexeddb",         "databases", "cookies.sqlite", "hsts-storage.sqlite",
    "mediakeys", "serviceworkers", "deviceidhashsalts", "itp"};
constexpr std::string_view k_cache_layout[] = {"WebKitCache", "CacheStorage", "storage"};

}  // namespace

WebKitNetworkSession* open_website_data(const std::string& identifier, std::span<const std::string> earlier) {
  const bool plain = !identifier.empty() && identifier != "." && identifier != ".." &&
                     identifier.find('/') == std::string::npos;
  if (!plain) return WEBKIT_NETWORK_SESSION(g_object_ref(webkit_network_session_get_default()));
  g_set_prgname(identifier.c_str());

  const std::string data_parent = g_get_user_data_dir();
  const std::string cache_parent = g_get_user_cache_dir();
  adopt_earlier(data_parent, identifier, earlier, k_data_layout);
  adopt_earlier(cache_parent, identifier, earlier, k_cache_layout);
  const std::string data_dir = data_parent + "/" + identifier;
  const std::string cache_dir = cache_parent + "/" + identifier;
  keep_private(data_dir);
  keep_private(cache_dir);

  // The engine's network process writes the website data with the permissions it is started with:
  // it starts here, and whatever it creates is for the user alone. The program's own files (and the
  // programs it starts) keep the user's usual permissions.
  const mode_t usual = ::umask(077);
  WebKitNetworkSession* session = webkit_network_session_new(data_dir.c_str(), cache_dir.c_str());
  const std::string cookies = data_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  ::umask(usual);
  return session;
}

}  // namespace webshell::detail
