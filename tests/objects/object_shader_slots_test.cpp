// Shader slots on objects: another engine's assembled shaders lighting a textured plane, a vertex
// shader feeding the device's own pixel stage (and its fog), slots counted by the meshes that
// use them, the slots' rules and errors, and slot shaders made again after a display change.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "object_fixture.h"
#include "objects/shader_slots.h"
#include "quillon/image.h"
#include "quillon/light.h"
#include "quillon/memblock.h"
#include "quillon/vectors.h"

namespace {

using namespace quillon;

const std::string kMedia = "/usr/share/doc/libirrlicht-dev/media/";

// Declaration usages and types as the platform numbers them.
constexpr std::int32_t kPosition = 0, kNormal = 3, kTexCoord = 5;
constexpr std::int32_t kFloat2 = 1, kFloat3 = 2;

class ShaderSlotTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        LookFromFront();
        BackdropOn();
        ColorBackdrop(0xFF000000u);
        MakeObjectPlane(1, 20, 20);  // turned half round about y to face the camera
        LoadImage(WritePicture("texel.bmp", 1, 1, {0xFF604020u}).c_str(), 1);
        TextureObject(1, 1);
        for (std::int32_t n = 1; n <= 4; ++n) CreateMatrix(n);
        CreateVector4(5);
    }
    void TearDown() override {
        for (std::int32_t slot = 0; slot <= 30; ++slot) DeleteVertexShader(slot), DeletePixelShader(slot);
        for (std::int32_t n = 1; n <= 4; ++n) DestroyMatrix(n);
        DestroyVector4(5);
        ObjectTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(Path(name)) << text;
        return Path(name);
    }
    // Position, normal, coordinates: the plane's own layout.
    void Declare(std::int32_t slot) {
        MakeVertexShaderDeclaration(slot, 3);
        SetVertexShaderDeclaration(slot, 1, kPosition, kFloat3);
        SetVertexShaderDeclaration(slot, 2, kNormal, kFloat3);
        SetVertexShaderDeclaration(slot, 3, kTexCoord, kFloat2);
    }
    // c0-c3 and c10-c13 the world turned over (its columns), c4-c7 world x view x projection,
    // c8 the light's place, c9 its colour, as the other engine's shaders read them.
    void Constants() {
        RotateYMatrix(1, 3.14159265f);  // the plane's world
        GetViewMatrix(2);
        GetProjectionMatrix(3);
        MultiplyMatrix(4, 2, 3);
        MultiplyMatrix(2, 1, 4);
        SetVertexShaderMatrix(0, 4, 2);
        TransposeMatrix(3, 1);
        SetVertexShaderMatrix(0, 0, 3);
        SetVertexShaderMatrix(0, 10, 3);
        SetVector4(5, 0, 0, -1000, 1);
        SetVertexShaderVector(0, 8, 5);
        SetVector4(5, 0.5f, 0.5f, 0.5f, 1);
        SetVertexShaderVector(0, 9, 5);
    }
};

TEST_F(ShaderSlotTest, AnotherEnginesShadersInSlotsDrawTwiceTheTexel) {
    Declare(0);
    LoadVertexShader(0, (kMedia + "d3d9.vsh").c_str());
    LoadPixelShader(0, (kMedia + "d3d9.psh").c_str());
    LoadPixelShader(1, (kMedia + "d3d8.psh").c_str());
    ASSERT_EQ(Error(), 0);
    ASSERT_EQ(VertexShaderExist(0), 1);
    SetObjectVertexShader(1, 0);
    SetObjectPixelShader(1, 0);
    ASSERT_NE(MeshOf(1).shaders, nullptr);
    const auto& elements = MeshOf(1).shaders->declaration->Elements();
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].offset, 0);
    EXPECT_EQ(elements[1].offset, 12);
    EXPECT_EQ(elements[2].offset, 24);
    Constants();
    EXPECT_TRUE(ColoursNear(At(DrawFrame(), 320, 240), 0xC08040u, 1)) << std::hex << At(DrawFrame(), 320, 240);
    SetObjectPixelShader(1, 1);
    Constants();
    EXPECT_TRUE(ColoursNear(At(DrawFrame(), 320, 240), 0xC08040u, 1)) << std::hex << At(DrawFrame(), 320, 240);
    // The older vertex shader reads inputs it never declares.
    Declare(2);
    LoadVertexShader(2, (kMedia + "d3d8.vsh").c_str());
    EXPECT_EQ(Error(), 7707);
    EXPECT_EQ(VertexShaderExist(2), 0);

    // Slot shaders are made again on a new device.
    std::vector<std::uint32_t> before = DrawFrame();
    ChangeDisplayMode(800, 600, 32);
    ChangeDisplayMode(640, 480, 32);
    LookFromFront();
    LoadImage(Path("texel.bmp").c_str(), 1);
    Constants();
    EXPECT_EQ(DrawFrame(), before);
}

TEST_F(ShaderSlotTest, AVertexShaderAloneFeedsTheDevicesOwnPixelStageAndItsFog) {
    // A square of coloured vertices (position, colour, coordinates) facing the camera, drawn by
    // the device's own stages: the texel times the vertex colour.
    const std::uint32_t colour = 0xFF8040C0u;
    CreateBlock(1, 12 + 6 * 24);
    PokeBlockDword(1, 0, 0x142);
    PokeBlockDword(1, 4, 24);
    PokeBlockDword(1, 8, 6);
    const float corners[6][4] = {{-10, 10, 0, 0}, {10, 10, 1, 0}, {-10, -10, 0, 1}, {10, 10, 1, 0}, {10, -10, 1, 1}, {-10, -10, 0, 1}};
    for (int v = 0; v < 6; ++v) {
        PokeBlockFloat(1, 12 + v * 24, corners[v][0]);
        PokeBlockFloat(1, 16 + v * 24, corners[v][1]);
        PokeBlockFloat(1, 20 + v * 24, 0);
        PokeBlockDword(1, 24 + v * 24, colour);
        PokeBlockFloat(1, 28 + v * 24, corners[v][2]);
        PokeBlockFloat(1, 32 + v * 24, corners[v][3]);
    }
    BlockToMesh(1, 1);
    FreeBlock(1);
    HideObject(1);
    MakeObjectFromMesh(2, 1, 1);
    SetObjectLight(2, 0);
    std::uint32_t fixed = At(DrawFrame(), 320, 240);
    ASSERT_TRUE(ColoursNear(fixed, 0x301018u, 1)) << std::hex << fixed;

    // The same colour from a vertex shader's oD0 reaches the same stage: the same pixel.
    MakeVertexShaderDeclaration(3, 3);
    SetVertexShaderDeclaration(3, 1, kPosition, kFloat3);
    SetVertexShaderDeclaration(3, 2, 10, 4);  // colour
    SetVertexShaderDeclaration(3, 3, kTexCoord, kFloat2);
    LoadVertexShader(3, Write("colour.vsh", "vs.1.1\n"
                                            "dcl_position v0\n"
                                            "dcl_texcoord0 v3\n"
                                            "m4x4 oPos, v0, c4\n"
                                            "mov oD0, c9\n"
                                            "mov oT0, v3\n"
                                            "mov oFog, c8.w\n")
                            .c_str());
    ASSERT_EQ(Error(), 0);
    SetObjectVertexShader(2, 3);
    GetViewMatrix(2);
    GetProjectionMatrix(3);
    MultiplyMatrix(4, 2, 3);
    TransposeMatrix(3, 4);  // m4x4 takes the matrix's columns
    SetVertexShaderMatrix(3, 4, 3);
    SetVector4(5, 128 / 255.0f, 64 / 255.0f, 192 / 255.0f, 1);
    SetVertexShaderVector(3, 9, 5);
    SetVector4(5, 0, 0, 0, 1);
    SetVertexShaderVector(3, 8, 5);
    EXPECT_EQ(At(DrawFrame(), 320, 240), fixed);
    // oFog 0: all fog colour.
    FogOn();
    FogColor(0, 255, 0);
    SetVector4(5, 0, 0, 0, 0);
    SetVertexShaderVector(3, 8, 5);
    EXPECT_TRUE(ColoursNear(At(DrawFrame(), 320, 240), 0x00FF00u, 1)) << std::hex << At(DrawFrame(), 320, 240);
    FogOff();
    // Registers past the device's file are refused, and nothing else changes.
    float before[4] = {}, after[4] = {};
    objects::State().device->GetVertexShaderConstantF(255, before, 1);
    SetVertexShaderVector(3, 256, 5);
    SetVertexShaderMatrix(3, 253, 4);
    objects::State().device->GetVertexShaderConstantF(255, after, 1);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
}

TEST_F(ShaderSlotTest, SlotsFollowTheirRulesAndMeshesCountWhatTheyUse) {
    // Slot numbers.
    for (std::int32_t slot : {-1, 31}) {
        ClearError();
        MakeVertexShaderDeclaration(slot, 1);
        EXPECT_EQ(Error(), 7701) << slot;
        ClearError();
        EXPECT_EQ(PixelShaderExist(slot), 0);
        EXPECT_EQ(Error(), 7701) << slot;
    }
    ClearError();
    EXPECT_EQ(VertexShaderExist(30), 0);
    EXPECT_EQ(Error(), 0);
    // Declarations: sizes, element numbers, usages and types.
    for (auto [count, code] : {std::pair{0, 7702}, std::pair{65, 7702}}) {
        ClearError();
        MakeVertexShaderDeclaration(4, count);
        EXPECT_EQ(Error(), code) << count;
    }
    MakeVertexShaderDeclaration(4, 3);
    for (auto [element, usage, type, code] : {std::tuple{0, 0, 2, 7704}, std::tuple{4, 0, 2, 7704}, std::tuple{1, 14, 2, 7705},
                                              std::tuple{1, 0, 17, 7705}, std::tuple{1, 0, -1, 7705}}) {
        ClearError();
        SetVertexShaderDeclaration(4, element, usage, type);
        EXPECT_EQ(Error(), code) << element << " " << usage << " " << type;
    }
    ClearError();
    // A never-loaded slot cannot be attached; a shader without a declaration is made, then 7703.
    SetObjectVertexShader(1, 5);
    EXPECT_EQ(Error(), 7708);
    ClearError();
    std::string shader = Write("plain.vsh", "vs.1.1\ndcl_position v0\nmov oPos, v0\n");
    LoadVertexShader(5, shader.c_str());
    EXPECT_EQ(Error(), 7703);
    EXPECT_EQ(VertexShaderExist(5), 1);
    ClearError();
    LoadVertexShader(5, Path("missing.vsh").c_str());
    EXPECT_EQ(Error(), 7707);
    EXPECT_EQ(VertexShaderExist(5), 0);
    ClearError();

    // Detached from one object, the slot still serves another; a deleted pixel slot's shader
    // lives on in the meshes that hold it.
    Declare(6);
    LoadVertexShader(6, shader.c_str());
    MakeObjectPlane(2, 20, 20);
    SetObjectVertexShader(1, 6);
    SetObjectVertexShader(2, 6);
    SetObjectVertexShaderOff(1);
    EXPECT_EQ(MeshOf(1).shaders, nullptr);
    ASSERT_NE(MeshOf(2).shaders, nullptr);
    EXPECT_NE(MeshOf(2).shaders->vertex.get(), nullptr);
    LoadPixelShader(7, Write("red.psh", "ps.1.1\ndef c0, 1, 0, 0, 1\nmov r0, c0\n").c_str());
    SetObjectVertexShaderOff(2);
    HideObject(1);
    SetObjectPixelShader(2, 7);
    DeletePixelShader(7);
    EXPECT_EQ(PixelShaderExist(7), 0);
    EXPECT_EQ(At(DrawFrame(), 320, 240), 0xFF0000u);
    EXPECT_EQ(Error(), 0);
    // A mesh shorter than the declaration reads is left out.
    MakeVertexShaderDeclaration(8, 4);
    SetVertexShaderDeclaration(8, 1, kPosition, kFloat3);
    SetVertexShaderDeclaration(8, 2, kNormal, kFloat3);
    SetVertexShaderDeclaration(8, 3, kTexCoord, kFloat2);
    SetVertexShaderDeclaration(8, 4, kTexCoord, 3);  // a float4 past the plane's 32 bytes
    LoadVertexShader(8, shader.c_str());
    SetObjectVertexShader(2, 8);
    EXPECT_TRUE(MeshOf(2).shaders == nullptr || MeshOf(2).shaders->vertexSlot != 8);
}

}  // namespace
