// Animation from hand-made object files: tracks that move limbs by their slopes, the player's
// looping, speed and blending, once per frame however many cameras draw, skinned and keyframed
// vertices.
#include <cmath>

#include "object_fixture.h"
#include "quillon/camera.h"

namespace {

using namespace quillon;
using objects::Frame;
using objects::Vec3;

// A root frame with one child limb, "arm", whose track has two position keys.
std::unique_ptr<objects::Object> ArmWithTrack(std::array<float, 3> slope) {
    auto object = std::make_unique<objects::Object>();
    object->rootFrame = std::make_unique<Frame>();
    object->rootFrame->name = "root";
    object->rootFrame->child = std::make_unique<Frame>();
    object->rootFrame->child->name = "arm";
    object->animationSet = std::make_unique<objects::AnimationSet>();
    object->animationSet->name = "swing";
    object->animationSet->length = 10;
    auto track = std::make_unique<objects::Track>();
    track->name = "arm";
    track->positionKeys = {{0, {0, 0, 0}, slope}, {10, {5, 0, 0}, {0, 0, 0}}};
    object->animationSet->tracks = std::move(track);
    return object;
}

class ObjectAnimationTest : public ObjectTest {
protected:
    void LoadArm(std::array<float, 3> slope = {2, 0, 0}) {
        std::unique_ptr<objects::Object> arm = ArmWithTrack(slope);
        LoadObject(WriteObjectFile("arm.qob", *arm).c_str(), 1);
        ASSERT_EQ(Error(), 0);
    }
    float ArmX() { return Object(1).frameList.at(1)->combinedMatrix[12]; }
};

TEST_F(ObjectAnimationTest, APositionTrackMovesItsLimbByTheSlope) {
    LoadArm();
    EXPECT_EQ(GetObjectTotalFrames(1), 10.0f);
    PlayObject(1);
    for (int frame = 1; frame <= 3; ++frame) {
        DrawFrame();
        EXPECT_EQ(GetObjectFrame(1), static_cast<float>(frame));
        EXPECT_EQ(ArmX(), 2.0f * static_cast<float>(frame));  // the slope, not the line to the next key
    }
    PositionObject(1, 100, 0, 0);
    DrawFrame();
    EXPECT_EQ(ArmX(), 108.0f);  // the limb goes with the object
}

TEST_F(ObjectAnimationTest, PlayingStopsLoopingWrapsAndSpeedScales) {
    LoadArm();
    PlayObject(1, 8);
    DrawFrame();
    DrawFrame();
    EXPECT_EQ(GetObjectFrame(1), 10.0f);
    EXPECT_EQ(GetObjectPlaying(1), 0);
    LoopObject(1);
    for (int i = 0; i < 9; ++i) DrawFrame();
    EXPECT_EQ(GetObjectFrame(1), 9.0f);
    DrawFrame();
    EXPECT_EQ(GetObjectFrame(1), 0.0f);
    EXPECT_EQ(GetObjectLooping(1), 1);
    SetObjectSpeed(1, 50);
    EXPECT_EQ(GetObjectSpeed(1), 50.0f);
    DrawFrame();
    DrawFrame();
    EXPECT_EQ(GetObjectFrame(1), 1.0f);
    StopObject(1);
    DrawFrame();
    EXPECT_EQ(GetObjectFrame(1), 1.0f);
    // A second camera draws the objects again, but they step once per frame.
    MakeCamera(1);
    SetCurrentCamera(0);
    SetObjectSpeed(1, 100);
    LoopObject(1, 2, 8);
    EXPECT_EQ(GetObjectFrame(1), 2.0f);  // put back inside the loop
    DrawFrame();
    DrawFrame();
    EXPECT_EQ(GetObjectFrame(1), 4.0f);
    DeleteCamera(1);
}

TEST_F(ObjectAnimationTest, InterpolationBlendsTowardsASetFrame) {
    LoadArm({0.5f, 0, 0});
    SetObjectFrame(1, 0);
    DrawFrame();
    EXPECT_EQ(ArmX(), 0.0f);
    SetObjectInterpolation(1, 50);
    SetObjectFrame(1, 10);
    DrawFrame();
    EXPECT_EQ(ArmX(), 2.5f);  // halfway from the pose at 0 to the pose at 10 (key 10: 5)
    EXPECT_EQ(GetObjectFrame(1), 0.0f);
    DrawFrame();
    EXPECT_EQ(ArmX(), 5.0f);
    EXPECT_EQ(GetObjectFrame(1), 10.0f);
    // At 100 percent a set frame is taken at once.
    SetObjectInterpolation(1, 100);
    SetObjectFrame(1, 4);
    DrawFrame();
    EXPECT_EQ(ArmX(), 2.0f);
}

// Four points up the y axis; "lower" moves the first two, "upper" (2 up, turning about z)
// the other two.
std::unique_ptr<objects::Object> TwoBoneStrip() {
    auto object = std::make_unique<objects::Object>();
    object->rootFrame = std::make_unique<Frame>();
    Frame& root = *object->rootFrame;
    root.name = "root";
    root.mesh = std::make_unique<objects::Mesh>();
    objects::Mesh& mesh = *root.mesh;
    mesh.fvf = 0x002;
    mesh.vertexStride = 12;
    mesh.vertexCount = 4;
    const float points[12] = {0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0};
    mesh.vertexData.resize(sizeof points);
    std::memcpy(mesh.vertexData.data(), points, sizeof points);
    mesh.primitiveType = 1;
    mesh.drawVertexCount = 4;
    mesh.drawPrimitiveCount = 4;
    objects::Bone lower, upper;
    lower.name = "lower";
    lower.vertexIndices = {0, 1};
    lower.weights = {1, 1};
    upper.name = "upper";
    upper.vertexIndices = {2, 3};
    upper.weights = {1, 1};
    upper.offsetMatrix[13] = -2;  // into the bone's own space
    mesh.bones = {lower, upper};
    root.child = std::make_unique<Frame>();
    root.child->name = "lower";
    root.child->child = std::make_unique<Frame>();
    root.child->child->name = "upper";
    root.child->child->restMatrix[13] = 2;
    object->animationSet = std::make_unique<objects::AnimationSet>();
    object->animationSet->length = 10;
    auto track = std::make_unique<objects::Track>();
    track->name = "upper";
    const float half = std::sqrt(0.5f);
    track->rotationKeys = {{0, {0, 0, 0, 1}}, {10, {0, 0, half, half}}};  // a quarter turn about z
    object->animationSet->tracks = std::move(track);
    return object;
}

TEST_F(ObjectAnimationTest, ATwoBoneSkinnedMeshBends) {
    std::unique_ptr<objects::Object> strip = TwoBoneStrip();
    LoadObject(WriteObjectFile("strip.qob", *strip).c_str(), 1);
    ASSERT_EQ(Error(), 0);
    SetObjectFrame(1, 10);
    DrawFrame();
    const objects::Mesh& mesh = MeshOf(1);
    auto near = [](Vec3 a, Vec3 b) { return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f; };
    EXPECT_TRUE(near(VertexPart(mesh, 0, 0), {0, 0, 0}));
    EXPECT_TRUE(near(VertexPart(mesh, 1, 0), {0, 1, 0}));
    EXPECT_TRUE(near(VertexPart(mesh, 2, 0), {0, 2, 0}));   // on the joint
    EXPECT_TRUE(near(VertexPart(mesh, 3, 0), {-1, 2, 0}));  // turned a quarter about it
    // Saved, the mesh is at rest again.
    SaveObject(Path("bent.qob").c_str(), 1);
    std::ifstream in(Path("bent.qob"), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto saved = objects::ParseObject(bytes.data(), bytes.size());
    ASSERT_TRUE(saved && saved->rootFrame->mesh);
    EXPECT_EQ(saved->rootFrame->mesh->vertexData, strip->rootFrame->mesh->vertexData);
    SetObjectFrame(1, 0);
    DrawFrame();
    EXPECT_TRUE(near(VertexPart(MeshOf(1), 3, 0), {0, 3, 0}));
}

TEST_F(ObjectAnimationTest, AKeyframeMeshTakesItsFramesVertices) {
    auto object = std::make_unique<objects::Object>();
    object->rootFrame = std::make_unique<Frame>();
    object->rootFrame->name = "blob";
    auto makeMesh = [](float x) {
        auto mesh = std::make_unique<objects::Mesh>();
        mesh->fvf = 0x002;
        mesh->vertexStride = 12;
        mesh->vertexCount = 1;
        mesh->vertexData.resize(12);
        const float p[3] = {x, 0, 0};
        std::memcpy(mesh->vertexData.data(), p, 12);
        mesh->primitiveType = 1;
        mesh->drawVertexCount = 1;
        mesh->drawPrimitiveCount = 1;
        return mesh;
    };
    object->rootFrame->mesh = makeMesh(0);
    for (float x : {0.0f, 4.0f, 10.0f}) {
        auto keyframe = std::make_unique<Frame>();
        keyframe->mesh = makeMesh(x);
        object->rootFrame->mesh->keyframeFrames.push_back(std::move(keyframe));
    }
    LoadObject(WriteObjectFile("blob.qob", *object).c_str(), 1);
    ASSERT_EQ(Error(), 0);
    EXPECT_EQ(GetObjectTotalFrames(1), 3.0f);
    SetObjectFrame(1, 1);
    DrawFrame();
    EXPECT_EQ(VertexPart(MeshOf(1), 0, 0).x, 4.0f);
    SetObjectFrame(1, 1.5f);
    DrawFrame();
    EXPECT_EQ(VertexPart(MeshOf(1), 0, 0).x, 7.0f);
}

TEST_F(ObjectAnimationTest, AnimationDataThatPointsNowhereChangesNothingOutside) {
    std::unique_ptr<objects::Object> strip = TwoBoneStrip();
    objects::Mesh& mesh = *strip->rootFrame->mesh;
    mesh.bones[1].vertexIndices = {3, 1000000};  // a vertex the mesh does not have
    mesh.bones[1].weights = {1, 1};
    mesh.bones[0].name = "no such frame";
    strip->animationSet->tracks->next = std::make_unique<objects::Track>();
    strip->animationSet->tracks->next->name = "nowhere";
    strip->animationSet->tracks->next->positionKeys = {{0, {1, 1, 1}, {0, 0, 0}}};
    // A keyframe mesh of another vertex size is passed over.
    auto odd = std::make_unique<Frame>();
    odd->mesh = std::make_unique<objects::Mesh>();
    odd->mesh->fvf = 0x012;
    odd->mesh->vertexStride = 24;
    odd->mesh->vertexCount = 1;
    odd->mesh->vertexData.assign(24, 0);
    mesh.keyframeFrames.push_back(std::move(odd));
    mesh.keyframeFrames.push_back(std::make_unique<Frame>());
    LoadObject(WriteObjectFile("odd.qob", *strip).c_str(), 1);
    ASSERT_EQ(Error(), 0);
    SetObjectFrame(1, 10);
    DrawFrame();
    EXPECT_NEAR(VertexPart(MeshOf(1), 3, 0).x, -1.0f, 1e-5);  // the one good influence still bends
    EXPECT_EQ(VertexPart(MeshOf(1), 0, 0).y, 0.0f);          // a bone without a frame moves nothing

    // Baked tables whose indices point outside their rows move nothing.
    std::unique_ptr<objects::Object> baked = TwoBoneStrip();
    baked->rootFrame->mesh->bones.clear();
    objects::Track& track = *baked->animationSet->tracks;
    track.bakedAbsent = 0;
    track.bakedIndices = {-5, 99, 0};  // fewer than the vertices, and two outside the row
    track.bakedColumns = 1;
    objects::Matrix16 lift = objects::kIdentity;
    lift[13] = 10;
    track.bakedRows = {{objects::kIdentity}, {lift}};
    LoadObject(WriteObjectFile("baked.qob", *baked).c_str(), 2);
    ASSERT_EQ(Error(), 0);
    EXPECT_EQ(GetObjectTotalFrames(2), 1.0f);
    SetObjectFrame(2, 1);
    DrawFrame();
    EXPECT_EQ(VertexPart(MeshOf(2), 0, 0).y, 0.0f);
    EXPECT_EQ(VertexPart(MeshOf(2), 1, 0).y, 1.0f);
    EXPECT_EQ(VertexPart(MeshOf(2), 2, 0).y, 12.0f);  // index 0 of row 1: lifted by 10
    EXPECT_EQ(VertexPart(MeshOf(2), 3, 0).y, 3.0f);
}

}  // namespace
