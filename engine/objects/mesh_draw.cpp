// The object draw and the mesh draw: each limb's mesh with its frame's matrix, every render
// state, the texture stages and the draw itself, each value handed to the device only when it
// differs from the state cache.
#include <cstring>

#include "buffer_pools.h"
#include "camera/camera_module.h"
#include "images/image_module.h"
#include "platform/gfxutil/maths.h"
#include "render_manager.h"
#include "shader_slots.h"
#include "special_effects.h"

namespace quillon::objects {
namespace {

namespace maths = platform::gfxutil;

// Used by SetRenderStates when a transparent mesh asks for a cut and its alpha does not come from
// the texture factor. The test is greater-or-equal on a 0 to 255 scale, so a pixel with alpha 207
// is kept and one with 206 is dropped.
constexpr std::uint32_t kAlphaCutReference = 207;
constexpr float kDefaultPointSize = 50;
constexpr float kPointScaleC = 2.0f;
// The most primitives one batch draws when the device refuses a draw whole: 65535 vertices of
// a triangle list; strips take an even count so that the next batch keeps their winding.
constexpr std::uint32_t kBatchPrimitives = 21845;
constexpr std::uint32_t kStripBatchPrimitives = 21844;

struct BlendPair {
    std::uint32_t source, destination;
};
// The ghost modes' blend pairs, by mode.
constexpr BlendPair kGhostBlends[] = {
    {gfx::kBlendOne, gfx::kBlendInvSrcColor},  {gfx::kBlendZero, gfx::kBlendSrcColor},
    {gfx::kBlendSrcColor, gfx::kBlendOne},     {gfx::kBlendSrcAlpha, gfx::kBlendSrcAlpha},
    {gfx::kBlendSrcColor, gfx::kBlendDestColor}, {gfx::kBlendDestColor, gfx::kBlendSrcColor},
};
// Must equal the number of rows in kGhostBlends, because SetRenderStates checks a mesh's mode
// against it before indexing the table. Adding a row without raising it leaves the new mode
// unreachable; raising it alone reads past the end.
constexpr std::int32_t kGhostModeCount = 6;
constexpr std::int32_t kDefaultGhostMode = 2;

// The device takes its states as 32-bit integers, even those it reads as floats, so the bit
// pattern is copied and not the value converted: 1.0f becomes 0x3F800000, not 1.
std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The seventeen values are four groups of four in the order diffuse, ambient, specular, emissive,
// with the power last at index 16. Mesh materials, subset materials and the default material all
// pass through here, so they share this layout.
gfx::Material ToMaterial(const MaterialValues& v) {
    gfx::Material m;
    m.diffuse = {v[0], v[1], v[2], v[3]};
    m.ambient = {v[4], v[5], v[6], v[7]};
    m.specular = {v[8], v[9], v[10], v[11]};
    m.emissive = {v[12], v[13], v[14], v[15]};
    m.power = v[16];
    return m;
}

// A mesh's own direction turns with the default when a reflection reverses it.
std::uint32_t CullModeOf(const Mesh& mesh, std::uint32_t defaultMode) {
    // A clockwise default marks the reflected case. Direction 2 then gives clockwise instead of
    // counter-clockwise, and direction 3 the opposite. Both win over mesh.cull, which decides just
    // for the other values of cullDirection.
    bool reversed = defaultMode == gfx::kCullClockwise;
    if (mesh.cullDirection == 2) return reversed ? gfx::kCullClockwise : gfx::kCullCounterClockwise;
    if (mesh.cullDirection == 3) return reversed ? gfx::kCullCounterClockwise : gfx::kCullClockwise;
    return mesh.cull ? defaultMode : gfx::kCullNone;
}

// Asked by both SetRenderStates, for the alpha test's reference, and SetStages, for the last
// stage's alpha. The two must agree, or the reference would be scaled by a factor that the pixel's
// alpha was not multiplied by.
bool AlphaFromFactor(const Mesh& mesh, const RenderManager& m) { return m.instanceAlpha || mesh.useTextureFactor; }

void SetRenderStates(gfx::Device& d, RenderManager& m, const Mesh& mesh, std::uint32_t textureFactor) {
    StateCache& c = m.cache;
    CacheRenderState(d, c, gfx::kRsFillMode, mesh.wireframe ? gfx::kFillWireframe : gfx::kFillSolid);
    CacheRenderState(d, c, gfx::kRsLighting, mesh.lighting ? 1 : 0);
    CacheRenderState(d, c, gfx::kRsCullMode, CullModeOf(mesh, m.defaultCullMode));
    CoreRecord* core = State().core;
    // Without the core's fog flag neither fog state is touched here, so the device keeps what it
    // had. DrawWithEffect and RestoreSceneStates test the same flag before they turn fog back on.
    if (core && core->fogFlag) {
        CacheRenderState(d, c, gfx::kRsFogEnable, mesh.fog ? 1 : 0);
        // A ghost adds its colour: fogged towards black it fades out instead of glowing.
        CacheRenderState(d, c, gfx::kRsFogColor, mesh.ghost && mesh.fog ? 0 : m.sceneFogColour);
    }
    // A mesh that does not take the scene's ambient gets full white if its first entry has an
    // image, so the picture shows at full brightness without lights, and black if it has none.
    std::uint32_t ambient = mesh.ambient ? m.sceneAmbient
                            : !mesh.textures.empty() && mesh.textures[0].image != 0 ? 0xFFFFFFFFu
                                                                                      : 0;
    CacheRenderState(d, c, gfx::kRsAmbient, ambient);
    if (mesh.transparency) {
        CacheRenderState(d, c, gfx::kRsAlphaBlendEnable, 1);
        CacheRenderState(d, c, gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
        CacheRenderState(d, c, gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
        CacheRenderState(d, c, gfx::kRsAlphaTestEnable, 1);
        // With a reference of 0 the test is strictly greater than 0, so just the fully transparent
        // pixels are dropped and soft edges still blend.
        if (mesh.alphaReference == 0) {
            CacheRenderState(d, c, gfx::kRsAlphaRef, 0);
            CacheRenderState(d, c, gfx::kRsAlphaFunc, gfx::kCmpGreater);
        } else {
            // The cut follows the factor's alpha so that a fading mesh keeps its outline. At
            // factor alpha 255 the reference is 128; at 128 it is 128 * 128 / 255 = 64, and a
            // texel of alpha 128 is by then halved to 64 as well. A fixed reference would make the
            // whole mesh vanish partway through the fade.
            std::uint32_t reference =
                AlphaFromFactor(mesh, m) ? (textureFactor >> 24) * 128 / 255 : kAlphaCutReference;
            CacheRenderState(d, c, gfx::kRsAlphaRef, reference);
            CacheRenderState(d, c, gfx::kRsAlphaFunc, gfx::kCmpGreaterEqual);
        }
    } else {
        CacheRenderState(d, c, gfx::kRsAlphaBlendEnable, 0);
        CacheRenderState(d, c, gfx::kRsAlphaTestEnable, 0);
        CacheRenderState(d, c, gfx::kRsAlphaFunc, gfx::kCmpAlways);
    }
    // This has to come after the transparency block, since it overwrites the blend states set
    // there; the alpha test chosen above stays in force. A mode outside 0 to 5, such as -1 or 9,
    // takes row 2, which adds the source colour times itself to the picture.
    if (mesh.ghost) {
        std::int32_t mode = mesh.ghostMode >= 0 && mesh.ghostMode < kGhostModeCount ? mesh.ghostMode : kDefaultGhostMode;
        CacheRenderState(d, c, gfx::kRsAlphaBlendEnable, 1);
        CacheRenderState(d, c, gfx::kRsSrcBlend, kGhostBlends[mode].source);
        CacheRenderState(d, c, gfx::kRsDestBlend, kGhostBlends[mode].destination);
    }
    // While the manager's marking flag is set no mesh writes depth, whatever its own setting says.
    // The depth test below is not affected by it.
    CacheRenderState(d, c, gfx::kRsZWriteEnable, mesh.depthWrite && !m.marking ? 1 : 0);
    // Both biases are written as zero when the flag is off, because the states outlast a draw and
    // the previous mesh's bias would otherwise carry over to this one.
    CacheRenderState(d, c, gfx::kRsDepthBias, Bits(mesh.depthBiasFlag ? mesh.depthBias : 0.0f));
    CacheRenderState(d, c, gfx::kRsSlopeScaleDepthBias, Bits(mesh.depthBiasFlag ? mesh.slopeScaleBias : 0.0f));
    CacheRenderState(d, c, gfx::kRsZEnable, mesh.depthTest ? gfx::kZbTrue : gfx::kZbFalse);
    static const gfx::Material kWhite = ToMaterial(DefaultMaterial());
    // With the material in use, vertex colours are switched off and diffuse comes from the
    // material; otherwise diffuse comes from the vertex colour. SetMaterial does not go through
    // the cache, so it is sent for each mesh, which also undoes a material left by the previous
    // mesh's subsets.
    if (mesh.useMaterial) {
        CacheRenderState(d, c, gfx::kRsColorVertex, 0);
        CacheRenderState(d, c, gfx::kRsDiffuseMaterialSource, gfx::kMcsMaterial);
        d.SetMaterial(ToMaterial(mesh.material));
    } else {
        CacheRenderState(d, c, gfx::kRsColorVertex, 1);
        CacheRenderState(d, c, gfx::kRsDiffuseMaterialSource, gfx::kMcsColor1);
        d.SetMaterial(kWhite);
    }
    // Stage 0's bias is set here as well as in the loop of SetStages, because that loop does not
    // run for a mesh without textures.
    CacheSamplerState(d, c, 0, gfx::kSsMipMapLodBias, Bits(mesh.mipBias[0]));
}

// A stage's coordinates by the entry's mode.
void SetCoordinates(gfx::Device& d, StateCache& c, std::uint32_t stage, std::int32_t mode) {
    // These modes read a coordinate set stored in the vertices: mode 0 the set with the stage's
    // own number, mode 3 set 0, and modes 10 to 17 sets 0 to 7. Mode 12 on stage 1 therefore reads
    // set 2. The transform is disabled so that a matrix from an earlier mode 1 or 2 has no effect.
    if (mode == 0 || mode == 3 || (mode >= 10 && mode <= 17)) {
        std::uint32_t set = mode == 0 ? stage : mode == 3 ? 0 : static_cast<std::uint32_t>(mode - 10);
        CacheStageState(d, c, stage, gfx::kTssTexCoordIndex, set);
        CacheStageState(d, c, stage, gfx::kTssTextureTransformFlags, gfx::kTtffDisable);
    } else if (mode == 1) {
        // The camera-space normal mapped from -1..1 to the picture: (x, y) to (0.5 + x / 2,
        // 0.5 - y / 2).
        gfx::Matrix sphere = maths::MatrixScaling(0.5f, -0.5f, 1.0f);
        // Row 3 holds the offset, as the device multiplies row vectors. A normal pointing right,
        // (1, 0), lands on (1, 0.5) and one pointing up, (0, 1), on (0.5, 0), the top of the
        // picture.
        sphere.m[3][0] = 0.5f;
        sphere.m[3][1] = 0.5f;
        d.SetTransform(gfx::kTransformTexture0 + stage, sphere);
        CacheStageState(d, c, stage, gfx::kTssTexCoordIndex, gfx::kTciCameraSpaceNormal | stage);
        CacheStageState(d, c, stage, gfx::kTssTextureTransformFlags, gfx::kTtffCount2);
    } else if (mode == 2) {
        // The reflection vector back in world space, for cube maps.
        gfx::Matrix view, inverse;
        d.GetTransform(gfx::kTransformView, &view);
        // A view matrix without an inverse falls back to identity, which leaves the reflection
        // vector in camera space but still gives the stage a usable matrix.
        if (maths::MatrixInverse(view, &inverse) == 0) inverse = maths::MatrixIdentity();
        d.SetTransform(gfx::kTransformTexture0 + stage, inverse);
        CacheStageState(d, c, stage, gfx::kTssTexCoordIndex, gfx::kTciCameraSpaceReflectionVector | stage);
        CacheStageState(d, c, stage, gfx::kTssTextureTransformFlags, gfx::kTtffCount3);
    }
}

// The texture stages from the mesh's entries; false when the device refused a texture.
bool SetStages(gfx::Device& d, RenderManager& m, const Mesh& mesh, std::uint32_t textureFactor) {
    StateCache& c = m.cache;
    bool factorAlpha = AlphaFromFactor(mesh, m);
    // The factor is sent just when a stage below will read it; otherwise the device keeps the
    // previous one.
    if (factorAlpha || m.instanceColour) CacheRenderState(d, c, gfx::kRsTextureFactor, textureFactor);
    // Entries beyond the device's stages are ignored, which also keeps the stage number within
    // what the cache is asked to hold.
    auto used = static_cast<std::uint32_t>(std::min<std::size_t>(mesh.textures.size(), gfx::kStageCount));
    bool bound = true;
    for (std::uint32_t stage = 0; stage < used; ++stage) {
        const TextureEntry& entry = mesh.textures[stage];
        CacheSamplerState(d, c, stage, gfx::kSsAddressU, static_cast<std::uint32_t>(entry.addressU));
        CacheSamplerState(d, c, stage, gfx::kSsAddressV, static_cast<std::uint32_t>(entry.addressV));
        CacheSamplerState(d, c, stage, gfx::kSsMagFilter, static_cast<std::uint32_t>(entry.magFilter));
        CacheSamplerState(d, c, stage, gfx::kSsMinFilter, static_cast<std::uint32_t>(entry.minFilter));
        CacheSamplerState(d, c, stage, gfx::kSsMipFilter, static_cast<std::uint32_t>(entry.mipFilter));
        CacheSamplerState(d, c, stage, gfx::kSsMipMapLodBias, Bits(mesh.mipBias[stage]));
        auto op = static_cast<std::uint32_t>(entry.colourOp);
        auto arg1 = static_cast<std::uint32_t>(entry.colourArg1);
        // An instance's colour takes the place of the first stage's second argument, so it enters
        // through that stage's own operation and later stages work on the tinted result.
        auto arg2 = stage == 0 && m.instanceColour ? gfx::kTaTFactor : static_cast<std::uint32_t>(entry.colourArg2);
        CacheStageState(d, c, stage, gfx::kTssColorOp, op);
        CacheStageState(d, c, stage, gfx::kTssColorArg1, arg1);
        CacheStageState(d, c, stage, gfx::kTssColorArg2, arg2);
        // Just the last used stage multiplies by the factor, so with two textures stage 1 does it
        // and stage 0 keeps its own operation. Doing it on both would apply the fade twice.
        if (factorAlpha && stage + 1 == used) {
            // The last stage's alpha times the factor's.
            CacheStageState(d, c, stage, gfx::kTssAlphaOp, gfx::kTopModulate);
            CacheStageState(d, c, stage, gfx::kTssAlphaArg1, arg1);
            CacheStageState(d, c, stage, gfx::kTssAlphaArg2, gfx::kTaTFactor);
        } else {
            CacheStageState(d, c, stage, gfx::kTssAlphaOp, op);
            CacheStageState(d, c, stage, gfx::kTssAlphaArg1, arg1);
            CacheStageState(d, c, stage, gfx::kTssAlphaArg2, arg2);
        }
        SetCoordinates(d, c, stage, entry.coordMode);
        // After one refusal no further texture is tried and the result stays false, while the loop
        // goes on setting the other states. DrawMesh then leaves the mesh out.
        if (bound) bound = CacheTexture(d, c, stage, images::GetImageTexture(entry.image));
    }
    if (used == 0) {
        // No texture: the first stage passes the lit colour through.
        CacheTexture(d, c, 0, nullptr);
        // With an instance colour the stage multiplies diffuse by the factor; without one it
        // selects the first argument and this second one is ignored. Alpha is chosen separately in
        // the same way, so an instance can fade without being tinted.
        std::uint32_t arg2 = m.instanceColour ? gfx::kTaTFactor : gfx::kTaDiffuse;
        CacheStageState(d, c, 0, gfx::kTssColorOp, m.instanceColour ? gfx::kTopModulate : gfx::kTopSelectArg1);
        CacheStageState(d, c, 0, gfx::kTssColorArg1, gfx::kTaDiffuse);
        CacheStageState(d, c, 0, gfx::kTssColorArg2, arg2);
        CacheStageState(d, c, 0, gfx::kTssAlphaOp, factorAlpha ? gfx::kTopModulate : gfx::kTopSelectArg1);
        CacheStageState(d, c, 0, gfx::kTssAlphaArg1, gfx::kTaDiffuse);
        CacheStageState(d, c, 0, gfx::kTssAlphaArg2, gfx::kTaTFactor);
        SetCoordinates(d, c, 0, 0);
        used = 1;
    }
    // Disabling the first unused stage ends the chain on the device, so later stages may keep old
    // settings. In the untextured case above used was raised to 1, which makes this stage 1 and
    // leaves stage 0 working.
    if (used < gfx::kStageCount) {
        CacheStageState(d, c, used, gfx::kTssColorOp, gfx::kTopDisable);
        CacheStageState(d, c, used, gfx::kTssAlphaOp, gfx::kTopDisable);
    }
    c.stagesUsed = used;
    return bound;
}

// Called after a draw has succeeded, once per batch, so a mesh split into three batches counts as
// three draw calls while its primitives add up to the same total.
void Count(std::uint32_t primitives) {
    if (CoreRecord* core = State().core) {
        core->polygonCount += primitives;
        core->drawCallCount += 1;
    }
}

// Vertices each further primitive of the type moves on by.
std::uint32_t VertexStep(std::uint32_t type) {
    switch (type) {
        case gfx::kPointList: return 1;
        case gfx::kLineList: return 2;
        case gfx::kTriangleList: return 3;
        default: return 1;  // strips
    }
}

// A fan the device refused whole, as triangle lists from the mesh's own vertices.
bool DrawFanAsLists(gfx::Device& d, RenderManager& m, const Mesh& mesh, std::uint32_t primitives) {
    // A fan cannot be split by moving its start, since its triangles all share vertex 0, so the
    // triangles are written out from the mesh's memory copy. The stride must not be zero. A fan of
    // n triangles needs n + 2 vertices, and a shorter copy counts as a refused draw.
    std::size_t stride = mesh.vertexStride;
    std::size_t vertices = mesh.vertexData.size() / stride;
    if (vertices < static_cast<std::size_t>(primitives) + 2) return false;
    std::vector<std::uint8_t> list;
    for (std::uint32_t done = 0; done < primitives; done += kBatchPrimitives) {
        std::uint32_t count = std::min(kBatchPrimitives, primitives - done);
        list.resize(static_cast<std::size_t>(count) * 3 * stride);
        std::uint8_t* out = list.data();
        for (std::uint32_t i = 0; i < count; ++i) {
            // Triangle t of the fan is vertices 0, t + 1 and t + 2, where t is done + i. The
            // second batch begins with t = 21845 and so with vertices 0, 21846 and 21847,
            // continuing where the first stopped.
            for (std::size_t v : {std::size_t{0}, static_cast<std::size_t>(done + i + 1), static_cast<std::size_t>(done + i + 2)}) {
                std::memcpy(out, &mesh.vertexData[v * stride], stride);
                out += stride;
            }
        }
        m.cache.streamsKnown = false;  // a draw from memory unbinds stream 0
        if (gfx::Failed(d.DrawPrimitiveUP(gfx::kTriangleList, count, list.data(), static_cast<std::uint32_t>(stride)))) {
            return false;
        }
        Count(count);
    }
    return true;
}

// Without indices: whole, or in batches when the device refuses.
bool DrawUnindexed(gfx::Device& d, RenderManager& m, const Mesh& mesh, const MeshDrawRecord& record,
                   std::uint32_t type, std::uint32_t primitives) {
    if (!gfx::Failed(d.DrawPrimitive(type, record.firstVertex, primitives))) {
        Count(primitives);
        return true;
    }
    if (type == gfx::kTriangleFan) return DrawFanAsLists(d, m, mesh, primitives);
    std::uint32_t batch = type == gfx::kTriangleStrip ? kStripBatchPrimitives : kBatchPrimitives;
    std::uint32_t step = VertexStep(type);
    for (std::uint32_t done = 0; done < primitives; done += batch) {
        std::uint32_t count = std::min(batch, primitives - done);
        // The start moves by vertices, not primitives: the second batch of a line list begins
        // 21845 * 2 = 43690 vertices on, that of a triangle strip 21844 on. If a later batch is
        // refused, the earlier ones are already drawn and counted.
        if (gfx::Failed(d.DrawPrimitive(type, record.firstVertex + done * step, count))) return false;
        Count(count);
    }
    return true;
}

bool DrawPrimitives(gfx::Device& d, RenderManager& m, const Mesh& mesh, const MeshDrawRecord& record) {
    auto primitives = static_cast<std::uint32_t>(mesh.drawPrimitiveCount);
    auto type = static_cast<std::uint32_t>(mesh.primitiveType);
    if (!record.indexPool) return DrawUnindexed(d, m, mesh, record, type, primitives);
    // The mesh's indices count from its own first vertex. The device adds this base to them, so
    // they need no rewriting wherever the mesh lies in the shared pool.
    auto base = static_cast<std::int32_t>(record.firstVertex);
    if (mesh.useSubsets && !mesh.subsets.empty()) {
        for (const Subset& subset : mesh.subsets) {
            // An empty subset or one with a negative start is skipped without failing the draw.
            // Its start counts from the mesh's first index, hence the addition of
            // record.firstIndex below.
            if (subset.primitiveCount <= 0 || subset.startIndex < 0) continue;
            // Replaces the texture SetStages bound to stage 0. Going through the cache matters, as
            // the next mesh's texture is compared with what is recorded there.
            CacheTexture(d, m.cache, 0, images::GetImageTexture(subset.image));
            d.SetMaterial(ToMaterial(subset.material));
            auto count = static_cast<std::uint32_t>(subset.primitiveCount);
            if (gfx::Failed(d.DrawIndexedPrimitive(type, base, 0, record.vertexCount,
                                                   record.firstIndex + static_cast<std::uint32_t>(subset.startIndex), count))) {
                return false;
            }
            Count(count);
        }
        return true;
    }
    if (gfx::Failed(d.DrawIndexedPrimitive(type, base, 0, record.vertexCount, record.firstIndex, primitives))) return false;
    Count(primitives);
    return true;
}

// Points sized by distance: size / 100 at one unit, shrinking as 1 / (sqrt 2 x distance).
void SetPointSprites(gfx::Device& d, const Mesh& mesh, bool on) {
    float size = mesh.pointSize != 0 ? mesh.pointSize : kDefaultPointSize;
    // These states bypass the cache, so nothing later would correct them: DrawMesh must follow the
    // call that turns them on with one that turns them off. Turning off resets the two switches
    // and leaves the sizes, which have no effect on other primitives.
    d.SetRenderState(gfx::kRsPointScaleEnable, on ? 1 : 0);
    d.SetRenderState(gfx::kRsPointSpriteEnable, on ? 1 : 0);
    if (!on) return;
    d.SetRenderState(gfx::kRsPointSize, Bits(size / 100.0f));
    d.SetRenderState(gfx::kRsPointSizeMin, Bits(0.0f));
    d.SetRenderState(gfx::kRsPointSizeMax, Bits(size));
    d.SetRenderState(gfx::kRsPointScaleA, Bits(0.0f));
    d.SetRenderState(gfx::kRsPointScaleB, Bits(0.0f));
    // With A and B zero just the squared distance counts. The default size 50 gives 0.5 * 600 /
    // (1.414 * 10), about 21 pixels, at distance 10 in a view 600 high, and the maximum set above
    // stops a near point at 50 pixels.
    d.SetRenderState(gfx::kRsPointScaleC, Bits(kPointScaleC));
}

// An effect's programs in place of the device's stages, for each of its passes; fog is the
// program's to give. An effect that sets its own states and shaders puts them back at End, so
// the state cache still holds what the device has.
bool DrawWithEffect(gfx::Device& d, RenderManager& m, Mesh& mesh, const MeshDrawRecord& record) {
    SpecialEffect& effect = *mesh.effect;
    CacheRenderState(d, m.cache, gfx::kRsFogEnable, 0);
    // Start gives the number of passes; with none the mesh is not drawn and this still counts as
    // success. A refused draw stops the loop, but EndPass and End are called even then, so the
    // effect can put its states back.
    int passes = effect.Start(d, mesh);
    bool drawn = true;
    for (int pass = 0; pass < passes && drawn; ++pass) {
        // A false result means the effect has set no shaders itself, so its two programs are bound
        // here through the cache.
        if (!effect.BeginPass(d, pass)) CacheShaders(d, m.cache, effect.vertexProgram, effect.pixelProgram);
        drawn = DrawPrimitives(d, m, mesh, record);
        effect.EndPass(d);
    }
    effect.End(d);
    CacheShaders(d, m.cache, nullptr, nullptr);
    if (CoreRecord* core = State().core; core && core->fogFlag) CacheRenderState(d, m.cache, gfx::kRsFogEnable, mesh.fog ? 1 : 0);
    return drawn;
}

// False when the device refused the draw.
bool DrawMesh(gfx::Device& d, RenderManager& m, Mesh& mesh, std::uint32_t textureFactor) {
    // Having nothing to draw returns true, because false means a refused draw and makes DrawObject
    // give up the rest of the object.
    if (!mesh.draw || !mesh.visible || mesh.drawPrimitiveCount <= 0) return true;
    // The pool holds other meshes' vertices past this one's: an index past its own is refused.
    if (!mesh.indexData.empty() && !IndicesInRange(mesh)) return true;
    const MeshDrawRecord& record = *mesh.draw;
    SetRenderStates(d, m, mesh, textureFactor);
    // The mesh's shader slots, with the vertex shader's declaration over the pool's vertices.
    MeshInput input = InputOf(mesh, record.declaration);
    CacheShaders(d, m.cache, input.vertex, input.pixel);
    CacheStreams(d, m.cache, input.fvf, input.declaration, record.vertexPool->buffer, mesh.vertexStride,
                 record.indexPool ? record.indexPool->buffer : nullptr);
    if (!SetStages(d, m, mesh, textureFactor)) return true;  // a refused texture leaves the mesh out
    if (mesh.effect) return DrawWithEffect(d, m, mesh, record);
    bool points = mesh.primitiveType == gfx::kPointList;
    if (points) SetPointSprites(d, mesh, true);
    bool drawn = DrawPrimitives(d, m, mesh, record);
    if (points) SetPointSprites(d, mesh, false);
    return drawn;
}

void SetWorld(gfx::Device& d, const Matrix16& world) { d.SetTransform(gfx::kTransformWorld, ToDevice(world)); }

// The mesh a frame draws at the object's detail level.
Mesh* MeshForDetail(Frame& frame, std::int32_t level) {
    // A missing lower-detail mesh falls back to the full one, as does a level other than 1 or 2.
    // The result is null for a frame without a mesh, which DrawObject skips.
    if (level == 1 && frame.lowerDetailMeshes[0]) return frame.lowerDetailMeshes[0].get();
    if (level == 2 && frame.lowerDetailMeshes[1]) return frame.lowerDetailMeshes[1].get();
    return frame.mesh.get();
}

}  // namespace

// Whether the limb is drawn for this object (an instance keeps its own limb bytes).
bool LimbShown(const ObjectRecord& record, std::size_t limb) {
    // Limbs beyond the end of the instance's list count as shown, so an empty list shows the whole
    // object.
    return !record.IsInstance() || limb >= record.limbVisibility.size() || record.limbVisibility[limb] != 0;
}

// The camera's projection with another field of view; 0 puts the camera's own back.
void SetFieldOfView(gfx::Device& d, float degrees) {
    // A negative camera index is taken as camera 0. Without a record for it the projection is left
    // unchanged.
    const camera::CameraRecord* cam = camera::GetCameraRecord(std::max(camera::CameraIndex(), 0));
    if (cam == nullptr) return;
    if (degrees == 0) {
        d.SetTransform(gfx::kTransformProjection, cam->projection);
        return;
    }
    float aspect = cam->aspectOverride != 0 ? cam->aspectOverride : cam->aspect;
    d.SetTransform(gfx::kTransformProjection,
                   maths::MatrixPerspectiveFovLH(degrees * kDegrees, aspect, cam->nearRange, cam->farRange));
}

bool DrawObject(gfx::Device& d, ObjectRecord& record) {
    if (!record.visible || !record.setUp) return true;
    RenderManager& m = Manager();
    // The projection is changed just when the wanted field of view differs from the current one,
    // so neighbouring objects with the same value share it. Screen-locked objects are drawn with
    // whatever projection is in place.
    if (!record.screenLocked && record.fieldOfView != m.currentFieldOfView) {
        SetFieldOfView(d, record.fieldOfView);
        m.currentFieldOfView = record.fieldOfView;
    }
    // Frames and meshes are read from the source, while visibility, detail level, world matrix and
    // colours are read from the record itself, which lets instances share geometry and still
    // differ.
    ObjectRecord& source = record.Source();
    bool instance = record.IsInstance();
    m.instanceAlpha = instance && record.instanceAlpha;
    m.instanceColour = instance && record.instanceHasColour;
    for (std::size_t limb = 0; limb < source.frameList.size(); ++limb) {
        if (!LimbShown(record, limb)) continue;
        Frame& frame = *source.frameList[limb];
        Mesh* mesh = MeshForDetail(frame, record.detailLevel);
        if (mesh == nullptr) continue;
        // The first match wins: a frame's override, then identity, then for an instance the
        // frame's matrix within the object followed by the instance's own world matrix. Otherwise
        // the frame's combined matrix is used.
        Matrix16 world = frame.overrideFlag       ? frame.overrideMatrix
                         : record.identityWorld ? kIdentity
                         : instance             ? Multiply(frame.objectMatrix, record.worldMatrix)
                                                : frame.combinedMatrix;
        if (mesh->keepTransform) world = Multiply(frame.restMatrix, world);
        SetWorld(d, world);
        std::uint32_t factor = m.instanceAlpha ? record.instanceTextureFactor
                               : m.instanceColour ? record.instanceColour
                                                  : mesh->textureFactor;
        // With both set, colour comes from one value and alpha from the other: colour 0xFF804020
        // and factor 0x80FFFFFF give 0x80804020.
        if (m.instanceAlpha && m.instanceColour) factor = (record.instanceColour & 0xFFFFFFu) | (record.instanceTextureFactor & 0xFF000000u);
        if (!DrawMesh(d, m, *mesh, factor)) return false;
        for (auto& extra : frame.additionalMeshes) {
            if (extra && !DrawMesh(d, m, *extra, factor)) return false;
        }
    }
    m.instanceAlpha = m.instanceColour = false;
    return true;
}

// Puts the device back to plain scene states after object drawing. The values go straight to the
// device, so they are set whatever the cache believes.
void RestoreSceneStates(gfx::Device& d) {
    RenderManager& m = Manager();
    d.SetRenderState(gfx::kRsCullMode, gfx::kCullCounterClockwise);
    d.SetRenderState(gfx::kRsFillMode, gfx::kFillSolid);
    d.SetRenderState(gfx::kRsAmbient, m.sceneAmbient);
    d.SetRenderState(gfx::kRsFogColor, m.sceneFogColour);
    if (CoreRecord* core = State().core; core && core->fogFlag) d.SetRenderState(gfx::kRsFogEnable, 1);
    d.SetRenderState(gfx::kRsAlphaBlendEnable, 0);
    d.SetRenderState(gfx::kRsAlphaTestEnable, 0);
    d.SetRenderState(gfx::kRsZWriteEnable, 1);
    d.SetRenderState(gfx::kRsZEnable, gfx::kZbTrue);
    d.SetRenderState(gfx::kRsDepthBias, 0);
    d.SetRenderState(gfx::kRsSlopeScaleDepthBias, 0);
    // Zero stands for the camera's own projection, so this is skipped when no object changed it.
    // Clearing the record lets the next object's comparison in DrawObject start from the true
    // state.
    if (m.currentFieldOfView != 0) {
        SetFieldOfView(d, 0);
        m.currentFieldOfView = 0;
    }
    // Comes last because the writes above went past the cache. Its old entries no longer match the
    // device, and comparing against them would make later draws skip states they need.
    ResetCache(m.cache);
}

}  // namespace quillon::objects
