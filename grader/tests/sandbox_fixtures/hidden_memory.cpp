// Takes memory that no process's resident size shows. argv[1]:
//   sysv:  a System V shared memory segment of 256 MiB; prints "shmget ok" or
//          "shmget failed: <error>" and exits 0 or 4;
//   memfd: memfd files, 32 MiB each, written through write() a MiB every
//   millisecond or
//          so and never mapped, until argv[2] MiB are held; prints the running
//          total, then "done".
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "sysv") == 0) {
    int id = shmget(IPC_PRIVATE, 256UL << 20, IPC_CREAT | 0600);
    if (id < 0) {
      std::printf("shmget failed: %s\n", std::strerror(errno));
      return 4;
    }
    std::printf("shmget ok\n");
    shmctl(id, IPC_RMID, nullptr);
    return 0;
  }
  const long want = argc > 2 ? std::atol(argv[2]) : 1024;
  std::vector<char> block(1 << 20, 1);
  for (long total = 0; total < want;) {
    int fd = memfd_create("hidden", 0);
    if (fd < 0) {
      std::printf("memfd_create failed: %s\n", std::strerror(errno));
      return 4;
    }
    for (int i = 0; i < 32 && total < want; ++i, ++total) {
      if (write(fd, block.data(), block.size()) !=
          static_cast<ssize_t>(block.size())) {
        std::printf("write failed: %s\n", std::strerror(errno));
        return 4;
      }
      usleep(1000);
    }
    std::printf("held %ld MiB\n", total);
    std::fflush(stdout);
  }
  std::printf("done\n");
  return 0;
}
