// The one JSON writer for every value that goes into page script: command replies and the values
// injected into the global script interface.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace webshell {

// Serialises `value` as JSON that is also safe to place inside a script element or an HTML
// attribute: "<", ">", "&", U+2028 and U+2029 are written as \u escapes, so "</script>" cannot
// close the element and the text stays a valid JavaScript string literal in older engines.
// Invalid UTF-8 in strings is replaced with U+FFFD rather than rejected.
[[nodiscard]] std::string to_script_json(const nlohmann::json& value);

// Convenience: a JSON string literal for `text`.
[[nodiscard]] std::string script_string_literal(std::string_view text);

}  // namespace webshell
