// Lighting, fog and clip planes read back against a reference worked out here, in double
// precision, from the platform's lighting formulas: points of size 1 carry one vertex's lit
// colour each onto one pixel.
#include <array>
#include <cmath>
#include <functional>

#include "gfx_fixture.h"
#include "platform/gfx/device_state.h"

namespace gfxtest {
namespace {

using Vec3 = std::array<double, 3>;

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// A zero vector stays zero instead of being divided by its length, so the callers get dot products
// of 0 and no NaN.
Vec3 Normalised(const Vec3& v) {
    double l = std::sqrt(Dot(v, v));
    return l == 0 ? Vec3{0, 0, 0} : Vec3{v[0] / l, v[1] / l, v[2] / l};
}
Vec3 Of(const Vector3f& v) { return {v.x, v.y, v.z}; }
Vec3 Rgb(const ColorValue& c) { return {c.r, c.g, c.b}; }
// Scales each byte to 0..1 and drops alpha, so 0x80 becomes 128 / 255, about 0.502.
Vec3 RgbOf(std::uint32_t argb) {
    return {((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0};
}

// Pixel (px, py) of the 64 x 48 back buffer at camera depth z, through Orthographic().
constexpr double kHalfWidth = 32, kHalfHeight = 24;
// Undoes the projection and the viewport, with y pointing up: the screen is 80 units wide and
// high, so pixel (2, 2) becomes x = -30 x 40 / 32 = -37.5 and y = 22 x 40 / 24 = 36.67. Pixel (32,
// 24) is on the axis.
Vec3 CameraPoint(int px, int py, double z) {
    return {(px - kHalfWidth) * 40.0 / kHalfWidth, (kHalfHeight - py) * 40.0 / kHalfHeight, z};
}
// The 40 here and the 40 in CameraPoint must change together, or the points miss the pixels they
// are compared at. Depths from 0 to 100 stay in view: a point at z = 5 gets depth 0.05.
Matrix Orthographic() {
    Matrix m;
    m.m[0][0] = 1.0f / 40;
    m.m[1][1] = 1.0f / 40;
    m.m[2][2] = 1.0f / 100;
    return m;
}

// Render states are 32-bit integers, so a float setting such as the fog start is handed over as
// its raw bits and not converted to a whole number.
std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The settings a case lights with.
struct Scene {
    std::vector<std::pair<std::uint32_t, Light>> lights;  // index, light; all enabled
    Material material;
    std::uint32_t ambient = 0;
    bool localViewer = true;
    bool normalize = false;
    bool specular = false;
    std::uint32_t diffuseSource = kMcsColor1, ambientSource = kMcsMaterial, specularSource = kMcsColor2,
                  emissiveSource = kMcsMaterial;
    double worldScale = 1;  // the world matrix scales by this
};

// A test's callback fills in the normal and the colours; Draw overwrites the position with that of
// the pixel. The two flags must be the same for all vertices of one draw, because they choose its
// single vertex format.
struct LitVertex {
    Vec3 position;  // camera space (the view is the identity)
    Vec3 normal;    // camera space, before the world's scale
    bool hasNormal = true;
    bool hasColours = false;
    std::uint32_t diffuse = 0xFFFFFFFF, specular = 0;
};

// The colour a lit vertex shows, from the platform's formulas: emissive + ambient x (global
// ambient + the lights' ambient) + diffuse x the lights' diffuse N.L, each light attenuated by
// 1 / (a0 + a1 d + a2 d^2), nothing beyond its range, the spot factor between the cone angles;
// the specular highlight (N.H)^power added while specular is on, on the sides the light reaches.
std::uint32_t Reference(const Scene& scene, const LitVertex& v) {
    const Material& m = scene.material;
    // A source that names a vertex colour falls back to the material when the vertex carries none.
    // With the default diffuseSource and hasColours false, the diffuse colour is therefore
    // material.diffuse.
    auto source = [&](std::uint32_t which, const ColorValue& material) {
        if (which == kMcsColor1 && v.hasColours) return RgbOf(v.diffuse);
        if (which == kMcsColor2 && v.hasColours) return RgbOf(v.specular);
        return Rgb(material);
    };
    Vec3 cd = source(scene.diffuseSource, m.diffuse), ca = source(scene.ambientSource, m.ambient),
         cs = source(scene.specularSource, m.specular), ce = source(scene.emissiveSource, m.emissive);
    // The world scales the position; normals go through the inverse transpose (1 / scale),
    // renormalised only while normalisation is on.
    Vec3 n = {v.normal[0] / scene.worldScale, v.normal[1] / scene.worldScale, v.normal[2] / scene.worldScale};
    // A world scale of 2 leaves a unit normal at length 0.5, which halves N.L; this brings it back
    // to 1.
    if (scene.normalize) n = Normalised(n);
    // The eye looks along +z from the origin: a distant eye lies towards -z from every vertex.
    Vec3 toEye = scene.localViewer ? Normalised({-v.position[0], -v.position[1], -v.position[2]}) : Vec3{0, 0, -1};
    // The ambient sum starts from the global ambient, and the lights add theirs in the loop.
    Vec3 ambient = RgbOf(scene.ambient), diffuse{}, specular{};
    int counted = 0;
    std::vector<std::pair<std::uint32_t, Light>> lights = scene.lights;
    // A scene may list its lights in any order, but the limit below keeps those with the lowest
    // indices, so they have to be sorted first.
    std::sort(lights.begin(), lights.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, l] : lights) {
        // The count is compared before it goes up, so exactly kMaxActiveLights lights are added
        // and the next one ends the loop.
        if (counted++ == kMaxActiveLights) break;
        Vec3 L;
        double factor = 1;
        if (l.type == kLightDirectional) {
            // The direction is the way the light travels, while L points from the surface to the
            // light, so a light along (0, 0, 1) gives L = (0, 0, -1).
            Vec3 d = Normalised(Of(l.direction));
            L = {-d[0], -d[1], -d[2]};
        } else {
            Vec3 toLight = Minus(Of(l.position), v.position);
            double d = std::sqrt(Dot(toLight, toLight));
            L = Normalised(toLight);
            // The range itself still counts as lit. Past it the factor is 0, which removes the
            // light's ambient part as well. With terms 0.5, 0.01 and 0.0002 at distance 30, the
            // sum is 0.5 + 0.3 + 0.18 = 0.98 and the factor about 1.02; it is not held to 1.
            factor = d <= l.range ? 1 / (l.attenuation0 + l.attenuation1 * d + l.attenuation2 * d * d) : 0;
            if (l.type == kLightSpot) {
                // The cosine of the angle between the spot's axis and the line from the light to
                // the vertex: 1 on the axis and smaller further out.
                double rho = -Dot(L, Normalised(Of(l.direction)));
                // Theta and phi are the full angles of the cones, so each is halved. The outer
                // cone is wider and has the smaller cosine.
                double inner = std::cos(l.theta / 2), outer = std::cos(l.phi / 2);
                // Inside the inner cone the factor stays as it is. With theta 0.5 and phi 1.2 the
                // cosines are 0.969 and 0.825, so a rho of 0.9 gives (0.9 - 0.825) / 0.144, about
                // 0.52, for falloff 1 and about 0.27 for falloff 2.
                if (rho <= outer) factor = 0;
                else if (rho <= inner) factor *= std::pow((rho - outer) / (inner - outer), l.falloff);
            }
        }
        // Added before the normal is looked at, since ambient light does not depend on it: a
        // vertex without normals still receives this part.
        for (int c = 0; c < 3; ++c) ambient[c] += Rgb(l.ambient)[c] * factor;
        if (!v.hasNormal) continue;
        double nl = std::max(Dot(n, L), 0.0);
        for (int c = 0; c < 3; ++c) diffuse[c] += Rgb(l.diffuse)[c] * nl * factor;
        // N.L is tested here and not N.H, because the half vector can lie in front of a surface
        // that the light is behind.
        if (scene.specular && Dot(n, L) > 0) {
            Vec3 h = Normalised({L[0] + toEye[0], L[1] + toEye[1], L[2] + toEye[2]});
            // A power of zero gives a full highlight wherever the light reaches, whatever the
            // angle.
            double highlight = m.power > 0 ? std::pow(std::max(Dot(n, h), 0.0), m.power) : 1;
            for (int c = 0; c < 3; ++c) specular[c] += Rgb(l.specular)[c] * highlight * factor;
        }
    }
    std::uint32_t argb = 0xFF000000;
    for (int c = 0; c < 3; ++c) {
        // The lit colour is clamped before the highlight is added, and the sum is clamped again.
        // So 0.7 with a highlight of 0.5 ends at 1, and an unlit 0.4 is stored as 102, or 0x66.
        double lit = std::clamp(ce[c] + ca[c] * ambient[c] + cd[c] * diffuse[c], 0.0, 1.0);
        if (scene.specular) lit = std::clamp(lit + std::clamp(cs[c] * specular[c], 0.0, 1.0), 0.0, 1.0);
        // Red goes to bit 16, green to bit 8 and blue to bit 0.
        argb |= static_cast<std::uint32_t>(std::lround(lit * 255)) << (16 - 8 * c);
    }
    return argb;
}

// Works as the fixture's ColoursNear does: alpha is ignored, and a difference equal to the
// tolerance still passes.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > tolerance) return false;
    }
    return true;
}

// The position and the normal fill the first 24 bytes without a gap. Some tests pass this struct
// with a stride of 24 and a format of position and normal, which leaves the colours out, so the
// order of the fields matters.
struct PointVertex {
    float x, y, z, nx, ny, nz;
    std::uint32_t diffuse, specular;
};

// The direction is passed on at whatever length the caller gives, so that the device has to
// normalise it itself.
Light Directional(Vector3f direction) {
    Light l;
    l.type = kLightDirectional;
    l.direction = direction;
    l.diffuse = {1, 1, 1, 0};
    return l;
}

// The diffuse channels differ, so a mix-up of red, green and blue shows in the comparison. The
// spot test takes this light and changes its type, adding a direction, cone angles and a falloff.
Light Point(Vector3f position, float range, float a0, float a1, float a2) {
    Light l;
    l.type = kLightPoint;
    l.position = position;
    l.diffuse = {0.9f, 0.7f, 0.5f, 0};
    l.ambient = {0.1f, 0.05f, 0, 0};
    l.specular = {1, 1, 1, 0};
    l.range = range;
    l.attenuation0 = a0;
    l.attenuation1 = a1;
    l.attenuation2 = a2;
    return l;
}

}  // namespace

// Renders a Scene and holds it against Reference. Check passes the scene to Draw, which sets the
// device's states, places a point on each pixel and returns the frame together with the vertices
// as drawn; those same vertices then go to Reference. A new lighting setting has to be added in
// three places: Scene, Draw and Reference.
class LightingTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The base SetUp switches lighting off for pre-transformed quads, so it is switched on
        // again after it.
        device->SetRenderState(kRsLighting, 1);
        device->SetTransform(kTransformProjection, Orthographic());
    }

    // Sets the scene on the device and draws the vertices as points: the back buffer, and the
    // vertices drawn.
    std::vector<std::uint32_t> Draw(const Scene& scene, const std::vector<std::pair<int, int>>& pixels, double z,
                                    const std::function<LitVertex(int px, int py)>& vertexAt, std::vector<LitVertex>* drawn) {
        // Lights left over from an earlier scene in the same test would add to this one. Indices
        // from 16 up are not switched off, so a scene that uses them should be the last one its
        // test draws through here.
        for (std::uint32_t i = 0; i < 16; ++i) device->LightEnable(i, false);
        for (const auto& [index, light] : scene.lights) {
            EXPECT_EQ(device->SetLight(index, light), kOk);
            device->LightEnable(index, true);
        }
        device->SetMaterial(scene.material);
        device->SetRenderState(kRsAmbient, scene.ambient);
        device->SetRenderState(kRsLocalViewer, scene.localViewer);
        device->SetRenderState(kRsNormalizeNormals, scene.normalize);
        device->SetRenderState(kRsSpecularEnable, scene.specular);
        device->SetRenderState(kRsDiffuseMaterialSource, scene.diffuseSource);
        device->SetRenderState(kRsAmbientMaterialSource, scene.ambientSource);
        device->SetRenderState(kRsSpecularMaterialSource, scene.specularSource);
        device->SetRenderState(kRsEmissiveMaterialSource, scene.emissiveSource);
        Matrix world;
        // A uniform scale, as Reference divides all three parts of the normal by the same number.
        world.m[0][0] = world.m[1][1] = world.m[2][2] = static_cast<float>(scene.worldScale);
        device->SetTransform(kTransformWorld, world);
        std::vector<PointVertex> points;
        std::vector<LitVertex> lit;
        bool normals = true, colours = false;
        for (const auto& [px, py] : pixels) {
            LitVertex v = vertexAt(px, py);
            // Replaces any position the callback set, so the point falls on the pixel it is
            // checked at.
            v.position = CameraPoint(px, py, z);
            // The last vertex decides the format for the whole draw.
            normals = v.hasNormal;
            colours = v.hasColours;
            lit.push_back(v);
            // Divided here so that the world matrix brings it back: with a scale of 2, z = 5 is
            // sent as 2.5 and lands at 5 again. Normals are sent undivided, because how the world
            // changes them is what is being tested.
            double s = scene.worldScale;
            points.push_back({static_cast<float>(v.position[0] / s), static_cast<float>(v.position[1] / s),
                              static_cast<float>(v.position[2] / s), static_cast<float>(v.normal[0]),
                              static_cast<float>(v.normal[1]), static_cast<float>(v.normal[2]), v.diffuse, v.specular});
        }
        // The vertex format follows what the vertices carry; normals and colours are packed
        // after the position.
        std::vector<std::uint8_t> bytes;
        // The flags must agree with what the loop below packs, in the order position, normal,
        // diffuse, specular. The stride comes to 12 bytes for a bare position, 24 with normals, 20
        // with colours and 32 with both.
        std::uint32_t fvf = kFvfXyz | (normals ? kFvfNormal : 0) | (colours ? kFvfDiffuse | kFvfSpecular : 0);
        for (const PointVertex& p : points) {
            auto put = [&](const void* data, std::size_t size) {
                bytes.insert(bytes.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
            };
            put(&p.x, 12);
            if (normals) put(&p.nx, 12);
            if (colours) {
                put(&p.diffuse, 4);
                put(&p.specular, 4);
            }
        }
        // Needs at least one point, as the byte count is divided by the number of points.
        std::uint32_t stride = static_cast<std::uint32_t>(bytes.size() / points.size());
        device->SetFVF(fvf);
        device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(device->DrawPrimitiveUP(kPointList, static_cast<std::uint32_t>(points.size()), bytes.data(), stride), kOk);
        *drawn = lit;
        return BackBufferPixels();
    }

    // Draws the vertices as points and compares each pixel with the reference.
    void Check(const char* what, const Scene& scene, const std::vector<std::pair<int, int>>& pixels, double z,
               const std::function<LitVertex(int px, int py)>& vertexAt, int tolerance = 2) {
        // Draw returns the vertices with their positions filled in, in the order of the pixels, so
        // lit[i] belongs to pixels[i].
        std::vector<LitVertex> lit;
        std::vector<std::uint32_t> shown = Draw(scene, pixels, z, vertexAt, &lit);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            auto [px, py] = pixels[i];
            std::uint32_t expected = Reference(scene, lit[i]);
            std::uint32_t got = shown[static_cast<std::size_t>(py * kWidth + px)];
            EXPECT_TRUE(Near(got, expected, tolerance))
                << what << " at " << px << "," << py << ": " << std::hex << got << " expected " << expected;
        }
    }

    // A grid of points over the screen.
    static std::vector<std::pair<int, int>> Grid() {
        std::vector<std::pair<int, int>> grid;
        // 13 columns from 2 to 62 and 10 rows from 2 to 47 make 130 points, each on its own pixel
        // with others four pixels away.
        for (int y = 2; y < kHeight; y += 5) {
            for (int x = 2; x < kWidth; x += 5) grid.emplace_back(x, y);
        }
        return grid;
    }

    // A normal that turns across the screen, facing the eye (-z) on the whole.
    static Vec3 TurningNormal(int px, int py) {
        // The sideways parts stay within 0.8 and 0.7 against -1 in z, so after normalising z is at
        // most about -0.68 and no normal turns away from the eye.
        return Normalised({std::sin(px * 0.11) * 0.8, std::cos(py * 0.13) * 0.7, -1.0});
    }
};

TEST_F(LightingTest, DirectionalLightOnAFlatQuadIsOneColour) {
    Scene scene;
    scene.lights = {{0, Directional({0.1f, -0.7f, 0.2f})}};  // not of unit length
    scene.material.diffuse = {0.8f, 0.6f, 0.4f, 1};
    scene.material.ambient = {1, 1, 1, 1};
    scene.ambient = 0xFF202020;
    scene.diffuseSource = kMcsMaterial;
    Check("directional", scene, Grid(), 5, [](int, int) {
        LitVertex v;
        // With the light's direction brought to unit length, N.L is about 0.94, which makes the
        // diffuse red 0.8 x 0.94 = 0.75. A light used at its given length of 0.73 would come out
        // clearly darker.
        v.normal = Normalised({0.2, 0.9, -0.3});
        return v;
    }, 1);
    // A flat quad: every pixel of it gets that one colour.
    LitVertex corner;
    corner.normal = Normalised({0.2, 0.9, -0.3});
    std::uint32_t expected = Reference(scene, corner);
    float n[3] = {static_cast<float>(corner.normal[0]), static_cast<float>(corner.normal[1]), static_cast<float>(corner.normal[2])};
    PointVertex quad[4] = {{-30, 30, 5, n[0], n[1], n[2], 0, 0}, {30, 30, 5, n[0], n[1], n[2], 0, 0},
                           {-30, -30, 5, n[0], n[1], n[2], 0, 0}, {30, -30, 5, n[0], n[1], n[2], 0, 0}};
    std::vector<std::uint8_t> bytes;
    for (const PointVertex& p : quad) {
        // Copies the first 24 bytes of each vertex, so the zero colours are not sent and the data
        // matches the format set below.
        bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(&p.x), reinterpret_cast<const std::uint8_t*>(&p.x) + 24);
    }
    device->SetFVF(kFvfXyz | kFvfNormal);
    // With culling off, the winding of the strip does not matter.
    device->SetRenderState(kRsCullMode, kCullNone);
    device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(kTriangleStrip, 2, bytes.data(), 24), kOk);
    std::vector<std::uint32_t> shown = BackBufferPixels();
    int off = 0;
    // The quad reaches 30 units each way, which is columns 8 to 56 and rows 6 to 42. The loop
    // stays inside its edges, where rounding could decide a pixel.
    for (int y = 8; y < 40; ++y) {
        // Counts the wrong pixels so that a failure gives one message and not up to 1408.
        for (int x = 10; x < 54; ++x) off += !Near(shown[static_cast<std::size_t>(y * kWidth + x)], expected, 1);
    }
    EXPECT_EQ(off, 0) << std::hex << "expected " << expected;
}

TEST_F(LightingTest, PointLightsAttenuateAndStopAtTheirRange) {
    Scene scene;
    scene.material.diffuse = {1, 1, 1, 1};
    scene.material.ambient = {1, 1, 1, 1};
    scene.diffuseSource = kMcsMaterial;
    auto vertex = [](int px, int py) {
        LitVertex v;
        v.normal = TurningNormal(px, py);
        return v;
    };
    struct Case {
        const char* what;
        float range, a0, a1, a2;
    } cases[] = {{"constant term", 500, 1.5f, 0, 0},
                 {"linear term", 500, 0, 0.03f, 0},
                 {"quadratic term", 500, 0, 0, 0.0008f},
                 {"all three, cut by the range", 35, 0.5f, 0.01f, 0.0002f}};
    // The light is 25 units in front of the plane of the points. With a range of 35 it reaches
    // sqrt(35 x 35 - 25 x 25), about 24.5 units sideways, so the last case has points on both
    // sides of the cut. In the quadratic case the nearest points have a factor of up to 1 / 0.5 =
    // 2.
    for (const Case& c : cases) {
        scene.lights = {{3, Point({5, -4, -20}, c.range, c.a0, c.a1, c.a2)}};
        Check(c.what, scene, Grid(), 5, vertex);
    }
}

TEST_F(LightingTest, SpotLightsBetweenTheirConeAngles) {
    Scene scene;
    scene.material.diffuse = {1, 1, 1, 1};
    scene.diffuseSource = kMcsMaterial;
    auto vertex = [](int, int) {
        LitVertex v;
        v.normal = {0, 0, -1};
        return v;
    };
    // A spot 30 units in front of the screen pointing at its centre: the grid spans angles
    // from 0 to about 50 degrees off its axis.
    for (float falloff : {1.0f, 2.0f}) {
        // At 30 units from the points, the inner cone has a radius of 30 x tan(0.25), about 7.7
        // units, and the outer one 30 x tan(0.6), about 20.5. The grid therefore has points in
        // full light, in the falloff and in the dark.
        Light spot = Point({0, 0, -25}, 1000, 1, 0, 0);
        spot.type = kLightSpot;
        spot.direction = {0, 0, 1};
        spot.theta = 0.5f;
        spot.phi = 1.2f;
        spot.falloff = falloff;
        scene.lights = {{1, spot}};
        Check(falloff == 1 ? "spot, falloff 1" : "spot, falloff 2", scene, Grid(), 5, vertex);
    }
}

TEST_F(LightingTest, SpecularEmissiveAndColourSources) {
    Scene scene;
    // One light of each kind at indices 0 and 2, so the sums run over several lights and a gap in
    // the indices.
    scene.lights = {{0, Point({10, 10, -30}, 1000, 1, 0, 0)}, {2, Directional({-0.3f, -0.2f, 1})}};
    scene.material = {{0.5f, 0.5f, 0.5f, 1}, {0.2f, 0.3f, 0.4f, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.1f, 0, 0.15f, 1}, 12};
    scene.ambient = 0xFF102030;
    scene.specular = true;
    scene.diffuseSource = kMcsMaterial;
    scene.specularSource = kMcsMaterial;
    auto vertex = [](int px, int py) {
        LitVertex v;
        v.normal = TurningNormal(px, py);
        return v;
    };
    scene.localViewer = true;
    Check("specular, local viewer", scene, Grid(), 5, vertex);
    // From here the direction to the eye is (0, 0, -1) for all points, where the local viewer had
    // a different one at each point.
    scene.localViewer = false;
    Check("specular, distant viewer", scene, Grid(), 5, vertex);
    // Colours from the vertices: diffuse from colour 1, ambient and emissive from colour 2.
    scene.diffuseSource = kMcsColor1;
    scene.ambientSource = kMcsColor2;
    scene.emissiveSource = kMcsColor2;
    scene.specularSource = kMcsColor1;
    auto coloured = [](int px, int py) {
        LitVertex v;
        v.normal = TurningNormal(px, py);
        v.hasColours = true;
        // At most 62 x 4 = 248 and 47 x 5 = 235 on the grid, so neither spills into the next
        // channel. Each point gets its own colour, which shows whether colours reach the right
        // vertices.
        v.diffuse = 0xFF000000u | static_cast<std::uint32_t>(px * 4) << 16 | static_cast<std::uint32_t>(py * 5) << 8 | 0x80;
        v.specular = 0xFF201008u;
        return v;
    };
    Check("colour sources", scene, Grid(), 5, coloured);
    // Without normals: ambient and emissive only.
    auto bare = [](int, int) {
        LitVertex v;
        v.hasNormal = false;
        return v;
    };
    // The bare vertices have no colours either, so the sources go back to the material and the
    // format shrinks to a position. Specular is still on, but without a normal it adds nothing.
    scene.diffuseSource = scene.ambientSource = scene.specularSource = scene.emissiveSource = kMcsMaterial;
    Check("no normals", scene, Grid(), 5, bare);
}

// Facts of the highlight that need no formula: a light along the view is brightest where the
// surface faces the eye, whichever viewer; a side the light does not reach has none.
TEST_F(LightingTest, TheHighlightFacesTheEyeAndNeverLightsTheUnlitSide) {
    Scene scene;
    // The highlight is the one material colour that is not black, so anything that shows on the
    // screen comes from it.
    scene.material = {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, 40};
    scene.specular = true;
    scene.specularSource = kMcsMaterial;
    Light along = Directional({0, 0, 1});
    along.specular = {1, 1, 1, 0};
    scene.lights = {{0, along}};
    // A dome of normals facing the eye, straight at it in the middle of the screen.
    auto dome = [](int px, int py) {
        LitVertex v;
        v.normal = Normalised({(px - kHalfWidth) / kHalfWidth, (kHalfHeight - py) / kHalfHeight, -1.0});
        return v;
    };
    std::vector<std::pair<int, int>> pixels = Grid();
    // The grid has column 32 but rows 22 and 27, so the middle of the dome has to be added.
    pixels.emplace_back(32, 24);
    for (bool local : {true, false}) {
        scene.localViewer = local;
        std::vector<LitVertex> lit;
        std::vector<std::uint32_t> shown = Draw(scene, pixels, 5, dome, &lit);
        std::uint32_t centre = shown[24 * kWidth + 32] & 0xFFFFFFu;
        // At the centre the normal, the light and both kinds of eye direction are (0, 0, -1), so
        // N.H is 1 and 1 to the power 40 is full white.
        EXPECT_EQ(centre, 0xFFFFFFu) << (local ? "local viewer" : "distant viewer");
        int brighter = 0;
        // The highlight is grey, so comparing blue alone is enough.
        for (const auto& [px, py] : pixels) brighter += (shown[static_cast<std::size_t>(py * kWidth + px)] & 0xFF) > (centre & 0xFF);
        EXPECT_EQ(brighter, 0);
    }
    // The light comes down at 45 degrees; the surface faces down and towards the eye, so the
    // half vector still meets it while the light does not.
    Light above = Directional({0, -1, 1});
    above.specular = {1, 1, 1, 0};
    scene.lights = {{0, above}};
    // A low power keeps a wrong highlight visible: 0.25 to the power 40 would round to black and
    // the test could not fail.
    scene.material.power = 1;
    auto downwards = [](int, int) {
        LitVertex v;
        // L is (0, 0.71, -0.71), so N.L = -0.57 + 0.42 = -0.14 and the light is behind the
        // surface. The half vector is about (0, 0.38, -0.92) and N.H about 0.25, which would show
        // as a grey near 63 if the highlight did not look at N.L.
        v.normal = {0, -0.8, -0.6};
        return v;
    };
    for (bool local : {true, false}) {
        scene.localViewer = local;
        std::vector<LitVertex> lit;
        std::vector<std::uint32_t> shown = Draw(scene, {{32, 24}}, 5, downwards, &lit);
        EXPECT_EQ(shown[24 * kWidth + 32] & 0xFFFFFFu, 0u) << (local ? "local viewer" : "distant viewer");
    }
}

TEST_F(LightingTest, NormalsThroughAScaledWorld) {
    Scene scene;
    scene.lights = {{0, Directional({0.3f, -0.5f, 0.8f})}};
    scene.material.diffuse = {1, 1, 1, 1};
    scene.diffuseSource = kMcsMaterial;
    // The points still fall on the same pixels, as Draw divides their positions by the scale, so
    // the change in brightness comes from the normals alone.
    scene.worldScale = 2;
    auto vertex = [](int px, int py) {
        LitVertex v;
        v.normal = TurningNormal(px, py);
        return v;
    };
    scene.normalize = false;  // the normals come out half as long: half the light
    Check("scaled by 2, not renormalised", scene, Grid(), 5, vertex);
    scene.normalize = true;
    Check("scaled by 2, renormalised", scene, Grid(), 5, vertex);
}

TEST_F(LightingTest, OnlyTheEightLowestEnabledLightsCount) {
    Scene scene;
    scene.material.diffuse = {1, 1, 1, 1};
    scene.diffuseSource = kMcsMaterial;
    for (std::uint32_t i = 0; i < 9; ++i) {
        Light l = Directional({0, 0, 1});
        l.diffuse = {0.05f, 0.05f, 0.05f, 0};
        if (i == 8) l.diffuse = {1, 0, 0, 0};  // the ninth would turn everything red
        // The indices run from 100 to 156 in steps of 7: the limit has to count enabled lights and
        // not compare an index with eight. The red light has the highest index and is the one left
        // out.
        scene.lights.emplace_back(100 + i * 7, l);
    }
    auto vertex = [](int, int) {
        LitVertex v;
        v.normal = {0, 0, -1};
        return v;
    };
    Check("nine lights", scene, Grid(), 5, vertex, 1);
    // Reference uses the same kMaxActiveLights as its limit, so a wrong value there could pass
    // Check; this fixed number would still catch it.
    EXPECT_EQ(Pixel(2, 2) & 0xFFFFFF, 0x666666u);  // 8 x 0.05 x 255
}

TEST_F(LightingTest, LightsMoveWithoutNewPrograms) {
    device->SetFVF(kFvfXyz | kFvfNormal);
    Light light = Point({0, 0, -10}, 1000, 1, 0, 0);
    device->SetLight(0, light);
    device->LightEnable(0, true);
    // Drawn with a stride of 24, which is also the number of bytes the format describes; the two
    // colours at the end are not read.
    PointVertex p{0, 0, 5, 0, 0, -1, 0, 0};
    device->DrawPrimitiveUP(kPointList, 1, &p, 24);
    // Queued draws have to be carried out before the counts are taken, so that the program this
    // kind of draw needs is already there.
    device->Flush();
    // A reference to the live state: the sizes are copied here and read again after the loop.
    DeviceState& s = device->state();
    std::size_t programs = s.programs.size(), stages = s.vertexStages.size();
    // The position and the colour change on every pass while the kind of light does not. If light
    // values were built into the shader, the counts would grow.
    for (int i = 0; i < 1000; ++i) {
        light.position.x = static_cast<float>(i % 40) - 20;
        light.diffuse.r = static_cast<float>(i % 7) / 7;
        ASSERT_EQ(device->SetLight(0, light), kOk);
        device->DrawPrimitiveUP(kPointList, 1, &p, 24);
    }
    device->Flush();
    EXPECT_EQ(s.programs.size(), programs);
    EXPECT_EQ(s.vertexStages.size(), stages);
    // A directional or spot light without a direction is refused and the light kept.
    Light pointless = Directional({0, 0, 0});
    EXPECT_EQ(device->SetLight(0, pointless), kInvalidCall);
    Light kept;
    ASSERT_EQ(device->GetLight(0, &kept), kOk);
    // The point light of the loop is still there, so the refused call did not overwrite it in
    // part.
    EXPECT_EQ(kept.type, static_cast<std::uint32_t>(kLightPoint));
}

TEST_F(LightingTest, FogFollowsDepthDistanceOrTheTable) {
    device->SetRenderState(kRsLighting, 0);
    device->SetRenderState(kRsFogEnable, 1);
    // White points under black fog show the fog factor itself: each channel is f x 255.
    device->SetRenderState(kRsFogColor, 0xFF000000);
    device->SetFVF(kFvfXyz | kFvfDiffuse);
    struct Vertex {
        float x, y, z;
        std::uint32_t colour;
    };
    auto draw = [&](const std::vector<Vec3>& points) {
        std::vector<Vertex> v;
        for (const Vec3& p : points) v.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 0xFFFFFFFF});
        device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(device->DrawPrimitiveUP(kPointList, static_cast<std::uint32_t>(v.size()), v.data(), sizeof(Vertex)), kOk);
        return BackBufferPixels();
    };
    // Multiplying by 0x010101 copies the byte into all three channels: f = 0.5 gives 128, or
    // 0x808080.
    auto grey = [](double f) { return static_cast<std::uint32_t>(std::lround(std::clamp(f, 0.0, 1.0) * 255)) * 0x010101u; };
    struct Case {
        const char* what;
        std::uint32_t vertexMode, tableMode;
        bool range;
        float start, end, density;
    } cases[] = {
        {"linear vertex fog", kFogLinear, kFogNone, false, 10, 30, 0},
        {"exp vertex fog", kFogExp, kFogNone, false, 0, 0, 0.05f},
        {"exp2 vertex fog", kFogExp2, kFogNone, false, 0, 0, 0.04f},
        {"linear range fog", kFogLinear, kFogNone, true, 10, 50, 0},
        {"linear table fog", kFogNone, kFogLinear, false, 10, 30, 0},
        {"exp2 table fog", kFogLinear, kFogExp2, false, 0, 0, 0.04f},
        {"start and end the same", kFogLinear, kFogNone, false, 20, 20, 0},
    };
    for (const Case& c : cases) {
        // Each case sets all six fog states, so nothing carries over from the case before.
        device->SetRenderState(kRsFogVertexMode, c.vertexMode);
        device->SetRenderState(kRsFogTableMode, c.tableMode);
        device->SetRenderState(kRsRangeFogEnable, c.range);
        device->SetRenderState(kRsFogStart, Bits(c.start));
        device->SetRenderState(kRsFogEnd, Bits(c.end));
        device->SetRenderState(kRsFogDensity, Bits(c.density));
        // Points at depths 10, 15, 20, 25, 30, 35, away from the axis for the range case.
        std::vector<Vec3> points;
        std::vector<std::pair<int, int>> at;
        for (int i = 0; i < 6; ++i) {
            // The points run diagonally from pixel (6, 10) to (56, 35), one to a depth, so none
            // hides another.
            int px = 6 + i * 10, py = 10 + i * 5;
            points.push_back(CameraPoint(px, py, 10 + 5 * i));
            at.emplace_back(px, py);
        }
        std::vector<std::uint32_t> pixels = draw(points);
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The first point has depth 10 but lies about 41.2 from the eye. Range fog from 10 to
            // 50 gives it (50 - 41.2) / 40, about 0.22, where fog by depth would leave it at 1.
            double d = c.range ? std::sqrt(Dot(points[i], points[i])) : points[i][2];
            // Table fog wins when both modes are set, as in the exp2 table case, which has linear
            // vertex fog as well.
            std::uint32_t mode = c.tableMode != kFogNone ? c.tableMode : c.vertexMode;
            double f = 1;
            // Equal start and end would divide by zero, so they act as a step: depth 15 is clear,
            // and depth 20 itself is already full fog. In the usual case, 10 to 30 at depth 15
            // gives 15 / 20 = 0.75.
            if (mode == kFogLinear) f = c.end == c.start ? (d < c.end ? 1 : 0) : (c.end - d) / (c.end - c.start);
            if (mode == kFogExp) f = std::exp(-d * c.density);
            // The product is squared inside the exponent: at depth 20 with density 0.04 it is 0.8,
            // so f = exp(-0.64), about 0.53.
            if (mode == kFogExp2) f = std::exp(-(d * c.density) * (d * c.density));
            std::uint32_t shown = pixels[static_cast<std::size_t>(at[i].second * kWidth + at[i].first)] & 0xFFFFFF;
            EXPECT_TRUE(Near(shown, grey(f), 1)) << c.what << " at depth " << points[i][2] << ": " << std::hex << shown
                                                 << " expected " << grey(f);
        }
    }
    device->SetRenderState(kRsFogEnable, 0);
}

TEST_F(LightingTest, AClipPlaneCutsAQuadAtItsRow) {
    device->SetRenderState(kRsLighting, 0);
    device->SetFVF(kFvfXyz | kFvfDiffuse);
    struct Vertex {
        float x, y, z;
        std::uint32_t colour;
    };
    // Reaches 60 units each way where the screen shows 40, so without the plane it would cover
    // every row.
    Vertex quad[4] = {{-60, 60, 5, 0xFF00FF00}, {60, 60, 5, 0xFF00FF00}, {-60, -60, 5, 0xFF00FF00}, {60, -60, 5, 0xFF00FF00}};
    // y >= the height halfway between rows 29 and 30.
    double y0 = CameraPoint(0, 0, 0)[1] - 29.5 * 40.0 / kHalfHeight;
    // y0 is 40 - 49.17 = -9.17, so the plane keeps y + 9.17 >= 0. Row 29 lies at -8.33 and stays,
    // row 30 at -10 and goes. Halfway between the rows, rounding cannot move the cut.
    const float plane[4] = {0, 1, 0, static_cast<float>(-y0)};
    ASSERT_EQ(device->SetClipPlane(0, plane), kOk);
    device->SetRenderState(kRsClipPlaneEnable, 1);
    device->SetRenderState(kRsCullMode, kCullNone);
    device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(kTriangleStrip, 2, quad, sizeof(Vertex)), kOk);
    std::vector<std::uint32_t> pixels = BackBufferPixels();
    for (int y = 0; y < kHeight; ++y) {
        // The plane is level, so one column stands for the whole width.
        EXPECT_EQ(pixels[static_cast<std::size_t>(y * kWidth + 20)], y <= 29 ? 0xFF00FF00u : 0xFF000000u) << "row " << y;
    }
    device->SetRenderState(kRsClipPlaneEnable, 0);
}

}  // namespace gfxtest
