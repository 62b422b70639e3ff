// The descriptors a process holds, for tests of what a started program may inherit.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillon::testing {

// This process's network sockets that a started program would inherit (no close-on-exec).
inline std::vector<int> InheritableSockets() {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        bool network = getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                       (address.ss_family == AF_INET || address.ss_family == AF_INET6);
        if (network && (fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) found.push_back(fd);
    }
    return found;
}

}  // namespace quillon::testing
