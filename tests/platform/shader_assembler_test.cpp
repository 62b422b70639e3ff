// Shader assembly on the device: each instruction computes what the platform's reference says,
// read back as a vertex colour; pixel shaders of every version sample and combine; an assembled
// vertex shader feeds the device's own pixel stage; and what does not assemble says where.
#include <cmath>
#include <fstream>
#include <sstream>

#include "gfx_fixture.h"
#include "platform/gfxutil/shader_assembler.h"

namespace gfxtest {
namespace {

using quillon::platform::gfxutil::AssembledShader;
using quillon::platform::gfxutil::AssembleShader;

// The colour a value in 0..1 becomes in the back buffer.
std::uint32_t Colour(float r, float g, float b) {
    // Rounds to the nearest of 256 levels, so 0.5 is 127.5 and becomes 0x80. Values outside 0..1
    // are clamped first, which lets a case list a raw result such as -0.5.
    auto c = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// A file that cannot be opened gives an empty string, not an error. The assembler then answers
// that there is no version, so the test that asked for the file fails.
std::string MediaFile(const char* name) {
    std::ifstream in(std::string("/usr/share/doc/libirrlicht-dev/media/") + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Runs assembled vertex shaders on the device that DeviceTest provides. The pixel shader tests use
// the same fixture but bind and draw for themselves.
class AssemblerTest : public DeviceTest {
protected:
    // Draws a screen-covering triangle through an assembled vertex shader (position in v0) and
    // the device's own pixel stage; the colour in the middle.
    std::uint32_t VertexColour(const std::string& body) {
        AssembledShader assembled = AssembleShader("vs.1.1\ndcl_position v0\nmov oPos, v0\n" + body);
        EXPECT_TRUE(assembled.ok) << assembled.error;
        // The ASSERT macros need a function returning void, so failures return by hand. 0 has no
        // alpha and so equals nothing that Colour() gives.
        if (!assembled.ok) return 0;
        VertexShader* shader = nullptr;
        std::string log;
        EXPECT_EQ(device->CreateVertexShader(assembled.glsl, &shader, &log), kOk) << log << assembled.glsl;
        if (!shader) return 0;
        device->SetVertexShader(shader);
        device->SetFVF(kFvfXyz);
        device->SetRenderState(kRsCullMode, kCullNone);
        device->SetRenderState(kRsLighting, 0);
        // Corners (-1, -1), (-1, 3) and (3, -1): the long edge is x + y = 2, which passes through
        // (1, 1), so one triangle covers the whole -1..1 square. Three floats a vertex make the
        // stride of 12 bytes.
        const float triangle[9] = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
        // Without this, a draw that produced nothing would leave the previous case's colour to be
        // read.
        device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(device->DrawPrimitiveUP(kTriangleList, 1, triangle, 12), kOk);
        // Unbound before the reference is given up, so the device does not go on using this
        // shader.
        device->SetVertexShader(nullptr);
        shader->Release();
        return Pixel(kWidth / 2, kHeight / 2);
    }
};

// Each case leaves its result in oD0, and the expected colours follow by hand from c0 to c3. For
// example, -c2_bias is -(c2 - 0.5): -(-0.5 - 0.5) = 1, -(0.125 - 0.5) = 0.375 and -(0.3 - 0.5) =
// 0.2. In the m3x3 case c3 is (0, 0, 1), so it picks the third component of c0, c1 and c2: 0.75, 2
// and 0.3.
TEST_F(AssemblerTest, EveryVertexInstructionComputesWhatTheReferenceSays) {
    const float constants[4][4] = {{0.25f, 0.5f, 0.75f, 1.0f}, {0.5f, 0.25f, 2.0f, 4.0f}, {-0.5f, 0.125f, 0.3f, 0.6f}, {0, 0, 1, 0}};
    // The count is in registers of four floats, not in floats. The values are set once and must
    // outlast the shader changes between cases; c4 is left unset, and the c[a0.x] case with a0.x =
    // 4 expects it to read as zero.
    device->SetVertexShaderConstantF(0, &constants[0][0], 4);
    struct Case {
        const char* code;
        std::uint32_t expected;
    } cases[] = {
        {"mov oD0, c0", Colour(0.25f, 0.5f, 0.75f)},
        {"add oD0, c0, c2", Colour(0, 0.625f, 1.0f)},
        {"sub oD0, c1, c0.zzzz", Colour(0, 0, 1)},
        {"mul oD0, c0, c1.x", Colour(0.125f, 0.25f, 0.375f)},
        {"mad oD0, c0, c1, -c0", Colour(0, 0, 0.75f)},
        {"dp3 oD0, c0, c1", Colour(0.1875f + 0.125f + 1.5f, 1, 1)},
        {"dp4 r0, c2, c3\nmov oD0, r0", Colour(0.3f, 0.3f, 0.3f)},
        {"rcp oD0, c1.w", Colour(0.25f, 0.25f, 0.25f)},
        {"rsq oD0.yz, c1.w", Colour(0, 0.5f, 0.5f)},
        {"min oD0, c0, c1", Colour(0.25f, 0.25f, 0.75f)},
        {"max oD0, c0, c2", Colour(0.25f, 0.5f, 0.75f)},
        {"slt oD0, c0, c1", Colour(1, 0, 1)},
        {"sge oD0, c0, c1", Colour(0, 1, 0)},
        {"exp oD0, c2.x", Colour(0.7071f, 0.7071f, 0.7071f)},
        {"expp r0, c1.x\nmov oD0, r0.yyxw", Colour(0.5f, 0.5f, 1)},
        {"log oD0, c1.y", Colour(0, 0, 0)},
        {"frc oD0, c1", Colour(0.5f, 0.25f, 0)},
        {"lit oD0, c2.wxyw", Colour(1, 0.6f, 0)},
        {"dst oD0, c0, c1", Colour(1, 0.125f, 0.75f)},
        {"m3x3 r0.xyz, c3, c0\nmov oD0, r0", Colour(0.75f, 2.0f, 0.3f)},
        {"mov r1, c0\nmov r1.xz, c3\nmov oD0, r1", Colour(0, 0.5f, 1)},
        {"mov oD0, -c2_bias", Colour(1, 0.375f, 0.2f)},
        {"mov a0.x, c1.w\nmov oD0, c[a0.x]", Colour(0, 0, 0)},
        {"mov a0.x, c1.x\nmov oD0, c[a0.x + 2]", Colour(-0.5f, 0.125f, 0.3f)},
        {"def c5, 0.1, 0.2, 0.4, 1.0\nmov oD0, c5", Colour(0.1f, 0.2f, 0.4f)},
    };
    for (const Case& c : cases) {
        std::uint32_t got = VertexColour(c.code);
        EXPECT_TRUE(ColoursNear(got, c.expected, 1)) << c.code << ": " << std::hex << got << " not " << c.expected;
    }
}

// One texel and three constants serve all the cases. In the cmp and cnd case, cmp takes c0 where
// c3 is not negative and gives (1, 1, 0.25); cnd takes c1 because 0.1 is not above 0.5 and gives
// ones; the product is 0xFFFFFF40. The ps.2.0 case has no limit at work: 1 + 1 = 2, 2 + 2 = 4, x
// 0.1 = 0.4, which is 0x66.
TEST_F(AssemblerTest, PixelShadersOfEveryVersionSampleAndCombine) {
    // With a single texel, the texture coordinates of the quad cannot affect what is sampled.
    Texture* texture = MakeTexture(1, 1, {0xFF604020u});
    device->SetTexture(0, texture);
    device->SetRenderState(kRsCullMode, kCullNone);
    device->SetFVF(kScreenVertexFormat);
    const float constants[3][4] = {{0.5f, 1, 0.25f, 1}, {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 1}};
    device->SetPixelShaderConstantF(0, &constants[0][0], 3);
    struct Case {
        const char* code;
        std::uint32_t expected;
    } cases[] = {
        // The texel times the colour (0x80 grey) twice over, then doubled: twice the texel.
        {"ps.1.1\ntex t0\nmul_x2 t0, t0, v0\nadd r0, t0, t0", 0xFFC08040u},
        {"ps.1.4\ntexld r0, t0\nmul r0, r0, c0", 0xFF304008u},
        {"ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmul oC0, r0, c0", 0xFF304008u},
        // 1 + 1 = 2, x4 = 8; 8 + 8 = 16, x4 = 64, kept to 8 in ps_1_x; x 0.1 = 0.8.
        {"ps.1.1\nadd_x4 r0, c1, c1\nadd_x4 r1, r0, r0\nmul r0, r1, c2", 0xFFCCCCCCu},
        {"ps.2.0\nadd r0, c1, c1\nadd r1, r0, r0\nmul oC0, r1, c2", 0xFF666666u},
        {"ps.1.4\ndef c3, -1, 0.25, 1, 1\ncmp r0, c3, c0, c1\ncnd r1, c2, c0, c1\nmul r0, r0, r1", 0xFFFFFF40u},
        {"ps.1.1\nlrp r0, c0, c1, c2", Colour(0.55f, 1, 0.325f)},
        {"ps.1.1\nmov r0, 1-c0\n+mov r0.a, c2", Colour(0.5f, 0, 0.75f)},
        {"ps.1.1", 0xFF000000u},
        // A constant defined after its first use holds from the start, as on the platform.
        {"ps.1.1\nmov r0, c5\ndef c5, 0, 1, 0, 1", 0xFF00FF00u},
    };
    for (const Case& c : cases) {
        AssembledShader assembled = AssembleShader(c.code);
        ASSERT_TRUE(assembled.ok) << c.code << ": " << assembled.error;
        PixelShader* shader = nullptr;
        std::string log;
        ASSERT_EQ(device->CreatePixelShader(assembled.glsl, &shader, &log), kOk) << log << assembled.glsl;
        device->SetPixelShader(shader);
        device->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0);
        // The quad's colour reaches the shader as v0, the grey that the mul_x2 case relies on.
        DrawQuad(0, 0, kWidth, kHeight, 0xFF808080u);
        std::uint32_t got = Pixel(kWidth / 2, kHeight / 2);
        EXPECT_TRUE(ColoursNear(got, c.expected, 1)) << c.code << ": " << std::hex << got << " not " << c.expected;
        device->SetPixelShader(nullptr);
        shader->Release();
    }
    // Taken off stage 0 before the release, for the same reason as the shaders.
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(AssemblerTest, AnotherEnginesShadersAssembleAndAnUndeclaredInputIsRefused) {
    Caps caps = device->GetDeviceCaps();
    // The low half holds the version, 2.0; the high half tells vertex (0xFFFE) from pixel (0xFFFF)
    // shaders.
    EXPECT_EQ(caps.vertexShaderVersion, 0xFFFE0200u);
    EXPECT_EQ(caps.pixelShaderVersion, 0xFFFF0200u);
    // This is the limit that the add_x4 case above depends on, where 64 is kept to 8.
    EXPECT_EQ(caps.pixelShader1xMaxValue, 8.0f);
    for (const char* name : {"d3d9.vsh", "d3d9.psh", "d3d8.psh"}) {
        AssembledShader assembled = AssembleShader(MediaFile(name));
        ASSERT_TRUE(assembled.ok) << name << ": " << assembled.error;
        // One pointer serves both kinds; assembled.pixel, found from the source's version line,
        // picks the create call.
        Shader* shader = nullptr;
        std::string log;
        EXPECT_EQ(assembled.pixel ? device->CreatePixelShader(assembled.glsl, &shader, &log)
                                  : device->CreateVertexShader(assembled.glsl, &shader, &log),
                  kOk)
            << name << ": " << log;
        if (shader) shader->Release();
    }
    // This source names v0 without a dcl line, so the assembler cannot tell which vertex element
    // feeds it and must refuse.
    AssembledShader old = AssembleShader(MediaFile("d3d8.vsh"));
    EXPECT_FALSE(old.ok);
    EXPECT_NE(old.error.find("v0 is read but not declared"), std::string::npos) << old.error;
}

TEST(Assembler, WhatDoesNotAssembleSaysWhichLine) {
    struct Case {
        // A std::string because one case is built at run time: 7 bytes of version line and 1048576
        // spaces, just over the limit.
        std::string code;
        const char* error;
    } cases[] = {
        {"vs.3.0\nmov oPos, c0", "line 1: expected a version"},
        {"ps.1.5\nmov r0, c0", "line 1: expected a version"},
        {"\n\nmov oPos, c0", "line 3: expected a version"},
        {"", "no version"},
        {"vs.1.1\nfrobnicate r0, c0", "line 2: unknown instruction frobnicate"},
        {"vs.1.1\nmov v0, c0", "line 2: cannot write v0"},
        {"vs.1.1\nmov oPos, c256", "line 2: no register c256"},
        {"ps.1.1\nmov r0, c8", "line 2: no register c8"},
        {"ps.1.1\nmov r2, c0", "line 2: no register r2"},
        {"vs.1.1\nmov oPos, r0", "line 2: r0 is read before it is written"},
        {"vs.1.1\nadd oPos, c0", "line 2: add takes 3 operands"},
        {"vs.1.1\nmov oPos, c0.xq", "line 2: bad swizzle"},
        {"vs.1.1\nmov r0.yx, c0", "line 2: bad write mask"},
        {"vs.1.1\nmov_sqrt r0, c0", "line 2: unknown modifier _sqrt"},
        {"vs_2_0\nif b0\nmov oPos, c0", "a block is not closed"},
        {"vs_2_0\nendif", "line 2: endif without its block"},
        {"ps_2_0\ndcl_volume s0", "line 2: no volume textures"},
        {"ps_2_0\ntexld r0, t0, s0\ndcl_cube s0", "line 3: s0 is declared again, or after it is sampled"},
        {"vs.1.1\ndef c1, 1, 1, 1, 1\ndef c1, 0, 0, 0, 0", "line 3: c1 is defined twice"},
        {std::string("vs.1.1\n\x01\x02\xff", 10), "line 2: a control character"},
        {"vs.1.1\n" + std::string(1 << 20, ' '), "larger than 1 MB"},
    };
    for (const Case& c : cases) {
        AssembledShader a = AssembleShader(c.code);
        // Cut to 40 characters so that a failure of the 1 MB case stays readable.
        EXPECT_FALSE(a.ok) << c.code.substr(0, 40);
        EXPECT_NE(a.error.find(c.error), std::string::npos) << c.code.substr(0, 40) << ": " << a.error;
        // A refused source must leave no partial GLSL that a caller might go on to compile.
        EXPECT_TRUE(a.glsl.empty());
    }
}

}  // namespace gfxtest
