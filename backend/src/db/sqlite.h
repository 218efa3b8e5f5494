#pragma once
// A thin SQLite layer: one connection, cached prepared statements, transactions.
// Callers serialise access with mutex(); statements reset themselves when they go out of scope.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaro::db {

class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  // Binds without copying: the text must stay alive and unchanged until the statement is reset
  // (when this Statement goes out of scope). For hot paths that bind locals they own.
  Statement& bind_ref(int index, std::string_view value);
  Statement& bind_null(int index);
  // Binds bytes as a BLOB without copying (same lifetime rule as bind_ref); BLOBs compare as bytes.
  Statement& bind_blob(int index, std::string_view bytes);

  // Advances; true while a row is available. Throws on error (constraint, busy, ...).
  bool step();
  void run() { while (step()) {} }

  int64_t int64(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  // The column's text without a copy; valid until the next step or reset.
  std::string_view text_view(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

class Database {
 public:
  // Opens (creating) the file in WAL mode with a busy timeout. Throws std::runtime_error.
  static std::unique_ptr<Database> open(const std::filesystem::path& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const char* sql);
  Statement prepare(std::string_view sql);
  int64_t changes() const;
  // Rowid of the last row inserted on this connection.
  int64_t last_insert_rowid() const;
  bool in_transaction() const;
  // How many transactions and savepoints were rolled back so far: caches of rows written inside
  // one compare it to know when rows they remember may be gone.
  uint64_t rollbacks() const { return rollbacks_; }
  void count_rollback() { ++rollbacks_; }
  std::recursive_mutex& mutex() { return mutex_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  // Looked up by the SQL text as given, without building a key string on every call.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> cache_;
  std::recursive_mutex mutex_;
  uint64_t rollbacks_ = 0;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back when destroyed uncommitted. Inside another transaction it is
// a savepoint: its work then becomes durable only with the outer commit (the seed is one such).
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  bool nested_;
  bool done_ = false;
};

}  // namespace tessaro::db
