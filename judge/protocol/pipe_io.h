// Whole records over the pipes between the judge and its runner: a read or
// write may move fewer bytes than asked, or be cut by a signal.
#ifndef JUDGE_PIPE_IO_H
#define JUDGE_PIPE_IO_H

#include <cstddef>

namespace judge {

// Reads exactly size bytes from fd into to; false at end of file, or on an
// error other than an interruption (EAGAIN included: fd must block).
bool readWhole(int fd, void* to, std::size_t size);

// Writes exactly size bytes of from to fd; false on an error other than an
// interruption.
bool writeWhole(int fd, const void* from, std::size_t size);

}  // namespace judge

#endif
