#pragma once
// The operating system as the backend needs it: files, folders, clocks.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::platform {

std::optional<std::string> read_file(const std::filesystem::path& path);
// Writes to a temporary sibling and renames it into place; `private_file` makes it 0600.
bool write_file_atomic(const std::filesystem::path& path, std::string_view data, bool private_file = false);
bool ensure_directory(const std::filesystem::path& path);

int64_t now_millis();
int64_t now_micros();

}  // namespace tessaro::platform
