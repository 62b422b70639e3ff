// Fonts, sizes and styles, a text measured and boxed, and the console reading a line the
// player types. Type a line and press Return to see it echoed; Escape ends the program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quillon.h"

namespace {

struct Sample {
    const char* face;
    std::int32_t size;
    void (*style)();
    const char* label;
    std::int32_t red, green, blue;
};

// Families fontconfig knows; a face that is missing falls back to the nearest one.
const Sample kSamples[] = {
    {"Liberation Serif", 28, SetTextStyleNormal, "Liberation Serif 28", 40, 40, 70},
    {"Liberation Sans", 22, SetTextStyleBold, "Liberation Sans 22 bold", 150, 30, 30},
    {"DejaVu Sans", 18, SetTextStyleItalic, "DejaVu Sans 18 italic", 20, 110, 40},
    {"Liberation Mono", 16, SetTextStyleBoldItalic, "Liberation Mono 16 bold italic", 30, 60, 160},
};

void DrawShowcase() {
    ClearScreen(MakeColor(250, 246, 236));
    std::int32_t y = 16;
    for (const Sample& s : kSamples) {
        SetTextFont(s.face);
        SetTextSize(s.size);
        s.style();
        SetInk(MakeColor(s.red, s.green, s.blue), 0);
        DrawText(20, y, s.label);
        y += GetTextHeight(s.label) + 8;
    }
    // Measuring: a box drawn exactly around a centred text.
    const char* measured = "measured and boxed";
    SetTextFont("Liberation Sans");
    SetTextSize(24);
    SetTextStyleNormal();
    std::int32_t width = GetTextWidth(measured), height = GetTextHeight(measured);
    SetInk(MakeColor(255, 210, 120), 0);
    DrawBox(320 - width / 2 - 6, 230 - 4, 320 + width / 2 + 6, 230 + height + 4);
    SetInk(MakeColor(90, 40, 0), 0);
    DrawCenteredText(320, 230, measured);
    // Opaque text sits on a box of the paper colour.
    SetTextSize(14);
    SetTextOpaque();
    SetInk(MakeColor(255, 255, 255), MakeColor(60, 90, 160));
    DrawText(20, 290, " opaque text on its paper colour ");
    SetTextTransparent();
}

}  // namespace

void GameMain() {
    SetAppWindowTitle("Quillon text and console");
    SetFrameRateLimit(60);
    std::printf("loop started\n");
    std::fflush(stdout);
    std::string last = "(nothing yet)";
    while (IsAppRunning()) {
        DrawShowcase();
        SetInk(MakeColor(20, 20, 20), 0);
        SetTextFont("Liberation Mono");
        SetTextSize(16);
        SetTextCursor(20, 400);
        PrintText(("You typed: " + last).c_str(), 0);
        SetTextCursor(20, 424);
        PrintText("Type a line and press Return: ", 0);
        // The console reads the line while frames go on; Escape ends it and the program.
        char* line = InputText();
        if (line != nullptr && IsAppRunning()) {
            last = line;
            std::printf("typed: %s\n", line);
            std::fflush(stdout);
        }
        std::free(line);
    }
}
