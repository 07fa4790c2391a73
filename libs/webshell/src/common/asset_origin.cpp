// The asset origin's lookup, shared by every backend: request URL -> asset bytes and media type.
#include "common/core.hpp"
#include "webshell/detail/assets.hpp"

namespace webshell::detail {

bool is_asset_origin(std::string_view url) {
  auto parsed = url::parse(url);
  return parsed && parsed->scheme() == k_asset_scheme && parsed->hostname() == k_asset_host;
}

std::string document_origin(std::string_view url) {
  auto parsed = url::parse(url);
  if (!parsed) return "null";
  // The asset origin is not a special scheme, so the URL standard would call its origin opaque;
  // the engine gives documents there a tuple origin like any URL with a host.
  if (parsed->scheme() == k_asset_scheme && parsed->has_host())
    return std::string(k_asset_scheme) + "://" + parsed->host();
  return parsed->origin();
}

bool asset_navigation_allowed(std::string_view target, bool shell_started, bool committed_local) {
  return shell_started || committed_local || !is_asset_origin(target);
}

std::optional<served_asset> serve_asset_request(const app_state& state, std::string_view request_url) {
  auto parsed = url::parse(request_url);
  if (!parsed || parsed->scheme() != k_asset_scheme || parsed->hostname() != k_asset_host)
    return std::nullopt;

  const asset_table assets(state.ctx.data->assets);
  const std::string path = parsed->pathname();
  std::string key = path;
  std::optional<std::string> body = assets.get(key);
  if (!body && !path.empty() && path.back() == '/') {
    key = path + "index.html";
    body = assets.get(key);
  }
  if (!body) {
    key = "/index.html";
    body = assets.get(key);
  }
  if (!body) return std::nullopt;
  return served_asset{std::move(*body), assets.media_type(key).value_or("application/octet-stream")};
}

}  // namespace webshell::detail
