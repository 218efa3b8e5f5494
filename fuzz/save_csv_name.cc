// save_csv's file-name mapping: the page's wished name becomes a plain file in Downloads, never
// anything outside it, never replacing an existing file. Input: the wished name.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "commands/save_csv.h"
#include "fuzz_check.h"

namespace c = tessaro::commands;
namespace fs = std::filesystem;

namespace {

struct Scratch {
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaro-fuzz-csv-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = fs::path(pattern) / "Downloads";
    fs::create_directories(folder);
    // Taken names: the save must step around them.
    std::ofstream(folder / std::string(c::kDefaultCsvName)) << "taken";
    std::ofstream(folder / "report.csv") << "taken";
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(folder.parent_path(), ec);
  }
  fs::path folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  std::string_view wished = tessaro::fuzz::as_text(data, size);
  std::string safe = c::safe_file_name(wished);
  FUZZ_CHECK(safe.size() <= wished.size(), wished);
  for (char ch : safe)
    FUZZ_CHECK((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                   ch == '.' || ch == '_',
               wished);

  const std::string contents = "a,b\n1,2\n";
  auto result = c::save_csv([] { return scratch.folder; }, wished, contents);
  if (!result.ok) {
    // Only a name past the file system's 255-byte limit (with room for a " (n)" suffix) may fail.
    FUZZ_CHECK(safe.size() > 255 - 12 && result.text.rfind("Unable to save CSV: ", 0) == 0,
               std::string(wished) + " -> " + result.text);
    return 0;
  }
  fs::path written(result.text);
  std::string name = written.filename().string();
  FUZZ_CHECK(written.parent_path() == scratch.folder, std::string(wished) + " -> " + result.text);
  FUZZ_CHECK(!name.empty() && name != "." && name != "..", std::string(wished) + " -> " + result.text);
  FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(written)), result.text);
  std::ifstream in(written, std::ios::binary);
  std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FUZZ_CHECK(back == contents, result.text);
  fs::remove(written);
  return 0;
}
