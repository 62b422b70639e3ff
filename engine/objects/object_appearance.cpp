// How meshes are drawn: fill, blending, culling, filtering, lighting, depth, material colours,
// alpha and textures, for every mesh of an object or for one limb's mesh.
#include <algorithm>
#include <cstring>
#include <functional>

#include "object_module.h"
#include "platform/gfx/gfx_constants.h"
#include "quillon/object.h"

namespace quillon::objects {
namespace {

using MeshChange = std::function<void(Mesh&)>;

// Offsets into the material's run of floats: four colours of four floats each (red, green, blue,
// alpha), then the specular power by itself at index 16. SetColour writes four floats from the
// offset it is given.
enum MaterialPart : std::size_t { kDiffuse = 0, kAmbient = 4, kSpecular = 8, kEmissive = 12, kPower = 16 };
constexpr std::int32_t kStageCount = 8;
constexpr std::int32_t kAlphaCut = 207;

// Every mesh of the object; an instance has none of its own, so it is left alone.
ObjectRecord* ForEachMesh(std::int32_t object, const MeshChange& change) {
    ObjectRecord* record = FindOwnObject(object);
    // The null result tells callers that no mesh was changed, so that they leave the object's own
    // settings alone as well. An object with an empty mesh list still returns its record.
    if (record == nullptr || record->IsInstance()) return nullptr;
    for (Mesh* mesh : record->meshList) change(*mesh);
    return record;
}

// Does nothing for an unknown object, an instance, an unknown limb or a limb without a mesh, and
// gives the caller no sign of it.
void ForLimbMesh(std::int32_t object, std::int32_t limb, const MeshChange& change) {
    ObjectRecord* record = FindOwnObject(object);
    if (record == nullptr || record->IsInstance()) return;
    Frame* frame = FindLimb(*record, limb);
    if (frame && frame->mesh) change(*frame->mesh);
}

// The colour is packed as alpha, red, green, blue from the top byte down. 0x80FF4000 becomes red
// 1.0, green 64/255 = 0.25, blue 0 and alpha 128/255 = 0.50.
void SetColour(float* rgba, std::uint32_t colour) {
    rgba[0] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    rgba[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    rgba[2] = static_cast<float>(colour & 0xFF) / 255.0f;
    rgba[3] = static_cast<float>(colour >> 24) / 255.0f;
}

// A material colour, on a subset mesh on every subset too.
MeshChange MaterialColour(MaterialPart part, std::uint32_t colour) {
    // Captured by value, as in the other makers here: the returned function is called after this
    // one's parameters are gone.
    return [=](Mesh& mesh) {
        SetColour(&mesh.material[part], colour);
        for (Subset& subset : mesh.subsets) SetColour(&subset.material[part], colour);
    };
}

MeshChange SpecularPower(float power) {
    return [=](Mesh& mesh) {
        mesh.material[kPower] = power;
        for (Subset& subset : mesh.subsets) subset.material[kPower] = power;
    };
}

MeshChange Colour(std::uint32_t colour) {
    return [=](Mesh& mesh) {
        ApplyTexture(mesh, -1, 0);
        // The reset has to come before the colours, which it would otherwise wipe. It also drops
        // any specular and emissive colour set earlier, so this is a fresh material and not just a
        // new diffuse colour.
        mesh.material = MaterialValues{};
        SetColour(&mesh.material[kDiffuse], colour);
        for (std::size_t i = kAmbient; i < kAmbient + 4; ++i) mesh.material[i] = 1.0f;
        mesh.material[kPower] = 10.0f;
        mesh.useMaterial = 1;
    };
}

MeshChange VertexColour(std::uint32_t colour) {
    return [=](Mesh& mesh) {
        int offset = MeshParts(mesh).diffuse;
        // Formats without a diffuse colour are left alone, and a stride of 0 would keep the loop
        // below from ever moving on.
        if (offset < 0 || mesh.vertexStride == 0) return;
        // The rest data must take the colour too: SkinMesh copies whole rest vertices over the
        // live ones where no bone has weight, which would bring the old colour back.
        for (std::vector<std::uint8_t>* data : {&mesh.vertexData, &mesh.restVertexData}) {
            // With a stride of 36 and an offset of 24 this writes at bytes 24, 60, 96 and so on;
            // the bound keeps an incomplete vertex at the end from being written past the buffer.
            for (std::size_t at = static_cast<std::size_t>(offset); at + 4 <= data->size(); at += mesh.vertexStride) {
                std::memcpy(&(*data)[at], &colour, 4);
            }
        }
        MarkVerticesChanged(mesh);
    };
}

MeshChange Transparency(std::int32_t type) {
    return [=](Mesh& mesh) {
        // Any type but 0 turns blending on. The alpha reference is rewritten each time, so going
        // from type 4 to type 1 puts it back to 0. The type itself is not kept on the mesh.
        mesh.transparency = type != 0;
        mesh.alphaReference = type == 4 || type == 6 ? kAlphaCut : 0;
    };
}

MeshChange Cull(std::int32_t mode) {
    return [=](Mesh& mesh) {
        mesh.cull = mode > 0;
        // Switching culling off keeps the last direction on the mesh; a positive mode is stored as
        // the direction unchanged.
        if (mode > 0) mesh.cullDirection = mode;
    };
}

MeshChange Filter(std::int32_t stage, std::int32_t mode) {
    return [=](Mesh& mesh) {
        // Only stages the mesh already has can be set; no stage is added. The sign is tested first
        // because a negative number turns into a huge one in the cast.
        if (stage < 0 || static_cast<std::size_t>(stage) >= mesh.textures.size()) return;
        // Stored one higher than the caller's mode: 0 becomes 1 and 1 becomes 2, for magnifying
        // and minifying alike.
        mesh.textures[static_cast<std::size_t>(stage)].magFilter = mode + 1;
        mesh.textures[static_cast<std::size_t>(stage)].minFilter = mode + 1;
    };
}

MeshChange MipBias(std::int32_t stage, float bias) {
    return [=](Mesh& mesh) {
        // Checked against the fixed number of stages and not against the textures, so a bias can
        // be set on a stage before it has a texture.
        if (stage >= 0 && stage < kStageCount) mesh.mipBias[stage] = bias;
    };
}

// The member pointer lets one function serve wireframe, lighting, fog, ambient and the depth
// switches. Only exactly 1 means on; 2 or -1 turns the setting off.
MeshChange Flag(std::uint8_t Mesh::*member, std::int32_t flag) {
    return [=](Mesh& mesh) { mesh.*member = flag == 1; };
}

std::uint32_t AlphaFactor(float percent) {
    // Both limits are applied before the conversion, since a float outside the range of the
    // unsigned type has no defined result. 50 gives 127 after truncation, so 0x7F000000; 150 is
    // capped at 255. The colour bytes stay 0.
    float alpha = std::max(percent, 0.0f) * 2.55f;
    return static_cast<std::uint32_t>(std::min(alpha, 255.0f)) << 24;
}

MeshChange Alpha(float percent) {
    return [=](Mesh& mesh) {
        // From 100 percent up the factor is switched off and its old value left in place, unused
        // until a lower percentage replaces it.
        mesh.useTextureFactor = percent < 100;
        if (percent < 100) mesh.textureFactor = AlphaFactor(percent);
    };
}

MeshChange Texture(std::int32_t stage, std::int32_t image) {
    return [=](Mesh& mesh) { ApplyTexture(mesh, stage, image); };
}

// A null pointer stands for an argument the caller did not give, and that setting keeps its value
// on each mesh. Solid, transparency and cull are always written.
void SetObjectAll(std::int32_t object, std::int32_t solid, std::int32_t transparency, std::int32_t cull,
                  const std::int32_t* filter, const std::int32_t* light, const std::int32_t* fog,
                  const std::int32_t* ambient) {
    ObjectRecord* record = ForEachMesh(object, [&](Mesh& mesh) {
        // The sense is turned round here: solid 0 means wireframe, while SetObjectWireframe takes
        // 1 for it.
        mesh.wireframe = solid == 0;
        mesh.transparency = transparency != 0;
        // Unlike Cull, this takes only 1 as on and does not touch the direction, which stays as
        // last set.
        mesh.cull = cull == 1;
        if (filter) Filter(0, *filter)(mesh);
        if (light) mesh.lighting = *light == 1;
        if (fog) mesh.fog = *fog == 1;
        if (ambient) mesh.ambient = *ambient == 1;
    });
    // The meshes hold only on or off; the exact type is kept on the object, and only when
    // ForEachMesh reached it.
    if (record) record->transparencyType = transparency;
}

}  // namespace
}  // namespace quillon::objects

using namespace quillon::objects;

void SetObject(std::int32_t object, std::int32_t solid, std::int32_t transparency, std::int32_t cull) {
    SetObjectAll(object, solid, transparency, cull, nullptr, nullptr, nullptr, nullptr);
}
void SetObject(std::int32_t object, std::int32_t solid, std::int32_t transparency, std::int32_t cull,
               std::int32_t filter) {
    SetObjectAll(object, solid, transparency, cull, &filter, nullptr, nullptr, nullptr);
}
void SetObject(std::int32_t object, std::int32_t solid, std::int32_t transparency, std::int32_t cull,
               std::int32_t filter, std::int32_t light) {
    SetObjectAll(object, solid, transparency, cull, &filter, &light, nullptr, nullptr);
}
void SetObject(std::int32_t object, std::int32_t solid, std::int32_t transparency, std::int32_t cull,
               std::int32_t filter, std::int32_t light, std::int32_t fog) {
    SetObjectAll(object, solid, transparency, cull, &filter, &light, &fog, nullptr);
}
void SetObject(std::int32_t object, std::int32_t solid, std::int32_t transparency, std::int32_t cull,
               std::int32_t filter, std::int32_t light, std::int32_t fog, std::int32_t ambient) {
    SetObjectAll(object, solid, transparency, cull, &filter, &light, &fog, &ambient);
}

void SetObjectWireframe(std::int32_t object, std::int32_t flag) { ForEachMesh(object, Flag(&Mesh::wireframe, flag)); }
void SetObjectTransparency(std::int32_t object, std::int32_t type) {
    if (ObjectRecord* record = ForEachMesh(object, Transparency(type))) record->transparencyType = type;
}
void SetObjectCull(std::int32_t object, std::int32_t mode) { ForEachMesh(object, Cull(mode)); }
void SetObjectFilter(std::int32_t object, std::int32_t mode) { ForEachMesh(object, Filter(0, mode)); }
void SetObjectFilter(std::int32_t object, std::int32_t stage, std::int32_t mode) { ForEachMesh(object, Filter(stage, mode)); }
void SetObjectLight(std::int32_t object, std::int32_t flag) { ForEachMesh(object, Flag(&Mesh::lighting, flag)); }
void SetObjectFog(std::int32_t object, std::int32_t flag) { ForEachMesh(object, Flag(&Mesh::fog, flag)); }
void SetObjectAmbient(std::int32_t object, std::int32_t flag) { ForEachMesh(object, Flag(&Mesh::ambient, flag)); }
void SetObjectDepthReadOn(std::int32_t object) { ForEachMesh(object, Flag(&Mesh::depthTest, 1)); }
void SetObjectDepthReadOff(std::int32_t object) { ForEachMesh(object, Flag(&Mesh::depthTest, 0)); }
void SetObjectDepthWriteOn(std::int32_t object) { ForEachMesh(object, Flag(&Mesh::depthWrite, 1)); }
void SetObjectDepthWriteOff(std::int32_t object) { ForEachMesh(object, Flag(&Mesh::depthWrite, 0)); }

void SetObjectDepthBias(std::int32_t object, float slopeScale, float bias) {
    ForEachMesh(object, [=](Mesh& mesh) {
        mesh.depthBiasFlag = 1;
        mesh.slopeScaleBias = slopeScale;
        mesh.depthBias = bias;
    });
}

// Clears the flag only; the two bias values stay on the mesh until SetObjectDepthBias writes new
// ones.
void SetObjectDepthBiasOff(std::int32_t object) { ForEachMesh(object, [](Mesh& mesh) { mesh.depthBiasFlag = 0; }); }
void SetObjectMipBias(std::int32_t object, float bias) { ForEachMesh(object, MipBias(0, bias)); }
void SetObjectMipBias(std::int32_t object, std::int32_t stage, float bias) { ForEachMesh(object, MipBias(stage, bias)); }
void ColorObject(std::int32_t object, std::uint32_t colour) { ForEachMesh(object, Colour(colour)); }

void SetObjectDiffuse(std::int32_t object, std::uint32_t colour) { SetObjectDiffuse(object, colour, 0); }

void SetObjectDiffuse(std::int32_t object, std::uint32_t colour, std::int32_t vertexFlag) {
    ObjectRecord* record = FindObject(object);
    if (record == nullptr) return;
    // An instance has no meshes of its own, so the colour is kept in its record and neither the
    // source nor other instances change. The vertex flag has no effect here.
    if (record->IsInstance()) {
        record->instanceHasColour = 1;
        record->instanceColour = colour;
        return;
    }
    // A flag of exactly 1 writes the colour into the vertices; any other value sets the diffuse
    // colour of the material and its subsets.
    ForEachMesh(object, vertexFlag == 1 ? VertexColour(colour) : MaterialColour(kDiffuse, colour));
}

void SetObjectAmbience(std::int32_t object, std::uint32_t colour) { ForEachMesh(object, MaterialColour(kAmbient, colour)); }
void SetObjectSpecular(std::int32_t object, std::uint32_t colour) { ForEachMesh(object, MaterialColour(kSpecular, colour)); }
void SetObjectEmissive(std::int32_t object, std::uint32_t colour) { ForEachMesh(object, MaterialColour(kEmissive, colour)); }
void SetObjectSpecularPower(std::int32_t object, float power) { ForEachMesh(object, SpecularPower(power)); }

void SetObjectAlpha(std::int32_t object, float percent) {
    ObjectRecord* record = FindObject(object);
    if (record == nullptr) return;
    if (record->IsInstance()) {
        // Same limit as Alpha: below 100 percent the instance uses its own factor. The factor is
        // stored either way, but the flag decides whether it counts.
        record->instanceAlpha = percent < 100;
        record->instanceTextureFactor = AlphaFactor(percent);
        return;
    }
    ForEachMesh(object, Alpha(percent));
}

void TextureObject(std::int32_t object, std::int32_t image) { ForEachMesh(object, Texture(0, image)); }
void TextureObject(std::int32_t object, std::int32_t stage, std::int32_t image) { ForEachMesh(object, Texture(stage, image)); }

void HideObject(std::int32_t object) {
    // Visibility belongs to the record and not the meshes, so an instance and its source are
    // hidden separately.
    if (ObjectRecord* record = FindObject(object)) record->visible = 0;
}

void ShowObject(std::int32_t object) {
    if (ObjectRecord* record = FindObject(object)) record->visible = 1;
}

void SetObjectFieldOfView(std::int32_t object, float angle) {
    if (ObjectRecord* record = FindObject(object)) record->fieldOfView = angle;
}

void SetLimbWireframe(std::int32_t object, std::int32_t limb, std::int32_t flag) {
    ForLimbMesh(object, limb, Flag(&Mesh::wireframe, flag));
}
void SetLimbTransparency(std::int32_t object, std::int32_t limb, std::int32_t type) {
    // Changes this limb's mesh only; the object's transparencyType keeps what
    // SetObjectTransparency or SetObject last stored.
    ForLimbMesh(object, limb, Transparency(type));
}
void SetLimbCull(std::int32_t object, std::int32_t limb, std::int32_t mode) { ForLimbMesh(object, limb, Cull(mode)); }
void SetLimbFilter(std::int32_t object, std::int32_t limb, std::int32_t stage, std::int32_t mode) {
    ForLimbMesh(object, limb, Filter(stage, mode));
}
void SetLimbLight(std::int32_t object, std::int32_t limb, std::int32_t flag) {
    ForLimbMesh(object, limb, Flag(&Mesh::lighting, flag));
}
void SetLimbFog(std::int32_t object, std::int32_t limb, std::int32_t flag) { ForLimbMesh(object, limb, Flag(&Mesh::fog, flag)); }
void SetLimbAmbient(std::int32_t object, std::int32_t limb, std::int32_t flag) {
    ForLimbMesh(object, limb, Flag(&Mesh::ambient, flag));
}
void SetLimbMipBias(std::int32_t object, std::int32_t limb, std::int32_t stage, float bias) {
    ForLimbMesh(object, limb, MipBias(stage, bias));
}
void ColorLimb(std::int32_t object, std::int32_t limb, std::uint32_t colour) { ForLimbMesh(object, limb, Colour(colour)); }
void SetLimbDiffuse(std::int32_t object, std::int32_t limb, std::uint32_t colour) {
    // Limbs have no vertex colour choice: this sets the material, and on an instance it does
    // nothing, as ForLimbMesh turns instances away.
    ForLimbMesh(object, limb, MaterialColour(kDiffuse, colour));
}
void SetLimbAmbience(std::int32_t object, std::int32_t limb, std::uint32_t colour) {
    ForLimbMesh(object, limb, MaterialColour(kAmbient, colour));
}
void SetLimbSpecular(std::int32_t object, std::int32_t limb, std::uint32_t colour) {
    ForLimbMesh(object, limb, MaterialColour(kSpecular, colour));
}
void SetLimbEmissive(std::int32_t object, std::int32_t limb, std::uint32_t colour) {
    ForLimbMesh(object, limb, MaterialColour(kEmissive, colour));
}
void SetLimbSpecularPower(std::int32_t object, std::int32_t limb, float power) {
    ForLimbMesh(object, limb, SpecularPower(power));
}
// Unlike SetObjectAlpha, this has no branch for instances, so their alpha can be set only for the
// whole object.
void SetLimbAlpha(std::int32_t object, std::int32_t limb, float percent) { ForLimbMesh(object, limb, Alpha(percent)); }
void TextureLimb(std::int32_t object, std::int32_t limb, std::int32_t image) {
    ForLimbMesh(object, limb, Texture(0, image));
}
void TextureLimb(std::int32_t object, std::int32_t limb, std::int32_t stage, std::int32_t image) {
    ForLimbMesh(object, limb, Texture(stage, image));
}
