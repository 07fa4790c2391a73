// The desktop marker script's exact text.
#include <gtest/gtest.h>

#include "generated_app.hpp"
#include "marker.hpp"

namespace {

TEST(marker_script, exact_text_for_the_shell_version) {
  const std::string s = kova_desktop::marker_script(kova_desktop::k_version);
  // Pins the version that the literals below embed, so a version bump fails here as well as in the
  // text comparison.
  EXPECT_EQ(kova_desktop::k_version, "0.1.0");
  EXPECT_EQ(s,
            "Object.defineProperty(window,'__KOVA_DESKTOP__',{value:true,enumerable:false,configurable:false,"
            "writable:false});Object.defineProperty(window,'__KOVA_DESKTOP_VERSION__',{value:'0.1.0',"
            "enumerable:false,configurable:false,writable:false});");
  // 177 + 5 + 55 = 237; a version of another length changes this total.
  EXPECT_EQ(s.size(), 237u);
  // 177 characters before the version and 55 after it.
  EXPECT_EQ(s.find("0.1.0"), 177u);
  // Subtracting 5 skips "0.1.0" itself, leaving only the tail.
  EXPECT_EQ(s.size() - s.find("0.1.0") - 5, 55u);
}

}  // namespace
