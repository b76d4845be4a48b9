// Vector and matrix operations against the same algorithms written as plain
// Lua in the same state, and against the raw Lua floor (building the result
// table from the same reads, without the arithmetic or a call).
#include "bench_util.h"

namespace zolk::bench {
namespace {

// Matrices are flat arrays of 16 stored column by column: elements 13 to 15 hold the translation
// and 4, 8, 12 and 16 form the bottom row. The L functions and the operands are globals because
// run_case picks them up by name. An edit to an L function must keep its early returns, such as
// nil for a missing operand in LVec3Subtract, or the two sides stop doing the same work.
const char kSetup[] = R"(
local Z = ZOLK
A = {1.5, 2.25, -3.125}
B = {-0.5, 4.75, 2.5}
M1 = Z.Mat16FromRotationVector({10, 20, 30}) M1[13], M1[14], M1[15] = 5.5, -6.25, 7.75
M2 = Z.Mat16FromRotationVector({-35, 5, 60}) M2[13], M2[14], M2[15] = -1.5, 2.5, 0.25
F = {1, 2, 3, 0.1, 4, 5, 6, 0.2, 7, 8, 10, 0.3, 1, 2, 3, 1.5}

function LVec3Add(a, b) return {a[1] + b[1], a[2] + b[2], a[3] + b[3]} end
function LVec3Subtract(a, b)
  if not a or not b then return end
  return {a[1] - b[1], a[2] - b[2], a[3] - b[3]}
end
function LVec3CrossProduct(a, b)
  return {a[2] * b[3] - a[3] * b[2], a[3] * b[1] - a[1] * b[3], a[1] * b[2] - a[2] * b[1]}
end
function LVec3Normalize(v)
  local len = math.sqrt(v[1] * v[1] + v[2] * v[2] + v[3] * v[3])
  if len == 0 then return v, len end
  return {v[1] / len, v[2] / len, v[3] / len}, len
end
function LVec3DotProduct(a, b) return a[1] * b[1] + a[2] * b[2] + a[3] * b[3] end

function LMat16Multiply(a, b)
  if not a or not b then return end
  return {
    a[1]*b[1] + a[5]*b[2] + a[9]*b[3] + a[13]*b[4],
    a[2]*b[1] + a[6]*b[2] + a[10]*b[3] + a[14]*b[4],
    a[3]*b[1] + a[7]*b[2] + a[11]*b[3] + a[15]*b[4],
    a[4]*b[1] + a[8]*b[2] + a[12]*b[3] + a[16]*b[4],
    a[1]*b[5] + a[5]*b[6] + a[9]*b[7] + a[13]*b[8],
    a[2]*b[5] + a[6]*b[6] + a[10]*b[7] + a[14]*b[8],
    a[3]*b[5] + a[7]*b[6] + a[11]*b[7] + a[15]*b[8],
    a[4]*b[5] + a[8]*b[6] + a[12]*b[7] + a[16]*b[8],
    a[1]*b[9] + a[5]*b[10] + a[9]*b[11] + a[13]*b[12],
    a[2]*b[9] + a[6]*b[10] + a[10]*b[11] + a[14]*b[12],
    a[3]*b[9] + a[7]*b[10] + a[11]*b[11] + a[15]*b[12],
    a[4]*b[9] + a[8]*b[10] + a[12]*b[11] + a[16]*b[12],
    a[1]*b[13] + a[5]*b[14] + a[9]*b[15] + a[13]*b[16],
    a[2]*b[13] + a[6]*b[14] + a[10]*b[15] + a[14]*b[16],
    a[3]*b[13] + a[7]*b[14] + a[11]*b[15] + a[15]*b[16],
    a[4]*b[13] + a[8]*b[14] + a[12]*b[15] + a[16]*b[16],
  }
end

function LMat16MultiplyVec3(m, p)
  local x, y, z = p[1], p[2], p[3]
  local w = m[4] * x + m[8] * y + m[12] * z + m[16]
  if w == 0 then return end
  local d = 1 / w
  return {(m[1] * x + m[5] * y + m[9] * z + m[13]) * d,
          (m[2] * x + m[6] * y + m[10] * z + m[14]) * d,
          (m[3] * x + m[7] * y + m[11] * z + m[15]) * d}
end

local function feq(a, b) return math.abs(a - b) < 0.001 end
function LMat16Invert(a)
  local q = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}
  if feq(a[4], 0) and feq(a[8], 0) and feq(a[12], 0) and feq(a[16], 1) then
    local det = a[1] * (a[6] * a[11] - a[10] * a[7]) - a[5] * (a[2] * a[11] - a[10] * a[3])
              + a[9] * (a[2] * a[7] - a[6] * a[3])
    if det == 0 then return q end
    local i = 1 / det
    q[1] = (a[6] * a[11] - a[10] * a[7]) * i
    q[2] = (a[10] * a[3] - a[2] * a[11]) * i
    q[3] = (a[2] * a[7] - a[6] * a[3]) * i
    q[5] = (a[9] * a[7] - a[5] * a[11]) * i
    q[6] = (a[1] * a[11] - a[9] * a[3]) * i
    q[7] = (a[5] * a[3] - a[1] * a[7]) * i
    q[9] = (a[5] * a[10] - a[9] * a[6]) * i
    q[10] = (a[9] * a[2] - a[1] * a[10]) * i
    q[11] = (a[1] * a[6] - a[5] * a[2]) * i
    q[13] = -(a[13] * q[1] + a[14] * q[5] + a[15] * q[9])
    q[14] = -(a[13] * q[2] + a[14] * q[6] + a[15] * q[10])
    q[15] = -(a[13] * q[3] + a[14] * q[7] + a[15] * q[11])
    return q
  end
  local A0 = a[1] * a[6] - a[5] * a[2]
  local A1 = a[1] * a[10] - a[9] * a[2]
  local A2 = a[1] * a[14] - a[13] * a[2]
  local A3 = a[5] * a[10] - a[9] * a[6]
  local A4 = a[5] * a[14] - a[13] * a[6]
  local A5 = a[9] * a[14] - a[13] * a[10]
  local B0 = a[3] * a[8] - a[7] * a[4]
  local B1 = a[3] * a[12] - a[11] * a[4]
  local B2 = a[3] * a[16] - a[15] * a[4]
  local B3 = a[7] * a[12] - a[11] * a[8]
  local B4 = a[7] * a[16] - a[15] * a[8]
  local B5 = a[11] * a[16] - a[15] * a[12]
  local det = A0 * B5 - A1 * B4 + A2 * B3 + A3 * B2 - A4 * B1 + A5 * B0
  if det == 0 then return q end
  local i = 1 / det
  return {
    (a[6] * B5 - a[10] * B4 + a[14] * B3) * i, (-a[2] * B5 + a[10] * B2 - a[14] * B1) * i,
    (a[2] * B4 - a[6] * B2 + a[14] * B0) * i, (-a[2] * B3 + a[6] * B1 - a[10] * B0) * i,
    (-a[5] * B5 + a[9] * B4 - a[13] * B3) * i, (a[1] * B5 - a[9] * B2 + a[13] * B1) * i,
    (-a[1] * B4 + a[5] * B2 - a[13] * B0) * i, (a[1] * B3 - a[5] * B1 + a[9] * B0) * i,
    (a[8] * A5 - a[12] * A4 + a[16] * A3) * i, (-a[4] * A5 + a[12] * A2 - a[16] * A1) * i,
    (a[4] * A4 - a[8] * A2 + a[16] * A0) * i, (-a[4] * A3 + a[8] * A1 - a[12] * A0) * i,
    (-a[7] * A5 + a[11] * A4 - a[15] * A3) * i, (a[3] * A5 - a[11] * A2 + a[15] * A1) * i,
    (-a[3] * A4 + a[7] * A2 - a[15] * A0) * i, (a[3] * A3 - a[7] * A1 + a[11] * A0) * i,
  }
end
)";

// One benchmark per (operation, implementation): `call` is the loop body
// with locals a, b, m1, m2, f bound.
void run_case(benchmark::State& state, const char* call) {
  lua_State* L = new_framework_state();
  // Operands and functions are copied into locals ahead of the loop, so an iteration pays for the
  // operation and not for global or field lookups. In a line such as local LVec3Add = LVec3Add the
  // right side still means the global, since a Lua local comes into scope after its own statement.
  // The closing "local r = " is needed because a bare table constructor or sum is not a valid Lua
  // statement.
  std::string body = std::string(
                         "local Z, a, b, m1, m2, f = ZOLK, A, B, M1, M2, F\n"
                         "local Vec3Add, Vec3Subtract, Vec3CrossProduct, Vec3Normalize, Vec3DotProduct = "
                         "Z.Vec3Add, Z.Vec3Subtract, Z.Vec3CrossProduct, Z.Vec3Normalize, Z.Vec3DotProduct\n"
                         "local Mat16Multiply, Mat16Invert, Mat16MultiplyVec3 = Z.Mat16Multiply, Z.Mat16Invert, "
                         "Z.Mat16MultiplyVec3\n"
                         "local LVec3Add, LVec3Subtract, LVec3CrossProduct, LVec3Normalize, LVec3DotProduct = "
                         "LVec3Add, LVec3Subtract, LVec3CrossProduct, LVec3Normalize, LVec3DotProduct\n"
                         "local LMat16Multiply, LMat16Invert, LMat16MultiplyVec3 = LMat16Multiply, LMat16Invert, "
                         "LMat16MultiplyVec3\n"
                         "for i = 1, n do local r = ") +
                     call + " end";
  load(L, kSetup, body);
  run_loop(state, L);
  lua_close(L);
}

// Defines the function first and then registers it, as BENCHMARK needs the name declared. The last
// line has no semicolon; the place of use supplies it. Commas within call do no harm, because a
// string literal is a single macro argument.
#define MATH_CASE(name, call)                                       \
  void BM_##name(benchmark::State& state) { run_case(state, call); } \
  BENCHMARK(BM_##name)

// Three element reads and one new table, mixing a and b so that both operands are touched. This is
// also the floor to hold the subtract, cross product and normalize rows against, as they too
// return a table of three.
MATH_CASE(Vec3Add_Floor, "{a[1], b[2], a[3]}");
MATH_CASE(Vec3Add_Lua, "LVec3Add(a, b)");
MATH_CASE(Vec3Add_Framework, "Vec3Add(a, b)");
// Unlike LVec3Add, the Lua version tests both operands before reading them, so this row carries
// two extra branches.
MATH_CASE(Vec3Subtract_Lua, "LVec3Subtract(a, b)");
MATH_CASE(Vec3Subtract_Framework, "Vec3Subtract(a, b)");
// Six products and three differences. With A and B from the setup the result is {20.46875,
// -2.1875, 8.25}.
MATH_CASE(Vec3CrossProduct_Lua, "LVec3CrossProduct(a, b)");
MATH_CASE(Vec3CrossProduct_Framework, "Vec3CrossProduct(a, b)");
// The Lua version returns the vector and its length, and local r keeps just the first. A has
// length of about 4.133, so the timed path is the one that builds a new table; a zero vector would
// come back as the same table, undivided.
MATH_CASE(Vec3Normalize_Lua, "LVec3Normalize(a)");
MATH_CASE(Vec3Normalize_Framework, "Vec3Normalize(a)");
// A dot product yields a number, so its floor allocates no table: two reads and an addition, 1.5 +
// 4.75 = 6.25.
MATH_CASE(Vec3DotProduct_Floor, "a[1] + b[2]");
MATH_CASE(Vec3DotProduct_Lua, "LVec3DotProduct(a, b)");
MATH_CASE(Vec3DotProduct_Framework, "Vec3DotProduct(a, b)");
// Reads eight elements from each matrix and builds one table of 16, the size that multiply and
// invert return.
MATH_CASE(Mat16_Floor, "{m1[1], m1[2], m1[3], m1[4], m1[5], m1[6], m1[7], m1[8], m2[9], m2[10], m2[11], m2[12], "
                       "m2[13], m2[14], m2[15], m2[16]}");
// Element 1 of the product is row 1 of a times column 1 of b: a[1]*b[1] + a[5]*b[2] + a[9]*b[3] +
// a[13]*b[4]. Applied to a vector, the product therefore applies b first and a second.
MATH_CASE(Mat16Multiply_Lua, "LMat16Multiply(m1, m2)");
MATH_CASE(Mat16Multiply_Framework, "Mat16Multiply(m1, m2)");
// The point is taken with a fourth coordinate of 1, which is how elements 13 to 15 get added, and
// the result is divided by w. When w is 0 the Lua version returns nothing.
MATH_CASE(Mat16MultiplyVec3_Lua, "LMat16MultiplyVec3(m1, a)");
MATH_CASE(Mat16MultiplyVec3_Framework, "Mat16MultiplyVec3(m1, a)");
// The short branch needs elements 4, 8 and 12 to be less than 0.001 from 0 and element 16 as close
// to 1. It inverts the upper 3x3 part through cofactors, then derives the translation from that
// inverse, so q[1] to q[11] must be filled before q[13]. A zero determinant returns the identity.
MATH_CASE(Mat16InvertAffine_Lua, "LMat16Invert(m1)");
MATH_CASE(Mat16InvertAffine_Framework, "Mat16Invert(m1)");
// F[4] is 0.1, outside the tolerance, so this takes the general branch. A0 to A5 are the 2x2
// minors of rows 1 and 2, B0 to B5 those of rows 3 and 4. For F the determinant is -42.3 + 50.4 +
// 0 - 12.6 + 0.3 + 0 = -4.2, so the early return for a singular matrix is not taken.
MATH_CASE(Mat16InvertFull_Lua, "LMat16Invert(f)");
MATH_CASE(Mat16InvertFull_Framework, "Mat16Invert(f)");

#undef MATH_CASE

}  // namespace
}  // namespace zolk::bench
