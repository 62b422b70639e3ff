// An effect on the device: an effect file's parameters, which keep their values between draws,
// and its techniques, each a list of passes that set states, textures and HLSL shaders (run
// through glslang and SPIRV-Cross as contract GLSL). Parameters live in the constant registers:
// a pass loads the ones its shaders read. Begin saves every state, texture, shader and
// register the technique touches and End puts them back exactly.
//
// Shaders are compiled once per (code, entry, arguments, stage) for all effects on a device,
// so a second load of the same file compiles nothing; ReleaseEffectShaders lets them go
// (before the device goes), and they are compiled again on next use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effect_contract.h"
#include "effect_source.h"
#include "effect_states.h"
#include "platform/gfx/gfx.h"

namespace quillon::platform::gfxutil {

struct EffectShader;  // a compiled stage, shared through the compile cache

class Effect {
public:
    // Reads the effect file's text (includes through the reader, by the file's folder); null with
    // "file(line): error: ..." in *error when it does not preprocess or parse.
    static std::unique_ptr<Effect> Create(gfx::Device* device, const std::string& text, const std::string& fileName,
                                          const EffectFileReader& reader, std::string* error);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    // Parameters, by index; -1 when there is none.
    int ParameterCount() const { return static_cast<int>(parameters_.size()); }
    int FindParameter(const std::string& name) const;
    int FindParameterBySemantic(const std::string& semantic) const;  // any letter case
    const EffectParameter& Parameter(int index) const { return parameters_[static_cast<std::size_t>(index)].source; }
    const EffectAnnotation* Annotation(int index, const std::string& name) const;  // any letter case
    bool IsTexture(int index) const;
    bool IsSampler(int index) const;
    // Values: a matrix as 16 floats, its rows as they stand (an element of an array by its
    // index); vectors, floats, ints and bools into the first values. Out-of-range calls do nothing.
    void SetMatrix(int index, const float* matrix16, int element = 0);
    void SetVector(int index, const float* vector4);
    void SetFloat(int index, float value);
    void SetInt(int index, std::int32_t value);
    void SetBool(int index, bool value);
    void SetFloats(int index, const float* values, std::size_t count);
    void GetFloats(int index, float* values, std::size_t count) const;
    void SetTexture(int index, gfx::Texture* texture);
    gfx::Texture* GetTexture(int index) const;

    // Techniques.
    int TechniqueCount() const { return static_cast<int>(techniques_.size()); }
    int FindTechnique(const std::string& name) const;
    const std::string& TechniqueName(int index) const;
    // Whether the technique runs here (its states known, its shaders compiled); why not in *error.
    bool ValidateTechnique(int index, std::string* error);
    int FirstValidTechnique(std::string* error);
    bool SetTechnique(int index);
    int CurrentTechnique() const { return current_; }
    // The texture stages the current technique samples (a bit each).
    std::uint32_t SampledStages();
    // The semantics the current technique's vertex shaders read ("POSITION", "TEXCOORD1", ...).
    std::vector<std::string> VertexInputs();

    // Drawing: Begin gives the pass count (0 when the technique does not run).
    int Begin();
    bool BeginPass(int pass);
    void CommitChanges();  // parameter values changed inside a pass reach the registers
    void EndPass();
    void End();

    // Lets the shaders and textures go (the device is going away); validating compiles the
    // shaders again on the device given here.
    void ReleaseDeviceObjects();
    void UseDevice(gfx::Device* device);

private:
    struct Value {
        EffectParameter source;
        std::uint32_t rows = 1, columns = 4, elements = 1;
        std::vector<float> values;
        gfx::Ref<gfx::Texture> texture;
        int samplerStage = -1;  // samplers: the stage they are given
        std::vector<EffectState> samplerStates;  // samplers: their block, resolved
    };
    struct Pass {
        std::vector<EffectState> states;
        std::shared_ptr<EffectShader> vertex, pixel;
        // The parameter of each of a shader's register constants (-1 for none), and the
        // samplers its shaders read with their stages.
        std::vector<int> vertexParameters, pixelParameters;
        std::vector<std::pair<int, std::uint32_t>> samplers;
    };
    // What a technique's passes set, for Begin to save.
    struct Footprint {
        std::vector<std::uint32_t> render, textures, transforms, lights;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> stage, sampler;
        bool vertexShader = false, pixelShader = false, material = false;
        std::uint32_t vertexRegisters = 0, pixelRegisters = 0;
    };
    struct Technique {
        const EffectTechnique* source = nullptr;
        bool prepared = false, valid = false;
        std::string error;
        std::vector<Pass> passes;
        Footprint footprint;
    };
    struct Saved;

    Effect() = default;
    bool Prepare(Technique& technique);
    std::shared_ptr<EffectShader> Compile(const std::string& shader, bool pixel, std::string* error);
    std::shared_ptr<EffectShader> Assemble(const std::string& shader, bool pixel, std::string* error);
    // A shader made on the device from contract GLSL; none, with the reason, when it is refused.
    gfx::Ref<gfx::Shader> DeviceShader(const std::string& glsl, bool pixel, const std::string& what, std::string* error);
    void LoadRegisters(const Pass& pass);
    void Wire(Pass& pass);
    void ApplySampler(int parameter, std::uint32_t stage);
    std::uint32_t ScalarOf(const EffectState& state) const;
    const Value* ValueOf(const std::string& name) const;
    const Value* ValueAt(const EffectState& state) const;
    void SaveState();
    Footprint FootprintOf(const Technique& technique) const;

    gfx::Device* device_ = nullptr;
    EffectSource source_;
    std::size_t codeHash_ = 0;  // of the shader code, for the compile cache
    std::vector<SourceLine> codeLines_;
    std::vector<Value> parameters_;
    std::vector<Technique> techniques_;
    int current_ = -1;
    int activePass_ = -1;
    std::unique_ptr<Saved> saved_;
};

// Frees every compiled shader of every effect (before the device goes).
void ReleaseEffectShaders();

}  // namespace quillon::platform::gfxutil
