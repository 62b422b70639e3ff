// The vector commands. Each checks its arguments through Resolve, computes from copies of its
// operands and then stores, so that a result number that is also an operand gets what a
// separate result number would.
#include <cstring>

#include "quillon/vectors.h"
#include "vectors_module.h"

namespace quillon::vectors {
namespace {

namespace maths = platform::gfxutil;

// Maps a maths type to the kind its stored value must hold. The general template has no body, so a
// helper used with a type that lacks a specialisation fails to compile instead of checking for the
// wrong kind.
template <typename V>
constexpr Kind KindOf();
template <>
constexpr Kind KindOf<maths::Vector2>() { return kVector2; }
template <>
constexpr Kind KindOf<maths::Vector3>() { return kVector3; }
template <>
constexpr Kind KindOf<maths::Vector4>() { return kVector4; }

// V appears only in the return type, so callers must name it, as in Load<V>(c[1]). The result is a
// value, not a view of the store, so writing to a slot later cannot change an operand already
// loaded from it.
template <typename V>
V Load(const float* c);
template <>
maths::Vector2 Load(const float* c) { return AsVector2(c); }
template <>
maths::Vector3 Load(const float* c) { return AsVector3(c); }
template <>
maths::Vector4 Load(const float* c) { return AsVector4(c); }

// Derives the number of components from the size of the type: three floats give 12 / 4 = 3. This
// holds only while V contains nothing but floats.
template <typename V>
constexpr int Count() { return static_cast<int>(sizeof(V) / sizeof(float)); }

// result = operation(a, b)
template <typename V, typename Operation>
void Binary(const char* command, std::int32_t result, std::int32_t a, std::int32_t b, Operation operation) {
    // Resolve fills one pointer for each argument, in list order, so the array must be as long as
    // the list and c[0] is the result. The pointers lead straight into the stored values.
    float* c[3];
    constexpr Kind k = KindOf<V>();
    // The list order also decides which missing value is reported: the result first, then a, then
    // b. After a failure nothing is stored, so the result keeps its old components.
    if (!Resolve(command, {{result, k, "result vector"}, {a, k, "vector a"}, {b, k, "vector b"}}, c)) return;
    Store(c[0], operation(Load<V>(c[1]), Load<V>(c[2])));
}

// n = operation(n)
template <typename V, typename Operation>
void InPlace(const char* command, std::int32_t n, Operation operation) {
    float* c[1];
    // One number serves as operand and result, so a single lookup gives the slot that is both read
    // and written.
    if (!Resolve(command, {{n, KindOf<V>(), "vector"}}, c)) return;
    Store(c[0], operation(Load<V>(c[0])));
}

// result = operation(source)
template <typename V, typename Operation>
void FromSource(const char* command, std::int32_t result, std::int32_t source, Operation operation) {
    float* c[2];
    constexpr Kind k = KindOf<V>();
    if (!Resolve(command, {{result, k, "result vector"}, {source, k, "source vector"}}, c)) return;
    // Source and result may be the same number; c[0] and c[1] are then the same pointer, and the
    // operation has finished before Store writes through it.
    Store(c[0], operation(Load<V>(c[1])));
}

// A scalar of one value (0 after an error).
template <typename V, typename Query>
float Ask(const char* command, std::int32_t n, Query query, Report report = Report::kMessage) {
    float* c[1];
    // The 0 returned for a failed lookup looks the same as a true 0, so a caller can tell them
    // apart only by the error raised or by testing VectorValueExists first.
    if (!Resolve(command, {{n, KindOf<V>(), "vector"}}, c, report)) return 0;
    return query(Load<V>(c[0]));
}

// A scalar of two values (0 after an error).
template <typename V, typename Query>
float AskTwo(const char* command, std::int32_t a, std::int32_t b, Query query) {
    float* c[2];
    constexpr Kind k = KindOf<V>();
    if (!Resolve(command, {{a, k, "vector a"}, {b, k, "vector b"}}, c)) return 0;
    return query(Load<V>(c[0]), Load<V>(c[1]));
}

// Serves both the IsEqual and the IsNotEqual commands; wantEqual says which outcome counts as 1. A
// failed lookup returns 0 for both.
template <typename V>
std::int32_t Equal(const char* command, std::int32_t a, std::int32_t b, bool wantEqual) {
    float* c[2];
    constexpr Kind k = KindOf<V>();
    if (!Resolve(command, {{a, k, "vector a"}, {b, k, "vector b"}}, c)) return 0;
    bool equal = true;
    // The comparison is exact, with no tolerance, so values that differ only by rounding are
    // unequal. A NaN component makes a vector unequal even to itself, while 0 and -0 match. Only
    // the components of V are compared, not all 16 floats of the slot.
    for (int i = 0; i < Count<V>(); ++i) equal = equal && c[0][i] == c[1][i];
    // For (1, 2) and (1, 3) equal is false: IsEqualVector2 passes true and gets 0,
    // IsNotEqualVector2 passes false and gets 1.
    return equal == wantEqual ? 1 : 0;
}

template <typename V>
void Set(const char* command, std::int32_t n, const V& v) {
    float* c[1];
    // V is deduced from v, so the type the caller builds also fixes the kind required. The number
    // must already exist, as Resolve does not create values; a missing one raises the error code
    // without a message.
    if (Resolve(command, {{n, KindOf<V>(), "vector"}}, c, Report::kSilent)) Store(c[0], v);
}

template <typename V>
void LerpOf(const char* command, std::int32_t result, std::int32_t a, std::int32_t b, float s) {
    // The weight s is captured because Binary calls its operation with the two vectors only. It is
    // passed on without clamping.
    Binary<V>(command, result, a, b, [s](const V& x, const V& y) { return maths::Lerp(x, y, s); });
}

template <typename V>
void BaryCentricOf(const char* command, std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c3, float f,
                   float g) {
    // The third operand is called c3 because c is the pointer array here. The slots are 0 for the
    // result and 1 to 3 for a, b and c3.
    float* c[4];
    constexpr Kind k = KindOf<V>();
    if (!Resolve(command, {{result, k, "result vector"}, {a, k, "vector a"}, {b, k, "vector b"}, {c3, k, "vector c"}}, c)) {
        return;
    }
    Store(c[0], maths::BaryCentric(Load<V>(c[1]), Load<V>(c[2]), Load<V>(c[3]), f, g));
}

// Catmull-Rom (hermite false) or Hermite over four values.
template <typename V>
void Spline(const char* command, bool hermite, std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c3,
            std::int32_t d, float s) {
    float* c[5];
    constexpr Kind k = KindOf<V>();
    // Five arguments are within the eight that Resolve has room for; a longer list than that would
    // overrun its array.
    if (!Resolve(command,
                 {{result, k, "result vector"}, {a, k, "vector a"}, {b, k, "vector b"}, {c3, k, "vector c"}, {d, k, "vector d"}},
                 c)) {
        return;
    }
    V va = Load<V>(c[1]), vb = Load<V>(c[2]), vc = Load<V>(c[3]), vd = Load<V>(c[4]);
    // Both curves take the four values in the same order a, b, c, d with s last; the flag selects
    // only the function, and just the selected one is evaluated.
    Store(c[0], hermite ? maths::Hermite(va, vb, vc, vd, s) : maths::CatmullRom(va, vb, vc, vd, s));
}

// result = operation(source, matrix)
template <typename V, typename Operation>
void Transformed(const char* command, std::int32_t result, std::int32_t source, std::int32_t matrix, Operation operation) {
    float* c[3];
    constexpr Kind k = KindOf<V>();
    // The matrix is looked up in the same store as the vectors but must be of kind kMatrix. The
    // commands that come through here have names ending in a digit, so a missing matrix raises
    // 7801, not 7802.
    if (!Resolve(command, {{result, k, "result vector"}, {source, k, "source vector"}, {matrix, kMatrix, "matrix"}}, c)) {
        return;
    }
    Store(c[0], operation(Load<V>(c[1]), AsMatrix(c[2])));
}

}  // namespace
}  // namespace quillon::vectors

using namespace quillon::vectors;
namespace maths = quillon::platform::gfxutil;
using maths::Vector2;
using maths::Vector3;
using maths::Vector4;

void SetVector2(std::int32_t n, float x, float y) { Set("SetVector2", n, Vector2{x, y}); }
void SetVector3(std::int32_t n, float x, float y, float z) { Set("SetVector3", n, Vector3{x, y, z}); }
void SetVector4(std::int32_t n, float x, float y, float z, float w) { Set("SetVector4", n, Vector4{x, y, z, w}); }

// Defines one command for each use. #Name turns the function's own name into the string used in
// error messages, so the two cannot drift apart. The lambda is needed because the maths functions
// are overloaded by vector type, and a bare overloaded name could not be deduced as Operation.
#define QUILLON_BINARY(Name, Type, Function)                                           \
    void Name(std::int32_t result, std::int32_t a, std::int32_t b) {                   \
        Binary<Type>(#Name, result, a, b, [](const Type& x, const Type& y) { return maths::Function(x, y); }); \
    }
// The operands reach the function as x = a and y = b, which matters for Subtract and Cross.
// AddVector2(5, 5, 6) with (1, 2) in 5 and (3, 4) in 6 leaves (4, 6) in 5.
QUILLON_BINARY(AddVector2, Vector2, Add)
QUILLON_BINARY(AddVector3, Vector3, Add)
QUILLON_BINARY(AddVector4, Vector4, Add)
QUILLON_BINARY(SubtractVector2, Vector2, Subtract)
QUILLON_BINARY(SubtractVector3, Vector3, Subtract)
QUILLON_BINARY(SubtractVector4, Vector4, Subtract)
QUILLON_BINARY(MaximizeVector2, Vector2, Maximize)
QUILLON_BINARY(MaximizeVector3, Vector3, Maximize)
QUILLON_BINARY(MaximizeVector4, Vector4, Maximize)
QUILLON_BINARY(MinimizeVector2, Vector2, Minimize)
QUILLON_BINARY(MinimizeVector3, Vector3, Minimize)
QUILLON_BINARY(MinimizeVector4, Vector4, Minimize)
QUILLON_BINARY(CrossProductVector3, Vector3, Cross)
#undef QUILLON_BINARY

void MultiplyVector2(std::int32_t n, float s) { InPlace<Vector2>("MultiplyVector2", n, [s](const Vector2& v) { return maths::Scale(v, s); }); }
// The Multiply and Divide commands overwrite vector n itself; the Scale commands further down use
// the same maths::Scale but write to a separate result number.
void MultiplyVector3(std::int32_t n, float s) { InPlace<Vector3>("MultiplyVector3", n, [s](const Vector3& v) { return maths::Scale(v, s); }); }
void MultiplyVector4(std::int32_t n, float s) { InPlace<Vector4>("MultiplyVector4", n, [s](const Vector4& v) { return maths::Scale(v, s); }); }
// The divisor goes to maths::Divide as given, so what a divisor of 0 yields is decided there.
void DivideVector2(std::int32_t n, float s) { InPlace<Vector2>("DivideVector2", n, [s](const Vector2& v) { return maths::Divide(v, s); }); }
void DivideVector3(std::int32_t n, float s) { InPlace<Vector3>("DivideVector3", n, [s](const Vector3& v) { return maths::Divide(v, s); }); }
void DivideVector4(std::int32_t n, float s) { InPlace<Vector4>("DivideVector4", n, [s](const Vector4& v) { return maths::Divide(v, s); }); }

std::int32_t IsEqualVector2(std::int32_t a, std::int32_t b) { return Equal<Vector2>("IsEqualVector2", a, b, true); }
std::int32_t IsEqualVector3(std::int32_t a, std::int32_t b) { return Equal<Vector3>("IsEqualVector3", a, b, true); }
std::int32_t IsEqualVector4(std::int32_t a, std::int32_t b) { return Equal<Vector4>("IsEqualVector4", a, b, true); }
// A 0 from the IsNotEqual commands means equal or failed: a missing vector or one of another kind
// also gives 0.
std::int32_t IsNotEqualVector2(std::int32_t a, std::int32_t b) { return Equal<Vector2>("IsNotEqualVector2", a, b, false); }
std::int32_t IsNotEqualVector3(std::int32_t a, std::int32_t b) { return Equal<Vector3>("IsNotEqualVector3", a, b, false); }
std::int32_t IsNotEqualVector4(std::int32_t a, std::int32_t b) { return Equal<Vector4>("IsNotEqualVector4", a, b, false); }

float GetXVector2(std::int32_t n) { return Ask<Vector2>("GetXVector2", n, [](const Vector2& v) { return v.x; }); }
float GetYVector2(std::int32_t n) { return Ask<Vector2>("GetYVector2", n, [](const Vector2& v) { return v.y; }); }
float GetXVector3(std::int32_t n) { return Ask<Vector3>("GetXVector3", n, [](const Vector3& v) { return v.x; }); }
float GetYVector3(std::int32_t n) { return Ask<Vector3>("GetYVector3", n, [](const Vector3& v) { return v.y; }); }
float GetZVector3(std::int32_t n) { return Ask<Vector3>("GetZVector3", n, [](const Vector3& v) { return v.z; }); }
float GetXVector4(std::int32_t n) { return Ask<Vector4>("GetXVector4", n, [](const Vector4& v) { return v.x; }); }
float GetYVector4(std::int32_t n) { return Ask<Vector4>("GetYVector4", n, [](const Vector4& v) { return v.y; }); }
// The z and w getters of a Vector4 pass kSilent, unlike the other getters: a missing vector raises
// the error code but shows no message. The return value is still 0.
float GetZVector4(std::int32_t n) {
    return Ask<Vector4>("GetZVector4", n, [](const Vector4& v) { return v.z; }, Report::kSilent);
}
float GetWVector4(std::int32_t n) {
    return Ask<Vector4>("GetWVector4", n, [](const Vector4& v) { return v.w; }, Report::kSilent);
}
float GetLengthVector2(std::int32_t n) { return Ask<Vector2>("GetLengthVector2", n, [](const Vector2& v) { return maths::Length(v); }); }
float GetLengthVector3(std::int32_t n) { return Ask<Vector3>("GetLengthVector3", n, [](const Vector3& v) { return maths::Length(v); }); }
float GetLengthVector4(std::int32_t n) { return Ask<Vector4>("GetLengthVector4", n, [](const Vector4& v) { return maths::Length(v); }); }
// Gives the length before the square root: (3, 4) yields 25 where GetLengthVector2 yields 5. That
// is enough for comparing lengths.
float GetLengthSquaredVector2(std::int32_t n) {
    return Ask<Vector2>("GetLengthSquaredVector2", n, [](const Vector2& v) { return maths::LengthSquared(v); });
}
float GetLengthSquaredVector3(std::int32_t n) {
    return Ask<Vector3>("GetLengthSquaredVector3", n, [](const Vector3& v) { return maths::LengthSquared(v); });
}
float GetLengthSquaredVector4(std::int32_t n) {
    return Ask<Vector4>("GetLengthSquaredVector4", n, [](const Vector4& v) { return maths::LengthSquared(v); });
}

// For (1, 2) and (3, 4) this gives 1 * 3 + 2 * 4 = 11.
float DotProductVector2(std::int32_t a, std::int32_t b) {
    return AskTwo<Vector2>("DotProductVector2", a, b, [](const Vector2& x, const Vector2& y) { return maths::Dot(x, y); });
}
float DotProductVector3(std::int32_t a, std::int32_t b) {
    return AskTwo<Vector3>("DotProductVector3", a, b, [](const Vector3& x, const Vector3& y) { return maths::Dot(x, y); });
}
float GetCCWVector2(std::int32_t a, std::int32_t b) {
    return AskTwo<Vector2>("GetCCWVector2", a, b, [](const Vector2& x, const Vector2& y) { return maths::Ccw(x, y); });
}

// The result number must already hold a vector of the same kind as the source; passing the same
// number twice normalises in place.
void NormalizeVector2(std::int32_t result, std::int32_t source) {
    FromSource<Vector2>("NormalizeVector2", result, source, [](const Vector2& v) { return maths::Normalize(v); });
}
void NormalizeVector3(std::int32_t result, std::int32_t source) {
    FromSource<Vector3>("NormalizeVector3", result, source, [](const Vector3& v) { return maths::Normalize(v); });
}
void NormalizeVector4(std::int32_t result, std::int32_t source) {
    FromSource<Vector4>("NormalizeVector4", result, source, [](const Vector4& v) { return maths::Normalize(v); });
}
void ScaleVector2(std::int32_t result, std::int32_t source, float s) {
    FromSource<Vector2>("ScaleVector2", result, source, [s](const Vector2& v) { return maths::Scale(v, s); });
}
void ScaleVector3(std::int32_t result, std::int32_t source, float s) {
    FromSource<Vector3>("ScaleVector3", result, source, [s](const Vector3& v) { return maths::Scale(v, s); });
}
void ScaleVector4(std::int32_t result, std::int32_t source, float s) {
    FromSource<Vector4>("ScaleVector4", result, source, [s](const Vector4& v) { return maths::Scale(v, s); });
}

void LinearInterpolationVector2(std::int32_t result, std::int32_t a, std::int32_t b, float s) {
    LerpOf<Vector2>("LinearInterpolationVector2", result, a, b, s);
}
void LinearInterpolationVector3(std::int32_t result, std::int32_t a, std::int32_t b, float s) {
    LerpOf<Vector3>("LinearInterpolationVector3", result, a, b, s);
}
void LinearInterpolationVector4(std::int32_t result, std::int32_t a, std::int32_t b, float s) {
    LerpOf<Vector4>("LinearInterpolationVector4", result, a, b, s);
}
// The operand numbered c becomes c3 in BaryCentricOf; f and g are passed through unchanged.
void GetBaryCentricCoordinatesVector2(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, float f, float g) {
    BaryCentricOf<Vector2>("GetBaryCentricCoordinatesVector2", result, a, b, c, f, g);
}
void GetBaryCentricCoordinatesVector3(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, float f, float g) {
    BaryCentricOf<Vector3>("GetBaryCentricCoordinatesVector3", result, a, b, c, f, g);
}
void GetBaryCentricCoordinatesVector4(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, float f, float g) {
    BaryCentricOf<Vector4>("GetBaryCentricCoordinatesVector4", result, a, b, c, f, g);
}
// The false selects Catmull-Rom in Spline; the Hermite commands below differ only in passing true
// and their own name.
void CatmullRomVector2(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s) {
    Spline<Vector2>("CatmullRomVector2", false, result, a, b, c, d, s);
}
void CatmullRomVector3(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s) {
    Spline<Vector3>("CatmullRomVector3", false, result, a, b, c, d, s);
}
void CatmullRomVector4(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s) {
    Spline<Vector4>("CatmullRomVector4", false, result, a, b, c, d, s);
}
void HermiteVector2(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s) {
    Spline<Vector2>("HermiteVector2", true, result, a, b, c, d, s);
}
void HermiteVector3(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s) {
    Spline<Vector3>("HermiteVector3", true, result, a, b, c, d, s);
}
void HermiteVector4(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s) {
    Spline<Vector4>("HermiteVector4", true, result, a, b, c, d, s);
}

void TransformVectorCoordinates2(std::int32_t result, std::int32_t source, std::int32_t matrix) {
    Transformed<Vector2>("TransformVectorCoordinates2", result, source, matrix,
                         [](const Vector2& v, const maths::Matrix& m) { return maths::TransformCoord(v, m); });
}
void TransformVectorCoordinates3(std::int32_t result, std::int32_t source, std::int32_t matrix) {
    Transformed<Vector3>("TransformVectorCoordinates3", result, source, matrix,
                         [](const Vector3& v, const maths::Matrix& m) { return maths::TransformCoord(v, m); });
}
// Takes the same kinds and checks as TransformVectorCoordinates3; only the maths function differs,
// TransformNormal in place of TransformCoord.
void TransformVectorNormalCoordinates3(std::int32_t result, std::int32_t source, std::int32_t matrix) {
    Transformed<Vector3>("TransformVectorNormalCoordinates3", result, source, matrix,
                         [](const Vector3& v, const maths::Matrix& m) { return maths::TransformNormal(v, m); });
}
// The four-component command calls Transform, not the TransformCoord used for two and three
// components.
void TransformVectorCoordinates4(std::int32_t result, std::int32_t source, std::int32_t matrix) {
    Transformed<Vector4>("TransformVectorCoordinates4", result, source, matrix,
                         [](const Vector4& v, const maths::Matrix& m) { return maths::Transform(v, m); });
}

// Does its own lookup because Transformed handles a single matrix and this needs three. Their
// order is projection, view, world, in the parameters, in the list and in the call to Project
// alike; swapping two would still pass the checks, as all are of kind kMatrix.
void ProjectVector3(std::int32_t result, std::int32_t source, std::int32_t projection, std::int32_t view,
                    std::int32_t world) {
    float* c[5];
    if (!Resolve("ProjectVector3",
                 {{result, kVector3, "result vector"},
                  {source, kVector3, "source vector"},
                  {projection, kMatrix, "projection matrix"},
                  {view, kMatrix, "view matrix"},
                  {world, kMatrix, "world matrix"}},
                 c)) {
        return;
    }
    quillon::platform::gfx::Viewport viewport;
    // The viewport is read on each call, so the result follows the device's current one. The
    // pointer is null until Constructor has stored a device, hence the test.
    if (State().device) State().device->GetViewport(&viewport);
    Store(c[0], maths::Project(AsVector3(c[1]), viewport, AsMatrix(c[2]), AsMatrix(c[3]), AsMatrix(c[4])));
}
