// Two cameras and coloured lights: the main view, which the arrow keys drive, and a small
// overhead view in a corner; three coloured point lights circle a field of pillars while a
// spot light looks down from above. Space turns the spot light off and on, F the fog;
// Escape ends the program.
#include <cmath>
#include <cstdio>

#include "quillon.h"

namespace {

constexpr std::int32_t kFirstTile = 1, kFirstPillar = 200;  // objects
constexpr std::int32_t kOverhead = 1;                  // camera
constexpr std::int32_t kSpot = 4;                      // lights 1 to 3 circle, 4 looks down

void MakeScene() {
    // Lights are worked out at the corners of triangles, so the floor is laid in tiles for the
    // pools of light to show on it.
    std::int32_t tile = kFirstTile;
    for (int x = 0; x < 12; ++x) {
        for (int z = 0; z < 12; ++z, ++tile) {
            MakeObjectPlane(tile, 7, 7);
            RotateObjectX(tile, -90);
            PositionObject(tile, static_cast<float>(x) * 7 - 38.5f, 0, static_cast<float>(z) * 7 - 38.5f);
            ColorObject(tile, MakeColor(200, 200, 200));
        }
    }
    std::int32_t object = kFirstPillar;
    for (int x = -3; x <= 3; ++x) {
        for (int z = -3; z <= 3; ++z) {
            if ((x + z) % 2 != 0) continue;
            float px = static_cast<float>(x) * 9, pz = static_cast<float>(z) * 9;
            if ((x * x + z * z) % 3 == 0) {
                MakeObjectSphere(object, 4, 16, 16);
                PositionObject(object, px, 2, pz);
            } else {
                MakeObjectCylinder(object, 3);
                ScaleObject(object, 100, 300, 100);
                PositionObject(object, px, 4.5f, pz);
            }
            ColorObject(object++, MakeColor(235, 235, 235));
        }
    }
}

void MakeLights() {
    SetAmbientLight(10);
    HideLight(0);  // the default directional light would wash the colours out
    const std::uint32_t colours[3] = {0xFF4030, 0x30FF50, 0x4070FF};
    for (std::int32_t light = 1; light <= 3; ++light) {
        MakeLight(light);
        SetPointLight(light, 0, 6, 0);
        SetLightRange(light, 40);
        ColorLight(light, colours[light - 1]);
    }
    MakeLight(kSpot);
    SetSpotLight(kSpot, 20, 40);
    PositionLight(kSpot, 0, 40, 0);
    PointLight(kSpot, 0, 0, 0);
    SetLightRange(kSpot, 80);
    ColorLight(kSpot, 0xFFF0C0);
}

}  // namespace

void GameMain() {
    SetAppWindowTitle("Quillon cameras and lights");
    SetFrameRateLimit(60);
    MakeScene();
    MakeLights();
    AutoCamOff();
    PositionCamera(0, 12, -50);
    PointCamera(0, 0, 0);
    ColorBackdrop(MakeColor(10, 10, 20));
    // The overhead camera draws into its own corner of the screen, over the main view.
    MakeCamera(kOverhead);
    SetCameraView(kOverhead, 430, 10, 630, 160);  // the screen's shape, as the view keeps its aspect
    PositionCamera(kOverhead, 0, 90, 0);
    PointCamera(kOverhead, 0, 0, 0.01f);
    ColorBackdrop(kOverhead, MakeColor(30, 30, 50));
    FogColor(10, 10, 20);
    FogDistance(30, 110);
    bool spotOn = true, fogOn = false, spaceWas = false, fWas = false;
    std::printf("loop started\n");
    std::fflush(stdout);
    float time = 0;
    while (IsAppRunning()) {
        bool space = IsSpaceHeld() != 0, f = IsKeyCodeHeld(33) != 0;  // 33: the F key
        if (space && !spaceWas) {
            spotOn = !spotOn;
            spotOn ? ShowLight(kSpot) : HideLight(kSpot);
            std::printf("spot %s\n", spotOn ? "on" : "off");
        }
        if (f && !fWas) {
            fogOn = !fogOn;
            fogOn ? FogOn() : FogOff();
            std::printf("fog %s\n", fogOn ? "on" : "off");
        }
        std::fflush(stdout);
        spaceWas = space;
        fWas = f;
        time += 0.01f;
        for (std::int32_t light = 1; light <= 3; ++light) {
            float a = time * static_cast<float>(light) + static_cast<float>(light) * 2.1f;
            PositionLight(light, 25 * std::sin(a), 6, 25 * std::cos(a));
        }
        ControlCameraWithArrowKeys(0, 0.6f, 1.5f);
        PresentFrame();
    }
}
