// Copies and moves that never replace a file, and single bytes read and written in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "file_system.h"
#include "window.h"

namespace quillon::platform {
namespace {

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies until read reports the end with 0. A write may take only part of the buffer: with 65536
// bytes read and 40000 written, the next write starts at 40000 with the remaining 25536.
// Interrupted calls are repeated.
bool CopyBytes(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += put;
        }
    }
}

}  // namespace

bool CopyFileNoReplace(const std::string& sourceName, const std::string& destinationName) {
    std::string source = ResolvePath(sourceName), destination = ResolvePath(destinationName);
    int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    struct stat info {};
    if (fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(from);
        return false;
    }
    // The temporary shares the destination's folder because a hard link cannot cross file systems.
    // mkostemp replaces the X characters in this string, so afterwards it holds the real name.
    std::string temporary = FolderOf(destination) + "/.quillon-copy-XXXXXX";
    int to = mkostemp(temporary.data(), O_CLOEXEC);
    if (to < 0) {
        close(from);
        return false;
    }
    bool copied = CopyBytes(from, to);
    // mkostemp creates the file for its owner alone, so the source's permission bits are put on
    // it; the mask drops the file type.
    fchmod(to, info.st_mode & 07777);
    // close can report a write error that came late, so it counts towards success. It stands first
    // in the test so that it runs even after a failed copy.
    copied = close(to) == 0 && copied;
    close(from);
    // link() fails when the destination exists: it is never replaced.
    bool linked = copied && link(temporary.c_str(), destination.c_str()) == 0;
    // Runs on success and failure alike. After a link the data stays under the destination's name.
    unlink(temporary.c_str());
    return linked;
}

bool MoveFileNoReplace(const std::string& sourceName, const std::string& destinationName) {
    std::string source = ResolvePath(sourceName), destination = ResolvePath(destinationName);
    struct stat info {};
    // lstat describes a link itself, not what it names, so a link is not taken for a regular file
    // below.
    if (lstat(source.c_str(), &info) != 0) return false;
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL && link(source.c_str(), destination.c_str()) == 0) {
        // The file system cannot rename without replacing: a link is just as safe.
        return unlink(source.c_str()) == 0;
    }
    // Here errno comes from the rename, or from link if that was tried. Only a regular file bound
    // for another file system goes on to be copied.
    if (errno != EXDEV || !S_ISREG(info.st_mode)) return false;
    // The source is deleted only once the copy stands at the destination.
    return CopyFileNoReplace(source, destination) && unlink(source.c_str()) == 0;
}

std::optional<std::uint8_t> ReadByteAt(const std::string& path, std::int64_t offset) {
    if (offset < 0) return std::nullopt;
    int fd = open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::uint8_t value = 0;
    // At or past the end pread returns 0, so offset 10 of a 10-byte file gives no value.
    bool read = pread(fd, &value, 1, offset) == 1;
    close(fd);
    return read ? std::optional<std::uint8_t>(value) : std::nullopt;
}

bool WriteByteAt(const std::string& path, std::int64_t offset, std::uint8_t value) {
    if (offset < 0) return false;
    // Without O_CREAT or O_TRUNC a missing file is not made and the other bytes stay. O_NONBLOCK
    // keeps the open from waiting on a pipe with no reader.
    int fd = open(ResolvePath(path).c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    // Only a byte inside the file is replaced; the file never grows.
    bool inside = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && offset < info.st_size;
    bool written = inside && pwrite(fd, &value, 1, offset) == 1;
    close(fd);
    return written;
}

}  // namespace quillon::platform
