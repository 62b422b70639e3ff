#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "window.h"

namespace quillon::platform {

namespace {

// POSIX shared-memory names are one path component after a leading slash.
std::string PosixName(const std::string& name) {
    std::string posix = "/";
    for (char c : name) posix += (c == '/' || c == '\\') ? '_' : c;
    return posix.substr(0, 250);
}

std::optional<SharedMemory> Map(const std::string& name, std::size_t size, int flags) {
    if (size == 0) return std::nullopt;
    std::string posix = PosixName(name);
    int fd = shm_open(posix.c_str(), flags | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (fstat(fd, &info) != 0 ||
        (static_cast<std::size_t>(info.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        close(fd);
        return std::nullopt;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return std::nullopt;
    }
    return SharedMemory{data, size, fd, posix};
}

}  // namespace

std::optional<SharedMemory> CreateSharedMemory(const std::string& name, std::size_t size) {
    return Map(name, size, O_CREAT);
}

std::optional<SharedMemory> OpenSharedMemory(const std::string& name, std::size_t size) {
    return Map(name, size, 0);
}

void CloseSharedMemory(SharedMemory& memory, bool removeName) {
    if (memory.data != nullptr) munmap(memory.data, memory.size);
    if (memory.fd >= 0) close(memory.fd);
    if (removeName && !memory.name.empty()) shm_unlink(memory.name.c_str());
    memory = SharedMemory{};
}

}  // namespace quillon::platform
