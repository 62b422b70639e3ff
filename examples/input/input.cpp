// The keyboard, the mouse and (when one is attached) a game controller, shown live: held keys
// light up, typed text collects, a cross follows the pointer, and the stick moves a dot.
// Every key pressed is printed with its code; Escape ends the program.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quillon.h"

namespace {

struct Lamp {
    const char* label;
    std::int32_t (*held)();
};

const Lamp kLamps[] = {{"Up", IsUpArrowHeld},     {"Down", IsDownArrowHeld},   {"Left", IsLeftArrowHeld},
                       {"Right", IsRightArrowHeld}, {"Shift", IsShiftHeld},       {"Control", IsControlHeld},
                       {"Space", IsSpaceHeld},      {"Return", IsReturnHeld}};

void DrawLamp(std::int32_t x, std::int32_t y, const char* label, bool on) {
    SetInk(on ? MakeColor(250, 200, 60) : MakeColor(60, 60, 80), 0);
    DrawBox(x, y, x + 70, y + 28);
    SetInk(on ? MakeColor(20, 20, 20) : MakeColor(200, 200, 210), 0);
    DrawCenteredText(x + 35, y + 7, label);
}

std::string Take(char* text) {  // the engine's texts are the caller's to free
    std::string copy = text ? text : "";
    std::free(text);
    return copy;
}

}  // namespace

void GameMain() {
    SetAppWindowTitle("Quillon input");
    SetFrameRateLimit(60);
    std::string typed;
    std::int32_t lastKey = 0;
    std::printf("loop started\n");
    std::fflush(stdout);
    while (IsAppRunning()) {
        std::int32_t key = GetFirstHeldKeyCode();
        if (key != 0 && key != lastKey) {
            std::printf("key %d\n", key);
            std::fflush(stdout);
        }
        lastKey = key;
        typed += Take(GetTypedText());  // what was typed since the last look
        ClearTypedText();
        if (typed.size() > 40) typed.erase(0, typed.size() - 40);

        ClearScreen(MakeColor(18, 22, 30));
        for (int i = 0; i < 8; ++i) DrawLamp(20 + (i % 4) * 80, 20 + (i / 4) * 36, kLamps[i].label, kLamps[i].held() != 0);
        SetInk(MakeColor(220, 220, 230), 0);
        char line[128];
        std::snprintf(line, sizeof line, "first held key code: %d", key);
        DrawText(20, 100, line);
        DrawText(20, 120, ("typed: " + typed).c_str());

        // The mouse: a cross at the pointer, its buttons (bit 0 left, 1 right, 2 middle) and wheel.
        std::int32_t x = GetPointerX(), y = GetPointerY(), buttons = GetMouseButtons();
        SetInk(buttons ? MakeColor(255, 90, 90) : MakeColor(120, 220, 255), 0);
        DrawLine(x - 12, y, x + 12, y);
        DrawLine(x, y - 12, x, y + 12);
        std::snprintf(line, sizeof line, "pointer %d, %d  buttons %d  wheel %d", x, y, buttons, GetWheelPosition());
        SetInk(MakeColor(220, 220, 230), 0);
        DrawText(20, 150, line);

        // The controller's stick runs from -1000 to 1000 on each axis.
        std::string controller = Take(GetControllerName());
        if (controller.empty()) {
            DrawText(20, 190, "no game controller attached");
        } else {
            std::snprintf(line, sizeof line, "%s: stick %d, %d  button 1 %d", controller.c_str(), GetStickX(), GetStickY(),
                          IsStickButton1());
            DrawText(20, 190, line);
            SetInk(MakeColor(60, 60, 80), 0);
            DrawCircle(520, 340, 100);
            SetInk(MakeColor(250, 200, 60), 0);
            DrawCircle(520 + GetStickX() / 10, 340 + GetStickY() / 10, 6);
        }
        PresentFrame();
    }
}
