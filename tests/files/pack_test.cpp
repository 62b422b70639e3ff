// Packed files and folders: the byte layout against a packer written apart from ours, a round
// trip, and hostile packs that must change nothing outside their target.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "files_fixture.h"
#include "quillon/files.h"

namespace {

namespace fs = std::filesystem;

// Every file below the folder (relative path to bytes) and every folder.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(entry.path(), root).string();
        std::ifstream in(entry.path(), std::ios::binary);
        tree[relative] = entry.is_directory() ? "<dir>"
                                              : std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return tree;
}

class PackTest : public FilesTest {
protected:
    // The packed-folder bytes of a tree, made by a separate packer in Python: relative paths
    // joined by '\', ".", ".." first, then names in letter order case aside, ties byte-wise.
    std::string PythonPack(const fs::path& root) {
        const char* script = R"(
import os, struct, sys
root = sys.argv[1]
def order(names):
    return sorted(names, key=lambda n: (n.lower().encode(), n.encode()))
entries = []
def walk(folder, prefix):
    for name in order(os.listdir(folder)):
        path = os.path.join(folder, name)
        relative = prefix + "\\" + name if prefix else name
        if os.path.isdir(path) and not os.path.islink(path):
            walk(path, relative)
        elif os.path.isfile(path):
            entries.append((relative, open(path, "rb").read()))
walk(root, "")
out = struct.pack("<I", len(entries))
for relative, data in entries:
    name = relative.encode() + b"\0"
    out += struct.pack("<I", len(name)) + name + struct.pack("<I", len(data)) + data
sys.stdout.buffer.write(out)
)";
        Write(folder / "pack.py", script);
        std::string command = "python3 '" + (folder / "pack.py").string() + "' '" + root.string() + "' > '" +
                              (folder / "python.pack").string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return Read(folder / "python.pack");
    }
};

TEST_F(PackTest, AFolderPacksAsTheIndependentPackerDoesAndComesBackWhole) {
    fs::path tree = folder / "tree";
    Write(tree / "Readme.txt", "read me");
    Write(tree / "a.txt", "lower a");
    Write(tree / "B" / "deep" / "deeper" / "leaf.bin", std::string("\0\1\2", 3));
    Write(tree / "B" / "empty.dat", "");
    Write(tree / "with space.txt", "spaced");
    std::string big(1 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 9));
    Write(tree / "big.bin", big);
    fs::create_directories(tree / "nothing-here");

    OpenDataFileWrite(1, "tree.pack");
    PackFolder(1, "tree");
    CloseDataFile(1);
    std::string ours = Read(folder / "tree.pack");
    EXPECT_EQ(ours.size(), PythonPack(tree).size());
    EXPECT_TRUE(ours == PythonPack(tree)) << "the packs differ";

    OpenDataFileRead(1, "tree.pack");
    UnpackFolder(1, "copy");
    CloseDataFile(1);
    auto original = Tree(tree), copy = Tree(folder / "copy");
    original.erase("nothing-here");  // an empty folder carries nothing
    EXPECT_EQ(copy, original);
    EXPECT_EQ(fs::current_path(), folder);
}

TEST_F(PackTest, HostilePacksChangeNothingOutsideTheirTarget) {
    fs::path canary = folder / "canary";
    Write(canary / "x", "canary");
    Write(canary / "keep" / "y", "canary too");
    auto canaryBefore = Tree(canary);
    fs::create_directories(folder / "target");
    fs::create_symlink(canary, folder / "target" / "out");  // a planted link to a folder outside
    fs::create_symlink(canary / "x", folder / "target" / "linked");  // and to a file outside

    auto word = [](std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto entry = [&](const std::string& path, const std::string& data) {
        return word(static_cast<std::int32_t>(path.size() + 1)) + path + std::string(1, '\0') +
               word(static_cast<std::int32_t>(data.size())) + data;
    };
    const char* refused[] = {"..\\x", "a\\..\\..\\x", "\\x", "/tmp/x", "c:\\x", "a\\\\b", "out\\x", "..",
                             "../canary/x", "a\\.\\b"};
    std::string pack;
    std::int32_t count = 0;
    for (const char* path : refused) {
        pack += entry(path, "evil");
        pack += entry(std::string("good-") + std::to_string(count), "good");  // arrives after a refusal
        count += 2;
    }
    pack += word(0) + word(-1);  // two entries without a path
    count += 2;
    pack += entry("linked", "replaces the link, not its file");
    count += 1;
    std::string stops = entry("late", "never");
    pack = word(count + 2) + pack + word(5000) + stops;  // a path over 4096 bytes stops it

    Write(folder / "hostile.pack", pack);
    OpenDataFileRead(1, "hostile.pack");
    UnpackFolder(1, "target");
    CloseDataFile(1);
    EXPECT_EQ(Tree(canary), canaryBefore);
    for (int i = 0; i < 20; i += 2) EXPECT_EQ(Read(folder / "target" / ("good-" + std::to_string(i))), "good") << i;
    EXPECT_FALSE(fs::is_symlink(folder / "target" / "linked"));
    EXPECT_EQ(Read(folder / "target" / "linked"), "replaces the link, not its file");
    EXPECT_FALSE(fs::exists(folder / "target" / "late"));
    EXPECT_FALSE(fs::exists("/tmp/x") && Read("/tmp/x") == "evil");
    EXPECT_EQ(fs::current_path(), folder);

    // A size past the end: what was written stays, the short file never appears.
    Write(folder / "short.pack", word(2) + entry("first", "one") + word(7) + std::string("second\0", 7) +
                                     word(1000) + "abc");
    OpenDataFileRead(2, "short.pack");
    UnpackFolder(2, "target2");
    CloseDataFile(2);
    EXPECT_EQ(Read(folder / "target2" / "first"), "one");
    EXPECT_FALSE(fs::exists(folder / "target2" / "second"));
    for (const auto& e : fs::directory_iterator(folder / "target2")) {
        EXPECT_EQ(e.path().filename().string().rfind(".quillon", 0), std::string::npos) << "a temporary stayed";
    }
}

TEST_F(PackTest, AFileIsReplacedOnlyOnceAllOfItArrived) {
    Write("source.txt", "packed bytes");
    OpenDataFileWrite(1, "file.pack");
    PackFile(1, "source.txt");
    CloseDataFile(1);
    EXPECT_EQ(Read("file.pack"), std::string("\x0C\0\0\0", 4) + "packed bytes");
    OpenDataFileRead(1, "file.pack");
    UnpackFile(1, "out\\sub\\copy.txt");
    CloseDataFile(1);
    EXPECT_EQ(Read(folder / "out" / "sub" / "copy.txt"), "packed bytes");

    // Cut short: the file there stays as it was.
    Write("cut.pack", std::string("\x64\0\0\0", 4) + "only a few");
    Write("victim.txt", "untouched");
    OpenDataFileRead(2, "cut.pack");
    UnpackFile(2, "victim.txt");
    CloseDataFile(2);
    EXPECT_EQ(Read("victim.txt"), "untouched");

    // Replaced whole: the file keeps the mode of the one it replaced.
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;  // 0640
    fs::permissions(folder / "victim.txt", mode);
    OpenDataFileRead(3, "file.pack");
    UnpackFile(3, "victim.txt");
    CloseDataFile(3);
    EXPECT_EQ(Read("victim.txt"), "packed bytes");
    EXPECT_EQ(fs::status(folder / "victim.txt").permissions(), mode);
}

// Entries that would not come back cost no other file: an unreadable file packs empty and is
// reported, a path past the reader's limit is left out and reported, and a reader meeting
// such a path in an archive made elsewhere skips it by its length.
TEST_F(PackTest, AnEntryThatCannotComeBackCostsNoOtherFile) {
    OpenDataFileWrite(1, "files.pack");
    PackFile(1, "missing.txt");
    EXPECT_EQ(Error(), 105);
    Write("after.txt", "after");
    PackFile(1, "after.txt");
    CloseDataFile(1);
    OpenDataFileRead(1, "files.pack");
    UnpackFile(1, "first.txt");
    UnpackFile(1, "second.txt");
    CloseDataFile(1);
    EXPECT_EQ(Read("first.txt"), "");
    EXPECT_EQ(Read("second.txt"), "after");

    // Folders of 250-character names, deep enough for a path past 4096 characters: made by
    // descriptor, as no single path may name them.
    fs::create_directories(folder / "deep");
    int at = open((folder / "deep").c_str(), O_RDONLY | O_DIRECTORY);
    std::string part(250, 'a');
    for (int level = 0; level < 17; ++level) {
        ASSERT_EQ(mkdirat(at, part.c_str(), 0755), 0);
        int child = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(at);
        at = child;
    }
    int deepFile = openat(at, "lost.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(deepFile, "x", 1), 1);
    close(deepFile);
    close(at);
    Write(folder / "deep" / "z.txt", "kept");
    Write(folder / "deep" / "a\\b.txt", "would come back as a folder a");
    ClearError();
    OpenDataFileWrite(2, "deep.pack");
    PackFolder(2, "deep");
    CloseDataFile(2);
    EXPECT_EQ(Error(), 8212);
    OpenDataFileRead(2, "deep.pack");
    UnpackFolder(2, "deep-copy");
    CloseDataFile(2);
    EXPECT_EQ(Tree(folder / "deep-copy"), (std::map<std::string, std::string>{{"z.txt", "kept"}}));
    EXPECT_EQ(std::system("rm -rf deep"), 0);  // too deep for the fixture's removal by path

    // Made elsewhere: the long entry first, then one that must still arrive.
    auto word = [](std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    std::string longPath(5000, 'b');
    std::string pack = word(2) + word(5001) + longPath + std::string(1, '\0') + word(3) + "xyz" + word(7) +
                       "ok.txt" + std::string(1, '\0') + word(2) + "hi";
    Write("made-elsewhere.pack", pack);
    OpenDataFileRead(3, "made-elsewhere.pack");
    UnpackFolder(3, "elsewhere");
    CloseDataFile(3);
    EXPECT_EQ(Tree(folder / "elsewhere"), (std::map<std::string, std::string>{{"ok.txt", "hi"}}));
}

// A link inside a packed folder is read as its file only when that file lies in the folder.
TEST_F(PackTest, PackingReadsOnlyLinksToFilesInsideTheFolder) {
    Write(folder / "secret.txt", "outside");
    Write(folder / "tree" / "real.txt", "inside");
    fs::create_symlink(folder / "secret.txt", folder / "tree" / "to-outside");
    fs::create_symlink(folder / "tree" / "real.txt", folder / "tree" / "to-inside");
    OpenDataFileWrite(1, "links.pack");
    PackFolder(1, "tree");
    CloseDataFile(1);
    OpenDataFileRead(1, "links.pack");
    UnpackFolder(1, "copy");
    CloseDataFile(1);
    EXPECT_EQ(Tree(folder / "copy"), (std::map<std::string, std::string>{{"real.txt", "inside"}, {"to-inside", "inside"}}));
}

}  // namespace
