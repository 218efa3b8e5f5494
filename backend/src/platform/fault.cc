/*
 * In builds with TESSARO_TEST_HOOKS, reads TESSARO_FAULT once on first use and counts, across
 * threads, how often the named point is reached, killing the process on the chosen hit.
 */
#include "platform/fault.h"

#ifdef TESSARO_TEST_HOOKS
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#endif

namespace tessaro::platform {

#ifdef TESSARO_TEST_HOOKS

namespace {

struct Fault {
  std::string name;
  long hit = 1;
};

Fault read_fault() {
  Fault f;
  const char* raw = std::getenv("TESSARO_FAULT");
  if (!raw) return f;
  f.name = raw;
  if (auto colon = f.name.find(':'); colon != std::string::npos) {
    // "NAME:3" gives hit 3 and name "NAME"; without a colon hit stays 1.
    f.hit = std::strtol(f.name.c_str() + colon + 1, nullptr, 10);
    f.name.resize(colon);
  }
  return f;
}

}  // namespace

void crash_point(const char* name) {
  static const Fault fault = read_fault();
  static std::atomic<long> reached{0};
  if (fault.name.empty() || fault.name != name) return;
  // The counter advances only when the matching name is reached.
  if (++reached == fault.hit) ::kill(::getpid(), SIGKILL);
}

#else

void crash_point(const char*) {}

#endif

}  // namespace tessaro::platform
