// A process's tasks and children as /proc lists them, read from outside:
// how the judge finds a runner behind a sandbox's chain of programs, what a
// routine left behind, and what the judge must kill when it is stopped. The
// walk makes system calls alone, with no heap and no stdio, so that a signal
// handler may make it too.
#ifndef JUDGE_PROC_TREE_H
#define JUDGE_PROC_TREE_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace judge {

namespace proc_tree {

// More than any process id: an id this long is no id.
constexpr long kNoId = 1000000000;

// Appends text to the path being built in to[0 .. size), kept terminated;
// returns the new length.
inline std::size_t append(char* to, std::size_t at, std::size_t size,
                          const char* text) {
  while (*text != '\0' && at + 1 < size) {
    to[at++] = *text++;
  }
  to[at] = '\0';
  return at;
}

// As append, for the decimal digits of n >= 0.
inline std::size_t appendNumber(char* to, std::size_t at, std::size_t size,
                                long n) {
  char digits[24];
  std::size_t k = sizeof digits - 1;
  digits[k] = '\0';
  do {
    digits[--k] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && k > 0);
  return append(to, at, size, digits + k);
}

// Calls visit with every id that the file at path lists, separated by
// anything but digits.
template <typename Visit>
void forEachListed(const char* path, Visit& visit) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  char buffer[512];
  long value = -1;
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      if (c >= '0' && c <= '9') {
        const long sofar = value < 0 ? 0 : value;
        value = sofar < kNoId / 10 ? sofar * 10 + (c - '0') : kNoId;
      } else if (value >= 0) {
        if (value < kNoId) {
          visit(static_cast<pid_t>(value));
        }
        value = -1;
      }
    }
  }
  if (value >= 0 && value < kNoId) {
    visit(static_cast<pid_t>(value));
  }
  close(fd);
}

// The id that a /proc entry's name spells, or -1 for any other name.
inline long idOf(const char* name) {
  long id = 0;
  if (*name == '\0') {
    return -1;
  }
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9' || id >= kNoId / 10) {
      return -1;
    }
    id = id * 10 + (*name - '0');
  }
  return id;
}

}  // namespace proc_tree

// Calls visit with the id of every task of process pid; false, with errno
// saying why, when the list cannot be opened.
template <typename Visit>
bool forEachTask(pid_t pid, Visit&& visit) {
  char path[64];
  std::size_t end = proc_tree::append(path, 0, sizeof path, "/proc/");
  end = proc_tree::appendNumber(path, end, sizeof path, pid);
  proc_tree::append(path, end, sizeof path, "/task");
  const int tasks = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tasks < 0) {
    return false;
  }
  alignas(dirent64) char entries[2048];
  long got = 0;
  while ((got = syscall(SYS_getdents64, tasks, entries, sizeof entries)) > 0) {
    for (long at = 0; at < got;) {
      const char* entry = entries + at;
      unsigned short length = 0;
      std::memcpy(&length, entry + offsetof(dirent64, d_reclen), sizeof length);
      at += length > 0 ? length : got;
      const long tid = proc_tree::idOf(entry + offsetof(dirent64, d_name));
      if (tid >= 0) {
        visit(tid);
      }
    }
  }
  close(tasks);
  return true;
}

// Calls visit with the id of every child of process pid, whichever of its
// threads started or adopted it.
template <typename Visit>
void forEachChild(pid_t pid, Visit&& visit) {
  forEachTask(pid, [&](long tid) {
    char path[96];
    std::size_t end = proc_tree::append(path, 0, sizeof path, "/proc/");
    end = proc_tree::appendNumber(path, end, sizeof path, pid);
    end = proc_tree::append(path, end, sizeof path, "/task/");
    end = proc_tree::appendNumber(path, end, sizeof path, tid);
    proc_tree::append(path, end, sizeof path, "/children");
    proc_tree::forEachListed(path, visit);
  });
}

}  // namespace judge

#endif
