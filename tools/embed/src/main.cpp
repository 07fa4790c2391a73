// kova-embed: the build step that turns an application's manifest source, access-policy files,
// frontend directory and icons into one generated C++ source (and a small header). Any fault fails the
// build with a message naming the file and the fault; nothing it reads is needed at run time.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "emit.hpp"
#include "pipeline.hpp"
#include "strict_json.hpp"
#include "support/process.hpp"
#include "urlpattern/url_pattern.hpp"

namespace {

namespace fs = std::filesystem;
using kova_embed::quoted_text;

constexpr std::string_view k_usage =
    "usage: kova-embed --manifest FILE --production-origin https://HOST --builtin-permissions FILE\n"
    "                  --namespace NS --symbol NAME --output-source FILE --output-header FILE\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "kova-embed: %s\n%.*s", message.c_str(), static_cast<int>(k_usage.size()),
               k_usage.data());
  return 2;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "kova-embed: error: %s\n", message.c_str());
  return 1;
}

// Writes `text` to `path` unless the file already holds exactly that, so an unchanged result does not
// make the build recompile what includes it. The new content goes to a temporary file that is renamed
// over the old one, so an interrupted build never leaves half a source behind.
support::result<void> write_if_changed(const fs::path& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == text) return {};
    }
  }
  const fs::path temporary = path.string() + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
      return support::fail(temporary.string() + ": cannot be written: " + support::os_error_text(errno));
    out << text;
    out.close();
    if (!out) return support::fail(temporary.string() + ": cannot be written");
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return support::fail(path.string() + ": cannot be replaced: " + ec.message());
  }
  return {};
}

// The real pattern compiler: the window shell compiles the same texts at start, so a pattern that
// does not compile here would otherwise only fail when the program starts.
support::result<void> check_url_pattern(std::string_view pattern) {
  auto compiled = urlpattern::url_pattern::compile(pattern);
  if (!compiled) return tl::unexpected(compiled.error());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string, std::less<>> args;
  constexpr std::string_view k_known[] = {
      "--manifest", "--production-origin", "--builtin-permissions", "--namespace",
      "--symbol",   "--output-source",     "--output-header"};
  // Arguments come in "--name value" pairs.
  for (int i = 1; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (std::find(std::begin(k_known), std::end(k_known), name) == std::end(k_known)) {
      return usage_error("unknown argument " + quoted_text(name));
    }
    if (i + 1 >= argc) return usage_error(std::string(name) + " needs a value");
    if (!args.emplace(name, argv[i + 1]).second) return usage_error(std::string(name) + " is given twice");
  }
  for (const std::string_view name : k_known) {
    if (!args.contains(name)) return usage_error(std::string(name) + " is missing");
  }

  kova_embed::embed_options options;
  options.manifest = args["--manifest"];
  options.production_origin = args["--production-origin"];
  options.builtin_permissions = args["--builtin-permissions"];

  kova_embed::emit_options emit;
  emit.ns = args["--namespace"];
  emit.symbol = args["--symbol"];
  if (!kova_embed::is_cpp_namespace(emit.ns))
    return usage_error("--namespace " + quoted_text(emit.ns) + " is not a C++ namespace name");
  if (!kova_embed::is_cpp_identifier(emit.symbol))
    return usage_error("--symbol " + quoted_text(emit.symbol) + " is not a C++ identifier");
  const fs::path output_source = args["--output-source"];
  const fs::path output_header = args["--output-header"];
  emit.header_name = output_header.filename().string();
  // Only the last two path parts: the generated text should not depend on where the tree is checked out.
  emit.source_label =
      (options.manifest.parent_path().filename() / options.manifest.filename()).generic_string();

  auto data = kova_embed::build_application(options, check_url_pattern);
  if (!data) return failure(data.error().message);

  if (auto ok = write_if_changed(output_header, kova_embed::emit_header(*data, emit)); !ok)
    return failure(ok.error().message);
  if (auto ok = write_if_changed(output_source, kova_embed::emit_source(*data, emit)); !ok)
    return failure(ok.error().message);
  return 0;
}
