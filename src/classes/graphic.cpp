// Class Graphic. So far the identity answer the logic classes rely on when
// they attach or adopt a graphic; the engine operations follow.
#include "classes/graphic.h"

#include "lua/guard.h"

namespace zolk {
namespace {

// GlueIsGraphicObject(instance): true; needs no glue table and never logs.
int GlueIsGraphicObject(lua_State* L) {
  lua_pushboolean(L, 1);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"GlueIsGraphicObject", lua::guarded<GlueIsGraphicObject>},
    {nullptr, nullptr},
};

}  // namespace

void fill_graphic(lua_State* L, int cls) { lua::set_functions(L, cls, kFunctions); }

}  // namespace zolk
