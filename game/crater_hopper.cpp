// Crater Hopper: a landing craft hovers over a cratered surface. Hold Space with an arrow key
// to move it; let go and it sinks back to the ground line.
#include "quillon.h"

namespace {

constexpr std::int32_t kBackground = 1;
constexpr std::int32_t kCraftImage = 2;
constexpr std::int32_t kCraftSprite = 2;
constexpr std::int32_t kGroundLine = 320;

void SetUpGame() {
    SetAppWindowTitle("Crater Hopper, Part 1");
    EnableManualPresent();
    SetFrameRateLimit(60);
    SetImageColorKey(0, 255, 0);  // pure green is the craft picture's see-through background
    LoadImage("crater surface.bmp", kBackground);
    LoadImage("crater hopper.bmp", kCraftImage);
}

void CleanUpGame() {
    DeleteImage(kBackground);
    DeleteImage(kCraftImage);
    DeleteSprite(kCraftSprite);
}

}  // namespace

void GameMain() {
    SetUpGame();
    std::int32_t w = GetImageWidth(kCraftImage);
    float x = static_cast<float>(320 - w / 2);
    float y = static_cast<float>(kGroundLine);
    std::int32_t xi = 320;
    std::int32_t yi = 320;
    while (IsAppRunning()) {
        // One move per pass, the first rule that matches; Space is asked again for each.
        if (IsSpaceHeld() && IsLeftArrowHeld()) {
            x -= 0.5f;
        } else if (IsSpaceHeld() && IsRightArrowHeld()) {
            x += 0.5f;
        } else if (IsSpaceHeld() && IsUpArrowHeld()) {
            y -= 0.5f;
        } else if (IsSpaceHeld() && IsDownArrowHeld()) {
            y += 0.5f;
        } else if (yi < kGroundLine) {
            y += 0.5f;  // sinks while last pass drew it above the ground line
        }
        yi = static_cast<std::int32_t>(y);
        xi = static_cast<std::int32_t>(x);
        PasteImage(kBackground, 0, 0);
        SetSprite(kCraftSprite, xi, yi, kCraftImage);
        PresentFrame();
    }
    CleanUpGame();
}
