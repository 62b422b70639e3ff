// Video slots: numbers checked first, then the (always empty) slot; loads fail with 2002 after
// the name went through the media services, which leave the file as it was.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/core_fixture.h"
#include "core/encryptor.h"
#include "quillon/animation.h"

namespace fs = std::filesystem;

namespace {

// Error() reads the code through the record's errorHandler pointer. A code stays there until
// ClearError() zeroes it, so tests clear it before a command whose code they check; otherwise an
// earlier failure could pass for the expected one.
class AnimationTest : public CoreTest {
protected:
    std::int32_t Error() { return *record().errorHandler; }
    void ClearError() { *record().errorHandler = 0; }
};

TEST_F(AnimationTest, EveryCommandChecksItsSlot) {
    // Each command for a slot number; queries answer 0.
    const std::function<std::int32_t(std::int32_t)> commands[] = {
        [](std::int32_t a) { return FreeVideo(a), 0; },
        [](std::int32_t a) { return PlayVideoOnce(a), 0; },
        [](std::int32_t a) { return PlayVideoOnce(a, 1, 2), 0; },
        [](std::int32_t a) { return PlayVideoOnce(a, 1, 2, 3, 4), 0; },
        [](std::int32_t a) { return PlayVideoLooped(a), 0; },
        [](std::int32_t a) { return PlayVideoLooped(a, 1, 2, 3, 4), 0; },
        [](std::int32_t a) { return PlayVideoIntoImage(1, a, 0, 0, 8, 8), 0; },
        [](std::int32_t a) { return PlaceVideo(a, 0, 0, 8, 8), 0; },
        [](std::int32_t a) { return StopVideo(a), 0; },
        [](std::int32_t a) { return PauseVideo(a), 0; },
        [](std::int32_t a) { return ResumeVideo(a), 0; },
        [](std::int32_t a) { return SetVideoVolume(a, 50), 0; },
        [](std::int32_t a) { return SetVideoSpeed(a, 50), 0; },
        IsVideoPlaying, IsVideoPaused, IsVideoLooping, GetVideoLeft, GetVideoTop, GetVideoWidth, GetVideoHeight,
        GetVideoVolume, GetVideoSpeed,
    };
    // The table's functions carry no names, so this position tells which one failed.
    int index = 0;
    for (const auto& command : commands) {
        for (std::int32_t slot : {0, 33}) {
            ClearError();
            EXPECT_EQ(command(slot), 0);
            EXPECT_EQ(Error(), 2001) << "command " << index << ", slot " << slot;
        }
        // Slot 1 passes the number check that 0 and 33 fail with 2001, and gets 2004 because no
        // video is loaded in it.
        ClearError();
        EXPECT_EQ(command(1), 0);
        EXPECT_EQ(Error(), 2004) << "command " << index << ", slot 1";
        ++index;
    }
    // The slot is checked before the image.
    ClearError();
    PlayVideoIntoImage(0, 1, 0, 0, 8, 8);
    EXPECT_EQ(Error(), 2004);
    ClearError();
    EXPECT_EQ(VideoExists(33), 0);
    EXPECT_EQ(Error(), 2001);
    ClearError();
    // Opening a valid slot raises no error but puts no video in it, so VideoExists still answers
    // 0.
    OpenVideoSlot(1);
    EXPECT_EQ(Error(), 0);
    EXPECT_EQ(VideoExists(1), 0);
    OpenVideoSlot(0);
    EXPECT_EQ(Error(), 2001);
}

TEST_F(AnimationTest, LoadsFailAndLeaveTheFileAlone) {
    fs::path folder = fs::temp_directory_path() / ("quillon-video-" + std::to_string(getpid()));
    // A folder left by an earlier run with the same process id would upset the file count below.
    fs::remove_all(folder);
    fs::create_directories(folder / "media");
    // The length is given because the text holds zero bytes: without it the string would end after
    // 5 of its 16 bytes.
    std::string bytes("RIFF\x10\0\0\0AVI LIST", 16);
    // Encrypts in place, so bytes now holds the file's content as stored, and the later comparison
    // would notice a file left decrypted.
    quillon::core::CEncryptor(99).Encrypt(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    fs::path file = folder / "media" / "intro.avi";
    std::ofstream(file, std::ios::binary) << bytes;
    // The temporary stream above closed at the end of its statement, so this time already covers
    // the whole write.
    fs::file_time_type written = fs::last_write_time(file);
    std::snprintf(record().mediaFolder, sizeof record().mediaFolder, "%s", folder.c_str());
    record().fileKey = 99;

    LoadVideoFile("intro.avi", 1);
    EXPECT_EQ(Error(), 2002);
    EXPECT_EQ(VideoExists(1), 0);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bytes);
    // Catches a file that was rewritten with the very same bytes, which the content check would
    // miss.
    EXPECT_EQ(fs::last_write_time(file), written);
    // The count stays 1 only if the load left no extra file, such as a decrypted copy, beside the
    // original.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "media"), fs::directory_iterator()), 1);
    ClearError();
    // Both arguments are bad here; 2001 shows that the slot number is reported ahead of the null
    // name.
    LoadVideoFile(nullptr, 33);
    EXPECT_EQ(Error(), 2001);

    record().fileKey = 0;
    record().mediaFolder[0] = '\0';
    fs::remove_all(folder);
}

}  // namespace
