/*
 * Hands out scratch streams that the caller must close, and collects a stream's bytes into a
 * string.
 */
#include "tempfile.h"

#include <stdexcept>

std::FILE* temporaryFile() {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) {
    throw std::runtime_error("tmpfile failed");
  }
  return f;
}

std::string readAll(std::FILE* f) {
  std::string data;
  // Needed between writing and reading; also clears the end-of-file flag.
  std::rewind(f);
  char buf[4096];
  std::size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    data.append(buf, got);
  }
  return data;
}
