#pragma once
// One backend on a scratch data folder for the targets that drive whole requests and listen sessions,
// with two signed-in accounts. Inputs name them by placeholders the fixture fills in:
// $TOKEN, $TOKEN2 (ID tokens of accounts A and B), $OLDTOKEN (A's, expired), $UID, $UID2.
#include <filesystem>
#include <memory>
#include <string>

#include "app/backend.h"

namespace tessaro::fuzz {

class BackendFixture {
 public:
  static BackendFixture& get();
  app::Backend& backend() { return *backend_; }
  std::string substitute(std::string text) const;
  // Counts inputs; starts over on a fresh folder now and then so the data stays small.
  void after_input();

 private:
  BackendFixture();
  ~BackendFixture();
  void open();

  std::filesystem::path root_;
  int generation_ = 0;
  long inputs_ = 0;
  std::unique_ptr<app::Backend> backend_;
  std::string uid_a_, uid_b_, token_a_, token_b_, old_token_a_;
};

}  // namespace tessaro::fuzz
