#include "classes/framework_classes.h"

#include "classes/base.h"
#include "classes/graphic.h"
#include "classes/logic_classes.h"
#include "lua/table.h"
#include "object/class_registry.h"

namespace zolk {
namespace {

// Fills the open class at `cls` with its methods.
using ClassFiller = void (*)(lua_State* L, int cls);

struct FrameworkClass {
  const char* member;       // namespace member; registered as "ZOLK.<member>"
  const char* super;        // registered name of the superclass, or nullptr
  ClassFiller fill;         // nullptr until the class has methods
};

// Each class is opened, filled and finished before the next is opened.
const FrameworkClass kClasses[] = {
    {"Base", nullptr, fill_base},
    {"Graphic", "ZOLK.Base", fill_graphic},
    {"GUI", "ZOLK.Graphic", nullptr},
    {"ListBox", "ZOLK.GUI", nullptr},
    {"View", "ZOLK.GUI", nullptr},
    {"ScrollBar", "ZOLK.GUI", nullptr},
    {"Button", "ZOLK.GUI", nullptr},
    {"Camera", "ZOLK.Graphic", nullptr},
    {"Light", "ZOLK.Graphic", nullptr},
    {"Terrain", "ZOLK.Graphic", nullptr},
    {"Logic", "ZOLK.Base", fill_logic},
    {"Space", "ZOLK.Logic", fill_space},
    {"Network", "ZOLK.Base", fill_network},
    {"DBConn", "ZOLK.Base", fill_dbconn},
    {"ImageContainer", nullptr, nullptr},
    {"ModelContainer", nullptr, nullptr},
    {"Binary", nullptr, nullptr},
    {"MaterialMaker", nullptr, nullptr},
    {"ShaderInfoMaker", nullptr, nullptr},
    {"ModelMaker", nullptr, nullptr},
    {"ModelData", nullptr, nullptr},
};

}  // namespace

void open_framework_classes(lua_State* L, int ns) {
  ns = lua_absindex(L, ns);
  for (const FrameworkClass& c : kClasses) {
    lua_pushfstring(L, "ZOLK.%s", c.member);
    const char* registered = lua_tostring(L, -1);
    start_class(L, registered, c.super, 0);
    int cls = lua_gettop(L);
    if (c.fill) c.fill(L, cls);
    lua_pushvalue(L, cls);
    lua::set_field(L, ns, c.member);
    finish_class(L, registered);
    lua_settop(L, cls - 2);
  }
}

}  // namespace zolk
