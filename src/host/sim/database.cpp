// The database family: CreateDBConnector opens a SQLite database inside the
// sandbox (or in memory) as a database object; the query functions run one
// statement each, with their further arguments bound as parameters and never
// spliced into the text. ATTACH, extensions and untrusted schema code are
// refused, so a statement reaches no file but its own database.
#include "host/sim/database.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <new>

#include "host/sim/engine.h"
#include "host/sim/glue.h"

namespace zolk::sim {
namespace {

// ---- the file system shim ----

struct SimVfs {
  sqlite3_vfs vfs;  // first: SQLite hands this pointer back
  sqlite3_vfs* base;
  Engine* engine;
  // Counts the calls to randomness, so that each starts from a different state.
  std::uint64_t draws;
  // Storage for zName: SQLite keeps the pointer, so the text must live as long as the
  // registration.
  char name[48];
};

Engine* engine_of(sqlite3_vfs* v) { return reinterpret_cast<SimVfs*>(v)->engine; }

int current_time_ms(sqlite3_vfs* v, sqlite3_int64* out) {
  Engine* e = engine_of(v);
  // 1970-01-01 is Julian day 2440587.5. Both factors are scaled by ten to stay in integers:
  // 24405875 tenths of a day, 8640000 ms each.
  const sqlite3_int64 unix_epoch = 24405875LL * 8640000LL;  // 1970-01-01 as a Julian day in ms
  *out = unix_epoch + e->epoch_ms() + e->now();
  return SQLITE_OK;
}

int current_time(sqlite3_vfs* v, double* out) {
  sqlite3_int64 ms = 0;
  current_time_ms(v, &ms);
  *out = static_cast<double>(ms) / 86400000.0;
  return SQLITE_OK;
}

int randomness(sqlite3_vfs* v, int n, char* out) {
  auto* s = reinterpret_cast<SimVfs*>(v);
  // Seed and call number fix the start, so the same seed and the same order of calls give the same
  // bytes.
  std::uint64_t x = s->engine->seed() ^ (0x9E3779B97F4A7C15ULL * ++s->draws);
  for (int i = 0; i < n; ++i) {
    x += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    out[i] = static_cast<char>(z ^ (z >> 31));
  }
  return n;
}

// Rises with each open_vfs, giving every registration its own name.
int next_vfs_number = 0;

// ---- connections ----

// Refuses what would reach past the connection's own database.
int authorize(void*, int action, const char* a, const char*, const char*, const char*) {
  // SQLite asks while it compiles a statement, so a refusal surfaces as a prepare error in
  // Database::run, before anything has run.
  if (action == SQLITE_ATTACH || action == SQLITE_DETACH) return SQLITE_DENY;
  if (action == SQLITE_PRAGMA && a &&
      (!sqlite3_stricmp(a, "temp_store_directory") || !sqlite3_stricmp(a, "data_store_directory")))
    return SQLITE_DENY;
  if (action == SQLITE_FUNCTION && a && !sqlite3_stricmp(a, "load_extension")) return SQLITE_DENY;
  return SQLITE_OK;
}

// Finalizes on leaving scope, which covers the early returns in Database::run. Finalizing a null
// statement does nothing.
struct Statement {
  sqlite3_stmt* st = nullptr;
  ~Statement() { sqlite3_finalize(st); }
};

}  // namespace

// Copies the default file system and swaps only the clock, the randomness and the registration
// fields; file access stays with the copied functions. Returns null if there is no default or no
// memory.
sqlite3_vfs* open_vfs(Engine* engine) {
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (!base) return nullptr;
  auto* s = new (std::nothrow) SimVfs{};
  if (!s) return nullptr;
  s->vfs = *base;
  s->base = base;
  s->engine = engine;
  std::snprintf(s->name, sizeof s->name, "zolk-sim-%d", ++next_vfs_number);
  // The copy still carries the base's name and list link, which must not be shared with it.
  s->vfs.zName = s->name;
  s->vfs.pNext = nullptr;
  s->vfs.xCurrentTime = current_time;
  // This member exists only from version 2 on. SQLite prefers it to xCurrentTime where present, so
  // leaving the base's would bring back the host clock.
  if (s->vfs.iVersion >= 2) s->vfs.xCurrentTimeInt64 = current_time_ms;
  s->vfs.xRandomness = randomness;
  // The default too, so SQL's random() draws from the seed; the generator is
  // reseeded from it.
  sqlite3_vfs_register(&s->vfs, 1);
  sqlite3_randomness(0, nullptr);
  return &s->vfs;
}

// Unregisters before freeing, since SQLite's list holds the pointer. Connections opened through it
// must be closed by then.
void close_vfs(sqlite3_vfs* vfs) {
  if (!vfs) return;
  sqlite3_vfs_unregister(vfs);
  delete reinterpret_cast<SimVfs*>(vfs);
}

std::unique_ptr<Database> Database::open(sqlite3_vfs* vfs, const std::string& file, std::string* error) {
  sqlite3* db = nullptr;
  // Creates a missing file, but refuses a path that contains a symbolic link.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, vfs ? vfs->zName : nullptr);
  if (rc != SQLITE_OK) {
    *error = db ? sqlite3_errmsg(db) : "cannot open the database";
    // A failed open usually still yields a handle, which holds the message and must be closed;
    // hence the text is copied first.
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  // Keeps temporary tables and indexes in memory instead of in files.
  sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
  sqlite3_set_authorizer(db, authorize, nullptr);
  std::unique_ptr<Database> d(new Database(db));
  return d;
}

Database::~Database() { sqlite3_close_v2(db_); }

bool Database::run(const std::string& sql, std::span<const Value> args, std::size_t first_arg, Mode mode,
                   std::int64_t max_cells, std::vector<Value>* out, std::string* error) {
  // The lengths are cast to int below; this bound keeps them in range.
  if (sql.size() > 1000000000) {
    *error = "query too long";
    return false;
  }
  Statement s;
  const char* tail = nullptr;
  const char* end = sql.data() + sql.size();
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &s.st, &tail) != SQLITE_OK) {
    *error = sqlite3_errmsg(db_);
    return false;
  }
  // Text made only of blanks or comments compiles without error but yields no statement.
  if (!s.st) {
    *error = "empty query";
    return false;
  }
  // tail points past the first statement. "SELECT 1; -- done" passes, as the rest compiles to
  // nothing; "SELECT 1; SELECT 2" is refused, and so is a rest that does not compile.
  if (tail && tail < end) {
    // Only blanks and comments may follow the statement.
    Statement rest;
    const char* more = nullptr;
    int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &rest.st, &more);
    if (rc != SQLITE_OK || rest.st) {
      *error = "one statement per query";
      return false;
    }
  }
  int params = sqlite3_bind_parameter_count(s.st);
  // Five arguments with first_arg 3 leave two, bound to ?1 and ?2. The comparison avoids an
  // unsigned wrap when there are fewer.
  std::size_t given = args.size() > first_arg ? args.size() - first_arg : 0;
  // Only a surplus is refused; parameters left without an argument read as NULL.
  if (static_cast<std::size_t>(params) < given) {
    *error = "the query takes " + std::to_string(params) + " arguments, " + std::to_string(given) + " given";
    return false;
  }
  for (std::size_t i = 0; i < given; ++i) {
    const Value& v = args[first_arg + i];
    int at = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    std::int64_t whole = 0;
    switch (v.kind) {
      case Value::Kind::Nil:
        rc = sqlite3_bind_null(s.st, at);
        break;
      case Value::Kind::Boolean:
        rc = sqlite3_bind_int(s.st, at, v.boolean ? 1 : 0);
        break;
      case Value::Kind::Integer:
      case Value::Kind::Real:
        // A number that whole() accepts is bound as an integer whichever of the two kinds it has.
        if (v.whole(&whole))
          rc = sqlite3_bind_int64(s.st, at, whole);
        else
          rc = sqlite3_bind_double(s.st, at, v.number());
        break;
      case Value::Kind::Text:
        // SQLITE_TRANSIENT makes SQLite take its own copy. The explicit length keeps embedded zero
        // bytes.
        rc = sqlite3_bind_text64(s.st, at, v.text.data(), v.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      default:
        *error = "argument " + std::to_string(i + 1) + " is no number, text, boolean or nil";
        return false;
    }
    if (rc != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return false;
    }
  }
  int columns = sqlite3_column_count(s.st);
  // Goes first, so the reader can cut the flat list of cells into rows, and is given even when no
  // row follows.
  if (mode == Mode::Select) out->push_back(Value::of_int(columns));
  std::int64_t cells = 0;
  while (true) {
    int rc = sqlite3_step(s.st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      *error = sqlite3_errmsg(db_);
      out->clear();
      return false;
    }
    // Other modes drop the rows but keep stepping, so the statement still runs to its end.
    if (mode != Mode::Select) continue;
    cells += columns;
    // Checked before the row is added. With 3 columns and a limit of 10, three rows make 9 cells
    // and pass; the fourth makes 12, and the whole answer is dropped.
    if (cells > max_cells) {
      *error = "result too large";
      out->clear();
      return false;
    }
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(s.st, c)) {
        case SQLITE_INTEGER:
          out->push_back(Value::of_int(sqlite3_column_int64(s.st, c)));
          break;
        case SQLITE_FLOAT:
          out->push_back(Value::of_real(sqlite3_column_double(s.st, c)));
          break;
        case SQLITE_NULL:
          // Collected into a list, a nil would leave a hole.
          out->push_back(Value::of_bool(false));
          break;
        default: {
          // Text and blobs both arrive here as raw bytes. SQLite returns null for an empty blob,
          // which std::string must not be given.
          const void* p = sqlite3_column_blob(s.st, c);
          int n = sqlite3_column_bytes(s.st, c);
          out->push_back(Value::of_text(std::string(static_cast<const char*>(p ? p : ""), static_cast<std::size_t>(n))));
          break;
        }
      }
    }
  }
  if (mode == Mode::Change) {
    // Both figures belong to the connection, not the statement: a SELECT run in this mode reports
    // those of an earlier change.
    out->push_back(Value::of_int(sqlite3_changes64(db_)));
    out->push_back(Value::of_int(sqlite3_last_insert_rowid(db_)));
  }
  return true;
}

// ---- the glue ----

namespace {

void create_connector(Engine& e, Call& c) {
  // Apart from ":memory:", the target must normalise to a path below the sandbox root and then map
  // to a host path. Leaving the sandbox fails with Status::Sandbox, a missing folder with
  // Status::Error.
  const std::string* target = c.text(2);
  if (!target) return c.fail(Status::Error, "TNSName is no text");
  std::string file;
  if (*target == ":memory:") {
    file = *target;
  } else {
    std::string rel, why;
    if (!Sandbox::normalize(*target, &rel, &why) || rel.empty())
      return c.fail(Status::Sandbox, "the database path " + (why.empty() ? std::string("names the root") : why));
    FileResult r = e.sandbox().host_path(rel, &file);
    if (r == FileResult::Refused) return c.fail(Status::Sandbox, "the database path leaves the sandbox");
    if (r != FileResult::Ok) return c.fail(Status::Error, "the database's folder does not exist");
  }
  std::string error;
  std::unique_ptr<Database> db = Database::open(e.vfs(), file, &error);
  if (!db) return c.fail(Status::Error, error);
  const std::string* name = c.text(1);
  // Created only once the database is open, so a failed open leaves no object behind. The name is
  // optional.
  Object& o = e.create_object(ObjectKind::Database, 0, name ? *name : std::string());
  o.db = std::move(db);
  c.give_id(o.id);
}

void run(Engine& e, Call& c, Database::Mode mode) {
  const std::string* sql = c.text(3);
  if (!sql) return c.fail(Status::Error, "the query is no text");
  std::vector<Value> out;
  std::string error;
  // text() counts from 1 and args from 0: 3 is the query in the one and the first value to bind in
  // the other.
  if (!c.self->db->run(*sql, c.args, 3, mode, e.options().db_max_cells, &out, &error))
    return c.fail(Status::Error, error);
  // The success flag comes before the values, and only once the statement has finished.
  c.give_bool(true);
  for (Value& v : out) c.give(std::move(v));
}

void create_query(Engine& e, Call& c) { run(e, c, Database::Mode::Create); }
void select_query(Engine& e, Call& c) { run(e, c, Database::Mode::Select); }
void dml_query(Engine& e, Call& c) { run(e, c, Database::Mode::Change); }

void statement(Call& c, const char* sql) {
  std::vector<Value> out;
  std::string error;
  // The cell limit of 0 has no effect, as only Select counts cells. SQLite's refusals, such as
  // BEGIN inside an open transaction, are passed on as errors.
  if (!c.self->db->run(sql, {}, 0, Database::Mode::Create, 0, &out, &error)) return c.fail(Status::Error, error);
  c.give_bool(true);
}

void begin_transaction(Engine&, Call& c) { statement(c, "BEGIN"); }
void commit(Engine&, Call& c) { statement(c, "COMMIT"); }
void rollback(Engine&, Call& c) { statement(c, "ROLLBACK"); }

const GlueFunction kFunctions[] = {
    {"CreateDBConnector", create_connector, Target::None, Failure::Nothing, 1 << 3},
    {"CreateQuery", create_query, Target::Database, Failure::FalseText},
    {"SelectQuery", select_query, Target::Database, Failure::FalseText},
    {"DMLQuery", dml_query, Target::Database, Failure::FalseText},
    {"BeginTransaction", begin_transaction, Target::Database, Failure::FalseText},
    {"Commit", commit, Target::Database, Failure::FalseText},
    {"Rollback", rollback, Target::Database, Failure::FalseText},
};

}  // namespace

std::span<const GlueFunction> database_glue() { return kFunctions; }

}  // namespace zolk::sim
