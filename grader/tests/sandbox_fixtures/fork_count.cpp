// Forks children that wait forever, until fork fails; prints how many it made
// and why it stopped. Under a process limit it must stop with EAGAIN short of
// the limit.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main() {
  int made = 0;
  for (; made < 100000; ++made) {
    pid_t pid = fork();
    if (pid < 0) {
      std::printf("%d %s\n", made,
                  errno == EAGAIN ? "EAGAIN" : std::strerror(errno));
      return 0;
    }
    if (pid == 0) {
      pause();
      _exit(0);
    }
  }
  std::printf("%d unbounded\n", made);
  return 0;
}
