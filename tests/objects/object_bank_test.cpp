// The object bank: primitives vertex by vertex (live and as saved), the automatic camera, the
// transform commands, bank growth and deletion, clones and instances, and the errors.
#include <malloc.h>

#include <cmath>

#include "camera/camera_module.h"
#include "object_fixture.h"
#include "objects/mesh_exchange.h"
#include "platform/gfx/gfx_constants.h"
#include "platform/gfxutil/maths.h"

namespace {

using namespace quillon;
using objects::Mesh;
using objects::Vec3;
namespace gfx = platform::gfx;

// A byte offset into a vertex: the position is three floats of 4 bytes each, so the normal starts
// at 12.
constexpr int kNormal = 12;  // the normal follows the position in every primitive's format

// Compares two vectors axis by axis without stopping at the first miss, so one failure shows all
// the axes that differ. EXPECT_NEAR accepts a difference equal to the tolerance, so a tolerance of
// 0 asks for exact values.
void ExpectNear(Vec3 actual, Vec3 expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Each primitive goes through the same table check, live and then saved and parsed again; after
// the loop, single vertices and indices are checked by hand. The object numbers 1 to 8 tie the
// calls below to the table and to the later MeshOf calls.
TEST_F(ObjectTest, PrimitivesHaveTheirExactGeometryLiveAndSaved) {
    MakeObjectSphere(1, 2);
    MakeObjectCube(2, 10);
    MakeObjectCylinder(3, 2);
    MakeObjectCone(4, 2);
    MakeObjectPyramid(5, 2);
    MakeObjectPlane(6, 4.0f, 2.0f);
    MakeObjectTriangle(7, 0, 0, 0, 1, 0, 0, 1, 1, 0);
    MakeObjectEmpty(8, 274, 30, 6);
    ASSERT_EQ(Error(), 0);
    struct Expected {
        std::int32_t object;
        const char* frame;
        std::uint32_t fvf;
        std::int32_t vertices, indices, type, primitives, collisionType;
    };
    // The primitive counts follow from the others. A strip gives two triangles fewer than its
    // indices, or than its vertices when it has none: 312 gives 310 and 62 gives 60. A list gives
    // one triangle for three: 36 gives 12, 33 gives 11, and the plane's 6 bare vertices give 2.
    const Expected table[] = {
        {1, "sphere", 274, 169, 312, gfx::kTriangleStrip, 310, 1}, {2, "box", 274, 24, 36, gfx::kTriangleList, 12, 2},
        {3, "cylinder", 274, 62, 0, gfx::kTriangleStrip, 60, 2},  {4, "cone", 274, 23, 33, gfx::kTriangleList, 11, 2},
        {5, "pyramid", 338, 24, 36, gfx::kTriangleList, 12, 2},   {6, "plane", 274, 6, 0, gfx::kTriangleList, 2, 2},
        {7, "triangle", 274, 3, 0, gfx::kTriangleList, 1, 2},     {8, "mesh", 274, 30, 6, gfx::kTriangleList, 2, 2},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.frame);
        objects::ObjectRecord& r = Object(e.object);
        // Fatal on purpose: the next line takes meshList[0], which must exist.
        ASSERT_EQ(r.meshList.size(), 1u);
        const Mesh& m = *r.meshList[0];
        EXPECT_EQ(r.frameList[0]->name, e.frame);
        EXPECT_EQ(m.fvf, e.fvf);
        EXPECT_EQ(m.vertexCount, e.vertices);
        EXPECT_EQ(m.indexCount, e.indices);
        EXPECT_EQ(m.primitiveType, e.type);
        EXPECT_EQ(m.drawPrimitiveCount, e.primitives);
        EXPECT_EQ(m.drawVertexCount, e.vertices);
        EXPECT_EQ(r.collisionType, e.collisionType);
        // Untextured: the first stage passes the diffuse colour through.
        ASSERT_EQ(m.textures.size(), 1u);
        EXPECT_EQ(m.textures[0].colourOp, gfx::kTopSelectArg1);
        EXPECT_EQ(m.textures[0].colourArg1, gfx::kTaDiffuse);
        // A saved file holds the same vertices and indices.
        std::string file = Path(std::string(e.frame) + ".qob");
        // The frame names in the table all differ, so each save has a path of its own; saving over
        // an existing file would raise error 106.
        SaveObject(file.c_str(), e.object);
        ASSERT_EQ(Error(), 0);
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // Parsing the bytes directly compares what the file holds, without loading a second object
        // into the bank.
        std::unique_ptr<objects::Object> saved = objects::ParseObject(bytes.data(), bytes.size());
        ASSERT_TRUE(saved && saved->rootFrame && saved->rootFrame->mesh);
        EXPECT_EQ(saved->rootFrame->mesh->vertexData, m.vertexData);
        EXPECT_EQ(saved->rootFrame->mesh->indexData, m.indexData);
    }

    // Size 2 is the diameter, so the poles lie at y 1 and y -1. The 169 vertices are 13 rows of
    // 13, which makes 168 the last one.
    const Mesh& sphere = MeshOf(1);
    ExpectNear(VertexPart(sphere, 0, 0), {0, 1, 0}, 0, "sphere vertex 0 at the top");
    ExpectNear(VertexPart(sphere, 168, 0), {0, -1, 0}, 1e-6f, "sphere's last vertex at the bottom");
    EXPECT_EQ(sphere.indexData[0], 0);
    // The strip steps between neighbouring rows: after vertex 0 comes vertex 13, the first of the
    // next row.
    EXPECT_EQ(sphere.indexData[1], 13);

    // Size 10 is the whole edge, centred on the origin, so the bounds run from -5 to 5 on each
    // axis.
    objects::ObjectRecord& cube = Object(2);
    ExpectNear(cube.boundsMin, {-5, -5, -5}, 0, "cube min");
    ExpectNear(cube.boundsMax, {5, 5, 5}, 0, "cube max");
    EXPECT_NEAR(GetObjectSizeX(2), 10, 0);
    ExpectNear(VertexPart(MeshOf(2), 0, 0), {-5, 5, -5}, 0, "front face's first corner");
    ExpectNear(VertexPart(MeshOf(2), 0, kNormal), {0, 0, -1}, 0, "front face's normal");
    // Two triangles that share the diagonal from corner 0 to corner 2. Six faces of 4 vertices and
    // 6 indices make the 24 and 36 in the table.
    const std::vector<std::uint16_t> firstFace{0, 1, 2, 2, 3, 0};
    EXPECT_EQ(std::vector<std::uint16_t>(MeshOf(2).indexData.begin(), MeshOf(2).indexData.begin() + 6), firstFace);

    // Vertices come in pairs, top then bottom, 31 pairs in all. The last pair, 60 and 61, lies on
    // the first and closes the side, which leaves 30 separate columns.
    const Mesh& cylinder = MeshOf(3);
    ExpectNear(VertexPart(cylinder, 0, 0), {0, 1, 1}, 0, "cylinder's first top vertex");
    ExpectNear(VertexPart(cylinder, 1, 0), {0, -1, 1}, 0, "cylinder's first bottom vertex");
    ExpectNear(VertexPart(cylinder, 60, 0), VertexPart(cylinder, 0, 0), 1e-6f, "last column repeats the first");
    ExpectNear(VertexPart(cylinder, 61, 0), VertexPart(cylinder, 1, 0), 1e-6f, "last column repeats the first");

    const Mesh& cone = MeshOf(4);
    ExpectNear(VertexPart(cone, 0, 0), {0, 1, 0}, 0, "cone apex");
    EXPECT_NEAR(VertexPart(cone, 0, kNormal).y, 0.2831f, 1e-4);
    // The last triangle ends on index 22, the last of the cone's 23 vertices.
    EXPECT_EQ(std::vector<std::uint16_t>(cone.indexData.end() - 3, cone.indexData.end()),
              (std::vector<std::uint16_t>{20, 21, 22}));

    const Mesh& pyramid = MeshOf(5);
    // Pyramid vertices are 36 bytes, not the cube's 32: a 4-byte colour sits at byte 24, after
    // position and normal. The counts are those of the box, 24 and 36, with all corners above y 0
    // drawn together into the apex.
    for (std::int32_t v = 0; v < 24; ++v) {
        std::uint32_t colour;
        // Copied out with memcpy because the data is a plain byte array, which must not be read
        // through an integer pointer.
        std::memcpy(&colour, &pyramid.vertexData[static_cast<std::size_t>(v) * 36 + 24], 4);
        EXPECT_EQ(colour, 0xFFFFFFFFu) << "vertex " << v;
        Vec3 p = VertexPart(pyramid, static_cast<std::size_t>(v), 0);
        if (p.y > 0) ExpectNear(p, {0, 1, 0}, 0, "every top corner is the apex");
    }

    // A new plane already has a turn of 180 degrees about y. The two flat shapes are made with
    // culling off, the closed cube with it on.
    EXPECT_EQ(GetObjectAngleY(6), 180.0f);
    EXPECT_EQ(MeshOf(6).cull, 0);
    EXPECT_EQ(MeshOf(7).cull, 0);
    EXPECT_EQ(MeshOf(2).cull, 1);
}

// Every failing case uses object number 1. If one of them left an object behind, the existence
// check would catch it, and the next case would meet a taken number instead of its own error.
TEST_F(ObjectTest, ASphereOrEmptyObjectThatCannotBeMadeLeavesNoObject) {
    struct Case {
        const char* what;
        void (*make)();
        std::int32_t error;
    };
    // The limits are on counts: 300 rows of 300 columns need at least 90,000 vertices, while a
    // 16-bit index reaches 65,536. In the last case a position alone takes 12 bytes, so INT32_MAX
    // vertices need over 25 thousand million bytes, a size that would wrap in 32 bits.
    const Case cases[] = {
        {"no rows", [] { MakeObjectSphere(1, 2, 0, 12); }, 7029},
        {"no columns", [] { MakeObjectSphere(1, 2, 12, -3); }, 7029},
        {"more vertices than 16-bit indices reach", [] { MakeObjectSphere(1, 2, 300, 300); }, 7029},
        {"negative vertex count", [] { MakeObjectEmpty(1, 274, -1, 3); }, 7002},
        {"negative index count", [] { MakeObjectEmpty(1, 274, 3, -3); }, 7002},
        {"a format without a position", [] { MakeObjectEmpty(1, 0x10, 3, 3); }, 7002},
        {"indices over 65,537 vertices", [] { MakeObjectEmpty(1, 274, 65537, 3); }, 7002},
        {"more bytes than a vertex buffer holds", [] { MakeObjectEmpty(1, 0x4002 | 0x10 | 0x800, INT32_MAX, 0); }, 7002},
    };
    // The error number stays set until it is cleared, so it is cleared before each case; otherwise
    // an earlier case's error could pass for this one's.
    for (const Case& c : cases) {
        ClearError();
        c.make();
        EXPECT_EQ(Error(), c.error) << c.what;
        EXPECT_EQ(GetObjectExist(1), 0) << c.what;
    }
    ClearError();
    MakeObjectEmpty(1, 274, 65536, 3);  // the last vertex 16 bits can index
    EXPECT_EQ(Error(), 0);
    MakeObjectEmpty(2, 274, 100000, 0);  // without indices any count will do
    EXPECT_EQ(Error(), 0);
}

// The camera rises to half the object's radius: 10 gives 5, and 0.5 gives 0.25. It stands back
// three radii for the sphere, 30, but the small cube gets 2 and not 1.5. Later objects move it
// again until AutoCamOff.
TEST_F(ObjectTest, TheFirstObjectPlacesTheAutomaticCamera) {
    MakeObjectSphere(1, 20);
    EXPECT_EQ(GetCameraX(), 0.0f);
    EXPECT_EQ(GetCameraY(), 5.0f);
    EXPECT_EQ(GetCameraZ(), -30.0f);
    camera::CameraRecord* camera0 = camera::GetCameraRecord(0);
    ASSERT_NE(camera0, nullptr);
    // Looking at the origin: the look vector points back along the camera's position.
    EXPECT_NEAR(camera0->look[0], 0, 1e-6);
    // The ratio of the two parts gives the direction whatever the length of the look vector: from
    // (0, 5, -30) the origin lies 5 down and 30 ahead.
    EXPECT_NEAR(camera0->look[1] / camera0->look[2], -5.0f / 30.0f, 1e-5);
    EXPECT_EQ(camera0->backdropOn, 1);
    // Hidden, the sphere cannot cover the pixel, so the colour read back is the backdrop's.
    HideObject(1);
    std::vector<std::uint32_t> pixels = DrawFrame();
    EXPECT_EQ(At(pixels, 5, 5), 0x000080u);
    MakeObjectCube(2, 1);  // radius 0.5
    EXPECT_EQ(GetCameraY(), 0.25f);
    EXPECT_EQ(GetCameraZ(), -2.0f);
    AutoCamOff();
    // With the automatic camera still on, a cube this large would have pushed the camera much
    // further back; the unchanged -2 shows that it is off.
    MakeObjectCube(3, 40);
    EXPECT_EQ(GetCameraZ(), -2.0f);
}

// The steps share one object and build on each other's state, so each group first sets the angles
// or the position it depends on.
TEST_F(ObjectTest, TransformEdgeCases) {
    MakeObjectCube(1, 1);
    RotateObject(1, 0, 90, 0);
    ExpectNear(Object(1).look, {1, 0, 0}, 1e-6f, "look after RotateObject 0, 90, 0");

    RotateObject(1, 0, 0, 0);
    TurnObjectRight(1, 90);
    ExpectNear(Object(1).look, {1, 0, 0}, 1e-6f, "look after TurnObjectRight 90");
    EXPECT_EQ(GetObjectAngleY(1), 0.0f);  // the angles lag one free-flight command behind
    // A turn of 0 leaves the direction alone but is one more free-flight command, so the angles
    // catch up with the earlier 90 degrees.
    TurnObjectRight(1, 0);
    EXPECT_NEAR(GetObjectAngleY(1), 90.0f, 1e-4);

    PositionObject(1, 1, 2, 3);
    PointObject(1, 1, 10, 3);  // straight above
    // Looking straight up is -90 degrees about x, answered as 270.
    EXPECT_NEAR(GetObjectAngleX(1), 270.0f, 1e-4);
    EXPECT_EQ(Object(1).freeFlight, 0);
    PointObject(1, 11, 2, 3);  // along +x
    EXPECT_NEAR(GetObjectAngleY(1), 90.0f, 1e-4);
    ExpectNear(Object(1).look, {1, 0, 0}, 1e-6f, "PointObject along +x");

    RotateObject(1, 0, 0, 0);
    PositionObject(1, 0, 0, 0);
    // With all angles at 0, forward is +z, right is +x and up is +y. The previous position is the
    // one before the last move alone: x 2 and z 5 are there, the 3 up is not.
    MoveObject(1, 5);
    MoveObjectRight(1, 2);
    MoveObjectUp(1, 3);
    EXPECT_EQ(GetObjectX(1), 2.0f);
    EXPECT_EQ(GetObjectY(1), 3.0f);
    EXPECT_EQ(GetObjectZ(1), 5.0f);
    ExpectNear(Object(1).previousPosition, {2, 0, 5}, 0, "previous position");

    // Percentages of the original size, one for each axis. The radius takes the largest of the
    // three, here 200 percent, so it doubles.
    ScaleObject(1, 200, 100, 50);
    EXPECT_EQ(GetObjectSizeX(1), 2.0f);
    EXPECT_EQ(GetObjectSizeZ(1), 0.5f);
    EXPECT_NEAR(Object(1).scaledRadius, Object(1).radius * 2, 1e-6);
}

// Fixing the pivot moves the current turn out of the angles, which go back to 0, and keeps it in
// the object's matrix. Later angles are then applied on top of it.
TEST_F(ObjectTest, AFixedPivotComposesWithLaterRotations) {
    namespace maths = platform::gfxutil;
    MakeObjectCube(1, 1);
    RotateObject(1, 0, 90, 0);
    FixObjectPivot(1);
    EXPECT_EQ(GetObjectAngleY(1), 0.0f);
    RotateObject(1, 90, 0, 0);
    // The pivot turns first, then the new angles.
    gfx::Matrix expected = maths::MatrixMultiply(maths::MatrixRotationY(90 * 0.017453292f), maths::MatrixRotationX(90 * 0.017453292f));
    const objects::Matrix16& world = Object(1).worldMatrix;
    // The object's matrix is a flat array of 16 and the expected one has rows and columns: element
    // 6, for example, is row 1, column 2.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(world[static_cast<std::size_t>(i)], expected.m[i / 4][i % 4], 1e-6) << i;
    FixObjectPivot(1);  // a second pivot keeps both turns
    RotateObject(1, 0, 0, 0);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(Object(1).worldMatrix[static_cast<std::size_t>(i)], expected.m[i / 4][i % 4], 1e-6) << i;
}

// While an object is glued, PositionObject sets its offset from the limb, but GetObjectX and
// GetObjectY answer the place in the world: the target's x of 10 and the offset's y of 1.
TEST_F(ObjectTest, AGluedObjectFollowsItsLimb) {
    MakeObjectCube(1, 1);
    MakeObjectCube(2, 1);
    PositionObject(1, 10, 0, 0);
    GlueObjectToLimb(2, 1, 0);
    PositionObject(2, 0, 1, 0);
    EXPECT_EQ(GetObjectX(2), 10.0f);
    EXPECT_EQ(GetObjectY(2), 1.0f);
    PositionObject(1, 20, 0, 0);
    EXPECT_EQ(GetObjectX(2), 20.0f);
    // Turning the target turns the glued object's offset with it, unless mode 1 ignores it.
    RotateObject(1, 0, 0, 90);
    // A quarter turn about z takes the offset (0, 1, 0) to (-1, 0, 0), so x becomes 20 - 1 = 19.
    EXPECT_NEAR(GetObjectX(2), 19.0f, 1e-5);
    GlueObjectToLimb(2, 1, 0, 1);
    EXPECT_NEAR(GetObjectX(2), 20.0f, 1e-5);
    EXPECT_NEAR(GetObjectY(2), 1.0f, 1e-5);
    GlueObjectToLimb(2, 1, 0, 2);  // at the limb itself
    EXPECT_EQ(GetObjectX(2), 20.0f);
    EXPECT_EQ(GetObjectY(2), 0.0f);
    UnglueObject(2);
    PositionObject(1, 0, 0, 0);
    EXPECT_EQ(GetObjectX(2), 20.0f);  // left where the limb held it
    // A glue whose target goes ends at the next frame.
    GlueObjectToLimb(2, 1, 0);
    DeleteObject(1);
    DrawFrame();
    EXPECT_EQ(Object(2).glued, 0);
}

// The bank starts with room for 50, numbers 0 to 49. Number 50 makes it grow by 50 to 100; a
// number far past that makes it grow to the number plus five.
TEST_F(ObjectTest, TheBankGrowsByItsRuleAndStaysSparse) {
    MakeObjectCube(1, 1);
    EXPECT_EQ(objects::ObjectBankCapacity(), 50);
    MakeObjectCube(49, 1);
    EXPECT_EQ(objects::ObjectBankCapacity(), 50);
    MakeObjectCube(50, 1);
    EXPECT_EQ(objects::ObjectBankCapacity(), 100);
    std::size_t before = mallinfo2().uordblks;
    MakeObjectCube(22000000, 1);
    ASSERT_EQ(Error(), 0);
    EXPECT_EQ(objects::ObjectBankCapacity(), 22000005);
    EXPECT_LT(mallinfo2().uordblks - before, 16u << 20);
    EXPECT_EQ(objects::State().creationOrder, (std::vector<std::int32_t>{1, 49, 50, 22000000}));
}

// The first object is already past 50, so the bank goes straight to 1005 and does not pass through
// the usual first size.
TEST_F(ObjectTest, ALargeFirstNumberGrowsTheBankToTheNumberPlusFive) {
    MakeObjectCube(1000, 1);
    EXPECT_EQ(objects::ObjectBankCapacity(), 1005);
}

TEST_F(ObjectTest, DeletingObjects) {
    DeleteObject(5);  // nothing there: no error
    DeleteObject(-3);
    EXPECT_EQ(Error(), 0);
    MakeObjectCube(1, 1);
    InstanceObject(2, 1);
    InstanceObject(3, 1);
    MakeObjectCube(4, 1);
    // Object 4 shares nothing with object 1 and so is the only one to survive.
    DeleteObject(1);
    EXPECT_EQ(GetObjectExist(1), 0);
    EXPECT_EQ(GetObjectExist(2), 0);  // the source took its instances with it
    EXPECT_EQ(GetObjectExist(3), 0);
    EXPECT_EQ(GetObjectExist(4), 1);
    EXPECT_EQ(LiveCreationOrder(), (std::vector<std::int32_t>{4}));

    for (std::int32_t n : {10, 11, 12, 20}) MakeObjectCube(n, 1);
    DeleteObjects(0, 20);  // a 0 bound deletes nothing
    // Bounds the wrong way round delete nothing either, as object 10 shows.
    DeleteObjects(20, 10);
    EXPECT_EQ(GetObjectExist(10), 1);
    // Both bounds are included, and the unused numbers from 13 to 19 are passed over without an
    // error.
    DeleteObjects(11, 20);
    EXPECT_EQ(GetObjectExist(10), 1);
    EXPECT_EQ(GetObjectExist(11) + GetObjectExist(12) + GetObjectExist(20), 0);
    EXPECT_EQ(Error(), 0);
}

// Callbacks that delete objects, this one included, while it is being deleted.
std::vector<std::int32_t> calls;
// Writes object and value into one number, so object 1 with value 3 gives 103. The record comes
// before the deletions to show the order of the calls. If the nested deletion of the same object
// were not ignored, it would call this function again without end.
void DeleteOthers(std::int32_t object, std::int32_t value) {
    calls.push_back(object * 100 + value);
    DeleteObject(object);  // nested: ignored
    DeleteObject(value);
}

// The callbacks of object 1 delete object 3, which is unrelated, and object 4, one of the
// instances that object 1 is about to take with it. The deletion must cope with an instance
// already gone and still remove 5. Two recorded calls mean that each callback ran once.
TEST_F(ObjectTest, DeleteCallbacksMayDeleteObjects) {
    // The list is a global and keeps its content between tests.
    calls.clear();
    MakeObjectCube(1, 1);
    MakeObjectCube(2, 1);
    MakeObjectCube(3, 1);
    InstanceObject(4, 1);
    InstanceObject(5, 1);
    Object(1).callbacks = {{DeleteOthers, 3}, {DeleteOthers, 4}};
    DeleteObject(1);
    EXPECT_EQ(calls, (std::vector<std::int32_t>{103, 104}));
    for (std::int32_t n : {1, 3, 4, 5}) EXPECT_EQ(GetObjectExist(n), 0) << n;
    EXPECT_EQ(GetObjectExist(2), 1);
    EXPECT_EQ(LiveCreationOrder(), (std::vector<std::int32_t>{2}));
}

// A clone has a mesh of its own, equal but at another address, while an instance uses its source's
// mesh and keeps only its own visibility for each limb.
TEST_F(ObjectTest, ClonesOwnTheirMeshesAndInstancesTheirLimbs) {
    MakeObjectCube(1, 2);
    CloneObject(2, 1);
    ASSERT_EQ(Error(), 0);
    EXPECT_EQ(MeshOf(2).vertexData, MeshOf(1).vertexData);
    EXPECT_NE(&MeshOf(2), &MeshOf(1));
    // Blue alone: material[2] becomes 1. Were the material shared, red and green, material[0] and
    // material[1], would drop to 0 in the source too.
    SetObjectDiffuse(2, 0xFF0000FFu);
    EXPECT_EQ(MeshOf(2).material[2], 1.0f);
    EXPECT_EQ(MeshOf(1).material[0], 1.0f);
    EXPECT_EQ(MeshOf(1).material[1], 1.0f);  // the source keeps its white
    CloneObject(3, 1, 1);
    EXPECT_EQ(GetObjectSizeX(3), 2.0f);

    InstanceObject(4, 1);
    CloneObject(5, 4);  // a clone of an instance copies its source
    EXPECT_EQ(MeshOf(5).vertexData, MeshOf(1).vertexData);
    InstanceObject(6, 4);  // no instances of instances
    EXPECT_EQ(GetObjectExist(6), 0);
    EXPECT_EQ(Object(4).limbVisibility, std::vector<std::uint8_t>{255});
    // Hiding a limb of an instance changes the instance's own list; the source's mesh, which it
    // draws from, must stay visible.
    HideLimb(4, 0);
    EXPECT_EQ(Object(4).limbVisibility, std::vector<std::uint8_t>{0});
    EXPECT_EQ(MeshOf(1).visible, 1);
}

// Only object 1 exists here, and object 3 stays free for the commands that would make one. Object
// numbers run from 1 to 22000000, so 0 and 22000001 fall just outside.
TEST_F(ObjectTest, ErrorsOfTheNumberChecks) {
    MakeObjectCube(1, 1);
    struct Case {
        const char* what;
        void (*command)();
        std::int32_t error;
    };
    const Case cases[] = {
        {"object 0", [] { MakeObjectCube(0, 1); }, 7006},
        {"object above the range", [] { PositionObject(22000001, 0, 0, 0); }, 7006},
        {"object taken", [] { MakeObjectSphere(1, 1); }, 7007},
        {"no such object", [] { RotateObject(2, 0, 0, 0); }, 7008},
        {"limb below 0", [] { OffsetLimb(1, -1, 0, 0, 0); }, 7021},
        {"no such limb", [] { HideLimb(1, 1); }, 7023},
        {"removing limb 0", [] { RemoveLimb(1, 0); }, 7021},
        {"linking a limb to itself", [] { LinkLimb(1, 0, 0); }, 7021},
        {"mesh 0", [] { MakeObjectFromMesh(3, 0, 0); }, 7001},
        {"no such mesh", [] { MakeObjectFromMesh(3, 5, 0); }, 7003},
        {"no such file", [] { LoadObject("no-such-file.qob", 3); }, 105},
        {"saving to another extension", [] { SaveObject("cube.txt", 1); }, 7030},
    };
    for (const Case& c : cases) {
        ClearError();
        c.command();
        EXPECT_EQ(Error(), c.error) << c.what;
    }
    ClearError();
    std::string file = Path("cube.qob");
    SaveObject(file.c_str(), 1);
    EXPECT_EQ(Error(), 0);
    SaveObject(file.c_str(), 1);
    EXPECT_EQ(Error(), 106);
    ClearError();
    // The stream is a temporary, so it is closed and its text written out by the end of this
    // statement, before LoadObject reads the file.
    std::ofstream(Path("junk.qob")) << "not an object";
    LoadObject(Path("junk.qob").c_str(), 3);
    EXPECT_EQ(Error(), 7018);
    EXPECT_EQ(GetObjectExist(3), 0);
    // Queries of a missing object answer 0 after their error; the existence query raises none.
    ClearError();
    EXPECT_EQ(GetObjectExist(9), 0);
    EXPECT_EQ(Error(), 0);
    EXPECT_EQ(GetObjectX(9), 0.0f);
    EXPECT_EQ(Error(), 7008);
}

// The cube begins with limb 0 alone. The limb asked for as 5 becomes number 3, the next free one,
// which makes four limbs.
TEST_F(ObjectTest, LimbsAreAddedRemovedAndLinked) {
    MakeObjectCube(1, 1);
    ASSERT_TRUE(ImportMeshOf(1, 1));
    AddLimb(1, 1, 1);
    AddLimb(1, 2, 1);
    AddLimb(1, 5, 1);  // not the next number: still added, with 7026
    EXPECT_EQ(Error(), 7026);
    ClearError();
    EXPECT_EQ(GetLimbExist(1, 3), 1);
    EXPECT_EQ(GetLimbExist(1, 4), 0);
    // The parent comes first and the child second.
    LinkLimb(1, 1, 2);  // limb 2 under limb 1
    ASSERT_EQ(Error(), 0);
    EXPECT_EQ(Object(1).frameList[2]->parent, Object(1).frameList[1]);
    LinkLimb(1, 2, 1);  // under its own child: a cycle
    EXPECT_EQ(Error(), 7023);
    ClearError();
    // Offsets move a limb relative to its parent.
    OffsetLimb(1, 1, 5, 0, 0);
    // The combined matrices are worked out during drawing, so a frame must pass before the offset
    // can be read. Limb 2 has no offset of its own: its 5 comes from limb 1.
    DrawFrame();
    EXPECT_EQ(Object(1).frameList[2]->combinedMatrix[12], 5.0f);
    RemoveLimb(1, 1);  // its child takes its place
    ASSERT_EQ(Error(), 0);
    // Four limbs become three and the numbers close up: the former limb 2 is now limb 1, directly
    // under the root.
    EXPECT_EQ(Object(1).frameList.size(), 3u);
    EXPECT_EQ(Object(1).frameList[1]->parent, Object(1).frameList[0]);
}

TEST_F(ObjectTest, MeshesGoOutExpandedAndComeBackChecked) {
    MakeObjectCube(1, 2);
    // An indexed mesh goes out as a plain triangle list, each index's vertex in turn.
    objects::Mesh& cube = MeshOf(1);
    std::vector<std::uint8_t> expanded;
    for (std::uint16_t index : cube.indexData) {
        // Copies the 32 bytes of the vertex that this index names, so shared corners are repeated
        // and 24 vertices become 36.
        expanded.insert(expanded.end(), cube.vertexData.begin() + index * 32, cube.vertexData.begin() + (index + 1) * 32);
    }
    // The bank gets a copy, so object 1 keeps its own mesh.
    objects::StoreMesh(7, objects::CopyMesh(cube));
    objects::MeshExport out;
    ASSERT_TRUE(objects::ExportMesh(7, &out));
    EXPECT_EQ(out.vertexCount, 36u);
    EXPECT_EQ(out.vertices, expanded);
    ASSERT_TRUE(objects::ImportMesh(3, 274, 32, out.vertices.data(), out.vertices.size(), 36));
    // Storing mesh 7 grew the mesh bank to the number plus five, 12, and mesh 3 fits into that.
    EXPECT_EQ(objects::MeshBankCapacity(), 12);
    MakeObjectFromMesh(2, 3, 0);
    EXPECT_EQ(MeshOf(2).drawPrimitiveCount, 12);
    EXPECT_EQ(GetObjectSizeY(2), 2.0f);
    // A vertex size the format does not give, or too few bytes, keep no mesh.
    EXPECT_FALSE(objects::ImportMesh(3, 274, 36, expanded.data(), expanded.size(), 36));
    // The failed import has also removed the good mesh stored under 3 before.
    EXPECT_FALSE(objects::ExportMesh(3, &out));
    EXPECT_FALSE(objects::ImportMesh(4, 274, 32, expanded.data(), 100, 36));
    // This count needs far more than the 1152 bytes given, and would turn into -1 if it were held
    // in a signed 32-bit number.
    EXPECT_FALSE(objects::ImportMesh(4, 274, 32, expanded.data(), expanded.size(), 0xFFFFFFFFu));
}

}  // namespace
