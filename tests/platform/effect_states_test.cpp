// A pass assignment read as the device state it sets, with its value: numbers, TRUE/FALSE, the
// platform's names in any case and joined by |, floats by their bits, vectors, parameters.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/gfx_constants.h"
#include "platform/gfxutil/effect_states.h"

namespace {

using namespace quillon::platform::gfxutil;
namespace gfx = quillon::platform::gfx;

// Copies the bytes instead of casting the pointer, which keeps the read within the aliasing rules.
// A float state is carried as its bit pattern in a 32-bit value, so 1.0f is expected as 0x3F800000
// and not as the integer 1.
std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Resolves one assignment that is expected to succeed and returns the result. EXPECT rather than
// ASSERT lets the caller carry on after a failure, so its own checks then run on whatever was
// filled in. An index of -1 stands for a state written without one.
EffectState Resolved(const char* state, int index, const char* value, bool samplerBlock = false) {
    EffectAssignment a;
    a.state = state;
    a.index = index;
    a.value = value;
    EffectState s;
    std::string error;
    EXPECT_TRUE(ResolveEffectState(a, samplerBlock, &s, &error)) << state << " = " << value << ": " << error;
    return s;
}

TEST(EffectStates, AssignmentsNameTheirStateAndValue) {
    // The index, kind, number and value are checked separately, because one state name decides
    // both the kind of call and the number within that kind. The rows also vary the letter case of
    // names and values, and the spacing around the bar.
    struct Case {
        const char* state;
        int index;
        const char* value;
        EffectStateKind kind;
        std::uint32_t number;
        // Integers, flags and constants compare as they are, joined names as the OR of their
        // parts, and floats through Bits. "PointSize_Min" written as "1" must therefore give the
        // bits of 1.0f, since the state's type decides and not the way the number is written.
        std::uint32_t expected;
    } cases[] = {
        {"AlphaBlendEnable", -1, "TRUE", EffectStateKind::kRender, gfx::kRsAlphaBlendEnable, 1},
        {"zwriteenable", -1, "false", EffectStateKind::kRender, gfx::kRsZWriteEnable, 0},
        {"SRCBLEND", -1, "invSrcAlpha", EffectStateKind::kRender, gfx::kRsSrcBlend, gfx::kBlendInvSrcAlpha},
        {"CullMode", -1, "CCW", EffectStateKind::kRender, gfx::kRsCullMode, gfx::kCullCounterClockwise},
        {"ZFunc", -1, "LessEqual", EffectStateKind::kRender, gfx::kRsZFunc, gfx::kCmpLessEqual},
        {"AlphaRef", -1, "0x80", EffectStateKind::kRender, gfx::kRsAlphaRef, 0x80},
        {"ColorWriteEnable", -1, "Red | GREEN|blue", EffectStateKind::kRender, gfx::kRsColorWriteEnable, 7},
        {"FogStart", -1, "2.5f", EffectStateKind::kRender, gfx::kRsFogStart, Bits(2.5f)},
        {"PointSize_Min", -1, "1", EffectStateKind::kRender, gfx::kRsPointSizeMin, Bits(1.0f)},
        {"ColorOp", 1, "Modulate2x", EffectStateKind::kStage, gfx::kTssColorOp, gfx::kTopModulate2x},
        {"ColorArg1", 0, "Texture | AlphaReplicate", EffectStateKind::kStage, gfx::kTssColorArg1, gfx::kTaTexture | gfx::kTaAlphaReplicate},
        {"TexCoordIndex", 2, "CameraSpaceNormal | 1", EffectStateKind::kStage, gfx::kTssTexCoordIndex, gfx::kTciCameraSpaceNormal | 1},
        {"AddressU", 3, "Mirror", EffectStateKind::kSampler, gfx::kSsAddressU, gfx::kAddressMirror},
        {"MipFilter", -1, "None", EffectStateKind::kSampler, gfx::kSsMipFilter, gfx::kTexfNone},
        {"LightType", 2, "Spot", EffectStateKind::kLight, kLightMemberType, gfx::kLightSpot},
        {"LightEnable", 7, "TRUE", EffectStateKind::kLightEnable, 0, 1},
    };
    for (const Case& c : cases) {
        EffectState s = Resolved(c.state, c.index, c.value);
        EXPECT_EQ(s.kind, c.kind) << c.state;
        EXPECT_EQ(s.number, c.number) << c.state;
        EXPECT_EQ(s.value, c.expected) << c.state << " = " << c.value;
        // A missing index resolves to 0, while a written one passes through: "MipFilter" with -1
        // gives 0 and "AddressU" with 3 gives 3.
        EXPECT_EQ(s.index, c.index < 0 ? 0 : c.index) << c.state;
    }
    EffectState diffuse = Resolved("MaterialDiffuse", -1, "float4(1, 0.5, 0, 1)");
    EXPECT_EQ(diffuse.vector, (std::vector<float>{1, 0.5f, 0, 1}));
    EffectState world = Resolved("WorldTransform", 3, "(Spin)");
    // A world transform folds its index into the state number, so index 3 gives kTransformWorld +
    // 3. The parameter's name comes back without its brackets, be they round or angled, and
    // without the spaces inside them.
    EXPECT_EQ(world.number, gfx::kTransformWorld + 3u);
    EXPECT_EQ(world.parameter, "Spin");
    EXPECT_EQ(Resolved("Texture", 2, "< Wall >").parameter, "Wall");
    EXPECT_EQ(Resolved("VertexShader", -1, "compile vs_2_0 VS(1)").shader, "compile vs_2_0 VS(1)");
    EXPECT_EQ(Resolved("PixelShader", -1, "NULL").shader, "");
    // The same lookup with the sampler block flag set: a sampler state is still accepted, where
    // the table below expects ZEnable to be refused.
    EXPECT_EQ(Resolved("MinFilter", -1, "Linear", true).kind, EffectStateKind::kSampler);
}

TEST(EffectStates, WhatCannotBeSetSaysWhy) {
    struct Case {
        const char* state;
        int index;
        const char* value;
        bool samplerBlock;
        // A fragment of the message, looked up with find, so the wording around it can change
        // without breaking the row. The indexed rows use 8 for a stage state and 256 for a vertex
        // shader constant, both of which must be refused.
        const char* error;
    } cases[] = {
        {"Sparkle", -1, "1", false, "unknown state Sparkle"},
        {"CullMode", -1, "Sideways", false, "unknown value"},
        {"SrcBlend", -1, "One | Nothing", false, "unknown value"},
        {"ColorOp", 8, "Modulate", false, "past the last"},
        {"VertexShaderConstant", 256, "<M>", false, "past the last"},
        {"PixelShader", -1, "PS()", false, "expected compile, asm"},
        {"VertexShader", -1, "VS()", false, "expected compile"},
        {"Texture", 0, "Wall", false, "takes a parameter"},
        {"WorldTransform", 0, "1", false, "takes a parameter"},
        {"LightDiffuse", 0, "red", false, "expected a vector"},
        {"ZEnable", -1, "TRUE", true, "not a sampler state"},
    };
    for (const Case& c : cases) {
        EffectAssignment a;
        a.state = c.state;
        a.index = c.index;
        a.value = c.value;
        EffectState s;
        std::string error;
        // A false return alone would not show that the assignment failed for the intended reason,
        // so the message is checked as well.
        EXPECT_FALSE(ResolveEffectState(a, c.samplerBlock, &s, &error)) << c.state;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.state << ": " << error;
    }
}

}  // namespace
