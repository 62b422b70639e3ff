// HLSL written back as GLSL for the device: the stage variables by semantic, the globals by
// their place in the constant registers, the samplers by register, and errors by the effect's
// own file and line.
#include <gtest/gtest.h>

#include "platform/gfxutil/hlsl_translator.h"

namespace {

using namespace quillon::platform::gfxutil;

// Both stages are compiled from this one text. It has eight lines and ends in a newline, so code
// appended to it starts on the ninth line, which the error test counts on. Declaration order
// matters too: WorldViewProj comes first and takes offset 0, and Tint follows its 64 bytes.
const char* const kCode = R"(float4x4 WorldViewProj;
float4 Tint;
sampler2D Wall : register(s1);
struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
Out VS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    Out o; o.position = mul(position, WorldViewProj); o.uv = uv; o.colour = Tint; return o;
}
float4 PS(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR { return tex2D(Wall, uv) * colour; }
)";

std::vector<SourceLine> LinesOf(const std::string& code) {
    std::vector<SourceLine> lines;
    int line = 1;
    for (char c : code) {
        if (c == '\n') lines.push_back({"fx/test.fx", 10 + line++});  // as if the code started on line 11
    }
    return lines;
}

// Keeps the order of the variables, so callers check order and content at once. On the way it
// checks that what follows the first underscore of a name is the semantic, as in in_POSITION. A
// name without an underscore is compared whole, because npos + 1 wraps to 0.
std::vector<std::string> Semantics(const std::vector<HlslStageVariable>& variables) {
    std::vector<std::string> semantics;
    for (const HlslStageVariable& v : variables) {
        semantics.push_back(v.semantic);
        EXPECT_EQ(v.name.substr(v.name.find('_') + 1), v.semantic);
    }
    return semantics;
}

TEST(HlslTranslator, AVertexAndAPixelStageComeBackAsGlslWithWhatWiresThem) {
    TranslatedShader vs = TranslateHlsl(kCode, "VS", HlslStage::kVertex, LinesOf(kCode));
    ASSERT_TRUE(vs.ok) << vs.error;
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(vs.glsl.rfind("#version 330", 0), 0u) << vs.glsl;
    EXPECT_EQ(Semantics(vs.inputs), (std::vector<std::string>{"POSITION", "TEXCOORD0"}));
    EXPECT_EQ(Semantics(vs.outputs), (std::vector<std::string>{"POSITION", "TEXCOORD0", "COLOR0"}));
    for (const char* name : {"in_POSITION", "out_TEXCOORD0", "out_COLOR0", "hlslGlobals"}) {
        EXPECT_NE(vs.glsl.find(name), std::string::npos) << name << " in\n" << vs.glsl;
    }
    // Fatal, because the lines below index both elements.
    ASSERT_EQ(vs.globals.size(), 2u);
    EXPECT_EQ(vs.globals[0].name, "WorldViewProj");
    EXPECT_EQ(vs.globals[0].offset, 0u);
    // Sixteen floats of 4 bytes; at 16 bytes to a register, the matrix fills registers 0 to 3.
    EXPECT_EQ(vs.globals[0].size, 64u);
    EXPECT_EQ(vs.globals[1].name, "Tint");
    EXPECT_EQ(vs.globals[1].offset, 64u);  // constant register 4

    TranslatedShader ps = TranslateHlsl(kCode, "PS", HlslStage::kPixel, LinesOf(kCode));
    ASSERT_TRUE(ps.ok) << ps.error;
    EXPECT_EQ(Semantics(ps.inputs), (std::vector<std::string>{"TEXCOORD0", "COLOR0"}));
    EXPECT_EQ(Semantics(ps.outputs), (std::vector<std::string>{"COLOR"}));
    ASSERT_EQ(ps.samplers.size(), 1u);
    EXPECT_EQ(ps.samplers[0].name, "Wall");
    EXPECT_EQ(ps.samplers[0].registerIndex, 1);
}

TEST(HlslTranslator, ErrorsNameTheEffectsFileAndLine) {
    const std::string broken = std::string(kCode) + "float4 Bad() : COLOR { return undeclared; }\n";
    TranslatedShader bad = TranslateHlsl(broken, "Bad", HlslStage::kPixel, LinesOf(broken));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error.rfind("fx/test.fx(19): error: ", 0), 0u) << bad.error;
    EXPECT_NE(bad.error.find("undeclared"), std::string::npos) << bad.error;
    // Code the compiler itself crashes on (found by fuzzing) fails like any other.
    const std::string crashing = "float4 Many;\nfloat4 Crowded(float2 uv) : COL Many[1 }\n";
    TranslatedShader crashed = TranslateHlsl(crashing, "Crowded", HlslStage::kPixel, LinesOf(crashing));
    EXPECT_FALSE(crashed.ok);
    EXPECT_NE(crashed.error.find("Crowded"), std::string::npos) << crashed.error;
    // An entry point that the source does not define must come back as an error naming it.
    TranslatedShader missing = TranslateHlsl(kCode, "Nowhere", HlslStage::kVertex, LinesOf(kCode));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("Nowhere"), std::string::npos) << missing.error;
}

}  // namespace
