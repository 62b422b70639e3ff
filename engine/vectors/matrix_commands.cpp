// The matrix commands: arithmetic, products, the inverse and transpose, the builders, and the
// copies of the camera's matrices.
#include <cstring>

#include "quillon/vectors.h"
#include "vectors_module.h"

namespace quillon::vectors {
namespace {

namespace maths = platform::gfxutil;

// n = the matrix built (the previous content is replaced).
template <typename Build>
void Built(const char* command, std::int32_t n, Build build) {
    // One slot for each operand listed in the Resolve call, in the same order. The build function
    // runs only once the matrix has been resolved, so a failed call stores nothing.
    float* c[1];
    if (Resolve(command, {{n, kMatrix, "matrix"}}, c)) Store(c[0], build());
}

// n = operation(n)
template <typename Operation>
void InPlace(const char* command, std::int32_t n, Operation operation) {
    float* c[1];
    // The operation returns a whole new matrix before Store writes it, so reading from and writing
    // to the same matrix is sound.
    if (Resolve(command, {{n, kMatrix, "matrix"}}, c)) Store(c[0], operation(AsMatrix(c[0])));
}

// The shared path for result = operation(a, b). The result is computed in full before it is
// stored, so result may be the same number as a or b: AddMatrix(1, 1, 2) adds matrix 2 to matrix
// 1. If any of the three numbers fails to resolve, nothing is written.
template <typename Operation>
void Binary(const char* command, std::int32_t result, std::int32_t a, std::int32_t b, Operation operation) {
    float* c[3];
    if (!Resolve(command, {{result, kMatrix, "result matrix"}, {a, kMatrix, "matrix a"}, {b, kMatrix, "matrix b"}}, c)) {
        return;
    }
    Store(c[0], operation(AsMatrix(c[1]), AsMatrix(c[2])));
}

// The form for one source and a separate result; both numbers may name the same matrix, for the
// same reason as in Binary.
template <typename Operation>
void FromSource(const char* command, std::int32_t result, std::int32_t source, Operation operation) {
    float* c[2];
    if (!Resolve(command, {{result, kMatrix, "result matrix"}, {source, kMatrix, "source matrix"}}, c)) return;
    Store(c[0], operation(AsMatrix(c[1])));
}

// Compares the sixteen elements exactly, with no tolerance, so matrices that differ only by
// rounding are unequal. A NaN element makes a matrix unequal even to itself, while 0 and -0 count
// as equal.
std::int32_t Equal(const char* command, std::int32_t a, std::int32_t b, bool wantEqual) {
    float* c[2];
    // A failed resolve gives 0 whichever answer was wanted, so 0 from IsNotEqualMatrix does not
    // prove that the matrices are equal.
    if (!Resolve(command, {{a, kMatrix, "matrix a"}, {b, kMatrix, "matrix b"}}, c)) return 0;
    bool equal = true;
    for (int i = 0; i < 16; ++i) equal = equal && c[0][i] == c[1][i];
    // Comparing the two flags serves both commands: for unequal matrices, wantEqual false gives 1
    // and wantEqual true gives 0.
    return equal == wantEqual ? 1 : 0;
}

// Shared by both handed versions, with leftHanded choosing the builder. The result must be a
// matrix and the other three operands must be three-component vectors, so the numbers are resolved
// with mixed kinds.
void LookAt(const char* command, bool leftHanded, std::int32_t result, std::int32_t eye, std::int32_t at,
            std::int32_t up) {
    float* c[4];
    if (!Resolve(command,
                 {{result, kMatrix, "result matrix"}, {eye, kVector3, "eye vector"}, {at, kVector3, "at vector"},
                  {up, kVector3, "up vector"}},
                 c)) {
        return;
    }
    // The slots follow the order of the list above: c[0] is the result, then eye, at and up.
    maths::Vector3 e = AsVector3(c[1]), a = AsVector3(c[2]), u = AsVector3(c[3]);
    Store(c[0], leftHanded ? maths::MatrixLookAtLH(e, a, u) : maths::MatrixLookAtRH(e, a, u));
}

// The camera module's matrix, or the identity while there is none.
void CameraCopy(const char* command, std::int32_t n, CameraMatrixSource source) {
    // The matrix is resolved first, so the source function is called only with a destination that
    // exists.
    float* c[1];
    if (!Resolve(command, {{n, kMatrix, "matrix"}}, c)) return;
    if (source) {
        // The source writes its elements straight into the matrix's own storage, without going
        // through Store.
        source(c[0]);
    } else {
        Store(c[0], maths::MatrixIdentity());
    }
}

}  // namespace
}  // namespace quillon::vectors

using namespace quillon::vectors;
namespace maths = quillon::platform::gfxutil;
using maths::Matrix;

void AddMatrix(std::int32_t result, std::int32_t a, std::int32_t b) {
    Binary("AddMatrix", result, a, b, [](const Matrix& x, const Matrix& y) { return maths::MatrixAdd(x, y); });
}
void SubtractMatrix(std::int32_t result, std::int32_t a, std::int32_t b) {
    Binary("SubtractMatrix", result, a, b, [](const Matrix& x, const Matrix& y) { return maths::MatrixSubtract(x, y); });
}
void MultiplyMatrix(std::int32_t result, std::int32_t a, std::int32_t b) {
    // The order of the operands matters, as a matrix product is not commutative: exchanging a and
    // b generally gives a different matrix.
    Binary("MultiplyMatrix", result, a, b, [](const Matrix& x, const Matrix& y) { return maths::MatrixMultiply(x, y); });
}
// This overload scales every element of matrix n in place. The argument count tells it apart from
// the product: two arguments scale, three multiply matrices.
void MultiplyMatrix(std::int32_t n, float s) {
    InPlace("MultiplyMatrix", n, [s](const Matrix& m) { return maths::MatrixScale(m, s); });
}
void DivideMatrix(std::int32_t n, float s) {
    InPlace("DivideMatrix", n, [s](const Matrix& m) { return maths::MatrixDivide(m, s); });
}
std::int32_t IsEqualMatrix(std::int32_t a, std::int32_t b) { return Equal("IsEqualMatrix", a, b, true); }
std::int32_t IsNotEqualMatrix(std::int32_t a, std::int32_t b) { return Equal("IsNotEqualMatrix", a, b, false); }

// Built needs no earlier content, so this also serves to reset a matrix before use.
void SetIdentityMatrix(std::int32_t n) { Built("SetIdentityMatrix", n, [] { return maths::MatrixIdentity(); }); }

std::int32_t IsIdentityMatrix(std::int32_t n) {
    float* c[1];
    // An unresolved number answers 0, the same as a matrix that is not the identity.
    if (!Resolve("IsIdentityMatrix", {{n, kMatrix, "matrix"}}, c)) return 0;
    return maths::MatrixIsIdentity(AsMatrix(c[0])) ? 1 : 0;
}

float InverseMatrix(std::int32_t result, std::int32_t source) {
    float* c[2];
    // The 0 returned here cannot be told apart from a zero determinant, so a caller that sees 0
    // knows only that no inverse was stored.
    if (!Resolve("InverseMatrix", {{result, kMatrix, "result matrix"}, {source, kMatrix, "source matrix"}}, c)) return 0;
    Matrix inverse = AsMatrix(c[0]);  // kept as it is when there is no inverse
    float determinant = maths::MatrixInverse(AsMatrix(c[1]), &inverse);
    // Stored in either case: without an inverse this writes the result's own earlier values back.
    // The source has already been read, so a matrix can be inverted onto itself.
    Store(c[0], inverse);
    return determinant;
}

void TransposeMatrix(std::int32_t result, std::int32_t source) {
    // The transpose is complete before it is stored, so a matrix can be transposed onto itself
    // without elements overwriting each other.
    FromSource("TransposeMatrix", result, source, [](const Matrix& m) { return maths::MatrixTranspose(m); });
}

void BuildLookAtRHMatrix(std::int32_t result, std::int32_t eye, std::int32_t at, std::int32_t up) {
    LookAt("BuildLookAtRHMatrix", false, result, eye, at, up);
}
void BuildLookAtLHMatrix(std::int32_t result, std::int32_t eye, std::int32_t at, std::int32_t up) {
    LookAt("BuildLookAtLHMatrix", true, result, eye, at, up);
}
void BuildOrthoRHMatrix(std::int32_t n, float width, float height, float nearZ, float farZ) {
    // The lambda captures the four numbers by value and runs inside Built, after the matrix number
    // has been resolved. The builders below follow the same pattern.
    Built("BuildOrthoRHMatrix", n, [=] { return maths::MatrixOrthoRH(width, height, nearZ, farZ); });
}
void BuildOrthoLHMatrix(std::int32_t n, float width, float height, float nearZ, float farZ) {
    Built("BuildOrthoLHMatrix", n, [=] { return maths::MatrixOrthoLH(width, height, nearZ, farZ); });
}
void BuildPerspectiveRHMatrix(std::int32_t n, float width, float height, float nearZ, float farZ) {
    Built("BuildPerspectiveRHMatrix", n, [=] { return maths::MatrixPerspectiveRH(width, height, nearZ, farZ); });
}
void BuildPerspectiveLHMatrix(std::int32_t n, float width, float height, float nearZ, float farZ) {
    Built("BuildPerspectiveLHMatrix", n, [=] { return maths::MatrixPerspectiveLH(width, height, nearZ, farZ); });
}
// Takes a field of view and an aspect ratio where BuildPerspectiveRHMatrix takes a width and a
// height; the two are separate builders and their arguments are not interchangeable.
void BuildPerspectiveFovRHMatrix(std::int32_t n, float fieldOfView, float aspect, float nearZ, float farZ) {
    Built("BuildPerspectiveFovRHMatrix", n, [=] { return maths::MatrixPerspectiveFovRH(fieldOfView, aspect, nearZ, farZ); });
}
void BuildPerspectiveFovLHMatrix(std::int32_t n, float fieldOfView, float aspect, float nearZ, float farZ) {
    Built("BuildPerspectiveFovLHMatrix", n, [=] { return maths::MatrixPerspectiveFovLH(fieldOfView, aspect, nearZ, farZ); });
}
void BuildReflectionMatrix(std::int32_t n, float a, float b, float c, float d) {
    Built("BuildReflectionMatrix", n, [=] { return maths::MatrixReflect({a, b, c, d}); });
}

// Resolves its own operands because the axis is a vector, while FromSource expects both numbers to
// be matrices.
void BuildRotationAxisMatrix(std::int32_t result, std::int32_t axis, float angle) {
    float* c[2];
    if (!Resolve("BuildRotationAxisMatrix", {{result, kMatrix, "result matrix"}, {axis, kVector3, "rotation axis vector"}}, c)) {
        return;
    }
    Store(c[0], maths::MatrixRotationAxis(AsVector3(c[1]), angle));
}

// The rotation, scaling and translation commands from here on replace the matrix rather than add
// to it. TranslateMatrix followed by RotateXMatrix on the same number leaves only the rotation; to
// combine them, build each in its own matrix and join them with MultiplyMatrix.
void RotateXMatrix(std::int32_t n, float angle) { Built("RotateXMatrix", n, [=] { return maths::MatrixRotationX(angle); }); }
void RotateYMatrix(std::int32_t n, float angle) { Built("RotateYMatrix", n, [=] { return maths::MatrixRotationY(angle); }); }
void RotateZMatrix(std::int32_t n, float angle) { Built("RotateZMatrix", n, [=] { return maths::MatrixRotationZ(angle); }); }
void RotateYawPitchRollMatrix(std::int32_t n, float yaw, float pitch, float roll) {
    Built("RotateYawPitchRollMatrix", n, [=] { return maths::MatrixRotationYawPitchRoll(yaw, pitch, roll); });
}
void ScaleMatrix(std::int32_t n, float x, float y, float z) {
    Built("ScaleMatrix", n, [=] { return maths::MatrixScaling(x, y, z); });
}
void TranslateMatrix(std::int32_t n, float x, float y, float z) {
    Built("TranslateMatrix", n, [=] { return maths::MatrixTranslation(x, y, z); });
}

// No source is passed, so this command gives the identity in every case.
void GetWorldMatrix(std::int32_t n) { CameraCopy("GetWorldMatrix", n, nullptr); }
// The source is looked up in the module's state at each call, so one set later takes effect at the
// next call; until then the result is the identity.
void GetViewMatrix(std::int32_t n) { CameraCopy("GetViewMatrix", n, State().cameraView); }
void GetProjectionMatrix(std::int32_t n) { CameraCopy("GetProjectionMatrix", n, State().cameraProjection); }
