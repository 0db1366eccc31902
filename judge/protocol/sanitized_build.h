// Whether the program that includes this is built under AddressSanitizer or
// ThreadSanitizer, as g++ says it by its macros and clang by its features: a
// sanitized runner sends its reports on the judge's pipe, and a judge built
// so comes with runners that all are.
#ifndef JUDGE_SANITIZED_BUILD_H
#define JUDGE_SANITIZED_BUILD_H

namespace judge {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

}  // namespace judge

#endif  // JUDGE_SANITIZED_BUILD_H
