// Row-vector maths for 3D: vectors of two to four components, the device's 4 x 4 matrix (rows
// _11 to _44, a vector transformed as v x M), planes and quaternions. Left- and right-handed
// builders follow the platform's conventions: depth 0 to 1, the eye looking along +z (LH) or
// -z (RH). Results are float arithmetic as written: infinities and NaNs pass through.
#pragma once

#include "platform/gfx/gfx.h"

namespace quillon::platform::gfxutil {

struct Vector2 {
    float x = 0, y = 0;
};
struct Vector3 {
    float x = 0, y = 0, z = 0;
};
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
};
struct Plane {
    float a = 0, b = 0, c = 0, d = 0;
};
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
};
using Matrix = gfx::Matrix;

// Vectors, component-wise.
Vector2 Add(const Vector2& a, const Vector2& b);
Vector3 Add(const Vector3& a, const Vector3& b);
Vector4 Add(const Vector4& a, const Vector4& b);
Vector2 Subtract(const Vector2& a, const Vector2& b);
Vector3 Subtract(const Vector3& a, const Vector3& b);
Vector4 Subtract(const Vector4& a, const Vector4& b);
Vector2 Scale(const Vector2& v, float s);
Vector3 Scale(const Vector3& v, float s);
Vector4 Scale(const Vector4& v, float s);
// Every component times the reciprocal of s, the reciprocal rounded to a float first.
Vector2 Divide(const Vector2& v, float s);
Vector3 Divide(const Vector3& v, float s);
Vector4 Divide(const Vector4& v, float s);
Vector2 Maximize(const Vector2& a, const Vector2& b);
Vector3 Maximize(const Vector3& a, const Vector3& b);
Vector4 Maximize(const Vector4& a, const Vector4& b);
Vector2 Minimize(const Vector2& a, const Vector2& b);
Vector3 Minimize(const Vector3& a, const Vector3& b);
Vector4 Minimize(const Vector4& a, const Vector4& b);

float Dot(const Vector2& a, const Vector2& b);
float Dot(const Vector3& a, const Vector3& b);
float Dot(const Vector4& a, const Vector4& b);
float Length(const Vector2& v);
float Length(const Vector3& v);
float Length(const Vector4& v);
float LengthSquared(const Vector2& v);
float LengthSquared(const Vector3& v);
float LengthSquared(const Vector4& v);
float Ccw(const Vector2& a, const Vector2& b);  // a.x b.y - a.y b.x
Vector3 Cross(const Vector3& a, const Vector3& b);
// The unit vector; a zero vector stays zero.
Vector2 Normalize(const Vector2& v);
Vector3 Normalize(const Vector3& v);
Vector4 Normalize(const Vector4& v);

// a + s (b - a).
Vector2 Lerp(const Vector2& a, const Vector2& b, float s);
Vector3 Lerp(const Vector3& a, const Vector3& b, float s);
Vector4 Lerp(const Vector4& a, const Vector4& b, float s);
// a + f (b - a) + g (c - a).
Vector2 BaryCentric(const Vector2& a, const Vector2& b, const Vector2& c, float f, float g);
Vector3 BaryCentric(const Vector3& a, const Vector3& b, const Vector3& c, float f, float g);
Vector4 BaryCentric(const Vector4& a, const Vector4& b, const Vector4& c, float f, float g);
// The Catmull-Rom spline from b (s = 0) to c (s = 1), with a and d outside.
Vector2 CatmullRom(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d, float s);
Vector3 CatmullRom(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, float s);
Vector4 CatmullRom(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d, float s);
// The Hermite spline from position p0 with tangent t0 to position p1 with tangent t1.
Vector2 Hermite(const Vector2& p0, const Vector2& t0, const Vector2& p1, const Vector2& t1, float s);
Vector3 Hermite(const Vector3& p0, const Vector3& t0, const Vector3& p1, const Vector3& t1, float s);
Vector4 Hermite(const Vector4& p0, const Vector4& t0, const Vector4& p1, const Vector4& t1, float s);

// Transforms: (x, y, 0, 1) and (x, y, z, 1) times M divided by the resulting w; normals with
// w = 0; four components as they are.
Vector2 TransformCoord(const Vector2& v, const Matrix& m);
Vector3 TransformCoord(const Vector3& v, const Matrix& m);
Vector2 TransformNormal(const Vector2& v, const Matrix& m);
Vector3 TransformNormal(const Vector3& v, const Matrix& m);
Vector4 Transform(const Vector4& v, const Matrix& m);
// Object space to the viewport: v x world x view x projection with the divide, then
// X + (1 + x) W / 2, Y + (1 - y) H / 2, minZ + z (maxZ - minZ).
Vector3 Project(const Vector3& v, const gfx::Viewport& viewport, const Matrix& projection, const Matrix& view,
                const Matrix& world);

// Matrices.
Matrix MatrixIdentity();
bool MatrixIsIdentity(const Matrix& m);  // exactly
Matrix MatrixAdd(const Matrix& a, const Matrix& b);
Matrix MatrixSubtract(const Matrix& a, const Matrix& b);
Matrix MatrixScale(const Matrix& m, float s);   // every element times s
Matrix MatrixDivide(const Matrix& m, float s);  // every element times the float reciprocal of s
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
Matrix MatrixTranspose(const Matrix& m);
// The inverse into *out and the determinant; *out is left as it was when the determinant is
// exactly 0.
float MatrixInverse(const Matrix& m, Matrix* out);
float MatrixDeterminant(const Matrix& m);

Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
Matrix MatrixLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up);
Matrix MatrixPerspectiveLH(float width, float height, float nearZ, float farZ);
Matrix MatrixPerspectiveRH(float width, float height, float nearZ, float farZ);
Matrix MatrixPerspectiveFovLH(float fieldOfView, float aspect, float nearZ, float farZ);
Matrix MatrixPerspectiveFovRH(float fieldOfView, float aspect, float nearZ, float farZ);
Matrix MatrixOrthoLH(float width, float height, float nearZ, float farZ);
Matrix MatrixOrthoRH(float width, float height, float nearZ, float farZ);
// The reflection in the plane, normalised first (a zero normal gives the identity).
Matrix MatrixReflect(const Plane& plane);
Matrix MatrixRotationAxis(const Vector3& axis, float angle);  // the axis is normalised
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
// Roll about z first, then pitch about x, then yaw about y.
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
Matrix MatrixRotationQuaternion(const Quaternion& q);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixTranslation(float x, float y, float z);

// Planes and quaternions.
Plane PlaneFromPointNormal(const Vector3& point, const Vector3& normal);
// All four coefficients divided by the normal's length; a zero normal gives a zero plane.
Plane PlaneNormalize(const Plane& plane);
float PlaneDotCoord(const Plane& plane, const Vector3& v);
Quaternion QuaternionNormalize(const Quaternion& q);
// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc.
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);

}  // namespace quillon::platform::gfxutil
