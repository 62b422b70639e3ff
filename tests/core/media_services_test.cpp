/*
 * Exercises the record's media services: finding a bare file name in the media folder, and giving
 * access to encrypted files as plain bytes. Each service works on the caller's path buffer in
 * place, so the buffer size matters and a path that does not fit leaves the name unchanged. The
 * usual sequence is decryptFile, which swaps the path for one that shows the plain bytes, then
 * file access through that path, then encryptFile on the same buffer, which stores changes and
 * puts the first path back. The file key and the media folder in the record decide whether the
 * encryption services act.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/encryptor.h"
#include "core_fixture.h"

namespace fs = std::filesystem;
using namespace quillon;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class MediaTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // The process id keeps test runs that overlap out of each other's folder, and the removal
        // below clears what an earlier run with the same id may have left.
        folder = fs::temp_directory_path() / ("quillon-media-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::snprintf(record().mediaFolder, sizeof record().mediaFolder, "%s", folder.c_str());
    }
    void TearDown() override {
        fs::remove_all(folder);
        CoreTest::TearDown();
    }
    fs::path folder;
};

TEST_F(MediaTest, FindMediaLooksInTheMediaFolder) {
    // The name on disk differs in case from the one asked for. The lookup ignores case, yet the
    // path it returns carries the spelling on disk, as a case-sensitive file system needs.
    WriteFile(folder / "media" / "Ship.BMP", "x");
    char name[512] = "ship.bmp";
    record().findMedia(name, sizeof name);
    EXPECT_EQ(std::string(name), (folder / "media" / "Ship.BMP").string());

    char missing[512] = "rock.bmp";
    record().findMedia(missing, sizeof missing);
    EXPECT_STREQ(missing, "rock.bmp");

    char small[12] = "ship.bmp";  // the full path does not fit: the name is left alone
    record().findMedia(small, sizeof small);
    EXPECT_STREQ(small, "ship.bmp");

    // A null buffer has to be tolerated; the test passes if the call returns.
    record().findMedia(nullptr, 0);
}

TEST_F(MediaTest, FindMediaWithoutAFolderUsesTheWorkingFolder) {
    record().mediaFolder[0] = '\0';
    // The working folder belongs to the whole process, so it is put back before the teardown
    // deletes the folder it points to.
    fs::path previous = fs::current_path();
    fs::current_path(folder);
    WriteFile(folder / "media" / "a.wav", "x");
    char name[256] = "a.wav";
    record().findMedia(name, sizeof name);
    EXPECT_STREQ(name, "media/a.wav");
    fs::current_path(previous);
}

TEST(Encryptor, EncryptThenDecryptRestoresTheBytes) {
    std::string original = "Crater Hopper level data \x01\x02\xff";
    for (std::uint32_t key : {1u, 0xDEADBEEFu, 42u}) {
        std::string bytes = original;
        auto* data = reinterpret_cast<std::uint8_t*>(bytes.data());
        core::CEncryptor(key).Encrypt(data, bytes.size());
        EXPECT_NE(bytes, original);
        // A new object is built for the way back, which shows that the key alone is enough and no
        // state from encrypting is needed.
        core::CEncryptor(key).Decrypt(data, bytes.size());
        EXPECT_EQ(bytes, original);
    }
}

// Gives the bytes a file should hold on disk. The cipher runs in place on a copy, so the length
// stays that of the plain text.
std::string Encrypted(const std::string& plain, std::uint32_t key) {
    std::string bytes = plain;
    core::CEncryptor(key).Encrypt(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    return bytes;
}

TEST_F(MediaTest, DecryptedBytesAreReadableWithoutTouchingTheFile) {
    record().fileKey = 0x1234;
    fs::path file = folder / "level.dat";
    std::string encrypted = Encrypted("secret level", 0x1234);
    WriteFile(file, encrypted);

    char path[512];
    std::snprintf(path, sizeof path, "%s", file.c_str());
    record().decryptFile(path, sizeof path);
    EXPECT_NE(std::string(path), file.string());
    EXPECT_EQ(ReadFile(path), "secret level");
    EXPECT_EQ(ReadFile(file), encrypted);  // nothing decrypted is ever written to disk

    // Nothing was changed through the decrypted path, so the stored bytes must come out identical.
    record().encryptFile(path, sizeof path);
    EXPECT_EQ(std::string(path), file.string());
    EXPECT_EQ(ReadFile(file), encrypted);
}

TEST_F(MediaTest, BytesChangedThroughTheDecryptedPathAreStoredEncrypted) {
    record().fileKey = 77;
    fs::path file = folder / "save.dat";
    WriteFile(file, Encrypted("old", 77));
    char path[512];
    std::snprintf(path, sizeof path, "%s", file.c_str());
    record().decryptFile(path, sizeof path);
    // The stream is a temporary that closes at the end of the statement, so the bytes are written
    // out before encryptFile reads them. Truncating drops the old content.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "new score 100";
    record().encryptFile(path, sizeof path);
    EXPECT_EQ(ReadFile(file), Encrypted("new score 100", 77));
    EXPECT_EQ(fs::directory_iterator(folder)->path(), file);  // no temporary file left behind
}

TEST_F(MediaTest, ANewFileIsEncryptedInPlace) {
    record().fileKey = 5;
    fs::path file = folder / "new.dat";
    char path[512];
    std::snprintf(path, sizeof path, "%s", file.c_str());
    record().decryptFile(path, sizeof path);  // nothing there yet
    WriteFile(file, "plain");
    // The file did not exist when decryptFile ran, so the path was never swapped and the plain
    // file itself gets encrypted.
    record().encryptFile(path, sizeof path);
    EXPECT_EQ(ReadFile(file), Encrypted("plain", 5));
}

TEST_F(MediaTest, ServicesLeaveFilesAloneWithoutKeyOrOutsideTheFolder) {
    fs::path file = folder / "plain.dat";
    WriteFile(file, "plain");
    char path[512];
    std::snprintf(path, sizeof path, "%s", file.c_str());
    record().encryptFile(path, sizeof path);  // key 0: services are off
    EXPECT_EQ(ReadFile(file), "plain");

    record().fileKey = 9;
    // The key is set now, so the folder check alone must keep both services away from the file.
    std::snprintf(record().mediaFolder, sizeof record().mediaFolder, "/somewhere/else");
    record().decryptFile(path, sizeof path);
    record().encryptFile(path, sizeof path);
    EXPECT_STREQ(path, file.c_str());
    EXPECT_EQ(ReadFile(file), "plain");
}

TEST_F(MediaTest, ADecryptThatCannotRedirectLeavesTheFileAsItWas) {
    record().fileKey = 3;
    fs::path file = folder / "x";
    std::string encrypted = Encrypted("data", 3);
    WriteFile(file, encrypted);
    char path[512];
    std::snprintf(path, sizeof path, "%s", file.c_str());
    record().decryptFile(path, 8);  // a buffer too small for the in-memory file's path
    EXPECT_STREQ(path, file.c_str());
    // The decrypt left the path as it was, so this call sees an ordinary path to a file that is
    // already encrypted. It has to remember the failed decrypt, or a second pass would garble the
    // bytes.
    record().encryptFile(path, 8);
    EXPECT_EQ(ReadFile(file), encrypted);  // not encrypted twice
}

}  // namespace
