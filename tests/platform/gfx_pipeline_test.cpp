// The device's pipeline read back: shaders from GLSL paired with the device's own stages,
// texture-coordinate generation and transforms against references worked out here from the
// documented formulas, points and point sprites, depth bias and two-sided stencil.
#include <array>
#include <cmath>

#include "gfx_fixture.h"

namespace gfxtest {
namespace {

using Vec3 = std::array<double, 3>;

// A projection that maps camera-space x and y to the screen without perspective: pixel
// (px, py) is at camera x = (px - 32) * 40 / 32, y = (24 - py) * 40 / 24, any z in -10..10.
Matrix Orthographic() {
    // Only the entries that differ are assigned, here and in View(), so both matrices depend on a
    // default-constructed Matrix being the identity; otherwise w would not stay 1 and y would be
    // lost in View().
    Matrix m;
    m.m[0][0] = 1.0f / 40;
    m.m[1][1] = 1.0f / 40;
    // Depth becomes z / 20 + 0.5, so z = -10 gives 0, z = 2 gives 0.6 and z = 10 gives 1; anything
    // further out is clipped.
    m.m[2][2] = 1.0f / 20;
    m.m[3][2] = 0.5f;
    return m;
}
constexpr double kHalfWidth = 32, kHalfHeight = 24;  // of the fixture's 64 x 48 back buffer
// The inverse of Orthographic() plus the viewport step: px = 10 gives -27.5, which projects to
// -0.6875 and returns to (1 - 0.6875) * 32 = 10. A change to the 40 here must be made in the
// matrix as well.
double CameraX(int px) { return (px - kHalfWidth) * 40.0 / kHalfWidth; }
double CameraY(int py) { return (kHalfHeight - py) * 40.0 / kHalfHeight; }

// Row-vector products in double precision.
Vec3 Transform(const Vec3& v, const Matrix& m, double w) {
    // The fourth column is ignored and nothing is divided. w only weights the translation row: 1
    // moves a point, 0 would leave a direction unmoved.
    Vec3 r{};
    for (int j = 0; j < 3; ++j) r[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + w * m.m[3][j];
    return r;
}
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The length must not be zero, or the components become NaN.
Vec3 Normalised(const Vec3& v) {
    double l = std::sqrt(Dot(v, v));
    return {v[0] / l, v[1] / l, v[2] / l};
}

// Passed to the device as raw memory, so the order and packing must match kFvfXyz | kFvfNormal:
// position first, then normal, 24 bytes in all.
struct NormalVertex {
    float x, y, z;
    float nx, ny, nz;
};

// The view used by the generation tests: a turn about y, then a step along z.
Matrix View() {
    Matrix m;
    // WorldOf() repeats this angle and the step of 3 below; the two functions must change together
    // or the reference positions no longer match what the device transforms.
    double a = 0.4;
    m.m[0][0] = static_cast<float>(std::cos(a));
    m.m[0][2] = static_cast<float>(-std::sin(a));
    m.m[2][0] = static_cast<float>(std::sin(a));
    m.m[2][2] = static_cast<float>(std::cos(a));
    m.m[3][2] = 3.0f;
    return m;
}

// Undoes View() in double precision: world = camera x inverse(view).
Vec3 WorldOf(const Vec3& camera) {
    double a = 0.4, c = std::cos(a), s = std::sin(a);
    // View() turns first and steps second, so the step is taken off before the turn is undone.
    // Camera (0, 0, 3) comes back as the world origin.
    Vec3 moved{camera[0], camera[1], camera[2] - 3.0};
    // The inverse of a turn is its transpose.
    return {moved[0] * c + moved[2] * -s, moved[1], moved[0] * s + moved[2] * c};
}

// A vector as the test's pixel shader shows it: each component times scale, plus one half.
std::uint32_t Encode(const Vec3& v, double scale) {
    auto channel = [scale](double x) {
        // With scale 0.25 a component of -1 gives 0.25 * 255 = 63.75, rounded to 64. The clamp
        // comes before the conversion because a negative double has no defined value as an
        // unsigned integer, and it also mirrors the saturation of a colour written to the back
        // buffer.
        double c = std::round((x * scale + 0.5) * 255.0);
        return static_cast<std::uint32_t>(std::clamp(c, 0.0, 255.0));
    };
    return (channel(v[0]) << 16) | (channel(v[1]) << 8) | channel(v[2]);
}

// Compares red, green and blue one at a time and ignores the top byte. Comparing packed values
// would mislead: 0x0000FF and 0x000100 differ by 1 as numbers but by 255 in blue. The casts to int
// keep a negative difference from wrapping.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > tolerance) return false;
    }
    return true;
}

}  // namespace

// Adds a shared scene and texture to the device fixture. The drawing helper leaves transforms,
// culling, texture and shaders as the test set them, so the same scene can be drawn through
// different stages.
class PipelineTest : public DeviceTest {
protected:
    // Draws a textured triangle through a perspective projection with the current stages.
    std::vector<std::uint32_t> TexturedTriangle() {
        // The corners lie at depths 3, 5 and 4, so a perspective projection divides each by a
        // different w and the texture coordinates have to be interpolated with perspective
        // correction.
        struct Vertex {
            float x, y, z, u, v;
        } triangle[3] = {{-2.0f, -1.5f, 3.0f, 0, 1}, {0.3f, 2.0f, 5.0f, 0.5f, 0}, {2.5f, -1.0f, 4.0f, 1, 1}};
        // Position and one set of texture coordinates, with no colour in the vertex. The format
        // and both clears are repeated on each call, so no picture depends on the one before it.
        device->SetFVF(kFvfXyz | (1u << kFvfTexCountShift));
        device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only be used in a
        // function returning void.
        EXPECT_EQ(device->DrawPrimitiveUP(kTriangleList, 1, triangle, sizeof(Vertex)), kOk);
        return BackBufferPixels();
    }

    Texture* Pattern() {
        std::vector<std::uint32_t> texels(16);
        // Sixteen different opaque colours. The largest product, 15 * 0x0F1B2D = 0xE297A3, still
        // fits in 24 bits, so the alpha byte is never disturbed. Texel 0 is black. The caller
        // releases the texture.
        for (int i = 0; i < 16; ++i) texels[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x0F1B2D);
        return MakeTexture(4, 4, texels);
    }
};

// The picture from the generated stages is the reference. The vertex stage, the pixel stage and
// then both are replaced by GLSL, and each result must equal it exactly, without a tolerance.
// Comparing one stage at a time shows which side of the interface between the stages is at fault.
TEST_F(PipelineTest, ShadersFromGlslLandOnTheFixedFunctionPixels) {
    Texture* texture = Pattern();
    device->SetTexture(0, texture);
    device->SetRenderState(kRsCullMode, kCullNone);
    Matrix projection = Perspective();
    device->SetTransform(kTransformProjection, projection);
    std::vector<std::uint32_t> fixed = TexturedTriangle();
    // Guards the comparisons that follow: if nothing were drawn, blank pictures would all be equal
    // and the test would pass without proving anything.
    std::size_t lit = 0;
    for (std::uint32_t p : fixed) lit += (p & 0xFFFFFF) != 0;
    ASSERT_GT(lit, 200u);

    VertexShader* vertex = nullptr;
    std::string log;
    // GLSL's mat4 constructor takes columns, while the registers receive the matrix row by row.
    // The product is therefore the transpose times a column vector, which equals the row vector
    // times the original matrix. The coordinates are widened to (u, v, 1, 0).
    ASSERT_EQ(device->CreateVertexShader("void main() {\n"
                                         "  qPosition = mat4(vsFloat[0], vsFloat[1], vsFloat[2], vsFloat[3]) * vec4(aPosition.xyz, 1.0);\n"
                                         "  qTexCoord0 = vec4(aTexCoord0.xy, 1.0, 0.0);\n"
                                         "}\n",
                                         &vertex, &log),
              kOk)
        << log;
    // World and view are the identity: the registers hold the projection's rows.
    ASSERT_EQ(device->SetVertexShaderConstantF(0, &projection.m[0][0], 4), kOk);
    ASSERT_EQ(device->SetVertexShader(vertex), kOk);
    EXPECT_EQ(TexturedTriangle(), fixed) << "a vertex shader with the generated pixel stage";
    // Back to the generated vertex stage, so that the next comparison exercises the pixel shader
    // alone.
    device->SetVertexShader(nullptr);

    PixelShader* pixel = nullptr;
    ASSERT_EQ(device->CreatePixelShader("uniform sampler2D qSampler0;\n"
                                        "void main() { qColour = texture(qSampler0, qTexCoord0.xy) * qDiffuse; }\n",
                                        &pixel, &log),
              kOk)
        << log;
    ASSERT_EQ(device->SetPixelShader(pixel), kOk);
    EXPECT_EQ(TexturedTriangle(), fixed) << "the generated vertex stage with a pixel shader";
    device->SetVertexShader(vertex);
    EXPECT_EQ(TexturedTriangle(), fixed) << "both from GLSL";

    // The interface: kinds, registers, refusals.
    EXPECT_EQ(device->SetVertexShader(pixel), kInvalidCall);
    // Still the vertex shader set before: the refused call above must leave the binding untouched.
    // The getter hands out a reference of its own, which is released here, while the one from
    // creation is kept until the end of the test.
    VertexShader* current = nullptr;
    device->GetVertexShader(&current);
    EXPECT_EQ(current, vertex);
    current->Release();
    // Two registers of four floats, so back[5] is the second component of register 1, where the
    // projection's _22 was stored.
    float back[8] = {};
    ASSERT_EQ(device->GetVertexShaderConstantF(0, back, 2), kOk);
    EXPECT_EQ(back[0], projection.m[0][0]);
    EXPECT_EQ(back[5], projection.m[1][1]);
    // A range must fit as a whole: two registers from 255 would reach 256, and the last pixel
    // register is 31.
    EXPECT_EQ(device->SetVertexShaderConstantF(255, back, 2), kInvalidCall);
    EXPECT_EQ(device->SetPixelShaderConstantF(32, back, 1), kInvalidCall);
    // Booleans are normalised on the way in: 7 is read back as 1. The three values fill registers
    // 13 to 15.
    const std::int32_t flags[3] = {1, 0, 7};
    std::int32_t flagsBack[3] = {};
    ASSERT_EQ(device->SetPixelShaderConstantB(13, flags, 3), kOk);
    ASSERT_EQ(device->GetPixelShaderConstantB(13, flagsBack, 3), kOk);
    EXPECT_EQ(flagsBack[0], 1);
    EXPECT_EQ(flagsBack[1], 0);
    EXPECT_EQ(flagsBack[2], 1);
    VertexShader* broken = nullptr;
    // A failed compilation must leave the output pointer null and name the unknown identifier in
    // the log.
    EXPECT_EQ(device->CreateVertexShader("void main() { qPosition = undefinedThing; }", &broken, &log), kInvalidCall);
    EXPECT_EQ(broken, nullptr);
    EXPECT_NE(log.find("undefinedThing"), std::string::npos) << log;

    // Unbind first, then release, so that no object is still set on the device when the test gives
    // up its reference.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    vertex->Release();
    pixel->Release();
    texture->Release();
}

// Float, integer and boolean registers of the vertex stage and float and boolean registers of the
// pixel stage all feed one colour. A lost value shows itself: without vsFloat[10] the triangle
// collapses and the clear colour stays, without vsBool[3] red and green are 0, and without
// psBool[1] the pixel is white.
TEST_F(PipelineTest, ShaderRegistersReachTheStages) {
    VertexShader* vertex = nullptr;
    PixelShader* pixel = nullptr;
    std::string log;
    ASSERT_EQ(device->CreateVertexShader("void main() {\n"
                                         "  qPosition = vec4(aPosition.xy * vsFloat[10].xy, 0.5, 1.0);\n"
                                         "  qDiffuse = vsBool[3] ? vec4(vsInt[2]) / 255.0 : vec4(0.0);\n"
                                         "}\n",
                                         &vertex, &log),
              kOk)
        << log;
    ASSERT_EQ(device->CreatePixelShader("void main() { qColour = psBool[1] ? qDiffuse + psFloat[31] : vec4(1.0); }\n",
                                        &pixel, &log),
              kOk)
        << log;
    const float scale[4] = {1, 1, 0, 0};
    const std::int32_t colour[4] = {0x40, 0x20, 0x10, 0xFF};
    const std::int32_t on = 1;
    // Adds to blue only: 0x10 from the integer register plus 0x30 here makes the 0x40 expected
    // below.
    const float add[4] = {0, 0, 0x30 / 255.0f, 0};
    device->SetVertexShaderConstantF(10, scale, 1);
    device->SetVertexShaderConstantI(2, colour, 1);
    device->SetVertexShaderConstantB(3, &on, 1);
    device->SetPixelShaderConstantB(1, &on, 1);
    device->SetPixelShaderConstantF(31, add, 1);
    device->SetVertexShader(vertex);
    device->SetPixelShader(pixel);
    device->SetFVF(kFvfXyz);
    device->SetRenderState(kRsCullMode, kCullNone);
    // In clip space the long edge runs along x + y = 2, through the corner (1, 1), so one triangle
    // covers the whole -1..1 square. The shader replaces z with 0.5; the stride is 12 bytes, three
    // floats.
    const float triangle[9] = {-1, -1, 0, -1, 3, 0, 3, -1, 0};  // covers the screen
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(kTriangleList, 1, triangle, 12), kOk);
    EXPECT_EQ(Pixel(10, 10), 0xFF402040u);  // the integers over 255, plus the pixel register in blue
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    vertex->Release();
    pixel->Release();
}

TEST_F(PipelineTest, GeneratedTextureCoordinatesFollowTheDocumentedFormulas) {
    // Points of size 1 carry one vertex's coordinates each onto one pixel; a pixel shader
    // shows stage 0's coordinates as colours (times a scale in register 0, plus one half).
    PixelShader* show = nullptr;
    std::string log;
    ASSERT_EQ(device->CreatePixelShader("void main() { qColour = vec4(qTexCoord0.xyz * psFloat[0].x + 0.5, 1.0); }", &show,
                                        &log),
              kOk)
        << log;
    // The scale given here and the one passed to Encode() must be the same for a draw, or the
    // shown and expected colours are encoded differently.
    auto showScale = [&](float scale) {
        const float registers[4] = {scale, 0, 0, 0};
        device->SetPixelShaderConstantF(0, registers, 1);
    };
    device->SetPixelShader(show);
    device->SetFVF(kFvfXyz | kFvfNormal);
    Matrix view = View();
    device->SetTransform(kTransformView, view);
    device->SetTransform(kTransformProjection, Orthographic());
    device->SetRenderState(kRsNormalizeNormals, 1);
    // Each point names the pixel it should land on. The normals have unit length, and the last one
    // points away from the viewer, so both signs of z are covered.
    struct Point {
        int px, py;
        double z;
        Vec3 normal;  // in camera space
    } points[] = {{10, 10, 2.0, {0, 0, -1}}, {20, 12, 4.0, {0.6, 0, -0.8}}, {30, 30, 1.5, {0, 0.8, -0.6}},
                  {50, 40, 6.0, {-0.48, 0.6, -0.64}}, {5, 44, 3.0, {0.36, -0.48, 0.8}}};
    std::vector<NormalVertex> vertices;
    for (const Point& p : points) {
        // Works backwards from the pixel: screen to camera, then camera to world. The device goes
        // the other way through the view and projection, and the vertex lands on (px, py) again.
        Vec3 world = WorldOf({CameraX(p.px), CameraY(p.py), p.z});
        // WorldOf() subtracts the step of 3, so adding it first cancels the translation. The
        // normal (0, 0, -1) becomes (sin 0.4, 0, -cos 0.4).
        Vec3 normal = WorldOf({p.normal[0], p.normal[1], p.normal[2] + 3.0});  // turn only
        vertices.push_back({static_cast<float>(world[0]), static_cast<float>(world[1]), static_cast<float>(world[2]),
                            static_cast<float>(normal[0]), static_cast<float>(normal[1]), static_cast<float>(normal[2])});
    }
    // The coordinates each mode gives, in camera space, the eye looking along +z.
    auto reflection = [](const Vec3& position, const Vec3& normal, bool local) {
        // A local viewer sees each vertex along the line from the eye at the origin; a distant one
        // sees all of them along +z. The result is I - 2 (N.I) N: with N = (0, 0, -1) and I = (0,
        // 0, 1), d is -2 and the ray comes straight back as (0, 0, -1).
        Vec3 incident = local ? Normalised(position) : Vec3{0, 0, 1};
        double d = 2 * Dot(normal, incident);
        return Vec3{incident[0] - d * normal[0], incident[1] - d * normal[1], incident[2] - d * normal[2]};
    };
    struct Mode {
        const char* name;
        std::uint32_t index;
        bool localViewer;
    } modes[] = {{"camera-space normal", kTciCameraSpaceNormal, true},
                 {"camera-space position", kTciCameraSpacePosition, true},
                 {"reflection, local viewer", kTciCameraSpaceReflectionVector, true},
                 {"reflection, distant viewer", kTciCameraSpaceReflectionVector, false},
                 {"sphere map", kTciSphereMap, true}};
    for (const Mode& mode : modes) {
        device->SetTextureStageState(0, kTssTexCoordIndex, mode.index);
        device->SetRenderState(kRsLocalViewer, mode.localViewer);
        // Components of unit vectors stay within 0.25 to 0.75 at a scale of 0.25. Positions are
        // far larger and need 1/64, which holds -32..32; beyond that both sides saturate, as for
        // pixel x = 5, where camera x = -33.75 gives 0.
        double scale = mode.index == kTciCameraSpacePosition ? 1.0 / 64 : 0.25;
        showScale(static_cast<float>(scale));
        device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(kPointList, static_cast<std::uint32_t>(vertices.size()), vertices.data(),
                                          sizeof(NormalVertex)),
                  kOk);
        std::vector<std::uint32_t> pixels = BackBufferPixels();
        for (const Point& p : points) {
            Vec3 position{CameraX(p.px), CameraY(p.py), p.z};
            Vec3 normal = Normalised(p.normal);
            // Has no value until one of the branches below runs, so a new row in modes needs a
            // branch of its own here.
            Vec3 expected;
            if (mode.index == kTciCameraSpaceNormal) expected = normal;
            if (mode.index == kTciCameraSpacePosition) expected = position;
            if (mode.index == kTciCameraSpaceReflectionVector) expected = reflection(position, normal, mode.localViewer);
            if (mode.index == kTciSphereMap) {
                // u = rx / m + 1/2, v = -ry / m + 1/2, m = 2 sqrt(rx^2 + ry^2 + (rz - 1)^2); the
                // third coordinate of a two-component set is 1.
                Vec3 r = reflection(position, normal, true);
                // The reflection (0, 0, -1) gives m = 4 and the middle of the map, (0.5, 0.5). The
                // reflection (0, 0, 1) would make m zero.
                double m = 2 * std::sqrt(r[0] * r[0] + r[1] * r[1] + (r[2] - 1) * (r[2] - 1));
                expected = {r[0] / m + 0.5, -r[1] / m + 0.5, 1};
            }
            std::uint32_t shown = pixels[static_cast<std::size_t>(p.py * kWidth + p.px)] & 0xFFFFFF;
            // One step per channel is allowed, since the device works in single precision and
            // rounds on its own.
            EXPECT_TRUE(Near(shown, Encode(expected, scale), 1)) << mode.name << " at " << p.px << "," << p.py << ": "
                                                                 << std::hex << shown << " expected " << Encode(expected, scale);
        }
    }
    // A texture transform on the generated position: count 3, a row-vector matrix.
    Matrix transform;
    // The first point, camera (-27.5, 23.33, 2), becomes x = -13.75 + 0.2 - 1 = -14.55, y = -5.83
    // + 0.5 = -5.33 and z = 0.4. Using the matrix transposed would give different values.
    transform.m[0][0] = 0.5f;
    transform.m[1][1] = -0.25f;
    transform.m[2][0] = 0.1f;
    transform.m[2][2] = 0.2f;
    transform.m[3][0] = -1.0f;
    transform.m[3][1] = 0.5f;
    device->SetTransform(kTransformTexture0, transform);
    // The loop ends on the sphere map with a scale of 0.25, so both the mode and the scale have to
    // be set again before this draw.
    device->SetTextureStageState(0, kTssTexCoordIndex, kTciCameraSpacePosition);
    device->SetTextureStageState(0, kTssTextureTransformFlags, kTtffCount3);
    showScale(1.0f / 64);
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    device->DrawPrimitiveUP(kPointList, static_cast<std::uint32_t>(vertices.size()), vertices.data(), sizeof(NormalVertex));
    std::vector<std::uint32_t> pixels = BackBufferPixels();
    for (const Point& p : points) {
        Vec3 expected = Transform({CameraX(p.px), CameraY(p.py), p.z}, transform, 1.0);
        std::uint32_t shown = pixels[static_cast<std::size_t>(p.py * kWidth + p.px)] & 0xFFFFFF;
        EXPECT_TRUE(Near(shown, Encode(expected, 1.0 / 64), 1)) << "transformed position at " << p.px << "," << p.py;
    }
    // Turns generation and the transform off again, so that stage 0 reads the vertex's own
    // coordinates.
    device->SetTextureStageState(0, kTssTextureTransformFlags, kTtffDisable);
    device->SetTextureStageState(0, kTssTexCoordIndex, 0);
    device->SetPixelShader(nullptr);
    show->Release();
}

TEST_F(PipelineTest, ProjectedTextureTransformDividesByTheLastCoordinate) {
    // A 256 x 256 texture whose texel (i, j) is red i, green j: sampling shows the coordinates.
    std::vector<std::uint32_t> ramp(256 * 256);
    // Each texel spans 1/256 of the texture, so a coordinate s is shown as the whole part of s *
    // 256.
    for (std::uint32_t j = 0; j < 256; ++j) {
        for (std::uint32_t i = 0; i < 256; ++i) ramp[j * 256 + i] = 0xFF000000u | (i << 16) | (j << 8);
    }
    Texture* texture = MakeTexture(256, 256, ramp);
    device->SetTexture(0, texture);
    // Passes the first argument through alone, so the vertex colour cannot alter the coordinates
    // read back.
    device->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    // Two-component coordinates are transformed as (u, v, 1, 0); the third row moves them and
    // _33 gives the divisor.
    Matrix transform;
    transform.m[0][0] = 1.5f;
    transform.m[1][1] = 0.75f;
    transform.m[2][0] = 0.1f;
    transform.m[2][1] = 0.2f;
    transform.m[2][2] = 2.5f;
    device->SetTransform(kTransformTexture0, transform);
    // Three components are produced and the third is the divisor. Without the projected flag the
    // first point would sample u = 0.25 instead of 0.25 / 2.5 = 0.1.
    device->SetTextureStageState(0, kTssTextureTransformFlags, kTtffCount3 | kTtffProjected);
    // Screen-space position, colour and one coordinate set. This test sets no vertex format, so
    // the layout has to agree with the one already in force from the fixture.
    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t colour;
        float u, v;
    };
    const float coordinates[][2] = {{0.1f, 0.2f}, {0.5f, 0.9f}, {0.77f, 0.33f}, {0.95f, 0.05f}};
    std::vector<Vertex> points;
    for (int i = 0; i < 4; ++i) {
        // The points stand on row 20 at x = 8, 20, 32 and 44; the read-back below uses the same
        // expression.
        points.push_back({static_cast<float>(8 + 12 * i), 20.0f, 0.5f, 1, 0xFFFFFFFF, coordinates[i][0], coordinates[i][1]});
    }
    device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(kPointList, 4, points.data(), sizeof(Vertex)), kOk);
    std::vector<std::uint32_t> pixels = BackBufferPixels();
    for (int i = 0; i < 4; ++i) {
        double u = coordinates[i][0], v = coordinates[i][1];
        double s = (1.5 * u + 0.1) / 2.5, t = (0.75 * v + 0.2) / 2.5;
        // The conversion truncates, which picks the texel holding the coordinate. For the first
        // point s = 0.1 gives 25.6, so red is 25, and t = 0.14 gives 35.84, so green is 35. All
        // results stay below 1, so addressing outside the texture plays no part.
        std::uint32_t expected = (static_cast<std::uint32_t>(s * 256) << 16) | (static_cast<std::uint32_t>(t * 256) << 8);
        std::uint32_t shown = pixels[static_cast<std::size_t>(20 * kWidth + 8 + 12 * i)] & 0xFFFFFF;
        EXPECT_TRUE(Near(shown, expected, 1)) << "point " << i << ": " << std::hex << shown << " expected " << expected;
    }
    device->SetTextureStageState(0, kTssTextureTransformFlags, kTtffDisable);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(PipelineTest, PointSpritesCoverTheirSizeWithTheWholeTexture) {
    // Four texels, one per quarter of the sprite.
    Texture* texture = MakeTexture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
    device->SetRenderState(kRsPointSpriteEnable, 1);
    device->SetRenderState(kRsPointSizeMax, 0x42800000u);  // 64.0
    for (float size : {1.0f, 8.0f, 64.0f}) {
        // Render states are 32-bit integers, so a float travels as its bit pattern; memcpy copies
        // it without breaking the aliasing rules.
        std::uint32_t bits;
        std::memcpy(&bits, &size, 4);
        device->SetRenderState(kRsPointSize, bits);
        ScreenVertex point{32, 24, 0.5f, 1, 0xFFFFFFFF, 0, 0};
        device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(kPointList, 1, &point, sizeof point), kOk);
        std::vector<std::uint32_t> pixels = BackBufferPixels();
        int half = static_cast<int>(size) / 2;
        // Size 8 covers x from 28 to 35 and y from 20 to 27. Size 64 starts at top = -8 and is cut
        // off by the screen above and below, yet its quarters still meet at row 24, so clipping
        // must not squeeze the texture.
        int left = 32 - half, top = 24 - half, edge = static_cast<int>(size);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                bool inside = x >= left && x < left + edge && y >= top && y < top + edge;
                std::uint32_t expected = 0xFF000000;
                if (inside && edge == 1) {
                    expected = 0xFFFFFFFFu;  // the sprite's centre lies on the lower right texel
                } else if (inside) {
                    // Quarters are counted from the sprite's own corner: at size 8 the right half
                    // begins at x = 32, where x - left is 4.
                    bool right = x - left >= edge / 2, lower = y - top >= edge / 2;
                    expected = lower ? (right ? 0xFFFFFFFFu : 0xFF0000FFu) : (right ? 0xFF00FF00u : 0xFFFF0000u);
                }
                std::uint32_t shown = pixels[static_cast<std::size_t>(y * kWidth + x)];
                if (shown != expected) {
                    ADD_FAILURE() << "size " << size << " at " << x << "," << y << ": " << std::hex << shown << " expected " << expected;
                    // Ends the outer loop too, so one wrong sprite reports its first bad pixel and
                    // not thousands; the next size is still tested.
                    y = kHeight;
                    break;
                }
            }
        }
    }
    device->SetRenderState(kRsPointSpriteEnable, 0);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(PipelineTest, PointScaleFollowsTheDistanceFromTheEye) {
    // size = viewport height x size x sqrt(1 / (A + B d + C d^2)); with A, B, C = 0, 0, 1 that is
    // 48 x 0.5 / d.
    auto bits = [](float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    device->SetFVF(kFvfXyz | kFvfDiffuse);
    // Without perspective the point stays at the centre of the screen for every distance, and only
    // the scaling changes its size. The view is left alone, so the vertex's z is its distance from
    // the eye.
    device->SetTransform(kTransformProjection, Orthographic());
    device->SetRenderState(kRsPointScaleEnable, 1);
    device->SetRenderState(kRsPointScaleA, bits(0));
    device->SetRenderState(kRsPointScaleB, bits(0));
    device->SetRenderState(kRsPointScaleC, bits(1));
    device->SetRenderState(kRsPointSize, bits(0.5f));
    // There is no texture here; the white to be counted comes from the vertex colour.
    device->SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
    struct Vertex {
        float x, y, z;
        std::uint32_t colour;
    };
    for (float distance : {1.0f, 2.0f, 4.0f}) {
        Vertex point{0, 0, distance, 0xFFFFFFFF};
        // Depth is cleared as well, because the points move away: the one at distance 2 has depth
        // 0.6 and could lose to the 0.55 left by the one at distance 1.
        device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(device->DrawPrimitiveUP(kPointList, 1, &point, sizeof point), kOk);
        std::vector<std::uint32_t> pixels = BackBufferPixels();
        int across = 0, down = 0;
        // Counts white pixels along the row and the column through the centre, which gives the
        // width and height of the square.
        for (int x = 0; x < kWidth; ++x) across += pixels[static_cast<std::size_t>(24 * kWidth + x)] == 0xFFFFFFFFu;
        for (int y = 0; y < kHeight; ++y) down += pixels[static_cast<std::size_t>(y * kWidth + 32)] == 0xFFFFFFFFu;
        // 24, 12 and 6 pixels for distances 1, 2 and 4; each is a whole number, so truncation
        // loses nothing.
        int expected = static_cast<int>(48 * 0.5f / distance);
        EXPECT_EQ(across, expected) << "at distance " << distance;
        EXPECT_EQ(down, expected) << "at distance " << distance;
    }
}

TEST_F(PipelineTest, DepthBiasInUnitsOfTheDepthRange) {
    auto bits = [](float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    // With a strict comparison an equal depth fails, so a coplanar decal shows only if the bias
    // really moved it.
    device->SetRenderState(kRsZFunc, kCmpLess);
    struct Case {
        const char* what;
        float decalZ, bias, slope;
        bool decalWins;
    } cases[] = {
        {"coplanar, no bias", 0.5f, 0, 0, false},
        {"coplanar, pulled forward", 0.5f, -0.00002f, 0, true},
        {"behind by 0.001, bias 0.0005", 0.501f, -0.0005f, 0, false},
        {"behind by 0.001, bias 0.002", 0.501f, -0.002f, 0, true},
    };
    for (const Case& c : cases) {
        // The base quad must be drawn without bias; a value left from the previous case would move
        // it along with the decal and hide the difference.
        device->SetRenderState(kRsDepthBias, 0);
        device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
        DrawQuad(0, 0, 20, 20, 0xFFFF0000, 0.5f);
        // The bias is added to depth directly: 0.501 - 0.0005 = 0.5005 is still behind 0.5, while
        // 0.501 - 0.002 = 0.499 is in front.
        device->SetRenderState(kRsDepthBias, bits(c.bias));
        DrawQuad(0, 0, 20, 20, 0xFF00FF00, c.decalZ);
        EXPECT_EQ(Pixel(10, 10), c.decalWins ? 0xFF00FF00u : 0xFFFF0000u) << c.what;
    }
    device->SetRenderState(kRsDepthBias, 0);
    // A sloped surface: the slope-scaled bias moves the decal by its depth slope.
    auto slopedQuad = [&](std::uint32_t colour) {
        // Depth rises by 0.6 over 40 pixels, 0.015 per pixel. A factor of -1 therefore brings the
        // second quad 0.015 nearer, about 0.4925 against 0.5075 at pixel 20, and a factor of 0
        // leaves the two equal, so the first one stays.
        ScreenVertex quad[4] = {{-0.5f, -0.5f, 0.2f, 1, colour, 0, 0},
                                {39.5f, -0.5f, 0.8f, 1, colour, 0, 0},
                                {-0.5f, 19.5f, 0.2f, 1, colour, 0, 0},
                                {39.5f, 19.5f, 0.8f, 1, colour, 0, 0}};
        ASSERT_EQ(device->DrawPrimitiveUP(kTriangleStrip, 2, quad, sizeof(ScreenVertex)), kOk);
    };
    for (float slope : {0.0f, -1.0f}) {
        // As with the constant bias, the first surface has to go down unshifted.
        device->SetRenderState(kRsSlopeScaleDepthBias, 0);
        device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
        slopedQuad(0xFFFF0000);
        device->SetRenderState(kRsSlopeScaleDepthBias, bits(slope));
        slopedQuad(0xFF00FF00);
        EXPECT_EQ(Pixel(20, 10), slope != 0 ? 0xFF00FF00u : 0xFFFF0000u) << "slope-scale bias " << slope;
    }
    device->SetRenderState(kRsSlopeScaleDepthBias, 0);
}

// Each round has two phases: quads of both windings change the stencil with colour writes off,
// then full-area quads make the counts visible as colours by testing for equality.
TEST_F(PipelineTest, TwoSidedStencilCountsFrontAndBackFacesApart) {
    // With culling on, one of the two windings would never reach the stencil test.
    device->SetRenderState(kRsCullMode, kCullNone);
    device->SetRenderState(kRsStencilEnable, 1);
    device->SetRenderState(kRsStencilFunc, kCmpAlways);
    device->SetRenderState(kRsStencilPass, kStencilIncrSat);
    device->SetRenderState(kRsCcwStencilFunc, kCmpAlways);
    device->SetRenderState(kRsCcwStencilPass, kStencilDecrSat);
    device->SetRenderState(kRsColorWriteEnable, 0);
    // Lists the left edge before the right one, top to bottom, which reverses the winding used by
    // slopedQuad in the depth bias test. A strip flips every second triangle, so both halves of
    // the quad face the same way.
    auto counterClockwise = [&](float x, float y, float w, float h) {
        ScreenVertex quad[4] = {{x - 0.5f, y - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {x - 0.5f, y + h - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {x + w - 0.5f, y - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {x + w - 0.5f, y + h - 0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
        ASSERT_EQ(device->DrawPrimitiveUP(kTriangleStrip, 2, quad, sizeof(ScreenVertex)), kOk);
    };
    for (bool twoSided : {true, false}) {
        device->SetRenderState(kRsTwoSidedStencilMode, twoSided);
        // The stencil starts at 1 so that a decrement is visible; from 0 the saturating decrement
        // would stay at 0 and look like an untouched pixel.
        device->Clear(0, nullptr, kClearTarget | kClearStencil, 0xFF000000, 1.0f, 1);
        DrawQuad(0, 0, 10, 10, 0xFFFFFFFF);      // clockwise: 1 -> 2
        DrawQuad(0, 0, 10, 10, 0xFFFFFFFF);      // 2 -> 3
        counterClockwise(20, 0, 10, 10);         // 1 -> 0 in two-sided mode, else 2
        // From here the counts are only read: colour is written again, and both faces keep the
        // stencil so that one quad cannot change what the next one tests.
        device->SetRenderState(kRsColorWriteEnable, 0xF);
        device->SetRenderState(kRsStencilPass, kStencilKeep);
        device->SetRenderState(kRsCcwStencilPass, kStencilKeep);
        device->SetRenderState(kRsStencilFunc, kCmpEqual);
        device->SetRenderState(kRsCcwStencilFunc, kCmpEqual);
        // Paints count 3 red, count 0 green and count 2 blue. Pixels no quad touched still hold 1,
        // match none of these and stay black.
        for (auto [reference, colour] : {std::pair{3u, 0xFFFF0000u}, std::pair{0u, 0xFF00FF00u}, std::pair{2u, 0xFF0000FFu}}) {
            device->SetRenderState(kRsStencilRef, reference);
            DrawQuad(0, 0, 40, 20, colour);
        }
        EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u) << (twoSided ? "two-sided" : "one-sided") << ": front faces counted twice";
        EXPECT_EQ(Pixel(25, 5), twoSided ? 0xFF00FF00u : 0xFF0000FFu)
            << (twoSided ? "two-sided" : "one-sided") << ": the back face";
        // Restores the counting set-up from the top of the test, without which the second round
        // would draw its first quads with the stencil kept and colour on.
        device->SetRenderState(kRsColorWriteEnable, 0);
        device->SetRenderState(kRsStencilPass, kStencilIncrSat);
        device->SetRenderState(kRsCcwStencilPass, kStencilDecrSat);
        device->SetRenderState(kRsStencilFunc, kCmpAlways);
        device->SetRenderState(kRsCcwStencilFunc, kCmpAlways);
        device->SetRenderState(kRsStencilRef, 0);
    }
}

}  // namespace gfxtest
