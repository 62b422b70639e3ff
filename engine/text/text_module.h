// The text module's state, its entry points for the core, and what its files share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts/fonts.h"
#include "platform/gfx/gfx.h"
#include "quillon/core.h"

namespace quillon::text {

namespace gfx = platform::gfx;
namespace fonts = platform::fonts;

constexpr int kFirstCharacter = 32;
constexpr int kCharacterCount = 224;  // 32 to 255
constexpr std::uint32_t kVertexCapacity = 300;

struct TextState {
    gfx::Device* device = nullptr;
    gfx::Interface* d3d = nullptr;
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;

    std::string faceName = "fixedsys";
    std::uint32_t size = 12;
    std::int32_t characterSet = 0;
    std::int32_t rememberedCharacterSet = 0;
    bool bold = false, italic = false, opaque = false;
    std::uint32_t ink = 0xFFFFFFFFu, paper = 0xFF000000u;
    bool doubleByte = false;

    fonts::Font* font = nullptr;
    gfx::Texture* texture = nullptr;
    std::uint32_t textureWidth = 0, textureHeight = 0;
    float textScale = 1.0f;
    float glyphs[kCharacterCount][4] = {};  // left u, top v, right u, bottom v
    std::int32_t widths[kCharacterCount] = {};
    std::int32_t heights[kCharacterCount] = {};
    gfx::VertexBuffer* vertices = nullptr;
    std::uint32_t textureFormat = gfx::kA4R4G4B4;
    std::vector<char> stringBuffer;
};

TextState& State();

void Constructor(void* displayLibrary);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
void RefreshD3D(int mode);

// Releases and rebuilds the font texture and vertex buffer for the current settings.
void Rebuild();

// Drawing and measuring for the text console.
void DrawTextAt(std::int32_t x, std::int32_t y, const char* text);
std::int32_t TextWidth(const char* text);
std::int32_t TextHeight(const char* text);
void SelectFont(const char* face, std::int32_t characterSet);

}  // namespace quillon::text
