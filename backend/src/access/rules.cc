#include "access/rules.h"

namespace tessaro::access {

namespace {

bool own_tree(const auth::Principal& who, const documents::Path& path) {
  return path.segments.size() >= 2 && path.segments[0] == "users" && path.segments[1] == who.uid && !who.uid.empty();
}

bool shared_collection(const documents::Path& path) {
  const std::string& top = path.segments[0];
  return top == "statuses" || top == "job-types" || top == "vehicle-types";
}

Error denied(const documents::Path& path) {
  return permission_denied("Missing or insufficient permissions for " + path.str() + ".");
}

}  // namespace

std::optional<Error> check_documents(const auth::Principal& who, const documents::Path& path, Mode mode) {
  if (path.segments.empty()) return denied(path);
  if (own_tree(who, path)) return std::nullopt;
  if (mode == Mode::Read && shared_collection(path)) return std::nullopt;
  return denied(path);
}

std::optional<Error> check_files(const auth::Principal& who, const documents::Path& path, Mode) {
  if (own_tree(who, path)) return std::nullopt;
  return Error{"storage/unauthorized", "Missing or insufficient permissions for " + path.str() + "."};
}

}  // namespace tessaro::access
