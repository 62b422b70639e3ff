// The 2D drawing module's state and entry points, the lock on the drawing surface, and what
// is drawn pixel by pixel: dots, reading a pixel, circles and ellipses.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/display_state.h"
#include "drawing_module.h"
#include "quillon/drawing.h"

namespace quillon::drawing {
namespace {

// Draws by writing straight into the memory of the current render target, and holds the one
// DrawingState that the module's files share. A drawing call takes the lock through LockForPixels,
// hands its points to WritePixel, and unlocks only if it took the lock itself, so a caller can
// hold LockPixels across many calls. The surface comes from the core record, so PassCoreData has
// to run before anything is drawn. Around a device reset, RefreshD3D drops the lock and the line
// buffer in mode 0 and makes a new buffer in mode 1.
DrawingState state;

int BytesPerPixelOf(gfx::Surface* surface) {
    return surface ? gfx::FormatBitsPerPixel(surface->Desc().format) / 8 : 0;
}

bool BitmapCurrent() { return state.core && state.core->currentSurface != 0; }

}  // namespace

DrawingState& State() { return state; }

gfx::Surface* DrawingSurface() { return static_cast<gfx::Surface*>(state.core ? state.core->renderTarget : nullptr); }

void Constructor(void* /*displayLibrary*/) {
    state.device = display::GetDisplayDevice();
    state.locked = false;
    state.lockedSurface = nullptr;
    state.bits = nullptr;
    Destructor();  // a buffer made on an earlier device start is not kept twice
    state.device = display::GetDisplayDevice();
    // DrawLine fills two vertices of 20 bytes, 40 of these 80. A default-pool buffer has to be
    // gone before the device is reset, which is why RefreshD3D releases and remakes it.
    if (state.device) state.device->CreateVertexBuffer(80, gfx::kUsageWriteOnly, 0, gfx::kPoolDefault, &state.lineBuffer);
}

void Destructor() {
    if (state.lineBuffer) state.lineBuffer->Release();
    state.lineBuffer = nullptr;
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

// Also derives the pixel size from the back buffer's format, for example 32 bits / 8 = 4. Without
// a back buffer it becomes 0, and then WritePixel writes nothing and GetPoint returns 0.
void PassCoreData(void* record) {
    state.core = static_cast<CoreRecord*>(record);
    state.bytesPerPixel = BytesPerPixelOf(static_cast<gfx::Surface*>(state.core ? state.core->backBuffer : nullptr));
}

void RefreshD3D(int mode) {
    if (mode == 0) {
        UnlockPixels();  // a surface about to be reset must not stay locked
        Destructor();
    } else if (mode == 1) {
        Constructor(nullptr);
        // The record is the one already held; passing it again recomputes the pixel size, as the
        // new back buffer may have another format.
        PassCoreData(state.core);
    }
}

// False means either that a lock was already held or that locking failed, so state.locked, not
// this result, tells whether pixels can be touched.
bool LockForPixels() {
    if (state.locked) return false;
    LockPixels();
    return state.locked;
}

void WritePixel(std::uint32_t colour, std::int32_t x, std::int32_t y) {
    if (!state.locked || x < 0 || y < 0 || x >= state.lockedWidth || y >= state.lockedHeight) return;
    // With no bitmap current, the core's display size limits drawing as well, even where the
    // surface is larger. This reads the core record, so callers check first that it is set.
    if (!BitmapCurrent() && (x >= state.core->displayWidth || y >= state.core->displayHeight)) return;
    // Rows lie pitch bytes apart, which can be more than the width times the pixel size. With
    // pitch 1024 and 4 bytes a pixel, (3, 2) is at 2 * 1024 + 3 * 4 = 2060. The unsigned casts
    // depend on the negative tests above.
    std::uint8_t* at = state.bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(state.pitch);
    if (state.bytesPerPixel == 4) {
        std::memcpy(at + static_cast<std::size_t>(x) * 4, &colour, 4);
    } else if (state.bytesPerPixel == 2) {
        // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFFFF8040 gives 31, 32 and 8,
        // packed as 0xFC08. Alpha is lost.
        auto packed = static_cast<std::uint16_t>(((colour >> 19) & 0x1F) << 11 | ((colour >> 10) & 0x3F) << 5 | ((colour >> 3) & 0x1F));
        std::memcpy(at + static_cast<std::size_t>(x) * 2, &packed, 2);
    }
}

void PlotPoint(std::uint32_t colour, std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x > state.lockedWidth || y > state.lockedHeight) return;
    WritePixel(colour, x, y);
}

}  // namespace quillon::drawing

using namespace quillon::drawing;

void LockPixels() {
    DrawingState& s = State();
    gfx::Surface* surface = DrawingSurface();
    if (s.locked || surface == nullptr) return;
    gfx::LockedRect locked;
    if (gfx::Failed(surface->Lock(&locked, nullptr, 0))) return;
    // Remembered so that UnlockPixels releases this surface even if the core's render target has
    // changed by then.
    s.lockedSurface = surface;
    s.pitch = locked.pitch;
    s.bits = static_cast<std::uint8_t*>(locked.bits);
    s.lockedWidth = static_cast<std::int32_t>(surface->Desc().width);
    s.lockedHeight = static_cast<std::int32_t>(surface->Desc().height);
    s.locked = true;
}

void UnlockPixels() {
    DrawingState& s = State();
    if (!s.locked) return;
    s.lockedSurface->Unlock();
    s.locked = false;
    s.lockedSurface = nullptr;
    s.bits = nullptr;
}

// The address holds only until UnlockPixels; 0 tells the caller that no lock is held.
std::intptr_t GetPixelsPointer() { return State().locked ? reinterpret_cast<std::intptr_t>(State().bits) : 0; }

std::int32_t GetPixelsPitch() { return State().pitch; }

std::int32_t GetPixelDepth() {
    DrawingState& s = State();
    PassCoreData(s.core);  // recomputed now, from the back buffer
    return s.bytesPerPixel;
}

void DrawDot(std::int32_t x, std::int32_t y) {
    DrawingState& s = State();
    if (s.core == nullptr || x < 0 || y < 0) return;
    if (s.core->currentSurface == 0 && (x > s.core->displayWidth || y > s.core->displayHeight)) return;
    // Without an outer lock, each dot costs a lock and an unlock of the surface; callers plotting
    // many dots should hold LockPixels around them.
    bool ownLock = LockForPixels();
    WritePixel(s.core->inkColour, x, y);
    if (ownLock) UnlockPixels();
}

void DrawDot(std::int32_t x, std::int32_t y, std::uint32_t colour) {
    DrawingState& s = State();
    if (s.core == nullptr || x < 0 || y < 0) return;
    bool ownLock = LockForPixels();
    WritePixel(colour, x, y);
    if (ownLock) UnlockPixels();
}

std::uint32_t GetPoint(std::int32_t x, std::int32_t y) {
    DrawingState& s = State();
    if (s.core == nullptr) return 0;
    bool ownLock = LockForPixels();
    std::uint32_t colour = 0;
    // The same limits as in WritePixel. A failed lock or a point outside them leaves the result 0,
    // whereas a 16-bit pixel that was read has alpha 255.
    bool inside = s.locked && x >= 0 && y >= 0 && x < s.lockedWidth && y < s.lockedHeight &&
                  (s.core->currentSurface != 0 || (x < s.core->displayWidth && y < s.core->displayHeight));
    if (inside) {
        const std::uint8_t* at = s.bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(s.pitch);
        if (s.bytesPerPixel == 4) {
            std::memcpy(&colour, at + static_cast<std::size_t>(x) * 4, 4);
        } else if (s.bytesPerPixel == 2) {
            std::uint16_t packed = 0;
            std::memcpy(&packed, at + static_cast<std::size_t>(x) * 2, 2);
            auto expand = [](unsigned value, double scale) {
                // The scales overshoot at the top, 31 * 8.3 = 257, hence the cap at 255. The round
                // trip is not exact: 0xFC08 reads back as 0xFFFF8342.
                return std::min(255u, static_cast<unsigned>(static_cast<double>(value) * scale));
            };
            colour = 0xFF000000u | expand(packed >> 11, 8.3) << 16 | expand((packed >> 5) & 0x3F, 4.1) << 8 |
                     expand(packed & 0x1F, 8.3);
        }
    }
    if (ownLock) UnlockPixels();
    return colour;
}

void DrawCircle(std::int32_t cx, std::int32_t cy, std::int32_t radius) {
    DrawingState& s = State();
    if (s.core == nullptr) return;
    bool ownLock = LockForPixels();
    if (s.locked) {
        std::uint32_t ink = s.core->inkColour;
        auto plotEight = [&](std::int32_t x, std::int32_t y) {
            for (auto [px, py] : {std::pair{x, y}, {-x, y}, {x, -y}, {-x, -y}, {y, x}, {-y, x}, {y, -x}, {-y, -x}}) {
                PlotPoint(ink, cx + px, cy + py);
            }
        };
        // Walks one eighth of the outline from (0, radius) until x meets y, and plotEight mirrors
        // it; the sign of d decides whether y drops with the step. Radius 3 visits (0,3), (1,3),
        // (2,3), (3,2). Radius 0 plots just the centre.
        std::int32_t x = 0, y = radius, d = 1 - radius;
        plotEight(x, y);
        while (y > x) {
            if (d < 0) {
                d += 2 * x;
            } else {
                d += 2 * (x - y);
                --y;
            }
            ++x;
            plotEight(x, y);
        }
    }
    if (ownLock) UnlockPixels();
}

void DrawEllipse(std::int32_t cx, std::int32_t cy, std::int32_t xRadius, std::int32_t yRadius) {
    DrawingState& s = State();
    if (s.core == nullptr) return;
    bool ownLock = LockForPixels();
    if (s.locked) {
        std::uint32_t ink = s.core->inkColour;
        // One quarter is enough, as plotFour mirrors each point. The angle t runs to 2, past the
        // quarter turn at about 1.571, so the walk reaches the side points at xRadius.
        std::int32_t px = 0, py = yRadius;
        auto plotFour = [&] {
            PlotPoint(ink, cx + px, cy + py);
            PlotPoint(ink, cx - px, cy + py);
            PlotPoint(ink, cx + px, cy - py);
            PlotPoint(ink, cx - px, cy - py);
        };
        plotFour();  // the top and bottom points, which the walk below starts from
        // Walks the outline one pixel at a time towards each sampled point, so it stays
        // continuous whatever the radii.
        for (double t = 0.0; t < 2.0; t += 0.001) {
            // Rounded, not truncated: truncation never reaches the sides of the outline.
            auto tx = static_cast<std::int32_t>(std::lround(std::sin(t) * xRadius));
            auto ty = static_cast<std::int32_t>(std::lround(std::cos(t) * yRadius));
            while (px != tx || py != ty) {
                // Each difference of comparisons is -1, 0 or 1, so both axes move at most one
                // pixel per step. With xRadius 5000 the first sample after 0 is at x = 5, and the
                // points between are plotted on the way.
                px += (tx > px) - (tx < px);
                py += (ty > py) - (ty < py);
                plotFour();
            }
        }
    }
    if (ownLock) UnlockPixels();
}
