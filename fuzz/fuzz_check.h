#pragma once
// Property checks inside fuzz targets: a broken property aborts, so libFuzzer (or the replay) reports
// the input that broke it.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tessaro::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n  ", file, line, what);
  std::fwrite(detail.data(), 1, detail.size(), stderr);  // inputs may hold NUL bytes
  std::fputc('\n', stderr);
  std::abort();
}

// TESSARO_FUZZ_VERBOSE=1 prints what a target sends and answers (for writing seed inputs).
inline bool verbose() {
  static const bool on = std::getenv("TESSARO_FUZZ_VERBOSE") != nullptr;
  return on;
}

inline std::string_view as_text(const unsigned char* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tessaro::fuzz

#define FUZZ_CHECK(cond, detail) \
  do {                           \
    if (!(cond)) ::tessaro::fuzz::fail(__FILE__, __LINE__, #cond, (detail)); \
  } while (0)
