// Writing a file that must not exist yet, all or nothing: the bytes go into a temporary file in
// the same folder, which is then linked under the name. Linking never replaces a file, even one
// that appeared meanwhile, and a short write (a full disk) leaves nothing behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "window.h"

namespace quillon::platform {

NewFileResult WriteNewFile(const std::string& path, const void* bytes, std::size_t size) {
    std::string folder = ".";
    if (std::size_t slash = path.find_last_of('/'); slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);
    std::string pattern = folder + "/.quillon-new-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return NewFileResult::kFailed;
    bool written = true;
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t done = 0; written && done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) written = false;
        else done += static_cast<std::size_t>(n);
    }
    // The permissions a newly created file gets, not the temporary file's private ones.
    mode_t mask = umask(0);
    umask(mask);
    written = written && fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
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
