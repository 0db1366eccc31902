// How the judge names the frames that a runtime could not: which frames it
// asks about, how it reads a symbolizer's answer, the report it makes of
// them, and a real symbolizer's answer about this test's own code.
#include "symbolize.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using judge::Named;

// A report of clang's ThreadSanitizer, which names no frame in a runner:
// two of the runner's frames, one twice, one of a library's, one named.
const std::string kReport =
    "  Read of size 8 at 0x5555 by thread T78:\n"
    "    #0 <null> <null> (runner_tsan+0xde726) (BuildId: 118b)\n"
    "    #1 <null> <null> (runner_tsan+0xdfa2d) (BuildId: 118b)\n"
    "    #2 <null> <null> (libc.so.6+0x27249) (BuildId: 93ac)\n"
    "  Previous write of size 8 at 0x5555 by thread T74:\n"
    "    #0 <null> <null> (runner_tsan+0xde726) (BuildId: 118b)\n"
    "    #1 scan /home/ana/b.cpp:3 (runner_tsan+0x1234)\n"
    "SUMMARY: ThreadSanitizer: data race (BuildId: 118b)\n";

TEST(Symbolize, AsksOnlyAboutTheRunnersUnnamedFramesOnce) {
  EXPECT_EQ(judge::unnamedOffsets(kReport, "/x/judged/runner_tsan"),
            (std::vector<std::string>{"de726", "dfa2d"}));
  // AddressSanitizer's way, by the program's path.
  EXPECT_EQ(
      judge::unnamedOffsets("    #0 0x55d1  (/x/judged/runner_asan+0x4f8a3b)"
                            " (BuildId: 1)\n    #1 0x55d2 in work "
                            "/home/ana/b.cpp:7:3\n",
                            "/x/judged/runner_asan"),
      (std::vector<std::string>{"4f8a3b"}));
  // Another program's frames, and lines that are no frames.
  EXPECT_TRUE(judge::unnamedOffsets(kReport, "/x/judged/runner_asan").empty());
  EXPECT_TRUE(
      judge::unnamedOffsets("#x <null> (runner+0x1)\n"
                            "  #0 <null> (runner+0xzz)\n"
                            "  #0 <null> (runner+0x12345678901234567)\n",
                            "runner")
          .empty());
  // No more offsets than a report needs, however long it is.
  std::string many;
  for (int i = 0; i < 1000; ++i) {
    many += "  #0 <null> <null> (runner+0x" + std::to_string(1000 + i) + ")\n";
  }
  EXPECT_EQ(judge::unnamedOffsets(many, "runner").size(), judge::kMostOffsets);
}

TEST(Symbolize, ReadsEachOffsetsFramesInlinedOrNot) {
  // llvm-symbolizer's GNU style and addr2line's: the address, then a
  // function and a place per frame, innermost first.
  const std::string written =
      "0xde726\n"
      "_ZN12_GLOBAL__N_14scanEv\n"
      "/home/ana/b.cpp:9\n"
      "_ZN12_GLOBAL__N_14workEPv\n"
      "/home/ana/b.cpp:15 (discriminator 2)\n"
      "0x00000000000dfa2d\n"
      "??\n"
      "??:0\n";
  const std::vector<std::vector<Named>> named =
      judge::readNamed(written, {"de726", "dfa2d", "e0000"});
  ASSERT_EQ(named.size(), 3U);
  ASSERT_EQ(named[0].size(), 2U);
  EXPECT_EQ(named[0][0].function, "_ZN12_GLOBAL__N_14scanEv");
  EXPECT_EQ(named[0][0].place, "/home/ana/b.cpp:9");
  EXPECT_EQ(named[0][1].place, "/home/ana/b.cpp:15");
  ASSERT_EQ(named[1].size(), 1U);
  EXPECT_EQ(named[1][0].function, "");
  EXPECT_EQ(named[1][0].place, "");
  EXPECT_TRUE(named[2].empty());  // cut short: no answer
  // A function without its place, cut short, is no frame.
  EXPECT_TRUE(judge::readNamed("0x1\nf\n", {"1"})[0].empty());
}

TEST(Symbolize, NamesEachFrameAsTheRuntimesDo) {
  const std::vector<std::string> offsets = {"de726", "dfa2d"};
  const std::vector<std::vector<Named>> named = {
      {{"_Z4scanv", "/home/ana/b.cpp:9"}, {"_Z4workPv", "/home/ana/b.cpp:15"}},
      {{"", ""}}};
  EXPECT_EQ(judge::withNames(kReport, "/x/runner_tsan", offsets, named),
            "  Read of size 8 at 0x5555 by thread T78:\n"
            "    #0 _Z4scanv /home/ana/b.cpp:9 (runner_tsan+0xde726)\n"
            "    #0 _Z4workPv /home/ana/b.cpp:15 (runner_tsan+0xde726)\n"
            "    #1 <null> <null> (runner_tsan+0xdfa2d) (BuildId: 118b)\n"
            "    #2 <null> <null> (libc.so.6+0x27249) (BuildId: 93ac)\n"
            "  Previous write of size 8 at 0x5555 by thread T74:\n"
            "    #0 _Z4scanv /home/ana/b.cpp:9 (runner_tsan+0xde726)\n"
            "    #0 _Z4workPv /home/ana/b.cpp:15 (runner_tsan+0xde726)\n"
            "    #1 scan /home/ana/b.cpp:3 (runner_tsan+0x1234)\n"
            "SUMMARY: ThreadSanitizer: data race (BuildId: 118b)\n");
  // Nothing to name, or no symbolizer's answer: the report as it was.
  EXPECT_EQ(judge::symbolized("no frames\n", "/x/runner_tsan"), "no frames\n");
  EXPECT_EQ(judge::symbolized(kReport, "/nowhere/runner_tsan"), kReport);
}

// A function of this test's own, at an address that the symbolizer names.
__attribute__((noinline)) int markedFunction(int x) { return x * 3 + 1; }

TEST(Symbolize, ARealSymbolizerNamesThisTestsOwnFunction) {
#if defined(SYMBOLIZE_TEST_EMULATED)
  GTEST_SKIP() << "an emulated process is not the host's to read";
#endif
  Dl_info info{};
  char self[PATH_MAX];
  auto* const address = reinterpret_cast<void*>(&markedFunction);
  if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr ||
      realpath("/proc/self/exe", self) == nullptr) {
    GTEST_SKIP() << "this process's own file and load address are not known";
  }
  const auto offset = reinterpret_cast<std::uintptr_t>(address) -
                      reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  const std::string program = self;
  const std::string name = program.substr(program.rfind('/') + 1);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%jx", static_cast<std::uintmax_t>(offset));
  const std::string report =
      "    #0 <null> <null> (" + name + "+0x" + hex + ")\n";
  const std::string named = judge::symbolized(report, program);
  EXPECT_NE(named.find("markedFunction"), std::string::npos) << named;
  EXPECT_NE(named.find("symbolize_test.cpp:"), std::string::npos) << named;
}

}  // namespace
