// Lines, boxes, gradient boxes, circles and ellipses, and a bitmap used as an off-screen canvas
// that keeps what was painted on it and is copied, stretched, onto the screen each frame.
// Space paints a new pattern on the canvas; Escape ends the program.
#include <cmath>
#include <cstdio>

#include "quillon.h"

namespace {

constexpr std::int32_t kCanvas = 1;  // bitmap
constexpr int kCanvasSize = 160;

std::uint32_t RandomColour() { return MakeColor(RandomInteger(256), RandomInteger(256), RandomInteger(256)); }

// Paints on the canvas, not the screen: drawing goes to whichever bitmap is current.
void PaintCanvas() {
    SetCurrentBitmap(kCanvas);
    DrawGradientBox(0, 0, kCanvasSize, kCanvasSize, RandomColour(), RandomColour(), RandomColour(), RandomColour());
    for (int i = 0; i < 12; ++i) {
        SetInk(RandomColour(), 0);
        DrawCircle(RandomInteger(kCanvasSize), RandomInteger(kCanvasSize), 5 + RandomInteger(30));
    }
    SetCurrentBitmap(0);
}

void DrawShapes(float time) {
    // A fan of lines turning about a point.
    for (int i = 0; i < 24; ++i) {
        float a = time + static_cast<float>(i) * 0.2618f;
        SetInk(MakeColor(120 + i * 5, 200 - i * 5, 255), 0);
        DrawLine(120, 130, 120 + static_cast<int>(90 * std::cos(a)), 130 + static_cast<int>(90 * std::sin(a)));
    }
    // Filled boxes and a gradient box, whose corners are given bottom-left, top-left,
    // bottom-right, top-right.
    SetInk(MakeColor(230, 90, 60), 0);
    DrawBox(250, 40, 330, 120);
    SetInk(MakeColor(60, 200, 110), 0);
    DrawBox(290, 80, 370, 160);
    DrawGradientBox(400, 40, 600, 160, MakeColor(0, 0, 255), MakeColor(255, 0, 0), MakeColor(0, 255, 0),
                    MakeColor(255, 255, 0));
    // Circles growing outwards and an ellipse that breathes.
    SetInk(MakeColor(250, 220, 90), 0);
    for (int r = 10; r <= 70; r += 12) DrawCircle(120, 360, r);
    SetInk(MakeColor(180, 120, 255), 0);
    DrawEllipse(320, 360, 80 + static_cast<int>(30 * std::sin(time)), 40);
}

}  // namespace

void GameMain() {
    SetAppWindowTitle("Quillon drawing");
    SetFrameRateLimit(60);
    SeedRandom(3);
    MakeBitmap(kCanvas, kCanvasSize, kCanvasSize);
    PaintCanvas();
    int patterns = 1;
    bool spaceWas = false;
    std::printf("loop started\n");
    std::fflush(stdout);
    float time = 0;
    while (IsAppRunning()) {
        bool space = IsSpaceHeld();
        if (space && !spaceWas) {
            PaintCanvas();
            std::printf("pattern %d\n", ++patterns);
            std::fflush(stdout);
        }
        spaceWas = space;
        time += 0.02f;
        ClearScreen(MakeColor(24, 24, 32));
        DrawShapes(time);
        CopyBitmapRect(kCanvas, 0, 0, kCanvasSize, kCanvasSize, 0, 450, 250, 610, 410);
        SetInk(MakeColor(255, 255, 255), 0);  // text takes the drawing ink
        DrawText(450, 420, "the canvas (Space)");
        PresentFrame();
    }
    DeleteBitmap(kCanvas);
}
