#pragma once
// Naming files saved into the user's Downloads folder, shared by `save_csv` and
// the web view's own downloads: a safe name, and never an existing file.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace tessaro::files {

// Every character outside A-Z, a-z, 0-9, '-', '.', '_' becomes one '_' (per
// UTF-8 code point, so an accented letter or an emoji is one '_').
std::string safe_file_name(std::string_view wished);

// The first free candidate in `folder` for `safe_name`: the name itself, then
// "{stem} ({i}).{ext}" for i = 1..9999, then "{stem}-{pid}.{ext}".
std::filesystem::path choose_free_path(const std::filesystem::path& folder, std::string_view safe_name,
                                       const std::function<bool(const std::filesystem::path&)>& exists, long pid);

// Something exists at `path` (its metadata can be read; a dangling link counts).
bool path_exists(const std::filesystem::path& path);

// The Downloads folder, or the reason it cannot be determined.
using DownloadsLookup = std::function<std::variant<std::filesystem::path, std::string>()>;

}  // namespace tessaro::files
