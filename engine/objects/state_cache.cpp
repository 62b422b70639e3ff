// The state cache: each setter hands the device a value only when it differs from what the
// cache last gave it.
#include "render_manager.h"

namespace quillon::objects {

// Forgets what the device holds, so the next setter of each kind goes through. Needed around code
// that sets the device directly, as the shadow volume pass does; otherwise a stale match would
// suppress a needed change. Old values stay in place but are ignored while their known flags are
// clear.
void ResetCache(StateCache& cache) {
    cache.renderKnown.reset();
    for (auto& known : cache.stageKnown) known.reset();
    for (auto& known : cache.samplerKnown) known.reset();
    cache.textureKnown.reset();
    cache.streamsKnown = false;
    cache.shadersKnown = false;
    cache.stagesUsed = gfx::kStageCount;
}

// A state past the table is dropped without reaching the device, which keeps the array accesses in
// range.
void CacheRenderState(gfx::Device& device, StateCache& cache, std::uint32_t state, std::uint32_t value) {
    if (state >= gfx::kRenderStateCount) return;
    if (cache.renderKnown[state] && cache.render[state] == value) return;
    device.SetRenderState(state, value);
    cache.render[state] = value;
    cache.renderKnown[state] = true;
}

void CacheStageState(gfx::Device& device, StateCache& cache, std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    if (stage >= gfx::kStageCount || type >= gfx::kStageStateCount) return;
    if (cache.stageKnown[stage][type] && cache.stage[stage][type] == value) return;
    device.SetTextureStageState(stage, type, value);
    cache.stage[stage][type] = value;
    cache.stageKnown[stage][type] = true;
}

void CacheSamplerState(gfx::Device& device, StateCache& cache, std::uint32_t stage, std::uint32_t type,
                       std::uint32_t value) {
    if (stage >= gfx::kStageCount || type >= gfx::kSamplerStateCount) return;
    if (cache.samplerKnown[stage][type] && cache.sampler[stage][type] == value) return;
    device.SetSamplerState(stage, type, value);
    cache.sampler[stage][type] = value;
    cache.samplerKnown[stage][type] = true;
}

// Null is a value like any other, told apart from "unknown" by the flag. A refused texture clears
// that flag, so the next call tries again even with the same texture. True means the stage holds
// the texture.
bool CacheTexture(gfx::Device& device, StateCache& cache, std::uint32_t stage, gfx::Texture* texture) {
    if (stage >= gfx::kStageCount) return false;
    if (cache.textureKnown[stage] && cache.textures[stage] == texture) return true;
    if (gfx::Failed(device.SetTexture(stage, texture))) {
        cache.textureKnown[stage] = false;
        return false;
    }
    cache.textures[stage] = texture;
    cache.textureKnown[stage] = true;
    return true;
}

// One flag covers both programs: when it is clear both are sent, afterwards only the one that
// changed.
void CacheShaders(gfx::Device& device, StateCache& cache, gfx::VertexShader* vertex, gfx::PixelShader* pixel) {
    if (!cache.shadersKnown || cache.vertexShader != vertex) device.SetVertexShader(vertex);
    if (!cache.shadersKnown || cache.pixelShader != pixel) device.SetPixelShader(pixel);
    cache.vertexShader = vertex;
    cache.pixelShader = pixel;
    cache.shadersKnown = true;
}

void CacheStreams(gfx::Device& device, StateCache& cache, std::uint32_t fvf, gfx::VertexDeclaration* declaration,
                  gfx::VertexBuffer* stream, std::uint32_t stride, gfx::IndexBuffer* indices) {
    bool known = cache.streamsKnown;
    // Format and declaration are two ways to set the same vertex input, so a change in either
    // sends it again; a nonzero fvf wins over the declaration.
    if (!known || cache.fvf != fvf || cache.declaration != declaration) {
        if (fvf != 0) {
            device.SetFVF(fvf);
        } else {
            device.SetVertexDeclaration(declaration);
        }
    }
    if (!known || cache.stream != stream || cache.stride != stride) device.SetStreamSource(0, stream, 0, stride);
    if (!known) cache.indices = nullptr;  // not known: set again when a mesh has indices
    // A draw without indices leaves the last index buffer on the device and in the cache, so going
    // back to an indexed mesh with that same buffer sends nothing.
    if (indices && cache.indices != indices) {
        device.SetIndices(indices);
        cache.indices = indices;
    }
    cache.fvf = fvf;
    cache.declaration = declaration;
    cache.stream = stream;
    cache.stride = stride;
    cache.streamsKnown = true;
}

}  // namespace quillon::objects
