// The text console: printing at the core record's cursor, scrolling, erasing and line input.
// With the display it draws through the text and 2D drawing modules; before the display
// exists (or without one) it draws into a memory surface that painting shows in the window.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core_internal.h"
#include "platform/fonts/fonts.h"
#include "platform/window/window.h"
#include "quillon/console.h"

namespace quillon::core {
namespace {

namespace fonts = platform::fonts;

// The memory surface: white text on black, the size the window was made with.
struct MemorySurface {
    // Guards the memory drawing: while false, prints and erases on that path do nothing.
    bool exists = false;
    int width = 0, height = 0;
    // Rows from the top without padding, one 32-bit value per pixel, with the top byte kept at
    // 0xFF.
    std::vector<std::uint32_t> pixels;
    // Owned here: made with the first surface, kept when the surface is made again, destroyed when
    // it is freed.
    fonts::Font* font = nullptr;
};
MemorySurface memory;
int blink = 0;

// Asked afresh on each call, so output moves between the two paths as soon as displayReady
// changes.
bool DisplayPath() { return State().displayReady; }

// The row length is in bytes, four per pixel. The view points into the vector and must not outlive
// a resize.
fonts::PixelTarget Target() {
    return {reinterpret_cast<std::uint8_t*>(memory.pixels.data()), memory.width * 4, memory.width, memory.height};
}

fonts::Extent MemoryMeasure(const char* text) {
    fonts::Extent e = fonts::MeasureText(memory.font, text, std::strlen(text));
    // A text that measures no height gets that of a space, so an empty line still moves the cursor
    // down.
    if (e.height == 0) e.height = fonts::MeasureText(memory.font, " ", 1).height;
    return e;
}

// Right and bottom are exclusive, and the rectangle is clipped so that no write leaves the
// surface.
void MemoryFill(int left, int top, int right, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, memory.height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, memory.width); ++x) {
            memory.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(memory.width) + static_cast<std::size_t>(x)] = 0xFF000000u;
        }
    }
}

int TextHeightOf(const char* text) {
    ModuleTable& t = Modules();
    if (DisplayPath()) return t.textHeight ? t.textHeight(text) : 0;
    return memory.exists ? MemoryMeasure(text).height : 0;
}

// Fills a rectangle with the paper colour through the drawing module's box.
void PaperBox(int left, int top, int right, int bottom) {
    ModuleTable& t = Modules();
    if (!t.drawingBox) return;
    CoreRecord& r = Record();
    // The box takes its colour from the record's ink, so the paper colour stands in for the call
    // and the ink is put back after.
    std::uint32_t ink = r.inkColour;
    r.inkColour = r.paperColour;
    t.drawingBox(left, top, right, bottom);
    r.inkColour = ink;
}

// Clears one text line's height at the cursor's row; ReadLine uses it when the typed line gets
// narrower.
void EraseSpan(int left, int right) {
    CoreRecord& r = Record();
    if (DisplayPath()) {
        PaperBox(left, r.cursorY, right, r.cursorY + TextHeightOf("_"));
    } else if (memory.exists) {
        MemoryFill(left, r.cursorY, right, r.cursorY + MemoryMeasure(" ").height);
    }
}

void PrintOnDisplay(const char* text, bool newLine) {
    ModuleTable& t = Modules();
    CoreRecord& r = Record();
    int w = t.textWidth ? t.textWidth(text) : 0;
    int h = TextHeightOf(text);
    if (h == 0) h = TextHeightOf(" ");
    if (t.textDraw) t.textDraw(r.cursorX, r.cursorY, text);
    // Without a new line the cursor only moves right, and nothing wraps or scrolls.
    if (!newLine) {
        r.cursorX += w;
        return;
    }
    r.cursorY += h;
    r.cursorX = 0;
    // Scrolls when the next line would not fit. With a window height of 480 and a frame of 30 the
    // limit is 450; for text 16 high and the cursor at 440, the overflow is 6, the picture moves
    // up 6 and the cursor goes to 434.
    int limit = r.windowHeight - platform::GetFrameHeight(r.window);
    if (r.cursorY > limit - h) {
        int overflow = r.cursorY + h - limit;
        if (t.drawingCopyArea) t.drawingCopyArea(0, 0, r.windowWidth, r.windowHeight, 0, overflow);
        PaperBox(0, limit - h, r.windowWidth, r.windowHeight);
        r.cursorY = limit - h;
    }
}

void PrintInMemory(const char* text, bool newLine) {
    CoreRecord& r = Record();
    if (!memory.exists) return;
    fonts::DrawText(memory.font, Target(), r.cursorX, r.cursorY, text, std::strlen(text), 0xFFFFFFFFu, 0xFF000000u, true);
    fonts::Extent e = MemoryMeasure(text);
    if (newLine) {
        r.cursorY += e.height;
        r.cursorX = 0;
        if (r.cursorY > memory.height - e.height) {
            int overflow = r.cursorY + e.height - memory.height;
            std::size_t rowPixels = static_cast<std::size_t>(memory.width);
            // When the overflow covers the whole surface no row survives, and the unsigned size
            // below would wrap around.
            if (overflow < memory.height) {
                // Source and destination rows overlap, which memmove allows and memcpy does not.
                std::memmove(memory.pixels.data(), memory.pixels.data() + rowPixels * static_cast<std::size_t>(overflow),
                             (memory.pixels.size() - rowPixels * static_cast<std::size_t>(overflow)) * 4);
            }
            MemoryFill(0, memory.height - e.height, memory.width, memory.height);
            r.cursorY = memory.height - e.height;
        }
    } else {
        r.cursorX += e.width;
    }
    // The paint is only queued, so the text appears once messages are pumped.
    if (r.window) platform::PostMessage(r.window, platform::kMsgPaint, 0, 0);  // painting shows the surface
}

}  // namespace

void ConsolePrint(const char* text, int newLine) {
    // Null prints nothing at all, while an empty text still obeys newLine, as PrintNewLine needs.
    if (text == nullptr) return;
    if (DisplayPath()) PrintOnDisplay(text, newLine != 0);
    else PrintInMemory(text, newLine != 0);
}

bool ConsoleSurfaceExists() { return memory.exists; }

// Calling it again takes the window's current size and blanks the surface. Sizes below 1 become 1,
// so there is at least one pixel.
void ConsoleCreateSurface() {
    CoreRecord& r = Record();
    memory.width = std::max(r.windowWidth, 1);
    memory.height = std::max(r.windowHeight, 1);
    memory.pixels.assign(static_cast<std::size_t>(memory.width) * static_cast<std::size_t>(memory.height), 0xFF000000u);
    if (memory.font == nullptr) memory.font = fonts::CreateFont({"fixedsys", 16});
    memory.exists = true;
}

void ConsoleClearSurface() {
    if (!memory.exists) return;
    std::fill(memory.pixels.begin(), memory.pixels.end(), 0xFF000000u);
    if (Record().window) platform::PostMessage(Record().window, platform::kMsgPaint, 0, 0);
}

void ConsoleFreeSurface() {
    memory.exists = false;
    memory.pixels.clear();
    memory.pixels.shrink_to_fit();
    fonts::DestroyFont(memory.font);
    memory.font = nullptr;
}

void ConsoleCopyToWindow(QuillonWindow window) {
    if (memory.exists) platform::PaintWindowPixels(window, memory.pixels.data(), memory.width, memory.height);
}

// The requested name is ignored, and before the display exists the call does nothing.
void ConsoleSelectFont(const char* /*name*/) {
    if (DisplayPath() && Modules().textSetFont) Modules().textSetFont("Fixedsys", 0);
}

const std::vector<std::uint32_t>& ConsolePixels() { return memory.pixels; }

// Takes at most one typed character per pass from the record's entry buffer, redraws the line from
// its starting point and idles so that more can arrive. Returns a block the caller frees.
char* ReadLine() {
    CoreRecord& r = Record();
    if (r.entryBuffer) r.entryBuffer[0] = '\0';  // what was typed before is not part of the line
    const std::int32_t x0 = r.cursorX, y0 = r.cursorY;
    std::int32_t previousEnd = x0;
    std::string line;
    // Counts the buffer's characters already taken; comparing it with the current length shows
    // whether text was added or removed.
    std::size_t read = 0;
    for (bool done = false; !done;) {
        std::size_t typed = r.entryBuffer ? std::strlen(r.entryBuffer) : 0;
        if (read < typed) {
            auto c = static_cast<unsigned char>(r.entryBuffer[read++]);
            // Enter (13) and Escape (27) both end the input and keep the line; 8 is backspace.
            if (c == 13 || c == 27) {
                done = true;
            } else if (c == 8) {
                if (!line.empty()) line.pop_back();
            } else {
                line.push_back(static_cast<char>(c));
            }
        } else if (read > typed) {
            // The typed text got shorter: take back the line's last character.
            if (!line.empty()) line.pop_back();
            read = typed;
        }
        // Each redraw must start where the line began, since printing moves the cursor to the
        // text's end.
        r.cursorX = x0;
        r.cursorY = y0;
        ConsolePrint(line.c_str(), 0);
        // If the line ended at 24 and now ends at 16, the strip from 16 to 24 still shows the
        // removed character and is erased.
        if (r.cursorX < previousEnd) EraseSpan(r.cursorX, previousEnd);
        previousEnd = r.cursorX;
        blink ^= 1;
        // Shows the line even when automatic refresh is off and IdleStep would not sync.
        if (State().displayReady) FrameSync();
        // On quit the loop stops and what was typed so far is returned.
        if (!done && IdleStep() == 1) break;
    }
    r.cursorX = 0;
    r.cursorY += TextHeightOf(" ");
    return strdup(line.c_str());
}


}  // namespace quillon::core

using namespace quillon;

void SetTextCursor(std::int32_t x, std::int32_t y) {
    core::Record().cursorX = x;
    core::Record().cursorY = y;
}

void PrintText(const char* text, std::int32_t newLine) { core::ConsolePrint(text, newLine); }

void PrintInteger(std::int64_t value, std::int32_t newLine) {
    // The longest 64-bit value takes 20 characters with its sign, plus the zero.
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    core::ConsolePrint(text, newLine);
}

void PrintFloat(float value, std::int32_t newLine) {
    char text[64];
    // Six significant digits at most: 0.5 prints as 0.5 and 1234567 as 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    core::ConsolePrint(text, newLine);
}

void PrintNewLine() { core::ConsolePrint("", 1); }

char* InputText() { return core::ReadLine(); }

std::int64_t InputInteger() {
    char* line = InputText();
    // Reads the leading number, so 12abc gives 12; a line with none gives 0, and values out of
    // range saturate.
    std::int64_t value = line ? std::strtoll(line, nullptr, 10) : 0;
    std::free(line);
    return value;
}

double InputFloat() {
    char* line = InputText();
    double value = line ? std::strtod(line, nullptr) : 0.0;
    // ReadLine's copy belongs to this function, and freeing null is harmless.
    std::free(line);
    return value;
}
