#pragma once
// `save_csv`: writes the page's CSV text into the user's Downloads folder under
// a safe name that never replaces an existing file, and answers the path.

#include <string>
#include <string_view>

#include "files/download_names.h"

#include "shell/commands.h"
#include "shell/permissions.h"

namespace tessaro::commands {

inline constexpr std::string_view kDefaultCsvName = "tessaro-reservations.csv";

using files::choose_free_path;
using files::DownloadsLookup;
using files::path_exists;
using files::safe_file_name;

// Result of a save: the written path, or the message the page receives.
struct SaveResult {
  bool ok;
  std::string text;
};

SaveResult save_csv(const DownloadsLookup& downloads, std::string_view filename, std::string_view contents);

// Registers `save_csv`, decoding its arguments before the save runs.
void register_save_csv(shell::CommandRegistry& registry, DownloadsLookup downloads);

}  // namespace tessaro::commands
