// Other programs and shared slots: processes started without a shell, reaped, waited for and
// asked to close; slots read and written by a second process.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "files_fixture.h"
#include "platform/window/file_system.h"
#include "platform/window/window.h"
#include "quillon/files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Whether a child of ours is a zombie (exited, never reaped).
bool ZombieChildren() {
    // Walks the process table; entries with no readable stat line, or whose process has just gone,
    // are skipped.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The program name stands in parentheses and may hold blanks or parentheses itself, so
        // fields are counted from the last one.
        std::size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size()) continue;
        char state = line[close + 2];
        // In "42 (cat) Z 7" the parenthesis closes at index 7, the state is at 9, and the search
        // from 10 finds the blank before parent 7.
        int parent = std::atoi(line.c_str() + line.find(' ', close + 3));
        if (state == 'Z' && parent == getpid()) return true;
    }
    return false;
}

class ProcessTest : public FilesTest {};

TEST_F(ProcessTest, AProcessRunsEndsAndLeavesNoZombie) {
    std::int32_t pid = StartProcess("/bin/sleep", "1", "");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(IsProcessRunning(pid), 1);
    auto start = Clock::now();
    // The time limit turns a process that never ends into a failed check instead of a hang.
    while (IsProcessRunning(pid) && Clock::now() - start < std::chrono::seconds(3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(IsProcessRunning(pid), 0);
    EXPECT_FALSE(ZombieChildren());
    // A program that cannot be started gives 0 and not a process id.
    EXPECT_EQ(StartProcess("/no/such/program", "", ""), 0);
}

TEST_F(ProcessTest, ParametersSplitAsACommandLineAndNeverReachAShell) {
    fs::create_directories("sub");
    // Without the C++ escapes the text is: a "b c" d\"e ;touch X. Quotes keep "b c" together, and
    // the escaped quote stays as a plain character.
    std::int32_t pid = StartProcess(QUILLON_TEST_PRINT_ARGS, "a \"b c\" d\\\"e ;touch X", "sub");
    ASSERT_GT(pid, 0);
    auto start = Clock::now();
    while (IsProcessRunning(pid) && Clock::now() - start < std::chrono::seconds(3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Read(folder / "sub" / "args.txt"), (folder / "sub").string() + "\na\nb c\nd\"e\n;touch\nX\n");
    // A shell would have taken the semicolon as the end of a command and made X, in the program's
    // folder or in ours.
    EXPECT_FALSE(fs::exists(folder / "sub" / "X"));
    EXPECT_FALSE(fs::exists(folder / "X"));
    using quillon::platform::SplitCommandLine;
    // Four backslashes before a quote become two and the quote still opens, while the one before e
    // stays as it is. Trailing blanks add no argument.
    EXPECT_EQ(SplitCommandLine("a\\\\\\\\\"b c\" d\\e  \t"), (std::vector<std::string>{"a\\\\b c", "d\\e"}));
    // An empty pair of quotes is still one argument.
    EXPECT_EQ(SplitCommandLine("\"\""), (std::vector<std::string>{""}));
}

// A started program holds the standard three descriptors and none of ours, even those opened
// without close-on-exec.
TEST_F(ProcessTest, AStartedProgramInheritsNoDescriptorOfOurs) {
    int socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    int fileFd = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(socketFd, 0);
    ASSERT_GE(fileFd, 0);
    std::int32_t pid = StartProcess(QUILLON_TEST_PRINT_ARGS, "", "");
    ASSERT_GT(pid, 0);
    auto start = Clock::now();
    while (IsProcessRunning(pid) && Clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Closed only after the wait, so both were open for the whole start of the program.
    close(socketFd);
    close(fileFd);
    // Read gives an empty string for a missing file too, so without this check a program that
    // never ran would pass.
    ASSERT_TRUE(fs::exists("descriptors.txt"));
    EXPECT_EQ(Read("descriptors.txt"), "");
}

TEST_F(ProcessTest, ShellOpenWaitsForItsProgramOrForTheWindowToClose) {
    auto start = Clock::now();
    ShellOpenFile("/bin/sleep", "0.3", "", 1);
    auto waited = Clock::now() - start;
    // The bound lies a little under the 0.3 seconds of sleep to allow for timing slack.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(5));

    // Closing the window meanwhile ends the wait.
    std::thread closer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        quillon::platform::PostMessage(record().window, quillon::platform::kMsgClose, 0, 0);
    });
    start = Clock::now();
    ShellOpenFile("/bin/sleep", "5", "", 1);
    // A thread must be joined before it is destroyed, or the program terminates.
    closer.join();
    // Waiting for the program itself would take 5 seconds, so less than 3 shows that the message
    // ended the wait.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

TEST_F(ProcessTest, CloseProcessWindowsEndsAnotherEngineProgram) {
    std::int32_t pid = StartProcess(QUILLON_ESCAPE_GAME, "", "");
    ASSERT_GT(pid, 0);
    // Its window appears once it has started.
    std::string search = "xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " >/dev/null 2>&1";
    // The search blocks until a visible window exists. After 20 seconds timeout ends it with a
    // failing status, which stops the test here.
    ASSERT_EQ(std::system(("timeout 20 " + search).c_str()), 0) << "the program's window never appeared";
    CloseProcessWindows(pid);
    auto start = Clock::now();
    while (IsProcessRunning(pid) && Clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(IsProcessRunning(pid), 0);
}

// Runs the slot helper and returns its first output line with the newline, or an empty string if
// it prints nothing. The command passes through a shell, so arguments must be plain words. pclose
// waits for the helper to exit, so a "put" is complete when this returns.
std::string Helper(const std::string& arguments) {
    FILE* pipe = popen((std::string(QUILLON_TEST_SLOT_HELPER) + " " + arguments).c_str(), "r");
    if (pipe == nullptr) return {};
    char line[2048] = {};
    std::string out = std::fgets(line, sizeof line, pipe) ? line : "";
    pclose(pipe);
    return out;
}

TEST_F(ProcessTest, TwoProcessesShareASlot) {
    std::string name = "quillon-test-slot-" + std::to_string(getpid());
    EXPECT_EQ(GetSharedValue(name.c_str()), 0);  // this process now holds it
    Helper("put " + name + " 42 from-helper");
    EXPECT_EQ(GetSharedValue(name.c_str()), 42);
    EXPECT_EQ(Take(GetSharedText(name.c_str())), "from-helper");
    PutSharedValue(name.c_str(), 7);
    PutSharedText(name.c_str(), "from-test");
    EXPECT_EQ(Helper("get " + name), "7 from-test\n");

    std::string tooLong(1001, 'y');
    PutSharedText(name.c_str(), tooLong.c_str());
    // A text of 1001 characters is refused whole, not cut to fit, and the earlier text stays.
    EXPECT_EQ(Take(GetSharedText(name.c_str())), "from-test");

    // A length word that lies reads no further than the slot.
    auto raw = quillon::platform::OpenSharedMemory(name, 1024);
    ASSERT_TRUE(raw.has_value());
    std::uint32_t length = 5000;
    // The text starts at byte 8 of a 1024 byte slot, so 1016 characters fill it exactly. The
    // length word claims 5000, yet 1016 must come back.
    std::string zs(1016, 'z');
    ASSERT_TRUE(quillon::platform::WriteSharedMemory(*raw, 4, &length, 4));
    ASSERT_TRUE(quillon::platform::WriteSharedMemory(*raw, 8, zs.data(), zs.size()));
    EXPECT_EQ(Take(GetSharedText(name.c_str())), zs);
    quillon::platform::CloseSharedMemory(*raw, false);
}

// Another process cutting a slot short cannot kill the game: the missing bytes read as zero.
// A slot of that name planted by another user, or one others may write, is left alone.
TEST_F(ProcessTest, SlotsSurviveTruncationAndRefuseWhatAnotherUserPlanted) {
    std::string name = "quillon-test-cut-" + std::to_string(getpid());
    PutSharedValue(name.c_str(), 9);
    PutSharedText(name.c_str(), "held");
    int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    // Touching a mapped page beyond the end of its object raises SIGBUS, which ends a process by
    // default. The reads below must survive that.
    ASSERT_EQ(ftruncate(fd, 0), 0);
    close(fd);
    EXPECT_EQ(GetSharedValue(name.c_str()), 0);
    EXPECT_EQ(Take(GetSharedText(name.c_str())), "");
    // Writing after the cut makes the slot usable again.
    PutSharedValue(name.c_str(), 11);
    EXPECT_EQ(GetSharedValue(name.c_str()), 11);

    struct Planted {
        const char* what;
        bool otherOwner;
        mode_t mode;
    };
    // Each case breaks one condition only: a foreign owner with a private mode, then our own file
    // with an open mode.
    for (const Planted& p : {Planted{"another user's", true, 0600}, Planted{"writable by all", false, 0666}}) {
        if (p.otherOwner && geteuid() != 0) {
            std::printf("skipped %s: only root may hand a file to another user here\n", p.what);
            continue;
        }
        std::string planted = "quillon-test-planted-" + std::to_string(getpid()) + (p.otherOwner ? "-a" : "-b");
        // Linux shows shared memory objects as files in this folder, so an ordinary write can
        // plant one.
        fs::path file = fs::path("/dev/shm") / planted;
        // The filler is not zero, so a value read from the planted object could not pass for the
        // expected 0.
        Write(file, std::string(1024, '\x05'));
        if (p.otherOwner) ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        // Set explicitly, since the umask may have removed write bits when the file was created.
        ASSERT_EQ(chmod(file.c_str(), p.mode), 0);
        PutSharedValue(planted.c_str(), 77);
        EXPECT_EQ(GetSharedValue(planted.c_str()), 0) << p.what;
        EXPECT_EQ(Read(file), std::string(1024, '\x05')) << p.what << ": the planted object was written";
        fs::remove(file);
    }
}

}  // namespace
