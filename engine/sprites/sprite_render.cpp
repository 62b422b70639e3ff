// Drawing sprites: the draw list by priority, rendering a list of quads, pasting at once,
// and the backdrop kept or cleared between frames.
#include <algorithm>

#include "images/image_module.h"
#include "sprite_module.h"

namespace quillon::sprites {
namespace {

// Puts the device in the full state the quads need. The vertices are already in screen space, so
// lighting, fog, culling and depth are all off. Nothing is saved first: RenderList puts back only
// blending and depth when it ends.
void SetRenderStates(gfx::Device* d) {
    d->SetFVF(kSpriteVertexFormat);
    static constexpr std::uint32_t kStates[][2] = {
        {gfx::kRsAlphaTestEnable, 0},     {gfx::kRsFillMode, gfx::kFillSolid},
        {gfx::kRsDitherEnable, 0},        {gfx::kRsLighting, 0},
        {gfx::kRsCullMode, gfx::kCullNone},            {gfx::kRsFogEnable, 0},
        {gfx::kRsZWriteEnable, 0},        {gfx::kRsZEnable, 0},
        {gfx::kRsColorVertex, 1},         {gfx::kRsDiffuseMaterialSource, gfx::kMcsColor1},
        {gfx::kRsSpecularMaterialSource, gfx::kMcsMaterial}, {gfx::kRsAmbientMaterialSource, gfx::kMcsMaterial},
        {gfx::kRsEmissiveMaterialSource, gfx::kMcsMaterial}, {gfx::kRsSpecularEnable, 0},
        {gfx::kRsMultisampleAntialias, 0}, {gfx::kRsAlphaBlendEnable, 1},
        {gfx::kRsSrcBlend, gfx::kBlendSrcAlpha},            {gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha},
    };
    // Alpha blending is switched on by this table, and RenderList's starting value for its
    // blending flag relies on that.
    for (const auto& [state, value] : kStates) d->SetRenderState(state, value);
    std::uint32_t filter = State().filtering ? 2u : 1u;
    d->SetSamplerState(0, gfx::kSsMagFilter, filter);
    d->SetSamplerState(0, gfx::kSsMinFilter, filter);
    d->SetSamplerState(0, gfx::kSsMipFilter, 0);
    // Texture colour and alpha are multiplied by the vertex diffuse, so a white, fully opaque
    // diffuse leaves the image as it is and a lower diffuse alpha fades it.
    d->SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopModulate);
    d->SetTextureStageState(0, gfx::kTssColorArg1, gfx::kTaTexture);
    d->SetTextureStageState(0, gfx::kTssColorArg2, gfx::kTaDiffuse);
    d->SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopModulate);
    d->SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaTexture);
    d->SetTextureStageState(0, gfx::kTssAlphaArg2, gfx::kTaDiffuse);
}

// -1 is a new record's value and 0 is what DrawTextureNow stores; both mean that there is no image
// to look up and the record's own texture pointer counts.
bool HasImageNumber(const SpriteRecord& sprite) { return sprite.image != -1 && sprite.image != 0; }

}  // namespace

// Draws the entries in the order given, so later ones cover earlier ones. The first entry's
// device, or the module's if it has none, serves the whole list.
void RenderList(SpriteRecord* const* entries, std::size_t count) {
    if (count > 0) {
        gfx::Device* d = entries[0]->device ? entries[0]->device : State().device;
        if (d == nullptr) return;
        SetRenderStates(d);
        bool blending = true;
        for (std::size_t i = 0; i < count; ++i) {
            SpriteRecord& sprite = *entries[i];
            if (!sprite.visible) continue;
            // The blend state is sent only when it changes: two transparent sprites followed by
            // two opaque ones cost one call, not four.
            if (sprite.transparent != blending) {
                blending = sprite.transparent;
                d->SetRenderState(gfx::kRsAlphaBlendEnable, blending ? 1 : 0);
            }
            if (HasImageNumber(sprite)) {
                // The texture is asked for again at each draw, so a numbered image never relies on
                // the pointer kept from an earlier frame.
                sprite.texture = images::GetImageTexture(sprite.image);
                d->SetTexture(0, sprite.texture);
            } else if (sprite.texture) {
                d->SetTexture(0, sprite.texture);
            }
            // Two triangles share the middle two corners: 0-1-2 and 1-2-3. This is why the
            // vertices must stay in the order top-left, top-right, bottom-left, bottom-right.
            d->DrawPrimitiveUP(gfx::kTriangleStrip, 2, sprite.vertices, sizeof(SpriteVertex));
        }
        d->SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    }
    // Done for an empty list as well, so depth testing is on after each call whenever the module
    // has a device.
    if (gfx::Device* d = State().device) d->SetRenderState(gfx::kRsZEnable, 1);
}

void DrawSprites() {
    SpriteState& s = State();
    s.drawList.clear();
    bool ordered = true;
    for (auto& node : s.bank) {
        SpriteRecord* sprite = node.record.get();
        // A sprite with a negative priority, or one above highestPriority, is left out of the
        // frame without being changed.
        if (sprite->priority < 0 || sprite->priority > s.highestPriority) continue;
        // Comparing neighbours is enough to know whether a sort is needed: priorities 1, 3, 3 stay
        // ordered, while a following 2 clears the flag.
        if (!s.drawList.empty() && s.drawList.back()->priority > sprite->priority) ordered = false;
        s.drawList.push_back(sprite);
    }
    // Lowest priority first; equal priorities keep the order the sprites were made in.
    if (!ordered) {
        std::stable_sort(s.drawList.begin(), s.drawList.end(),
                         [](const SpriteRecord* a, const SpriteRecord* b) { return a->priority < b->priority; });
    }
    RenderList(s.drawList.data(), s.drawList.size());
    // The list holds bare pointers into the bank, so it is emptied before a sprite can be deleted.
    // The vector keeps its capacity for the next frame.
    s.drawList.clear();
}

void PasteImageNow(std::int32_t image, std::int32_t x, std::int32_t y, float uScale, float vScale,
                   std::int32_t transparent) {
    SpriteRecord& p = State().pasted;
    // The one scratch record is shared with DrawTextureNow; resetting it keeps tints, scales or
    // coordinates of the last use out of this one.
    p = SpriteRecord{};
    p.device = State().device;
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y);
    p.image = image;
    p.width = images::ImageWidth(image);
    p.height = images::ImageHeight(image);
    p.texture = images::GetImageTexture(image);
    p.uScale = uScale;
    p.vScale = vScale;
    // Only exactly 1 turns blending on; any other value draws the image opaque.
    p.transparent = transparent == 1;
    SetUpVertices(p);
    PlaceVertices(p, p.x, p.y);
    SpriteRecord* list[] = {&p};
    RenderList(list, 1);
}

void DrawTextureNow(gfx::Texture* texture, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    float uScale, float vScale) {
    SpriteRecord& p = State().pasted;
    p = SpriteRecord{};
    p.device = State().device;
    p.x = static_cast<float>(x1);
    p.y = static_cast<float>(y1);
    p.image = 0;
    p.texture = texture;
    // The size is the distance between the corners: (10, 20)-(110, 70) gives 100 by 50.
    p.width = x2 - x1;
    p.height = y2 - y1;
    p.transparent = false;
    bool upsideDown = vScale < 0;
    p.uScale = uScale;
    // Only the sign of a negative v-scale is used, so -0.5 and -1 draw the same.
    p.vScale = upsideDown ? 1.0f : vScale;
    SetUpVertices(p);
    if (upsideDown) {
        // Written after SetUpVertices so that these values are the ones drawn: the top corners
        // take the texture's bottom edge and the bottom corners its top edge.
        p.vertices[0].v = p.vertices[1].v = 1.0f;
        p.vertices[2].v = p.vertices[3].v = 0.0f;
    }
    PlaceVertices(p, p.x, p.y);
    SpriteRecord* list[] = {&p};
    RenderList(list, 1);
}

void SaveBackdrop() {
    SpriteState& s = State();
    if (s.device == nullptr) return;
    // Both surfaces are made on the first call that succeeds and then kept. A failure leaves
    // savedBackdrop null, so the next call tries again.
    if (s.savedBackdrop == nullptr) {
        if (s.backBuffer == nullptr && gfx::Failed(s.device->GetBackBuffer(0, 0, 0, &s.backBuffer))) return;
        gfx::SurfaceDesc desc = s.backBuffer->Desc();
        // The copy between the two surfaces needs the same size and format, so both are taken from
        // the back buffer.
        if (gfx::Failed(s.device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, gfx::kPoolSystemMemory,
                                                              &s.savedBackdrop))) {
            return;
        }
    }
    if (s.backdropMode == 1) s.device->GetRenderTargetData(s.backBuffer, s.savedBackdrop);
}

void RestoreBackdrop() {
    SpriteState& s = State();
    if (s.device == nullptr) return;
    // Mode 1 puts the saved picture back, mode 2 clears to one colour but only while sprites
    // exist, and other modes leave the frame alone.
    if (s.backdropMode == 1 && s.savedBackdrop && s.backBuffer) {
        s.device->UpdateSurface(s.savedBackdrop, nullptr, s.backBuffer, 0, 0);
    } else if (s.backdropMode == 2 && !s.bank.Empty()) {
        s.device->Clear(0, nullptr, gfx::kClearTarget, s.core ? s.core->backdropColour : 0xFF000080u, 1.0f, 0);
    }
}

}  // namespace quillon::sprites
