// The text module's state and entry points, and the font texture: every printable character
// of the chosen font rendered once, with its place, advance and height kept in tables.
#include <algorithm>
#include <cstring>

#include "display/display_state.h"
#include "text_module.h"

namespace quillon::text {
namespace {

// Renders characters 32 to 255 of one font into a square texture and records where each one lies,
// so text can be drawn as textured quads. This single state object carries everything: Constructor
// sets the defaults and the display pointers, PassCoreData then picks a texture format and calls
// Rebuild, and SelectFont calls Rebuild again for a new face. Rebuild frees the old texture and
// vertex buffer before making new ones. Destructor drops the resources but leaves the core
// pointer, which RefreshD3D reuses when it starts the module again.
TextState state;

constexpr std::uint32_t kFormatChoices[] = {gfx::kA4R4G4B4, gfx::kA8R3G3B2,     gfx::kA1R5G5B5, gfx::kX1R5G5B5,
                                            gfx::kA8R8G8B8, gfx::kA2B10G10R10, gfx::kX8R8G8B8, gfx::kR8G8B8,
                                            gfx::kR5G6B5,   gfx::kR3G3B2,       gfx::kX4R4G4B4, gfx::kG16R16};

// Takes the first format in kFormatChoices that the adapter accepts as a texture, so the order of
// that list is the preference. With no interface, or when none is accepted, textureFormat keeps
// its earlier value.
void ChooseTextureFormat() {
    auto* target = static_cast<gfx::Surface*>(state.core ? state.core->renderTarget : nullptr);
    // Without a core or a render target the check is made against X8R8G8B8.
    std::uint32_t adapterFormat = target ? target->Desc().format : gfx::kX8R8G8B8;
    if (state.d3d == nullptr) return;
    for (std::uint32_t format : kFormatChoices) {
        if (!gfx::Failed(state.d3d->CheckDeviceFormat(0, adapterFormat, 0, gfx::kResourceTexture, format))) {
            state.textureFormat = format;
            return;
        }
    }
}

// The font as the settings ask: its height follows the character set rules.
fonts::Font* MakeFont() {
    fonts::FontSpec spec;
    spec.face = state.faceName;
    spec.bold = state.bold;
    spec.italic = state.italic;
    auto size = static_cast<int>(state.size);
    if (state.characterSet != 0) {
        spec.height = size;
        spec.characterSet = state.characterSet;
        // The set is remembered because a later request with set 0 falls through to the last
        // branch below and still uses it. After sets 128 and then 0, the font is still made with
        // 128.
        state.rememberedCharacterSet = state.characterSet;
    } else if (state.rememberedCharacterSet == 0) {
        spec.height = static_cast<int>(static_cast<float>(size) * state.textScale);
    } else {
        auto pixelsPerInch = static_cast<int>(96.0f * state.textScale);
        // Turns points into pixels, with 36 added to round to nearest before the division by 72.
        // Size 12 at scale 1 gives (12 * 96 + 36) / 72 = 16, passed as -16. The scale read here is
        // the one left by the previous build, since BuildFontTexture resets it only after this
        // call.
        spec.height = -((size * pixelsPerInch + 36) / 72);
        spec.characterSet = state.rememberedCharacterSet;
    }
    state.doubleByte = fonts::IsDoubleByteSet(state.rememberedCharacterSet);
    return fonts::CreateFont(spec);
}

// Fills the texture from the rendered characters (white on black): each texel's alpha is the
// pixel's brightness, its colour white, or the ink when the paper is not black (the ink is
// then in the texture rather than in the vertices); empty texels hold the paper when opaque.
void FillTexture(const std::vector<std::uint32_t>& pixels) {
    gfx::LockedRect locked;
    if (gfx::Failed(state.texture->LockRect(0, &locked, nullptr, 0))) return;
    bool sixteen = gfx::FormatBitsPerPixel(state.textureFormat) == 16;
    // The texel colour (without alpha) and the empty texel, in the texture's own depth.
    std::uint32_t colour = sixteen ? 0xFFFu : 0xFFFFFFu, empty = 0;
    // The whole word is tested, alpha byte included, so the default paper 0xFF000000 enters this
    // branch as well; with the default ink the colour still comes out white.
    if (state.paper != 0) {
        // Keeps the top four bits of red, green and blue: 0xFF804020 becomes 0x842.
        auto four = [](std::uint32_t c) { return ((c >> 20) & 0xF) << 8 | ((c >> 12) & 0xF) << 4 | ((c >> 4) & 0xF); };
        colour = sixteen ? four(state.ink) : state.ink & 0xFFFFFFu;
        if (state.opaque) empty = sixteen ? four(state.paper) : state.paper & 0xFFFFFFu;
    }
    std::uint32_t w = state.textureWidth, h = state.textureHeight;
    for (std::uint32_t y = 0; y < h; ++y) {
        // Rows are stepped by the locked pitch, which may be larger than the width times the texel
        // size.
        auto* row = static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * static_cast<std::size_t>(locked.pitch);
        for (std::uint32_t x = 0; x < w; ++x) {
            // The characters are drawn white on black, so one channel is enough to give the
            // brightness.
            std::uint32_t blue = pixels[static_cast<std::size_t>(y) * w + x] & 0xFFu;
            if (sixteen) {
                // Brightness below 16 becomes zero here and counts as empty; 0x80 becomes alpha 8,
                // so a white texel is 0x8FFF.
                std::uint32_t a = blue >> 4;
                auto texel = static_cast<std::uint16_t>(a > 0 ? (a << 12 | colour) : empty);
                std::memcpy(row + x * 2, &texel, 2);
            } else {
                std::uint32_t texel = blue > 0 ? (blue << 24 | colour) : empty;
                std::memcpy(row + x * 4, &texel, 4);
            }
        }
    }
    state.texture->UnlockRect(0);
}

// Makes the new font, sizes the texture, draws each character into a pixel buffer in memory and
// copies that to the texture. The new font replaces state.font only at the end, so a failure on
// the way leaves the previous font in place.
void BuildFontTexture() {
    fonts::Font* font = MakeFont();
    if (font == nullptr) return;
    std::uint32_t chosen = 256;
    // The height of one letter picks the side: up to 15 gives 256, 16 to 40 gives 512, and more
    // gives 1024.
    int gHeight = fonts::MeasureText(font, "g", 1).height;
    if (gHeight > 40) chosen = 1024;
    else if (gHeight > 15) chosen = 512;
    std::uint32_t maximum = state.device ? state.device->GetDeviceCaps().maxTextureWidth : chosen;
    state.textScale = 1.0f;
    if (maximum != 0 && maximum < chosen) {
        // When the device limit is smaller than the wanted side, the ratio is kept: a limit of 256
        // against 512 gives 0.5. The widths stored below are divided by it.
        state.textScale = static_cast<float>(maximum) / static_cast<float>(chosen);
        chosen = maximum;
    }
    state.textureWidth = state.textureHeight = chosen;
    if (state.device == nullptr ||
        gfx::Failed(state.device->CreateTexture(chosen, chosen, 1, 0, state.textureFormat, gfx::kPoolManaged, &state.texture))) {
        state.texture = nullptr;
        ShowRuntimeErrorMessage("Unable to create font texture in text library");
        fonts::DestroyFont(font);
        return;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(chosen) * chosen, 0);
    fonts::PixelTarget target{reinterpret_cast<std::uint8_t*>(pixels.data()), static_cast<std::int32_t>(chosen * 4),
                              static_cast<int>(chosen), static_cast<int>(chosen)};
    int x = 0, y = 0;
    auto w = static_cast<float>(chosen), h = static_cast<float>(chosen);
    for (int c = kFirstCharacter; c < 256; ++c) {
        char byte = static_cast<char>(c);
        fonts::Extent extent = fonts::MeasureText(font, &byte, 1);
        int cx = extent.width, cy = extent.height, offset = 0, slant = 0;
        if (state.italic) {
            // Room in the cell for the slanted ink; the advance widens only for a slant we
            // synthesize, whose glyphs overhang the face's upright advances.
            int room = static_cast<int>(state.size / 3 + 5);
            cx += room;
            offset = cy / 8;
            // This part of the cell is left out of the advance. With a real italic face all the
            // room is taken back off; with a synthesized slant and cy 16 only 4 of the 9 pixels
            // are, so the advance grows by 5.
            slant = fonts::SlantIsSynthesized(font) ? cy / 4 : room;
        }
        // A cell that would pass the right edge starts a new row, two pixels below the current
        // one.
        if (x + cx + 1 > static_cast<int>(chosen)) {
            x = 0;
            y += cy + 2;
        }
        fonts::DrawText(font, target, x + offset, y, &byte, 1, 0x00FFFFFFu, 0, true);
        float* glyph = state.glyphs[c - kFirstCharacter];
        glyph[0] = static_cast<float>(x) / w;
        glyph[1] = static_cast<float>(y) / h;
        // The right and bottom edges lie one pixel beyond the cell: with x 0, cx 8 and a side of
        // 256, the right u is 9 / 256.
        glyph[2] = static_cast<float>(x + cx + 1) / w;
        glyph[3] = static_cast<float>(y + cy + 1) / h;
        state.widths[c - kFirstCharacter] = static_cast<std::int32_t>(static_cast<float>(cx - slant) / state.textScale);
        state.heights[c - kFirstCharacter] = cy;
        x += state.characterSet == 0 ? cx + 16 : cx + 2;
    }
    FillTexture(pixels);
    fonts::DestroyFont(state.font);
    state.font = font;
}

// The pointers are cleared after release, so calling this twice in a row, as Destructor followed
// by Rebuild would, releases nothing a second time.
void ReleaseResources() {
    if (state.texture) state.texture->Release();
    if (state.vertices) state.vertices->Release();
    state.texture = nullptr;
    state.vertices = nullptr;
}

}  // namespace

TextState& State() { return state; }

void Rebuild() {
    ReleaseResources();
    BuildFontTexture();
    if (state.device == nullptr ||
        gfx::Failed(state.device->CreateVertexBuffer(kVertexCapacity * 28, gfx::kUsageWriteOnly | gfx::kUsageDynamic, 0,
                                                     gfx::kPoolDefault, &state.vertices))) {
        state.vertices = nullptr;
        ShowRuntimeErrorMessage("Unable to create vertex buffer for text library");
    }
}

// Builds nothing: the texture and vertex buffer come with PassCoreData, which must follow.
void Constructor(void* /*displayLibrary*/) {
    state.device = display::GetDisplayDevice();
    state.d3d = display::GetDisplayInterface();
    state.faceName = "fixedsys";
    state.size = 12;
    state.characterSet = state.rememberedCharacterSet = 0;
    state.bold = state.italic = state.opaque = state.doubleByte = false;
    state.ink = 0xFFFFFFFFu;
    state.paper = 0xFF000000u;
    state.textScale = 1.0f;
    state.stringBuffer.assign(257, '\0');
}

void Destructor() {
    ReleaseResources();
    fonts::DestroyFont(state.font);
    state.font = nullptr;
    state.stringBuffer.clear();
    state.stringBuffer.shrink_to_fit();
    state.device = nullptr;
    state.d3d = nullptr;
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

void PassCoreData(void* record) {
    state.core = static_cast<CoreRecord*>(record);
    // The core must be stored before this call, which reads its render target, and the format must
    // be settled before Rebuild creates the texture.
    ChooseTextureFormat();
    Rebuild();
}

void RefreshD3D(int mode) {
    if (mode == 0) {
        Destructor();
    } else if (mode == 1) {
        // The settings return to their defaults here, so a face chosen through SelectFont has to
        // be selected again after a refresh.
        Constructor(nullptr);
        PassCoreData(state.core);
    }
}

void SelectFont(const char* face, std::int32_t characterSet) {
    state.faceName = face ? face : "";
    state.characterSet = characterSet;
    Rebuild();
}

}  // namespace quillon::text
