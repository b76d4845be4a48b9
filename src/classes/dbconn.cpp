// Class DBConn: statements run through a database connection, and the
// transaction order kept per instance.
#include "classes/glue_method.h"
#include "classes/logic_classes.h"
#include "core/glue.h"
#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "object/instance_view.h"

namespace zolk {
namespace {

constexpr const char kOpen[] = "_beginTransaction";

// One step of a transaction: `begins` opens it (the field must be absent),
// otherwise it closes it (the field must be set). The field changes before
// the engine is called, whatever the engine answers.
int transaction_step(lua_State* L, const char* q, const char* function, bool begins) {
  lua_settop(L, 1);
  if (!push_glue_table(L)) {  // 2
    log(L, nullptr, "[TEST] %s", q);
    lua_pushnil(L);
    return 1;
  }
  if (!push_base_id(L, 1)) {  // 3, 4
    log_nil(L, q, "instance");
    lua_pushnil(L);
    return 1;
  }
  lua::get_field(L, 1, kOpen);
  bool open = lua_toboolean(L, -1);
  lua_pop(L, 1);
  if (open == begins) {
    log(L, "error", begins ? "%s - transaction was already begun." : "%s - transaction is not begun.", q);
    lua_pushnil(L);
    return 1;
  }
  lua_pushstring(L, function);  // 5
  if (!glue_fetch(L, 2, 5, q)) {
    lua_pushnil(L);
    return 1;
  }
  if (begins)
    lua_pushboolean(L, 1);
  else
    lua_pushnil(L);
  set_instance_member(L, 1, kOpen);
  lua_pushvalue(L, 3);
  lua_pushvalue(L, 4);
  return glue_call(L, 2);
}

int GlueBeginTransaction(lua_State* L) {
  return transaction_step(L, "ZOLK.DBConn.GlueBeginTransaction", "BeginTransaction", true);
}
int GlueCommit(lua_State* L) { return transaction_step(L, "ZOLK.DBConn.GlueCommit", "Commit", false); }
int GlueRollback(lua_State* L) { return transaction_step(L, "ZOLK.DBConn.GlueRollback", "Rollback", false); }

using namespace gm;

// The statement goes to the engine unchanged, any further arguments after it
// in order; the engine's answer comes back unchanged. A select answers the
// success flag, then the error text on failure, then the cells row by row.
constexpr GlueMethod statement(const char* name, const char* glue, bool further_arguments) {
  GlueMethod m = further_arguments ? method(name, glue, {id(), arg(2), rest(3)}) : method(name, glue, {id(), arg(2)});
  return m.needs(2).missing_is("instance or query").returns_glue().fails_with(kNil);
}

constexpr GlueMethod kMethods[] = {
    statement("GlueCreateQuery", "CreateQuery", false),
    statement("GlueDropQuery", "CreateQuery", false),
    statement("GlueSelectQuery", "SelectQuery", true),
    statement("GlueInsertQuery", "DMLQuery", true),
    statement("GlueUpdateQuery", "DMLQuery", true),
    statement("GlueDeleteQuery", "DMLQuery", true),
};

const luaL_Reg kFunctions[] = {
    {"GlueBeginTransaction", lua::guarded<GlueBeginTransaction>},
    {"GlueCommit", lua::guarded<GlueCommit>},
    {"GlueRollback", lua::guarded<GlueRollback>},
    {nullptr, nullptr},
};

}  // namespace

void fill_dbconn(lua_State* L, int cls) {
  gm::add_methods(L, cls, "DBConn", kMethods);
  lua::set_functions(L, cls, kFunctions);
}

}  // namespace zolk
