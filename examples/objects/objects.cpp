// A first 3D scene: a textured floor and a few primitives under a light that swings over them.
// The cube casts a shadow, the sphere is a ghost, and a mirror at the back shows it all again.
// Left and right arrows turn the camera around the scene; Escape ends the program.
#include <cmath>
#include <cstdio>

#include "quillon.h"

namespace {

constexpr std::int32_t kChecker = 1, kStripes = 2;  // images
constexpr std::int32_t kFloor = 1, kCube = 2, kSphere = 3, kMirror = 4, kPillar = 5;  // objects

// Draws a picture into a bitmap and grabs it as an image, so the example needs no files.
void MakePictures() {
    MakeBitmap(1, 64, 64);
    SetCurrentBitmap(1);
    for (int y = 0; y < 64; y += 16) {
        for (int x = 0; x < 64; x += 16) {
            SetInk(((x + y) / 16) % 2 ? MakeColor(200, 190, 160) : MakeColor(90, 110, 140), 0);
            DrawBox(x, y, x + 16, y + 16);
        }
    }
    GrabImage(kChecker, 0, 0, 64, 64);
    for (int y = 0; y < 64; y += 8) {
        SetInk(y % 16 ? MakeColor(220, 80, 40) : MakeColor(250, 200, 60), 0);
        DrawBox(0, y, 64, y + 8);
    }
    GrabImage(kStripes, 0, 0, 64, 64);
    SetCurrentBitmap(0);
    DeleteBitmap(1);
}

void MakeScene() {
    MakeObjectBox(kFloor, 60, 1, 60);
    PositionObject(kFloor, 0, -0.5f, 0);
    TextureObject(kFloor, kChecker);

    MakeObjectCube(kCube, 6);
    PositionObject(kCube, -8, 3, 0);
    TextureObject(kCube, kStripes);
    SetObjectShadow(kCube, 1);  // darkens the floor where the cube hides the light
    SetShadowColor(MakeColor(0, 0, 20), 1, 140);

    MakeObjectSphere(kSphere, 6, 24, 24);
    PositionObject(kSphere, 8, 3, 0);
    ColorObject(kSphere, MakeColor(60, 160, 255));
    GhostObjectOn(kSphere);  // adds its colour to what lies behind it

    MakeObjectCylinder(kPillar, 4);
    PositionObject(kPillar, 0, 2, -6);
    TextureObject(kPillar, kStripes);

    MakeObjectPlane(kMirror, 24, 12);
    PositionObject(kMirror, 0, 6, 14);
    SetObjectMirror(kMirror, 1);
    SetMirrorColor(0x30C0E0FFu);  // a faint blue tint over the reflection
    SetMirrorClip(1);
}

}  // namespace

void GameMain() {
    SetAppWindowTitle("Quillon objects");
    SetFrameRateLimit(60);
    MakePictures();
    MakeScene();
    AutoCamOff();
    BackdropOn();
    ColorBackdrop(MakeColor(20, 24, 40));
    SetAmbientLight(30);
    std::printf("loop started\n");
    std::fflush(stdout);
    float turn = 0, light = 0;
    while (IsAppRunning()) {
        if (IsLeftArrowHeld()) turn -= 1.5f;
        if (IsRightArrowHeld()) turn += 1.5f;
        // The light swings from side to side above the scene, shining from the camera's side
        // (its direction runs towards +z), so shadows fall away from the camera.
        light += 0.01f;
        SetDirectionalLight(0, 1.5f * std::sin(light), -1.2f, 0.5f);
        // The camera circles the scene's middle, 40 units out and 16 up, looking at it.
        float angle = turn * 0.0174533f;
        PositionCamera(-40 * std::sin(angle), 16, -40 * std::cos(angle));
        PointCamera(0, 2, 0);
        PresentFrame();
    }
    std::printf("loop ended\n");
}
