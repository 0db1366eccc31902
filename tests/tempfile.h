// Anonymous temporary files that tests send a program's output to.
#ifndef TESTS_TEMPFILE_H
#define TESTS_TEMPFILE_H

#include <cstdio>
#include <string>

// A new temporary file, removed when closed; throws if none can be made.
std::FILE* temporaryFile();

// The whole content of f, read from its start.
std::string readAll(std::FILE* f);

#endif
