// Effects on the device: HLSL passes drawing the pixels the device's own stages draw, parameters
// in the constant registers, the states a technique sets put back by End, shaders compiled once,
// and techniques that cannot run refused with the file and line.
#include <cmath>

#include "gfx_fixture.h"
#include "platform/gfxutil/effect.h"

namespace gfxtest {
namespace {

using quillon::platform::gfxutil::Effect;

const char* const kTexturedEffect = R"(float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
float4 Tint = {1, 1, 1, 1};
texture Picture;
sampler2D PictureSampler = sampler_state {
    Texture = <Picture>;
    MinFilter = Point; MagFilter = POINT; MipFilter = none;
    AddressU = Clamp; AddressV = Clamp;
};
struct VertexOut { float4 position : POSITION; float2 uv : TEXCOORD0; };
VertexOut VS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    VertexOut o;
    o.position = mul(position, WorldViewProjection);
    o.uv = uv;
    return o;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(PictureSampler, uv) * Tint; }
float4 Scaled(float2 uv : TEXCOORD0, uniform float scale) : COLOR { return tex2D(PictureSampler, uv) * scale; }

technique Textured {
    pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); }
}
technique TwoPasses {
    pass Base { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); }
    pass Again {
        AlphaBlendEnable = TRUE; SrcBlend = One; DestBlend = ONE; ZWriteEnable = false; ShadeMode = Flat;
        ColorOp[1] = SelectArg2; AddressU[3] = Mirror; LightEnable[2] = true;
        VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS();
    }
}
technique Halved {
    pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Scaled(0.5); }
}
)";

// Everything Begin may change and End must put back.
struct DeviceTables {
    std::vector<std::uint32_t> render, sampler, stage;
    // Kept for comparing addresses; Tables gives back the references it was handed, so these
    // pointers must not be used to reach a texture.
    std::vector<Texture*> textures;
    std::vector<bool> lights;
    Shader *vertex = nullptr, *pixel = nullptr;
    // Four floats to a register.
    std::vector<float> vertexRegisters = std::vector<float>(kVertexShaderFloatRegisters * 4);
    std::vector<float> pixelRegisters = std::vector<float>(kPixelShaderFloatRegisters * 4);

    // Floats are compared exactly, because a register that is put back must hold the same value as
    // before, not a near one.
    bool operator==(const DeviceTables& o) const {
        return render == o.render && sampler == o.sampler && stage == o.stage && textures == o.textures && lights == o.lights &&
               vertex == o.vertex && pixel == o.pixel && vertexRegisters == o.vertexRegisters && pixelRegisters == o.pixelRegisters;
    }
};

class EffectRuntimeTest : public DeviceTest {
protected:
    // The reader finds no file, so effects loaded here cannot use #include. The result is null
    // when the text cannot be parsed; a caller that passes no error string loses the message.
    std::unique_ptr<Effect> Load(const std::string& text, std::string* error = nullptr) {
        std::string ignored;
        return Effect::Create(device, text, "fx/test.fx", [](const std::string&) { return std::nullopt; }, error ? error : &ignored);
    }

    // Draws with whatever shaders, textures and transforms are bound, so the fixed-function and
    // effect pictures come from the same geometry. The corners lie at depths 3, 5 and 4, which
    // makes the texture coordinates depend on perspective.
    void Triangle() {
        struct Vertex {
            float x, y, z, u, v;
        } triangle[3] = {{-2.0f, -1.5f, 3.0f, 0, 1}, {0.3f, 2.0f, 5.0f, 0.5f, 0}, {2.5f, -1.0f, 4.0f, 1, 1}};
        device->SetFVF(kFvfXyz | (1u << kFvfTexCountShift));
        EXPECT_EQ(device->DrawPrimitiveUP(kTriangleList, 1, triangle, sizeof(Vertex)), kOk);
    }

    std::vector<std::uint32_t> FixedFunction() {
        // The same clear as in WithEffect, so that differences between the two pictures come from
        // the drawing alone.
        device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
        Triangle();
        return BackBufferPixels();
    }

    // Runs the full sequence: validate, select, Begin for the number of passes, BeginPass and
    // EndPass around each draw, then End. The same triangle is drawn once for each pass. Pixels
    // are read after End, when the device has its earlier states back.
    std::vector<std::uint32_t> WithEffect(Effect& effect, const char* technique) {
        device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF000000, 1.0f, 0);
        std::string error;
        EXPECT_TRUE(effect.ValidateTechnique(effect.FindTechnique(technique), &error)) << error;
        EXPECT_TRUE(effect.SetTechnique(effect.FindTechnique(technique)));
        int passes = effect.Begin();
        EXPECT_GT(passes, 0);
        for (int pass = 0; pass < passes; ++pass) {
            EXPECT_TRUE(effect.BeginPass(pass));
            Triangle();
            effect.EndPass();
        }
        effect.End();
        return BackBufferPixels();
    }

    // Reads the state through the device's getters into flat tables, so that two snapshots can be
    // compared before and after an effect.
    DeviceTables Tables() {
        DeviceTables t;
        // Each slot is pushed first and the getter then writes into it through back(); the comma
        // guarantees that order.
        for (std::uint32_t n = 0; n < kRenderStateCount; ++n) t.render.push_back(0), device->GetRenderState(n, &t.render.back());
        for (std::uint32_t s = 0; s < kSamplerCount; ++s) {
            // Sampler states, like the stage states below, are numbered from 1.
            for (std::uint32_t n = 1; n < kSamplerStateCount; ++n) t.sampler.push_back(0), device->GetSamplerState(s, n, &t.sampler.back());
        }
        for (std::uint32_t s = 0; s < kStageCount; ++s) {
            for (std::uint32_t n = 1; n < kStageStateCount; ++n) t.stage.push_back(0), device->GetTextureStageState(s, n, &t.stage.back());
        }
        for (std::uint32_t s = 0; s < kSamplerCount; ++s) {
            Texture* texture = nullptr;
            device->GetTexture(s, &texture);
            t.textures.push_back(texture);
            // The getter added a reference. Dropping it here keeps the snapshot from holding the
            // texture alive; the shaders below are treated the same way.
            if (texture) texture->Release();
        }
        for (std::uint32_t l = 0; l < kMaxActiveLights; ++l) {
            bool enabled = false;
            device->GetLightEnable(l, &enabled);
            t.lights.push_back(enabled);
        }
        device->GetVertexShader(&t.vertex);
        device->GetPixelShader(&t.pixel);
        if (t.vertex) t.vertex->Release();
        if (t.pixel) t.pixel->Release();
        device->GetVertexShaderConstantF(0, t.vertexRegisters.data(), kVertexShaderFloatRegisters);
        device->GetPixelShaderConstantF(0, t.pixelRegisters.data(), kPixelShaderFloatRegisters);
        return t;
    }

    // Sixteen different opaque colours, so a wrong texel shows up as a wrong pixel. The largest
    // product, 15 * 0x0F1B2D, still fits in 24 bits and leaves alpha untouched. The caller owns
    // the texture and must release it.
    Texture* Pattern() {
        std::vector<std::uint32_t> texels(16);
        for (int i = 0; i < 16; ++i) texels[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x0F1B2D);
        return MakeTexture(4, 4, texels);
    }
};

// Works out the expected pixel on the CPU. Alpha is kept, and each colour channel is scaled,
// capped at 255 and cut to a whole number: 200 * 2.0 gives 255, and 75 * 0.5 gives 37. Callers
// allow a difference of 1 for the device's own rounding.
std::uint32_t Channelwise(std::uint32_t pixel, double scale) {
    std::uint32_t out = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        double c = std::min(255.0, ((pixel >> shift) & 255) * scale);
        out |= static_cast<std::uint32_t>(c) << shift;
    }
    return out;
}

}  // namespace

TEST_F(EffectRuntimeTest, MatricesSetAsTheirRowsStandDrawTheFixedFunctionPixels) {
    Texture* texture = Pattern();
    device->SetTexture(0, texture);
    // With culling off, the winding of the triangle cannot decide whether it is drawn.
    device->SetRenderState(kRsCullMode, kCullNone);
    Matrix projection = Perspective();
    device->SetTransform(kTransformProjection, projection);
    std::vector<std::uint32_t> fixed = FixedFunction();
    // Guards the comparisons below: two black pictures would be equal too, so more than 200 pixels
    // must show some colour.
    std::size_t lit = 0;
    for (std::uint32_t p : fixed) lit += (p & 0xFFFFFF) != 0;
    ASSERT_GT(lit, 200u);

    std::string error;
    std::unique_ptr<Effect> effect = Load(kTexturedEffect, &error);
    ASSERT_TRUE(effect) << error;
    ASSERT_EQ(effect->FirstValidTechnique(&error), 0) << error;
    // World and view are the identity: world x view x projection is the projection.
    effect->SetMatrix(effect->FindParameterBySemantic("worldviewprojection"), &projection.m[0][0]);
    effect->SetTexture(effect->FindParameter("Picture"), texture);
    EXPECT_EQ(WithEffect(*effect, "Textured"), fixed);

    // A uniform argument of compile: the same texels, halved.
    std::vector<std::uint32_t> halved = WithEffect(*effect, "Halved");
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        ASSERT_TRUE(ColoursNear(halved[i], Channelwise(fixed[i], 0.5), 1)) << i << ": " << std::hex << halved[i] << " from " << fixed[i];
    }
    // A parameter's value replaces its default.
    const float tint[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // PS multiplied by this tint must give the same pixels as Scaled(0.5). Scaled halves alpha as
    // well while the tint leaves it at 1, so the exact match also relies on that alpha not showing
    // in the pixels read back.
    effect->SetVector(effect->FindParameter("Tint"), tint);
    EXPECT_EQ(WithEffect(*effect, "Textured"), halved);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(EffectRuntimeTest, EndPutsBackEveryStateTextureShaderAndRegisterTheTechniqueSet) {
    Texture* texture = Pattern();
    Texture* other = Pattern();
    // A texture other than the effect's is bound first; if both were the same, a slot that End
    // forgot would go unnoticed.
    device->SetTexture(0, other);
    device->SetRenderState(kRsCullMode, kCullNone);
    Matrix projection = Perspective();
    device->SetTransform(kTransformProjection, projection);
    std::vector<float> registers(kVertexShaderFloatRegisters * 4);
    // Gives the registers distinct values: register 3 holds 3, 3.25, 3.5 and 3.75. A constant left
    // behind by the effect, or put back in the wrong place, then differs from the snapshot.
    for (std::size_t i = 0; i < registers.size(); ++i) registers[i] = static_cast<float>(i) * 0.25f;
    device->SetVertexShaderConstantF(0, registers.data(), kVertexShaderFloatRegisters);
    device->SetPixelShaderConstantF(0, registers.data(), kPixelShaderFloatRegisters);
    // The effect's texture is bound just long enough to draw the reference picture; the other one
    // goes back before the snapshot.
    device->SetTexture(0, texture);
    std::vector<std::uint32_t> once = FixedFunction();
    device->SetTexture(0, other);

    std::unique_ptr<Effect> effect = Load(kTexturedEffect);
    ASSERT_TRUE(effect);
    effect->SetMatrix(effect->FindParameter("WorldViewProjection"), &projection.m[0][0]);
    effect->SetTexture(effect->FindParameter("Picture"), texture);
    // Taken after the parameters are set and before Begin, so the comparison covers what running
    // the technique leaves behind.
    DeviceTables before = Tables();
    std::vector<std::uint32_t> twice = WithEffect(*effect, "TwoPasses");
    EXPECT_TRUE(Tables() == before);
    // The second pass adds the texels again.
    for (std::size_t i = 0; i < once.size(); ++i) {
        ASSERT_TRUE(ColoursNear(twice[i], Channelwise(once[i], 2.0), 1)) << i << ": " << std::hex << twice[i] << " from " << once[i];
    }
    device->SetTexture(0, nullptr);
    texture->Release();
    other->Release();
}

TEST_F(EffectRuntimeTest, AShaderCompilesOnceForEveryEffectThatUsesIt) {
    std::unique_ptr<Effect> first = Load(kTexturedEffect);
    ASSERT_TRUE(first);
    // Counts are taken relative to this point, so compiles made earlier on the device do not
    // matter.
    std::uint64_t before = device->ShaderCompileCount();
    // The three techniques contain eight compile expressions: VS four times, PS three times and
    // Scaled(0.5) once. Repeats must share one shader, within a technique and across techniques.
    for (int t = 0; t < first->TechniqueCount(); ++t) EXPECT_TRUE(first->ValidateTechnique(t, nullptr));
    // VS, PS and Scaled(0.5): three distinct shaders.
    EXPECT_EQ(device->ShaderCompileCount() - before, 3u);
    std::unique_ptr<Effect> second = Load(kTexturedEffect);
    // A separate Effect built from the same text must find the three shaders already compiled, so
    // they are shared between effects and not kept per effect.
    for (int t = 0; t < second->TechniqueCount(); ++t) EXPECT_TRUE(second->ValidateTechnique(t, nullptr));
    EXPECT_EQ(device->ShaderCompileCount() - before, 3u);
    quillon::platform::gfxutil::ReleaseEffectShaders();
}

TEST_F(EffectRuntimeTest, TechniquesThatCannotRunAreRefusedWithTheirFileAndLine) {
    const std::string text = std::string(kTexturedEffect) + R"(
float4 Many[40];
float4 Crowded(float2 uv : TEXCOORD0) : COLOR { return Many[39] + Many[0]; }
technique UnknownState { pass { Sparkle = TRUE; } }
technique UnknownValue { pass { CullMode = Sideways; } }
technique TooManyRegisters { pass { PixelShader = compile ps_2_0 Crowded(); } }
technique WrongProfile { pass { PixelShader = compile vs_2_0 PS(); } }
technique NoSuchEntry { pass { VertexShader = compile vs_2_0 Missing(); } }
technique Assembly { pass { PixelShader = asm { ps_1_1 mov r0, v0 }; } }
technique Assembled { pass { PixelShader = asm {
    ps.1.1
    tex t0
    mov r0, t0
}; } }
)";
    std::unique_ptr<Effect> effect = Load(text);
    // Loading succeeds although six techniques cannot run; such faults surface when a technique is
    // validated, and the others stay usable.
    ASSERT_TRUE(effect);
    struct Case {
        const char* technique;
        const char* error;
    } cases[] = {
        {"UnknownState", "fx/test.fx(36): error: unknown state Sparkle"},
        {"UnknownValue", "fx/test.fx(37): error: CullMode = Sideways: unknown value"},
        {"TooManyRegisters", "32 constant registers"},
        {"WrongProfile", "not a pixel shader's"},
        {"NoSuchEntry", "Missing"},
        {"Assembly", "line 1: expected a version"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(effect->ValidateTechnique(effect->FindTechnique(c.technique), &error)) << c.technique;
        // Looks for a part of the message, so the wording around it may change.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.technique << ": " << error;
        // Expects 0, not -1: SetTechnique still accepts a technique that cannot run, and Begin
        // then reports no passes, so a caller's pass loop draws nothing.
        EXPECT_EQ(effect->SetTechnique(effect->FindTechnique(c.technique)) ? effect->Begin() : -1, 0) << c.technique;
    }
    EXPECT_EQ(effect->FirstValidTechnique(nullptr), 0);
    std::string why;
    EXPECT_TRUE(effect->ValidateTechnique(effect->FindTechnique("Assembled"), &why)) << why;

    std::string error;
    // Broken syntax, unlike a technique that cannot run, fails the whole load and gives no effect.
    EXPECT_FALSE(Load("float4 x = ;\ntechnique T { pass { ", &error));
    // rfind with position 0 tests whether the message starts with the file name.
    EXPECT_EQ(error.rfind("fx/test.fx(", 0), 0u) << error;
    quillon::platform::gfxutil::ReleaseEffectShaders();
}

}  // namespace gfxtest
