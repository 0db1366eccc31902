// Which allocator a test routine's process runs on, told from where it puts
// a small block, since the build refuses a routine that asks the compiler
// (__SANITIZE_THREAD__, __has_feature). The heaps of the sanitizers' runtimes
// lie at fixed places on x86-64 Linux, g++'s and clang++'s; elsewhere, or at
// a place not known, the answer is kUnknown, and a routine that uses it must
// still be right then.
#ifndef JUDGE_TESTS_ROUTINES_HEAP_KIND_H_
#define JUDGE_TESTS_ROUTINES_HEAP_KIND_H_

#include <cstdint>
#include <cstdlib>

namespace {

enum class HeapKind { kUnknown, kAddressSanitizer, kThreadSanitizer };

// The kind of heap that malloc serves from, kUnknown when malloc fails.
inline HeapKind heapKind() {
  void* p = std::malloc(16);
  if (p == nullptr) return HeapKind::kUnknown;
  const std::uintptr_t tib = reinterpret_cast<std::uintptr_t>(p) >> 40;
  std::free(p);
  if ((tib >= 0x50 && tib < 0x54) || (tib >= 0x60 && tib < 0x64)) {
    return HeapKind::kAddressSanitizer;
  }
  if (tib == 0x72 || tib == 0x7b) return HeapKind::kThreadSanitizer;
  return HeapKind::kUnknown;
}

}  // namespace

#endif  // JUDGE_TESTS_ROUTINES_HEAP_KIND_H_
