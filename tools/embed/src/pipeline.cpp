// The build step's checks and gathering, in the order a reader of the manifest would expect.
#include "pipeline.hpp"

#include "strict_json.hpp"
#include "try.hpp"

namespace kova_embed {

namespace {

using support::fail;
namespace fs = std::filesystem;

}  // namespace

support::result<application_data> build_application(const embed_options& options,
                                                    const pattern_check& check_pattern) {
  application_data data;
  auto origin = parse_production_origin(options.production_origin);
  if (!origin) return fail("--production-origin: " + origin.error().message);
  data.origin = std::move(*origin);

  KOVA_TRY(manifest_json, read_json_file(options.manifest));
  KOVA_TRY(manifest, parse_manifest(manifest_json, options.manifest));
  const std::string& file = manifest.file;

  // Packaging substitutes only the production host into the description; any other placeholder
  // (a misspelt one, or the domain) would reach the package as written.
  if (manifest.description.find("{production_domain}") != std::string::npos)
    return fail(file + ": package.description: only {production_host} is substituted here");
  if (auto description = substitute_placeholders(manifest.description, data.origin); !description)
    return fail(file + ": package.description: " + description.error().message);

  // Frontend: every file, compressed.
  const fs::path frontend_dir = manifest.dir / manifest.frontend_dist;
  auto assets = load_frontend(frontend_dir);
  if (!assets) return fail(file + ": build.frontendDist: " + assets.error().message);
  data.assets = std::move(*assets);
  std::vector<std::string> keys;
  for (const auto& a : data.assets) keys.push_back(a.key);
  KOVA_TRY(hash, build_perfect_hash(keys));
  data.hash = std::move(hash);

  // Icons: each must be there and be what its name says; the first PNG is the default window icon.
  bool have_default = false;
  for (std::size_t i = 0; i < manifest.icons.size(); ++i) {
    const fs::path path = manifest.dir / manifest.icons[i];
    const std::string at = file + ": bundle.icon[" + std::to_string(i) + "]: " + path.string() + ": ";
    if (auto ok = check_icon_file(path); !ok) return fail(at + ok.error().message);
    if (!have_default && path.extension() == ".png") {
      auto icon = decode_png_rgba(path);
      if (!icon) return fail(at + icon.error().message);
      data.icon = std::move(*icon);
      have_default = true;
    }
  }
  if (!have_default) return fail(file + ": bundle.icon: names no PNG file for the default window icon");

  // Access policy.
  KOVA_TRY(sources, read_policy_sources(options.builtin_permissions, manifest.dir));
  resolve_options resolve{manifest.capabilities, file, data.origin, check_pattern};
  KOVA_TRY(policy, resolve_policy(sources, resolve));
  data.policy = std::move(policy);

  data.manifest = std::move(manifest);
  return data;
}

}  // namespace kova_embed
