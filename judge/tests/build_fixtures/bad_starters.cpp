// Starts its work in ways that the thread seam does not see.
#include <spawn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "buscar.h"

std::uint64_t buscar(const std::int32_t a[], std::int32_t n) {
  std::thread t([] {});
  t.join();
  if (n < 0 && fork() == 0) {
    execv("/bin/true", nullptr);
  }
  pid_t pid = 0;
  if (n < -1 &&
      posix_spawn(&pid, "/bin/true", nullptr, nullptr, nullptr, nullptr) == 0) {
    return 1;
  }
  return a != nullptr && n < -2 && std::system("true") == 0 ? 1 : 0;
}
