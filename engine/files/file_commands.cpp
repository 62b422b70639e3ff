// Files and folders by name: made, copied, moved, removed, patched and asked about.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/media_file.h"
#include "files_module.h"
#include "platform/window/file_system.h"
#include "platform/window/window.h"
#include "quillon/files.h"

namespace quillon::files {
namespace {

std::string Path(const char* name) { return platform::ResolvePath(name ? name : ""); }

// The name through findMedia alone, as the two queries see it.
std::string FoundMedia(const char* name) {
    // decryptFile is left out here, so there is no name to give back to encryptFile afterwards.
    std::vector<char> path = core::MediaNameBuffer(name ? name : "");
    if (Core() && Core()->findMedia) Core()->findMedia(path.data(), path.size());
    return platform::ResolvePath(path.data());
}

// The size of a regular file, or nothing (a folder is no file).
std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a regular file counts. A file that cannot be read is
    // treated as absent.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), R_OK) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace
}  // namespace quillon::files

using namespace quillon::files;
namespace platform = quillon::platform;

void CreateEmptyFile(const char* name) {
    if (name == nullptr) return;
    // O_TRUNC empties a file that already exists, unlike OpenDataFileWrite, which leaves it alone.
    int fd = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

void RemoveFile(const char* name) {
    if (name == nullptr) return;
    std::string path = Path(name);
    struct stat info {};
    // lstat looks at the link itself, so a link to a folder is unlinked and the folder behind it
    // stays. A real folder is left in place.
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) unlink(path.c_str());
}

void DuplicateFile(const char* source, const char* destination) {
    if (source == nullptr || destination == nullptr) return;
    quillon::core::WithMediaFile(Core(), source, [&](const char* prepared) {
        return platform::CopyFileNoReplace(prepared, destination);
    });
}

void ChangeFileName(const char* source, const char* destination) {
    if (source && destination) platform::MoveFileNoReplace(source, destination);
}

void RelocateFile(const char* source, const char* destination) { ChangeFileName(source, destination); }

void PatchFileByte(const char* name, std::int32_t offset, std::int32_t value) {
    if (name) platform::WriteByteAt(name, offset, static_cast<std::uint8_t>(value));
}

std::int32_t PeekFileByte(const char* name, std::int32_t offset) {
    if (name == nullptr) return 0;
    std::optional<std::uint8_t> byte = platform::ReadByteAt(name, offset);
    // The byte is taken as signed, so FF (hex) gives -1. A 0 can mean a stored zero, a null name
    // or a byte that was not read.
    return byte ? static_cast<std::int8_t>(*byte) : 0;
}

void CreateFolder(const char* path) {
    // mkdir makes only the last part of the path. A missing parent or a name already in use fails
    // without an error.
    if (path) mkdir(Path(path).c_str(), 0755);
}

void RemoveFolderTree(const char* path) {
    if (path) platform::RemoveTree(path);
}

std::int32_t FileExists(const char* name) { return RegularFileSize(FoundMedia(name)) ? 1 : 0; }

std::int32_t GetFileLength(const char* name) {
    std::optional<std::uint64_t> size = RegularFileSize(FoundMedia(name));
    // Capped to fit the signed result: a 3 GiB file gives 2147483647. An empty file and a missing
    // one both give 0, and FileExists tells them apart.
    return size ? static_cast<std::int32_t>(std::min<std::uint64_t>(*size, 0x7FFFFFFF)) : 0;
}

// Folders count here, unlike in FileExists, and the name does not go through findMedia.
std::int32_t PathExists(const char* path) {
    struct stat info {};
    return path && stat(Path(path).c_str(), &info) == 0 ? 1 : 0;
}

char* GetProgramPath() { return NewText(platform::ProgramPath()); }

// Where the system's shared files live here.
char* GetWindowsFolder() { return NewText("/usr/share"); }
