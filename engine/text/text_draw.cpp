// Drawing strings from the font texture in batches of quads, measuring them, the font
// commands and the list of installed families.
#include <algorithm>
#include <cstring>

#include "core/core_internal.h"
#include "quillon/text.h"
#include "text_module.h"

namespace quillon::text {
namespace {

// Four floats, a colour and two floats, copied byte for byte into the vertex buffer. The field
// order must match the vertex format set in DrawTextAt, and the size is used as the stream's
// stride.
struct TextVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(TextVertex) == 28);

// A multiple of 6, or 49 quads. The test comes after a quad is added and asks for more than this,
// so a batch reaches 50 quads and the vertex buffer must hold at least 300 vertices.
constexpr std::uint32_t kBatchLimit = 294;

// The device states a string is drawn with; the ones found are put back afterwards.
struct SavedStates {
    // Pairs of state and value, in the order they were read. The texture and stream pointers below
    // carry references that Restore has to release.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> render, sampler, stage0, stage1;
    gfx::Texture* texture = nullptr;
    std::uint32_t fvf = 0;
    gfx::VertexBuffer* stream = nullptr;
    std::uint32_t offset = 0, stride = 0;
};

// The states Apply changes. One added there must also be added to these lists, or drawing text
// would leave it changed for whatever is drawn next.
constexpr std::uint32_t kRenderStates[] = {gfx::kRsAlphaBlendEnable, gfx::kRsSrcBlend,     gfx::kRsDestBlend,
                                           gfx::kRsFillMode,         gfx::kRsCullMode,     gfx::kRsZEnable,
                                           gfx::kRsStencilEnable,    gfx::kRsClipping,     gfx::kRsVertexBlend,
                                           167 /* indexed vertex blending */, gfx::kRsFogEnable};
constexpr std::uint32_t kSamplerStates[] = {gfx::kSsMinFilter, gfx::kSsMagFilter, gfx::kSsMipFilter};
constexpr std::uint32_t kStage0States[] = {gfx::kTssColorOp,  gfx::kTssColorArg1,     gfx::kTssColorArg2,
                                           gfx::kTssAlphaOp,  gfx::kTssAlphaArg1,     gfx::kTssAlphaArg2,
                                           gfx::kTssTexCoordIndex, gfx::kTssTextureTransformFlags};
constexpr std::uint32_t kStage1States[] = {gfx::kTssColorOp, gfx::kTssAlphaOp};

SavedStates Save(gfx::Device* d) {
    SavedStates s;
    std::uint32_t value = 0;
    // The comma makes the device fill value before it is copied into the pair.
    for (std::uint32_t state : kRenderStates) s.render.emplace_back(state, (d->GetRenderState(state, &value), value));
    for (std::uint32_t state : kSamplerStates) s.sampler.emplace_back(state, (d->GetSamplerState(0, state, &value), value));
    for (std::uint32_t state : kStage0States) s.stage0.emplace_back(state, (d->GetTextureStageState(0, state, &value), value));
    for (std::uint32_t state : kStage1States) s.stage1.emplace_back(state, (d->GetTextureStageState(1, state, &value), value));
    // Reading the texture and the stream adds a reference to each, so each Save needs exactly one
    // Restore.
    d->GetTexture(0, &s.texture);
    d->GetFVF(&s.fvf);
    d->GetStreamSource(0, &s.stream, &s.offset, &s.stride);
    return s;
}

void Restore(gfx::Device* d, SavedStates& s) {
    for (auto [state, value] : s.render) d->SetRenderState(state, value);
    for (auto [state, value] : s.sampler) d->SetSamplerState(0, state, value);
    for (auto [state, value] : s.stage0) d->SetTextureStageState(0, state, value);
    for (auto [state, value] : s.stage1) d->SetTextureStageState(1, state, value);
    d->SetTexture(0, s.texture);
    d->SetFVF(s.fvf);
    d->SetStreamSource(0, s.stream, s.offset, s.stride);
    // Released only after the device has been given them back and holds its own references, so
    // neither can be destroyed in between.
    if (s.texture) s.texture->Release();
    if (s.stream) s.stream->Release();
}

// Sets each state the quads depend on, whatever the last drawing left. For opaque text blending is
// off, so a glyph's whole cell covers what lies behind it.
void Apply(gfx::Device* d, const TextState& t) {
    d->SetTexture(0, t.texture);
    const std::uint32_t states[][2] = {
        {gfx::kRsAlphaBlendEnable, t.opaque ? 0u : 1u}, {gfx::kRsSrcBlend, gfx::kBlendSrcAlpha}, {gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha},
        {gfx::kRsFillMode, gfx::kFillSolid}, {gfx::kRsCullMode, gfx::kCullCounterClockwise}, {gfx::kRsZEnable, 0}, {gfx::kRsStencilEnable, 0},
        {gfx::kRsClipping, 1}, {gfx::kRsVertexBlend, 0}, {gfx::kRsIndexedVertexBlendEnable, 0}, {gfx::kRsFogEnable, 0},
    };
    for (const auto& [state, value] : states) d->SetRenderState(state, value);
    d->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate);
    d->SetTextureStageState(0, gfx::kTssColorArg1, gfx::kTaTexture);
    d->SetTextureStageState(0, gfx::kTssColorArg2, gfx::kTaDiffuse);
    d->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
    d->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
    d->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
    d->SetSamplerState(0, gfx::kSsMinFilter, 2);
    d->SetSamplerState(0, gfx::kSsMagFilter, 2);
    d->SetSamplerState(0, gfx::kSsMipFilter, 0);
    d->SetTextureStageState(0, gfx::kTssTexCoordIndex, 0);
    d->SetTextureStageState(0, gfx::kTssTextureTransformFlags, 0);
    // Stage 1 is switched off so that a second texture left by other drawing can't mix into the
    // letters.
    d->SetTextureStageState(1, gfx::kTssColorOp, gfx::kTopDisable);
    d->SetTextureStageState(1, gfx::kTssAlphaOp, gfx::kTopDisable);
}

// Takes the drawing module's colours; the texture holds them when the paper is not black.
void FollowCoreColours() {
    TextState& t = State();
    if (t.core == nullptr) return;
    // With black paper the ink is given by the vertex colour, so a new ink needs no new texture.
    // The test uses the core's paper, not the stored one, which may be about to change below.
    if (t.core->inkColour != t.ink) {
        t.ink = t.core->inkColour;
        if (t.core->paperColour != 0) Rebuild();
    }
    // New paper always needs a rebuild, in either direction, since it decides whether the colours
    // are in the texture or in the vertices.
    if (t.core->paperColour != t.paper) {
        t.paper = t.core->paperColour;
        Rebuild();
    }
}

// The double-byte sets are drawn by the font straight onto the drawing surface.
void DrawDoubleByte(std::int32_t x, std::int32_t y, const char* text) {
    TextState& t = State();
    auto* surface = static_cast<gfx::Surface*>(t.core ? t.core->renderTarget : nullptr);
    gfx::LockedRect locked;
    // The pixels are written as 32-bit colours, so other formats draw nothing. Locking comes last
    // in the condition, so an early return never leaves the surface locked.
    if (surface == nullptr || gfx::FormatBytesPerPixel(surface->Desc().format) != 4 ||
        gfx::Failed(surface->Lock(&locked, nullptr, 0))) {
        return;
    }
    gfx::SurfaceDesc desc = surface->Desc();
    // The pitch is passed apart from the width because a row in memory may be longer than its
    // visible pixels.
    fonts::PixelTarget target{static_cast<std::uint8_t*>(locked.bits), locked.pitch, static_cast<int>(desc.width),
                              static_cast<int>(desc.height)};
    // Full alpha is forced into both colours: an ink of 0x00112233 is written as 0xFF112233.
    fonts::DrawText(t.font, target, x, y, text, std::strlen(text), t.ink | 0xFF000000u, t.paper | 0xFF000000u, t.opaque);
    surface->Unlock();
}

}  // namespace

void DrawTextAt(std::int32_t x, std::int32_t y, const char* text) {
    TextState& t = State();
    // Comes before the test for null, so a change of colour is taken over even when there is no
    // text to draw.
    FollowCoreColours();
    if (text == nullptr) return;
    // This path writes to the surface directly and needs neither the device nor the vertex buffer,
    // so it comes before their checks.
    if (t.doubleByte && t.font) {
        DrawDoubleByte(x, y, text);
        return;
    }
    gfx::Device* d = t.device;
    if (d == nullptr || t.vertices == nullptr) return;
    // From here on there is no early return, so the states are put back even when locking the
    // buffer fails.
    SavedStates saved = Save(d);
    Apply(d, t);
    d->SetFVF(0x144);
    d->SetStreamSource(0, t.vertices, 0, sizeof(TextVertex));
    // The texture is multiplied by this colour. If the texture already holds ink and paper, white
    // leaves them as they are; otherwise the ink tints it.
    std::uint32_t colour = t.paper != 0 ? 0xFFFFFFFFu : t.ink;
    // An ink of 0 also has an alpha of 0 and would blend away to nothing, so an almost black
    // colour with full alpha takes its place.
    if (t.ink == 0 && t.paper == 0) colour = 0xFF010101u;
    auto w = static_cast<float>(t.textureWidth), h = static_cast<float>(t.textureHeight);
    float sx = static_cast<float>(x), sy = static_cast<float>(y);
    void* data = nullptr;
    std::uint32_t count = 0;
    // Discarding lets the driver hand out fresh memory while the last batch is still being drawn,
    // so each batch is written from the start of the buffer.
    auto lock = [&] { return !gfx::Failed(t.vertices->Lock(0, 0, &data, gfx::kLockDiscard)); };
    // The buffer must be unlocked before it is drawn from. 300 vertices make 100 triangles, and an
    // empty batch is only unlocked.
    auto flush = [&] {
        t.vertices->Unlock();
        if (count > 0) d->DrawPrimitive(gfx::kTriangleList, 0, count / 3);
        count = 0;
    };
    if (lock()) {
        const float* space = t.glyphs[0];
        for (const char* p = text; *p; ++p) {
            // Bytes above 127 would be negative as a signed char: 0xE9 must be 233, not -23, to
            // find its glyph.
            auto c = static_cast<unsigned char>(*p);
            if (c == '\n') {
                sx = static_cast<float>(x);
                // One line down is the cell height of the first glyph: a v range of 0.125 in a
                // texture 256 high moves 32 pixels.
                sy += (space[3] - space[1]) * h;
                continue;
            }
            // Characters before the first glyph have no table entry; they draw nothing and take no
            // room.
            if (c < kFirstCharacter) continue;
            const float* g = t.glyphs[c - kFirstCharacter];
            // The glyph's texture range turned into screen pixels: a u range of 0.0625 in a
            // texture 256 wide is 16 pixels at a scale of 1 and 8 at a scale of 2.
            float gw = (g[2] - g[0]) * w / t.textScale, gh = (g[3] - g[1]) * h / t.textScale;
            // Moving by half a pixel puts texel centres on pixel centres, so the filtered letters
            // stay sharp: x = 10 starts at 9.5.
            float left = sx - 0.5f, right = sx + gw - 0.5f, top = sy - 0.5f, bottom = sy + gh - 0.5f;
            // Both triangles run clockwise on the screen. Apply culls counter-clockwise ones, so
            // changing the corner order would make the text vanish.
            const TextVertex quad[6] = {{left, bottom, 0.9f, 1, colour, g[0], g[3]}, {left, top, 0.9f, 1, colour, g[0], g[1]},
                                        {right, bottom, 0.9f, 1, colour, g[2], g[3]}, {right, top, 0.9f, 1, colour, g[2], g[1]},
                                        {right, bottom, 0.9f, 1, colour, g[2], g[3]}, {left, top, 0.9f, 1, colour, g[0], g[1]}};
            std::memcpy(static_cast<TextVertex*>(data) + count, quad, sizeof quad);
            count += 6;
            if (count > kBatchLimit) {
                flush();
                // If the buffer can't be locked again, the rest of the string is dropped. The
                // count is already 0, so the last flush draws nothing twice.
                if (!lock()) break;
            }
            // The step comes from the width table, not from the quad. TextWidth adds up the same
            // table, so measured and drawn positions agree.
            sx += static_cast<float>(t.widths[c - kFirstCharacter]);
        }
        flush();
    }
    Restore(d, saved);
}

std::int32_t TextWidth(const char* text) {
    if (text == nullptr) return 0;
    std::int32_t width = 0;
    for (const char* p = text; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        // Skips the same characters as the drawing loop, since the index would otherwise fall
        // before the table.
        if (c >= kFirstCharacter) width += State().widths[c - kFirstCharacter];
    }
    return width;
}

std::int32_t TextHeight(const char* text) {
    if (text == nullptr) return 0;
    std::int32_t height = 0;
    for (const char* p = text; *p; ++p) {
        auto c = static_cast<unsigned char>(*p);
        // The height of the tallest character, not a sum; a text without drawable characters gives
        // 0.
        if (c >= kFirstCharacter) height = std::max(height, State().heights[c - kFirstCharacter]);
    }
    return height;
}

}  // namespace quillon::text

using namespace quillon::text;

void DrawText(std::int32_t x, std::int32_t y, const char* text) { DrawTextAt(x, y, text); }

// Half the width is a whole number: a text 15 wide centred on 100 starts at 93. A null text
// measures 0 and DrawTextAt then ignores it.
void DrawCenteredText(std::int32_t x, std::int32_t y, const char* text) { DrawTextAt(x - TextWidth(text) / 2, y, text); }

// Changes the face only; the character set chosen earlier is passed on again.
void SetTextFont(const char* face) { SelectFont(face, State().characterSet); }

void SetTextFont(const char* face, std::int32_t characterSet) { SelectFont(face, characterSet); }

void SetTextSize(std::int32_t size) {
    auto wanted = std::min<std::uint32_t>(static_cast<std::uint32_t>(size), 100u);
    // Avoids a needless rebuild, also when the capped value is the present one: asking for 150 at
    // size 100 changes nothing.
    if (static_cast<std::uint32_t>(size) == State().size || wanted == State().size) return;
    State().size = wanted;
    Rebuild();
}

namespace {
void SetStyle(bool bold, bool italic) {
    // Both flags are stored before the single rebuild, so bold italic doesn't build the font
    // twice. Rebuild takes no arguments, so the state has to be complete by then.
    State().bold = bold;
    State().italic = italic;
    Rebuild();
}
void SetOpaque(bool opaque) {
    State().opaque = opaque;
    Rebuild();
}
}  // namespace

void SetTextStyleNormal() { SetStyle(false, false); }
void SetTextStyleItalic() { SetStyle(false, true); }
void SetTextStyleBold() { SetStyle(true, false); }
void SetTextStyleBoldItalic() { SetStyle(true, true); }
void SetTextOpaque() { SetOpaque(true); }
void SetTextTransparent() { SetOpaque(false); }

void SetTextInk(std::int32_t alpha, std::int32_t red, std::int32_t green, std::int32_t blue) {
    auto byte = [](std::int32_t v) { return static_cast<std::uint32_t>(v) & 0xFFu; };
    // Packs the parts as alpha, red, green, blue: 255, 255, 128, 0 gives 0xFFFF8000. Alpha needs
    // no mask because the shift drops its higher bits, while an unmasked red, green or blue would
    // spill into its neighbour.
    State().ink = static_cast<std::uint32_t>(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

std::int32_t GetTextOpaque() { return State().opaque ? 1 : 0; }

// Returns a new copy that the caller owns and releases with free.
char* GetTextFontName() { return strdup(State().faceName.c_str()); }

std::int32_t GetTextSize() { return static_cast<std::int32_t>(State().size); }

// Normal is 0, italic 1, bold 2 and both together 3.
std::int32_t GetTextStyle() { return (State().bold ? 2 : 0) + (State().italic ? 1 : 0); }

std::int32_t GetTextWidth(const char* text) { return TextWidth(text); }

std::int32_t GetTextHeight(const char* text) { return TextHeight(text); }

void ListFonts() {
    CoreRecord* core = State().core;
    if (core == nullptr) return;
    // The list is marked not ready while it is being filled, and is marked ready at the end only
    // if it has entries.
    core->resultListFlags[0] = 0;
    core->resultListFlags[1] = 1;
    core->resultListCount = 0;
    for (const std::string& family : quillon::platform::fonts::ListFamilies()) {
        // The count doubles as the index of the next free entry, counted from 0.
        ResultListEntry* entry = quillon::core::ResultListEntryAt(core->resultListCount);
        // Stops at the first entry that can't be had or filled. The count goes up only after the
        // text is stored, so it covers finished entries only and the families listed so far remain
        // usable.
        if (entry == nullptr || !quillon::core::SetResultListText(*entry, family.c_str())) break;
        ++core->resultListCount;
    }
    core->resultListFlags[0] = core->resultListCount > 0 ? 1 : 0;
}
