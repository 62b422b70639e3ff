// What a state assignment of an effect pass or sampler_state block means on the device: which
// render, stage or sampler state, texture, shader, transform, light or material member it sets,
// and its value: a literal (numbers, TRUE/FALSE, the platform's enumeration names in any case,
// joined by |), a vector literal, or a parameter named as <name> or (name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effect_source.h"

namespace quillon::platform::gfxutil {

enum class EffectStateKind {
    kRender,          // number: render state
    kStage,           // number: texture-stage state; index: stage
    kSampler,         // number: sampler state; index: sampler
    kTexture,         // index: stage
    kSamplerBinding,  // index: stage; the named sampler's texture and states
    kVertexShader,
    kPixelShader,
    kTransform,       // number: transform slot
    kLightEnable,     // index: light
    kLight,           // number: the light member (EffectLightMember); index: light
    kMaterial,        // number: the material member (EffectMaterialMember)
    kVertexConstant,  // index: first register
    kPixelConstant,   // index: first register
};

enum EffectLightMember : std::uint32_t {
    kLightMemberType, kLightMemberDiffuse, kLightMemberSpecular, kLightMemberAmbient, kLightMemberPosition,
    kLightMemberDirection, kLightMemberRange, kLightMemberFalloff, kLightMemberAttenuation0,
    kLightMemberAttenuation1, kLightMemberAttenuation2, kLightMemberTheta, kLightMemberPhi,
};
enum EffectMaterialMember : std::uint32_t {
    kMaterialMemberDiffuse, kMaterialMemberAmbient, kMaterialMemberSpecular, kMaterialMemberEmissive, kMaterialMemberPower,
};

struct EffectState {
    EffectStateKind kind = EffectStateKind::kRender;
    std::uint32_t number = 0;
    int index = 0;
    bool floatValue = false;        // the state takes a float's bits
    std::uint32_t value = 0;        // a literal: the state's value (float bits where floatValue)
    std::vector<float> vector;      // a vector literal (light and material colours, places)
    std::string parameter;          // the parameter it takes its value from, empty for a literal
    int parameterIndex = -1;        // that parameter's place, once an effect has looked it up
    std::string shader;             // a shader: "compile profile Entry(args)", empty for NULL
};

// The state of an assignment in a pass (or in a sampler_state block, where only sampler states
// and Texture are allowed); false with the reason in *error.
bool ResolveEffectState(const EffectAssignment& assignment, bool samplerBlock, EffectState* state, std::string* error);

// A value's parameter when written <name> or (name); empty otherwise.
std::string ReferencedParameter(const std::string& value);

}  // namespace quillon::platform::gfxutil
