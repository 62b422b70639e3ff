// The render manager: what the object draw keeps between calls. The draw list of the camera
// being drawn, the objects grouped by texture, the array the transparent pass sorts, the cache
// of what the device was last given, and the shadow and mirror settings.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "object_module.h"
#include "platform/gfx/gfx_constants.h"

namespace quillon::objects {

// What the mesh draw last gave the device, so that it sets only what differs. Reset to
// "unknown" at the start of every pass, as other modules draw in between.
struct StateCache {
    std::array<std::uint32_t, gfx::kRenderStateCount> render{};
    std::bitset<gfx::kRenderStateCount> renderKnown;
    std::array<std::array<std::uint32_t, gfx::kStageStateCount>, gfx::kStageCount> stage{};
    std::array<std::bitset<gfx::kStageStateCount>, gfx::kStageCount> stageKnown;
    std::array<std::array<std::uint32_t, gfx::kSamplerStateCount>, gfx::kStageCount> sampler{};
    std::array<std::bitset<gfx::kSamplerStateCount>, gfx::kStageCount> samplerKnown;
    std::array<gfx::Texture*, gfx::kStageCount> textures{};
    std::bitset<gfx::kStageCount> textureKnown;
    bool streamsKnown = false;
    std::uint32_t fvf = 0;
    gfx::VertexDeclaration* declaration = nullptr;
    gfx::VertexBuffer* stream = nullptr;
    std::uint32_t stride = 0;
    gfx::IndexBuffer* indices = nullptr;
    bool shadersKnown = false;
    gfx::VertexShader* vertexShader = nullptr;
    gfx::PixelShader* pixelShader = nullptr;
    std::uint32_t stagesUsed = gfx::kStageCount;  // stages the last mesh enabled
};

void ResetCache(StateCache& cache);
void CacheRenderState(gfx::Device& device, StateCache& cache, std::uint32_t state, std::uint32_t value);
void CacheStageState(gfx::Device& device, StateCache& cache, std::uint32_t stage, std::uint32_t type, std::uint32_t value);
void CacheSamplerState(gfx::Device& device, StateCache& cache, std::uint32_t stage, std::uint32_t type, std::uint32_t value);
// False when the device refuses the texture.
bool CacheTexture(gfx::Device& device, StateCache& cache, std::uint32_t stage, gfx::Texture* texture);
void CacheShaders(gfx::Device& device, StateCache& cache, gfx::VertexShader* vertex, gfx::PixelShader* pixel);
void CacheStreams(gfx::Device& device, StateCache& cache, std::uint32_t fvf, gfx::VertexDeclaration* declaration,
                  gfx::VertexBuffer* stream, std::uint32_t stride, gfx::IndexBuffer* indices);

struct ShadowSettings {
    std::uint32_t colour = 0xFF000000u;  // the colour shadowed pixels are darkened towards
    std::int32_t layers = 1;
    std::int32_t alpha = 128;            // the total alpha the layers add up to, 0 to 255
    std::int32_t light = 0;              // -1: the fixed point below
    float point[3] = {0, 1000, 0};
};

struct MirrorSettings {
    std::uint32_t colour = 0x40FFFFFFu;  // blended over the reflection
    bool clip = false;
    float plane[4] = {0, 0, 1, 0};       // the first mirror's, facing the camera
    gfx::Matrix savedView;
    bool inPass = false;                 // the reflected camera pass is under way
};

struct RenderManager {
    std::vector<ObjectRecord*> textureOrder;  // creation order regrouped by first image
    std::size_t orderedCount = static_cast<std::size_t>(-1);
    std::vector<ObjectRecord*> drawList;      // survived culling for the camera being drawn
    std::vector<ObjectRecord*> casters;       // shadow casters, in view or not: their shadows may be
    std::vector<std::pair<float, ObjectRecord*>> sorted;  // the transparent pass, by key
    StateCache cache;
    std::uint32_t defaultCullMode = gfx::kCullCounterClockwise;
    std::uint32_t sceneAmbient = 0;
    std::uint32_t sceneFogColour = 0;
    float currentFieldOfView = 0;  // 0: the camera's own
    bool marking = false;          // mirror surfaces go into the stencil alone: no depth, no colour
    bool instanceColour = false;   // stage 0's argument 2 is the texture factor
    bool instanceAlpha = false;    // the draw's alpha comes from the texture factor
    ShadowSettings shadow;
    MirrorSettings mirror;
    bool castersExist = false;  // some shown object casts a shadow
};
RenderManager& Manager();

// The update at the start of each camera's draw: the draw list, posed objects, uploads.
void UpdateForCamera();
// The passes, each over the draw list for the camera being drawn.
enum class Pass { kOpaque, kMirrorSurfaces, kShadowVolumes, kTransparent, kOverlay };
bool InPass(const ObjectRecord& record, Pass pass);
bool SeenByCamera(const ObjectRecord& record);
// Whether the limb is drawn for this object (an instance hides limbs of its own).
bool LimbShown(const ObjectRecord& record, std::size_t limb);
// The camera's projection with another field of view in degrees; 0 puts the camera's back.
void SetFieldOfView(gfx::Device& device, float degrees);
// Draws one object (its limbs' meshes) with the current state cache; false when a draw failed.
bool DrawObject(gfx::Device& device, ObjectRecord& record);
// Leaves the device as the 2D modules and the other 3D modules expect it.
void RestoreSceneStates(gfx::Device& device);

// The entry points the frame sync calls for each camera pass.
void PreDrawObjects();
void DrawObjects();
void DrawTransparentObjects();
void PostDrawObjects();
void DrawOverlayObjects();

// Stencil shadows and mirrors.
bool ShadowsInUse();
bool MirrorInUse();
void DrawShadowVolumes(gfx::Device& device);
void DarkenShadows(gfx::Device& device);
void BeginMirrorPass(gfx::Device& device);
void MarkMirrorSurfaces(gfx::Device& device);
void EndMirrorPass(gfx::Device& device);
// While on, what is drawn clears the mirror mark under it (overlays in front of a mirror).
void UnmarkUnderOverlays(gfx::Device& device, bool on);
// A full-screen quad of the colour over the pixels whose stencil passes the test already set.
void DrawScreenQuad(gfx::Device& device, std::uint32_t argb);

// The stencil test and operations a pass sets, all at once: one side's, or in two-sided mode
// the counter-clockwise faces' own as well.
struct StencilStates {
    std::uint32_t func = gfx::kCmpAlways, ref = 0, mask = 0xFFFFFFFFu, writeMask = 0xFFFFFFFFu;
    std::uint32_t fail = gfx::kStencilKeep, depthFail = gfx::kStencilKeep, pass = gfx::kStencilKeep;
    bool twoSided = false;
    std::uint32_t ccwFunc = gfx::kCmpAlways, ccwFail = gfx::kStencilKeep, ccwDepthFail = gfx::kStencilKeep,
                  ccwPass = gfx::kStencilKeep;
};
void SetStencil(gfx::Device& device, const StencilStates& states);
void StencilOff(gfx::Device& device);
void ReleaseShadowProgram();
// Back to the settings a new module starts with, the device's resources freed.
void ResetRenderManager();
// Frees what lives on the device (shadow meshes' buffers, programs) before it goes.
void ReleaseRenderResources();

}  // namespace quillon::objects
