#pragma once
// Crash points for the crash tests. Only a build configured with TESSARO_TEST_HOOKS honours them:
// when the environment variable TESSARO_FAULT is "NAME" (or "NAME:N", the N-th time it is reached),
// the process kills itself with SIGKILL at that point, as a power cut or kill -9 would end it.
// In any other build crash_point does nothing and the variable is ignored.
namespace tessaro::platform {

void crash_point(const char* name);

}  // namespace tessaro::platform
