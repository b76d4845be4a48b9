// Database connections of the stand-in, on SQLite: one connection per
// database object, opened on a file inside the sandbox or in memory.
#pragma once
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/sim/value.h"

struct sqlite3;
struct sqlite3_vfs;

namespace zolk::sim {

class Engine;

class Database {
 public:
  // `file` is a host path already checked to lie in the sandbox, or ":memory:".
  static std::unique_ptr<Database> open(sqlite3_vfs* vfs, const std::string& file, std::string* error);
  ~Database();

  enum class Mode { Create, Select, Change };
  // Runs one statement with its arguments bound as parameters ?1, ?2...
  // On success `out` holds the answer after the success flag: nothing
  // (Create), the column count and the cells row after row (Select), or the
  // changed row count and the last inserted row ID (Change). On failure
  // `error` holds the reason.
  bool run(const std::string& sql, std::span<const Value> args, std::size_t first_arg, Mode mode,
           std::int64_t max_cells, std::vector<Value>* out, std::string* error);

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

// The engine's file system for SQLite: the default one, with the clock read
// from the virtual clock and randomness drawn from the seed.
sqlite3_vfs* open_vfs(Engine* engine);
void close_vfs(sqlite3_vfs* vfs);

}  // namespace zolk::sim
