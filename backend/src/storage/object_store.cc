/*
 * Keeps stored objects as randomly named files under files_dir, with one SQLite row per object
 * path holding the file name, size, type, custom metadata and a download token. put writes a file
 * and hands it to commit_object, which replaces any previous row and deletes the old file.
 * Resumable uploads keep a row in the uploads table and a part file under uploads/. append_chunk
 * accepts only the chunk at the recorded offset, and the last chunk renames the part file and
 * commits the object while removing the session in the same transaction. The database mutex guards
 * every method that touches the tables.
 */
#include "storage/object_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/text.h"
#include "platform/crypto.h"
#include "platform/fault.h"
#include "platform/files.h"

namespace tessaro::storage {

namespace {

// Writes `bytes` at `offset` of the part file, cutting off anything past `offset` first (bytes of a
// chunk that was written but never recorded, when the process died in between), and syncs it.
// The caller records the new length only after this returns true, so a crash at any moment leaves the
// recorded length at or below what the file durably holds.
bool write_part_at(const std::filesystem::path& file, int64_t offset, std::string_view bytes) {
  // No O_TRUNC: the file keeps its earlier chunks, and O_CREAT lets the first chunk create it.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  // A file shorter than offset lacks recorded bytes and is refused; otherwise truncating to offset
  // drops any unrecorded tail before the write.
  bool ok = ::fstat(fd, &st) == 0 && st.st_size >= offset && ::ftruncate(fd, offset) == 0;
  size_t written = 0;
  while (ok && written < bytes.size()) {
    // Loops because pwrite may write fewer bytes than asked; a zero or negative return stops the
    // write as failed.
    ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written, offset + static_cast<off_t>(written));
    if (n <= 0) ok = false;
    else written += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // close runs even after a failure, and the write only counts if the close also succeeds.
  return ::close(fd) == 0 && ok;
}

// Column indexes follow the order in kSelect.
ObjectMeta read_meta(db::Statement& st) {
  ObjectMeta m;
  m.path = st.text(0);
  m.file_name = st.text(1);
  m.size = st.int64(2);
  m.content_type = st.text(3);
  // Parses without throwing; stored text that is not a JSON object becomes an empty object.
  m.custom_metadata = Json::parse(st.text(4), nullptr, false);
  if (!m.custom_metadata.is_object()) m.custom_metadata = Json::object();
  m.updated_ms = st.int64(5);
  m.download_token = st.text(6);
  return m;
}

constexpr const char* kSelect =
    "SELECT path, file_name, size, content_type, metadata, updated_ms, download_token FROM objects ";

}  // namespace

Json meta_json(const ObjectMeta& m) {
  // The name is the text after the last slash, so "a/b/c.pdf" gives "c.pdf" and a path with no
  // slash is its own name.
  auto slash = m.path.rfind('/');
  return Json{{"path", m.path},
              {"name", slash == std::string::npos ? m.path : m.path.substr(slash + 1)},
              {"size", m.size},
              {"contentType", m.content_type},
              {"customMetadata", m.custom_metadata},
              {"updated", text::iso8601_utc(m.updated_ms)},
              {"downloadToken", m.download_token}};
}

Result<documents::Path> parse_object_path(std::string_view text) {
  // Paths over 1024 bytes are refused before segment parsing.
  if (text.size() > 1024) return invalid_argument("object path is too long");
  return documents::parse_path(text);
}

namespace {

bool token_char(char c) {
  // Accepts the HTTP token characters: ASCII letters, digits and the listed symbols.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (char t : std::string_view("!#$%&'*+-.^_`|~"))
    if (c == t) return true;
  return false;
}

// Advances over a token; false when there is none.
bool take_token(std::string_view s, size_t& i) {
  size_t start = i;
  while (i < s.size() && token_char(s[i])) ++i;
  return i > start;
}

void skip_space(std::string_view s, size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// A quoted text: printable ASCII, tabs and spaces, with backslash escapes.
bool take_quoted(std::string_view s, size_t& i) {
  // Starts at the opening quote and, on success, leaves i just past the closing quote. A backslash
  // makes the next character be taken as it is, which must still pass the printable check. An
  // unterminated string, or a backslash as the last character, fails.
  if (i >= s.size() || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c == '\\' && ++i >= s.size()) return false;
    if ((s[i] < 0x20 && s[i] != '\t') || s[i] == 0x7f || static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return false;
}

std::string essence(std::string_view content_type) {
  // "Text/HTML ; charset=utf-8" gives "text/html": parameters dropped, spaces trimmed,
  // lower-cased.
  return text::lower(text::trim(content_type.substr(0, content_type.find(';'))));
}

}  // namespace

// Wants type "/" subtype as tokens with nothing between them, then parameters separated by ";",
// each a token, "=" and a token or quoted string, with no spaces around "=". Spaces and tabs are
// allowed only around semicolons: "text/plain; charset=\"utf-8\"" passes, while "text/ plain" and
// "text/plain; a = b" fail.
bool valid_content_type(std::string_view s) {
  if (s.size() > kMaxContentTypeLength) return false;
  size_t i = 0;
  if (!take_token(s, i) || i >= s.size() || s[i++] != '/' || !take_token(s, i)) return false;
  for (;;) {
    skip_space(s, i);
    if (i == s.size()) return true;
    if (s[i++] != ';') return false;
    skip_space(s, i);
    if (i == s.size() || s[i] == ';') continue;  // an empty parameter, as in "text/plain;"
    if (!take_token(s, i) || i >= s.size() || s[i++] != '=') return false;
    if (!take_token(s, i) && !take_quoted(s, i)) return false;
  }
}

bool shown_inline(std::string_view content_type) {
  // Compares the essence only, so parameters and letter case do not change the answer.
  std::string type = essence(content_type);
  return type == "application/pdf" || type == "image/png" || type == "image/jpeg" || type == "image/gif" ||
         type == "image/webp";
}

std::optional<std::string> validate_custom_metadata(const Json& metadata) {
  // Null means no metadata and passes; anything else must be an object whose values are all
  // strings and whose serialized JSON is at most 8192 bytes.
  if (metadata.is_null()) return std::nullopt;
  if (!metadata.is_object()) return "customMetadata must be a map of texts";
  for (auto it = metadata.begin(); it != metadata.end(); ++it)
    if (!it.value().is_string()) return "customMetadata values must be texts";
  if (metadata.dump().size() > 8192) return "customMetadata is too large";
  return std::nullopt;
}

ObjectStore::ObjectStore(db::Database& db, std::filesystem::path files_dir)
    : db_(db), files_dir_(std::move(files_dir)) {
  // Makes the directory for upload part files and both tables if they are missing, so a fresh
  // folder works on first use.
  platform::ensure_directory(files_dir_ / "uploads");
  std::lock_guard lock(db_.mutex());
  db_.exec(
      "CREATE TABLE IF NOT EXISTS objects("
      " path TEXT PRIMARY KEY, file_name TEXT NOT NULL, size INTEGER NOT NULL, content_type TEXT NOT NULL,"
      " metadata TEXT NOT NULL, updated_ms INTEGER NOT NULL, download_token TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS uploads("
      " id TEXT PRIMARY KEY, owner TEXT NOT NULL, path TEXT NOT NULL, content_type TEXT NOT NULL,"
      " metadata TEXT NOT NULL, size INTEGER NOT NULL, received INTEGER NOT NULL, created_ms INTEGER NOT NULL);");
}

ObjectMeta ObjectStore::commit_object(const std::string& path, const std::string& file_name, int64_t size,
                                      const std::string& content_type, const Json& custom_metadata,
                                      const std::string& finished_upload) {
  std::lock_guard lock(db_.mutex());
  auto old = stat(path);
  ObjectMeta m;
  m.path = path;
  m.file_name = file_name;
  m.size = size;
  // An empty content type is stored as application/octet-stream, and non-object metadata as an
  // empty object.
  m.content_type = content_type.empty() ? "application/octet-stream" : content_type;
  m.custom_metadata = custom_metadata.is_object() ? custom_metadata : Json::object();
  m.updated_ms = platform::now_millis();
  // A new token on every commit means replacing an object changes its download address, and
  // for_download refuses the previous token.
  m.download_token = crypto::random_token(24);
  {
    // The object and the end of its upload session in one step: a crash leaves either both or neither.
    db::Transaction tx(db_);
    db_.prepare("INSERT OR REPLACE INTO objects(path, file_name, size, content_type, metadata, updated_ms, download_token)"
                " VALUES(?1,?2,?3,?4,?5,?6,?7)")
        .bind(1, m.path).bind(2, m.file_name).bind(3, m.size).bind(4, m.content_type)
        .bind(5, m.custom_metadata.dump()).bind(6, m.updated_ms).bind(7, m.download_token).run();
    // Given the upload's id, the session row is removed in the same transaction as the object row
    // is written.
    if (!finished_upload.empty()) db_.prepare("DELETE FROM uploads WHERE id=?1").bind(1, finished_upload).run();
    tx.commit();
  }
  // The old file is removed only after the new row is committed; a failed removal is ignored.
  if (old) {
    std::error_code ec;
    std::filesystem::remove(files_dir_ / old->file_name, ec);
  }
  return m;
}

Result<ObjectMeta> ObjectStore::put(const std::string& path, std::string_view bytes, const std::string& content_type,
                                    const Json& custom_metadata) {
  // The bytes are written under a fresh random name first; if that write fails no row is touched
  // and the previous object stays intact.
  std::string file_name = crypto::random_id(32);
  if (!platform::write_file_atomic(files_dir_ / file_name, bytes, true))
    return Error{"storage/unknown", "The file could not be stored."};
  return commit_object(path, file_name, static_cast<int64_t>(bytes.size()), content_type, custom_metadata);
}

std::optional<ObjectMeta> ObjectStore::stat(const std::string& path) {
  std::lock_guard lock(db_.mutex());
  auto st = db_.prepare(std::string(kSelect) + "WHERE path=?1");
  st.bind(1, path);
  if (!st.step()) return std::nullopt;
  return read_meta(st);
}

std::optional<ObjectMeta> ObjectStore::for_download(const std::string& path, const std::string& token) {
  auto m = stat(path);
  // A missing object, an empty token or a mismatch all give nullopt; the comparison runs in
  // constant time.
  if (!m || token.empty() || !crypto::constant_time_equal(m->download_token, token)) return std::nullopt;
  return m;
}

bool ObjectStore::remove(const std::string& path) {
  // The row is deleted first and then the file; a file that cannot be removed does not change the
  // answer.
  std::lock_guard lock(db_.mutex());
  auto m = stat(path);
  if (!m) return false;
  db_.prepare("DELETE FROM objects WHERE path=?1").bind(1, path).run();
  std::error_code ec;
  std::filesystem::remove(files_dir_ / m->file_name, ec);
  return true;
}

std::vector<ObjectMeta> ObjectStore::list(const std::string& folder) {
  std::lock_guard lock(db_.mutex());
  std::string prefix = folder;
  // A trailing slash is added, so "users/a" lists only paths under "users/a/" and never
  // "users/ab/...".
  if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');
  // Range on the primary key: every path that starts with prefix.
  std::string upper = prefix;
  // Replacing the final "/" with "0", the next character, makes the range end: for prefix
  // "users/a/" the range is "users/a/" up to "users/a0", covering nested folders too.
  upper.back() = static_cast<char>('/' + 1);
  auto st = db_.prepare(std::string(kSelect) + "WHERE path>=?1 AND path<?2 ORDER BY path");
  st.bind(1, prefix).bind(2, upper);
  std::vector<ObjectMeta> out;
  while (st.step()) out.push_back(read_meta(st));
  return out;
}

Result<std::string> ObjectStore::start_upload(const std::string& owner, const std::string& path,
                                              const std::string& content_type, const Json& custom_metadata,
                                              int64_t size) {
  // A negative size is refused; zero is allowed, and a single empty chunk at offset 0 then
  // completes the upload.
  if (size < 0) return invalid_argument("size must not be negative");
  std::string id = crypto::random_token(24);
  std::lock_guard lock(db_.mutex());
  db_.prepare("INSERT INTO uploads(id, owner, path, content_type, metadata, size, received, created_ms)"
              " VALUES(?1,?2,?3,?4,?5,?6,0,?7)")
      .bind(1, id).bind(2, owner).bind(3, path).bind(4, content_type)
      .bind(5, custom_metadata.is_object() ? custom_metadata.dump() : std::string("{}"))
      .bind(6, size).bind(7, platform::now_millis()).run();
  std::error_code ec;
  // Removes any part file left under this id, so the session starts with no bytes on disk.
  std::filesystem::remove(files_dir_ / "uploads" / id, ec);
  return id;
}

Result<UploadProgress> ObjectStore::upload_status(const std::string& owner, const std::string& id) {
  std::lock_guard lock(db_.mutex());
  // The owner is part of the lookup, so another owner's session id reads as not found.
  auto st = db_.prepare("SELECT size, received FROM uploads WHERE id=?1 AND owner=?2");
  st.bind(1, id).bind(2, owner);
  if (!st.step()) return Error{"storage/upload-not-found", "No such upload session."};
  UploadProgress p;
  p.size = st.int64(0);
  p.received = st.int64(1);
  return p;
}

Result<UploadProgress> ObjectStore::append_chunk(const std::string& owner, const std::string& id, int64_t offset,
                                                 std::string_view bytes) {
  std::lock_guard lock(db_.mutex());
  std::string path, content_type, metadata;
  UploadProgress p;
  {
    auto st = db_.prepare("SELECT path, content_type, metadata, size, received FROM uploads WHERE id=?1 AND owner=?2");
    st.bind(1, id).bind(2, owner);
    if (!st.step()) return Error{"storage/upload-not-found", "No such upload session."};
    path = st.text(0);
    content_type = st.text(1);
    metadata = st.text(2);
    p.size = st.int64(3);
    p.received = st.int64(4);
  }
  // Chunks must arrive in order: with 4 bytes recorded, only a chunk starting at byte 4 is taken,
  // and the error names that offset so the client can resume.
  if (offset != p.received)
    return Error{"storage/invalid-offset", "The chunk must start at byte " + std::to_string(p.received) + "."};
  // With a size of 10 and 4 bytes recorded, a 6-byte chunk finishes the upload, while a 7-byte one
  // is refused.
  if (p.received + static_cast<int64_t>(bytes.size()) > p.size)
    return invalid_argument("The chunk runs past the announced size.");
  std::filesystem::path part = files_dir_ / "uploads" / id;
  if (!write_part_at(part, p.received, bytes))
    return Error{"storage/unknown", "The chunk could not be stored; start the upload again."};
  // A retry at the recorded offset truncates these bytes away in write_part_at and writes them
  // again.
  platform::crash_point("upload-chunk-written");  // bytes on disk, not yet recorded
  p.received += static_cast<int64_t>(bytes.size());
  // Below the announced size only the new received count is recorded and the session stays open.
  if (p.received < p.size) {
    db_.prepare("UPDATE uploads SET received=?2 WHERE id=?1").bind(1, id).bind(2, p.received).run();
    return p;
  }
  std::string file_name = crypto::random_id(32);
  std::error_code ec;
  // The part file becomes the object's file under a fresh random name; if the rename fails the
  // session and its recorded progress remain.
  std::filesystem::rename(part, files_dir_ / file_name, ec);
  if (ec) return Error{"storage/unknown", "The upload could not be completed."};
  // Metadata is parsed without throwing, and commit_object turns a non-object into an empty
  // object; passing id ends the session in the same transaction.
  p.object = commit_object(path, file_name, p.size, content_type, Json::parse(metadata, nullptr, false), id);
  return p;
}

}  // namespace tessaro::storage
