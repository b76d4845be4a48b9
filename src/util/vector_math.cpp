// Three-component vectors: arithmetic, lengths, comparisons, the text form,
// and the growth of boxes.
#include "core/log_trace.h"
#include "core/log.h"
#include "lua/guard.h"
#include "lua/text.h"
#include "util/math.h"
#include "util/math_kernels.h"

namespace zolk {
namespace {

using namespace math;

// The readers log "ZOLK.<op> - <param> is not a vector of three numbers."
#define VEC_ARG(i, var, op, param) \
  Vec var;                         \
  if (!arg_vec(L, i, &var, "ZOLK." op, param)) return 0
#define REAL_VEC_ARG(i, var, op, param) \
  double var[3];                        \
  if (!arg_real_vec(L, i, var, "ZOLK." op, param)) return 0

int Vec3Invert(lua_State* L) {
  VEC_ARG(1, a, "Vec3Invert", "A");
  push_vec(L, neg(a.v[0]), neg(a.v[1]), neg(a.v[2]));
  return 1;
}

int Vec3Add(lua_State* L) {
  VEC_ARG(1, a, "Vec3Add", "A");
  VEC_ARG(2, b, "Vec3Add", "B");
  push_vec(L, add(a.v[0], b.v[0]), add(a.v[1], b.v[1]), add(a.v[2], b.v[2]));
  return 1;
}

int Vec3Subtract(lua_State* L) {
  if (lua_isnoneornil(L, 1) || lua_isnoneornil(L, 2)) {
    log_with_traceback(L, nullptr, "Vec3Subtract - error");
    return 0;
  }
  VEC_ARG(1, a, "Vec3Subtract", "A");
  VEC_ARG(2, b, "Vec3Subtract", "B");
  push_vec(L, sub(a.v[0], b.v[0]), sub(a.v[1], b.v[1]), sub(a.v[2], b.v[2]));
  return 1;
}

// B a vector: element by element; otherwise A scaled by the number B.
int Vec3Multiply(lua_State* L) {
  VEC_ARG(1, a, "Vec3Multiply", "A");
  if (lua_type(L, 2) == LUA_TTABLE) {
    VEC_ARG(2, b, "Vec3Multiply", "B");
    push_vec(L, mul(a.v[0], b.v[0]), mul(a.v[1], b.v[1]), mul(a.v[2], b.v[2]));
    return 1;
  }
  Num s;
  if (!read_num(L, 2, &s)) return bad_argument(L, "ZOLK.Vec3Multiply", "B", "a vector or a number");
  push_vec(L, mul(a.v[0], s), mul(a.v[1], s), mul(a.v[2], s));
  return 1;
}

// Division by 0 gives back the argument itself.
int Vec3Divide(lua_State* L) {
  REAL_VEC_ARG(1, a, "Vec3Divide", "A");
  Num s;
  if (!arg_num(L, 2, &s, "ZOLK.Vec3Divide", "scalar")) return 0;
  if (s.f == 0) {
    lua_pushvalue(L, 1);
    return 1;
  }
  push_vec(L, real(a[0] / s.f), real(a[1] / s.f), real(a[2] / s.f));
  return 1;
}

inline Num dot(const Vec& a, const Vec& b) {
  return add(add(mul(a.v[0], b.v[0]), mul(a.v[1], b.v[1])), mul(a.v[2], b.v[2]));
}

inline Vec difference(const Vec& a, const Vec& b) {
  return {{sub(a.v[0], b.v[0]), sub(a.v[1], b.v[1]), sub(a.v[2], b.v[2])}};
}

int Vec3GetLength(lua_State* L) {
  REAL_VEC_ARG(1, v, "Vec3GetLength", "vec");
  lua_pushnumber(L, length(v));
  return 1;
}

int Vec3GetSquareLength(lua_State* L) {
  VEC_ARG(1, v, "Vec3GetSquareLength", "vec");
  push_num(L, dot(v, v));
  return 1;
}

int Vec3GetDistance(lua_State* L) {
  VEC_ARG(1, p, "Vec3GetDistance", "pos1");
  VEC_ARG(2, q, "Vec3GetDistance", "pos2");
  Vec d = difference(p, q);
  lua_pushnumber(L, std::sqrt(dot(d, d).f));
  return 1;
}

int Vec3GetSquareDistance(lua_State* L) {
  VEC_ARG(1, p, "Vec3GetSquareDistance", "pos1");
  VEC_ARG(2, q, "Vec3GetSquareDistance", "pos2");
  Vec d = difference(p, q);
  push_num(L, dot(d, d));
  return 1;
}

// Two results: the vector divided by its length (the argument itself when the
// length is 0) and the length.
int Vec3Normalize(lua_State* L) {
  REAL_VEC_ARG(1, v, "Vec3Normalize", "vec");
  double len = normalize(v);
  if (len == 0)
    lua_pushvalue(L, 1);
  else
    push_vec(L, v);
  lua_pushnumber(L, len);
  return 2;
}

int Vec3DotProduct(lua_State* L) {
  VEC_ARG(1, a, "Vec3DotProduct", "A");
  VEC_ARG(2, b, "Vec3DotProduct", "B");
  push_num(L, dot(a, b));
  return 1;
}

int Vec3CrossProduct(lua_State* L) {
  VEC_ARG(1, a, "Vec3CrossProduct", "A");
  VEC_ARG(2, b, "Vec3CrossProduct", "B");
  push_vec(L, sub(mul(a.v[1], b.v[2]), mul(a.v[2], b.v[1])), sub(mul(a.v[2], b.v[0]), mul(a.v[0], b.v[2])),
           sub(mul(a.v[0], b.v[1]), mul(a.v[1], b.v[0])));
  return 1;
}

// B*ratio + A*(1 - ratio), the ratio not clamped.
int Vec3Lerp(lua_State* L) {
  VEC_ARG(1, a, "Vec3Lerp", "A");
  VEC_ARG(2, b, "Vec3Lerp", "B");
  Num r;
  if (!arg_num(L, 3, &r, "ZOLK.Vec3Lerp", "ratio")) return 0;
  Num rest = sub(whole(1), r);
  push_vec(L, add(mul(b.v[0], r), mul(a.v[0], rest)), add(mul(b.v[1], r), mul(a.v[1], rest)),
           add(mul(b.v[2], r), mul(a.v[2], rest)));
  return 1;
}

// FloatEqual on all three pairs; false for anything that is not two vectors.
int Vec3Equal(lua_State* L) {
  Vec a, b;
  bool equal = read_vec(L, 1, &a) && read_vec(L, 2, &b);
  for (int k = 0; equal && k < 3; ++k) equal = std::fabs(a.v[k].f - b.v[k].f) < kEpsilon;
  lua_pushboolean(L, equal);
  return 1;
}

// Exact equality of the three pairs, compared raw; false unless two tables.
int Vec3Compare(lua_State* L) {
  bool equal = lua_type(L, 1) == LUA_TTABLE && lua_type(L, 2) == LUA_TTABLE;
  for (int k = 1; equal && k <= 3; ++k) {
    lua_rawgeti(L, 1, k);
    lua_rawgeti(L, 2, k);
    equal = lua_rawequal(L, -2, -1);
    lua_pop(L, 2);
  }
  lua_pushboolean(L, equal);
  return 1;
}

// "" for nothing; else the three elements in the number-to-text form, joined
// by blanks.
int Vec3ToString(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_pushliteral(L, "");
    return 1;
  }
  if (lua_type(L, 1) != LUA_TTABLE) return bad_argument(L, "ZOLK.Vec3ToString", "vec", kVector);
  char text[3 * lua::kNumberTextSize + 2];
  std::size_t len = 0;
  bool numbers = true;
  for (int k = 1; numbers && k <= 3; ++k) {
    numbers = lua_rawgeti(L, 1, k) == LUA_TNUMBER;
    if (numbers) {
      if (k > 1) text[len++] = ' ';
      len += lua::number_to_text(lua_tonumber(L, -1), text + len);
    }
    lua_pop(L, 1);
  }
  if (numbers) {
    lua_pushlstring(L, text, len);
    return 1;
  }
  // Other elements (a missing one reads "nil") in their raw text form.
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int k = 1; k <= 3; ++k) {
    if (k > 1) luaL_addchar(&b, ' ');
    lua_rawgeti(L, 1, k);
    lua::push_raw_text(L, -1);
    lua_remove(L, -2);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  return 1;
}

// Grows box (changed in place and given back) to enclose newBox, a box of six
// numbers or a point of three. An element of box that is not a number takes
// newBox's value.
int Vec6AddBox(lua_State* L) {
  std::size_t n = lua_type(L, 2) == LUA_TTABLE ? lua_rawlen(L, 2) : 0;
  if (lua_type(L, 1) != LUA_TTABLE || (n != 6 && n != 3)) {
    log(L, "error", "ZOLK.Vec6AddBox - not (box and newBox and (#newBox == 6 or #newBox == 3)).");
    return 0;
  }
  Num grow[6];
  if (!read_list(L, 2, grow, static_cast<int>(n)))
    return bad_argument(L, "ZOLK.Vec6AddBox", "newBox", "a box of six or a point of three numbers");
  if (n == 3)
    for (int k = 0; k < 3; ++k) grow[k + 3] = grow[k];
  for (int k = 0; k < 6; ++k) {
    int type = lua_rawgeti(L, 1, k + 1);
    double cur = type == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
    bool take = type != LUA_TNUMBER || (k < 3 ? grow[k].f < cur : grow[k].f > cur);
    lua_pop(L, 1);
    if (!take) continue;
    push_num(L, grow[k]);
    store_index(L, 1, k + 1);
  }
  lua_pushvalue(L, 1);
  return 1;
}

#undef VEC_ARG
#undef REAL_VEC_ARG

const luaL_Reg kFunctions[] = {
    {"Vec3Invert", lua::guarded<Vec3Invert>},
    {"Vec3Add", lua::guarded<Vec3Add>},
    {"Vec3Subtract", lua::guarded<Vec3Subtract>},
    {"Vec3Multiply", lua::guarded<Vec3Multiply>},
    {"Vec3Divide", lua::guarded<Vec3Divide>},
    {"Vec3GetLength", lua::guarded<Vec3GetLength>},
    {"Vec3GetSquareLength", lua::guarded<Vec3GetSquareLength>},
    {"Vec3GetDistance", lua::guarded<Vec3GetDistance>},
    {"Vec3GetSquareDistance", lua::guarded<Vec3GetSquareDistance>},
    {"Vec3Normalize", lua::guarded<Vec3Normalize>},
    {"Vec3DotProduct", lua::guarded<Vec3DotProduct>},
    {"Vec3CrossProduct", lua::guarded<Vec3CrossProduct>},
    {"Vec3Lerp", lua::guarded<Vec3Lerp>},
    {"Vec3Equal", lua::guarded<Vec3Equal>},
    {"Vec3Compare", lua::guarded<Vec3Compare>},
    {"Vec3ToString", lua::guarded<Vec3ToString>},
    {"Vec6AddBox", lua::guarded<Vec6AddBox>},
    {nullptr, nullptr},
};

}  // namespace

void open_vector_math(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
