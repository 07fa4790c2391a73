// Where the web engine keeps a shell application's website data (GTK backend).
#pragma once

#include <webkit/webkit.h>

#include <span>
#include <string>

namespace webshell::detail {

// Makes `identifier` the program name the toolkit reports (the window class, which desktop
// entries match), and returns the network session that every web view of the application uses:
// website data and cache in directories named by the identifier below the user's data and cache
// directories, cookies kept there too, all for the user alone (see keep_private). Data that an
// earlier version left in the directories the engine's default session used (named `earlier`) is
// moved over first, once (see adopt_earlier). Call it before the toolkit opens the display.
// Without a usable identifier nothing changes and the engine's default session is returned. The
// caller owns one reference to the session.
[[nodiscard]] WebKitNetworkSession* open_website_data(const std::string& identifier,
                                                      std::span<const std::string> earlier);

}  // namespace webshell::detail
