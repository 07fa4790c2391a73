// A second process that runs one installation, so tests can see how installations in different
// processes exclude each other. Usage: installer_probe <download url> <downloader> <opener> <out>;
// writes "ok" or the error text to <out>.
#include <fstream>

#include "installer.hpp"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  kova_desktop::installer_options options;
  options.downloader = argv[2];
  options.opener = argv[3];
  auto claim = kova_desktop::claim_installation();
  if (!claim) return 3;
  const support::result<void> outcome = kova_desktop::install_blocking(*claim, argv[1], options);
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out << (outcome ? std::string("ok") : outcome.error().message);
  return out ? 0 : 1;
}
