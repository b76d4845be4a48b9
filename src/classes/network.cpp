// Class Network: requests over a connection, URL requests and uploads, the
// connection's cryptor key and its text name.
#include "classes/glue_method.h"
#include "classes/logic_classes.h"
#include "core/context.h"
#include "core/glue.h"
#include "core/log.h"
#include "lua/args.h"
#include "lua/guard.h"
#include "lua/table.h"
#include "lua/text.h"

namespace zolk {
namespace {

// GlueGetStringID(instance, delimiter): the engine's name of the connection
// when it offers GetConnectionStringID, otherwise the base ID's text as
// Base.GlueGetStringID makes it.
int GlueGetStringID(lua_State* L) {
  constexpr const char* q = "ZOLK.Network.GlueGetStringID";
  lua_settop(L, 2);
  if (!glue_present(L)) {
    log(L, nullptr, "[TEST] %s", q);
    lua_pushnil(L);
    return 1;
  }
  if (!push_base_id(L, 1)) {  // 3, 4
    log_nil(L, q, "instance");
    lua_pushnil(L);
    return 1;
  }
  if (glue_push_optional(L, "GetConnectionStringID")) {  // 5
    lua_pushvalue(L, 3);
    lua_pushvalue(L, 4);
    if (lua::is_present(L, 2)) {
      lua::push_text(L, 2);
    } else {
      push_member(L, "DEFAULT_DELIMITER");
      if (!lua::is_text(L, -1)) {
        lua_pop(L, 1);
        lua_pushliteral(L, " ");
      }
    }
    lua_call(L, 3, 1);
    return 1;
  }
  push_member(L, "Base");
  lua::get_field(L, -1, "GlueGetStringID");
  if (!lua::is_callable(L, -1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_call(L, 2, 1);
  return 1;
}

using namespace gm;

// SendRequest: ID, packet data, URL, the string message ID of the answer, a
// marker (absent for a URL request, 0 for an upload), the file to upload and
// the name of the POST variable.
constexpr GlueMethod kMethods[] = {
    method("GlueRequest", "SendRequest", {id(), arg(2)})
        .needs(2)
        .logs_as("GlueSendRequest")
        .missing_is("instance or packetData"),
    method("GlueURLRequest", "SendRequest",
           {id(), arg(3), arg(2), arg(4), constant(kNil), constant(kNil), arg_or(5, text("data"))})
        .needs(2)
        .missing_is("instance or url"),
    method("GlueUploadFile", "SendRequest", {id(), arg(4), arg(2), arg(5), constant(0), arg(3), arg_or(6, text("data"))})
        .needs(3, 2, 4)
        .missing_is("instance or uploadFilePath or url or packetData"),
    method("GlueSetCryptorKey", "SetCryptorKey", {id(), arg(2)}).needs(2).missing_is("instance or numberKey"),
};

const luaL_Reg kFunctions[] = {
    {"GlueGetStringID", lua::guarded<GlueGetStringID>},
    {nullptr, nullptr},
};

}  // namespace

void fill_network(lua_State* L, int cls) {
  gm::add_methods(L, cls, "Network", kMethods);
  lua::set_functions(L, cls, kFunctions);
}

}  // namespace zolk
