// Named shared memory, reached through its descriptor with pread and pwrite: with no mapping,
// another process truncating the object cannot fault this one. An object is used only when it
// belongs to this user and nobody else may read or write it, so another user can neither plant
// nor read one.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "window.h"

namespace quillon::platform {

namespace {

// POSIX shared-memory names are one path component after a leading slash.
std::string PosixName(const std::string& name) {
    std::string posix = "/";
    for (char c : name) posix += (c == '/' || c == '\\') ? '_' : c;
    return posix.substr(0, 250);
}

std::optional<SharedMemory> Open(const std::string& name, std::size_t size, int flags) {
    if (size == 0) return std::nullopt;
    std::string posix = PosixName(name);
    int fd = shm_open(posix.c_str(), flags | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    bool ours = fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
    if (!ours || (static_cast<std::size_t>(info.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        close(fd);
        return std::nullopt;
    }
    return SharedMemory{size, fd, posix};
}

}  // namespace

std::optional<SharedMemory> CreateSharedMemory(const std::string& name, std::size_t size) {
    return Open(name, size, O_CREAT);
}

std::optional<SharedMemory> OpenSharedMemory(const std::string& name, std::size_t size) {
    return Open(name, size, 0);
}

void ReadSharedMemory(const SharedMemory& memory, std::size_t offset, void* bytes, std::size_t size) {
    auto* out = static_cast<std::uint8_t*>(bytes);
    std::memset(out, 0, size);
    for (std::size_t done = 0; done < size;) {
        ssize_t got = pread(memory.fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;  // cut short by another process: the rest reads as zero
        done += static_cast<std::size_t>(got);
    }
}

bool WriteSharedMemory(const SharedMemory& memory, std::size_t offset, const void* bytes, std::size_t size) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t done = 0; done < size;) {
        ssize_t put = pwrite(memory.fd, in + done, size - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

void CloseSharedMemory(SharedMemory& memory, bool removeName) {
    if (memory.fd >= 0) close(memory.fd);
    if (removeName && !memory.name.empty()) shm_unlink(memory.name.c_str());
    memory = SharedMemory{};
}

}  // namespace quillon::platform
