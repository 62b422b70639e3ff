// The vertex and pixel shader slots: shaders assembled from files, a vertex declaration built
// element by element, attached to meshes, which hold counted references to what they draw with.
#pragma once

#include <cstdint>

#include "object_module.h"

namespace quillon::objects {

// What a mesh draws with from the slots; the slot numbers survive a display reset, after which
// the references are taken again from the slots.
struct MeshShaders {
    gfx::Ref<gfx::Shader> vertex, pixel;
    gfx::Ref<gfx::VertexDeclaration> declaration;
    std::int32_t vertexSlot = -1, pixelSlot = -1;
};

// The shaders and vertex input a mesh's draw sets: its slots' when it has them, else none and
// its own format or declaration.
struct MeshInput {
    gfx::Shader* vertex = nullptr;
    gfx::Shader* pixel = nullptr;
    std::uint32_t fvf = 0;
    gfx::VertexDeclaration* declaration = nullptr;
};
MeshInput InputOf(const Mesh& mesh, gfx::VertexDeclaration* ownDeclaration);

// The display is going: slot shaders and declarations let go (meshes keep their slot numbers);
// made again from what was assembled and declared, and meshes take them again.
void ReleaseShaderSlots();
void RestoreShaderSlots(gfx::Device& device);
// Every slot emptied (the module is going).
void ClearShaderSlots();

}  // namespace quillon::objects
