// A routine that builds against the project's kit and writes its answer into
// the work folder.
#include <fstream>
#include <iostream>

#include "kit.h"

int main() {
  std::ofstream("answer.txt") << KIT_VALUE << "\n";
  std::cout << "kit says " << KIT_VALUE << "\n";
  return 0;
}
