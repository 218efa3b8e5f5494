/*
 * Builds a file name from A-Z, a-z, 0-9, '-', '.' and '_' only, and finds a path in a folder that
 * no existing entry occupies. choose_free_path asks an existence test supplied by the caller
 * (path_exists or any other), and uses split_name only for its numbered and pid fallbacks.
 */
#include "files/download_names.h"

#include <sys/stat.h>

#include <string>

namespace tessaro::files {
namespace fs = std::filesystem;

namespace {

bool is_safe_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

struct NameParts {
  std::string stem;
  std::string ext;
};

// File-name rules: the extension follows the last dot unless that dot starts
// the name; "." and ".." have no stem.
NameParts split_name(std::string_view name) {
  NameParts parts;
  if (name == "." || name == "..") return {"export", "csv"};
  auto dot = name.rfind('.');
  // A leading dot does not start an extension: ".env" keeps ".env" as its stem and gets "csv", so
  // its first fallback is ".env (1).csv".
  if (dot == std::string_view::npos || dot == 0) {
    parts.stem = std::string(name);
    parts.ext = "csv";
  } else {
    parts.stem = std::string(name.substr(0, dot));
    parts.ext = std::string(name.substr(dot + 1));
  }
  if (parts.stem.empty()) parts.stem = "export";
  return parts;
}

}  // namespace

std::string safe_file_name(std::string_view wished) {
  std::string out;
  out.reserve(wished.size());
  for (std::size_t i = 0; i < wished.size(); ++i) {
    auto c = static_cast<unsigned char>(wished[i]);
    if (is_safe_char(c)) {
      out += static_cast<char>(c);
      continue;
    }
    // A lead byte of 0xC0 or above swallows the 10xxxxxx bytes after it, so "é" (0xC3 0xA9) gives
    // one '_'; a stray continuation byte gives its own '_'.
    out += '_';
    // Skip the continuation bytes of a UTF-8 sequence: one '_' per character.
    if (c >= 0xC0) {
      while (i + 1 < wished.size() && (static_cast<unsigned char>(wished[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

fs::path choose_free_path(const fs::path& folder, std::string_view safe_name,
                          const std::function<bool(const fs::path&)>& exists, long pid) {
  fs::path first = folder / std::string(safe_name);
  if (!exists(first)) return first;
  auto [stem, ext] = split_name(safe_name);
  // With "report.csv" taken, the candidates are "report (1).csv", "report (2).csv" and so on; the
  // pid form is returned after 9999 taken names without being tested.
  for (int i = 1; i <= 9999; ++i) {
    fs::path candidate = folder / (stem + " (" + std::to_string(i) + ")." + ext);
    if (!exists(candidate)) return candidate;
  }
  return folder / (stem + "-" + std::to_string(pid) + "." + ext);
}

bool path_exists(const fs::path& path) {
  struct stat info {};
  // lstat does not follow a final symbolic link, so a dangling link still counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace tessaro::files
