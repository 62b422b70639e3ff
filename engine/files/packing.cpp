// Files and folder trees carried inside data files. Unpacking writes each file to a temporary
// in its own folder and renames it in once every byte arrived; folders and files are made
// below the target only through descriptors that refuse to follow a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "files_module.h"
#include "packed_folder.h"
#include "platform/window/file_system.h"
#include "platform/window/window.h"
#include "quillon/files.h"

namespace quillon::files {
namespace {

constexpr std::uint64_t kLargestPackedFile = 0xFFFFFFFFu;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class DataFileSource final : public PackedSource {
public:
    explicit DataFileSource(DataFile& file) : file_(file) {}
    std::size_t Read(void* bytes, std::size_t size) override { return ReadBytes(file_, bytes, size); }
    std::uint64_t Skip(std::uint64_t count) override { return SkipBytes(file_, count); }

private:
    DataFile& file_;
};

// A temporary file in a folder (by descriptor), renamed to its name once complete.
class PendingFile {
public:
    bool Begin(int folderFd, const std::string& name) {
        static std::mt19937_64 random{std::random_device{}()};
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            temporary_ = ".quillon-unpack-" + std::to_string(random());
            fd_ = openat(folderFd, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        }
        folderFd_ = folderFd;
        name_ = name;
        return fd_ >= 0;
    }
    bool Write(const std::uint8_t* bytes, std::size_t size) {
        while (size > 0) {
            ssize_t put = write(fd_, bytes, size);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            bytes += put;
            size -= static_cast<std::size_t>(put);
        }
        return true;
    }
    // Renames the file in when complete (a link of that name is replaced, never followed), on
    // the disk first and with the mode of the file it replaces; removes it otherwise.
    void End(bool complete) {
        if (fd_ < 0) return;
        struct stat old {};
        if (complete && fstatat(folderFd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
            fchmod(fd_, old.st_mode & 07777);
        }
        complete = complete && fsync(fd_) == 0;
        bool closed = close(fd_) == 0;
        fd_ = -1;
        if (!(complete && closed && renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str()) == 0)) {
            unlinkat(folderFd_, temporary_.c_str(), 0);
        }
    }
    ~PendingFile() { End(false); }

private:
    int fd_ = -1, folderFd_ = -1;
    std::string temporary_, name_;
};

// Writes each accepted file below the root folder.
class FolderSink final : public PackedSink {
public:
    explicit FolderSink(int rootFd) : rootFd_(rootFd) {}
    ~FolderSink() override { CloseFolder(); }

    bool BeginFile(const std::vector<std::string>& parts, std::uint32_t) override {
        CloseFolder();
        int folder = dup(rootFd_);
        for (std::size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
            mkdirat(folder, parts[i].c_str(), 0755);
            int child = openat(folder, parts[i].c_str(), kFolderFlags);  // a planted link leads nowhere
            close(folder);
            folder = child;
        }
        if (folder < 0) return false;
        folderFd_ = folder;
        return pending_.Begin(folderFd_, parts.back());
    }
    bool Data(const std::uint8_t* bytes, std::size_t size) override { return pending_.Write(bytes, size); }
    void EndFile(bool complete) override {
        pending_.End(complete);
        CloseFolder();
    }

private:
    void CloseFolder() {
        if (folderFd_ >= 0) close(folderFd_);
        folderFd_ = -1;
    }
    int rootFd_;
    int folderFd_ = -1;
    PendingFile pending_;
};

bool WriteWord(DataFile& file, std::uint32_t value) { return WriteBytes(file, &value, 4); }

// Appends size bytes of an open file, padding with zeros should it have shrunk meanwhile.
// False when the data file refused a write.
bool WriteContents(DataFile& file, int fd, std::uint64_t size) {
    std::uint8_t chunk[1 << 16];
    while (size > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof chunk));
        ssize_t got = fd >= 0 ? read(fd, chunk, want) : 0;
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            std::memset(chunk, 0, want);
            got = static_cast<ssize_t>(want);
        }
        if (!WriteBytes(file, chunk, static_cast<std::size_t>(got))) return false;
        size -= static_cast<std::uint64_t>(got);
    }
    return true;
}

// The entry's packed path, its parts joined by '\'; empty when the reader would not give the
// same parts back: a path too long, a part it refuses, or a name holding the separator.
std::string PackedPath(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) {
        if (part.find('\\') != std::string::npos) return {};
        path += (path.empty() ? "" : "\\") + part;
    }
    if (path.size() + 1 > static_cast<std::size_t>(kLongestPackedPath)) return {};
    std::vector<std::string> read;
    std::string packed = path + '\0';
    if (!SplitPackedPath(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size(), &read)) return {};
    return path;
}

std::uint64_t SizeOf(int fd) {
    struct stat info {};
    return fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::string GamePath(const std::string& name) { return platform::ResolvePath(name); }

}  // namespace
}  // namespace quillon::files

using namespace quillon::files;
namespace platform = quillon::platform;

void PackFile(std::int32_t number, const char* name) {
    DataFile* file = OpenFile(number);
    if (file == nullptr || !file->writing || name == nullptr) return;
    // A file that cannot be read still takes its place, empty, so the files after it keep
    // their names when unpacked; the game hears of it.
    int fd = open(GamePath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    int readError = fd < 0 ? errno : 0;
    std::uint64_t size = SizeOf(fd);
    bool tooBig = size > kLargestPackedFile;
    if (tooBig) size = 0;
    bool written = WriteWord(*file, static_cast<std::uint32_t>(size)) && WriteContents(*file, fd, size);
    if (fd >= 0) close(fd);
    if (!written || tooBig) return RaiseRuntimeError(8212);
    if (readError != 0) RaiseRuntimeError(readError == ENOENT ? 105 : 8211);
}

void UnpackFile(std::int32_t number, const char* name) {
    DataFile* file = OpenFile(number);
    if (file == nullptr || file->writing || name == nullptr) return;
    std::string path = GamePath(name);
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::uint8_t sizeBytes[4];
    if (ReadBytes(*file, sizeBytes, 4) != 4) return;
    std::uint32_t size;
    std::memcpy(&size, sizeBytes, 4);
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        SkipBytes(*file, size);
        return;
    }
    // The file is replaced only once all of its bytes arrived.
    PendingFile pending;
    bool writing = pending.Begin(folderFd, path.substr(slash == std::string::npos ? 0 : slash + 1));
    std::uint8_t chunk[1 << 16];
    std::uint32_t left = size;
    while (left > 0) {
        std::size_t want = std::min<std::size_t>(left, sizeof chunk);
        std::size_t got = ReadBytes(*file, chunk, want);
        if (writing) writing = pending.Write(chunk, got);
        left -= static_cast<std::uint32_t>(got);
        if (got < want) break;
    }
    pending.End(left == 0 && writing);
    close(folderFd);
}

void PackFolder(std::int32_t number, const char* folder) {
    DataFile* file = OpenFile(number);
    if (file == nullptr || !file->writing || folder == nullptr) return;
    // One walk: the count goes in first as a placeholder and is written once it is known.
    std::int64_t countAt = file->position;
    bool written = WriteWord(*file, 0);
    bool skipped = false;
    std::uint32_t count = 0;
    platform::WalkFiles(folder, [&](const std::vector<std::string>& parts, int fd) {
        if (!written) return;
        std::uint64_t size = SizeOf(fd);  // a file unreadable at its turn packs as empty
        // What would not come back under its own name stays out, and the game hears of it.
        std::string relative = PackedPath(parts);
        if (size > kLargestPackedFile || relative.empty()) {
            skipped = true;
            return;
        }
        written = WriteWord(*file, static_cast<std::uint32_t>(relative.size() + 1)) &&
                  WriteBytes(*file, relative.c_str(), relative.size() + 1) &&
                  WriteWord(*file, static_cast<std::uint32_t>(size)) && WriteContents(*file, fd, size);
        ++count;
    });
    written = written && Flush(*file) && pwrite(file->fd, &count, 4, countAt) == 4;
    if (!written || skipped) RaiseRuntimeError(8212);
}

void UnpackFolder(std::int32_t number, const char* folder) {
    DataFile* file = OpenFile(number);
    if (file == nullptr || file->writing || folder == nullptr) return;
    std::string root = GamePath(folder);
    std::error_code error;
    if (!root.empty()) std::filesystem::create_directories(root, error);
    int rootFd = open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return;
    DataFileSource source(*file);
    {
        FolderSink sink(rootFd);
        ReadPackedFolder(source, sink);
    }
    close(rootFd);
}
