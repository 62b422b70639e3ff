// Matrix operations and builders of the maths library. Rows are _11 .. _44 (m[0] .. m[3]); a
// vector is transformed as v x M, so a builder's axes are its columns and its translation the
// fourth row.
#include <cmath>

#include "maths.h"

namespace quillon::platform::gfxutil {
namespace {

// A default Matrix is the identity, so the perspective builders start from here instead: they need
// 0 at _44 for w to come from z alone.
Matrix Zero() {
    Matrix m;
    for (auto& row : m.m) {
        for (float& e : row) e = 0;
    }
    return m;
}

// Calls operation(value, row, column) for each element and gathers the answers in a new matrix, so
// an operation may still read any element of its sources, as the transpose does.
template <typename Operation>
Matrix EachElement(const Matrix& a, Operation operation) {
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) r.m[i][j] = operation(a.m[i][j], i, j);
    }
    return r;
}

// A view matrix from its three axes and the eye.
Matrix View(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& eye) {
    // The axes are unit length and at right angles, so laying them out as columns inverts the
    // rotation, and the last row brings the eye to the origin. With the eye at (0, 0, -5) and
    // unturned axes that row is (0, 0, 5, 1), which puts the world's origin 5 ahead.
    Matrix m;
    m.m[0][0] = x.x; m.m[0][1] = y.x; m.m[0][2] = z.x; m.m[0][3] = 0;
    m.m[1][0] = x.y; m.m[1][1] = y.y; m.m[1][2] = z.y; m.m[1][3] = 0;
    m.m[2][0] = x.z; m.m[2][1] = y.z; m.m[2][2] = z.z; m.m[2][3] = 0;
    m.m[3][0] = -Dot(x, eye); m.m[3][1] = -Dot(y, eye); m.m[3][2] = -Dot(z, eye); m.m[3][3] = 1;
    return m;
}

// The 2 x 2 minors that the determinant and the inverse share.
struct Minors {
    // s0 to s5 come from the upper two rows and c0 to c5 from the lower two, both over the column
    // pairs 01, 02, 03, 12, 13, 23. The c members are declared downwards, and MinorsOf fills them
    // by position, so the order here must not change.
    float s0, s1, s2, s3, s4, s5, c5, c4, c3, c2, c1, c0;
};

Minors MinorsOf(const Matrix& matrix) {
    const auto& a = matrix.m;
    return {a[0][0] * a[1][1] - a[1][0] * a[0][1], a[0][0] * a[1][2] - a[1][0] * a[0][2],
            a[0][0] * a[1][3] - a[1][0] * a[0][3], a[0][1] * a[1][2] - a[1][1] * a[0][2],
            a[0][1] * a[1][3] - a[1][1] * a[0][3], a[0][2] * a[1][3] - a[1][2] * a[0][3],
            a[2][2] * a[3][3] - a[3][2] * a[2][3], a[2][1] * a[3][3] - a[3][1] * a[2][3],
            a[2][1] * a[3][2] - a[3][1] * a[2][2], a[2][0] * a[3][3] - a[3][0] * a[2][3],
            a[2][0] * a[3][2] - a[3][0] * a[2][2], a[2][0] * a[3][1] - a[3][0] * a[2][1]};
}

float DeterminantOf(const Minors& k) {
    // Expansion along the upper two rows: each s meets the c of the other two columns, so s0
    // (columns 0 and 1) goes with c5 (2 and 3). For the identity only s0 and c5 are not 0, which
    // gives 1.
    return k.s0 * k.c5 - k.s1 * k.c4 + k.s2 * k.c3 + k.s3 * k.c2 - k.s4 * k.c1 + k.s5 * k.c0;
}

}  // namespace

Matrix MatrixIdentity() { return Matrix{}; }

bool MatrixIsIdentity(const Matrix& m) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // A NaN compares unequal and gives false; -0 passes as 0.
            if (m.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
        }
    }
    return true;
}

Matrix MatrixAdd(const Matrix& a, const Matrix& b) {
    return EachElement(a, [&](float e, int i, int j) { return e + b.m[i][j]; });
}
Matrix MatrixSubtract(const Matrix& a, const Matrix& b) {
    return EachElement(a, [&](float e, int i, int j) { return e - b.m[i][j]; });
}
Matrix MatrixScale(const Matrix& m, float s) {
    return EachElement(m, [s](float e, int, int) { return e * s; });
}
// The single rounded reciprocal can differ in the last bit from dividing each element; an s of 0
// gives infinities, and NaN where the element is 0.
Matrix MatrixDivide(const Matrix& m, float s) { return MatrixScale(m, 1.0f / s); }

Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // With row vectors v x (a x b) equals (v x a) x b, so a acts first and b second.
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

Matrix MatrixTranspose(const Matrix& m) {
    return EachElement(m, [&](float, int i, int j) { return m.m[j][i]; });
}

float MatrixDeterminant(const Matrix& m) { return DeterminantOf(MinorsOf(m)); }

float MatrixInverse(const Matrix& matrix, Matrix* out) {
    Minors k = MinorsOf(matrix);
    float determinant = DeterminantOf(k);
    // Only an exact 0 stops here. A tiny determinant goes on and gives huge elements, and a NaN
    // goes on too and spreads into *out.
    if (determinant == 0) return determinant;
    const auto& a = matrix.m;
    float f = 1.0f / determinant;
    // Built aside, because out may point at the matrix that a still reads from.
    Matrix r;
    // Each element is a cofactor, transposed and divided by the determinant: the first two columns
    // use the c minors, the last two the s minors. For a diagonal of 2, 1, 1, 1 the determinant is
    // 2 and this element is 1 x 1 x 0.5 = 0.5.
    r.m[0][0] = (a[1][1] * k.c5 - a[1][2] * k.c4 + a[1][3] * k.c3) * f;
    r.m[0][1] = (-a[0][1] * k.c5 + a[0][2] * k.c4 - a[0][3] * k.c3) * f;
    r.m[0][2] = (a[3][1] * k.s5 - a[3][2] * k.s4 + a[3][3] * k.s3) * f;
    r.m[0][3] = (-a[2][1] * k.s5 + a[2][2] * k.s4 - a[2][3] * k.s3) * f;
    r.m[1][0] = (-a[1][0] * k.c5 + a[1][2] * k.c2 - a[1][3] * k.c1) * f;
    r.m[1][1] = (a[0][0] * k.c5 - a[0][2] * k.c2 + a[0][3] * k.c1) * f;
    r.m[1][2] = (-a[3][0] * k.s5 + a[3][2] * k.s2 - a[3][3] * k.s1) * f;
    r.m[1][3] = (a[2][0] * k.s5 - a[2][2] * k.s2 + a[2][3] * k.s1) * f;
    r.m[2][0] = (a[1][0] * k.c4 - a[1][1] * k.c2 + a[1][3] * k.c0) * f;
    r.m[2][1] = (-a[0][0] * k.c4 + a[0][1] * k.c2 - a[0][3] * k.c0) * f;
    r.m[2][2] = (a[3][0] * k.s4 - a[3][1] * k.s2 + a[3][3] * k.s0) * f;
    r.m[2][3] = (-a[2][0] * k.s4 + a[2][1] * k.s2 - a[2][3] * k.s0) * f;
    r.m[3][0] = (-a[1][0] * k.c3 + a[1][1] * k.c1 - a[1][2] * k.c0) * f;
    r.m[3][1] = (a[0][0] * k.c3 - a[0][1] * k.c1 + a[0][2] * k.c0) * f;
    r.m[3][2] = (-a[3][0] * k.s3 + a[3][1] * k.s1 - a[3][2] * k.s0) * f;
    r.m[3][3] = (a[2][0] * k.s3 - a[2][1] * k.s1 + a[2][2] * k.s0) * f;
    *out = r;
    return determinant;
}

Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    Vector3 z = Normalize(Subtract(at, eye));
    // When up lies exactly along the line of sight the cross product is zero and Normalize leaves
    // it so: the x and y columns become zero, not NaN. The y axis needs no normalising, being the
    // product of two unit vectors at right angles.
    Vector3 x = Normalize(Cross(up, z));
    return View(x, Cross(z, x), z, eye);
}

Matrix MatrixLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    // The axis points back from the target to the eye, so what is in view has a negative z.
    Vector3 z = Normalize(Subtract(eye, at));
    Vector3 x = Normalize(Cross(up, z));
    return View(x, Cross(z, x), z, eye);
}

Matrix MatrixPerspectiveLH(float width, float height, float nearZ, float farZ) {
    Matrix m = Zero();
    // width and height are measured on the near plane: x = width / 2 at z = nearZ gives nearZ, and
    // divided by w = nearZ that is 1.
    m.m[0][0] = 2 * nearZ / width;
    m.m[1][1] = 2 * nearZ / height;
    m.m[2][2] = farZ / (farZ - nearZ);
    // Copies the view's z into w for the later divide. With nearZ 1 and farZ 5 the depth terms are
    // 1.25 and -1.25: z = 1 gives 0 / 1 = 0 and z = 5 gives 5 / 5 = 1.
    m.m[2][3] = 1;
    m.m[3][2] = nearZ * farZ / (nearZ - farZ);
    return m;
}

Matrix MatrixPerspectiveRH(float width, float height, float nearZ, float farZ) {
    Matrix m = Zero();
    m.m[0][0] = 2 * nearZ / width;
    m.m[1][1] = 2 * nearZ / height;
    m.m[2][2] = farZ / (nearZ - farZ);
    // The depth factor and the w term both change sign against LH, as z is negative in view: with
    // 1 and 5, z = -5 gives (6.25 - 1.25) / 5 = 1.
    m.m[2][3] = -1;
    m.m[3][2] = nearZ * farZ / (nearZ - farZ);
    return m;
}

Matrix MatrixPerspectiveFovLH(float fieldOfView, float aspect, float nearZ, float farZ) {
    Matrix m = Zero();
    // The angle is the full vertical one in radians. A right angle gives a yScale of 1, and an
    // aspect of 2 then halves the x scale to 0.5.
    float yScale = 1.0f / std::tan(fieldOfView / 2);
    m.m[0][0] = yScale / aspect;
    m.m[1][1] = yScale;
    m.m[2][2] = farZ / (farZ - nearZ);
    m.m[2][3] = 1;
    m.m[3][2] = nearZ * farZ / (nearZ - farZ);
    return m;
}

Matrix MatrixPerspectiveFovRH(float fieldOfView, float aspect, float nearZ, float farZ) {
    Matrix m = Zero();
    float yScale = 1.0f / std::tan(fieldOfView / 2);
    m.m[0][0] = yScale / aspect;
    m.m[1][1] = yScale;
    m.m[2][2] = farZ / (nearZ - farZ);
    m.m[2][3] = -1;
    m.m[3][2] = nearZ * farZ / (nearZ - farZ);
    return m;
}

Matrix MatrixOrthoLH(float width, float height, float nearZ, float farZ) {
    // Starting from the identity keeps w at 1, so depth is linear: with nearZ 1 and farZ 5, z = 1
    // gives 0.25 - 0.25 = 0 and z = 5 gives 1.
    Matrix m;
    m.m[0][0] = 2 / width;
    m.m[1][1] = 2 / height;
    m.m[2][2] = 1 / (farZ - nearZ);
    m.m[3][2] = nearZ / (nearZ - farZ);
    return m;
}

Matrix MatrixOrthoRH(float width, float height, float nearZ, float farZ) {
    Matrix m;
    m.m[0][0] = 2 / width;
    m.m[1][1] = 2 / height;
    // Only this sign differs from LH, turning negative view depths into 0 to 1.
    m.m[2][2] = 1 / (nearZ - farZ);
    m.m[3][2] = nearZ / (nearZ - farZ);
    return m;
}

Matrix MatrixReflect(const Plane& plane) {
    Plane p = PlaneNormalize(plane);
    const float n[4] = {p.a, p.b, p.c, p.d};
    Matrix m;
    for (int i = 0; i < 4; ++i) {
        // Takes twice the signed distance along the normal from the point; the row i = 3 brings in
        // d. For the plane y = 1, that is (0, 1, 0, -1), _22 is -1 and _42 is 2, so y = 3 goes to
        // -1.
        for (int j = 0; j < 3; ++j) m.m[i][j] = -2 * n[j] * n[i] + (i == j ? 1.0f : 0.0f);
        m.m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return m;
}

Matrix MatrixRotationAxis(const Vector3& axis, float angle) {
    // The formula below needs a unit axis. A zero axis stays zero, which leaves just cos(angle) on
    // the diagonal.
    Vector3 v = Normalize(axis);
    float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Matrix m;
    m.m[0][0] = t * v.x * v.x + c;
    m.m[0][1] = t * v.x * v.y + s * v.z;
    m.m[0][2] = t * v.x * v.z - s * v.y;
    m.m[1][0] = t * v.x * v.y - s * v.z;
    m.m[1][1] = t * v.y * v.y + c;
    m.m[1][2] = t * v.y * v.z + s * v.x;
    m.m[2][0] = t * v.x * v.z + s * v.y;
    m.m[2][1] = t * v.y * v.z - s * v.x;
    m.m[2][2] = t * v.z * v.z + c;
    return m;
}

Matrix MatrixRotationX(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix m;
    // The sine's signs suit row vectors: a quarter turn takes +y to +z.
    m.m[1][1] = c; m.m[1][2] = s;
    m.m[2][1] = -s; m.m[2][2] = c;
    return m;
}

Matrix MatrixRotationY(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix m;
    // The minus sits in the upper row here, unlike in the other two: a quarter turn takes +z to
    // +x.
    m.m[0][0] = c; m.m[0][2] = -s;
    m.m[2][0] = s; m.m[2][2] = c;
    return m;
}

Matrix MatrixRotationZ(float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    Matrix m;
    // A quarter turn takes +x to +y.
    m.m[0][0] = c; m.m[0][1] = s;
    m.m[1][0] = -s; m.m[1][1] = c;
    return m;
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
    // The leftmost factor meets the row vector first, so the order of the factors is the order of
    // the turns.
    return MatrixMultiply(MatrixMultiply(MatrixRotationZ(roll), MatrixRotationX(pitch)), MatrixRotationY(yaw));
}

Matrix MatrixRotationQuaternion(const Quaternion& q) {
    Matrix m;
    // Expects a unit quaternion and does not normalise it; another length gives no pure rotation.
    // With z = w = 0.7071 this element is 0 and _12 is 1, the same quarter turn as MatrixRotationZ
    // gives.
    m.m[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
    m.m[0][1] = 2 * (q.x * q.y + q.z * q.w);
    m.m[0][2] = 2 * (q.x * q.z - q.y * q.w);
    m.m[1][0] = 2 * (q.x * q.y - q.z * q.w);
    m.m[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
    m.m[1][2] = 2 * (q.y * q.z + q.x * q.w);
    m.m[2][0] = 2 * (q.x * q.z + q.y * q.w);
    m.m[2][1] = 2 * (q.y * q.z - q.x * q.w);
    m.m[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
    return m;
}

Matrix MatrixScaling(float x, float y, float z) {
    Matrix m;
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
    return m;
}

Matrix MatrixTranslation(float x, float y, float z) {
    Matrix m;
    // The fourth row is multiplied by w, so points (w = 1) move and directions (w = 0) do not.
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

}  // namespace quillon::platform::gfxutil
