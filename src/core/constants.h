// The shared constants of the namespace, declared once as tables.
#pragma once
#include "lua/api.h"

namespace zolk {

inline constexpr int kVersion = 1119;

struct NumberConstant {
  const char* name;
  double value;
};

// Rawsets each constant of a list ending in {nullptr, 0} into the table at t.
void set_number_constants(lua_State* L, int t, const NumberConstant* list);

void open_constants(lua_State* L, int ns);

}  // namespace zolk
