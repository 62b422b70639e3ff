// The object format: records built here written and read back byte for byte, the layout details
// of the format, deep trees without recursion, and hostile bytes refused.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "objects/object_format.h"

namespace {

using namespace quillon::objects;

// Puts four bytes together with the lowest first, whatever the host's byte order. There is no
// bounds check here, so the caller must make sure that at + 4 lies within the bytes.
std::uint32_t DwordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Where the first block with the code starts at or after `from`, walking the bytes as blocks:
// a container's payload is itself a run of blocks (lists and their terminators), so every
// header is found where it is and never in data.
void Headers(const std::vector<std::uint8_t>& bytes, std::size_t pos, std::size_t end,
             std::vector<std::pair<std::uint32_t, std::size_t>>* out) {
    // The codes whose payload is walked as blocks. A container left out here hides its inner
    // blocks from Find; a data block put in would have its data taken for headers.
    static const std::uint32_t containers[] = {kBlockRootFrame, kBlockAnimationSet, kFrameMesh, kFrameChild, kFrameSibling,
                                               kMeshBones, kMeshTextures, kMeshSubsets, kSetTracks, kTrackNext};
    // A header is eight bytes, code then length, so a shorter tail ends the walk. A terminator is
    // eight zero bytes: it is recorded as code 0 with length 0, and the walk steps over it by 8.
    while (pos + 8 <= end) {
        std::uint32_t code = DwordAt(bytes, pos), length = DwordAt(bytes, pos + 4);
        out->emplace_back(code, pos);
        if (std::find(std::begin(containers), std::end(containers), code) != std::end(containers)) {
            // The parent is recorded before its contents, which keeps the list in rising file
            // order. The end is clipped to the parent's, so an overlong length can't lead the walk
            // outside it.
            Headers(bytes, pos + 8, std::min(end, pos + 8 + length), out);
        }
        // Steps over the whole payload even after descending into it, so a container's inner
        // blocks are not listed twice.
        pos += 8 + length;
    }
}

// Gives the offset of the block's header, so the length is at + 4 and the payload at + 8. As the
// headers come in file order, the first match is the lowest offset not below `from`; npos means
// there is none.
std::size_t Find(const std::vector<std::uint8_t>& bytes, std::uint32_t code, std::size_t from = 0) {
    std::vector<std::pair<std::uint32_t, std::size_t>> headers;
    // The walk starts at 24, past the opening bytes that hold the count of 8, the magic and the
    // version, since these are not laid out as blocks.
    Headers(bytes, 24, bytes.size(), &headers);
    for (const auto& [c, at] : headers) {
        if (c == code && at >= from) return at;
    }
    return std::string::npos;
}

// Builds one indexed triangle: three vertices of 12 bytes make the 36 bytes of data. With an fvf
// of 0 the declaration is filled to describe the vertices; otherwise it stays at its default,
// because the writer leaves it out when there is an fvf.
std::unique_ptr<Mesh> TriangleMesh(std::uint32_t fvf) {
    auto m = std::make_unique<Mesh>();
    m->fvf = fvf;
    m->vertexStride = 12;
    m->vertexCount = 3;
    m->vertexData.assign(36, 0);
    // Each byte gets its own value, up to 35 * 7 = 245, so a shifted or swapped byte shows in a
    // comparison.
    for (int i = 0; i < 36; ++i) m->vertexData[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    m->indexCount = 3;
    m->indexData = {0, 1, 2};
    m->drawVertexCount = 3;
    m->drawPrimitiveCount = 1;
    if (fvf == 0) {
        for (std::size_t i = 0; i < m->declaration.size(); ++i) m->declaration[i] = static_cast<std::uint8_t>(i);
    }
    return m;
}

// An object using most blocks: two limbs, meshes with and without an fvf, one without
// indices, keyframe frames, bones, textures, subsets, an effect, flags off their defaults, an
// animation set of three tracks with every key kind and a baked table, custom data.
std::unique_ptr<Object> EveryBlockObject() {
    auto object = std::make_unique<Object>();
    object->rootFrame = std::make_unique<Frame>();
    Frame& root = *object->rootFrame;
    root.name = "root";
    root.restMatrix[12] = 5;
    root.offsetPosition = {1, 2, 3};
    root.offsetScale = {2, 2, 2};
    root.offsetRotation = {10, 20, 30};
    root.mesh = TriangleMesh(0);
    Mesh& m = *root.mesh;
    // The two indices pair with the two weights and must stay equal in number; the hostile bytes
    // test breaks that pairing. The second bone has neither, which covers empty lists.
    m.bones.push_back({"bone", {0, 2}, {0.5f, 0.25f}, kIdentity});
    m.bones.push_back({"second", {}, {}, kIdentity});
    TextureEntry t;
    t.name = "texture.png";
    t.stage = 1; t.colourOp = 4; t.colourArg1 = 2; t.colourArg2 = 1; t.addressU = 3; t.addressV = 4;
    t.magFilter = 1; t.minFilter = 1; t.mipFilter = 0; t.coordMode = 12; t.extra1 = 77; t.extra2 = -5;
    m.textures.push_back(t);
    // One primitive from index 0, which the mesh's three indices can hold. The reader refuses a
    // subset that runs past them.
    m.subsets.push_back({"subset.png", DefaultMaterial(), 0, 9, 1});
    m.useSubsets = 1;
    m.useMaterial = 1;
    m.effectFlag = 1;
    m.effectFile = "shiny.fx";
    m.wireframe = 1; m.lighting = 0; m.cull = 0; m.fog = 0; m.ambient = 0; m.transparency = 1; m.ghost = 1;
    m.ghostMode = 4; m.visible = 0; m.keepTransform = 1; m.reserved155 = 42; m.depthBiasFlag = 1;
    m.slopeScaleBias = 0.5f; m.depthBias = -0.25f; m.depthTest = 0; m.depthWrite = 0; m.alphaReference = 1;
    // A keyframe is a whole frame with its own mesh, so here meshes nest inside a mesh.
    for (int k = 0; k < 2; ++k) {
        auto keyframe = std::make_unique<Frame>();
        keyframe->name = "key" + std::to_string(k);
        keyframe->mesh = TriangleMesh(0x002);
        m.keyframeFrames.push_back(std::move(keyframe));
    }
    root.child = std::make_unique<Frame>();
    root.child->name = "arm";
    root.child->mesh = TriangleMesh(0x002);
    // The count and the data are emptied together; the triangle is then drawn straight from its
    // three vertices.
    root.child->mesh->indexCount = 0;
    root.child->mesh->indexData.clear();
    root.child->sibling = std::make_unique<Frame>();
    root.child->sibling->name = "leg";  // no mesh
    object->animationSet = std::make_unique<AnimationSet>();
    object->animationSet->name = "walk";
    object->animationSet->length = 30;
    // Points at the link to fill next, first the set's own and then each track's `next`, so the
    // tracks are chained in the order they are made with no special case for the first.
    std::unique_ptr<Track>* slot = &object->animationSet->tracks;
    for (int i = 0; i < 3; ++i) {
        *slot = std::make_unique<Track>();
        Track& track = **slot;
        track.name = "track" + std::to_string(i);
        track.positionKeys.push_back({static_cast<std::uint32_t>(i), {1, 2, 3}, {4, 5, 6}});
        track.rotationKeys.push_back({7, {0, 0, 0, 1}});
        track.scaleKeys.push_back({8, {1, 1, 1}, {0, 0, 0}});
        track.matrixKeys.push_back({9, kIdentity, kIdentity});
        // Only the middle track has a baked table, so a reader that loses its place after the
        // table would spoil the third track. The column count has to match the width of the rows,
        // here three matrices in each of ten.
        if (i == 1) {
            track.bakedAbsent = 0;
            track.bakedIndices = {0, 1, 2};
            track.bakedColumns = 3;
            track.bakedRows.assign(10, std::vector<Matrix16>(3, kIdentity));
            // One value unlike the identity marks the first matrix, to show that the table's
            // contents come back and not just its size.
            track.bakedRows[0][0][0] = 9.5f;
        }
        slot = &track.next;
    }
    // Five bytes, not a multiple of four, so the length has to be kept exactly and not rounded up.
    object->customData = {1, 2, 3, 4, 5};
    return object;
}

// A failed write is recorded against the test but doesn't stop it; the caller goes on with
// whatever bytes there are.
std::vector<std::uint8_t> Bytes(Object& object) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(SerialiseObject(object, &bytes));
    return bytes;
}

TEST(ObjectFormat, RecordsRoundTripByteForByte) {
    auto object = EveryBlockObject();
    std::vector<std::uint8_t> first = Bytes(*object);
    auto loaded = ParseObject(first.data(), first.size());
    ASSERT_TRUE(loaded);
    // A field left out by the writer would be missing from both byte runs and still compare equal,
    // so the checks below look at values as well.
    EXPECT_EQ(Bytes(*loaded), first);
    // What came back.
    Frame& root = *loaded->rootFrame;
    EXPECT_EQ(root.name, "root");
    // Byte 519 was set to 519 & 255 = 7, so a declaration cut short or wrapped at the wrong place
    // fails here.
    EXPECT_EQ(root.mesh->declaration[519], static_cast<std::uint8_t>(519 & 255));
    EXPECT_EQ(root.mesh->keyframeFrames.size(), 2u);
    EXPECT_EQ(root.mesh->keyframeFrames[1]->name, "key1");
    EXPECT_EQ(root.mesh->textures[0].extra2, -5);
    EXPECT_EQ(root.mesh->effectFile, "shiny.fx");
    EXPECT_EQ(root.child->mesh->indexCount, 0);
    EXPECT_TRUE(root.child->mesh->indexData.empty());
    EXPECT_EQ(root.child->sibling->mesh, nullptr);
    const Track* t = loaded->animationSet->tracks.get();
    for (int i = 0; i < 3; ++i, t = t->next.get()) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->name, "track" + std::to_string(i));
    }
    // After three steps the chain must have ended: no track was added or linked twice.
    EXPECT_EQ(t, nullptr);
    const Track& baked = *loaded->animationSet->tracks->next;
    EXPECT_EQ(baked.bakedRows.size(), 10u);
    EXPECT_EQ(baked.bakedRows[0].size(), 3u);
    EXPECT_EQ(baked.bakedRows[0][0][0], 9.5f);
    EXPECT_EQ(loaded->customData, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
}

TEST(ObjectFormat, LayoutDetails) {
    Object object;
    object.rootFrame = std::make_unique<Frame>();
    std::vector<std::uint8_t> bytes = Bytes(object);
    // A frame without a mesh: block 103 holds only a terminator.
    std::size_t at = Find(bytes, kFrameMesh);
    ASSERT_NE(at, std::string::npos);
    // Eight bytes are a lone terminator: a code and a length, with no payload.
    EXPECT_EQ(DwordAt(bytes, at + 4), 8u);
    EXPECT_EQ(DwordAt(bytes, 0), 8u);
    EXPECT_EQ(std::memcmp(&bytes[4], "MAGICQOB", 8), 0);
    EXPECT_EQ(DwordAt(bytes, 12), kFileVersion);
    // An fvf writes no declaration, an index count of 0 no indices.
    object.rootFrame->mesh = TriangleMesh(0x002);
    object.rootFrame->mesh->indexCount = 0;
    object.rootFrame->mesh->indexData.clear();
    bytes = Bytes(object);
    EXPECT_EQ(Find(bytes, kMeshDeclaration), std::string::npos);
    // The search starts just behind the vertex block, 8 bytes of header and 3 * 12 = 36 of data.
    EXPECT_EQ(Find(bytes, kMeshIndices, Find(bytes, kMeshVertices) + 8 + 36), std::string::npos);
    // The magic in lower case loads.
    std::memcpy(&bytes[4], "magicqob", 8);
    EXPECT_TRUE(ParseObject(bytes.data(), bytes.size()));
}

// Runs work on a thread with a 256 KiB stack.
void OnSmallStack(void (*work)()) {
    // 256 KiB shared among the 100000 levels of the deep trees is under 3 bytes a level, so code
    // that recursed once per frame would overflow.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // The function pointer travels through the thread's void* argument, so `work` can't carry
    // captures. If the thread can't be made, the assertion returns from this helper and the work
    // is not run.
    ASSERT_EQ(pthread_create(&thread, &attributes, [](void* w) -> void* {
        reinterpret_cast<void (*)()>(w)();
        return nullptr;
    }, reinterpret_cast<void*>(work)), 0);
    // Waits for the work to end, so its results are recorded before the caller goes on.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// A subset's indices are counted by the mesh's primitive type.
TEST(ObjectFormat, SubsetsFitTheirIndicesByPrimitiveType) {
    // A strip or fan of n triangles takes n + 2 indices, a triangle list 3n and a line list 2n.
    // With four indices a strip of 2 fits (4) and one of 3 doesn't (5); starting at index 1, a
    // strip of 2 would end at 5 and is refused.
    struct Case {
        const char* what;
        std::int32_t type, indices, start, primitives;
        bool loads;
    } cases[] = {
        {"a strip of two triangles over four indices", 5, 4, 0, 2, true},
        {"a fan of two triangles over four indices", 6, 4, 0, 2, true},
        {"a list of one triangle over three indices", 4, 3, 0, 1, true},
        {"a list of two triangles over four indices", 4, 4, 0, 2, false},
        {"a strip of three triangles over four indices", 5, 4, 0, 3, false},
        {"a strip past the end from its start", 5, 4, 1, 2, false},
        {"a line list of two lines over four indices", 2, 4, 0, 2, true},
    };
    for (const Case& c : cases) {
        Object object;
        object.rootFrame = std::make_unique<Frame>();
        object.rootFrame->mesh = TriangleMesh(0x002);
        Mesh& m = *object.rootFrame->mesh;
        m.vertexCount = 4;
        m.vertexData.assign(48, 0);
        m.primitiveType = c.type;
        m.indexCount = c.indices;
        // Index 0 names a vertex that exists, so the values can't be why a case is refused; only
        // the count matters.
        m.indexData.assign(static_cast<std::size_t>(c.indices), 0);
        // The mesh's own draw is kept to one primitive, which fits in all these cases, leaving the
        // subset alone to decide the result.
        m.drawPrimitiveCount = 1;
        m.subsets.push_back({"", DefaultMaterial(), c.start, 0, c.primitives});
        m.useSubsets = 1;
        std::vector<std::uint8_t> bytes = Bytes(object);
        EXPECT_EQ(ParseObject(bytes.data(), bytes.size()) != nullptr, c.loads) << c.what;
    }
}

TEST(ObjectFormat, DeepTreesWithoutRecursion) {
    // Both objects are also destroyed on the small stack at the end of each pass, so freeing a
    // long chain mustn't recurse either, any more than writing or parsing it.
    OnSmallStack([] {
        for (bool siblings : {true, false}) {
            Object object;
            object.rootFrame = std::make_unique<Frame>();
            Frame* last = object.rootFrame.get();
            for (int i = 0; i < 100000; ++i) {
                // A reference to the owning link itself, so that assigning to it hangs the new
                // frame on the chain; `last` only follows along and owns nothing.
                auto& next = siblings ? last->sibling : last->child;
                next = std::make_unique<Frame>();
                last = next.get();
            }
            std::vector<std::uint8_t> bytes;
            EXPECT_TRUE(SerialiseObject(object, &bytes));
            auto loaded = ParseObject(bytes.data(), bytes.size());
            EXPECT_TRUE(loaded) << "on a small stack";
        }
    });
    // The same trees again on the normal stack, this time writing the loaded tree back and
    // comparing the bytes, so a lost or misplaced frame shows.
    for (bool siblings : {true, false}) {
        Object object;
        object.rootFrame = std::make_unique<Frame>();
        Frame* last = object.rootFrame.get();
        for (int i = 0; i < 100000; ++i) {
            auto& next = siblings ? last->sibling : last->child;
            next = std::make_unique<Frame>();
            last = next.get();
        }
        std::vector<std::uint8_t> bytes = Bytes(object);
        auto loaded = ParseObject(bytes.data(), bytes.size());
        ASSERT_TRUE(loaded) << (siblings ? "siblings" : "children");
        EXPECT_EQ(Bytes(*loaded), bytes);
    }
}

TEST(ObjectFormat, HostileBytesAreRefused) {
    auto object = EveryBlockObject();
    std::vector<std::uint8_t> bytes = Bytes(*object);
    // Every prefix fails or loads; none reads past its end (the sanitizer build checks that).
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // Copied into a vector of exactly this size, so that a read past the end leaves the
        // allocation, where a sanitizer can see it. Cutting the larger buffer short by its size
        // alone would hide such a read.
        std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        auto loaded = ParseObject(prefix.data(), prefix.size());
        (void)loaded;
    }
    // Offset 0 is the block's code, 4 its length and 8 the start of its payload. For example, 1000
    // vertices of 12 bytes would need 12000 bytes where the block holds 36, and code 999 turns the
    // weights into a block of another kind, leaving two indices without weights.
    struct Case {
        const char* what;
        std::uint32_t code;
        std::size_t offset;  // from the block's start
        std::uint32_t value;
    } cases[] = {
        {"a vertex count past the data", kMeshVertexCount, 8, 1000},
        {"an index naming no vertex", kMeshIndices, 8, 9},
        {"an entry count no bytes could hold", kMeshTextureCount, 8, 0x10000000},
        {"a keyframe count no bytes could hold", kMeshKeyframes, 8, 0x7FFFFFFF},
        {"a draw past the indices", kMeshDrawPrimitiveCount, 8, 5},
        {"a container past its parent", kFrameChild, 4, 0xFFFFFF},
        {"a magic count other than 8", 8, 0, 9},
        {"a bone with indices but no weights", kBoneWeights, 0, 999},
        {"baked rows without columns", kTrackBakedColumns, 8, 0},
        {"more baked rows than the block holds", kTrackBakedRowCount, 8, 0x00FFFFFF},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that the one changed value is the only reason to refuse
        // it.
        std::vector<std::uint8_t> broken = bytes;
        // Code 8 stands for the start of the file, where the magic's count lies outside the blocks
        // and Find can't reach it.
        std::size_t at = c.code == 8 ? 0 : Find(broken, c.code, 24);
        ASSERT_NE(at, std::string::npos) << c.what;
        std::uint32_t v = c.value;
        std::memcpy(&broken[at + c.offset], &v, 4);
        EXPECT_FALSE(ParseObject(broken.data(), broken.size())) << c.what;
    }
    // A million nested containers: fails or loads, without exhausting the stack.
    // Each container holds the next and the terminators closing it and every one inside.
    std::vector<std::uint8_t> deep(bytes.begin(), bytes.begin() + 24);
    const std::uint32_t levels = 1000000;
    // Writes the words in the host's byte order, which has to be little-endian to give the layout
    // DwordAt reads.
    auto header = [&](std::uint32_t code, std::uint32_t length) {
        std::uint32_t words[2] = {code, length};
        deep.insert(deep.end(), reinterpret_cast<std::uint8_t*>(words), reinterpret_cast<std::uint8_t*>(words) + 8);
    };
    // The root holds a header for each level and one terminator more than there are levels. With
    // one level that is 8 + 2 * 8 = 24 bytes, which is 1 * 16 + 8.
    header(kBlockRootFrame, levels * 16 + 8);
    // The innermost container holds two terminators, 16 bytes; each one further out adds a header
    // and a terminator, 16 more. The lengths thus agree with the data, and depth is the only
    // unusual thing about it.
    for (std::uint32_t i = 0; i < levels; ++i) header(kFrameChild, (levels - i - 1) * 16 + 16);
    // The terminators are all zero, so growing the vector with zeros writes the whole run of
    // levels + 1 at once.
    deep.resize(deep.size() + 8 * (static_cast<std::size_t>(levels) + 1), 0);
    auto loaded = ParseObject(deep.data(), deep.size());
    (void)loaded;
}

}  // namespace

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "objects/object_files.h"

namespace {

// Gives a test a folder of its own, named after the process so that test programs running side by
// side don't share it, and removes it with its contents afterwards.
class ObjectFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("quillon-objects-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string Path(const std::string& name) { return (folder / name).string(); }
    std::filesystem::path folder;
};

TEST_F(ObjectFiles, SaveAndLoadWithTheirChecks) {
    auto object = EveryBlockObject();
    std::string path = Path("model.qob");
    EXPECT_EQ(SaveObjectFile(path, *object), SaveResult::kSaved);
    // Starts at a value that is not success, so the 0 expected below must have been written by the
    // load.
    std::int32_t error = -1;
    auto loaded = LoadObjectFile(path, &error);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Bytes(*loaded), Bytes(*object));
    // Saving over a file leaves its bytes and its time as they were.
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    Object other;
    EXPECT_EQ(SaveObjectFile(path, other), SaveResult::kExists);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    // The nanoseconds are compared too, since a rewrite within the same second would leave the
    // seconds equal.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // Only object file names, in any case; nothing is written otherwise, and no temporary file
    // is left behind.
    EXPECT_EQ(SaveObjectFile(Path("model.x"), other), SaveResult::kNotObjectFileName);
    EXPECT_FALSE(std::filesystem::exists(Path("model.x")));
    EXPECT_EQ(SaveObjectFile(Path("UPPER.QOB"), other), SaveResult::kSaved);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file();
    // model.qob and UPPER.QOB; a temporary file left by a save, refused or not, would make it
    // three.
    EXPECT_EQ(files, 2u);
    // Loading: a missing file, a format without a converter, bytes that are no object.
    EXPECT_FALSE(LoadObjectFile(Path("missing.qob"), &error));
    EXPECT_EQ(error, 105);
    // The file is made only now, after the check that the refused save had not created it. The
    // unnamed stream closes at the end of the statement, so the load finds the bytes written.
    std::ofstream(Path("model.x")) << "xof 0302txt 0032\n";
    EXPECT_FALSE(LoadObjectFile(Path("model.x"), &error));
    EXPECT_EQ(error, 7018);
    std::ofstream(Path("broken.qob")) << "not an object";
    EXPECT_FALSE(LoadObjectFile(Path("broken.qob"), &error));
    EXPECT_EQ(error, 7018);
}

}  // namespace

namespace {

std::vector<std::uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(QUILLON_FIXTURES) + "/objects/" + name, std::ios::binary);
    // Reads the stream's bytes as they are, skipping no white space; the empty braces are the
    // end-of-stream iterator. A file that can't be opened gives an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Files written by make_objects.py from the format's layout: the reader takes each, and the
// writer gives back the canonical file.
TEST(ObjectFixtures, EveryBlockAndItsVariantsSaveAsTheCanonicalFile) {
    std::vector<std::uint8_t> canonical = Fixture("every_block.qob");
    // A missing or cut fixture stops the test here, before its bytes are parsed and the result is
    // dereferenced.
    ASSERT_GT(canonical.size(), 1000u);
    // Each file is parsed and written again, and must give the bytes of `saved`. Unknown blocks,
    // another version number and a lower-case magic leave no trace in what is written; an overlong
    // name comes back cut.
    struct Case {
        const char* file;
        const char* saved;
    } cases[] = {{"every_block.qob", "every_block.qob"},   {"unknown_blocks.qob", "every_block.qob"},
                 {"version_9999.qob", "every_block.qob"},  {"lower_magic.qob", "every_block.qob"},
                 {"long_name.qob", "long_name_cut.qob"}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = Fixture(c.file);
        auto object = ParseObject(bytes.data(), bytes.size());
        ASSERT_TRUE(object) << c.file;
        EXPECT_EQ(Bytes(*object), Fixture(c.saved)) << c.file;
    }
    auto object = ParseObject(canonical.data(), canonical.size());
    const Mesh& m = *object->rootFrame->mesh;
    EXPECT_EQ(m.keyframeFrames.size(), 2u);
    EXPECT_EQ(m.bones[0].weights[1], 0.25f);
    EXPECT_EQ(m.textures[0].extra2, 12);
    EXPECT_EQ(m.effectFile, "shiny.fx");
    EXPECT_EQ(object->animationSet->tracks->next->bakedRows.size(), 10u);
    EXPECT_EQ(object->animationSet->tracks->next->bakedRows[0][0][0], 0.0f);
    // The marked value sits in the last of ten rows and the last of three columns, and the first
    // matrix starts with 0, so a table read with rows and columns swapped fails.
    EXPECT_EQ(object->animationSet->tracks->next->bakedRows[9][2][0], 9.5f);
    EXPECT_EQ(Fixture("long_name.qob").size() - Fixture("long_name_cut.qob").size(), 45u);
}

// Every single-byte change of the canonical file fails or loads, never reads outside it.
TEST(ObjectFixtures, SingleByteCorruptions) {
    std::vector<std::uint8_t> canonical = Fixture("every_block.qob");
    for (std::size_t at = 0; at < canonical.size(); ++at) {
        // Zero and one make counts and lengths too small, 0x7F and 0xFF make them huge: in the top
        // byte of a dword, 0x7F gives at least 0x7F000000. Where the byte already has the value,
        // the file is unchanged.
        for (std::uint8_t value : {0x00, 0x01, 0x7F, 0xFF}) {
            // Starts again from the canonical bytes, so that changes don't add up from one pass to
            // the next.
            std::vector<std::uint8_t> broken = canonical;
            broken[at] = value;
            auto object = ParseObject(broken.data(), broken.size());
            (void)object;
        }
    }
}

}  // namespace
