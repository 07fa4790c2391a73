// Writing the generated C++: one source holding every table as constant data in read-only storage,
// and a small header declaring the application object and the identity constants.
#pragma once

#include <string>
#include <string_view>

#include "pipeline.hpp"

namespace kova_embed {

struct emit_options {
  std::string ns;            // namespace of the generated names ("kova_desktop" or "a::b")
  std::string symbol;        // name of the application object ("k_generated_app")
  std::string header_name;   // how the source includes the header ("generated_app.hpp")
  std::string source_label;  // named in the "generated from" line
};

// A C++ identifier: ASCII letter or "_", then letters, digits, "_".
[[nodiscard]] bool is_cpp_identifier(std::string_view s);
// Identifiers joined by "::".
[[nodiscard]] bool is_cpp_namespace(std::string_view s);

// `text` as a C++ string literal: printable ASCII as is, every other byte (and '"', '\') escaped with
// a three-digit octal escape, which never swallows the character after it.
[[nodiscard]] std::string cpp_string_literal(std::string_view text);

[[nodiscard]] std::string emit_source(const application_data& data, const emit_options& options);
[[nodiscard]] std::string emit_header(const application_data& data, const emit_options& options);

}  // namespace kova_embed
