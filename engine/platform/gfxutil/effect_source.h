// An effect file read into its parts: the parameters (with semantics, annotations, default
// values, textures and samplers with their states), the techniques with their passes and state
// assignments, and the shader code that is left once the effect-only syntax is blanked out.
// Assignments are kept as written; what a state and its value mean is decided when a technique
// is validated. An effect-only construct this engine does not run (technique10, technique11,
// shader arrays, function-call states) invalidates the technique it appears in, not the file.
#pragma once

#include <string>
#include <vector>

#include "effect_preprocessor.h"

namespace quillon::platform::gfxutil {

struct EffectAnnotation {
    std::string type, name;
    std::string value;  // a string's contents without quotes; anything else as written
};

// `State = value;` or `State[index] = value;` in a pass or a sampler_state block.
struct EffectAssignment {
    std::string state;
    int index = -1;     // -1 without [index]
    std::string value;  // as written, e.g. "compile vs_2_0 VS(1)", "asm { ... }", "<Light>", "TRUE"
    SourceLine where;
};

struct EffectParameter {
    std::string type;  // "float4x4", "texture", "sampler2D", "VertexShader", ...
    std::string name, semantic;
    std::string registerName;  // "s0" from register(s0), empty when none
    int arraySize = 0;         // 0 when not an array
    bool uniform = true;       // false for static ones, which are the shader code's own
    std::vector<EffectAnnotation> annotations;
    std::string initialiser;                     // the default as written, without = and ;
    std::vector<EffectAssignment> samplerStates; // a sampler's sampler_state block
    SourceLine where;
};

struct EffectPass {
    std::string name;
    std::vector<EffectAnnotation> annotations;
    std::vector<EffectAssignment> assignments;
};

struct EffectTechnique {
    std::string name;
    std::vector<EffectAnnotation> annotations;
    std::vector<EffectPass> passes;
    bool valid = true;
    std::string error;  // why not valid: "file(line): error: what"
    SourceLine where;
};

struct EffectSource {
    bool ok = false;
    std::string error;  // "file(line): error: what" when not ok
    std::vector<EffectParameter> parameters;
    std::vector<EffectTechnique> techniques;
    // The shader code: the preprocessed text with techniques, textures, annotations, strings,
    // shader variables and sampler_state initialisers blanked out, line for line.
    std::string code;
};

EffectSource ParseEffect(const PreprocessedEffect& text);

}  // namespace quillon::platform::gfxutil
