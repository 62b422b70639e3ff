// The 2D drawing module's state, its entry points for the core, and what its files share.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"
#include "quillon/core.h"

namespace quillon::drawing {

namespace gfx = platform::gfx;

struct DrawingState {
    gfx::Device* device = nullptr;
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
    int bytesPerPixel = 4;
    gfx::VertexBuffer* lineBuffer = nullptr;
    // The lock on the drawing surface.
    bool locked = false;
    gfx::Surface* lockedSurface = nullptr;
    std::int32_t pitch = 0;
    std::uint8_t* bits = nullptr;
    std::int32_t lockedWidth = 0, lockedHeight = 0;
};

DrawingState& State();

void Constructor(void* displayLibrary);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
void RefreshD3D(int mode);

// Shared by the module's files.
gfx::Surface* DrawingSurface();
// Locks the drawing surface unless it is locked already; true when this call locked it.
bool LockForPixels();
// Writes one pixel of the locked surface, when it passes the tests of pixel writing.
void WritePixel(std::uint32_t colour, std::int32_t x, std::int32_t y);
// Plots a shape's point: skipped when negative or beyond the locked surface.
void PlotPoint(std::uint32_t colour, std::int32_t x, std::int32_t y);

}  // namespace quillon::drawing
