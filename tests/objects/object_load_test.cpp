// Loading objects with their textures: the four names tried for each texture, the six texture
// modes, and hostile names from a file.
#include <unistd.h>

#include "images/image_module.h"
#include "object_fixture.h"
#include "platform/gfx/gfx_constants.h"
#include "platform/gfxutil/pictures.h"

namespace {

using namespace quillon;
namespace gfx = platform::gfx;
namespace gfxutil = platform::gfxutil;

class ObjectLoadTest : public ObjectTest {
protected:
    // A grey 2 x 2 picture under the test's folder.
    void WriteGrey(const std::string& name, gfxutil::FileKind kind) {
        WritePicture(name, 2, 2, std::vector<std::uint32_t>(4, 0xFF808080u), kind);
    }

    // A model of one limb per texture name, each a cube whose material is red with a dark
    // ambient and whose first stage selects the diffuse colour.
    std::string WriteModel(const std::vector<std::string>& names) {
        MakeObjectCube(99, 1);
        objects::Object model;
        std::unique_ptr<objects::Frame>* slot = &model.rootFrame;
        for (const std::string& name : names) {
            *slot = std::make_unique<objects::Frame>();
            (*slot)->mesh = objects::CopyMesh(MeshOf(99));
            objects::Mesh& mesh = *(*slot)->mesh;
            mesh.textures.assign(1, objects::TextureEntry{});
            mesh.textures[0].name = name;
            mesh.textures[0].colourOp = gfx::kTopSelectArg1;
            mesh.textures[0].colourArg1 = gfx::kTaDiffuse;
            mesh.textures[0].colourArg2 = gfx::kTaCurrent;
            mesh.material = {1, 0, 0, 1, 0.2f, 0.2f, 0.2f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            slot = &(*slot)->sibling;
        }
        DeleteObject(99);
        return WriteObjectFile("model/model.qob", model);
    }
};

TEST_F(ObjectLoadTest, EachTextureIsFoundByOneOfFourNames) {
    std::filesystem::create_directories(Path("model"));
    std::filesystem::create_directories(Path("work"));
    WriteGrey("model/a.bmp", gfxutil::FileKind::kBmp);        // the folder and the bare name
    WriteGrey("model/b.dds", gfxutil::FileKind::kDds);        // the same with ".dds"
    WriteGrey("elsewhere/c.bmp", gfxutil::FileKind::kBmp);    // the name as stored
    WriteGrey("work/d.bmp", gfxutil::FileKind::kBmp);         // the bare name, from here
    std::string model = WriteModel({"textures\\a.bmp", "b.png", Path("elsewhere/c.bmp"), "sub\\d.bmp"});
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(Path("work").c_str()), 0);
    LoadObject(model.c_str(), 1);
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(Error(), 0);
    ASSERT_EQ(Object(1).meshList.size(), 4u);
    const char* expected[] = {"model/a.bmp", "model/b.dds", "elsewhere/c.bmp", "d.bmp"};
    for (std::size_t i = 0; i < 4; ++i) {
        const objects::TextureEntry& entry = MeshOf(1, i).textures.at(0);
        EXPECT_NE(entry.image, 0) << expected[i];
        EXPECT_NE(images::GetImageTexture(entry.image), nullptr) << expected[i];
        std::string file = images::ImageFileName(entry.image);
        EXPECT_EQ(file.substr(file.size() - std::string(expected[i]).size()), expected[i]);
    }
}

TEST_F(ObjectLoadTest, TextureModesCombineFoundTexturesWithTheModel) {
    WriteGrey("model/a.bmp", gfxutil::FileKind::kBmp);
    std::string model = WriteModel({"a.bmp"});
    struct Expected {
        std::int32_t mode;
        std::int32_t colourOp, colourArg1;
        float diffuseGreen, ambientRed;  // white diffuse has green 1; a copied ambient follows the diffuse
    };
    const Expected table[] = {
        {0, gfx::kTopModulate, gfx::kTaTexture, 1, 1},      {1, gfx::kTopModulate, gfx::kTaTexture, 1, 1},
        {2, gfx::kTopSelectArg1, gfx::kTaDiffuse, 0, 0.2f}, {3, gfx::kTopSelectArg1, gfx::kTaTexture, 0, 0.2f},
        {4, gfx::kTopModulate, gfx::kTaTexture, 0, 0.2f},   {5, gfx::kTopModulate, gfx::kTaTexture, 1, 1},
    };
    for (const Expected& e : table) {
        std::int32_t object = 10 + e.mode;
        LoadObject(model.c_str(), object, e.mode);
        ASSERT_EQ(Error(), 0);
        const objects::Mesh& mesh = MeshOf(object);
        EXPECT_EQ(mesh.textures[0].colourOp, e.colourOp) << "mode " << e.mode;
        EXPECT_EQ(mesh.textures[0].colourArg1, e.colourArg1) << "mode " << e.mode;
        EXPECT_EQ(mesh.material[1], e.diffuseGreen) << "mode " << e.mode;
        EXPECT_EQ(mesh.material[4], e.ambientRed) << "mode " << e.mode;
        if (e.mode == 4) EXPECT_EQ(mesh.textures[0].colourArg2, gfx::kTaDiffuse);
    }
    // Every object found the one loaded image.
    EXPECT_EQ(MeshOf(10).textures[0].image, MeshOf(15).textures[0].image);
}

TEST_F(ObjectLoadTest, HostileTextureNamesFindNothingAndHarmNothing) {
    std::string model = WriteModel({"", std::string(300, 'x'), "..", "\\", "/", "/etc/passwd", "ab", ".dds"});
    LoadObject(model.c_str(), 1);
    ASSERT_EQ(Error(), 0);
    for (objects::Mesh* mesh : Object(1).meshList) {
        EXPECT_EQ(mesh->textures[0].image, 0);
    }
}

}  // namespace
