// A quad over the whole viewport in one colour, blended by its alpha: the shadow darkening
// and the mirror's tint, drawn through whatever stencil test the caller set; and the stencil
// states shadows and mirrors set.
#include "render_manager.h"

namespace quillon::objects {

void DrawScreenQuad(gfx::Device& device, std::uint32_t argb) {
    struct Vertex {
        float x, y, z, rhw;
        std::uint32_t colour;
    };
    gfx::Viewport v;
    device.GetViewport(&v);
    // Pixel centres lie on whole coordinates: the quad's edges half a pixel outside them.
    float left = static_cast<float>(v.x) - 0.5f, top = static_cast<float>(v.y) - 0.5f;
    float right = left + static_cast<float>(v.width), bottom = top + static_cast<float>(v.height);
    const Vertex quad[4] = {{left, top, 0, 1, argb}, {right, top, 0, 1, argb}, {left, bottom, 0, 1, argb}, {right, bottom, 0, 1, argb}};
    // Clip planes are for the scene: a quad in screen coordinates has no place in the world.
    std::uint32_t clipPlanes = 0;
    device.GetRenderState(gfx::kRsClipPlaneEnable, &clipPlanes);
    device.SetRenderState(gfx::kRsClipPlaneEnable, 0);
    device.SetVertexShader(nullptr);
    device.SetPixelShader(nullptr);
    device.SetFVF(gfx::kFvfXyzRhw | gfx::kFvfDiffuse);
    device.SetTexture(0, nullptr);
    device.SetTextureStageState(0, gfx::kTssColorOp, gfx::kTopSelectArg1);
    device.SetTextureStageState(0, gfx::kTssColorArg1, gfx::kTaDiffuse);
    device.SetTextureStageState(0, gfx::kTssAlphaOp, gfx::kTopSelectArg1);
    device.SetTextureStageState(0, gfx::kTssAlphaArg1, gfx::kTaDiffuse);
    device.SetTextureStageState(1, gfx::kTssColorOp, gfx::kTopDisable);
    device.SetTextureStageState(1, gfx::kTssAlphaOp, gfx::kTopDisable);
    device.SetRenderState(gfx::kRsZEnable, gfx::kZbFalse);
    device.SetRenderState(gfx::kRsZWriteEnable, 0);
    device.SetRenderState(gfx::kRsFogEnable, 0);
    device.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
    device.SetRenderState(gfx::kRsFillMode, gfx::kFillSolid);
    device.SetRenderState(gfx::kRsAlphaTestEnable, 0);
    device.SetRenderState(gfx::kRsAlphaBlendEnable, 1);
    device.SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
    device.SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
    device.DrawPrimitiveUP(gfx::kTriangleStrip, 2, quad, sizeof(Vertex));
    device.SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    device.SetRenderState(gfx::kRsZEnable, gfx::kZbTrue);
    device.SetRenderState(gfx::kRsZWriteEnable, 1);
    device.SetRenderState(gfx::kRsClipPlaneEnable, clipPlanes);
    if (CoreRecord* core = State().core; core && core->fogFlag) device.SetRenderState(gfx::kRsFogEnable, 1);
    ResetCache(Manager().cache);
}

void SetStencil(gfx::Device& device, const StencilStates& s) {
    device.SetRenderState(gfx::kRsStencilEnable, 1);
    device.SetRenderState(gfx::kRsStencilFunc, s.func);
    device.SetRenderState(gfx::kRsStencilRef, s.ref);
    device.SetRenderState(gfx::kRsStencilMask, s.mask);
    device.SetRenderState(gfx::kRsStencilWriteMask, s.writeMask);
    device.SetRenderState(gfx::kRsStencilFail, s.fail);
    device.SetRenderState(gfx::kRsStencilZFail, s.depthFail);
    device.SetRenderState(gfx::kRsStencilPass, s.pass);
    device.SetRenderState(gfx::kRsTwoSidedStencilMode, s.twoSided ? 1 : 0);
    if (!s.twoSided) return;
    device.SetRenderState(gfx::kRsCcwStencilFunc, s.ccwFunc);
    device.SetRenderState(gfx::kRsCcwStencilFail, s.ccwFail);
    device.SetRenderState(gfx::kRsCcwStencilZFail, s.ccwDepthFail);
    device.SetRenderState(gfx::kRsCcwStencilPass, s.ccwPass);
}

void StencilOff(gfx::Device& device) {
    device.SetRenderState(gfx::kRsTwoSidedStencilMode, 0);
    device.SetRenderState(gfx::kRsStencilEnable, 0);
}

}  // namespace quillon::objects
