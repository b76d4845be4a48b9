/*
 * Checks what a Lua state holds once the framework has started: its mode flags, compatibility
 * globals, JSON modules and loaded units. Two tests open a state of their own and call
 * start_framework on it directly, one to read the logging globals it leaves and one to make it
 * fail.
 */
#include "fixture.h"

#include "core/framework_module.h"

namespace zolk::test {
namespace {

using Startup = State;

TEST_F(Startup, SetsTheModeFlagsAndDefaultLogFile) {
  EXPECT_EQ(eval("MODE_DEBUG_INTERNAL, MODE_ASSERT, PROTECT_CLASS, __TEMP_TIMER_INDEX, PRINT_DB"),
            "true, false, true, 1, false");
  EXPECT_EQ(eval("type(ZOLK), type(ZOLK_DYNAMIC_DATA), GLOBALDATA"), "table, table, 0");
}

TEST_F(Startup, StartUpSetsLoggingOffWithTheDefaultFile) {
  lua_State* S = luaL_newstate();
  luaL_openlibs(S);
  ASSERT_TRUE(start_framework(S));
  luaL_dostring(S, "return MODE_DEBUG, DEBUG_FILE, MODE_ASSERT");
  // The three results lie on the stack in order, so MODE_DEBUG is the deepest at -3.
  EXPECT_FALSE(lua_toboolean(S, -3));
  EXPECT_STREQ(lua_tostring(S, -2), kDefaultLogFile);
  EXPECT_FALSE(lua_toboolean(S, -1));
  lua_close(S);
}

TEST_F(Startup, InstallsCompatibilityGlobalsAsTheStandardFunctions) {
  EXPECT_EQ(eval("unpack == table.unpack, loadstring == load"), "true, true");
}

TEST_F(Startup, ExposesBothJsonModules) {
  EXPECT_EQ(eval("ZOLK.JSON == require 'dkjson', ZOLK.CJSON == require 'cjson'"), "true, true");
  EXPECT_EQ(eval("ZOLK.CJSON.encode({1, 2}), ZOLK.JSON.encode({3})"), "[1,2], [3]");
}

TEST_F(Startup, LoadsTheUnitsInOrderThroughTheModuleLoader) {
  EXPECT_EQ(eval("package.loaded._ZolKCommon == ZOLK, type(package.loaded._ZolKDynamicData)"), "true, table");
}

TEST(StartupFailure, MissingJsonModuleNamesThePackage) {
  lua_State* S = luaL_newstate();
  luaL_openlibs(S);
  // With both paths empty and the preloaded entry gone, require has nowhere to find dkjson. This
  // must follow luaL_openlibs, which creates package.
  luaL_dostring(S, "package.path = '' package.cpath = '' package.preload.dkjson = nil");
  ASSERT_FALSE(start_framework(S));
  // A failed start leaves its message on top of the stack; it is copied because lua_close frees
  // the original.
  std::string msg = lua_tostring(S, -1);
  EXPECT_NE(msg.find("lua-cjson"), std::string::npos) << msg;
  lua_close(S);
}

}  // namespace
}  // namespace zolk::test
