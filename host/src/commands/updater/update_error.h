#pragma once

#include <stdexcept>
#include <string>

namespace tessaro::updater {

// A failed check, download, verification or installation. The message is meant
// for the person in front of the window: the console shows it as is.
class UpdateError : public std::runtime_error {
 public:
  explicit UpdateError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tessaro::updater
