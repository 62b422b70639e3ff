// Hundreds of bouncing, spinning, tinted sprites with a frame counter drawn as text.
// Up adds a hundred sprites and Down takes a hundred away; Escape ends the program.
#include <cmath>
#include <cstdio>

#include "quillon.h"

namespace {

constexpr std::int32_t kStar = 1;  // image
constexpr int kWidth = 640, kHeight = 480, kMostSprites = 2000, kStep = 100;

struct Mover {
    float x, y, dx, dy, angle, spin;
};
Mover movers[kMostSprites + 1];  // by sprite number

// Draws a white star on black into a bitmap and grabs it: black becomes transparent, and
// the white takes each sprite's tint.
void MakeStar() {
    MakeBitmap(1, 32, 32);
    SetCurrentBitmap(1);
    ClearScreen(MakeColor(0, 0, 0));
    SetInk(MakeColor(255, 255, 255), 0);
    for (int ray = 0; ray < 10; ++ray) {
        float a = static_cast<float>(ray) * 0.6283f, length = ray % 2 ? 8.0f : 15.0f;
        DrawLine(16, 16, 16 + static_cast<int>(length * std::sin(a)), 16 - static_cast<int>(length * std::cos(a)));
    }
    for (int r = 1; r < 6; ++r) DrawCircle(16, 16, r);
    SetImageColorKey(0, 0, 0);
    GrabImage(kStar, 0, 0, 32, 32);
    SetCurrentBitmap(0);
    DeleteBitmap(1);
}

float Between(int low, int high) { return static_cast<float>(low + RandomInteger(high - low)); }

void AddSprite(std::int32_t n) {
    movers[n] = {Between(20, kWidth - 20), Between(20, kHeight - 20), Between(-200, 200) / 100,
                 Between(-200, 200) / 100, 0, Between(-40, 40) / 10};
    SetSprite(n, static_cast<std::int32_t>(movers[n].x), static_cast<std::int32_t>(movers[n].y), kStar);
    SetSpriteOffset(n, 16, 16);  // turn about the middle
    SetSpriteDiffuse(n, static_cast<std::int32_t>(Between(80, 255)), static_cast<std::int32_t>(Between(80, 255)),
                     static_cast<std::int32_t>(Between(80, 255)));
    SetSpriteMode(n, 2, 1);  // clear to the backdrop each frame; blend by the picture's alpha
}

void Bounce(std::int32_t n) {
    Mover& m = movers[n];
    m.x += m.dx;
    m.y += m.dy;
    if (m.x < 16 || m.x > kWidth - 16) m.dx = -m.dx;
    if (m.y < 16 || m.y > kHeight - 16) m.dy = -m.dy;
    m.angle += m.spin;
    SetSprite(n, static_cast<std::int32_t>(m.x), static_cast<std::int32_t>(m.y), kStar);
    SetSpriteAngle(n, m.angle);
}

}  // namespace

void GameMain() {
    SetAppWindowTitle("Quillon sprites");
    SetFrameRateLimit(60);
    SeedRandom(7);
    MakeStar();
    ColorBackdrop(MakeColor(16, 20, 36));
    int count = 0;
    for (; count < 3 * kStep; ++count) AddSprite(count + 1);
    bool upWas = false, downWas = false;
    std::printf("loop started\n");
    std::fflush(stdout);
    while (IsAppRunning()) {
        // A key counts once when it goes down, however long it is held.
        bool up = IsUpArrowHeld(), down = IsDownArrowHeld();
        if (up && !upWas && count + kStep <= kMostSprites) {
            for (int i = 0; i < kStep; ++i) AddSprite(++count);
            std::printf("sprites %d\n", count);
        }
        if (down && !downWas && count >= kStep) {
            for (int i = 0; i < kStep; ++i) DeleteSprite(count--);
            std::printf("sprites %d\n", count);
        }
        std::fflush(stdout);
        upWas = up;
        downWas = down;
        for (std::int32_t n = 1; n <= count; ++n) Bounce(n);
        char line[64];
        std::snprintf(line, sizeof line, "%d sprites, %d frames a second", count, GetFramesPerSecond());
        SetInk(MakeColor(255, 255, 255), 0);  // text takes the drawing ink
        DrawText(8, 8, line);
        PresentFrame();
    }
}
