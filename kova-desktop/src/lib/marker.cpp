// The desktop marker script text.
#include "marker.hpp"

namespace kova_desktop {
namespace {

// This piece ends just after an opening single quote and k_after begins with the closing one, so
// neither is valid script alone; marker_script joins them around the version.
constexpr std::string_view k_before =
    "Object.defineProperty(window,'__KOVA_DESKTOP__',{value:true,enumerable:false,configurable:false,"
    "writable:false});Object.defineProperty(window,'__KOVA_DESKTOP_VERSION__',{value:'";
constexpr std::string_view k_after = "',enumerable:false,configurable:false,writable:false});";

}  // namespace

std::string marker_script(std::string_view version) {
  std::string s;
  s.reserve(k_before.size() + version.size() + k_after.size());
  s.append(k_before).append(version).append(k_after);
  return s;
}

}  // namespace kova_desktop
