// The light commands against what the device holds afterwards, and their errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/core_fixture.h"
#include "display/display_state.h"
#include "quillon/display.h"
#include "quillon/light.h"
#include "quillon/vectors.h"

namespace {

namespace gfx = quillon::platform::gfx;

// The helpers fetch the display device anew on each call, so a check after a mode change reads the
// device in use at that time and not one remembered from before.
class LightsTest : public CoreTest {
protected:
    gfx::Device* Device() { return quillon::display::GetDisplayDevice(); }
    gfx::Light DeviceLight(std::uint32_t index) {
        gfx::Light light;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value;
        // after a failure the test goes on.
        EXPECT_EQ(Device()->GetLight(index, &light), gfx::kOk);
        return light;
    }
    std::uint32_t RenderState(std::uint32_t state) {
        std::uint32_t value = 0;
        Device()->GetRenderState(state, &value);
        return value;
    }
    std::int32_t Error() { return *record().errorHandler; }
    // Tests that provoke errors reset the number between steps, so that a code left by one step
    // cannot pass for the result of the next.
    void ClearError() { *record().errorHandler = 0; }
};

TEST_F(LightsTest, StartWithADirectionalLightAndAQuarterOfWhiteAmbient) {
    EXPECT_EQ(GetLightExist(0), 1);
    EXPECT_EQ(GetLightType(0), 1);
    gfx::Light light0 = DeviceLight(0);
    EXPECT_EQ(light0.type, static_cast<std::uint32_t>(gfx::kLightDirectional));
    // The direction is stored as given and not brought to length 1: (0.1, -0.7, 0.2) is about 0.73
    // long.
    EXPECT_FLOAT_EQ(light0.direction.x, 0.1f);
    EXPECT_FLOAT_EQ(light0.direction.y, -0.7f);
    EXPECT_FLOAT_EQ(light0.direction.z, 0.2f);
    bool enabled = false;
    Device()->GetLightEnable(0, &enabled);
    EXPECT_TRUE(enabled);
    // A quarter of 255 is 63.75, cut to 63 or 0x3F in each channel, with alpha full.
    EXPECT_EQ(RenderState(gfx::kRsAmbient), 0xFF3F3F3Fu);
    EXPECT_EQ(RenderState(gfx::kRsFogEnable), 0u);
}

TEST_F(LightsTest, AmbientAndFogColoursStayInsideTheirChannels) {
    // Each channel is scaled, cut and then clamped by itself: 50% of 0xFF is 127.5 and gives 0x7F;
    // 200% of 0x80 is 256 and stops at 0xFF, while 0x40 doubles to 0x80. A negative percentage
    // gives black, and alpha stays 0xFF throughout.
    struct Case {
        std::int32_t percentage;
        std::uint32_t colour;
        std::uint32_t expected;
    } cases[] = {
        {100, 0xFFFFFF, 0xFFFFFFFF}, {50, 0xFF0000, 0xFF7F0000}, {200, 0x80FF40, 0xFFFFFF80}, {-10, 0xFFFFFF, 0xFF000000},
    };
    for (const Case& c : cases) {
        ColorAmbientLight(c.colour);
        SetAmbientLight(c.percentage);
        EXPECT_EQ(RenderState(gfx::kRsAmbient), c.expected) << c.percentage << "% of " << std::hex << c.colour;
    }
    FogColor(255, 0, 0);
    FogOff();
    FogOn();
    EXPECT_EQ(RenderState(gfx::kRsFogColor), 0x00FF0000u);
    EXPECT_EQ(RenderState(gfx::kRsFogEnable), 1u);
    EXPECT_EQ(RenderState(gfx::kRsFogVertexMode), static_cast<std::uint32_t>(gfx::kFogLinear));
    EXPECT_EQ(record().fogFlag, 1u);
    // Out-of-range channels are clamped and do not spill into their neighbours: 300 becomes 0xFF,
    // -5 becomes 0 and 128 is 0x80.
    FogColor(300, -5, 128);
    EXPECT_EQ(RenderState(gfx::kRsFogColor), 0x00FF0080u);
    FogDistance(5, 50);
    float start, end;
    // The render state carries the bits of a float in an integer, so they are copied over; a cast
    // would convert the number instead.
    std::uint32_t bits = RenderState(gfx::kRsFogStart);
    std::memcpy(&start, &bits, 4);
    bits = RenderState(gfx::kRsFogEnd);
    std::memcpy(&end, &bits, 4);
    EXPECT_EQ(start, 5.0f);
    EXPECT_EQ(end, 50.0f);
    FogOff();
    EXPECT_EQ(record().fogFlag, 0u);
}

TEST_F(LightsTest, PointSpotAndDirectionalLights) {
    MakeLight(1);
    EXPECT_EQ(Error(), 0);
    // The engine's type numbers, as these tests see them, are 1 for directional, 2 for point and 3
    // for spot.
    EXPECT_EQ(GetLightType(1), 2);
    gfx::Light point = DeviceLight(1);
    EXPECT_EQ(point.type, static_cast<std::uint32_t>(gfx::kLightPoint));
    EXPECT_EQ(point.range, 1000.0f);
    // The attenuation follows from a third of the range: 1000 / 3 = 333.333, and the factor is 1
    // over its square.
    EXPECT_NEAR(point.attenuation2, 1.0 / (333.333 * 333.333), 1e-10);
    PositionLight(1, 1, 2, 3);
    // Turning the light into a spot starts it afresh at the origin, pointing straight down, so the
    // position (1, 2, 3) set just before is gone.
    SetSpotLight(1, 30, 60);
    gfx::Light spot = DeviceLight(1);
    EXPECT_EQ(GetLightType(1), 3);
    EXPECT_EQ(spot.position.x, 0.0f);
    EXPECT_EQ(spot.direction.y, -1.0f);
    // The angles are given in degrees and held in radians: 30 degrees is about 0.5236.
    EXPECT_NEAR(spot.theta, 30 * 0.017453292, 1e-6);
    // Stored members wait for the next setting.
    SetLightSpecular(1, 1, 0.5f, 0.25f, 0.125f);
    // Alpha comes first in the call, so green is 0.25; the device still has its old 1.0 until
    // UpdateLight passes the stored values on.
    EXPECT_EQ(DeviceLight(1).specular.g, 1.0f);
    UpdateLight(1);
    EXPECT_EQ(DeviceLight(1).specular.g, 0.25f);
    // A range at or below 0 reaches nothing, with no division by zero.
    SetLightRange(1, 0);
    gfx::Light none = DeviceLight(1);
    EXPECT_EQ(none.range, 0.0f);
    EXPECT_EQ(none.attenuation2, 0.0f);
    EXPECT_EQ(GetLightRange(1), 0.0f);
    // A direction of no length keeps the light's previous one.
    SetDirectionalLight(1, 0, 0, 2);
    SetDirectionalLight(1, 0, 0, 0);
    EXPECT_EQ(DeviceLight(1).direction.z, 2.0f);
    EXPECT_EQ(GetLightDirectionZ(1), 2.0f);
    SetPointLight(1, 4, 5, 6);
    SetSpotLight(1, 10, 20);
    // The spot setting moved the light to the origin, so it is put back at (4, 5, 6) for the next
    // call to aim it at its own position.
    PositionLight(1, 4, 5, 6);
    PointLight(1, 4, 5, 6);  // at the light itself
    EXPECT_EQ(GetLightDirectionY(1), -1.0f);
    // The target lies 3 units ahead along z, and the direction is brought to length 1: (0, 0, 3)
    // becomes (0, 0, 1).
    PointLight(1, 4, 5, 9);
    EXPECT_EQ(GetLightDirectionZ(1), 1.0f);
    RotateLight(1, 90, 0, 0);  // (0, 0, 1) turned a quarter about x points down
    EXPECT_NEAR(GetLightDirectionY(1), -1.0f, 1e-6);
    ColorLight(1, 0x804020u);
    EXPECT_NEAR(DeviceLight(1).diffuse.r, 128 / 255.0, 1e-6);
    HideLight(1);
    bool enabled = true;
    Device()->GetLightEnable(1, &enabled);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(GetLightVisible(1), 0);
    EXPECT_EQ(Error(), 0);
    DeleteLight(1);
    EXPECT_EQ(GetLightExist(1), 0);
}

TEST_F(LightsTest, LightsThroughVectors) {
    MakeLight(2);
    CreateVector3(40);
    SetVector3(40, 7, 8, 9);
    PositionLightToVector(2, 40);
    EXPECT_EQ(GetLightY(2), 8.0f);
    SetVectorToLightDirection(40, 2);
    // The vector held 7 in x; the 0 shows that the light's direction has replaced it.
    EXPECT_EQ(GetXVector3(40), 0.0f);
    ClearError();
    // Vector 41 was never made, which is reported as a vector error and not as a light error.
    PositionLightToVector(2, 41);
    EXPECT_EQ(Error(), 7801);
    DeleteLight(2);
}

TEST_F(LightsTest, Errors) {
    // The lambdas capture nothing, so they convert to plain function pointers and the table can
    // hold whole commands.
    struct Case {
        const char* what;
        void (*call)();
        std::int32_t code;
    } cases[] = {
        {"making light 0", [] { MakeLight(0); }, 7305},
        {"deleting light 0", [] { DeleteLight(0); }, 7305},
        {"making a light above the range", [] { MakeLight(22000001); }, 7301},
        {"making a light below 1", [] { MakeLight(-3); }, 7301},
        {"making it twice", [] { MakeLight(9); MakeLight(9); }, 7302},
        {"deleting a missing light", [] { DeleteLight(10); }, 7303},
        {"moving a missing light", [] { PositionLight(10, 1, 1, 1); }, 7303},
        {"a query above the range", [] { GetLightExist(22000001); }, 7301},
    };
    for (const Case& c : cases) {
        ClearError();
        c.call();
        EXPECT_EQ(Error(), c.code) << c.what;
    }
    ClearError();
    // A query for a missing light answers -1 as well as raising the error.
    EXPECT_EQ(GetLightType(10), -1);
    EXPECT_EQ(Error(), 7303);
    DeleteLight(9);
}

TEST_F(LightsTest, LightsAndSettingsOutliveADisplayModeChange) {
    MakeLight(3);
    SetPointLight(3, 1, 2, 3);
    ColorLight(3, 10, 20, 30);
    SetAmbientLight(50);
    FogColor(0, 0, 255);
    FogOn();
    // Everything checked below was set before this call and is not set again, so it must have been
    // carried over to the device in use afterwards.
    ChangeDisplayMode(640, 480, 32);
    gfx::Light light = DeviceLight(3);
    EXPECT_EQ(light.position.y, 2.0f);
    EXPECT_NEAR(light.diffuse.b, 30 / 255.0, 1e-6);
    bool enabled = false;
    Device()->GetLightEnable(3, &enabled);
    EXPECT_TRUE(enabled);
    // Half of 255 is 127.5, cut to 0x7F.
    EXPECT_EQ(RenderState(gfx::kRsAmbient), 0xFF7F7F7Fu);
    EXPECT_EQ(RenderState(gfx::kRsFogColor), 0x000000FFu);
    EXPECT_EQ(RenderState(gfx::kRsFogEnable), 1u);
    FogOff();
    DeleteLight(3);
}

}  // namespace
