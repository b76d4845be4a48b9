// Matrices, rotations and angles through the namespace.
#include "fixture.h"

namespace zolk::test {
namespace {

using MatrixMath = State;

// One row of a table test: a script expression and the text it must produce, which in the tests of
// singular matrices and bad arguments is the log line. Several results are joined by a comma and a
// space; no result gives the empty text.
struct Case {
  const char* expr;
  const char* expected;
};

// near(a, b): all elements within 1e-6; M(m) the matrix as text; the plain
// product of the matrix layout (element k: row (k-1) % 4, column (k-1) // 4).
const char kHelpers[] = R"(
  function near(a, b, eps)
    eps = eps or 1e-6
    if #a ~= #b then return false end
    for i = 1, #a do if math.abs(a[i] - b[i]) > eps then return false end end
    return true
  end
  function M(m) return table.concat(m, ' ') end
  function product(a, b)
    local p = {}
    for c = 0, 3 do for r = 0, 3 do
      local s = 0
      for k = 0, 3 do s = s + a[1 + r + 4 * k] * b[1 + k + 4 * c] end
      p[1 + r + 4 * c] = s
    end end
    return p
  end
  I = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}
  TR = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}
  A = ZOLK.Mat16FromRotationVector({10, 20, 30}) A[13], A[14], A[15] = 5, -6, 7
  F = {1, 2, 3, 0.1, 4, 5, 6, 0.2, 7, 8, 10, 0.3, 1, 2, 3, 1.5}
)";

TEST_F(MatrixMath, IdentityIsANewWholeNumberMatrix) {
  ok(kHelpers);
  // Whole numbers print as 1 and floats as 1.0, so the text also checks the number kind. Two calls
  // must give different tables, or writing into one identity would change the other.
  EXPECT_EQ(eval("M(ZOLK.Mat16Identity()), ZOLK.Mat16Identity() ~= ZOLK.Mat16Identity()"),
            "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1, true");
  EXPECT_EQ(eval("math.type(ZOLK.Mat16Identity()[16])"), "integer");
}

TEST_F(MatrixMath, MultiplyFollowsTheLayout) {
  ok(kHelpers);
  ok("m1, m2 = {}, {} for i = 1, 16 do m1[i] = i m2[i] = 16 + i end");
  EXPECT_EQ(eval("ZOLK.Mat16Multiply(m1, m2)[1]"), "538");  // 1*17 + 5*18 + 9*19 + 13*20
  EXPECT_EQ(eval("M(ZOLK.Mat16Multiply(m1, m2)) == M(product(m1, m2))"), "true");
  // F has the bottom row 0.1 0.2 0.3 1.5, so a product that took that row for 0 0 0 1 would fail
  // here.
  EXPECT_EQ(eval("M(ZOLK.Mat16Multiply(A, F)) == M(product(A, F))"), "true");
  // Whole inputs give whole sums, while one float term makes the sum a float: element 7 of the
  // second product takes in the 0.2 of F's second column.
  EXPECT_EQ(eval("math.type(ZOLK.Mat16Multiply(m1, m2)[7]), math.type(ZOLK.Mat16Multiply(m1, F)[7])"),
            "integer, float");
  // Transforming by the product is transforming by m2 first, then by m1.
  ok("P = ZOLK.Mat16Multiply(TR, ZOLK.Mat16FromRotationVector({0, 0, 90}))");
  // Turning first takes (1, 0, 0) to (0, 1, 0), and the shift then gives (10, 21, 30). In the
  // other order the point would be shifted to (11, 20, 30) and end at (-20, 11, 30).
  EXPECT_EQ(eval("near(ZOLK.Mat16MultiplyVec3(P, {1, 0, 0}), {10, 21, 30})"), "true");
  EXPECT_TRUE(log().empty());
}

TEST_F(MatrixMath, MultiplyVec3DividesByW) {
  ok(kHelpers);
  EXPECT_EQ(eval("ZOLK.Vec3ToString(ZOLK.Mat16MultiplyVec3(TR, {1, 2, 3}))"), "11 22 33");
  EXPECT_EQ(eval("ZOLK.Vec3ToString(ZOLK.Mat16MultiplyVec3({1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,2}, {2, 4, 6}))"),
            "1 2 3");
  // An all-zero fourth row makes w zero. The call then returns no value and logs one line, so a
  // caller must be ready for nil.
  EXPECT_EQ(eval("ZOLK.Mat16MultiplyVec3({1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,0}, {2, 4, 6})"), "");
  EXPECT_EQ(log(), std::vector<std::string>{"[log] ZOLK.Mat16MultiplyVec3 - div is zero."});
}

TEST_F(MatrixMath, InvertTakesTheAffineOrTheFullPath) {
  ok(kHelpers);
  // A has the bottom row 0 0 0 1 and takes the affine path; F, checked next, takes the full one. A
  // has its inverse on the right, F on the left.
  EXPECT_EQ(eval("near(ZOLK.Mat16Multiply(A, ZOLK.Mat16Invert(A)), I, 1e-12)"), "true");
  EXPECT_EQ(eval("near(ZOLK.Mat16Multiply(ZOLK.Mat16Invert(F), F), I, 1e-12)"), "true");
  // Zero is true in Lua, so near keeps the eps of 0 and demands exact equality.
  EXPECT_EQ(eval("near(ZOLK.Mat16Invert(TR), {1,0,0,0, 0,1,0,0, 0,0,1,0, -10,-20,-30,1}, 0)"), "true");
  ok("Q = ZOLK.Mat16Invert(A)");
  EXPECT_EQ(eval("math.type(Q[4]), math.type(Q[8]), math.type(Q[12]), Q[16], math.type(Q[1])"),
            "integer, integer, integer, 1, float");
  // A corner within EPSILON of 1 counts as affine: the 0.0005 is ignored.
  ok("Q = ZOLK.Mat16Invert({1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1.0005})");
  // The full path would divide the shift by 1.0005 and give about -4.9975 in place of -5.0. The
  // whole-number bottom row shows which path ran.
  EXPECT_EQ(eval("M(Q)"), "1.0 0.0 0.0 0 0.0 1.0 0.0 0 0.0 0.0 1.0 0 -5.0 -6.0 -7.0 1");
  EXPECT_TRUE(log().empty());
}

TEST_F(MatrixMath, SingularMatricesLogAndGiveTheIdentity) {
  ok(kHelpers);
  // The first matrix has an affine bottom row and a zero second column, so it fails in the affine
  // path. The second has 0.5 and 1 in its bottom row, which sends it to the full path, where its
  // proportional first two columns make the determinant 0. The two messages tell the paths apart.
  const Case cases[] = {
      {"M(ZOLK.Mat16Invert({1,0,0,0, 0,0,0,0, 0,0,1,0, 0,0,0,1}))", "[log] ZOLK.Mat16Invert - invdet is 0."},
      {"M(ZOLK.Mat16Invert({1,2,0,0.5, 2,4,0,1, 0,0,1,0, 0,0,0,1}))", "[log] ZOLK.Mat16Invert - fDet is 0."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(c.expr), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1") << c.expr;
    // A row expects its own line alone, so this relies on log() handing over only what was written
    // since the last call.
    EXPECT_EQ(log(), std::vector<std::string>{c.expected}) << c.expr;
  }
}

TEST_F(MatrixMath, RotationBuilders) {
  ok(kHelpers);
  EXPECT_EQ(eval("near(ZOLK.Mat16MultiplyVec3(ZOLK.Mat16FromQuaternion({0, 0, 1}, 90), {1, 0, 0}), {0, 1, 0})"),
            "true");
  EXPECT_EQ(eval("near(ZOLK.Mat16FromQuaternion({0, 0, 0}, 45), I, 0)"), "true");  // a zero axis
  EXPECT_EQ(eval("near(ZOLK.Mat16FromQuaternion({0, 5, 0}, 30), ZOLK.Mat16FromRotationVector({0, 30, 0}))"), "true");
  // Rx(x) Ry(y) Rz(z): z turns first, all axes fixed.
  ok("R = ZOLK.Mat16FromRotationVector({90, 0, 90})");
  // The Z turn takes +X to +Y and the X turn takes that to +Z. With X first, +X would stay put and
  // then end at +Y.
  EXPECT_EQ(eval("near(ZOLK.Mat16MultiplyVec3(R, {1, 0, 0}), {0, 0, 1})"), "true");
  EXPECT_EQ(eval("math.type(R[4]), math.type(R[13]), R[16], R[9] == math.sin(0)"), "integer, integer, 1, true");
  // A missing vector gives three zeros, not 16 numbers, so the result cannot be passed on as a
  // matrix. A vector of the wrong shape is treated differently and gives nothing.
  EXPECT_EQ(eval("M(ZOLK.Mat16FromRotationVector())"), "0 0 0");
  EXPECT_EQ(log(),
            std::vector<std::string>{"[log] ZOLK.Mat16FromRotationVector - rotationVectorInDegree is nil."});
}

TEST_F(MatrixMath, RotationVectorsComeBackFromTheirMatrices) {
  ok(kHelpers);
  ok("back = function(rv) return ZOLK.Vec3GetRotationVectorFromRotationMatrix16(ZOLK.Mat16FromRotationVector(rv)) end");
  // The round trip scales angles by about 1.000000017, an error near 0.000003 at 170 degrees, so
  // the rows with back pass 1e-5 to near. At y = 90 the matrix fixes only x + z (30 + 20 = 50), at
  // -90 only z - x (20 - 30 = -10), and x is given as 0.
  const Case cases[] = {
      // RAD2ANG and ANG2RAD are not exact inverses: 170 degrees come back as 170.000003.
      {"near(back({10, 20, 30}), {10, 20, 30}, 1e-5)", "true"},
      {"near(back({-40, 60, 170}), {-40, 60, 170}, 1e-5)", "true"},
      {"near(back({30, 90, 20}), {0, 90, 50}, 1e-5)", "true"},  // at the pole the turn goes into z
      {"near(back({30, -90, 20}), {0, -90, -10}, 1e-5)", "true"},
      {"back({30, 90, 20})[2], math.type(back({30, 90, 20})[1])", "90, integer"},
      {"near(ZOLK.Vec3GetRotationVectorFromQuaternion({0, 0, 1}, 45), {0, 0, 45})", "true"},
      {"near(ZOLK.Vec3GetRotationVectorFromQuaternion({1, 0, 0}, -30), {-30, 0, 0})", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

TEST_F(MatrixMath, VectorRotations) {
  ok(kHelpers);
  // RotateXAxis, RotateYAxis, RotateZAxis and RotateAnyAxis take degrees; RotateX, RotateY,
  // RotateZ and RotateAxis take radians. RotateAnyAxis accepts an axis of length 2 without
  // stretching the result. The component along the turning axis passes through untouched, so a
  // whole 7 stays whole.
  const Case cases[] = {
      {"near(ZOLK.Vec3RotateZ({1, 0, 0}, math.pi / 2), {0, 1, 0})", "true"},
      {"near(ZOLK.Vec3RotateX({0, 1, 0}, math.pi / 2), {0, 0, 1})", "true"},
      {"near(ZOLK.Vec3RotateY({0, 0, 1}, math.pi / 2), {1, 0, 0})", "true"},
      {"near(ZOLK.Vec3RotateZAxis({1, 0, 0}, 90), {0, 1, 0})", "true"},
      {"near(ZOLK.Vec3RotateXAxis({0, 1, 0}, 90), {0, 0, 1})", "true"},
      {"near(ZOLK.Vec3RotateYAxis({0, 0, 1}, 90), {1, 0, 0})", "true"},
      {"near(ZOLK.Vec3RotateAnyAxis({1, 0, 0}, {0, 0, 2}, 90), {0, 1, 0})", "true"},
      {"near(ZOLK.Vec3RotateAxis({1, 0, 0}, {0, 0, 1}, math.pi / 2), {0, 1, 0})", "true"},
      {"ZOLK.Vec3RotateX({7, 1, 0}, 1)[1], math.type(ZOLK.Vec3RotateZ({1, 0, 7}, 1)[3])", "7, integer"},
      // Degrees become radians by ANG2RAD exactly.
      {"ZOLK.Vec3RotateZAxis({1, 0, 0}, 30)[2] == math.sin(30 * 0.017453292)", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

TEST_F(MatrixMath, DirectionsAsAngles) {
  ok(kHelpers);
  // The XY angle is brought into the range from 0 to 360: (1, -1) gives about -45 and gets 360
  // added. The angle between two vectors is signed instead: X to Y is positive, Y to X negative,
  // and the parallel and opposite pairs take the negative sign too, hence -0.0 and -180. A
  // direction straight up has a y angle of -90, because a positive y turn lowers +X.
  const Case cases[] = {
      {"ZOLK.Vec3XYAngleInDegree({0, 0, 0}), ZOLK.Vec3XYAngleInDegree({0, -1, 0})", "0, 270"},
      {"ZOLK.Vec3XYAngleInDegree({0, 2, 0}), ZOLK.Vec3XYAngleInDegree({-1, 0, 0})", "90, 180.0"},
      {"ZOLK.Vec3XYAngleInDegree({1, -1, 0}) == 360 + math.atan(-1) * 57.29578049", "true"},
      {"ZOLK.Vec3XYAngleInDegree({0.0001, 1, 0}) < 90", "true"},  // the zero test on x is exact
      {"ZOLK.Vec3AngleInDegree({1, 0, 0}, {0, 1, 0}) == math.acos(0) * 57.29578049", "true"},
      {"ZOLK.Vec3AngleInDegree({0, 1, 0}, {1, 0, 0}) == -math.acos(0) * 57.29578049", "true"},
      {"ZOLK.Vec3AngleInDegree({1, 0, 0}, {3, 0, 0}), ZOLK.Vec3AngleInDegree({1, 0, 0}, {-1, 0, 0})",
       "-0.0, -180.00000306908"},
      {"ZOLK.Vec3ToString(ZOLK.Vec3ConvertToAngle({0, 1, 0}))", "0 0 90"},
      {"ZOLK.Vec3ToString(ZOLK.Vec3ConvertToAngle({0, 0, 5})), ZOLK.Vec3ToString(ZOLK.Vec3ConvertToAngle({0, 0, -1}))",
       "0 -90 0, 0 90 0"},
      // x and z are the arctangent of -0 / 1 there, as in the same arithmetic written in script.
      {"ZOLK.Vec3ToString(ZOLK.Vec3ConvertToAngle({1, 0, 0}))", "-0 0 -0"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  // The rotation vector turns +X onto the direction.
  for (const char* d : {"{1, 2, 3}", "{-4, 1, -2}", "{0, -3, 1}", "{0.5, 0, -1}"}) {
    std::string expr = std::string("near(ZOLK.Mat16MultiplyVec3(ZOLK.Mat16FromRotationVector(ZOLK.Vec3ConvertToAngle(") +
                       d + ")), {1, 0, 0}), (ZOLK.Vec3Normalize(" + d + ")), 1e-5)";
    EXPECT_EQ(eval(expr), "true") << d;
  }
}

TEST_F(MatrixMath, BadArgumentsLogOneLineAndGiveNothing) {
  // Reading an absent field of this table raises an error, so the argument checks must turn a
  // throwing metamethod into a log line too.
  ok("hostile = setmetatable({}, { __index = function() error('boom') end })");
  const Case cases[] = {
      {"ZOLK.Mat16Multiply(nil, {})", "[log] ZOLK.Mat16Multiply - m1 or m2 is nil."},
      {"ZOLK.Mat16Multiply(ZOLK.Mat16Identity(), {1, 2, 3})",
       "[error] ZOLK.Mat16Multiply - m2 is not a matrix of 16 numbers."},
      {"ZOLK.Mat16Invert(hostile)", "[error] ZOLK.Mat16Invert - mat is not a matrix of 16 numbers."},
      {"ZOLK.Mat16MultiplyVec3(ZOLK.Mat16Identity(), {1, 2})",
       "[error] ZOLK.Mat16MultiplyVec3 - point is not a vector of three numbers."},
      {"ZOLK.Mat16FromQuaternion({0, 0, 1}, 'x')",
       "[error] ZOLK.Mat16FromQuaternion - angleInDegree is not a number."},
      {"ZOLK.Mat16FromRotationVector({1, 2})",
       "[error] ZOLK.Mat16FromRotationVector - rotationVectorInDegree is not a vector of three numbers."},
      {"ZOLK.Vec3RotateX({1, 2, 3})", "[error] ZOLK.Vec3RotateX - radian is not a number."},
      {"ZOLK.Vec3RotateYAxis({1, 2, 3}, {})", "[error] ZOLK.Vec3RotateYAxis - angleInDegree is not a number."},
      {"ZOLK.Vec3RotateAnyAxis({1, 2, 3}, nil, 5)",
       "[error] ZOLK.Vec3RotateAnyAxis - axis is not a vector of three numbers."},
      {"ZOLK.Vec3ConvertToAngle(hostile)", "[error] ZOLK.Vec3ConvertToAngle - vec is not a vector of three numbers."},
      {"ZOLK.Vec3GetRotationVectorFromRotationMatrix16({})",
       "[error] ZOLK.Vec3GetRotationVectorFromRotationMatrix16 - mat is not a matrix of 16 numbers."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(c.expr), "") << c.expr;
    EXPECT_EQ(log(), std::vector<std::string>{c.expected}) << c.expr;
  }
}

using AngleMath = State;

TEST_F(AngleMath, ScalarOperations) {
  // ATAN2 treats an x of 0.0005 as zero; a positive y then gives 90, and a negative or zero y
  // gives 270. ArrangeAngle keeps both ends of its range: 720 comes down to 360, -360 comes up to
  // 0. An angle of 1e300 has to return although taking 360 away does not change it, and NaN stays
  // NaN, the one value unequal to itself. Angle2Byte arranges first, so -180 becomes 180, and 180
  // * 255 / 360 = 127.5 is not rounded. ASIN clamps its input to -1..1.
  const Case cases[] = {
      {"ZOLK.ATAN2(0, 0), ZOLK.ATAN2(1, 0.0005), ZOLK.ATAN2(-1, -0.0005)", "270, 90, 270"},
      {"ZOLK.ATAN2(-1, -1), ZOLK.ATAN2(-1, -1) == math.atan(1) * 57.29578049 + 180", "225.00000076727, true"},
      {"ZOLK.ATAN2(-1, 1) == math.atan(-1) * 57.29578049 + 360, ZOLK.ATAN2(1, 1) == math.atan(1) * 57.29578049",
       "true, true"},
      {"ZOLK.ArrangeAngle(-10), ZOLK.ArrangeAngle(725), ZOLK.ArrangeAngle(-10.5)", "350, 5, 349.5"},
      {"ZOLK.ArrangeAngle(360), ZOLK.ArrangeAngle(720), ZOLK.ArrangeAngle(-360), ZOLK.ArrangeAngle(370)",
       "360, 360, 0, 10"},
      {"ZOLK.ArrangeAngle(190, -180, 180), ZOLK.ArrangeAngle(-10, false, false)", "-170, 350"},
      {"ZOLK.ArrangeAngle(1e300) ~= nil, ZOLK.ArrangeAngle(0/0) ~= ZOLK.ArrangeAngle(0/0)", "true, true"},
      {"ZOLK.Angle2Byte(180), ZOLK.Angle2Byte(-180), ZOLK.Byte2Angle(255), ZOLK.Byte2Angle(0)",
       "127.5, 127.5, 360.0, 0.0"},
      {"ZOLK.FloatEqual(0, 0.0009), ZOLK.FloatEqual(0, 0.001), ZOLK.FloatEqual(nil, 1), ZOLK.FloatEqual(1)",
       "true, false, false, false"},
      {"ZOLK.FloatEqual('1', 1), ZOLK.FloatEqual({}, {})", "true, false"},
      {"ZOLK.ASIN(2) == math.pi / 2, ZOLK.ASIN(-5) == -math.pi / 2, ZOLK.ASIN(0.5) == math.asin(0.5)",
       "true, true, true"},
      {"ZOLK.RadianToDegree(1), ZOLK.Degree2Radian(180), ZOLK.Degree2Radian(1)", "57.29578049, 3.14159256, 0.017453292"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
  EXPECT_TRUE(log().empty());
}

TEST_F(AngleMath, BadArgumentsLogOneLineAndGiveNothing) {
  const Case cases[] = {
      {"ZOLK.ATAN2('a', 1)", "[error] ZOLK.ATAN2 - y is not a number."},
      {"ZOLK.ATAN2(1)", "[error] ZOLK.ATAN2 - x is not a number."},
      {"ZOLK.ArrangeAngle()", "[error] ZOLK.ArrangeAngle - angle is not a number."},
      {"ZOLK.ArrangeAngle(5, 'low')", "[error] ZOLK.ArrangeAngle - minAngle is not a number."},
      {"ZOLK.Angle2Byte({})", "[error] ZOLK.Angle2Byte - angle is not a number."},
      {"ZOLK.ASIN()", "[error] ZOLK.ASIN - value is not a number."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(c.expr), "") << c.expr;
    EXPECT_EQ(log(), std::vector<std::string>{c.expected}) << c.expr;
  }
}

}  // namespace
}  // namespace zolk::test
