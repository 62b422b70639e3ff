// Vector operations of the maths library, written as float arithmetic component by component.
#include <algorithm>
#include <cmath>

#include "maths.h"

namespace quillon::platform::gfxutil {
namespace {

// fmax and fmin would pass a NaN over for the other operand; comparisons keep the first
// operand unless the second is strictly larger (or smaller).
float Larger(float a, float b) { return a > b ? a : b; }
// The second operand comes back whenever the comparison fails, ties and NaN included: Smaller(NaN,
// 1) gives 1, while Smaller(1, NaN) gives NaN. Operand order therefore matters to Minimize.
float Smaller(float a, float b) { return a < b ? a : b; }

}  // namespace

Vector2 Add(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
Vector3 Add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector4 Add(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vector2 Subtract(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }
Vector3 Subtract(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector4 Subtract(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
Vector2 Scale(const Vector2& v, float s) { return {v.x * s, v.y * s}; }
Vector3 Scale(const Vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
Vector4 Scale(const Vector4& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
// Multiplies by the reciprocal, so the last bit can differ from a direct division. A zero s is not
// checked: the reciprocal becomes infinite, and {0, 2} turns into {NaN, infinity}.
Vector2 Divide(const Vector2& v, float s) { return Scale(v, 1.0f / s); }
Vector3 Divide(const Vector3& v, float s) { return Scale(v, 1.0f / s); }
Vector4 Divide(const Vector4& v, float s) { return Scale(v, 1.0f / s); }
// Each component is chosen on its own, so the result may equal neither input: {1, 5} and {3, 2}
// give {3, 5}.
Vector2 Maximize(const Vector2& a, const Vector2& b) { return {Larger(a.x, b.x), Larger(a.y, b.y)}; }
Vector3 Maximize(const Vector3& a, const Vector3& b) { return {Larger(a.x, b.x), Larger(a.y, b.y), Larger(a.z, b.z)}; }
Vector4 Maximize(const Vector4& a, const Vector4& b) {
    return {Larger(a.x, b.x), Larger(a.y, b.y), Larger(a.z, b.z), Larger(a.w, b.w)};
}
Vector2 Minimize(const Vector2& a, const Vector2& b) { return {Smaller(a.x, b.x), Smaller(a.y, b.y)}; }
Vector3 Minimize(const Vector3& a, const Vector3& b) { return {Smaller(a.x, b.x), Smaller(a.y, b.y), Smaller(a.z, b.z)}; }
Vector4 Minimize(const Vector4& a, const Vector4& b) {
    return {Smaller(a.x, b.x), Smaller(a.y, b.y), Smaller(a.z, b.z), Smaller(a.w, b.w)};
}

float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float LengthSquared(const Vector2& v) { return Dot(v, v); }
float LengthSquared(const Vector3& v) { return Dot(v, v); }
float LengthSquared(const Vector4& v) { return Dot(v, v); }
// The squares are formed in float, so components beyond about 1.8e19 overflow to an infinite
// length, and ones around 1e-23 or smaller underflow to 0, which Normalize then treats as a zero
// vector.
float Length(const Vector2& v) { return std::sqrt(LengthSquared(v)); }
float Length(const Vector3& v) { return std::sqrt(LengthSquared(v)); }
float Length(const Vector4& v) { return std::sqrt(LengthSquared(v)); }
// The z component of the cross product of a and b laid in the xy plane. {1, 0} and {0, 1} give 1,
// swapping them gives -1, and parallel vectors give 0.
float Ccw(const Vector2& a, const Vector2& b) { return a.x * b.y - a.y * b.x; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector2 Normalize(const Vector2& v) {
    float length = Length(v);
    // The exact test for 0 avoids 0/0, which would fill the result with NaN. Otherwise {3, 4} has
    // length 5 and becomes {0.6, 0.8}.
    return length == 0 ? Vector2{} : Vector2{v.x / length, v.y / length};
}
Vector3 Normalize(const Vector3& v) {
    float length = Length(v);
    return length == 0 ? Vector3{} : Vector3{v.x / length, v.y / length, v.z / length};
}
Vector4 Normalize(const Vector4& v) {
    float length = Length(v);
    // w counts towards the length like the other components, so this is not a perspective divide:
    // {0, 0, 0, 2} becomes {0, 0, 0, 1}.
    return length == 0 ? Vector4{} : Vector4{v.x / length, v.y / length, v.z / length, v.w / length};
}

Vector2 Lerp(const Vector2& a, const Vector2& b, float s) { return Add(a, Scale(Subtract(b, a), s)); }
Vector3 Lerp(const Vector3& a, const Vector3& b, float s) { return Add(a, Scale(Subtract(b, a), s)); }
Vector4 Lerp(const Vector4& a, const Vector4& b, float s) { return Add(a, Scale(Subtract(b, a), s)); }

template <typename V>
V BaryCentricOf(const V& a, const V& b, const V& c, float f, float g) {
    // The weights are 1 - f - g for a, f for b and g for c, so f = 1, g = 0 lands on b. The point
    // stays within the triangle while f and g are not negative and f + g is at most 1.
    return Add(Add(a, Scale(Subtract(b, a), f)), Scale(Subtract(c, a), g));
}
Vector2 BaryCentric(const Vector2& a, const Vector2& b, const Vector2& c, float f, float g) {
    return BaryCentricOf(a, b, c, f, g);
}
Vector3 BaryCentric(const Vector3& a, const Vector3& b, const Vector3& c, float f, float g) {
    return BaryCentricOf(a, b, c, f, g);
}
Vector4 BaryCentric(const Vector4& a, const Vector4& b, const Vector4& c, float f, float g) {
    return BaryCentricOf(a, b, c, f, g);
}

// 0.5 (2 b + (c - a) s + (2 a - 5 b + 4 c - d) s^2 + (3 b - a - 3 c + d) s^3).
template <typename V>
V CatmullRomOf(const V& a, const V& b, const V& c, const V& d, float s) {
    float s2 = s * s, s3 = s2 * s;
    // The curve runs from b at s = 0 to c at s = 1; a and d merely shape its slope at those ends.
    // For 0, 1, 2, 3 and s = 0.5, r goes from 2 to 3, the square and cube terms cancel, and the
    // final halving gives 1.5.
    V r = Scale(b, 2.0f);
    r = Add(r, Scale(Subtract(c, a), s));
    r = Add(r, Scale(Subtract(Add(Scale(a, 2.0f), Scale(c, 4.0f)), Add(Scale(b, 5.0f), d)), s2));
    r = Add(r, Scale(Subtract(Add(Scale(b, 3.0f), d), Add(a, Scale(c, 3.0f))), s3));
    return Scale(r, 0.5f);
}
Vector2 CatmullRom(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d, float s) {
    return CatmullRomOf(a, b, c, d, s);
}
Vector3 CatmullRom(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, float s) {
    return CatmullRomOf(a, b, c, d, s);
}
Vector4 CatmullRom(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d, float s) {
    return CatmullRomOf(a, b, c, d, s);
}

// h1 p0 + h2 t0 + h3 p1 + h4 t1 with the Hermite basis functions of s.
template <typename V>
V HermiteOf(const V& p0, const V& t0, const V& p1, const V& t1, float s) {
    float s2 = s * s, s3 = s2 * s;
    // At s = 0 just h1 is 1 and the rest are 0; at s = 1 the same holds for h3, so the curve meets
    // p0 and p1 exactly. At s = 0.5 the weights are 0.5, 0.125, 0.5 and -0.125.
    float h1 = 2 * s3 - 3 * s2 + 1, h2 = s3 - 2 * s2 + s, h3 = -2 * s3 + 3 * s2, h4 = s3 - s2;
    return Add(Add(Scale(p0, h1), Scale(t0, h2)), Add(Scale(p1, h3), Scale(t1, h4)));
}
Vector2 Hermite(const Vector2& p0, const Vector2& t0, const Vector2& p1, const Vector2& t1, float s) {
    return HermiteOf(p0, t0, p1, t1, s);
}
Vector3 Hermite(const Vector3& p0, const Vector3& t0, const Vector3& p1, const Vector3& t1, float s) {
    return HermiteOf(p0, t0, p1, t1, s);
}
Vector4 Hermite(const Vector4& p0, const Vector4& t0, const Vector4& p1, const Vector4& t1, float s) {
    return HermiteOf(p0, t0, p1, t1, s);
}

Vector4 Transform(const Vector4& v, const Matrix& m) {
    const auto& e = m.m;
    // v is a row vector on the left of the matrix, so translation sits in row 3 and, in a product
    // of matrices, the leftmost one applies first.
    return {v.x * e[0][0] + v.y * e[1][0] + v.z * e[2][0] + v.w * e[3][0],
            v.x * e[0][1] + v.y * e[1][1] + v.z * e[2][1] + v.w * e[3][1],
            v.x * e[0][2] + v.y * e[1][2] + v.z * e[2][2] + v.w * e[3][2],
            v.x * e[0][3] + v.y * e[1][3] + v.z * e[2][3] + v.w * e[3][3]};
}
Vector2 TransformCoord(const Vector2& v, const Matrix& m) {
    // w = 1 lets row 3 translate the point. The division by the resulting w does the perspective
    // step; a w of 0 is not caught and yields infinities or NaN.
    Vector4 r = Transform({v.x, v.y, 0, 1}, m);
    return {r.x / r.w, r.y / r.w};
}
Vector3 TransformCoord(const Vector3& v, const Matrix& m) {
    Vector4 r = Transform({v.x, v.y, v.z, 1}, m);
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}
Vector2 TransformNormal(const Vector2& v, const Matrix& m) {
    // w = 0 drops the translation row, and there is no divide. The result is not renormalised, so
    // a scaling matrix changes its length.
    Vector4 r = Transform({v.x, v.y, 0, 0}, m);
    return {r.x, r.y};
}
Vector3 TransformNormal(const Vector3& v, const Matrix& m) {
    Vector4 r = Transform({v.x, v.y, v.z, 0}, m);
    return {r.x, r.y, r.z};
}

Vector3 Project(const Vector3& v, const gfx::Viewport& viewport, const Matrix& projection, const Matrix& view,
                const Matrix& world) {
    // Row vectors need the order world, view, projection. TransformCoord has already divided by w,
    // so clip holds normalised coordinates.
    Vector3 clip = TransformCoord(v, MatrixMultiply(MatrixMultiply(world, view), projection));
    float w = static_cast<float>(viewport.width), h = static_cast<float>(viewport.height);
    // y is flipped because screen rows grow downwards. In a 640x480 viewport at the origin, clip
    // (0, 0) maps to (320, 240) and clip y = 1 to row 0; z from 0 to 1 spreads over minZ to maxZ.
    return {static_cast<float>(viewport.x) + (1 + clip.x) * w / 2, static_cast<float>(viewport.y) + (1 - clip.y) * h / 2,
            viewport.minZ + clip.z * (viewport.maxZ - viewport.minZ)};
}

Plane PlaneFromPointNormal(const Vector3& point, const Vector3& normal) {
    // This d makes PlaneDotCoord return 0 at the point itself: point {0, 5, 0} with normal {0, 1,
    // 0} gives d = -5, and {0, 7, 0} then evaluates to 2.
    return {normal.x, normal.y, normal.z, -Dot(point, normal)};
}

Plane PlaneNormalize(const Plane& p) {
    // d stays out of the length but is divided by it too, which keeps the plane in place: {0, 2,
    // 0, -10} becomes {0, 1, 0, -5}.
    float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (length == 0) return {0, 0, 0, 0};
    return {p.a / length, p.b / length, p.c / length, p.d / length};
}

float PlaneDotCoord(const Plane& p, const Vector3& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

Quaternion QuaternionNormalize(const Quaternion& q) {
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length == 0) return {0, 0, 0, 0};
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t) {
    float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float sign = 1;
    // q and -q stand for the same rotation, so a negative cosine means the shorter arc leads to
    // -b. The sign is kept for b's weight, and at t = 1 the result is then -b.
    if (cosine < 0) {
        cosine = -cosine;
        sign = -1;
    }
    float wa = 1 - t, wb = t;
    // Nearly the same rotation: the straight line is as good and avoids dividing by ~0.
    if (1 - cosine > 1e-6f) {
        float angle = std::acos(std::min(cosine, 1.0f)), sine = std::sin(angle);
        // Weights for constant angular speed, given unit inputs. With cosine 0 and t = 0.5 the
        // angle is a quarter turn and both weights are about 0.707.
        wa = std::sin((1 - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    wb *= sign;
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

}  // namespace quillon::platform::gfxutil
