// 4x4 matrices stored as 16 numbers: element k holds row (k - 1) mod 4 and
// column floor((k - 1) / 4) of a matrix that multiplies column vectors, so 13
// to 15 are the translation.
#include "core/log.h"
#include "lua/guard.h"
#include "util/math.h"
#include "util/math_kernels.h"

namespace zolk {
namespace {

using namespace math;

// Reads row r, column c, both from 0: row 1, column 2 is m[9], element 10 in script. It returns a
// copy, so it can't be assigned to.
template <class T>
inline T at(const T m[16], int r, int c) {
  return m[r + 4 * c];
}
// Chosen for a writable Num array, where it gives a reference; this is what lets invert_full
// assign to at(q, r, c). Const arrays still go to the template.
inline Num& at(Num m[16], int r, int c) { return m[r + 4 * c]; }

void push_identity(lua_State* L) {
  double m[16];
  identity(m);
  push_mat(L, m, 0xFFFFu, kIdentityWhole);
}

int Mat16Identity(lua_State* L) {
  push_identity(L);
  return 1;
}

// m1 times m2. An element whose sum has a product of two whole numbers is
// formed with the number kinds of script arithmetic (so it is whole when all
// its numbers are, and a zero keeps the sign script would give it); the
// others on reals directly.
int Mat16Multiply(lua_State* L) {
  // Nil is caught before arg_mat so that it gets its own message, logged without the "error" tag
  // that bad_argument uses.
  if (lua_isnoneornil(L, 1) || lua_isnoneornil(L, 2)) {
    log(L, nullptr, "ZOLK.Mat16Multiply - m1 or m2 is nil.");
    return 0;
  }
  Mat a, b;
  if (!arg_mat(L, 1, &a, "ZOLK.Mat16Multiply", "m1") || !arg_mat(L, 2, &b, "ZOLK.Mat16Multiply", "m2")) return 0;
  double p[16];
  lua_Integer pi[16];
  unsigned whole = 0;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      int e = r + 4 * c;
      bool kinds = false;
      // Bit r + 4k of a.whole and bit k + 4c of b.whole mark the two factors of one product. For r
      // = 1, c = 2, k = 3 these are bits 13 and 11. One pair with both bits set is enough to need
      // the kinds.
      for (int k = 0; k < 4; ++k) kinds |= ((a.whole >> (r + 4 * k)) & (b.whole >> (k + 4 * c)) & 1u) != 0;
      // With no whole product, all four products are real and so is their sum, so plain doubles
      // give the same result without building any Num.
      if (!kinds) {
        p[e] = at(a.f, r, 0) * at(b.f, 0, c) + at(a.f, r, 1) * at(b.f, 1, c) + at(a.f, r, 2) * at(b.f, 2, c) +
               at(a.f, r, 3) * at(b.f, 3, c);
        continue;
      }
      // Added from k = 0 upwards, the same order as the branch above; another order could change
      // the last bit. Whole 0 times whole -3 is 0 here, where doubles would give -0.0.
      Num s = a.num(r) * b.num(4 * c);
      for (int k = 1; k < 4; ++k) s = s + a.num(r + 4 * k) * b.num(k + 4 * c);
      p[e] = s.f;
      if (s.whole) {
        // Other entries of pi stay unset, which is fine because push_mat looks only at those whose
        // bit is set.
        pi[e] = s.i;
        whole |= 1u << e;
      }
    }
  }
  push_mat(L, p, whole, pi);
  return 1;
}

// Works on reals throughout, so the identity applied to {1, 2, 3} gives {1.0, 2.0, 3.0}. A bad
// argument or a zero divisor is logged and returns nothing.
int Mat16MultiplyVec3(lua_State* L) {
  double m[16], p[3], out[3];
  if (!arg_real_mat(L, 1, m, "ZOLK.Mat16MultiplyVec3", "mat") ||
      !arg_real_vec(L, 2, p, "ZOLK.Mat16MultiplyVec3", "point"))
    return 0;
  if (!transform_point(m, p, out)) {
    log(L, nullptr, "ZOLK.Mat16MultiplyVec3 - div is zero.");
    return 0;
  }
  push_vec(L, out);
  return 1;
}

// The inverse of an affine matrix: the inverted 3x3 part and the translation
// turned back by it; elements 4, 8, 12 and 16 stay those of the identity.
template <class T>
bool invert_affine(const T a[16], Num q[16]) {
  // Expanded along the first row of the 3x3 part. With T = Num and whole elements the determinant
  // is itself whole and wraps like a script integer.
  T det = a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2]) +
          a[8] * (a[1] * a[6] - a[5] * a[2]);
  // Only an exact 0 counts as singular; there is no tolerance. q hasn't been touched at this
  // point.
  if (value(det) == 0) return false;
  Num invdet = real(1 / value(det));
  // Each entry is a cofactor, already transposed, times the reciprocal. invdet is real, so the
  // results are real even for whole input: with 2 on the diagonal, det is 8 and q[0] is 4 * 0.125
  // = 0.5.
  q[0] = as_num(a[5] * a[10] - a[9] * a[6]) * invdet;
  q[1] = as_num(a[9] * a[2] - a[1] * a[10]) * invdet;
  q[2] = as_num(a[1] * a[6] - a[5] * a[2]) * invdet;
  q[4] = as_num(a[8] * a[6] - a[4] * a[10]) * invdet;
  q[5] = as_num(a[0] * a[10] - a[8] * a[2]) * invdet;
  q[6] = as_num(a[4] * a[2] - a[0] * a[6]) * invdet;
  q[8] = as_num(a[4] * a[9] - a[8] * a[5]) * invdet;
  q[9] = as_num(a[8] * a[1] - a[0] * a[9]) * invdet;
  q[10] = as_num(a[0] * a[5] - a[4] * a[1]) * invdet;
  Num t[3] = {as_num(a[12]), as_num(a[13]), as_num(a[14])};
  // Needs the finished 3x3 part of q. Continuing with 2 on the diagonal and a translation of (4,
  // 6, 8), q[12] is -(4 * 0.5 + 0 + 0) = -2.
  q[12] = -(t[0] * q[0] + t[1] * q[4] + t[2] * q[8]);
  q[13] = -(t[0] * q[1] + t[1] * q[5] + t[2] * q[9]);
  q[14] = -(t[0] * q[2] + t[1] * q[6] + t[2] * q[10]);
  return true;
}

// The general inverse from the 2x2 minors of rows 1-2 (A) and rows 3-4 (B).
template <class T>
bool invert_full(const T m[16], Num q[16]) {
  // A0 to A5 take the column pairs 1-2, 1-3, 1-4, 2-3, 2-4 and 3-4, and B0 to B5 take the same
  // pairs in the lower rows.
  T A0 = at(m, 0, 0) * at(m, 1, 1) - at(m, 0, 1) * at(m, 1, 0);
  T A1 = at(m, 0, 0) * at(m, 1, 2) - at(m, 0, 2) * at(m, 1, 0);
  T A2 = at(m, 0, 0) * at(m, 1, 3) - at(m, 0, 3) * at(m, 1, 0);
  T A3 = at(m, 0, 1) * at(m, 1, 2) - at(m, 0, 2) * at(m, 1, 1);
  T A4 = at(m, 0, 1) * at(m, 1, 3) - at(m, 0, 3) * at(m, 1, 1);
  T A5 = at(m, 0, 2) * at(m, 1, 3) - at(m, 0, 3) * at(m, 1, 2);
  T B0 = at(m, 2, 0) * at(m, 3, 1) - at(m, 2, 1) * at(m, 3, 0);
  T B1 = at(m, 2, 0) * at(m, 3, 2) - at(m, 2, 2) * at(m, 3, 0);
  T B2 = at(m, 2, 0) * at(m, 3, 3) - at(m, 2, 3) * at(m, 3, 0);
  T B3 = at(m, 2, 1) * at(m, 3, 2) - at(m, 2, 2) * at(m, 3, 1);
  T B4 = at(m, 2, 1) * at(m, 3, 3) - at(m, 2, 3) * at(m, 3, 1);
  T B5 = at(m, 2, 2) * at(m, 3, 3) - at(m, 2, 3) * at(m, 3, 2);
  // Each upper minor meets the lower minor of the two remaining columns, hence A0 with B5 and A1
  // with B4. For the identity only A0 * B5 = 1 is left.
  T det = A0 * B5 - A1 * B4 + A2 * B3 + A3 * B2 - A4 * B1 + A5 * B0;
  if (value(det) == 0) return false;
  Num inv = real(1 / value(det));
  // Row r, column c of q is the cofactor of row c, column r of m over the determinant. Columns 1-2
  // of q therefore use the B minors, and columns 3-4 the A minors.
  at(q, 0, 0) = as_num(at(m, 1, 1) * B5 - at(m, 1, 2) * B4 + at(m, 1, 3) * B3) * inv;
  at(q, 1, 0) = as_num(-at(m, 1, 0) * B5 + at(m, 1, 2) * B2 - at(m, 1, 3) * B1) * inv;
  at(q, 2, 0) = as_num(at(m, 1, 0) * B4 - at(m, 1, 1) * B2 + at(m, 1, 3) * B0) * inv;
  at(q, 3, 0) = as_num(-at(m, 1, 0) * B3 + at(m, 1, 1) * B1 - at(m, 1, 2) * B0) * inv;
  at(q, 0, 1) = as_num(-at(m, 0, 1) * B5 + at(m, 0, 2) * B4 - at(m, 0, 3) * B3) * inv;
  at(q, 1, 1) = as_num(at(m, 0, 0) * B5 - at(m, 0, 2) * B2 + at(m, 0, 3) * B1) * inv;
  at(q, 2, 1) = as_num(-at(m, 0, 0) * B4 + at(m, 0, 1) * B2 - at(m, 0, 3) * B0) * inv;
  at(q, 3, 1) = as_num(at(m, 0, 0) * B3 - at(m, 0, 1) * B1 + at(m, 0, 2) * B0) * inv;
  at(q, 0, 2) = as_num(at(m, 3, 1) * A5 - at(m, 3, 2) * A4 + at(m, 3, 3) * A3) * inv;
  at(q, 1, 2) = as_num(-at(m, 3, 0) * A5 + at(m, 3, 2) * A2 - at(m, 3, 3) * A1) * inv;
  at(q, 2, 2) = as_num(at(m, 3, 0) * A4 - at(m, 3, 1) * A2 + at(m, 3, 3) * A0) * inv;
  at(q, 3, 2) = as_num(-at(m, 3, 0) * A3 + at(m, 3, 1) * A1 - at(m, 3, 2) * A0) * inv;
  at(q, 0, 3) = as_num(-at(m, 2, 1) * A5 + at(m, 2, 2) * A4 - at(m, 2, 3) * A3) * inv;
  at(q, 1, 3) = as_num(at(m, 2, 0) * A5 - at(m, 2, 2) * A2 + at(m, 2, 3) * A1) * inv;
  at(q, 2, 3) = as_num(-at(m, 2, 0) * A4 + at(m, 2, 1) * A2 - at(m, 2, 3) * A0) * inv;
  at(q, 3, 3) = as_num(at(m, 2, 0) * A3 - at(m, 2, 1) * A1 + at(m, 2, 2) * A0) * inv;
  return true;
}

// The bound is strict and a NaN compares false, so a bottom row holding one takes the general
// path.
inline bool float_equal(double a, double b) { return std::fabs(a - b) < kEpsilon; }

// A bottom row within EPSILON of (0, 0, 0, 1) takes the affine path; a
// singular matrix gives the identity. A matrix with whole numbers is inverted
// with the number kinds of script arithmetic, the others on reals.
int Mat16Invert(lua_State* L) {
  Mat a;
  if (!arg_mat(L, 1, &a, "ZOLK.Mat16Invert", "mat")) return 0;
  Num q[16];
  // invert_affine never writes elements 4, 8, 12 and 16, so it depends on this fill; invert_full
  // overwrites all sixteen.
  for (int k = 0; k < 16; ++k) q[k] = whole(kIdentityWhole[k]);
  bool affine =
      float_equal(a.f[3], 0) && float_equal(a.f[7], 0) && float_equal(a.f[11], 0) && float_equal(a.f[15], 1);
  bool inverted;
  // Without whole elements the templates run on doubles, which skips the kind test in each
  // operation.
  if (a.whole == 0) {
    inverted = affine ? invert_affine(a.f, q) : invert_full(a.f, q);
  } else {
    Num n[16];
    for (int k = 0; k < 16; ++k) n[k] = a.num(k);
    inverted = affine ? invert_affine(n, q) : invert_full(n, q);
  }
  if (!inverted) {
    log(L, nullptr, affine ? "ZOLK.Mat16Invert - invdet is 0." : "ZOLK.Mat16Invert - fDet is 0.");
    // Still returns a matrix, so the caller can tell a singular input from a bad argument, which
    // returns nothing.
    push_identity(L);
    return 1;
  }
  // The affine path leaves a bottom row of whole 0, 0, 0, 1 among reals; the general path gives
  // reals only.
  lua_createtable(L, 16, 0);
  for (int k = 0; k < 16; ++k) {
    push_num(L, q[k]);
    lua_rawseti(L, -2, k + 1);
  }
  return 1;
}

int Mat16FromQuaternion(lua_State* L) {
  double n[3], m[16];
  Num angle;
  if (!arg_real_vec(L, 1, n, "ZOLK.Mat16FromQuaternion", "axis") ||
      !arg_num(L, 2, &angle, "ZOLK.Mat16FromQuaternion", "angleInDegree"))
    return 0;
  // The axis needn't have unit length, since quaternion_matrix normalizes a copy. A zero axis
  // gives no turn, whatever the angle.
  quaternion_matrix(n, angle.f, m);
  push_mat(L, m, kRotationWhole, kIdentityWhole);
  return 1;
}

int Mat16FromRotationVector(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    log(L, nullptr, "ZOLK.Mat16FromRotationVector - rotationVectorInDegree is nil.");
    push_vec(L, whole(0), whole(0), whole(0));
    return 1;
  }
  double r[3], m[16];
  if (!arg_real_vec(L, 1, r, "ZOLK.Mat16FromRotationVector", "rotationVectorInDegree")) return 0;
  rotation_vector_matrix(r, m);
  // The mask keeps elements 4, 8 and 12 to 16 whole. The 3x3 part is real even for zero angles,
  // where element 1 is 1.0.
  push_mat(L, m, kRotationWhole, kIdentityWhole);
  return 1;
}

// These names are what scripts call; the null pair ends the list.
const luaL_Reg kFunctions[] = {
    {"Mat16Identity", lua::guarded<Mat16Identity>},
    {"Mat16Multiply", lua::guarded<Mat16Multiply>},
    {"Mat16MultiplyVec3", lua::guarded<Mat16MultiplyVec3>},
    {"Mat16Invert", lua::guarded<Mat16Invert>},
    {"Mat16FromQuaternion", lua::guarded<Mat16FromQuaternion>},
    {"Mat16FromRotationVector", lua::guarded<Mat16FromRotationVector>},
    {nullptr, nullptr},
};

}  // namespace

void open_matrix_math(lua_State* L, int ns) { lua::set_functions(L, ns, kFunctions); }

}  // namespace zolk
