// The names, files and lines of the frames that a sanitizer's runtime could
// not name itself. A runner may start no process, so clang's runtimes, which
// name frames by calling a symbolizer, leave each of the runner's frames as
// "<null> (runner_tsan+0xOFFSET)"; the judge asks the toolchain's symbolizer
// afterwards, outside the runner's confinement, and gives it nothing but the
// runner's path and the offsets.
#ifndef JUDGE_SYMBOLIZE_H
#define JUDGE_SYMBOLIZE_H

#include <cstddef>
#include <string>
#include <vector>

namespace judge {

// The most offsets that one report has named: more than any stack needs.
constexpr std::size_t kMostOffsets = 256;

// One frame as a symbolizer named it: its function and its FILE:LINE, either
// empty when the symbolizer did not know it.
struct Named {
  std::string function;
  std::string place;
};

// The offsets (hex digits, without "0x") into program of report's frames
// that name no function, in the order met, each once, at most kMostOffsets.
std::vector<std::string> unnamedOffsets(const std::string& report,
                                        const std::string& program);

// What the symbolizer wrote for offsets, addr2line's way ("0xOFF", then
// function and FILE:LINE for each frame inlined there, innermost first), as
// one list of frames per offset; an offset that it did not answer gets none.
std::vector<std::vector<Named>> readNamed(
    const std::string& written, const std::vector<std::string>& offsets);

// report with each of program's frames that named no function named by
// named (one list per offset of unnamedOffsets, in its order): a frame
// inlined into another becomes a frame of its own, as the runtimes show it.
std::string withNames(const std::string& report, const std::string& program,
                      const std::vector<std::string>& offsets,
                      const std::vector<std::vector<Named>>& named);

// report, as a runtime wrote it for the runner program, with the frames
// that it could not name named by the toolchain's symbolizer, run for a few
// seconds at most; report itself when every frame is named, or when the
// symbolizer is missing or fails.
std::string symbolized(const std::string& report, const std::string& program);

}  // namespace judge

#endif
