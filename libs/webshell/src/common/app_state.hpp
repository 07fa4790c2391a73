// State shared by the core and the backend for one running application. Main thread only, except
// where a member says otherwise.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "webshell/app.hpp"
#include "webshell/bridge.hpp"
#include "webshell/context.hpp"

namespace webshell::detail {

// Where a message came from, as the backend knows it (never as the page claims it).
struct call_site {
  std::string window_label;
  std::string webview_label;
  std::string committed_url;  // URL of the document committed in the web view
  bool on_asset_origin = false;
};

// Delivers the encoded reply envelope to the calling document. Runs on the main thread only.
using deliver_fn = std::function<void(std::string envelope)>;

struct reply_state {
  explicit reply_state(deliver_fn d) : deliver(std::move(d)) {}
  ~reply_state();
  void answer(std::string envelope);

  std::atomic<bool> answered{false};
  deliver_fn deliver;  // moved to the main thread when answered
};

struct backend_data;  // owned by the backend

struct app_state {
  bridge::launch_key key;
  setup_hook setup;
  command_handler handler;
  run_event_handler on_event;
  context ctx;
  std::unique_ptr<app> handle;
  backend_data* backend = nullptr;
  int exit_code = 0;
};

// The scheme and host of the asset origin: webshell://localhost/...
inline constexpr std::string_view k_asset_scheme = "webshell";
inline constexpr std::string_view k_asset_host = "localhost";

// What the asset origin answers for one request: the decompressed bytes and their media type.
struct served_asset {
  std::string body;
  std::string_view media_type;
};

// Answers a request for `request_url` on the asset origin. A path names an asset; a directory
// gets its index.html; anything else the frontend's index.html, so a single-page application can
// route on the client. Nothing for another host or when no asset answers.
[[nodiscard]] std::optional<served_asset> serve_asset_request(const app_state& state, std::string_view request_url);

// The global script interface with the per-launch key and the message channel name substituted.
[[nodiscard]] std::string global_script(const app_state& state);

// Name of the script message channel that the global script posts to.
inline constexpr std::string_view k_channel = "webshell";

// Handles one message posted by a page: decodes it strictly, checks the key (a message without
// the right key is dropped: returns false and delivers nothing), judges the caller against the
// access policy, and runs a built-in command or the application's handler. Returns true when the
// message was taken and `deliver` will be called exactly once.
bool handle_message(app_state& state, std::string_view text, const call_site& site, deliver_fn deliver);

// Asks the run-event handler whether the application may exit; true when nobody objected.
bool confirm_exit(app_state& state, int code);

}  // namespace webshell::detail
