// Process entry of KOVA desktop.
#include "run.hpp"

int main() {
  kova_desktop::run();
}
