// The math operations against the same algorithms written in script: results
// must be identical to the last bit and of the same number kinds, on many
// inputs, so content moving between the two sees no difference.
#include "fixture.h"

namespace zolk::test {
namespace {

using MathReference = State;

const char kReference[] = R"(
local EPS, R2A, A2R = 0.001, 57.29578049, 0.017453292
R = {}
function R.Vec3Add(a, b) return {a[1] + b[1], a[2] + b[2], a[3] + b[3]} end
function R.Vec3Subtract(a, b) return {a[1] - b[1], a[2] - b[2], a[3] - b[3]} end
function R.Vec3Invert(a) return {-a[1], -a[2], -a[3]} end
function R.Vec3Multiply(a, b)
  if type(b) == 'table' then return {a[1] * b[1], a[2] * b[2], a[3] * b[3]} end
  return {a[1] * b, a[2] * b, a[3] * b}
end
function R.Vec3Divide(a, s) if s == 0 then return a end return {a[1] / s, a[2] / s, a[3] / s} end
function R.Vec3GetSquareLength(v) return v[1] * v[1] + v[2] * v[2] + v[3] * v[3] end
function R.Vec3GetLength(v) return math.sqrt(R.Vec3GetSquareLength(v)) end
function R.Vec3GetDistance(p, q) return R.Vec3GetLength(R.Vec3Subtract(p, q)) end
function R.Vec3GetSquareDistance(p, q) return R.Vec3GetSquareLength(R.Vec3Subtract(p, q)) end
function R.Vec3Normalize(v) local len = R.Vec3GetLength(v) return R.Vec3Divide(v, len), len end
function R.Vec3DotProduct(a, b) return a[1] * b[1] + a[2] * b[2] + a[3] * b[3] end
function R.Vec3CrossProduct(a, b)
  return {a[2] * b[3] - a[3] * b[2], a[3] * b[1] - a[1] * b[3], a[1] * b[2] - a[2] * b[1]}
end
function R.Vec3Lerp(a, b, r)
  return {b[1] * r + a[1] * (1 - r), b[2] * r + a[2] * (1 - r), b[3] * r + a[3] * (1 - r)}
end
function R.Vec3RotateX(v, t) local s, c = math.sin(t), math.cos(t) return {v[1], c * v[2] - s * v[3], s * v[2] + c * v[3]} end
function R.Vec3RotateY(v, t) local s, c = math.sin(t), math.cos(t) return {c * v[1] + s * v[3], v[2], -s * v[1] + c * v[3]} end
function R.Vec3RotateZ(v, t) local s, c = math.sin(t), math.cos(t) return {c * v[1] - s * v[2], s * v[1] + c * v[2], v[3]} end
function R.Vec3RotateXAxis(v, d) return R.Vec3RotateX(v, d * A2R) end
function R.Vec3RotateYAxis(v, d) return R.Vec3RotateY(v, d * A2R) end
function R.Vec3RotateZAxis(v, d) return R.Vec3RotateZ(v, d * A2R) end
function R.ATAN2(y, x)
  if -EPS < x and x < EPS then if y > 0 then return 90 else return 270 end end
  local r = math.atan(y / x) * R2A
  if x < 0 then return r + 180 elseif y < 0 then return r + 360 end
  return r
end
function R.ASIN(v) if v > 1 then v = 1 elseif v < -1 then v = -1 end return math.asin(v) end
function R.ArrangeAngle(a, lo, hi)
  lo, hi = lo or 0, hi or 360
  if a < lo then a = a + math.ceil((lo - a) / 360) * 360 end
  if hi < a then a = a - math.ceil((a - hi) / 360) * 360 end
  return a
end
function R.Angle2Byte(a) return R.ArrangeAngle(a) * 255 / 360 end
function R.Byte2Angle(b) return b * 360 / 255 end
function R.Vec3XYAngleInDegree(v)
  local x, y = v[1], v[2]
  if x > 0 then
    local a = math.atan(y / x) * R2A
    if y >= 0 then return a end
    return 360 + a
  elseif x == 0 then
    if y > 0 then return 90 elseif y == 0 then return 0 end
    return 270
  end
  return 180 + math.atan(y / x) * R2A
end
function R.Vec3AngleInDegree(a, b)
  local na, nb = R.Vec3Normalize(a), R.Vec3Normalize(b)
  local d = R.Vec3DotProduct(na, nb)
  if d > 1 then d = 1 elseif d < -1 then d = -1 end
  local angle = math.acos(d) * R2A
  if R.Vec3CrossProduct(na, nb)[3] > 0 then return angle end
  return -angle
end
function R.Mat16Identity() return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} end
function R.Mat16Multiply(a, b)
  local p = {}
  for c = 0, 3 do for r = 0, 3 do
    p[1 + r + 4 * c] = a[1 + r] * b[1 + 4 * c] + a[5 + r] * b[2 + 4 * c] + a[9 + r] * b[3 + 4 * c]
                       + a[13 + r] * b[4 + 4 * c]
  end end
  return p
end
function R.Mat16MultiplyVec3(m, p)
  local x, y, z = p[1], p[2], p[3]
  local w = m[4] * x + m[8] * y + m[12] * z + m[16]
  if w == 0 then return end
  local d = 1 / w
  return {(m[1] * x + m[5] * y + m[9] * z + m[13]) * d, (m[2] * x + m[6] * y + m[10] * z + m[14]) * d,
          (m[3] * x + m[7] * y + m[11] * z + m[15]) * d}
end
local function feq(a, b) return math.abs(a - b) < EPS end
function R.Mat16Invert(a)
  local q = R.Mat16Identity()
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
  local A0, A1, A2 = a[1] * a[6] - a[5] * a[2], a[1] * a[10] - a[9] * a[2], a[1] * a[14] - a[13] * a[2]
  local A3, A4, A5 = a[5] * a[10] - a[9] * a[6], a[5] * a[14] - a[13] * a[6], a[9] * a[14] - a[13] * a[10]
  local B0, B1, B2 = a[3] * a[8] - a[7] * a[4], a[3] * a[12] - a[11] * a[4], a[3] * a[16] - a[15] * a[4]
  local B3, B4, B5 = a[7] * a[12] - a[11] * a[8], a[7] * a[16] - a[15] * a[8], a[11] * a[16] - a[15] * a[12]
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
function R.Mat16FromQuaternion(axis, deg)
  local t = deg * A2R
  local n = R.Vec3Normalize(axis)
  local s = math.sin(t / 2)
  local x, y, z, w = n[1] * s, n[2] * s, n[3] * s, math.cos(t / 2)
  local m = R.Mat16Identity()
  m[1] = 1 - 2 * y * y - 2 * z * z m[2] = 2 * x * y + 2 * w * z m[3] = 2 * x * z - 2 * w * y
  m[5] = 2 * x * y - 2 * w * z m[6] = 1 - 2 * x * x - 2 * z * z m[7] = 2 * y * z + 2 * w * x
  m[9] = 2 * x * z + 2 * w * y m[10] = 2 * y * z - 2 * w * x m[11] = 1 - 2 * x * x - 2 * y * y
  return m
end
function R.Mat16FromRotationVector(rv)
  local x, y, z = rv[1] * A2R, rv[2] * A2R, rv[3] * A2R
  local sx, cx, sy, cy, sz, cz = math.sin(x), math.cos(x), math.sin(y), math.cos(y), math.sin(z), math.cos(z)
  return {cy * cz, sx * sy * cz + cx * sz, -cx * sy * cz + sx * sz, 0,
          -cy * sz, -sx * sy * sz + cx * cz, cx * sy * sz + sx * cz, 0,
          sy, -sx * cy, cx * cy, 0, 0, 0, 0, 1}
end
function R.Vec3GetRotationVectorFromRotationMatrix16(m)
  if m[9] > 0.998 then return {0, 90, math.atan(m[2], m[6]) * R2A} end
  if m[9] < -0.998 then return {0, -90, math.atan(m[2], m[6]) * R2A} end
  return {math.atan(-m[10], m[11]) * R2A, math.asin(m[9]) * R2A, math.atan(-m[5], m[1]) * R2A}
end
function R.Vec3GetRotationVectorFromQuaternion(axis, deg)
  return R.Vec3GetRotationVectorFromRotationMatrix16(R.Mat16FromQuaternion(axis, deg))
end
function R.Vec3RotateAnyAxis(v, axis, deg) return R.Mat16MultiplyVec3(R.Mat16FromQuaternion(axis, deg), v) end
function R.Vec3RotateAxis(v, axis, rad) return R.Vec3RotateAnyAxis(v, axis, rad * R2A) end
function R.Vec3ConvertToAngle(v)
  local d = R.Vec3Normalize(v)
  if d[1] == 0 and d[2] == 0 and d[3] == 1 then return {0, -90, 0} end
  if d[1] == 0 and d[2] == 0 and d[3] == -1 then return {0, 90, 0} end
  local side = R.Vec3Normalize(R.Vec3CrossProduct({0, 0, 1}, d))
  local top = R.Vec3CrossProduct(d, side)
  if top[1] > 1 then top[1] = 1 elseif top[1] < -1 then top[1] = -1 end
  local y = R.ASIN(top[1]) * R2A
  local c = math.cos(y * A2R)
  local x, z
  if -EPS < c and c < EPS then
    x = 0
    local dy = d[2]
    if dy > 1 then dy = 1 elseif dy < -1 then dy = -1 end
    z = R.ASIN(dy) * R2A
  else
    z = R.ATAN2(-side[1], d[1])
    x = R.ATAN2(-top[2], top[3])
  end
  return {x, y, z}
end

-- Identical values of identical kinds (the sign of zero included).
function same(a, b)
  if type(a) == 'table' and type(b) == 'table' then
    if #a ~= #b then return false end
    for i = 1, #a do if not same(a[i], b[i]) then return false end end
    return true
  end
  if math.type(a) ~= math.type(b) then return false end
  if a ~= a then return b ~= b end
  return a == b and (a ~= 0 or 1 / a == 1 / b)
end

math.randomseed(42)
function rnd() return (math.random() - 0.5) * 20 end
function vec() return {rnd(), rnd(), rnd()} end
function ivec() return {math.random(-9, 9), math.random(-9, 9), math.random(-9, 9)} end
function mat()
  local m = R.Mat16FromRotationVector({rnd() * 20, rnd() * 20, rnd() * 20})
  m[13], m[14], m[15] = rnd(), rnd(), rnd()
  return m
end
function full() local m = {} for i = 1, 16 do m[i] = rnd() end return m end
function imat() local m = {} for i = 1, 16 do m[i] = math.random(-5, 5) end return m end

-- Answers the first operation and arguments whose results differ, or 'same'.
function compare(name, ...)
  local a = table.pack(ZOLK[name](...))
  local b = table.pack(R[name](...))
  if a.n ~= b.n then return name .. ': ' .. a.n .. ' results against ' .. b.n end
  for i = 1, a.n do
    if not same(a[i], b[i]) then
      return name .. '(' .. ZOLK.TableToString({...}) .. '): ' .. ZOLK.TableToString(a) .. ' against '
             .. ZOLK.TableToString(b)
    end
  end
end
)";

// Float and integer inputs are mixed because the kind of a result counts: adding two integer
// vectors must give integers, adding a float one must give floats. The three matrix makers lead
// Mat16Invert down different paths. mat gives a rotation with a shift, whose elements 4, 8, 12 and
// 16 are 0, 0, 0 and 1, so it takes the short path; full gives sixteen random floats and in
// general needs the long one; imat uses small whole numbers, where a determinant of exactly 0 can
// occur and the reference answers the identity matrix.
TEST_F(MathReference, ResultsAreIdenticalToTheSameArithmeticInScript) {
  // This has to run before the expression below, which finds R, compare and the input makers as
  // globals. EPS, R2A, A2R and feq are local to this chunk and reach just the functions defined in
  // it. Running it also seeds the generator with 42, so the inputs repeat from run to run on the
  // same Lua library. A check that draws extra random numbers shifts the inputs of the checks
  // after it.
  ok(kReference);
  // The first difference ends all rounds and becomes the failure text, with arguments and both
  // results. Some inputs are scaled to hit a branch: t / 10000 stays within about 0.001 of zero,
  // so ATAN2 answers 90 or 270, and a middle angle of 90 degrees puts element 9 of the matrix
  // above 0.998. ArrangeAngle is fed values several turns out: 725 exceeds 360 by 365,
  // math.ceil(365 / 360) is 2, and 725 - 720 leaves 5, still an integer.
  EXPECT_EQ(eval(R"((function()
    for round = 1, 300 do
      local a, b, c, ia, ib = vec(), vec(), vec(), ivec(), ivec()
      local s, t = rnd(), rnd()
      local checks = {
        {'Vec3Add', a, b}, {'Vec3Add', ia, ib}, {'Vec3Add', ia, b}, {'Vec3Subtract', a, b}, {'Vec3Subtract', ia, ib},
        {'Vec3Invert', a}, {'Vec3Invert', ia}, {'Vec3Multiply', a, b}, {'Vec3Multiply', ia, ib},
        {'Vec3Multiply', a, s}, {'Vec3Multiply', ia, 3}, {'Vec3Divide', a, s}, {'Vec3Divide', ia, 2},
        {'Vec3GetLength', a}, {'Vec3GetSquareLength', a}, {'Vec3GetSquareLength', ia},
        {'Vec3GetDistance', a, b}, {'Vec3GetSquareDistance', ia, ib}, {'Vec3Normalize', a}, {'Vec3Normalize', ia},
        {'Vec3DotProduct', a, b}, {'Vec3DotProduct', ia, ib}, {'Vec3CrossProduct', a, b},
        {'Vec3CrossProduct', ia, ib}, {'Vec3Lerp', a, b, s}, {'Vec3Lerp', ia, ib, 2}, {'Vec3Lerp', ia, ib, 0.5},
        {'Vec3RotateX', a, s}, {'Vec3RotateY', ia, s}, {'Vec3RotateZ', a, s},
        {'Vec3RotateXAxis', a, s * 30}, {'Vec3RotateYAxis', a, s * 30}, {'Vec3RotateZAxis', ia, 90},
        {'Vec3RotateAnyAxis', a, b, s * 30}, {'Vec3RotateAxis', a, ib, s},
        {'Vec3XYAngleInDegree', a}, {'Vec3XYAngleInDegree', ia}, {'Vec3AngleInDegree', a, b},
        {'Vec3AngleInDegree', ia, ib}, {'Vec3ConvertToAngle', a}, {'Vec3ConvertToAngle', ia},
        {'Vec3GetRotationVectorFromQuaternion', b, s * 30},
        {'ATAN2', s, t}, {'ATAN2', s, t / 10000}, {'ASIN', s / 10}, {'ArrangeAngle', s * 100},
        {'ArrangeAngle', math.random(-2000, 2000)}, {'ArrangeAngle', s * 100, -180, 180},
        {'Angle2Byte', s * 100}, {'Angle2Byte', math.random(-720, 720)}, {'Byte2Angle', math.random(0, 255)},
        {'Mat16Multiply', mat(), mat()}, {'Mat16Multiply', full(), mat()}, {'Mat16Multiply', imat(), imat()},
        {'Mat16Multiply', imat(), full()}, {'Mat16MultiplyVec3', mat(), a}, {'Mat16MultiplyVec3', full(), ia},
        {'Mat16Invert', mat()}, {'Mat16Invert', full()}, {'Mat16Invert', imat()},
        {'Mat16FromQuaternion', a, s * 30}, {'Mat16FromQuaternion', ia, 45}, {'Mat16FromRotationVector', a},
        {'Mat16FromRotationVector', ia}, {'Vec3GetRotationVectorFromRotationMatrix16', mat()},
        {'Vec3GetRotationVectorFromRotationMatrix16', R.Mat16FromRotationVector({s, 90, t})},
      }
      for _, check in ipairs(checks) do
        local diff = compare(table.unpack(check))
        if diff then return diff end
      end
    end
    return 'same'
  end)())"),
            "same");
  // Random whole-number matrices are sometimes singular; nothing else logs.
  for (const std::string& line : log())
    EXPECT_TRUE(line == "[log] ZOLK.Mat16Invert - fDet is 0." || line == "[log] ZOLK.Mat16Invert - invdet is 0.")
        << line;
}

}  // namespace
}  // namespace zolk::test
