// Effects: programs that draw a mesh in place of the device's own stages. Each binds its
// textures to the mesh, prepares the mesh's vertices for what its program reads, and sets the
// program and its values for every draw. The built-in ones are ours, GLSL on the device:
//   bump:    the first image lit per pixel by light 0 through the normal map on stage 1
//            (dot-3 in each vertex's tangent frame);
//   cartoon: the first image as a ramp looked up by N.L, times the second as an outline looked
//            up by N.V (V towards the eye);
//   rainbow: the image looked up by N.V.
#pragma once

#include <cstdint>
#include <memory>

#include "object_module.h"

namespace quillon::objects {

class SpecialEffect {
public:
    virtual ~SpecialEffect() = default;
    // Points the effect's texture stages at the mesh's entries, sampled clamped.
    virtual void BindToMesh(Mesh& mesh);
    // Unless the effect leaves meshes alone: the mesh's vertices in the format the program
    // reads, with what it needs worked out, the rest copy renewed.
    virtual void PrepareMesh(Mesh& mesh);
    // Sets the program's values for a draw of the mesh with the device's current world; the
    // number of passes (0 when the effect cannot draw on this device).
    virtual int Start(gfx::Device& device, const Mesh& mesh);
    // A pass's states and programs on the device: true when it sets its own shaders (the
    // built-in effects leave theirs in vertexProgram and pixelProgram for the state cache).
    virtual bool BeginPass(gfx::Device& device, int pass);
    virtual void EndPass(gfx::Device& device);
    // Puts back what Start and the passes changed, the constant registers included.
    virtual void End(gfx::Device& device);

    // The programs of the last Start (compiled once per device for all effects of a kind).
    gfx::VertexShader* vertexProgram = nullptr;
    gfx::PixelShader* pixelProgram = nullptr;
    std::uint32_t sampledStages = 0;  // a bit per texture stage the program samples
    bool noMeshChange = false;

protected:
    // The registers the built-in programs read, as Start found them.
    float savedVertexRegisters_[16][4] = {};
    float savedPixelRegisters_[2][4] = {};
    bool registersSaved_ = false;
    // The vertex format the program reads and whether the mesh's own normals are replaced.
    std::uint32_t format_ = 0;
    bool generateNormals_ = false;
    bool tangents_ = false;
    const char* vertexText_ = nullptr;
    const char* pixelText_ = nullptr;
};

class BumpMapping : public SpecialEffect {
public:
    explicit BumpMapping(bool generateNormals);
};

class CartoonMapping : public SpecialEffect {
public:
    CartoonMapping();
};

class RainbowMapping : public SpecialEffect {
public:
    RainbowMapping();
};

// Frees every built-in effect's programs (before the device goes); made again on next use.
void ReleaseEffectPrograms();

}  // namespace quillon::objects
