// A second process that runs one installation, so tests can see how installations in different
// processes exclude each other. Usage: installer_probe <download url> <downloader> <opener> <out>;
// writes "ok" or the error text to <out>.
#include <fstream>

#include "installer.hpp"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const kova_desktop::installer_programs programs{argv[2], argv[3]};
  const support::result<void> outcome = kova_desktop::install_blocking(argv[1], programs);
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out << (outcome ? std::string("ok") : outcome.error().message);
  return out ? 0 : 1;
}
