// Effect files on objects: a world-view-projection effect draws the device's own pixels, a
// shader from another engine's media runs through an include, textures come by annotation and
// passes blend, shaders compile once for many objects and survive a display change, and the
// game's constant registers survive every effect.
#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "object_fixture.h"
#include "objects/external_effect.h"
#include "objects/special_effects.h"
#include "quillon/image.h"
#include "quillon/light.h"
#include "quillon/vectors.h"

namespace {

using namespace quillon;
namespace gfx = platform::gfx;

// Two tests take real files from this folder: d3d9.hlsl is copied and wall.bmp.gz is unpacked.
// Both need it installed on the machine. The trailing slash matters, because file names are
// appended to it directly.
const char* const kMediaFolder = "/usr/share/doc/libirrlicht-dev/media/";

// The position and texture coordinate through world x view x projection; the picture's texel.
const char* const kTransformEffect = R"(float4x4 WorldViewProjection : WorldViewProjection;
sampler2D Skin;
struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; };
Out Forward(float4 position : POSITION, float2 uv : TEXCOORD0) {
    Out o; o.position = mul(position, WorldViewProjection); o.uv = uv; return o;
}
Out Backward(float4 position : POSITION, float2 uv : TEXCOORD0) {
    Out o; o.position = mul(WorldViewProjection, position); o.uv = uv; return o;
}
float4 Texel(float2 uv : TEXCOORD0) : COLOR { return tex2D(Skin, uv); }
technique RowVectors { pass { VertexShader = compile vs_2_0 Forward(); PixelShader = compile ps_2_0 Texel(); } }
technique ColumnVectors { pass { VertexShader = compile vs_2_0 Backward(); PixelShader = compile ps_2_0 Texel(); } }
)";

// Everything an effect may change and must put back.
struct DeviceTables {
    // Render states come first, then the sampler states, then the stage states. Two snapshots can
    // be compared only because Tables fills them in the same order each time.
    std::vector<std::uint32_t> values;
    std::vector<gfx::Texture*> textures;
    std::vector<float> registers;
    gfx::Shader *vertex = nullptr, *pixel = nullptr;
    // Textures and shaders are compared by address, so an equal copy bound in place of the
    // original counts as a change. Registers are compared as floats, so a NaN in one would make a
    // snapshot differ even from itself.
    bool operator==(const DeviceTables& o) const {
        return values == o.values && textures == o.textures && registers == o.registers && vertex == o.vertex && pixel == o.pixel;
    }
};

// Reads the device into a snapshot without changing any binding. Each texture or shader the device
// hands out is released again, so the pointers left in the result serve for comparison only and
// must not be dereferenced later.
DeviceTables Tables(gfx::Device& d) {
    DeviceTables t;
    std::uint32_t v = 0;
    for (std::uint32_t n = 0; n < gfx::kRenderStateCount; ++n) d.GetRenderState(n, &v), t.values.push_back(v);
    for (std::uint32_t s = 0; s < gfx::kSamplerCount; ++s) {
        for (std::uint32_t n = 1; n < gfx::kSamplerStateCount; ++n) d.GetSamplerState(s, n, &v), t.values.push_back(v);
        gfx::Texture* texture = nullptr;
        d.GetTexture(s, &texture);
        t.textures.push_back(texture);
        if (texture) texture->Release();
    }
    for (std::uint32_t s = 0; s < gfx::kStageCount; ++s) {
        for (std::uint32_t n = 1; n < gfx::kStageStateCount; ++n) d.GetTextureStageState(s, n, &v), t.values.push_back(v);
    }
    // A register is four floats. The vertex registers fill the front of the array and the pixel
    // registers start at kVertexShaderFloatRegisters * 4, so one comparison covers both sets.
    t.registers.resize((gfx::kVertexShaderFloatRegisters + gfx::kPixelShaderFloatRegisters) * 4);
    d.GetVertexShaderConstantF(0, t.registers.data(), gfx::kVertexShaderFloatRegisters);
    d.GetPixelShaderConstantF(0, t.registers.data() + gfx::kVertexShaderFloatRegisters * 4, gfx::kPixelShaderFloatRegisters);
    d.GetVertexShader(&t.vertex);
    d.GetPixelShader(&t.pixel);
    if (t.vertex) t.vertex->Release();
    if (t.pixel) t.pixel->Release();
    return t;
}

// Fixture for drawing through effect files and comparing whole frames. Its backdrop is black,
// which lets Lit take any other colour as something drawn.
class EffectFileTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        LookFromFront();
        BackdropOn();
        ColorBackdrop(0xFF000000u);
    }
    // Effects go first, while the base fixture is still up. The range 1 to 4 covers the numbers
    // these tests load; a test that loads a higher one must delete it itself or widen the loop.
    void TearDown() override {
        for (std::int32_t e = 1; e <= 4; ++e) {
            if (GetEffectExist(e)) DeleteEffect(e);
        }
        ObjectTest::TearDown();
    }
    // Binary mode keeps line ends and control bytes as given, which the test with sixteen raw
    // bytes relies on. The stream is a temporary, closed at the end of its statement, so the file
    // is complete before the path is returned.
    std::string WriteText(const std::string& name, const std::string& text) {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }
    // A picture of two by two texels, point filtered, on an object that is not lit.
    void Skin(std::int32_t object, std::int32_t image) {
        // The image number is part of the file name, so two images never share a file, while a
        // second call with the same image writes the same picture again.
        LoadImage(WritePicture("skin" + std::to_string(image) + ".bmp", 2, 2,
                               {0xFFC08040u, 0xFF204080u, 0xFF40C020u, 0xFF808080u})
                      .c_str(),
                  image);
        TextureObject(object, image);
        SetObjectFilter(object, 0, 0);
        SetObjectLight(object, 0);
    }
    // The mask drops alpha, so an opaque black pixel counts as backdrop. A texture with black
    // texels would therefore be undercounted; the four texels of Skin all have some colour.
    std::size_t Lit(const std::vector<std::uint32_t>& pixels) {
        return static_cast<std::size_t>(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) != 0; }));
    }
    gfx::Device& Device() { return *objects::State().device; }
};

TEST_F(EffectFileTest, AWorldViewProjectionEffectDrawsTheFixedFunctionPixels) {
    // The second object is off centre and turned about all three axes, so a wrong matrix order or
    // a missing transform moves its pixels instead of hiding behind symmetry.
    MakeObjectSphere(1, 20);
    MakeObjectCube(2, 8);
    PositionObject(2, 12, 4, 0);
    RotateObject(2, 30, 45, 10);
    Skin(1, 1);
    Skin(2, 1);
    std::vector<std::uint32_t> fixed = DrawFrame();
    // Without this floor, two empty frames would compare equal and the test would prove nothing.
    ASSERT_GT(Lit(fixed), 10000u);

    // No technique is chosen yet, so the first frame with the effect depends on RowVectors, the
    // first in the file, being the default.
    LoadEffect(WriteText("transform.fx", kTransformEffect).c_str(), 1);
    ASSERT_EQ(GetEffectExist(1), 1) << GetEffectErrorText();
    SetObjectEffect(1, 1);
    SetObjectEffect(2, 1);
    EXPECT_EQ(DrawFrame(), fixed);
    // The same matrices multiplied from the other side, transposed for it.
    SetEffectTechnique(1, "ColumnVectors");
    SetEffectTranspose(1, 1);
    EXPECT_EQ(DrawFrame(), fixed);
    // With the technique still multiplying from the other side, the untransposed matrix must spoil
    // the picture. This shows that the transpose setting reaches the shader and that the match
    // above was not chance.
    SetEffectTranspose(1, 0);
    EXPECT_NE(DrawFrame(), fixed);
    // Without the effect the meshes draw as before.
    SetObjectEffect(1, 0);
    SetObjectEffect(2, 0);
    EXPECT_EQ(DrawFrame(), fixed);
}

TEST_F(EffectFileTest, AnIncludedShaderFromAnotherEnginesMediaDrawsFourTimesLightColourTimesTexel) {
    // The include names the file without a folder, so the copy has to lie beside irrlicht.fx.
    // copy_file throws if the source is absent or the target is already there.
    std::filesystem::copy_file(std::string(kMediaFolder) + "d3d9.hlsl", Path("d3d9.hlsl"));
    LoadEffect(WriteText("irrlicht.fx", "#include \"d3d9.hlsl\"\n"
                                        "technique Lit { pass { VertexShader = compile vs_2_0 vertexMain();\n"
                                        "                       PixelShader = compile ps_2_0 pixelMain(); } }\n")
                   .c_str(),
               1);
    ASSERT_EQ(GetEffectExist(1), 1) << GetEffectErrorText();
    MakeObjectPlane(1, 20, 20);
    // With a single texel the sampled colour is the same at every texture coordinate, so neither
    // filtering nor the mapping can affect the expected value.
    LoadImage(WritePicture("texel.bmp", 1, 1, {0xFF8040C0u}).c_str(), 1);
    TextureObject(1, 1);
    SetObjectEffect(1, 1);
    // The plane is made turned half round about y to face the camera: that is its world. The
    // light is far in front of it, along its normal.
    for (std::int32_t n : {1, 2, 3, 5, 6}) CreateMatrix(n);
    RotateYMatrix(5, 3.14159265f);
    GetViewMatrix(1);
    GetProjectionMatrix(2);
    // The target comes first: matrix 3 becomes view x projection, then matrix 1 becomes world x
    // that. The second product overwrites the view held in matrix 1, so these two lines cannot be
    // swapped.
    MultiplyMatrix(3, 1, 2);
    MultiplyMatrix(1, 5, 3);
    SetEffectConstantMatrix(1, "mWorldViewProj", 1);
    // Matrix 6 holds the inverse only until the transpose replaces it below. The test counts on
    // each SetEffectConstantMatrix call taking the value at that moment, as it does for vector 4
    // further down.
    InverseMatrix(6, 5);
    SetEffectConstantMatrix(1, "mInvWorld", 6);
    TransposeMatrix(6, 5);
    SetEffectConstantMatrix(1, "mTransWorld", 6);
    CreateVector4(4);
    SetVector4(4, 0, 0, -1000, 0);
    SetEffectConstantVector(1, "mLightPos", 4);
    SetVector4(4, 0.25f, 0.5f, 0.125f, 1);
    SetEffectConstantVector(1, "mLightColor", 4);
    // 4 x (0.25, 0.5, 0.125) x (0x80, 0x40, 0xC0)
    std::uint32_t centre = At(DrawFrame(), 320, 240);
    // Red is 4 x 0.25 = 1 times 0x80, giving 0x80; green is 4 x 0.5 = 2 times 0x40, giving 0x80;
    // blue is 4 x 0.125 = 0.5 times 0xC0, giving 0x60.
    EXPECT_TRUE(ColoursNear(centre, 0x808060u, 1)) << std::hex << centre;
    // Behind the plane, the light gives nothing.
    SetVector4(4, 0, 0, 1000, 0);
    SetEffectConstantVector(1, "mLightPos", 4);
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0u);
    // A missing vector is the vector module's error.
    SetEffectConstantVector(1, "mLightColor", 99);
    EXPECT_EQ(Error(), 7801);
    for (std::int32_t n : {1, 2, 3, 5, 6}) DestroyMatrix(n);
    DestroyVector4(4);
}

TEST_F(EffectFileTest, AnAnnotatedTextureAndABlendingPassDrawExactPixelsAndEndPutsTheDeviceBack) {
    // The wall picture, unpacked beside the effect.
    std::string unpack = "gzip -dc '" + std::string(kMediaFolder) + "wall.bmp.gz' > '" + Path("wall.bmp") + "'";
    // The shell creates wall.bmp through the redirect even when gzip fails, so the exit status has
    // to be checked, not whether the file is there.
    ASSERT_EQ(std::system(unpack.c_str()), 0);

    // The wall drawn by the device's own stages: the reference.
    MakeObjectPlane(1, 16, 16);
    LoadImage(Path("wall.bmp").c_str(), 1);
    TextureObject(1, 1);
    SetObjectFilter(1, 0, 0);
    SetObjectLight(1, 0);
    std::vector<std::uint32_t> fixed = DrawFrame();
    ASSERT_GT(Lit(fixed), 20000u);

    // The texel times Shade, twice: Shade's default applies (unset, it would be 0 and draw
    // black), the second pass adds.
    LoadEffect(WriteText("wall.fx", R"(float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
texture Wall < string ResourceName = "wall.bmp"; >;
sampler2D WallSampler = sampler_state { Texture = <Wall>; MinFilter = Point; MagFilter = Point; MipFilter = LINEAR; };
float4 Shade = float4(1, 1, 1, 1);
struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; };
Out VS(float4 position : POSITION, float2 uv : TEXCOORD0) {
    Out o; o.position = mul(position, WorldViewProjection); o.uv = uv; return o;
}
float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(WallSampler, uv) * Shade; }
technique Glow {
    pass Base { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); }
    pass Again {
        AlphaBlendEnable = true; SrcBlend = ONE; DestBlend = one; ZFunc = LessEqual;
        VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS();
    }
}
)").c_str(),
               1, 1);
    ASSERT_EQ(GetEffectExist(1), 1) << GetEffectErrorText();
    // This plane is given no image of its own, so the wall it shows has to come from the effect's
    // ResourceName annotation.
    MakeObjectPlane(2, 16, 16);
    SetObjectLight(2, 0);
    // Both planes have the same size and place. The reference would otherwise be drawn at the same
    // depth and mix with the two passes.
    HideObject(1);
    SetObjectEffect(2, 1);
    std::vector<std::uint32_t> blended = DrawFrame();
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        std::uint32_t doubled = 0;
        // Base writes the texel and Again adds it once more, with each channel stopping at 255:
        // 0x30 becomes 0x60, while 0x90 would be 288 and becomes 255. The black backdrop doubles
        // to black, so the whole frame can be checked.
        for (int shift : {16, 8, 0}) doubled |= std::min(255u, ((fixed[i] >> shift) & 0xFF) * 2) << shift;
        // ASSERT ends the test at the first wrong pixel instead of reporting thousands. The index
        // is turned back into x and y by the row width of 640.
        ASSERT_EQ(blended[i] & 0xFFFFFF, doubled) << i % 640 << "," << i / 640 << std::hex << " for " << fixed[i];
    }

    // Begin to End by hand: the device's tables come back as they were.
    objects::ExternalEffect* effect = objects::State().effects.Find(1)->effect.get();
    DeviceTables before = Tables(Device());
    // Start gives the number of passes, each pass is bracketed by BeginPass and EndPass, and End
    // closes the run. The tables are compared only after End.
    int passes = effect->Start(Device(), MeshOf(2));
    EXPECT_EQ(passes, 2);
    for (int pass = 0; pass < passes; ++pass) {
        effect->BeginPass(Device(), pass);
        // A pass has to change something; otherwise the equality after End would hold even if
        // nothing were ever restored.
        EXPECT_FALSE(Tables(Device()) == before);
        effect->EndPass(Device());
    }
    effect->End(Device());
    EXPECT_TRUE(Tables(Device()) == before);
}

TEST_F(EffectFileTest, FiftyObjectsCompileEachShaderOnceAndDrawTheSameAfterADisplayChange) {
    std::string file = WriteText("transform.fx", kTransformEffect);
    gfx::Device& d = Device();
    // Earlier work on this device may already have raised the counters, so only the differences
    // from here on are checked.
    std::uint64_t compiles = d.ShaderCompileCount(), links = d.ProgramLinkCount();
    LoadEffect(file.c_str(), 1);
    ASSERT_EQ(GetEffectExist(1), 1) << GetEffectErrorText();
    LoadImage(WritePicture("skin.bmp", 2, 2, {0xFFC08040u, 0xFF204080u, 0xFF40C020u, 0xFF808080u}).c_str(), 1);
    for (std::int32_t n = 1; n <= 50; ++n) {
        MakeObjectCube(n, 3);
        // Ten columns and five rows, 5 units apart: object 1 is at (-22.5, -10) and object 50 at
        // (22.5, 10). The row division is done in integers before the cast; in floats the rows
        // would slant.
        PositionObject(n, static_cast<float>((n - 1) % 10) * 5 - 22.5f, static_cast<float>((n - 1) / 10) * 5 - 10, 10);
        TextureObject(n, 1);
        SetObjectEffect(n, 1);
    }
    std::vector<std::uint32_t> first;
    // Repeating the frame makes a compile per frame or per object show up in the counters. Only
    // the first picture is kept, for the comparison after the display change.
    for (int frame = 0; frame < 100; ++frame) {
        std::vector<std::uint32_t> pixels = DrawFrame();
        if (frame == 0) first = pixels;
    }
    EXPECT_GT(Lit(first), 5000u);
    // The file has three functions, but Backward belongs to ColumnVectors, which is never selected
    // here, so it must not be compiled.
    EXPECT_EQ(d.ShaderCompileCount() - compiles, 2u) << "Forward and Texel";
    EXPECT_EQ(d.ProgramLinkCount() - links, 1u);
    LoadEffect(file.c_str(), 2);
    ASSERT_EQ(GetEffectExist(2), 1);
    // One object is moved to the second effect so that the next frame really draws with it; a load
    // alone might not reach the compiler.
    SetObjectEffect(50, 2);
    DrawFrame();
    EXPECT_EQ(d.ShaderCompileCount() - compiles, 2u) << "the same file again";

    ChangeDisplayMode(800, 600, 32);
    ChangeDisplayMode(640, 480, 32);
    // Only the camera and the image are set up again. The objects, their effects and the link
    // between them are not, so an equal frame shows that those came through the change.
    LookFromFront();
    LoadImage(WritePicture("skin.bmp", 2, 2, {0xFFC08040u, 0xFF204080u, 0xFF40C020u, 0xFF808080u}).c_str(), 1);
    EXPECT_EQ(DrawFrame(), first);
}

TEST_F(EffectFileTest, ConstantRegistersAGameSetSurviveEveryEffectsDraw) {
    MakeObjectPlane(1, 10, 10);
    LoadImage(WritePicture("flat.bmp", 2, 1, {0xFF8080FFu, 0xFF8080FFu}).c_str(), 1);
    // The first object draws with the bump map and the second with the effect file, so a single
    // frame puts both kinds of effect to the test.
    SetObjectBumpMap(1, 1);
    MakeObjectCube(2, 3);
    LoadEffect(WriteText("transform.fx", kTransformEffect).c_str(), 1);
    SetObjectEffect(2, 1);
    std::vector<float> vertex(64), pixel(8);
    // Every component gets its own value, 0.5 to 63.5 here and -1 to -8 for the pixel registers,
    // so a shifted, swapped or partly restored block shows. All of them are exact in a float,
    // which makes plain equality fair.
    for (std::size_t i = 0; i < vertex.size(); ++i) vertex[i] = 0.5f + static_cast<float>(i);
    for (std::size_t i = 0; i < pixel.size(); ++i) pixel[i] = -1.0f - static_cast<float>(i);
    Device().SetVertexShaderConstantF(0, vertex.data(), 16);
    Device().SetPixelShaderConstantF(0, pixel.data(), 2);
    DrawFrame();
    std::vector<float> vertexAfter(64), pixelAfter(8);
    Device().GetVertexShaderConstantF(0, vertexAfter.data(), 16);
    Device().GetPixelShaderConstantF(0, pixelAfter.data(), 2);
    EXPECT_EQ(vertexAfter, vertex);
    EXPECT_EQ(pixelAfter, pixel);
}

TEST_F(EffectFileTest, AMeshGetsBackTheVerticesItHadBeforeAnEffectConvertedThem) {
    MakeObjectCube(1, 3);
    // This has to be a copy: attaching the effect changes the mesh's own vertex data, and a
    // reference would follow the change.
    const std::vector<std::uint8_t> vertices = MeshOf(1).vertexData;
    const std::uint32_t format = MeshOf(1).fvf;
    LoadEffect(WriteText("coloured.fx", R"(float4x4 WorldViewProjection : WorldViewProjection;
struct Out { float4 position : POSITION; float4 colour : COLOR0; };
Out VS(float4 position : POSITION, float4 colour : COLOR0, float2 detail : TEXCOORD1) {
    Out o; o.position = mul(position, WorldViewProjection); o.colour = colour + detail.xyxy; return o;
}
technique T { pass { VertexShader = compile vs_2_0 VS(); } }
)").c_str(),
               1);
    ASSERT_EQ(GetEffectExist(1), 1) << GetEffectErrorText();
    SetObjectEffect(1, 1);
    EXPECT_EQ(MeshOf(1).fvf & gfx::kFvfDiffuse, static_cast<std::uint32_t>(gfx::kFvfDiffuse));
    // The shader reads TEXCOORD1, the second set, so the converted format must hold two sets, just
    // as COLOR0 calls for a diffuse colour.
    EXPECT_EQ((MeshOf(1).fvf & gfx::kFvfTexCountMask) >> gfx::kFvfTexCountShift, 2u);
    DrawFrame();
    // Attached again, then taken off: the first vertices come back, not the converted ones.
    SetObjectEffect(1, 1);
    SetObjectEffect(1, 0);
    EXPECT_EQ(MeshOf(1).fvf, format);
    EXPECT_EQ(MeshOf(1).vertexData, vertices);
    SetObjectEffect(1, 1);
    // Deleting an effect that is still attached must do the same as taking it off: the mesh loses
    // it and gets its first vertices back.
    DeleteEffect(1);
    EXPECT_EQ(MeshOf(1).effect, nullptr);
    EXPECT_EQ(MeshOf(1).vertexData, vertices);
}

TEST_F(EffectFileTest, AModelsMeshesGetTheEffectsTheirFileNames) {
    // The path ends in "transform.fx", which is 12 characters. Those are cut off below to put the
    // upper-case name in the same folder.
    std::string file = WriteText("transform.fx", kTransformEffect);
    LoadEffect(file.c_str(), 1);
    MakeObjectCube(1, 3);
    // Object 1 is the template. Its effectFile is changed before each write, and the checks look
    // at objects 2, 3 and 4 loaded from those files.
    objects::Mesh& mesh = MeshOf(1);
    mesh.effectFlag = 1;
    // The bank's effect of the same name, in any letter case.
    mesh.effectFile = file.substr(0, file.size() - 12) + "TRANSFORM.FX";
    LoadObject(WriteObjectFile("shared.qob", *Object(1).data).c_str(), 2);
    EXPECT_EQ(Error(), 0);
    // Equal pointers mean the mesh shares the bank's effect and has not loaded a second one from
    // the same file.
    EXPECT_EQ(MeshOf(2).effect, std::static_pointer_cast<objects::SpecialEffect>(objects::State().effects.Find(1)->effect));
    // A name beside the model is loaded for the mesh.
    mesh.effectFile = "transform.fx";
    LoadObject(WriteObjectFile("beside.qob", *Object(1).data).c_str(), 3);
    EXPECT_EQ(Error(), 0);
    ASSERT_NE(MeshOf(3).effect, nullptr);
    // The file is the same as that of effect 1, but under the bare name the mesh gets an effect of
    // its own.
    EXPECT_NE(MeshOf(3).effect, MeshOf(2).effect);
    // The other two cubes stand in the same place and would count as lit pixels, hiding a failure
    // of object 3.
    HideObject(1);
    HideObject(2);
    Skin(3, 1);
    EXPECT_GT(Lit(DrawFrame()), 100u);
    // One that cannot be had leaves the mesh without and says so.
    mesh.effectFile = "absent.fx";
    LoadObject(WriteObjectFile("absent.qob", *Object(1).data).c_str(), 4);
    EXPECT_EQ(Error(), 7703);
    EXPECT_EQ(MeshOf(4).effect, nullptr);
}

TEST_F(EffectFileTest, TexturesByAnnotationThatCannotBeMadeOrAreTooManyAreLeftOut) {
    std::string nine;
    for (int i = 0; i < 9; ++i) nine += "texture T" + std::to_string(i) + ";\n";
    LoadEffect(WriteText("nine.fx", nine + kTransformEffect).c_str(), 1);
    ASSERT_EQ(GetEffectExist(1), 1) << GetEffectErrorText();
    MakeObjectCube(1, 3);
    SetObjectEffect(1, 1);
    // The effect itself loads, as checked above; the refusal comes only when it is attached, and
    // the mesh is left without one.
    EXPECT_EQ(MeshOf(1).effect, nullptr) << "more than 8 texture parameters";
    // A volume texture is not made; the effect loads and runs without it.
    LoadEffect(WriteText("volume.fx", "texture3D Fog < string ResourceName = \"fog.dds\"; >;\n" + std::string(kTransformEffect)).c_str(), 2, 1);
    ASSERT_EQ(GetEffectExist(2), 1) << GetEffectErrorText();
    Skin(1, 1);
    SetObjectEffect(1, 2);
    EXPECT_NE(MeshOf(1).effect, nullptr);
    EXPECT_GT(Lit(DrawFrame()), 100u);
}

TEST_F(EffectFileTest, LoadsThatFailKeepTheNumberFreeAndSayWhy) {
    LoadEffect(Path("missing.fx").c_str(), 1);
    EXPECT_EQ(Error(), 105);
    ClearError();
    LoadEffect(WriteText("broken.fx", "float4 x;\ntechnique T { pass { VertexShader = compile vs_2_0 Nowhere(); } }\n").c_str(), 1);
    EXPECT_EQ(GetEffectExist(1), 0);
    // The text belongs to the caller and is released with free, so it is searched and printed
    // before that.
    char* text = GetEffectErrorText();
    EXPECT_NE(std::string(text).find("Nowhere"), std::string::npos) << text;
    std::free(text);
    // Bytes that are no effect at all, and an effect that includes itself.
    LoadEffect(WriteText("binary.fx", std::string("\x7f" "ELF\x02\x01\x01\0\0\0{{{\xff\xfe", 16)).c_str(), 1);
    // The length of 16 keeps the zero bytes, where a plain C string would end at the first, and it
    // takes in the literal's own terminator. The literal is split after \x7f because the E that
    // follows would be read as another hex digit.
    EXPECT_EQ(GetEffectExist(1), 0);
    text = GetEffectErrorText();
    EXPECT_NE(std::string(text).find("binary.fx(1): error: "), std::string::npos) << text;
    std::free(text);
    // The load has to end with an error at the include line instead of following the file into
    // itself without end.
    LoadEffect(WriteText("self.fx", "#include \"self.fx\"\n").c_str(), 1);
    EXPECT_EQ(GetEffectExist(1), 0);
    text = GetEffectErrorText();
    EXPECT_NE(std::string(text).find("self.fx(1): error: "), std::string::npos) << text;
    std::free(text);
    // Number 1 was used for each failed load above, so success here shows that none of them left
    // it taken.
    LoadEffect(WriteText("good.fx", kTransformEffect).c_str(), 1);
    EXPECT_EQ(GetEffectExist(1), 1);
    LoadEffect(Path("good.fx").c_str(), 1);
    EXPECT_EQ(Error(), 7723);
    ClearError();
    GetEffectExist(0);
    EXPECT_EQ(Error(), 7721);
    ClearError();
    SetObjectEffect(1, 3);
    DeleteEffect(3);
    EXPECT_EQ(Error(), 7722);
}

}  // namespace
