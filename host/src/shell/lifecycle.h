#pragma once
// How the running application ends: the exit status and whether to relaunch.
// The process module asks; the native shell quits its loop through `quit`.

#include <functional>

namespace tessaro::shell {

struct Lifecycle {
  int exit_code = 0;
  bool restart = false;
  std::function<void()> quit;  // set by the native shell while its loop runs

  void request_exit(int code) {
    exit_code = code;
    if (quit) quit();
  }
  void request_restart() {
    restart = true;
    if (quit) quit();
  }
};

}  // namespace tessaro::shell
