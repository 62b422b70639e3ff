// Writing a file all or nothing: the bytes go into a temporary file in the same folder, which is
// then linked under the name (a new file: linking never replaces one, even one that appeared
// meanwhile) or renamed over it (a replaced file). A short write (a full disk) leaves nothing
// behind and the old file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "window.h"

namespace quillon::platform {

namespace {

bool WriteAll(int fd, const void* bytes, std::size_t size) {
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The permissions a newly created file gets, not a temporary file's private ones.
mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool ReplaceWholeFile(const std::string& path, const void* bytes, std::size_t size) {
    std::string pattern = FolderOf(path) + "/.quillon-new-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return false;
    struct stat old {};
    mode_t mode = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : NewFileMode();
    bool written = WriteAll(fd, bytes, size) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (written && rename(name.data(), path.c_str()) == 0) return true;
    unlink(name.data());
    return false;
}

NewFileResult WriteNewFile(const std::string& path, const void* bytes, std::size_t size) {
    std::string pattern = FolderOf(path) + "/.quillon-new-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return NewFileResult::kFailed;
    bool written = WriteAll(fd, bytes, size) && fchmod(fd, NewFileMode()) == 0 && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    NewFileResult result = NewFileResult::kWritten;
    if (!written) {
        result = NewFileResult::kFailed;
    } else if (link(name.data(), path.c_str()) != 0) {
        result = errno == EEXIST ? NewFileResult::kExists : NewFileResult::kFailed;
    }
    unlink(name.data());
    return result;
}

}  // namespace quillon::platform
