// Effect files read into parameters, techniques and the shader code that is left.
#include <gtest/gtest.h>

#include "platform/gfxutil/effect_source.h"

namespace {

using namespace quillon::platform::gfxutil;

// Runs the preprocessor first, because ParseEffect takes its output along with the record of where
// each line came from. The reader finds no file, so these texts cannot use #include. A
// preprocessing error is reported without ending the test, and parsing goes on.
EffectSource Parsed(const std::string& text) {
    PreprocessedEffect preprocessed = PreprocessEffect(text, "fx/test.fx", [](const std::string&) { return std::nullopt; });
    EXPECT_TRUE(preprocessed.ok) << preprocessed.error;
    return ParseEffect(preprocessed);
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

const char* const kEffect = R"(float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 Tint <string UIName = "Tint colour"; float UIMin = 0.0;> = {1.0, 0.5, 0.25, 1.0};
static const float Scale = 2.0;
texture WallTexture <string ResourceName = "wall.bmp"; string ResourceType = "2D";>;
sampler2D Wall : register(s1) = sampler_state {
    Texture = <WallTexture>;
    MinFilter = Linear; AddressU[0] = Wrap;
};
struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; };
Out VS(float4 position : POSITION, float2 uv : TEXCOORD0, uniform float lift) {
    Out o; o.position = mul(position, WorldViewProj); o.uv = uv * Scale + lift; return o;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(Wall, uv) * Tint; }
technique Lit <string Description = "two passes";> {
    pass P0 {
        VertexShader = compile vs_2_0 VS(1.0);
        PixelShader = compile ps_2_0 PS();
        ColorOp[0] = Modulate;
        ZEnable = (Scale);
    }
    pass {
        AlphaBlendEnable = TRUE; SrcBlend = SrcAlpha;
        PixelShader = asm { ps_1_1 tex t0 mov r0, t0 };
    }
}
)";

TEST(EffectSource, ParametersTechniquesAndPassesAreReadAsWritten) {
    EffectSource effect = Parsed(kEffect);
    ASSERT_TRUE(effect.ok) << effect.error;
    // WorldViewProj, Tint, Scale, WallTexture and Wall, in the order they are declared. The struct
    // and the functions are not parameters and stay in the shader code.
    ASSERT_EQ(effect.parameters.size(), 5u);
    const EffectParameter& wvp = effect.parameters[0];
    EXPECT_EQ(wvp.type, "float4x4");
    EXPECT_EQ(wvp.name, "WorldViewProj");
    EXPECT_EQ(wvp.semantic, "WORLDVIEWPROJECTION");
    const EffectParameter& tint = effect.parameters[1];
    ASSERT_EQ(tint.annotations.size(), 2u);
    EXPECT_EQ(tint.annotations[0].type, "string");
    EXPECT_EQ(tint.annotations[0].name, "UIName");
    // A string annotation loses its quotes, while a number is kept as the text that was written:
    // "0.0", not a parsed value.
    EXPECT_EQ(tint.annotations[0].value, "Tint colour");
    EXPECT_EQ(tint.annotations[1].value, "0.0");
    EXPECT_EQ(tint.initialiser, "{1.0, 0.5, 0.25, 1.0}");
    EXPECT_EQ(tint.where.line, 2);
    // A static const is listed among the parameters but marked as not uniform, since its value is
    // fixed in the shader code and cannot be set from outside.
    EXPECT_FALSE(effect.parameters[2].uniform);
    const EffectParameter& texture = effect.parameters[3];
    EXPECT_EQ(texture.type, "texture");
    ASSERT_EQ(texture.annotations.size(), 2u);
    EXPECT_EQ(texture.annotations[0].value, "wall.bmp");
    const EffectParameter& sampler = effect.parameters[4];
    EXPECT_EQ(sampler.registerName, "s1");
    ASSERT_EQ(sampler.samplerStates.size(), 3u);
    EXPECT_EQ(sampler.samplerStates[0].state, "Texture");
    // State values stay as raw text, angle brackets included; turning them into a texture or a
    // number is left to whoever uses the parsed effect.
    EXPECT_EQ(sampler.samplerStates[0].value, "<WallTexture>");
    EXPECT_EQ(sampler.samplerStates[2].state, "AddressU");
    // The index in AddressU[0] is split from the state's name, so the name can be looked up by
    // itself.
    EXPECT_EQ(sampler.samplerStates[2].index, 0);
    EXPECT_EQ(sampler.samplerStates[2].where.line, 7);

    ASSERT_EQ(effect.techniques.size(), 1u);
    const EffectTechnique& lit = effect.techniques[0];
    EXPECT_TRUE(lit.valid) << lit.error;
    EXPECT_EQ(lit.name, "Lit");
    ASSERT_EQ(lit.annotations.size(), 1u);
    ASSERT_EQ(lit.passes.size(), 2u);
    EXPECT_EQ(lit.passes[0].name, "P0");
    // A pass without a name is kept with an empty one, and is still reached by its position.
    EXPECT_EQ(lit.passes[1].name, "");
    const std::vector<EffectAssignment>& first = lit.passes[0].assignments;
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].state, "VertexShader");
    // The whole compile expression is one value, arguments included, so the uniform argument 1.0
    // is not lost.
    EXPECT_EQ(first[0].value, "compile vs_2_0 VS(1.0)");
    EXPECT_EQ(first[2].state, "ColorOp");
    EXPECT_EQ(first[2].index, 0);
    EXPECT_EQ(first[2].value, "Modulate");
    EXPECT_EQ(first[3].value, "(Scale)");
    const std::vector<EffectAssignment>& second = lit.passes[1].assignments;
    ASSERT_EQ(second.size(), 3u);
    // The asm block is a single value from its keyword to the closing brace; its contents are not
    // split into further assignments.
    EXPECT_EQ(second[2].value, "asm { ps_1_1 tex t0 mov r0, t0 }");
    EXPECT_EQ(second[2].where.line, 23);
}

TEST(EffectSource, TheShaderCodeKeepsItsLinesWithoutTheEffectOnlySyntax) {
    EffectSource effect = Parsed(kEffect);
    ASSERT_TRUE(effect.ok) << effect.error;
    // Removed effect syntax must leave its line breaks behind. The line numbers in a shader
    // compiler's messages then still match the effect's own lines.
    EXPECT_EQ(Lines(effect.code), Lines(kEffect));
    // The search is case-sensitive and covers the complete code, so one leftover annotation,
    // technique or sampler_state block is enough to fail. The "<" stands for annotations and
    // texture references alike.
    for (const char* gone : {"technique", "pass", "texture", "sampler_state", "UIName", "ResourceName", "ColorOp", "<"}) {
        EXPECT_EQ(effect.code.find(gone), std::string::npos) << gone;
    }
    // What surrounds a removed piece has to survive: Tint keeps its initialiser though the
    // annotation before it goes, and Wall keeps its register though its sampler_state block goes.
    for (const char* kept : {"float4x4 WorldViewProj : WORLDVIEWPROJECTION;", "static const float Scale = 2.0;",
                             "sampler2D Wall : register(s1)", "struct Out", "tex2D(Wall, uv) * Tint",
                             "= {1.0, 0.5, 0.25, 1.0};"}) {
        EXPECT_NE(effect.code.find(kept), std::string::npos) << kept;
    }
}

TEST(EffectSource, UnbuiltConstructsInvalidateTheirTechniqueOnly) {
    EffectSource effect = Parsed(R"(VertexShader Shaders[2] = { compile vs_2_0 A(), compile vs_2_0 B() };
int Choice = 1;
technique11 Modern { pass { SetVertexShader(CompileShader(vs_4_0, A())); } }
technique Picked { pass { VertexShader = (Shaders[Choice]); } }
technique Calls { pass { SetPixelShader(NULL); } }
technique Plain { pass { ZEnable = FALSE; } }
)");
    // The effect as a whole is still good: a construct that cannot be run marks its own technique
    // invalid and leaves its reason there.
    ASSERT_TRUE(effect.ok) << effect.error;
    ASSERT_EQ(effect.techniques.size(), 4u);
    EXPECT_EQ(effect.techniques[0].error, "fx/test.fx(3): error: technique11: only technique blocks are run here");
    EXPECT_EQ(effect.techniques[1].error, "fx/test.fx(4): error: VertexShader: shader arrays are not run here");
    EXPECT_EQ(effect.techniques[2].error, "fx/test.fx(5): error: SetPixelShader(...): state functions are not run here");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(effect.techniques[static_cast<std::size_t>(i)].valid) << i;
    // Plain comes after three refused techniques, so this also shows that the parser finds its
    // place again behind each of them.
    EXPECT_TRUE(effect.techniques[3].valid);
}

TEST(EffectSource, BrokenSyntaxFailsWithItsFileAndLine) {
    struct Case {
        const char* what;
        const char* in;
        const char* error;
    };
    const Case cases[] = {
        {"an open technique", "technique T {\n pass { ZEnable = TRUE; }\n", "fx/test.fx(2): error: the technique never closes"},
        {"a missing semicolon", "float a\nfloat b;", "fx/test.fx(2): error: expected ; before float"},
        {"a state without a value", "technique T { pass {\nZEnable = ; } }", "fx/test.fx(2): error: a state needs a value"},
        {"something else in a technique", "technique T {\n ZEnable = TRUE; }", "fx/test.fx(2): error: expected pass before ZEnable"},
        {"an annotation without a name", "float a <string = \"x\";>;", "fx/test.fx(1): error: an annotation needs a name"},
        {"a stray symbol", "}", "fx/test.fx(1): error: unexpected }"},
        {"an open function", "float4 PS() : COLOR {\n return 1;", "fx/test.fx(2): error: { never closes"},
    };
    for (const Case& c : cases) {
        EffectSource effect = Parsed(c.in);
        EXPECT_FALSE(effect.ok) << c.what;
        EXPECT_EQ(effect.error, c.error) << c.what;
        // A failed parse returns nothing half-read, so parameters or code from before the error
        // cannot be mistaken for a complete effect.
        EXPECT_TRUE(effect.parameters.empty() && effect.techniques.empty() && effect.code.empty()) << c.what;
    }
}

}  // namespace
