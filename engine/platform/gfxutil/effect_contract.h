// Translated HLSL put onto the device's shader-stage contract: the stage variables become the
// contract's attributes and varyings, the samplers its numbered stages, and the globals are read
// from the constant registers, where the effect keeps its parameters. A register holds one
// vector, a matrix one register per HLSL row, as the rows stand (so a matrix set as 16 floats
// lands unchanged), an array one such run per element.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hlsl_translator.h"

namespace quillon::platform::gfxutil {

// Where a global lives in the stage's register file.
struct ContractConstant {
    std::string name;
    std::uint32_t firstRegister = 0;
    std::uint32_t rowsPerElement = 1;  // registers an element takes: 1, or a matrix's HLSL rows
    std::uint32_t elements = 1;
    std::uint32_t components = 4;      // values a register of it holds (a matrix row's length)
};

struct ContractShader {
    bool ok = false;
    std::string error;
    std::string glsl;  // for Device::CreateVertexShader / CreatePixelShader
    std::vector<ContractConstant> constants;
    std::uint32_t registersUsed = 0;
};

// The sampler stage (0 to 15) the effect gives a sampler of the shader code, -1 for none.
using SamplerStageOf = std::function<int(const std::string& name)>;

ContractShader PutOnContract(const TranslatedShader& shader, HlslStage stage, const SamplerStageOf& samplerStage);

}  // namespace quillon::platform::gfxutil
