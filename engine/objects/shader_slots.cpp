/*
 * Keeps numbered slots of vertex and pixel shaders loaded from assembly files, and puts them on
 * the meshes of objects. A vertex slot is filled in order: the declaration is made, its elements
 * are set, then the file is loaded, which builds both the shader and the declaration object; only
 * then can objects take it. Meshes hold their own references along with the slot number. On a
 * display reset the device objects are released from meshes and slots, then rebuilt from the kept
 * text and elements and handed back to the meshes by that number. InputOf turns a mesh's state
 * into what a draw binds.
 */
#include "shader_slots.h"

#include <array>

#include "core/media_file.h"
#include "platform/gfxutil/shader_assembler.h"
#include "platform/gfxutil/texture_files.h"
#include "quillon/object.h"
#include "quillon/vectors.h"

namespace quillon::objects {
namespace {

// Slot numbers run from 0 to 30, for vertex and pixel shaders alike.
constexpr std::int32_t kSlotCount = 31;
constexpr std::int32_t kMostElements = 64;
constexpr std::int32_t kHighestUsage = 13;
constexpr std::int32_t kHighestDeclarationType = 16;

// The elements and the text outlive a device reset; the shader and the declaration are device
// objects and are rebuilt from them.
struct VertexSlot {
    std::vector<gfx::VertexElement> elements;  // count + 1, the end marker last; empty until made
    std::string glsl;                          // as assembled, kept for a display reset
    gfx::Ref<gfx::Shader> shader;
    gfx::Ref<gfx::VertexDeclaration> declaration;
};

struct PixelSlot {
    std::string glsl;
    gfx::Ref<gfx::Shader> shader;
};

std::array<VertexSlot, kSlotCount> vertexSlots;
std::array<PixelSlot, kSlotCount> pixelSlots;

// Raises the error itself, so callers just return when it fails. It tests the range only: a slot
// that passes may still be empty.
bool CheckSlot(std::int32_t slot) {
    if (slot >= 0 && slot < kSlotCount) return true;
    RaiseRuntimeError(7701);
    return false;
}

// The platform's byte sizes of the declaration types 0 to 16.
std::uint16_t TypeSize(std::uint8_t type) {
    // Indexed by the type number, so it must keep one entry for each type up to
    // kHighestDeclarationType; the element offsets are sums of these sizes.
    static const std::uint16_t sizes[kHighestDeclarationType + 1] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type <= kHighestDeclarationType ? sizes[type] : 0;
}

// Assembles the file; empty with nothing made when it cannot be read or assembled.
std::string AssembledFile(const char* fileName, bool pixel) {
    std::string name = fileName ? fileName : "";
    return core::WithMediaFile(State().core, name, [&](const char* path) -> std::string {
        std::vector<std::uint8_t> bytes;
        if (!platform::gfxutil::ReadWholeFile(path, &bytes)) return {};
        platform::gfxutil::AssembledShader assembled = platform::gfxutil::AssembleShader(std::string(bytes.begin(), bytes.end()));
        // A file of the other kind is refused as well, so a pixel program cannot end up in a
        // vertex slot or the reverse.
        if (!assembled.ok || assembled.pixel != pixel) return {};
        return assembled.glsl;
    });
}

// Empty text or no device gives an empty reference, which callers test in the same way as a
// refusal by the device.
gfx::Ref<gfx::Shader> MakeShader(const std::string& glsl, bool pixel) {
    gfx::Device* device = State().device;
    gfx::Shader* shader = nullptr;
    if (device == nullptr || glsl.empty()) return {};
    gfx::Result made = pixel ? device->CreatePixelShader(glsl, &shader) : device->CreateVertexShader(glsl, &shader);
    return gfx::Failed(made) ? gfx::Ref<gfx::Shader>() : gfx::Ref<gfx::Shader>::Adopt(shader);
}

// A declaration from the slot's elements; none when they are not made or the device refuses.
gfx::Ref<gfx::VertexDeclaration> MakeDeclaration(const VertexSlot& slot) {
    gfx::Device* device = State().device;
    gfx::VertexDeclaration* declaration = nullptr;
    if (device == nullptr || slot.elements.empty()) return {};
    if (gfx::Failed(device->CreateVertexDeclaration(slot.elements.data(), &declaration))) return {};
    return gfx::Ref<gfx::VertexDeclaration>::Adopt(declaration);
}

// Visits the frame meshes of each object that has data, then the mesh bank, so that no reference
// to a device object is left behind there on a release.
template <typename Use>
void ForEveryMesh(Use use) {
    for (auto& node : State().bank) {
        if (!node.record->data) continue;
        for (Frame* frame : node.record->frameList) ForEachFrameMesh(*frame, use);
    }
    for (auto& node : State().meshBank) use(*node.record);
}

// The slot's vertex shader on the mesh, with its declaration, its stages modulating its
// textures; a mesh whose vertices are shorter than the declaration reads is left alone (it
// would read the next mesh's vertices in the shared pool).
void AttachVertexShader(Mesh& mesh, std::int32_t slotNumber) {
    VertexSlot& slot = vertexSlots[static_cast<std::size_t>(slotNumber)];
    if (slot.declaration && slot.declaration->StreamExtent(0) > mesh.vertexStride) return;
    // Gives a mesh without textures one entry, so that stage 0 is set up by the loop below.
    if (mesh.textures.empty()) mesh.textures.resize(1);
    if (!mesh.shaders) mesh.shaders = std::make_shared<MeshShaders>();
    mesh.shaders->vertex = slot.shader;
    mesh.shaders->declaration = slot.declaration;
    mesh.shaders->vertexSlot = slotNumber;
    for (std::size_t i = 0; i < mesh.textures.size(); ++i) {
        TextureEntry& entry = mesh.textures[i];
        entry.stage = static_cast<std::int32_t>(i);
        entry.colourOp = gfx::kTopModulate;
        entry.colourArg1 = gfx::kTaTexture;
        // Stage 0 multiplies its texture by the vertex colour; each later stage multiplies by the
        // result of the stage before it.
        entry.colourArg2 = i == 0 ? gfx::kTaDiffuse : gfx::kTaCurrent;
        entry.coordMode = 0;
    }
}

// A slot number below zero means none. With neither kind set the record goes, and InputOf returns
// to the mesh's own format.
void DropIfEmpty(Mesh& mesh) {
    if (mesh.shaders && mesh.shaders->vertexSlot < 0 && mesh.shaders->pixelSlot < 0) mesh.shaders.reset();
}

}  // namespace

// The pointers are borrowed from the mesh's references and last no longer than they do. A pixel
// shader applies on its own, with the mesh's own vertex format.
MeshInput InputOf(const Mesh& mesh, gfx::VertexDeclaration* ownDeclaration) {
    MeshInput input;
    input.fvf = mesh.fvf;
    input.declaration = ownDeclaration;
    if (!mesh.shaders) return input;
    input.pixel = mesh.shaders->pixel.get();
    // The vertex shader and its declaration are used only as a pair; if either is absent the mesh
    // keeps its own format. With the pair in use the format code is zero, as the declaration
    // describes the vertices instead.
    if (mesh.shaders->vertex && mesh.shaders->declaration) {
        input.vertex = mesh.shaders->vertex.get();
        input.fvf = 0;
        input.declaration = mesh.shaders->declaration.get();
    }
    return input;
}

// Meshes must let go too, since their references would otherwise keep the device objects alive.
// Text, elements and slot numbers stay, for RestoreShaderSlots to work from.
void ReleaseShaderSlots() {
    ForEveryMesh([](Mesh& mesh) {
        if (!mesh.shaders) return;
        mesh.shaders->vertex = {};
        mesh.shaders->pixel = {};
        mesh.shaders->declaration = {};
    });
    for (VertexSlot& slot : vertexSlots) slot.shader = {}, slot.declaration = {};
    for (PixelSlot& slot : pixelSlots) slot.shader = {};
}

// Slots are rebuilt first, because the meshes then copy their references from them. The new
// objects are made on the device in State().
void RestoreShaderSlots(gfx::Device& /*device*/) {
    for (VertexSlot& slot : vertexSlots) {
        if (slot.glsl.empty()) continue;
        slot.shader = MakeShader(slot.glsl, false);
        slot.declaration = MakeDeclaration(slot);
    }
    for (PixelSlot& slot : pixelSlots) {
        if (!slot.glsl.empty()) slot.shader = MakeShader(slot.glsl, true);
    }
    ForEveryMesh([](Mesh& mesh) {
        if (!mesh.shaders) return;
        if (mesh.shaders->vertexSlot >= 0) {
            const VertexSlot& slot = vertexSlots[static_cast<std::size_t>(mesh.shaders->vertexSlot)];
            mesh.shaders->vertex = slot.shader;
            mesh.shaders->declaration = slot.declaration;
        }
        if (mesh.shaders->pixelSlot >= 0) mesh.shaders->pixel = pixelSlots[static_cast<std::size_t>(mesh.shaders->pixelSlot)].shader;
    });
}

// Unlike ReleaseShaderSlots this forgets the text and elements too, so nothing can be restored
// afterwards. The meshes are not touched.
void ClearShaderSlots() {
    vertexSlots = {};
    pixelSlots = {};
}

}  // namespace quillon::objects

using namespace quillon::objects;

void MakeVertexShaderDeclaration(std::int32_t slot, std::int32_t count) {
    if (!CheckSlot(slot)) return;
    if (count < 1 || count > kMostElements) return RaiseRuntimeError(7702);
    VertexSlot& s = vertexSlots[static_cast<std::size_t>(slot)];
    // One more than asked, for the end marker: a count of 3 gives four entries with the marker at
    // index 3. Elements set earlier are discarded.
    s.elements.assign(static_cast<std::size_t>(count) + 1, quillon::platform::gfx::VertexElement{});
    s.elements.back() = quillon::platform::gfx::kDeclarationEnd;
}

// Elements count from 1 and are to be set in ascending order, since an offset is worked out once,
// from the types in place at that moment. A change takes effect when the declaration object is
// next built.
void SetVertexShaderDeclaration(std::int32_t slot, std::int32_t element, std::int32_t usage, std::int32_t type) {
    if (!CheckSlot(slot)) return;
    VertexSlot& s = vertexSlots[static_cast<std::size_t>(slot)];
    // A slot whose declaration was not made has no entries, so the count is -1 and any element is
    // refused. For a made one the limit also protects the end marker.
    auto count = static_cast<std::int32_t>(s.elements.size()) - 1;
    if (element < 1 || element > count) return RaiseRuntimeError(7704);
    if (usage < 0 || usage > kHighestUsage || type < 0 || type > kHighestDeclarationType) return RaiseRuntimeError(7705);
    // Its offset follows the elements before it.
    std::uint32_t offset = 0;
    // Types 2, 4 and 1 in turn take 12, 4 and 8 bytes, so their offsets are 0, 12 and 16. With 64
    // elements of at most 16 bytes the sum fits the 16-bit offset.
    for (std::int32_t i = 0; i < element - 1; ++i) offset += TypeSize(s.elements[static_cast<std::size_t>(i)].type);
    quillon::platform::gfx::VertexElement& e = s.elements[static_cast<std::size_t>(element - 1)];
    e = quillon::platform::gfx::VertexElement{};
    e.offset = static_cast<std::uint16_t>(offset);
    e.type = static_cast<std::uint8_t>(type);
    e.usage = static_cast<std::uint8_t>(usage);
}

// The elements must be set beforehand, as the declaration object is built here. The old shader is
// dropped first, so a failed load leaves the slot without it.
void LoadVertexShader(std::int32_t slot, const char* fileName) {
    if (!CheckSlot(slot)) return;
    VertexSlot& s = vertexSlots[static_cast<std::size_t>(slot)];
    s.shader = {};
    s.declaration = {};
    s.glsl = AssembledFile(fileName, false);
    if (s.glsl.empty()) return RaiseRuntimeError(7707);
    s.shader = MakeShader(s.glsl, false);
    if (!s.shader) return RaiseRuntimeError(7703);
    s.declaration = MakeDeclaration(s);
    if (!s.declaration) return RaiseRuntimeError(7703);
}

void DeleteVertexShader(std::int32_t slot) {
    if (!CheckSlot(slot)) return;
    // The elements go as well: the declaration must be made again before the slot is loaded anew.
    vertexSlots[static_cast<std::size_t>(slot)] = VertexSlot{};
}

std::int32_t VertexShaderExist(std::int32_t slot) {
    if (!CheckSlot(slot)) return 0;
    return vertexSlots[static_cast<std::size_t>(slot)].shader ? 1 : 0;
}

void SetObjectVertexShader(std::int32_t object, std::int32_t slot) {
    ObjectRecord* record = FindOwnObject(object);
    if (record == nullptr || !CheckSlot(slot)) return;
    const VertexSlot& s = vertexSlots[static_cast<std::size_t>(slot)];
    // Both are tested because a load can succeed with the shader and still fail on the
    // declaration.
    if (!s.shader || !s.declaration) return RaiseRuntimeError(7708);
    for (Mesh* mesh : record->meshList) AttachVertexShader(*mesh, slot);
}

void SetObjectVertexShaderOff(std::int32_t object) {
    ObjectRecord* record = FindOwnObject(object);
    if (record == nullptr) return;
    for (Mesh* mesh : record->meshList) {
        if (!mesh->shaders) continue;
        mesh->shaders->vertex = {};
        mesh->shaders->declaration = {};
        // Without this RestoreShaderSlots would put the shader back on the mesh after a reset.
        mesh->shaders->vertexSlot = -1;
        DropIfEmpty(*mesh);
    }
}

// The slot number is only checked for range: the value goes into the device's constant registers,
// not into the slot. A negative register is ignored, as it would turn into a huge unsigned one.
void SetVertexShaderVector(std::int32_t slot, std::int32_t reg, std::int32_t vector) {
    if (!CheckSlot(slot)) return;
    if (!VectorValueExists(vector)) return RaiseRuntimeError(7801);
    float values[4] = {};
    GetVector4(values, vector);
    // A register outside the device's file is refused by the device.
    if (State().device && reg >= 0) State().device->SetVertexShaderConstantF(static_cast<std::uint32_t>(reg), values, 1);
}

void SetVertexShaderMatrix(std::int32_t slot, std::int32_t reg, std::int32_t matrix) {
    if (!CheckSlot(slot)) return;
    if (!VectorValueExists(matrix)) return RaiseRuntimeError(7801);
    float values[16] = {};
    GetMatrix(values, matrix);
    // A matrix fills four registers in a row: register 4 sets 4 to 7.
    if (State().device && reg >= 0) State().device->SetVertexShaderConstantF(static_cast<std::uint32_t>(reg), values, 4);
}

// Pixel shaders need no declaration, so the file alone fills the slot. The text is kept even if
// the device refuses it.
void LoadPixelShader(std::int32_t slot, const char* fileName) {
    if (!CheckSlot(slot)) return;
    PixelSlot& s = pixelSlots[static_cast<std::size_t>(slot)];
    s.shader = {};
    s.glsl = AssembledFile(fileName, true);
    if (s.glsl.empty()) return RaiseRuntimeError(7707);
    s.shader = MakeShader(s.glsl, true);
    if (!s.shader) return RaiseRuntimeError(7703);
}

void DeletePixelShader(std::int32_t slot) {
    if (!CheckSlot(slot)) return;
    pixelSlots[static_cast<std::size_t>(slot)] = PixelSlot{};
}

std::int32_t PixelShaderExist(std::int32_t slot) {
    if (!CheckSlot(slot)) return 0;
    return pixelSlots[static_cast<std::size_t>(slot)].shader ? 1 : 0;
}

void SetObjectPixelShader(std::int32_t object, std::int32_t slot) {
    ObjectRecord* record = FindOwnObject(object);
    if (record == nullptr || !CheckSlot(slot)) return;
    for (Mesh* mesh : record->meshList) {
        if (!mesh->shaders) mesh->shaders = std::make_shared<MeshShaders>();
        mesh->shaders->pixel = pixelSlots[static_cast<std::size_t>(slot)].shader;
        // The number is what lets RestoreShaderSlots find the rebuilt shader for this mesh.
        mesh->shaders->pixelSlot = slot;
    }
}

void SetObjectPixelShaderOff(std::int32_t object) {
    ObjectRecord* record = FindOwnObject(object);
    if (record == nullptr) return;
    for (Mesh* mesh : record->meshList) {
        if (!mesh->shaders) continue;
        mesh->shaders->pixel = {};
        mesh->shaders->pixelSlot = -1;
        // The record stays while a vertex shader is still set on the mesh.
        DropIfEmpty(*mesh);
    }
}
