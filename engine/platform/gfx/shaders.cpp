// Vertex and pixel shaders made from GLSL text, and their constant registers.
#include <algorithm>

#include "device_state.h"

namespace quillon::platform::gfx {
namespace {

// The stage around the text, compiled; 0 when it does not compile.
GLuint CompileShader(DeviceState& s, bool pixel, const std::string& glsl, std::string* log) {
    // The GL calls in CompileStage act on whichever context is current, so this device's has to be
    // made current first.
    MakeCurrent(s);
    ++s.shaderCompiles;
    // The wrapper renames the text's main to quillonShaderMain and calls it from a main of its
    // own, between setting default outputs and the closing routine. It also restarts line
    // numbering at the text, so compile messages count from the caller's first line.
    std::string source = pixel ? WrapPixelShader(glsl) : WrapVertexShader(glsl);
    // The log is written only when compiling fails; after a success it still holds whatever the
    // caller had in it.
    return CompileStage(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, source, log);
}

// Copies count registers of `width` values each into a block whose registers are 4 wide.
template <typename T, std::size_t N>
Result SetRegisters(DeviceState& s, int block, T (&registers)[N][4], std::uint32_t start, const T* values,
                    std::uint32_t count, std::uint32_t width) {
    if (values == nullptr && count != 0) return kInvalidCall;
    // Subtracting avoids the wrap that start + count could suffer: with N = 256, start 1 and count
    // 0xFFFFFFFF would add up to 0 and pass, but the count is compared with 255 and refused. A
    // start equal to N is accepted only with a count of 0.
    if (start > N || count > N - start) return kInvalidCall;
    // Flush runs while the registers still hold their old values, and only after the arguments are
    // accepted, so a refused call changes nothing.
    s.self->Flush();
    // With width 4 and start 10, i = 1 copies values[4] to values[7] into register 11.
    for (std::uint32_t i = 0; i < count; ++i) std::copy(values + i * width, values + (i + 1) * width, registers[start + i]);
    // Block 0 is the vertex stage and 1 the pixel stage; one flag covers the floats, integers and
    // booleans of a stage.
    s.constantsDirty[block] = true;
    return kOk;
}

// Reads the device's own copy of the registers, so it needs neither a flush nor a GL call.
template <typename T, std::size_t N>
Result GetRegisters(const T (&registers)[N][4], std::uint32_t start, T* values, std::uint32_t count, std::uint32_t width) {
    if (values == nullptr && count != 0) return kInvalidCall;
    if (start > N || count > N - start) return kInvalidCall;
    for (std::uint32_t i = 0; i < count; ++i) std::copy(registers[start + i], registers[start + i] + width, values + i * width);
    return kOk;
}

Result SetShader(DeviceState& s, Shader*& slot, Shader* shader, bool pixel) {
    // The creators hand out a plain Shader for either stage, so the kind is checked at run time.
    // Null passes for both and empties the slot.
    if (shader != nullptr && shader->IsPixelShader() != pixel) return kInvalidCall;
    // Setting the shader that is already there costs no flush and leaves its reference count
    // alone.
    if (slot == shader) return kOk;
    s.self->Flush();
    // The slot holds a reference of its own, taken for the new shader before the old one's is
    // given up.
    if (shader) shader->AddRef();
    if (slot) slot->Release();
    slot = shader;
    PipelineChanged(s);
    Bump(s, kGroupClipPlanes);  // planes are in clip space with a vertex shader, world space without
    return kOk;
}

}  // namespace

Shader::Shader(Device* device, bool pixel, std::string text, std::uint32_t glName, std::uint32_t id)
    : link_(device->state().link), pixel_(pixel), text_(std::move(text)), glName_(glName), id_(id) {}

Shader::~Shader() {
    // The shader reaches the device through the shared link, and once that holds no state the GL
    // clean-up is skipped.
    if (DeviceState* s = link_->state) {
        MakeCurrent(*s);
        // Stages are forgotten by id rather than GL name: GL may reuse a deleted name, while ids
        // come from a counter that only rises.
        ForgetStage(*s, id_);
        glDeleteShader(glName_);
    }
}

Result Device::CreateVertexShader(const std::string& glsl, VertexShader** shader, std::string* log) {
    if (shader == nullptr) return kInvalidCall;
    *shader = nullptr;
    // A failed compile returns the same code as a null out pointer, but leaves the caller's
    // pointer null and uses up no stage id.
    GLuint name = CompileShader(*state_, false, glsl, log);
    if (name == 0) return kInvalidCall;
    *shader = new Shader(this, false, glsl, name, state_->nextStageId++);
    return kOk;
}

// Pixel shaders draw their ids from the same counter as vertex shaders, so one id never stands for
// a stage of each kind.
Result Device::CreatePixelShader(const std::string& glsl, PixelShader** shader, std::string* log) {
    if (shader == nullptr) return kInvalidCall;
    *shader = nullptr;
    GLuint name = CompileShader(*state_, true, glsl, log);
    if (name == 0) return kInvalidCall;
    *shader = new Shader(this, true, glsl, name, state_->nextStageId++);
    return kOk;
}

Result Device::SetVertexShader(VertexShader* shader) { return SetShader(*state_, state_->vertexShader, shader, false); }
Result Device::SetPixelShader(PixelShader* shader) { return SetShader(*state_, state_->pixelShader, shader, true); }

Result Device::GetVertexShader(VertexShader** shader) const {
    if (shader == nullptr) return kInvalidCall;
    *shader = state_->vertexShader;
    // The caller receives a reference to release later; with no shader set it gets null and the
    // call still succeeds.
    if (*shader) (*shader)->AddRef();
    return kOk;
}

Result Device::GetPixelShader(PixelShader** shader) const {
    if (shader == nullptr) return kInvalidCall;
    *shader = state_->pixelShader;
    if (*shader) (*shader)->AddRef();
    return kOk;
}

// The block number must match the constants passed with it, or the wrong stage would be marked as
// changed.
Result Device::SetVertexShaderConstantF(std::uint32_t start, const float* values, std::uint32_t count) {
    return SetRegisters(*state_, 0, state_->vertexConstants.floats, start, values, count, 4);
}
Result Device::GetVertexShaderConstantF(std::uint32_t start, float* values, std::uint32_t count) const {
    return GetRegisters(state_->vertexConstants.floats, start, values, count, 4);
}
Result Device::SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* values, std::uint32_t count) {
    return SetRegisters(*state_, 0, state_->vertexConstants.integers, start, values, count, 4);
}
Result Device::GetVertexShaderConstantI(std::uint32_t start, std::int32_t* values, std::uint32_t count) const {
    return GetRegisters(state_->vertexConstants.integers, start, values, count, 4);
}
Result Device::SetPixelShaderConstantF(std::uint32_t start, const float* values, std::uint32_t count) {
    return SetRegisters(*state_, 1, state_->pixelConstants.floats, start, values, count, 4);
}
Result Device::GetPixelShaderConstantF(std::uint32_t start, float* values, std::uint32_t count) const {
    return GetRegisters(state_->pixelConstants.floats, start, values, count, 4);
}
Result Device::SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* values, std::uint32_t count) {
    return SetRegisters(*state_, 1, state_->pixelConstants.integers, start, values, count, 4);
}
Result Device::GetPixelShaderConstantI(std::uint32_t start, std::int32_t* values, std::uint32_t count) const {
    return GetRegisters(state_->pixelConstants.integers, start, values, count, 4);
}

// Booleans: one value each, kept as 0 or 1 in the first of a register's four words.
namespace {
Result SetBooleans(DeviceState& s, int block, std::uint32_t (&registers)[kShaderBooleanRegisters][4], std::uint32_t start,
                   const std::int32_t* values, std::uint32_t count) {
    if (values == nullptr && count != 0) return kInvalidCall;
    if (start > kShaderBooleanRegisters || count > kShaderBooleanRegisters - start) return kInvalidCall;
    s.self->Flush();
    // Any nonzero value becomes 1: values 5, 0, -1 at start 2 put 1, 0, 1 into registers 2 to 4.
    // The other three words of each register are left as they are.
    for (std::uint32_t i = 0; i < count; ++i) registers[start + i][0] = values[i] != 0 ? 1u : 0u;
    s.constantsDirty[block] = true;
    return kOk;
}
Result GetBooleans(const std::uint32_t (&registers)[kShaderBooleanRegisters][4], std::uint32_t start,
                   std::int32_t* values, std::uint32_t count) {
    if (values == nullptr && count != 0) return kInvalidCall;
    if (start > kShaderBooleanRegisters || count > kShaderBooleanRegisters - start) return kInvalidCall;
    // Gives back the stored 0 or 1, not the number originally set, so a 5 reads back as 1.
    for (std::uint32_t i = 0; i < count; ++i) values[i] = static_cast<std::int32_t>(registers[start + i][0]);
    return kOk;
}
}  // namespace

Result Device::SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* values, std::uint32_t count) {
    return SetBooleans(*state_, 0, state_->vertexConstants.booleans, start, values, count);
}
Result Device::GetVertexShaderConstantB(std::uint32_t start, std::int32_t* values, std::uint32_t count) const {
    return GetBooleans(state_->vertexConstants.booleans, start, values, count);
}
Result Device::SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* values, std::uint32_t count) {
    return SetBooleans(*state_, 1, state_->pixelConstants.booleans, start, values, count);
}
Result Device::GetPixelShaderConstantB(std::uint32_t start, std::int32_t* values, std::uint32_t count) const {
    return GetBooleans(state_->pixelConstants.booleans, start, values, count);
}

}  // namespace quillon::platform::gfx
