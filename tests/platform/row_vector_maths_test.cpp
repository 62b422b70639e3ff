// The maths library's operations that no vector command reaches: planes, quaternions and
// their rotations, against values known by construction.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfxutil/maths.h"

namespace {

using namespace quillon::platform::gfxutil;

void ExpectNear(const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-6) << i << "," << j;
    }
}

TEST(RowVectorMaths, PlanesFromAPointAndANormal) {
    Plane p = PlaneFromPointNormal({1, 2, 3}, {0, 2, 0});
    EXPECT_EQ(p.a, 0.0f);
    EXPECT_EQ(p.b, 2.0f);
    EXPECT_EQ(p.d, -4.0f);
    Plane unit = PlaneNormalize(p);
    EXPECT_EQ(unit.b, 1.0f);
    EXPECT_EQ(unit.d, -2.0f);
    EXPECT_EQ(PlaneDotCoord(unit, {5, 7, -1}), 5.0f);  // 7 above the plane y = 2
    Plane zero = PlaneNormalize({0, 0, 0, 3});
    EXPECT_EQ(zero.d, 0.0f);
}

TEST(RowVectorMaths, QuaternionsRotateAsTheRotationMatrices) {
    const float pi = 3.14159265358979f;
    // A quarter turn about y: (0, sin(pi / 4), 0, cos(pi / 4)).
    Quaternion quarterY{0, std::sin(pi / 4), 0, std::cos(pi / 4)};
    ExpectNear(MatrixRotationQuaternion(quarterY), MatrixRotationY(pi / 2));
    Quaternion turnZ{0, 0, std::sin(0.35f), std::cos(0.35f)};
    ExpectNear(MatrixRotationQuaternion(turnZ), MatrixRotationZ(0.7f));
    // Halfway from no turn to a quarter turn about z is an eighth of a turn.
    Quaternion none{0, 0, 0, 1}, quarterZ{0, 0, std::sin(pi / 4), std::cos(pi / 4)};
    Quaternion half = QuaternionSlerp(none, quarterZ, 0.5f);
    EXPECT_NEAR(half.z, std::sin(pi / 8), 1e-6);
    EXPECT_NEAR(half.w, std::cos(pi / 8), 1e-6);
    // The shorter arc: the negated quaternion is the same rotation.
    Quaternion negated{0, 0, -quarterZ.z, -quarterZ.w};
    Quaternion shorter = QuaternionSlerp(none, negated, 0.5f);
    ExpectNear(MatrixRotationQuaternion(shorter), MatrixRotationZ(pi / 4));
    Quaternion end = QuaternionSlerp(none, quarterZ, 1.0f);
    EXPECT_NEAR(end.z, quarterZ.z, 1e-6);
    EXPECT_NEAR(QuaternionNormalize({0, 0, 3, 4}).z, 0.6f, 1e-7);
}

}  // namespace
