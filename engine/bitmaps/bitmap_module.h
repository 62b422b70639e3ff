// The bitmap module's state and records, its entry points for the core, and the pixel data
// operations memory blocks use.
#pragma once

#include <cstdint>

#include "core/bank_list.h"
#include "platform/gfx/gfx.h"
#include "quillon/core.h"

namespace quillon::bitmaps {

namespace gfx = platform::gfx;

constexpr std::int32_t kHighestBitmap = 22000000;

struct BitmapRecord {
    gfx::Surface* surface = nullptr;       // none for bitmap 0, which is the back buffer
    gfx::Surface* depthSurface = nullptr;  // none for bitmap 0
    std::int32_t width = 0, height = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t mirrored = 0, flipped = 0;
    std::int32_t fade = 0;
};

struct BitmapState {
    core::BankList<BitmapRecord> bank;
    gfx::Device* device = nullptr;
    gfx::Interface* d3d = nullptr;
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
    std::uint32_t format = 0;
    int bitsPerPixel = 0, bytesPerPixel = 0;
    std::uint32_t depthFormat = 0;
};

BitmapState& State();

void Constructor(void* instance);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
void RefreshD3D(int mode);

// Mode 1 copies the bitmap's pixels, rows packed, into a new buffer; any other mode frees
// *buffer (from an earlier call).
void GetBitmapData(std::int32_t bitmap, std::int32_t* width, std::int32_t* height, std::int32_t* bitsPerPixel,
                   std::uint8_t** buffer, std::uint32_t* size, std::int32_t mode);
void SetBitmapData(std::int32_t bitmap, std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                   const std::uint8_t* pixels);
// The bits per pixel SetBitmapData takes for the bitmap: the screen's for bitmap 0, else the
// depth bitmaps are made at.
std::int32_t DepthFor(std::int32_t bitmap);

// Shared by the module's files.
gfx::Surface* SurfaceOf(std::int32_t bitmap);  // bitmap 0: the back buffer
// The record of a bitmap in 0..22000000 that exists; null after raising 1001 or 1002.
BitmapRecord* Checked(std::int32_t bitmap);

}  // namespace quillon::bitmaps
