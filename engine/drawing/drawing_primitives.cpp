// What the 2D drawing module draws through the device: clearing, lines, boxes, gradient
// boxes and copies within the drawing surface; and the colour helpers.
#include <algorithm>

#include "drawing_module.h"
#include "quillon/drawing.h"

namespace quillon::drawing {
namespace {

// Draws through the device instead of through locked memory: solid fills are device clears, lines
// and gradient boxes are vertices already in screen coordinates, and CopyArea goes through a
// temporary surface. DrawLine reuses the module's line buffer, while the gradient box makes and
// releases its own. Ink and paper live in the core record, where SetInk puts them for later calls.
// The vertex structs are read by the device as raw bytes, so their field order has to match the
// format passed to SetFVF. Render states set here are not restored afterwards.
struct LineVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
};

struct GradientVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};

}  // namespace
}  // namespace quillon::drawing

using namespace quillon::drawing;

// Sends the text cursor home even when there is no device to clear. The fill is the colour passed
// in, not the paper colour.
void ClearScreen(std::uint32_t colour) {
    DrawingState& s = State();
    if (s.core == nullptr) return;
    s.core->cursorX = s.core->cursorY = 0;
    if (s.device) s.device->Clear(0, nullptr, gfx::kClearTarget, colour, 1.0f, 0);
}

// Affects later drawing only. Lines, boxes, circles, ellipses and dots given no colour take the
// ink at the moment they are drawn.
void SetInk(std::uint32_t ink, std::uint32_t paper) {
    DrawingState& s = State();
    if (s.core == nullptr) return;
    s.core->inkColour = ink;
    s.core->paperColour = paper;
}

void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    DrawingState& s = State();
    if (s.device == nullptr || s.core == nullptr || s.lineBuffer == nullptr) return;
    void* data = nullptr;
    if (gfx::Failed(s.lineBuffer->Lock(0, 0, &data, 0))) return;
    std::uint32_t ink = s.core->inkColour;
    auto* vertices = static_cast<LineVertex*>(data);
    // With rhw at 1 the position is taken as final pixels, so no world or view transform moves the
    // line.
    vertices[0] = {static_cast<float>(x1), static_cast<float>(y1), 0.0f, 1.0f, ink};
    vertices[1] = {static_cast<float>(x2), static_cast<float>(y2), 0.0f, 1.0f, ink};
    s.lineBuffer->Unlock();
    gfx::Device* d = s.device;
    // A texture left bound by other drawing could tint the line. Blending is switched off below
    // too, so the ink's alpha does not make it translucent.
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    d->SetFVF(gfx::kFvfXyzRhw | gfx::kFvfDiffuse);
    d->SetStreamSource(0, s.lineBuffer, 0, sizeof(LineVertex));
    d->SetRenderState(gfx::kRsFogEnable, 0);
    d->SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    d->SetRenderState(gfx::kRsAlphaTestEnable, 0);
    d->DrawPrimitive(gfx::kLineList, 0, 1);
}

void DrawBox(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    DrawingState& s = State();
    if (s.device == nullptr || s.core == nullptr) return;
    gfx::Rect rect{left, top, right, bottom};
    // Clearing one rectangle needs no vertices or render states. Right and bottom are exclusive:
    // left 10 and right 20 fill columns 10 to 19.
    s.device->Clear(1, &rect, gfx::kClearTarget, s.core->inkColour, 1.0f, 0);
}

void DrawGradientBox(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                     std::uint32_t bottomLeft, std::uint32_t topLeft, std::uint32_t bottomRight, std::uint32_t topRight) {
    DrawingState& s = State();
    gfx::Device* d = s.device;
    if (d == nullptr) return;
    gfx::VertexBuffer* buffer = nullptr;
    // The buffer lives for this call alone, so RefreshD3D has nothing to release for it; each
    // return after this point has to release it.
    if (gfx::Failed(d->CreateVertexBuffer(4 * sizeof(GradientVertex), 0, 0x144, gfx::kPoolDefault, &buffer))) return;
    void* data = nullptr;
    if (gfx::Failed(buffer->Lock(0, 0, &data, 0))) {
        buffer->Release();
        return;
    }
    // Edges on pixel boundaries, so that the box covers left..right - 1 and top..bottom - 1
    // whatever a rasterizer does with edges through pixel centres; depth 0, inside the depth
    // range, where nothing clips the box away.
    auto edge = [](std::int32_t v) { return static_cast<float>(v) - 0.5f; };
    // For left 10 and right 20 the edges are 9.5 and 19.5, which enclose the pixel centres 10 to
    // 19, the same columns that DrawBox fills.
    float l = edge(left), t = edge(top), r = edge(right), b = edge(bottom);
    auto* v = static_cast<GradientVertex*>(data);
    // Strip order: the first three corners make one triangle and the last three the other, sharing
    // the diagonal from top left to bottom right. Another order would leave part of the box
    // unfilled.
    v[0] = {l, b, 0.0f, 1.0f, bottomLeft, 0, 0};
    v[1] = {l, t, 0.0f, 1.0f, topLeft, 0, 0};
    v[2] = {r, b, 0.0f, 1.0f, bottomRight, 0, 0};
    v[3] = {r, t, 0.0f, 1.0f, topRight, 0, 0};
    buffer->Unlock();
    // Culling is off, so a box with swapped corners still draws. Blending uses source alpha, so
    // each corner's alpha fades the box there, and with depth off it covers what was drawn before.
    static constexpr std::uint32_t kStates[][2] = {
        {gfx::kRsCullMode, gfx::kCullNone},      {gfx::kRsFillMode, gfx::kFillSolid},       {gfx::kRsAlphaBlendEnable, 1},
        {gfx::kRsSrcBlend, gfx::kBlendSrcAlpha},      {gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha},      {gfx::kRsZEnable, 0},
        {gfx::kRsDitherEnable, 0},  {gfx::kRsLighting, 0},       {gfx::kRsColorVertex, 1},
        {gfx::kRsDiffuseMaterialSource, gfx::kMcsColor1}, {gfx::kRsSpecularEnable, 0}, {gfx::kRsFogEnable, 0},
        {gfx::kRsZWriteEnable, 0},  {gfx::kRsMultisampleAntialias, 0},
    };
    for (const auto& [state, value] : kStates) d->SetRenderState(state, value);
    d->SetFVF(0x144);
    d->SetStreamSource(0, buffer, 0, sizeof(GradientVertex));
    d->SetSamplerState(0, gfx::kSsAddressU, 3);
    d->SetSamplerState(0, gfx::kSsAddressV, 3);
    d->SetSamplerState(0, gfx::kSsMagFilter, 1);
    d->SetSamplerState(0, gfx::kSsMinFilter, 1);
    d->SetSamplerState(0, gfx::kSsMipFilter, 0);
    d->SetTexture(0, nullptr);
    // Colour and alpha both come from the interpolated corner colours alone; the texture
    // coordinates, all zero, play no part.
    d->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopSelectArg1);
    d->SetTextureStageState(0, gfx::kTssColorArg1, gfx::kTaDiffuse);
    d->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopSelectArg1);
    d->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaDiffuse);
    d->DrawPrimitive(gfx::kTriangleStrip, 0, 2);
    // Unbinds the buffer first, so that the device does not keep hold of it after the release.
    d->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

void CopyArea(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t sourceX,
              std::int32_t sourceY) {
    DrawingState& s = State();
    gfx::Surface* surface = DrawingSurface();
    if (s.device == nullptr || surface == nullptr || width <= 0 || height <= 0) return;
    gfx::SurfaceDesc desc = surface->Desc();
    auto w = static_cast<std::int32_t>(desc.width), h = static_cast<std::int32_t>(desc.height);
    // Both rectangles are clipped to the surface, each side moving the other with it.
    std::int32_t cut = std::max({0, -x, -sourceX});
    // The largest overhang past the left edge is taken off both sides: x -5, sourceX 10, width 50
    // become 0, 15 and 45.
    x += cut, sourceX += cut, width -= cut;
    cut = std::max({0, -y, -sourceY});
    y += cut, sourceY += cut, height -= cut;
    // The right edge is cut to whichever rectangle leaves less room. On a surface 640 wide, x 620
    // and sourceX 15 turn width 45 into 20.
    width = std::min({width, w - x, w - sourceX});
    height = std::min({height, h - y, h - sourceY});
    if (width <= 0 || height <= 0) return;
    gfx::Surface* copy = nullptr;
    // The copy goes through a second surface so that overlapping areas do not overwrite pixels
    // still to be read. It has the full size, so source coordinates apply to it unchanged.
    if (gfx::Failed(s.device->CreateRenderTarget(desc.width, desc.height, desc.format, 0, 0, true, &copy))) return;
    s.device->StretchRect(surface, nullptr, copy, nullptr, 0);
    gfx::Rect from{sourceX, sourceY, sourceX + width, sourceY + height};
    gfx::Rect to{x, y, x + width, y + height};
    // Both rectangles have the same size after clipping, so nothing is scaled.
    s.device->StretchRect(copy, &from, surface, &to, 0);
    copy->Release();
}

// Alpha is always 255. Each part keeps its low 8 bits, so values wrap rather than clamp: 300
// becomes 44 and -1 becomes 255.
std::uint32_t MakeColor(std::int32_t red, std::int32_t green, std::int32_t blue) {
    return 0xFF000000u | (static_cast<std::uint32_t>(red) & 0xFFu) << 16 | (static_cast<std::uint32_t>(green) & 0xFFu) << 8 |
           (static_cast<std::uint32_t>(blue) & 0xFFu);
}

// The three getters undo MakeColor and drop alpha: 0xFFFF8040 gives 255, 128 and 64.
std::int32_t GetColorRed(std::uint32_t colour) { return static_cast<std::int32_t>((colour >> 16) & 0xFFu); }
std::int32_t GetColorGreen(std::uint32_t colour) { return static_cast<std::int32_t>((colour >> 8) & 0xFFu); }
std::int32_t GetColorBlue(std::uint32_t colour) { return static_cast<std::int32_t>(colour & 0xFFu); }
