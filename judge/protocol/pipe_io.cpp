/*
 * Repeats read or write until the whole record has moved.
 */
#include "pipe_io.h"

#include <unistd.h>

#include <cerrno>

namespace judge {

bool readWhole(int fd, void* to, std::size_t size) {
  auto* p = static_cast<char*>(to);
  while (size > 0) {
    const ssize_t got = read(fd, p, size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // 0 is end of file: a record cut short fails too, its first bytes already in to.
    if (got <= 0) {
      return false;
    }
    p += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeWhole(int fd, const void* from, std::size_t size) {
  const auto* p = static_cast<const char*>(from);
  while (size > 0) {
    const ssize_t put = write(fd, p, size);
    // EINTR means that no byte moved, so p and size still hold for the retry.
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    p += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace judge
