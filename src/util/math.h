// The math utilities: vectors and boxes, matrices, rotations, angles.
#pragma once
#include "lua/api.h"

namespace zolk {
void open_vector_math(lua_State* L, int ns);
void open_matrix_math(lua_State* L, int ns);
void open_rotation_math(lua_State* L, int ns);
void open_angle_math(lua_State* L, int ns);
}  // namespace zolk
