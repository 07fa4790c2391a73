// The file name a save dialog offers for a download.
#include <gtest/gtest.h>

#include "common/downloads.hpp"

namespace {

using webshell::detail::safe_download_name;

TEST(safe_download_name, table) {
  struct name_case {
    std::string suggested;
    std::string offered;
  };
  const name_case cases[] = {
      {"report.pdf", "report.pdf"},
      {"Bericht über März.txt", "Bericht über März.txt"},
      // No directories: a name never leads out of the chosen folder.
      {"../../.bashrc", "_.._.bashrc"},
      {"/etc/passwd", "_etc_passwd"},
      {"a\\b.txt", "a_b.txt"},
      // No hidden files, and neither "." nor "..".
      {".bash_profile", "bash_profile"},
      {"...", "download"},
      {"..", "download"},
      {". .profile", "profile"},
      // No control characters: C0, DEL and C1 (U+0085 here).
      {std::string("a\nb\tc\x7f"
                   "d.txt"),
       "a_b_c_d.txt"},
      {"x\xC2\x85y", "x_y"},
      {std::string("nul\0byte", 8), "nul_byte"},
      // Bytes that are not UTF-8 (a lone continuation byte, an overlong slash, a surrogate).
      {"a\x80"
       "b",
       "a_b"},
      {"a\xC0\xAF"
       "b",
       "a__b"},
      {"\xED\xA0\x80.bin", "___.bin"},
      // White space around the name goes; a name of nothing gets the fallback.
      {"  spaced name.txt \t", "spaced name.txt"},
      {"", "download"},
      {"   ", "download"},
      {"\r\n", "download"},
      {"\tname.txt\n", "name.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_download_name(c.suggested), c.offered) << c.suggested;
}

TEST(safe_download_name, long_names_are_cut_at_a_character_keeping_the_extension) {
  const std::string stem(300, 'a');
  const std::string cut = safe_download_name(stem + ".tar.gz");
  EXPECT_EQ(cut.size(), 255u);
  EXPECT_EQ(cut.substr(cut.size() - 3), ".gz");

  // Two-byte characters: the cut never splits one.
  std::string umlauts;
  for (int i = 0; i < 200; ++i) umlauts += "ä";
  const std::string cut_umlauts = safe_download_name(umlauts);
  EXPECT_LE(cut_umlauts.size(), 255u);
  EXPECT_EQ(cut_umlauts.size() % 2, 0u);

  // No extension to keep (or one that is too long to be one): plain cut.
  EXPECT_EQ(safe_download_name(std::string(400, 'b')), std::string(255, 'b'));
}

}  // namespace

namespace {

using webshell::detail::download_start;

// A download of `url` on a page the access policy admits.
download_start start(bool main_frame, bool gesture, std::string_view url, std::string_view referrer,
                     std::string_view fetch_site) {
  download_start s;
  s.main_frame = main_frame;
  s.user_gesture = gesture;
  s.page_admitted = true;
  s.url = url;
  s.referrer = referrer;
  s.fetch_site = fetch_site;
  return s;
}

bool download_allowed(const download_start& s, std::string_view page) {
  return !webshell::detail::download_refusal(s, page).has_value();
}

TEST(download_refusal, table) {
  const std::string page = "http://127.0.0.1:8080";
  struct start_case {
    const char* name;
    download_start start;
    bool allowed;
  };
  const start_case cases[] = {
      {"the window's own navigation",
       start(true, false, "http://127.0.0.2:8080/evil.desktop", "", "cross-site"), true},
      {"the user clicked in a frame of another origin",
       start(false, true, "http://127.0.0.2:8080/a.bin", "", ""), true},
      {"the page's own <a download>", start(false, false, "http://127.0.0.1:8080/a.bin", "", ""), true},
      {"a same-origin frame's attachment",
       start(false, false, "http://127.0.0.1:8080/a.bin", "", "same-origin"), true},
      {"a cross-origin frame's <a download>",
       start(false, false, "http://127.0.0.2:8080/evil.desktop", "", ""), false},
      {"a cross-origin frame's attachment", start(false, false, "http://127.0.0.2:8080/x", "", "same-origin"),
       false},
      {"another port", start(false, false, "http://127.0.0.1:8081/x", "", ""), false},
      {"a cross-origin frame sends its frame to the page's origin",
       start(false, false, "http://127.0.0.1:8080/x", "", "cross-site"), false},
      {"a blob of the page", start(false, false, "blob:http://127.0.0.1:8080/0b1c", "", ""), true},
      {"a blob of another origin", start(false, false, "blob:http://127.0.0.2:8080/0b1c", "", ""), false},
      {"a data: address the page asked for",
       start(false, false, "data:text/plain,x", "http://127.0.0.1:8080/app", ""), true},
      {"a data: address another origin asked for",
       start(false, false, "DATA:text/plain,x", "http://127.0.0.2:8080/evil", ""), false},
      {"a data: address of nobody known", start(false, false, "data:text/plain,x", "", ""), false},
  };
  for (const auto& c : cases) EXPECT_EQ(download_allowed(c.start, page), c.allowed) << c.name;
  // A page without an origin of its own (the error page) lets nothing start by itself.
  EXPECT_FALSE(download_allowed(start(false, false, "data:,x", "about:blank", ""), "null"));
  EXPECT_TRUE(download_allowed(start(false, true, "data:,x", "", ""), "null"));

  // A page the access policy does not admit starts nothing without the user, not even its own
  // download; the shell's own menu is the user's.
  auto outside = start(true, false, "http://127.0.0.2:8080/a.bin", "", "");
  outside.page_admitted = false;
  EXPECT_EQ(webshell::detail::download_refusal(outside, "http://127.0.0.2:8080"),
            "a page outside the access policy started it without the user");
  outside.shell_menu = true;
  EXPECT_TRUE(download_allowed(outside, "http://127.0.0.2:8080"));
  // The engine may name the frame that started it, which then decides instead of the address.
  auto framed = start(false, false, "http://127.0.0.1:8080/x", "", "");
  framed.initiator_origin = "http://127.0.0.2:8080";
  EXPECT_FALSE(download_allowed(framed, "http://127.0.0.1:8080"));
  framed.initiator_origin = "http://127.0.0.1:8080";
  EXPECT_TRUE(download_allowed(framed, "http://127.0.0.1:8080"));
}

}  // namespace
