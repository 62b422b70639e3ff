// A started engine on a 640 x 480 display for the object commands, with read-backs of the
// back buffer and of the object module's records.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/core_fixture.h"
#include "camera/camera_module.h"
#include "objects/mesh_exchange.h"
#include "objects/object_format.h"
#include "objects/object_module.h"
#include "platform/gfx/gfx_constants.h"
#include "platform/gfxutil/maths.h"
#include "platform/gfxutil/pictures.h"
#include "quillon/camera.h"
#include "quillon/display.h"
#include "quillon/object.h"

class ObjectTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        if (record().displayWidth != 640 || record().displayHeight != 480) ChangeDisplayMode(640, 480, 32);
        folder_ = std::filesystem::temp_directory_path() /
                  ("quillon-objects-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder_);
        CoreTest::TearDown();
    }

    std::int32_t Error() { return *record().errorHandler; }
    void ClearError() { *record().errorHandler = 0; }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    quillon::objects::ObjectRecord& Object(std::int32_t n) {
        quillon::objects::ObjectRecord* r = quillon::objects::PeekObject(n);
        EXPECT_NE(r, nullptr) << "object " << n;
        static quillon::objects::ObjectRecord none;
        return r ? *r : none;
    }
    quillon::objects::Mesh& MeshOf(std::int32_t n, std::size_t index = 0) { return *Object(n).meshList.at(index); }
    // The creation order without the entries deleted objects leave until the next frame.
    static std::vector<std::int32_t> LiveCreationOrder() {
        std::vector<std::int32_t> live;
        for (std::int32_t n : quillon::objects::State().creationOrder) {
            if (n != 0) live.push_back(n);
        }
        return live;
    }

    // The back buffer after one frame, row by row.
    std::vector<std::uint32_t> DrawFrame() {
        PresentFrame();
        auto* back = static_cast<quillon::platform::gfx::Surface*>(record().backBuffer);
        quillon::platform::gfx::SurfaceDesc desc = back->Desc();
        width_ = static_cast<int>(desc.width);
        quillon::platform::gfx::LockedRect locked;
        EXPECT_EQ(back->Lock(&locked, nullptr, quillon::platform::gfx::kLockReadOnly), quillon::platform::gfx::kOk);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(desc.width) * desc.height);
        for (std::uint32_t y = 0; y < desc.height; ++y) {
            std::memcpy(&pixels[y * desc.width], static_cast<std::uint8_t*>(locked.bits) + y * static_cast<std::uint32_t>(locked.pitch),
                        desc.width * 4);
        }
        back->Unlock();
        return pixels;
    }
    std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y) const {
        return pixels[static_cast<std::size_t>(y * width_ + x)] & 0xFFFFFFu;
    }

    // Camera 0 at (0, 0, -30) looking along +z, the automatic camera off.
    void LookFromFront() {
        AutoCamOff();
        PositionCamera(0, 0, -30);
        RotateCamera(0, 0, 0);
    }

    // Stores an object's first mesh in the mesh bank as a plain triangle list.
    bool ImportMeshOf(std::int32_t mesh, std::int32_t object) {
        const quillon::objects::Mesh& source = MeshOf(object);
        std::vector<std::uint8_t> expanded;
        std::size_t stride = source.vertexStride;
        for (std::uint16_t index : source.indexData) {
            auto at = source.vertexData.begin() + static_cast<std::ptrdiff_t>(index * stride);
            expanded.insert(expanded.end(), at, at + static_cast<std::ptrdiff_t>(stride));
        }
        return quillon::objects::ImportMesh(mesh, source.fvf, static_cast<std::uint32_t>(stride), expanded.data(),
                                            expanded.size(), static_cast<std::uint32_t>(expanded.size() / stride));
    }

    // An unlit object of coloured vertices without indices, drawn as `primitives` of the type.
    struct ColouredVertex {
        float x, y, z;
        std::uint32_t argb;
    };
    quillon::objects::Mesh& ColouredVertices(std::int32_t object, std::uint32_t type, const std::vector<ColouredVertex>& vertices,
                                             std::int32_t primitives) {
        MakeObjectEmpty(object, quillon::platform::gfx::kFvfXyz | quillon::platform::gfx::kFvfDiffuse,
                        static_cast<std::int32_t>(vertices.size()), 0);
        SetObjectLight(object, 0);
        quillon::objects::Mesh& mesh = MeshOf(object);
        mesh.primitiveType = static_cast<std::int32_t>(type);
        mesh.drawPrimitiveCount = primitives;  // an empty mesh counts its primitives by its indices
        static_assert(sizeof(ColouredVertex) == 16, "the layout of the format");
        std::memcpy(mesh.vertexData.data(), vertices.data(), vertices.size() * sizeof(ColouredVertex));
        quillon::objects::MarkVerticesChanged(mesh);
        return mesh;
    }

    // A flat, unlit rectangle facing the camera, its vertices in one colour.
    void Quad(std::int32_t object, float width, float height, std::uint32_t argb, float x = 0, float y = 0, float z = 0) {
        MakeObjectEmpty(object, quillon::platform::gfx::kFvfXyz | quillon::platform::gfx::kFvfDiffuse, 4, 6);
        SetObjectLight(object, 0);
        quillon::objects::Mesh& mesh = MeshOf(object);
        const float corners[4][3] = {{-width / 2, height / 2, 0}, {width / 2, height / 2, 0}, {-width / 2, -height / 2, 0},
                                     {width / 2, -height / 2, 0}};
        for (std::size_t v = 0; v < 4; ++v) {
            std::memcpy(&mesh.vertexData[v * 16], corners[v], 12);
            std::memcpy(&mesh.vertexData[v * 16 + 12], &argb, 4);
        }
        mesh.indexData = {0, 1, 2, 1, 3, 2};  // clockwise on the screen
        quillon::objects::MarkVerticesChanged(mesh);
        quillon::objects::ComputeBounds(Object(object));
        PositionObject(object, x, y, z);
    }
    void Plane(std::int32_t object, float size, std::uint32_t argb, float x = 0, float y = 0, float z = 0) {
        Quad(object, size, size, argb, x, y, z);
    }
    void Recolour(std::int32_t object, std::uint32_t argb) {
        quillon::objects::Mesh& mesh = MeshOf(object);
        for (std::size_t v = 0; v < 4; ++v) std::memcpy(&mesh.vertexData[v * 16 + 12], &argb, 4);
        quillon::objects::MarkVerticesChanged(mesh);
    }

    // Where a world point lands on the screen for camera 0.
    // Whether two colours' red, green and blue differ by at most the tolerance each.
    static bool ColoursNear(std::uint32_t a, std::uint32_t b, int tolerance) {
        for (int shift : {16, 8, 0}) {
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
        }
        return true;
    }

    std::pair<int, int> ScreenOf(float x, float y, float z) {
        const quillon::camera::CameraRecord* cam = quillon::camera::GetCameraRecord(0);
        namespace maths = quillon::platform::gfxutil;
        maths::Vector3 p = maths::Project({x, y, z}, cam->viewport, cam->projection, cam->view, maths::MatrixIdentity());
        return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
    }
    std::uint32_t PixelAt(const std::vector<std::uint32_t>& pixels, float x, float y, float z) {
        auto [column, row] = ScreenOf(x, y, z);
        return At(pixels, column, row);
    }

    // Writes the bytes under the test's folder, making the folders on the way; the full path.
    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::string path = Path(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Writes the records as an object file.
    std::string WriteObjectFile(const std::string& name, quillon::objects::Object& object) {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(quillon::objects::SerialiseObject(object, &bytes));
        return WriteFile(name, bytes);
    }

    // Writes ARGB pixels as a picture file of the kind (DDS in A8R8G8B8).
    std::string WritePicture(const std::string& name, int width, int height, std::vector<std::uint32_t> argb,
                             quillon::platform::gfxutil::FileKind kind = quillon::platform::gfxutil::FileKind::kBmp) {
        namespace gfxutil = quillon::platform::gfxutil;
        gfxutil::Picture picture;
        picture.width = width;
        picture.height = height;
        picture.argb = std::move(argb);
        std::vector<std::uint8_t> bytes;
        bool dds = kind == gfxutil::FileKind::kDds;
        EXPECT_TRUE(gfxutil::EncodePicture(picture, kind, dds ? quillon::platform::gfx::kA8R8G8B8 : 0, &bytes));
        return WriteFile(name, bytes);
    }

    std::filesystem::path folder_;
    int width_ = 640;
};

// Reads a vertex's three floats at a byte offset.
inline quillon::objects::Vec3 VertexPart(const quillon::objects::Mesh& mesh, std::size_t vertex, int offset) {
    return quillon::objects::ReadVec3(&mesh.vertexData[vertex * mesh.vertexStride + static_cast<std::size_t>(offset)]);
}
