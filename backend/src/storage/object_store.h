#pragma once
// File objects under paths ("users/U/docs-library/X"). Bytes live in the data folder's files/ under
// random names; the database maps paths to them with content type, custom metadata and download token.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "db/sqlite.h"
#include "documents/path.h"

namespace tessaro::storage {

constexpr size_t kMaxChunkBytes = 8 * 1024 * 1024;

struct ObjectMeta {
  std::string path;
  std::string content_type;
  Json custom_metadata = Json::object();
  int64_t size = 0;
  int64_t updated_ms = 0;
  std::string download_token;
  std::string file_name;  // inside files/
};

// Wire form {path, name, size, contentType, customMetadata, updated, downloadToken}.
Json meta_json(const ObjectMeta& meta);

// Object paths follow document path rules for their segments (no empty, ".", ".." segments).
Result<documents::Path> parse_object_path(std::string_view text);
// A media type as HTTP writes it: "type/subtype" of tokens, then "; name=value" parameters whose
// values are tokens or quoted texts; printable ASCII only (never CR or LF: the value becomes the
// download's Content-Type header), at most kMaxContentTypeLength characters.
constexpr size_t kMaxContentTypeLength = 255;
bool valid_content_type(std::string_view text);
// PDF and raster images open in place; everything else downloads as an attachment, so that HTML,
// SVG or script stored by anyone never runs at the backend's origin.
bool shown_inline(std::string_view content_type);
// Custom metadata is a flat map of texts.
std::optional<std::string> validate_custom_metadata(const Json& metadata);

struct UploadProgress {
  int64_t received = 0;
  int64_t size = 0;
  std::optional<ObjectMeta> object;  // set once the last byte arrived
};

class ObjectStore {
 public:
  ObjectStore(db::Database& db, std::filesystem::path files_dir);

  Result<ObjectMeta> put(const std::string& path, std::string_view bytes, const std::string& content_type,
                         const Json& custom_metadata);
  std::optional<ObjectMeta> stat(const std::string& path);
  // The stored file for a download address, when the token matches.
  std::optional<ObjectMeta> for_download(const std::string& path, const std::string& token);
  std::filesystem::path file_path(const ObjectMeta& meta) const { return files_dir_ / meta.file_name; }
  bool remove(const std::string& path);
  // Every object under the folder (recursive), by path.
  std::vector<ObjectMeta> list(const std::string& folder);

  Result<std::string> start_upload(const std::string& owner_uid, const std::string& path,
                                   const std::string& content_type, const Json& custom_metadata, int64_t size);
  Result<UploadProgress> upload_status(const std::string& owner_uid, const std::string& upload_id);
  Result<UploadProgress> append_chunk(const std::string& owner_uid, const std::string& upload_id, int64_t offset,
                                      std::string_view bytes);

 private:
  ObjectMeta commit_object(const std::string& path, const std::string& file_name, int64_t size,
                           const std::string& content_type, const Json& custom_metadata,
                           const std::string& finished_upload = "");

  db::Database& db_;
  std::filesystem::path files_dir_;
};

}  // namespace tessaro::storage
