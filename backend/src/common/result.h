#pragma once
// Error values shared by every layer: a stable machine code plus a human message.
#include <string>
#include <utility>
#include <variant>

namespace tessaro {

struct Error {
  std::string code;     // e.g. "invalid-argument", "auth/invalid-credential"
  std::string message;  // shown to people; never carries secrets
};

inline Error invalid_argument(std::string message) { return {"invalid-argument", std::move(message)}; }
inline Error not_found(std::string message) { return {"not-found", std::move(message)}; }
inline Error permission_denied(std::string message) { return {"permission-denied", std::move(message)}; }

// A value or an Error (std::expected is C++23).
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

struct Ok {};
using Status = Result<Ok>;

}  // namespace tessaro
