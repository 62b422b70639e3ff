/*
 * Forks a child that mounts a small tmpfs of its own, lets prepare put files on it, fills what is
 * left and runs body. The parent collects the child's message from a pipe until end of file, then
 * reaps the child and removes the folder. The first byte of that message decides whether the rest
 * is the report or the reason there was no disk.
 */
#include "full_disk.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace quillon::testing {
namespace {

// What the child sends back: a first byte saying whether the disk was made, then the report.
void Send(int fd, char made, const std::string& text) {
    std::string message = made + text;
    for (std::size_t done = 0; done < message.size();) {
        // A pipe may take only part of a long report, so each pass goes on from the bytes already
        // sent.
        ssize_t n = write(fd, message.data() + done, message.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// Writes one file until the disk refuses a byte.
void Fill(const std::filesystem::path& folder) {
    std::FILE* filler = std::fopen((folder / "filler").c_str(), "wb");
    if (filler == nullptr) return;
    // Without a buffer, fwrite's count is what the disk took, not what is waiting in memory.
    std::setvbuf(filler, nullptr, _IONBF, 0);
    std::vector<char> block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    // A refused block can leave a gap smaller than 4096 bytes, which single bytes use up.
    for (;;) {
        if (std::fwrite("f", 1, 1, filler) != 1) break;
    }
    std::fclose(filler);
}

}  // namespace

std::optional<std::string> OnAFullDisk(const std::function<void(const std::filesystem::path&)>& prepare,
                                       const std::function<std::string(const std::filesystem::path&)>& body,
                                       std::string* why) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("quillon-full-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::nullopt;
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // Only this process sees the mount, and it goes with it.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("quillon-full", folder.c_str(), "tmpfs", 0, "size=256k") != 0) {
            Send(pipeFds[1], 'n', std::string("no private tmpfs here: ") + std::strerror(errno));
            _exit(0);
        }
        prepare(folder);
        Fill(folder);
        Send(pipeFds[1], 'y', body(folder));
        // Leaves without running the exit handlers or flushing the stdio buffers copied from the
        // parent by fork.
        _exit(0);
    }
    // While the parent held this write end open, read would never report end of file.
    close(pipeFds[1]);
    std::string message;
    char chunk[4096];
    // Reading comes before waitpid: a report larger than the pipe would block the child, and each
    // would wait for the other.
    for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        message.append(chunk, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    // A failed fork gives -1, which waitpid would take to mean any child.
    if (child > 0) waitpid(child, nullptr, 0);
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    // Also reached when fork failed, since nobody then wrote to the pipe.
    if (message.empty()) {
        *why = "the child that makes the full disk ended without a word";
        return std::nullopt;
    }
    if (message[0] != 'y') {
        *why = message.substr(1);
        return std::nullopt;
    }
    return message.substr(1);
}

}  // namespace quillon::testing
