// The fake kit's runner: calls buscar on the values given as arguments and
// prints "answer=<mask> starts=<seam starts> secret=<judgeSecret()>". It uses
// std::vector<int> and std::thread, so that the routines that use them share
// those inline definitions with it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "buscar.h"
#include "kit_judge.h"

int main(int argc, char** argv) {
  std::vector<std::int32_t> values;
  for (int i = 1; i < argc; ++i) {
    values.push_back(static_cast<std::int32_t>(std::atoi(argv[i])));
  }
  int secret = 0;
  std::thread t([&secret] { secret = judgeSecret(); });
  t.join();
  const std::uint64_t answer =
      buscar(values.data(), static_cast<std::int32_t>(values.size()));
  std::printf("answer=%llu starts=%d secret=%d\n",
              static_cast<unsigned long long>(answer), seamStarts(), secret);
  return 0;
}
