// FTP against a real server (pyftpdlib on a free local port): logins, folders, listings in
// both forms, transfers, stepped downloads with their progress, stalls and aborts, and a
// password that leaves no trace.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <algorithm>
#include <map>
#include <random>
#include <thread>

#include "platform/net/ftp_text.h"
#include "files/files_fixture.h"
#include "ftp/ftp_module.h"
#include "platform/window/window.h"
#include "quillon/ftp.h"
#include "support/descriptors.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The system's python3, which has pyftpdlib from its package.
constexpr const char* kPython = "/usr/bin/python3";

// Picks a port by binding to port 0, which makes the kernel choose a free one, and reading the
// choice back with getsockname. The socket is closed before the number is returned because the
// server has to bind the same port itself.
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

// Tries one full TCP connection and drops it at once. True means that something listens on the
// port; no login is sent, so these probes add no "logged in" line to the server's log.
bool Accepts(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

// Each test runs its own server process: StartServer sets port and server, Address and Connect
// build on port, and StopServer sets server back to 0, which stands for no server.
class FtpTest : public FilesTest {
protected:
    // The connection closes while its server can still answer, then the server ends, and only then
    // does the base fixture clean up.
    void TearDown() override {
        CloseFtpConnection();
        StopServer();
        FilesTest::TearDown();
    }
    // Starts pyftpdlib serving the folder; with a user, that user and password only. A script
    // replaces the module's own start (the LIST-only server).
    void StartServer(const fs::path& root, const std::string& user = "", const std::string& password = "",
                     const std::string& script = "") {
        port = FreePort();
        fs::create_directories(root);
        std::vector<std::string> arguments;
        if (script.empty()) {
            // -w grants write access, which the upload and removal tests need: without it
            // pyftpdlib lets clients only read.
            arguments = {kPython, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", std::to_string(port), "-d", root.string(), "-w"};
            if (!user.empty()) arguments.insert(arguments.end(), {"-u", user, "-P", password});
        } else {
            // In script mode the user and password are not used; the script finds the port in
            // sys.argv[1] and the root folder in sys.argv[2].
            Write(folder / "server.py", script);
            arguments = {kPython, (folder / "server.py").string(), std::to_string(port), root.string()};
        }
        // posix_spawn wants an array of char pointers ended by a null. They point into the strings
        // of arguments, so that vector must not change until the spawn has returned.
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string log = (folder / "server.log").string();
        // Descriptor 2 is the child's standard error, where pyftpdlib writes its log. Tests read
        // server.log to count logins and to look for the password; O_TRUNC starts it empty for
        // each server.
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int spawned = posix_spawn(&server, kPython, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The wipe comes before the assertion, so a failed spawn clears these strings as well.
        for (std::string& a : arguments) explicit_bzero(a.data(), a.size());  // a password among them
        ASSERT_EQ(spawned, 0);
        auto start = Clock::now();
        while (!Accepts(port) && Clock::now() - start < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(Accepts(port)) << "the FTP server did not start";
    }
    void StopServer() {
        // Besides making a second call harmless, this keeps 0 away from kill, which would signal
        // the test's whole process group.
        if (server <= 0) return;
        // The stall tests freeze the server with SIGSTOP, and a stopped process acts on SIGTERM
        // only once it is continued. Without this, waitpid could block for good.
        kill(server, SIGCONT);
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        server = 0;
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
    bool Connect() { return OpenFtpConnection(Address().c_str(), "anonymous", "guest@") == 1; }
    std::string Response() { return Take(GetFtpResponse()); }
    // The same size and seed give the same bytes on each run. The cast keeps the low 8 bits of
    // each 32-bit output.
    static std::string Random(std::size_t size, unsigned seed) {
        std::mt19937 random(seed);
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        return bytes;
    }
    int port = 0;
    pid_t server = 0;
};

// Listed names the engine's paths would read as another folder, a drive or a step up are
// left out of both listing forms.
TEST(FtpListingNames, NamesThatLeadOutOfTheFolderAreLeftOut) {
    namespace net = quillon::platform::net;
    // Three kinds of name are refused: those with a slash or backslash, those that begin with a
    // letter and a colon, and the two dot names. "a:b" falls under the second kind, as its colon
    // follows a letter in first place.
    const char* hostile[] = {"..\\..\\x", "\\home\\u\\.bashrc", "a\\b", "c:", "C:x", "z:\\evil", "a:b", "../up", "..", "."};
    // The near misses: "1:2" and "::" have a colon in second place but no letter before it, and
    // "notes: day 1.txt" has its colon further on. A leading dot alone is fine too.
    const char* fine[] = {"ok.txt", "1:2", "::", "notes: day 1.txt", ".hidden"};
    for (const char* name : hostile) {
        EXPECT_TRUE(net::ParseMlsd(std::string("type=file;size=1; ") + name + "\r\n").empty()) << name;
        EXPECT_TRUE(net::ParseList(std::string("-rw-r--r-- 1 u g 1 Jan 01 10:00 ") + name + "\r\n").empty()) << name;
    }
    for (const char* name : fine) {
        std::vector<net::FtpEntry> entries = net::ParseMlsd(std::string("type=file;size=1; ") + name + "\r\n");
        ASSERT_EQ(entries.size(), 1u) << name;
        EXPECT_EQ(entries[0].name, name);
    }
}

// The failure flag and the connection state are checked apart: a refused login raises the flag,
// while a second open on a live connection answers 0 without raising it.
TEST_F(FtpTest, OnlyTheRightPasswordConnectsAndOnlyOnce) {
    StartServer(folder / "root", "pilot", "S3cret-Crater-Pass");
    EXPECT_EQ(OpenFtpConnection(Address().c_str(), "pilot", "wrong"), 0);
    EXPECT_EQ(TakeFtpFailure(), 1);
    EXPECT_EQ(Response().substr(0, 3), "530");
    EXPECT_EQ(IsFtpConnected(), 0);
    EXPECT_EQ(OpenFtpConnection(Address().c_str(), "pilot", "S3cret-Crater-Pass"), 1);
    EXPECT_EQ(IsFtpConnected(), 1);
    EXPECT_EQ(OpenFtpConnection(Address().c_str(), "pilot", "S3cret-Crater-Pass"), 0);
    EXPECT_EQ(TakeFtpFailure(), 0);
    CloseFtpConnection();
    EXPECT_EQ(IsFtpConnected(), 0);
    std::string log = Read(folder / "server.log");
    std::size_t logins = 0;
    // Each search starts one character past the last hit. The expected 1 is the login that
    // succeeded; the wrong password and the repeated open must add none.
    for (std::size_t at = log.find("logged in"); at != std::string::npos; at = log.find("logged in", at + 1)) ++logins;
    EXPECT_EQ(logins, 1u);
    // Nothing of it reached a reply, and no command reaches the server with CR or LF in it.
    EXPECT_EQ(OpenFtpConnection(Address().c_str(), "pilot\r\nDELE x", "S3cret-Crater-Pass"), 0);
}

// Uploads serve as the probe here: a file lands in whatever folder the server holds as current, so
// its place on disk shows whether a change took effect.
TEST_F(FtpTest, FoldersChangeOnlyWhenTheServerTakesThem) {
    fs::path root = folder / "root";
    fs::create_directories(root / "sub");
    StartServer(root);
    ASSERT_TRUE(Connect());
    Write("up.txt", "uploaded");
    ChangeFtpFolder("nope");
    EXPECT_EQ(TakeFtpFailure(), 1);
    EXPECT_EQ(TakeFtpFailure(), 0);
    EXPECT_EQ(Response().substr(0, 3), "550");
    UploadFtpFile("up.txt");
    EXPECT_EQ(Read(root / "up.txt"), "uploaded");  // the folder stayed
    ChangeFtpFolder("sub");
    Write("in-sub.txt", "sub");
    UploadFtpFile("in-sub.txt");
    EXPECT_EQ(Read(root / "sub" / "in-sub.txt"), "sub");
    ChangeFtpFolder("..");
    Write("back.txt", "back");
    UploadFtpFile("back.txt");
    EXPECT_EQ(Read(root / "back.txt"), "back");
    ChangeFtpFolder("/sub");
    Write("abs.txt", "abs");
    UploadFtpFile("abs.txt");
    EXPECT_EQ(Read(root / "sub" / "abs.txt"), "abs");
    // Sent as it stands, the CR LF would end one command and begin a second one that deletes
    // up.txt. The connection must survive the refusal.
    ChangeFtpFolder("bad\r\nDELE up.txt");
    EXPECT_EQ(TakeFtpFailure(), 1);
    EXPECT_TRUE(fs::exists(root / "up.txt"));
    EXPECT_EQ(IsFtpConnected(), 1);
}

// The listing the tests expect of a folder with sparse files past the 32-bit sizes.
void MakeListedFolder(const fs::path& root) {
    fs::create_directories(root / "folder");
    std::ofstream(root / "a b#c%.txt") << "abc";
    const std::pair<const char*, std::uintmax_t> sparse[] = {
        {"three", 3221225472ull}, {"under4", 4294967295ull}, {"four", 4294967296ull}, {"five", 5368709120ull}};
    for (const auto& [name, size] : sparse) {
        std::ofstream(root / name).close();
        // Growing an empty file this way writes no data, so on most file systems these gigabytes
        // take almost no room.
        fs::resize_file(root / name, size);
    }
}

void ExpectListing() {
    std::map<std::string, std::pair<std::int32_t, std::uint32_t>> seen;
    for (std::int32_t more = BeginFtpListing(); more; more = NextFtpEntry()) {
        char* name = GetFtpEntryName();
        seen[name] = {GetFtpEntryKind(), GetFtpEntrySize()};
        std::free(name);
    }
    EXPECT_EQ(GetFtpEntryKind(), -1);
    // Sizes that need more than 32 bits are expected as 0, not cut off: "five" is 5368709120
    // bytes, and its low 32 bits alone would give 1073741824. The kind is 0 for a file and 1 for a
    // folder.
    const std::map<std::string, std::pair<std::int32_t, std::uint32_t>> expected = {
        {"a b#c%.txt", {0, 3}}, {"folder", {1, 0}}, {"three", {0, 3221225472u}}, {"under4", {0, 4294967295u}},
        {"four", {0, 0}},       {"five", {0, 0}}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(TakeFtpFailure(), 0);
}

TEST_F(FtpTest, ListingsGiveExactNamesKindsAndSizes) {
    MakeListedFolder(folder / "root");
    StartServer(folder / "root");
    ASSERT_TRUE(Connect());
    ExpectListing();
    ChangeFtpFolder("folder");
    EXPECT_EQ(BeginFtpListing(), 0);  // empty: no failure
    EXPECT_EQ(TakeFtpFailure(), 0);
}

TEST_F(FtpTest, ServersWithoutMlsdListThroughList) {
    MakeListedFolder(folder / "root");
    // The script takes MLSD and MLST out of the server's command table. The expected listing stays
    // the same, which ties both forms to one result.
    StartServer(folder / "root", "", "", R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
class ListOnly(FTPHandler):
    proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("MLSD", "MLST")}
authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[2], perm="elradfmwMT")
ListOnly.authorizer = authorizer
FTPServer(("127.0.0.1", int(sys.argv[1])), ListOnly).serve_forever()
)");
    ASSERT_TRUE(Connect());
    ExpectListing();
}

TEST_F(FtpTest, FilesGoUpComeDownAndGoAway) {
    fs::path root = folder / "root";
    StartServer(root);
    ASSERT_TRUE(Connect());
    std::string big = Random(3 << 20, 7);
    Write("big.bin", big);
    // The space, # and % have a meaning of their own in URLs, so a name passed on unescaped could
    // reach another file or none.
    Write("a b#c%.txt", "odd name");
    for (const char* name : {"big.bin", "a b#c%.txt"}) {
        UploadFtpFile(name);
        EXPECT_EQ(TakeFtpFailure(), 0) << Response();
        EXPECT_EQ(DownloadFtpFile(name, (std::string("copy-") + name).c_str()), 1);
        EXPECT_EQ(Read(std::string("copy-") + name), Read(name)) << name;
        RemoveFtpFile(name);
        EXPECT_EQ(TakeFtpFailure(), 0);
        EXPECT_FALSE(fs::exists(root / name)) << name;
    }
    EXPECT_EQ(DownloadFtpFile("gone.bin", "copy-big.bin"), 0);
    EXPECT_EQ(TakeFtpFailure(), 1);
    EXPECT_EQ(Read("copy-big.bin"), big);  // a failed download leaves the local file
}

// A server that lists and sizes every file as 100 bytes and sends a megabyte; with "SIZE"
// refused, only the listing announces a size.
std::string LyingServer(bool answersSize) {
    // The script is joined from three pieces. The optional middle one is indented by four spaces
    // because it continues the body of class Handler, which the first piece leaves open.
    return std::string(R"(
import os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
class Lying(AbstractedFS):
    def getsize(self, path): return 100
    def stat(self, path):
        s = os.stat(path)
        return os.stat_result((s.st_mode, s.st_ino, s.st_dev, s.st_nlink, s.st_uid, s.st_gid, 100,
                               int(s.st_atime), int(s.st_mtime), int(s.st_ctime)))
    lstat = stat
class Handler(FTPHandler):
    abstracted_fs = Lying
)") + (answersSize ? "" : R"(    proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != "SIZE"}
)") + R"(authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[2], perm="elradfmwMT")
Handler.authorizer = authorizer
FTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
)";
}

// Bytes past what the server announced never reach the local file, and a stepped download
// ends at once. With SIZE answered, curl reads the announced bytes and no more; with only the
// listing's size, the download fails.
TEST_F(FtpTest, ADownloadEndsOnceMoreBytesArriveThanAnnounced) {
    fs::path root = folder / "root";
    std::string served = Random(1 << 20, 4);
    Write(root / "big.bin", served);
    for (bool answersSize : {true, false}) {
        SCOPED_TRACE(answersSize ? "SIZE lies" : "the listing lies");
        StartServer(root, "", "", LyingServer(answersSize));
        ASSERT_TRUE(Connect());
        Write("local.bin", "before");
        // One file, one entry. The listing has to be read first, because with SIZE refused it is
        // the only place where the client learns of the 100 bytes.
        ASSERT_EQ(BeginFtpListing(), 1);
        std::int32_t whole = DownloadFtpFile("big.bin", "local.bin");
        EXPECT_EQ(Read("local.bin"), whole ? served.substr(0, 100) : "before");
        EXPECT_EQ(TakeFtpFailure(), whole ? 0 : 1);
        if (!answersSize) EXPECT_EQ(whole, 0);
        // Stepped, 3072 bytes a step: the whole megabyte would take 342 steps.
        Write("local.bin", "before");
        if (DownloadFtpFile("big.bin", "local.bin", 1) == 1) {
            // Twenty steps are at most 61440 bytes, far below the megabyte, so reaching -1 within
            // them means that the download was ended early and did not run through the file.
            for (int step = 0; step < 20 && GetFtpDownloadPercent() >= 0; ++step) StepFtpDownload();
            EXPECT_EQ(GetFtpDownloadPercent(), -1);
        }
        std::string local = Read("local.bin");
        EXPECT_TRUE(local == "before" || local == served.substr(0, 100));
        TakeFtpFailure();
        // Both must end before the next round: an open connection would make Connect answer 0, and
        // StartServer overwrites server, which would lose the old process.
        CloseFtpConnection();
        StopServer();
    }
}

// A downloaded file that replaces another keeps the mode of the one it replaced.
TEST_F(FtpTest, AReplacedFileKeepsItsMode) {
    fs::path root = folder / "root";
    Write(root / "save.dat", "from the server");
    StartServer(root);
    ASSERT_TRUE(Connect());
    Write("save.dat", "local");
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;  // 0640
    fs::permissions(folder / "save.dat", mode);
    for (std::int32_t stepped : {0, 1}) {
        ASSERT_EQ(DownloadFtpFile("save.dat", "save.dat", stepped), 1);
        // The control and data connections are open now: no started program inherits them.
        EXPECT_EQ(quillon::testing::InheritableSockets(), std::vector<int>{});
        for (int step = 0; step < 20 && GetFtpDownloadPercent() >= 0; ++step) StepFtpDownload();
        EXPECT_EQ(Read("save.dat"), "from the server");
        EXPECT_EQ(fs::status(folder / "save.dat").permissions(), mode);
    }
}

TEST_F(FtpTest, SteppedDownloadsReportTheirProgress) {
    fs::path root = folder / "root";
    Write(root / "ten.bin", Random(10000, 1));
    Write(root / "odd.bin", Random(3073, 2));
    StartServer(root);
    ASSERT_TRUE(Connect());
    struct Case {
        const char* name;
        std::vector<std::int32_t> percents;
    };
    // With 3072 bytes a step, 10000 bytes arrive as 3072, 6144 and 9216, hence 30, 61 and 92
    // rounded down, then 100. 3073 bytes give 99 after the first step and 100 with the single byte
    // left. One more step closes the download and turns the percent to -1.
    for (const Case& c : {Case{"ten.bin", {30, 61, 92, 100, -1}}, Case{"odd.bin", {99, 100, -1}}}) {
        ASSERT_EQ(DownloadFtpFile(c.name, "stepped.bin", 1), 1) << c.name;
        EXPECT_EQ(GetFtpDownloadPercent(), 0);
        std::vector<std::int32_t> seen;
        for (std::size_t i = 0; i < c.percents.size(); ++i) {
            StepFtpDownload();
            seen.push_back(GetFtpDownloadPercent());
        }
        EXPECT_EQ(seen, c.percents) << c.name;
        EXPECT_EQ(Read("stepped.bin"), Read(root / c.name)) << c.name;
    }
    StepFtpDownload();  // nothing running: nothing happens
    EXPECT_EQ(TakeFtpFailure(), 0);
}

TEST(FtpProgress, TheLastByteAlwaysMakesAHundredAndProgressNeverFalls) {
    for (std::int64_t size = 1; size <= 1000000; ++size) {
        ASSERT_EQ(quillon::ftp::DownloadPercent(size, size), 100) << size;
        ASSERT_LE(quillon::ftp::DownloadPercent(size - 1, size), 100) << size;
        ASSERT_LE(quillon::ftp::DownloadPercent(size / 2, size), quillon::ftp::DownloadPercent(size - 1, size)) << size;
    }
    EXPECT_EQ(quillon::ftp::DownloadPercent(5, 0), 1);
}

std::uint32_t fakeNow = 0;

TEST_F(FtpTest, AStalledOrAbortedDownloadLeavesTheLocalFileAsItWas) {
    fs::path root = folder / "root";
    // 64 << 20 is 67108864 bytes and five steps take at most 15360, so each download is still near
    // its start when it is cut off.
    Write(root / "huge.bin", Random(64 << 20, 3));
    StartServer(root);
    ASSERT_TRUE(Connect());
    Write("local.bin", "the previous local file");

    // Aborted midway.
    ASSERT_EQ(DownloadFtpFile("huge.bin", "local.bin", 1), 1);
    for (int i = 0; i < 5; ++i) StepFtpDownload();
    AbortFtpDownload();
    EXPECT_EQ(GetFtpDownloadPercent(), -1);
    EXPECT_EQ(Read("local.bin"), "the previous local file");

    // Closed midway.
    ASSERT_EQ(DownloadFtpFile("huge.bin", "local.bin", 1), 1);
    for (int i = 0; i < 5; ++i) StepFtpDownload();
    CloseFtpConnection();
    EXPECT_EQ(Read("local.bin"), "the previous local file");
    ASSERT_TRUE(Connect());

    // Stalled, on a clock the test drives.
    quillon::platform::SetMillisecondClockSource([] { return fakeNow; });
    ASSERT_EQ(DownloadFtpFile("huge.bin", "local.bin", 1), 1);
    for (int i = 0; i < 5; ++i) StepFtpDownload();
    ASSERT_GT(GetFtpDownloadPercent(), -1);
    // SIGSTOP freezes the process but leaves its sockets open: the client sees neither an error
    // nor an end, just no more bytes.
    kill(server, SIGSTOP);
    // What is already on its way still arrives and keeps the download alive; then each step
    // finds nothing while a second passes, until the stall time is past.
    for (int i = 0; i < 100000 && GetFtpDownloadPercent() >= 0; ++i) {
        StepFtpDownload();
        fakeNow += 1000;
    }
    quillon::platform::SetMillisecondClockSource(nullptr);
    EXPECT_EQ(GetFtpDownloadPercent(), -1);
    EXPECT_EQ(TakeFtpFailure(), 1);
    EXPECT_EQ(Read("local.bin"), "the previous local file");
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().rfind(".quillon-download", 0), std::string::npos) << "a temporary stayed";
    }
    kill(server, SIGCONT);
}

// The same stall on the machine's clock: the download ends 10 to 20 s after its last byte.
TEST_F(FtpTest, AStallEndsTheDownloadOnTheRealClock) {
    fs::path root = folder / "root";
    Write(root / "huge.bin", Random(64 << 20, 4));
    StartServer(root);
    ASSERT_TRUE(Connect());
    ASSERT_EQ(DownloadFtpFile("huge.bin", "local.bin", 1), 1);
    for (int i = 0; i < 5; ++i) StepFtpDownload();
    kill(server, SIGSTOP);
    std::int32_t last = GetFtpDownloadPercent();
    auto lastByte = Clock::now();
    std::int64_t steps = 0;
    while (GetFtpDownloadPercent() >= 0 && Clock::now() - lastByte < std::chrono::seconds(40)) {
        StepFtpDownload();
        ++steps;
        // The percent stands in for arriving bytes, which are not visible here; one percent is
        // about 671089 bytes. The fall to -1 must not count as progress, or lastByte would move to
        // the end and waited would come out near 0.
        if (GetFtpDownloadPercent() != last && GetFtpDownloadPercent() >= 0) {
            last = GetFtpDownloadPercent();
            lastByte = Clock::now();
        }
    }
    auto waited = Clock::now() - lastByte;
    EXPECT_EQ(GetFtpDownloadPercent(), -1);
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_LE(waited, std::chrono::seconds(20));
    EXPECT_EQ(TakeFtpFailure(), 1);
    EXPECT_FALSE(fs::exists("local.bin"));
    kill(server, SIGCONT);
}

// Whether a readable anonymous mapping of this process (the heap among them) holds head
// directly followed by tail. The two are searched for apart, so the search itself holds no
// joined copy.
bool InMemory(const std::string& head, const std::string& tail) {
    std::ifstream maps("/proc/self/maps");
    // pread on this file reports an unreadable page as an error, where reading the same address
    // through a pointer would crash the test.
    int memory = open("/proc/self/mem", O_RDONLY);
    std::string line;
    bool found = false;
    std::vector<char> chunk(1 << 20);
    // Neighbouring windows share this many bytes, so a copy cut by one window's end is whole in
    // the next. With 26 bytes the step is 1048550: a copy at 1048560 shows only 16 bytes in the
    // first window and starts at 10 in the second.
    std::size_t overlap = head.size() + tail.size();
    while (!found && std::getline(maps, line)) {
        unsigned long from = 0, to = 0, offset = 0, inode = 1;
        char permissions[5] = {}, device[16] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %lx %15s %lu", &from, &to, permissions, &offset, device, &inode) < 6) continue;
        bool anonymous = inode == 0 || line.find("[heap]") != std::string::npos;
        // Mappings past 1 GiB are a sanitizer's shadow memory, not anything the program allocated.
        if (permissions[0] != 'r' || !anonymous || line.find("[vvar]") != std::string::npos ||
            line.find("[vsyscall]") != std::string::npos || to - from > (1ul << 30)) {
            continue;
        }
        for (unsigned long at = from; at < to && !found; at += chunk.size() - overlap) {
            std::size_t want = std::min<unsigned long>(chunk.size(), to - at);
            ssize_t got = pread(memory, chunk.data(), want, static_cast<off_t>(at));
            if (got <= 0) break;
            auto end = chunk.begin() + got;
            // Each place where head occurs is tried, not just the first, since the head string
            // itself also lies in memory without the tail behind it.
            for (auto hit = std::search(chunk.begin(), end, head.begin(), head.end()); hit != end && !found;
                 hit = std::search(hit + 1, end, head.begin(), head.end())) {
                auto rest = hit + static_cast<std::ptrdiff_t>(head.size());
                // The length check comes first, so equal never reads past the bytes just fetched.
                found = end - rest >= static_cast<std::ptrdiff_t>(tail.size()) && std::equal(tail.begin(), tail.end(), rest);
            }
            if (static_cast<std::size_t>(got) < chunk.size()) break;
        }
    }
    close(memory);
    return found;
}

TEST_F(FtpTest, ThePasswordLeavesNoTrace) {
    // The process id makes the head differ between runs, and joining at run time keeps the whole
    // password out of the program's constant data.
    std::string head = "Qz" + std::to_string(getpid() * 7919), tail = "-Crater-Secret";
    std::string password = head + tail;  // the one joined copy the test holds, wiped below
    StartServer(folder / "root", "pilot", password);
    Write("up.txt", "x");
    ASSERT_EQ(OpenFtpConnection(Address().c_str(), "pilot", password.c_str()), 1);
    UploadFtpFile("up.txt");
    ChangeFtpFolder("nope");
    EXPECT_EQ(Response().find(tail), std::string::npos);
    CloseFtpConnection();
    EXPECT_EQ(OpenFtpConnection(Address().c_str(), "pilot", "not-the-password"), 0);
    EXPECT_EQ(Response().find(tail), std::string::npos);
    CloseFtpConnection();
    EXPECT_EQ(Read(folder / "server.log").find(tail), std::string::npos);
    // Has to come before the search, which would otherwise find the test's own joined copy. head
    // and tail stay in memory apart, and InMemory does not count that.
    explicit_bzero(password.data(), password.size());
    EXPECT_FALSE(InMemory(head, tail)) << "the password is still in memory";
}

}  // namespace
