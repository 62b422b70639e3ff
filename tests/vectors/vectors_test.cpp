// The vector commands against reference_table.inc, which reference.py works out independently
// in double precision; and the errors every command raises.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/core_fixture.h"
#include "platform/gfx/gfx.h"
#include "quillon/vectors.h"
#include "camera/camera_module.h"
#include "vectors/vectors_module.h"

namespace {

// Runs each vector and matrix command on the rows of the reference table, then checks rounding,
// singular matrices, the shared number space and the errors. A row names a command; Commands finds
// the adapter that unpacks a uniform list of numbers and scalars into that command's own
// arguments. The table test writes operands straight into the module's store and reads results
// from there, so a fault in a set or get command cannot disturb the other rows. The other tests go
// through the public commands. The store and the error cell are shared by all tests, so
// VectorsTest empties the store before each of them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kUnchecked = -12345.0;  // the row's command returns nothing worth checking

// One call and its expected outcome, with the values kept in double and rounded to float only when
// used.
struct Row {
    const char* command;
    // The length of each operand chooses its kind: 2, 3 or 4 components make a vector, 16 make a
    // matrix.
    std::vector<std::vector<double>> operands;
    std::vector<double> scalars;
    // Its length also says how many components of the result are read back; an empty list checks
    // none.
    std::vector<double> expected;
    // 0 for no result value, 1 to 3 for a vector of one component more than the kind, 4 for a
    // matrix. It is used only when alias is negative.
    int resultKind;
    // The index of the operand that is also the result, or negative when the result has a number
    // of its own.
    int alias;
    double returned;
    // Asks for the same bits and not just a close value; it applies to the returned number and to
    // every component.
    bool exact;
};

const Row kRows[] = {
#include "reference_table.inc"
};

using Numbers = std::vector<std::int32_t>;  // the result's number, then the operands'
using Scalars = std::vector<float>;
using Call = std::function<float(const Numbers&, const Scalars&)>;

// Adapters from each shape of command to one call.
Call ResultAB(void (*f)(std::int32_t, std::int32_t, std::int32_t)) {
    // The comma runs the command and then yields 0, since the command returns nothing and every
    // adapter must give a float.
    return [f](const Numbers& n, const Scalars&) { return f(n[0], n[1], n[2]), 0.0f; };
}
// The command reads and writes n[0], so its row must alias the result to the operand with the
// starting value; a result of its own would start as zeros.
Call InPlace(void (*f)(std::int32_t, float)) {
    return [f](const Numbers& n, const Scalars& s) { return f(n[0], s[0]), 0.0f; };
}
// Queries write no result, so n[0] is skipped and the operands start at n[1]. The integer answer
// is converted to float, which is exact for 0 and 1.
Call QueryAB(std::int32_t (*f)(std::int32_t, std::int32_t)) {
    return [f](const Numbers& n, const Scalars&) { return static_cast<float>(f(n[1], n[2])); };
}
Call FloatAB(float (*f)(std::int32_t, std::int32_t)) {
    return [f](const Numbers& n, const Scalars&) { return f(n[1], n[2]); };
}
Call Query(float (*f)(std::int32_t)) {
    return [f](const Numbers& n, const Scalars&) { return f(n[1]); };
}
// Like Query, but for a command that answers with an integer.
Call IntQuery(std::int32_t (*f)(std::int32_t)) {
    return [f](const Numbers& n, const Scalars&) { return static_cast<float>(f(n[1])); };
}
Call ResultSource(void (*f)(std::int32_t, std::int32_t)) {
    return [f](const Numbers& n, const Scalars&) { return f(n[0], n[1]), 0.0f; };
}
// The source need not be of the result's kind: BuildRotationAxisMatrix takes a vector here and
// writes a matrix.
Call ResultSourceS(void (*f)(std::int32_t, std::int32_t, float)) {
    return [f](const Numbers& n, const Scalars& s) { return f(n[0], n[1], s[0]), 0.0f; };
}
Call ResultABS(void (*f)(std::int32_t, std::int32_t, std::int32_t, float)) {
    return [f](const Numbers& n, const Scalars& s) { return f(n[0], n[1], n[2], s[0]), 0.0f; };
}
// The two scalars are passed in the order in which the row lists them.
Call ResultABCFG(void (*f)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, float, float)) {
    return [f](const Numbers& n, const Scalars& s) { return f(n[0], n[1], n[2], n[3], s[0], s[1]), 0.0f; };
}
Call ResultABCDS(void (*f)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, float)) {
    return [f](const Numbers& n, const Scalars& s) { return f(n[0], n[1], n[2], n[3], n[4], s[0]), 0.0f; };
}
// Used by the look-at builders, whose three operands are vectors while the result is a matrix.
Call ResultABC(void (*f)(std::int32_t, std::int32_t, std::int32_t, std::int32_t)) {
    return [f](const Numbers& n, const Scalars&) { return f(n[0], n[1], n[2], n[3]), 0.0f; };
}
Call Alone(void (*f)(std::int32_t)) {
    return [f](const Numbers& n, const Scalars&) { return f(n[0]), 0.0f; };
}
// The same signature as InPlace, but for commands that build the matrix anew, so what n[0] held
// before does not matter and no alias is needed.
Call Builder1(void (*f)(std::int32_t, float)) {
    return [f](const Numbers& n, const Scalars& s) { return f(n[0], s[0]), 0.0f; };
}
Call Builder3(void (*f)(std::int32_t, float, float, float)) {
    return [f](const Numbers& n, const Scalars& s) { return f(n[0], s[0], s[1], s[2]), 0.0f; };
}
Call Builder4(void (*f)(std::int32_t, float, float, float, float)) {
    return [f](const Numbers& n, const Scalars& s) { return f(n[0], s[0], s[1], s[2], s[3]), 0.0f; };
}

const std::map<std::string, Call>& Commands() {
    using Product = void (*)(std::int32_t, std::int32_t, std::int32_t);
    using Scalar = void (*)(std::int32_t, float);
    // Built once, on the first call. Callers compare an iterator from one call with end() from
    // another, which is valid only because both refer to this same map.
    static const std::map<std::string, Call> commands = {
        {"AddVector2", ResultAB(AddVector2)}, {"AddVector3", ResultAB(AddVector3)}, {"AddVector4", ResultAB(AddVector4)},
        {"AddMatrix", ResultAB(AddMatrix)}, {"SubtractVector2", ResultAB(SubtractVector2)},
        {"SubtractVector3", ResultAB(SubtractVector3)}, {"SubtractVector4", ResultAB(SubtractVector4)},
        {"SubtractMatrix", ResultAB(SubtractMatrix)}, {"MaximizeVector2", ResultAB(MaximizeVector2)},
        {"MaximizeVector3", ResultAB(MaximizeVector3)}, {"MaximizeVector4", ResultAB(MaximizeVector4)},
        {"MinimizeVector2", ResultAB(MinimizeVector2)}, {"MinimizeVector3", ResultAB(MinimizeVector3)},
        {"MinimizeVector4", ResultAB(MinimizeVector4)}, {"CrossProductVector3", ResultAB(CrossProductVector3)},
        {"MultiplyVector2", InPlace(MultiplyVector2)}, {"MultiplyVector3", InPlace(MultiplyVector3)},
        {"MultiplyVector4", InPlace(MultiplyVector4)}, {"DivideVector2", InPlace(DivideVector2)},
        {"DivideVector3", InPlace(DivideVector3)}, {"DivideVector4", InPlace(DivideVector4)},
        {"DivideMatrix", InPlace(DivideMatrix)},
        {"MultiplyMatrix",
         [](const Numbers& n, const Scalars& s) {
             // MultiplyMatrix has two overloads, and the casts pick one. A row without scalars
             // multiplies two matrices into a result; a row with a scalar scales the matrix at
             // n[0] in place.
             if (s.empty()) {
                 static_cast<Product>(MultiplyMatrix)(n[0], n[1], n[2]);
             } else {
                 static_cast<Scalar>(MultiplyMatrix)(n[0], s[0]);
             }
             return 0.0f;
         }},
        {"IsEqualVector2", QueryAB(IsEqualVector2)}, {"IsEqualVector3", QueryAB(IsEqualVector3)},
        {"IsEqualVector4", QueryAB(IsEqualVector4)}, {"IsEqualMatrix", QueryAB(IsEqualMatrix)},
        {"IsNotEqualVector2", QueryAB(IsNotEqualVector2)}, {"IsNotEqualVector3", QueryAB(IsNotEqualVector3)},
        {"IsNotEqualVector4", QueryAB(IsNotEqualVector4)}, {"IsNotEqualMatrix", QueryAB(IsNotEqualMatrix)},
        {"GetXVector2", Query(GetXVector2)}, {"GetYVector2", Query(GetYVector2)}, {"GetXVector3", Query(GetXVector3)},
        {"GetYVector3", Query(GetYVector3)}, {"GetZVector3", Query(GetZVector3)}, {"GetXVector4", Query(GetXVector4)},
        {"GetYVector4", Query(GetYVector4)}, {"GetZVector4", Query(GetZVector4)}, {"GetWVector4", Query(GetWVector4)},
        {"GetLengthVector2", Query(GetLengthVector2)}, {"GetLengthVector3", Query(GetLengthVector3)},
        {"GetLengthVector4", Query(GetLengthVector4)}, {"GetLengthSquaredVector2", Query(GetLengthSquaredVector2)},
        {"GetLengthSquaredVector3", Query(GetLengthSquaredVector3)},
        {"GetLengthSquaredVector4", Query(GetLengthSquaredVector4)}, {"IsIdentityMatrix", IntQuery(IsIdentityMatrix)},
        {"DotProductVector2", FloatAB(DotProductVector2)}, {"DotProductVector3", FloatAB(DotProductVector3)},
        {"GetCCWVector2", FloatAB(GetCCWVector2)}, {"NormalizeVector2", ResultSource(NormalizeVector2)},
        {"NormalizeVector3", ResultSource(NormalizeVector3)}, {"NormalizeVector4", ResultSource(NormalizeVector4)},
        {"TransposeMatrix", ResultSource(TransposeMatrix)},
        {"InverseMatrix", [](const Numbers& n, const Scalars&) { return InverseMatrix(n[0], n[1]); }},
        // The destination comes first: operand 1 into operand 0.
        {"CopyVector2", [](const Numbers& n, const Scalars&) { return CopyVector2(n[1], n[2]), 0.0f; }},
        {"CopyVector3", [](const Numbers& n, const Scalars&) { return CopyVector3(n[1], n[2]), 0.0f; }},
        // The source comes first: operand 0 into operand 1.
        {"CopyVector4", [](const Numbers& n, const Scalars&) { return CopyVector4(n[1], n[2]), 0.0f; }},
        {"CopyMatrix", [](const Numbers& n, const Scalars&) { return CopyMatrix(n[1], n[2]), 0.0f; }},
        {"SetVector2", [](const Numbers& n, const Scalars& s) { return SetVector2(n[0], s[0], s[1]), 0.0f; }},
        {"SetVector3", [](const Numbers& n, const Scalars& s) { return SetVector3(n[0], s[0], s[1], s[2]), 0.0f; }},
        {"SetVector4", [](const Numbers& n, const Scalars& s) { return SetVector4(n[0], s[0], s[1], s[2], s[3]), 0.0f; }},
        {"ScaleVector2", ResultSourceS(ScaleVector2)}, {"ScaleVector3", ResultSourceS(ScaleVector3)},
        {"ScaleVector4", ResultSourceS(ScaleVector4)},
        {"LinearInterpolationVector2", ResultABS(LinearInterpolationVector2)},
        {"LinearInterpolationVector3", ResultABS(LinearInterpolationVector3)},
        {"LinearInterpolationVector4", ResultABS(LinearInterpolationVector4)},
        {"GetBaryCentricCoordinatesVector2", ResultABCFG(GetBaryCentricCoordinatesVector2)},
        {"GetBaryCentricCoordinatesVector3", ResultABCFG(GetBaryCentricCoordinatesVector3)},
        {"GetBaryCentricCoordinatesVector4", ResultABCFG(GetBaryCentricCoordinatesVector4)},
        {"CatmullRomVector2", ResultABCDS(CatmullRomVector2)}, {"CatmullRomVector3", ResultABCDS(CatmullRomVector3)},
        {"CatmullRomVector4", ResultABCDS(CatmullRomVector4)}, {"HermiteVector2", ResultABCDS(HermiteVector2)},
        {"HermiteVector3", ResultABCDS(HermiteVector3)}, {"HermiteVector4", ResultABCDS(HermiteVector4)},
        {"TransformVectorCoordinates2", ResultAB(TransformVectorCoordinates2)},
        {"TransformVectorCoordinates3", ResultAB(TransformVectorCoordinates3)},
        {"TransformVectorNormalCoordinates3", ResultAB(TransformVectorNormalCoordinates3)},
        {"TransformVectorCoordinates4", ResultAB(TransformVectorCoordinates4)},
        {"ProjectVector3",
         [](const Numbers& n, const Scalars&) { return ProjectVector3(n[0], n[1], n[2], n[3], n[4]), 0.0f; }},
        {"SetIdentityMatrix", Alone(SetIdentityMatrix)}, {"GetWorldMatrix", Alone(GetWorldMatrix)},
        {"BuildLookAtLHMatrix", ResultABC(BuildLookAtLHMatrix)}, {"BuildLookAtRHMatrix", ResultABC(BuildLookAtRHMatrix)},
        {"BuildOrthoLHMatrix", Builder4(BuildOrthoLHMatrix)}, {"BuildOrthoRHMatrix", Builder4(BuildOrthoRHMatrix)},
        {"BuildPerspectiveLHMatrix", Builder4(BuildPerspectiveLHMatrix)},
        {"BuildPerspectiveRHMatrix", Builder4(BuildPerspectiveRHMatrix)},
        {"BuildPerspectiveFovLHMatrix", Builder4(BuildPerspectiveFovLHMatrix)},
        {"BuildPerspectiveFovRHMatrix", Builder4(BuildPerspectiveFovRHMatrix)},
        {"BuildReflectionMatrix", Builder4(BuildReflectionMatrix)},
        {"BuildRotationAxisMatrix", ResultSourceS(BuildRotationAxisMatrix)}, {"RotateXMatrix", Builder1(RotateXMatrix)},
        {"RotateYMatrix", Builder1(RotateYMatrix)}, {"RotateZMatrix", Builder1(RotateZMatrix)},
        {"RotateYawPitchRollMatrix", Builder3(RotateYawPitchRollMatrix)}, {"ScaleMatrix", Builder3(ScaleMatrix)},
        {"TranslateMatrix", Builder3(TranslateMatrix)},
    };
    return commands;
}

// Creates a value of the kind that has this many components; with another size it creates nothing.
void Make(std::int32_t n, std::size_t size) {
    if (size == 2) CreateVector2(n);
    if (size == 3) CreateVector3(n);
    if (size == 4) CreateVector4(n);
    if (size == 16) CreateMatrix(n);
}

// A value's components as the module holds them.
std::vector<float> Components(std::int32_t n, std::size_t count) {
    auto& values = quillon::vectors::State().values;
    auto found = values.find(n);
    // A missing value gives an empty list, which the size check in the table test reports unless
    // the row expects no components.
    if (found == values.end()) return {};
    return std::vector<float>(found->second.components, found->second.components + count);
}

std::uint32_t Bits(float f) {
    // Copying the bytes is the defined way to see a float's bits. It also tells 0.0 from -0.0,
    // which compare as equal.
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Within 1e-5 relative, or 1e-6 absolute near zero; exactly the float's bits when exact.
::testing::AssertionResult Matches(double expected, float actual, bool exact) {
    // NaN equals nothing, itself included, so it has to be handled before any comparison. Any NaN
    // is accepted, even in an exact row.
    if (std::isnan(expected)) {
        return std::isnan(actual) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << actual << " is not NaN";
    }
    if (exact) {
        // The double is first rounded to the nearest float, so exact means equal to the correctly
        // rounded reference.
        float want = static_cast<float>(expected);
        if (Bits(want) == Bits(actual)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << std::hex << "bits " << Bits(actual) << " expected " << Bits(want);
    }
    double difference = std::abs(static_cast<double>(actual) - expected);
    // The two limits meet at 0.1. An expected 1000 allows a difference of 0.01, while an expected
    // 0.01 allows 1e-6 and not the far tighter 1e-7.
    if (difference <= 1e-6 || difference <= 1e-5 * std::abs(expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " expected " << expected;
}

class VectorsTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Values left from another test would make a number that should be missing appear to
        // exist.
        quillon::vectors::State().values.clear();
    }
    std::int32_t Error() { return *record().errorHandler; }
    void ClearError() { *record().errorHandler = 0; }
};

}  // namespace

TEST_F(VectorsTest, EveryCommandMatchesTheReferenceTable) {
    ASSERT_NE(quillon::vectors::State().device, nullptr);
    // A known viewport is set before any row runs, so a result that depends on it is the same
    // every time.
    quillon::platform::gfx::Viewport viewport{0, 0, 640, 480, 0, 1};
    ASSERT_EQ(quillon::vectors::State().device->SetViewport(viewport), quillon::platform::gfx::kOk);
    std::set<std::string> covered;
    int index = 0;
    for (const Row& row : kRows) {
        // Names the command and its row, counted from 0, in any failure reported below, since one
        // loop runs them all.
        SCOPED_TRACE(std::string(row.command) + ", row " + std::to_string(index++));
        auto call = Commands().find(row.command);
        // The iterator is used further down, so an unknown command has to stop the test here.
        ASSERT_NE(call, Commands().end()) << "no call for " << row.command;
        covered.insert(row.command);
        // Each row starts with an empty store, so a value from the row before cannot stand in for
        // one that was not made.
        quillon::vectors::State().values.clear();
        ClearError();
        // Operands at scattered numbers, negatives included; the result at its own number or
        // at an operand's.
        Numbers numbers{-7};
        for (std::size_t i = 0; i < row.operands.size(); ++i) {
            // Gives 1000003, -2000006, 3000009 and so on, which a store that indexed a small array
            // by number could not hold.
            std::int32_t n = static_cast<std::int32_t>(1000003 * (i + 1)) * (i % 2 ? -1 : 1);
            numbers.push_back(n);
            // The value must be created with its kind before the components are copied in, because
            // the commands check the kind.
            Make(n, row.operands[i].size());
            // Rounds the table's doubles to float, the precision in which the module stores them.
            std::vector<float> values(row.operands[i].begin(), row.operands[i].end());
            std::memcpy(quillon::vectors::State().values[n].components, values.data(), values.size() * sizeof(float));
        }
        if (row.alias >= 0) {
            // The operands start at index 1, so alias 0 takes numbers[1]. The command then
            // overwrites its own input, which goes wrong if it writes a component before it has
            // finished reading.
            numbers[0] = numbers[static_cast<std::size_t>(row.alias) + 1];
        } else if (row.resultKind != 0) {
            // Kind 1 makes 2 components, kind 3 makes 4 and kind 4 makes the 16 of a matrix. For
            // kind 0 nothing is made, and number -7 stays unused.
            Make(numbers[0], row.resultKind == 4 ? 16 : static_cast<std::size_t>(row.resultKind) + 1);
        }
        Scalars scalars(row.scalars.begin(), row.scalars.end());
        float returned = call->second(numbers, scalars);
        EXPECT_EQ(Error(), 0);
        // The marker is a whole number that both types hold exactly, so plain comparison is
        // enough. A NaN differs from it and is therefore checked.
        if (row.returned != kUnchecked) EXPECT_TRUE(Matches(row.returned, returned, row.exact)) << "returned";
        std::vector<float> result = Components(numbers[0], row.expected.size());
        // The loop below indexes both lists together, so a missing result has to stop the test
        // first.
        ASSERT_EQ(result.size(), row.expected.size());
        for (std::size_t i = 0; i < result.size(); ++i) {
            EXPECT_TRUE(Matches(row.expected[i], result[i], row.exact)) << "component " << i;
        }
    }
    // Every name in the table was found among the commands above, so equal sizes mean that no
    // command was left without a row.
    EXPECT_EQ(covered.size(), Commands().size()) << "every command has a row";
}

TEST_F(VectorsTest, DivisionMultipliesByTheFloatReciprocal) {
    CreateVector2(1);
    SetVector2(1, 5, 10);
    // The float nearest to 1/3 is slightly too large, 0x3EAAAAAB. Five times that rounds to
    // 0x3FD55556, one unit above the true quotient, and y is exactly twice x, so only its exponent
    // differs.
    DivideVector2(1, 3);
    EXPECT_EQ(Bits(GetXVector2(1)), 0x3FD55556u);  // 5 / 3 would round to ...55
    EXPECT_EQ(Bits(GetYVector2(1)), 0x40555556u);
}

TEST_F(VectorsTest, ASingularMatrixLeavesTheResultAsItWas) {
    CreateMatrix(1);
    CreateMatrix(2);
    // Gives the result recognisable contents, so that any write to it would show.
    TranslateMatrix(2, 1, 2, 3);
    // The result's number comes first and the source second.
    EXPECT_EQ(InverseMatrix(2, 1), 0.0f);  // matrix 1 is all zeros
    float kept[16];
    GetMatrix(kept, 2);
    // The translation is held in elements 12 to 14, so 1 and 3 are still where TranslateMatrix put
    // them.
    EXPECT_EQ(kept[12], 1.0f);
    EXPECT_EQ(kept[14], 3.0f);
    // A singular matrix raises no error; the returned 0 is the only sign that nothing was written.
    EXPECT_EQ(Error(), 0);
}

TEST_F(VectorsTest, ValuesOfOneNumberSpace) {
    // All kinds share one set of numbers, and negative ones are allowed.
    EXPECT_EQ(CreateMatrix(-5), 1);
    TranslateMatrix(-5, 1, 2, 3);
    EXPECT_EQ(CreateVector2(-5), 1);  // replaces the matrix with a zero vector
    EXPECT_EQ(GetXVector2(-5), 0.0f);
    EXPECT_EQ(VectorValueExists(-5), 1);
    // The value is a vector by now, but the matrix command destroys it all the same.
    EXPECT_EQ(DestroyMatrix(-5), 1);  // any kind
    EXPECT_EQ(VectorValueExists(-5), 0);
    EXPECT_EQ(DestroyVector3(-5), 1);  // nothing there: nothing to do
    // Copies: CopyVector2 takes the destination first, CopyMatrix the source first.
    CreateVector2(1);
    CreateVector2(2);
    SetVector2(2, 7, 8);
    CopyVector2(1, 2);
    EXPECT_EQ(GetXVector2(1), 7.0f);
    CreateMatrix(11);
    CreateMatrix(12);
    ScaleMatrix(11, 2, 2, 2);
    CopyMatrix(11, 12);
    // Matrix 12 held zeros before the copy, so equality shows that 11 was written into 12 and not
    // the reverse, provided 11 kept its scale.
    EXPECT_EQ(IsEqualMatrix(11, 12), 1);
    // A rotation replaces a translation rather than multiplying it.
    TranslateMatrix(11, 4, 5, 6);
    RotateXMatrix(11, 0.5f);
    float m[16];
    GetMatrix(m, 11);
    // Had the rotation been multiplied onto the translation by 4, 5 and 6, these three elements
    // would not all be zero.
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[13], 0.0f);
    EXPECT_EQ(m[14], 0.0f);
    // The angle is in radians: the second diagonal element of a rotation about x is its cosine.
    EXPECT_FLOAT_EQ(m[5], std::cos(0.5f));
    // The camera copies are the current camera's matrices: camera 0 at the origin looking
    // along +z has the identity view.
    GetViewMatrix(12);
    EXPECT_EQ(IsIdentityMatrix(12), 1);
    GetProjectionMatrix(12);
    float projection[16], expected[16];
    GetMatrix(projection, 12);
    quillon::camera::GetProjectionMatrix(0, expected);
    // Compares the bytes, so the copy must be identical and not merely close.
    EXPECT_EQ(std::memcmp(projection, expected, sizeof projection), 0);
    // Matrix 12 held the identity view a moment ago; this shows that the projection really
    // replaced it.
    EXPECT_NE(projection[0], 1.0f);
    // Copy-outs give zeros for a missing value or another kind.
    float v[3] = {1, 1, 1};
    // Value 1 has two components, so asking for three must write zeros over the ones placed in v.
    GetVector3(v, 1);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[2], 0.0f);
    // Covers the whole test: destroying nothing and copying out another kind raise no error.
    EXPECT_EQ(Error(), 0);
}

TEST_F(VectorsTest, ErrorsNameTheCommandAndTheMissingValue) {
    // The cases below count on these numbers: 1 and 2 have three components, 3 has two, 4 is a
    // matrix and 99 does not exist.
    CreateVector3(1);
    CreateVector3(2);
    CreateVector2(3);
    CreateMatrix(4);
    // A value of the wrong kind sets the code but prints nothing, while most missing values also
    // print which one is absent. AddVector3(99, 1, 3) has both troubles and stays silent, so the
    // kind is looked at first. The code does not simply follow the missing value: the matrix
    // absent from TransformVectorCoordinates3 gives 7801, and the result matrix absent from
    // BuildLookAtLHMatrix gives 7802.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::int32_t code;
        const char* message;  // empty: none
    } cases[] = {
        {"a two-component operand", [] { AddVector3(1, 3, 2); }, 7801, ""},
        {"operand b missing", [] { AddVector3(1, 2, 99); }, 7801, "AddVector3 - vector b does not exist"},
        {"the result missing", [] { AddVector3(99, 1, 2); }, 7801, "AddVector3 - result vector does not exist"},
        {"the kind checked before existence", [] { AddVector3(99, 1, 3); }, 7801, ""},
        {"the scalar product's matrix", [] { MultiplyMatrix(99, 2.0f); }, 7802, "MultiplyMatrix - matrix does not exist"},
        {"matrix b of a product", [] { MultiplyMatrix(4, 4, 99); }, 7802, "MultiplyMatrix - matrix b does not exist"},
        {"the view copy", [] { GetViewMatrix(99); }, 7801, "GetViewMatrix - matrix does not exist"},
        {"a vector command's matrix", [] { TransformVectorCoordinates3(1, 2, 99); }, 7801,
         "TransformVectorCoordinates3 - matrix does not exist"},
        {"a matrix command's vector", [] { BuildLookAtLHMatrix(4, 1, 99, 2); }, 7801,
         "BuildLookAtLHMatrix - at vector does not exist"},
        {"a matrix command's result", [] { BuildLookAtLHMatrix(99, 1, 2, 2); }, 7802,
         "BuildLookAtLHMatrix - result matrix does not exist"},
        {"the rotation axis", [] { BuildRotationAxisMatrix(4, 99, 1.0f); }, 7801,
         "BuildRotationAxisMatrix - rotation axis vector does not exist"},
        {"the projection's world", [] { ProjectVector3(1, 2, 4, 4, 99); }, 7801,
         "ProjectVector3 - world matrix does not exist"},
        {"copy, destination first", [] { CopyVector2(99, 3); }, 7801, "CopyVector2 - destination vector does not exist"},
        {"copy, source first", [] { CopyMatrix(99, 4); }, 7802, "CopyMatrix - source matrix does not exist"},
        {"a set command", [] { SetVector3(99, 1, 2, 3); }, 7801, ""},
        {"the w component", [] { GetWVector4(99); }, 7801, ""},
        {"the matrix copy-out", [] { float m[16]; GetMatrix(m, 99); }, 7802, ""},
    };
    for (const Case& c : cases) {
        // The code stays in the cell until it is cleared, so each case must begin at 0.
        ClearError();
        ::testing::internal::CaptureStderr();
        c.call();
        // Ends the capture before any check, so a failure message is printed normally and not
        // swallowed.
        std::string shown = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Error(), c.code) << c.what;
        // An empty message demands that nothing at all was printed; otherwise the text must match
        // in full, prefix and line end included.
        EXPECT_EQ(shown, *c.message ? std::string("Runtime Error: ") + c.message + "\n" : std::string()) << c.what;
    }
    // Queries answer 0 after an error; values already there are left alone.
    SetVector3(1, 1, 2, 3);
    EXPECT_EQ(DotProductVector3(1, 99), 0.0f);
    EXPECT_EQ(IsEqualVector3(99, 99), 0);
    // A missing value makes both the equal and the not equal query answer 0, so neither answer can
    // be read as the opposite of the other.
    EXPECT_EQ(IsNotEqualVector3(1, 99), 0);
    EXPECT_EQ(GetXVector3(1), 1.0f);
}

TEST_F(VectorsTest, NoMissingValueErrorBeforeTheCoreDataIsPassed) {
    // Makes the module behave as it does before it has received the core's data.
    quillon::vectors::State().ready = false;
    ClearError();
    ::testing::internal::CaptureStderr();
    // None of these numbers exists, so with the module ready both calls would print a message and
    // set a code.
    AddVector3(1, 2, 3);
    MultiplyMatrix(5, 2.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Error(), 0);
    // The module's state outlives the test, so the flag is put back for the tests that follow.
    quillon::vectors::State().ready = true;
}
