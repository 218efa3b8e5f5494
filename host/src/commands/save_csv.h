#pragma once
// `save_csv`: writes the page's CSV text into the user's Downloads folder under
// a safe name that never replaces an existing file, and answers the path.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/commands.h"
#include "shell/permissions.h"

namespace tessaro::commands {

inline constexpr std::string_view kDefaultCsvName = "tessaro-reservations.csv";

// Every character outside A-Z, a-z, 0-9, '-', '.', '_' becomes one '_' (per
// UTF-8 code point, so an accented letter or an emoji is one '_').
std::string safe_file_name(std::string_view wished);

// The first free candidate in `folder` for `safe_name`: the name itself, then
// "{stem} ({i}).{ext}" for i = 1..9999, then "{stem}-{pid}.{ext}".
std::filesystem::path choose_free_path(const std::filesystem::path& folder, std::string_view safe_name,
                                       const std::function<bool(const std::filesystem::path&)>& exists, long pid);

// Something exists at `path` (its metadata can be read).
bool path_exists(const std::filesystem::path& path);

// The Downloads folder, or the reason it cannot be determined.
using DownloadsLookup = std::function<std::variant<std::filesystem::path, std::string>()>;

// Result of a save: the written path, or the message the page receives.
struct SaveResult {
  bool ok;
  std::string text;
};

SaveResult save_csv(const DownloadsLookup& downloads, std::string_view filename, std::string_view contents);

// Registers `save_csv`, decoding its arguments before the save runs.
void register_save_csv(shell::CommandRegistry& registry, DownloadsLookup downloads);

}  // namespace tessaro::commands
