// HLSL shader code compiled for one stage and entry point (glslang, with DX9 rules, to
// SPIR-V) and written back as GLSL 3.30 (SPIRV-Cross), with what the device needs to wire it:
// the stage's inputs and outputs by semantic, the global constants by byte offset, and the
// samplers by register. Stage variables are named after their semantics ("in_TEXCOORD0",
// "out_COLOR0") and the globals' block instance "hlslGlobals", so that the text can be
// rewritten onto the device's own names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effect_preprocessor.h"

namespace quillon::platform::gfxutil {

enum class HlslStage { kVertex, kPixel };

struct HlslStageVariable {
    std::string semantic;  // upper case, with its index: "POSITION", "TEXCOORD0", "COLOR"
    std::string name;      // in the GLSL text
};

enum class HlslScalar { kFloat, kInt, kUint, kBool, kOther };

struct HlslGlobal {
    std::string name;  // the HLSL name
    std::uint32_t offset = 0;  // bytes from the block's start (16 per constant register)
    std::uint32_t size = 0;    // bytes
    // Its shape in the GLSL text: a vector of `components`, or `columns` of them (a matrix,
    // whose GLSL columns are the HLSL rows); `elements` 0 when not an array.
    HlslScalar scalar = HlslScalar::kOther;
    std::uint32_t components = 1, columns = 1, elements = 0;
};

struct HlslSampler {
    std::string name;
    // N from register(sN). Without one glslang still gives 0, so which stage such a sampler
    // takes is for the caller to say from the effect's own declarations.
    int registerIndex = -1;
};

struct TranslatedShader {
    bool ok = false;
    std::string error;  // "file(line): error: what", from the lines of the code
    std::string glsl;
    std::vector<HlslStageVariable> inputs, outputs;
    std::vector<HlslGlobal> globals;  // members of "hlslGlobals"
    std::vector<HlslSampler> samplers;
};

// lines: where each line of the code came from (the effect's), for error texts.
TranslatedShader TranslateHlsl(const std::string& code, const std::string& entry, HlslStage stage,
                               const std::vector<SourceLine>& lines);

}  // namespace quillon::platform::gfxutil
