// Allocates and touches the number of MiB given as argv[1], 16 MiB every 2 ms
// or so, printing the running total; exits 3 with "allocation failed" when an
// allocation is refused. The pace leaves a watchdog that looks every few
// hundredths of a second time to stop it long before it has it all.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

int main(int argc, char** argv) {
  const long want = argc > 1 ? std::atol(argv[1]) : 1024;
  const long chunk = 16;
  std::vector<char*> kept;
  for (long total = 0; total < want; total += chunk) {
    char* block = static_cast<char*>(std::malloc(chunk << 20));
    if (block == nullptr) {
      std::printf("allocation failed at %ld MiB\n", total);
      return 3;
    }
    std::memset(block, 1, chunk << 20);
    kept.push_back(block);
    std::printf("allocated %ld MiB\n", total + chunk);
    std::fflush(stdout);
    usleep(2000);
  }
  for (char* block : kept) {
    std::free(block);
  }
  std::printf("done\n");
  return 0;
}
