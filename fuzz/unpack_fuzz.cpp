// Unpacking reads outside bytes onto the disk. Whatever the bytes: nothing is made outside the
// target folder, no temporary or link is left behind, a file unpacked alone appears only when
// all the bytes its size announced were there (and then holds exactly them), and a block read
// with its size is made only when that many bytes follow.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "files_fuzz_support.h"
#include "memblocks/memblock_module.h"
#include "quillon/files.h"

namespace {

using namespace fuzz_support;

constexpr int kMostSteps = 64;

// The size-prefixed items of the bytes as an independent reader sees them: each a 32-bit size
// and, when whole, its bytes.
struct Item {
    bool sized = false, whole = false;
    std::uint32_t size = 0;
    std::string bytes;
};

Item NextItem(const std::uint8_t* data, std::size_t size, std::size_t* at) {
    Item item;
    if (size - *at < 4) {
        *at = size;
        return item;
    }
    item.sized = true;
    std::memcpy(&item.size, data + *at, 4);
    *at += 4;
    item.whole = size - *at >= item.size;
    std::size_t take = item.whole ? item.size : size - *at;
    item.bytes.assign(reinterpret_cast<const char*>(data + *at), take);
    *at += take;
    return item;
}

void UnpackFilesAlone(const std::string& target, const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    for (int step = 0; step < kMostSteps && IsDataFileOpen(1) && !IsDataFileAtEnd(1); ++step) {
        std::string name = target + "/f" + std::to_string(step);
        UnpackFile(1, name.c_str());
        Item item = NextItem(data, size, &at);
        bool made = access(name.c_str(), F_OK) == 0;
        if (made != (item.sized && item.whole)) __builtin_trap();
        if (made && ReadWhole(name) != item.bytes) __builtin_trap();
    }
}

void ReadSizedBlocks(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    for (std::int32_t block = 1; block <= kMostSteps && at < size; ++block) {
        ClearError();
        ReadBlockFromDataFile(1, block);
        Item item = NextItem(data, size, &at);
        const std::uint8_t* bytes = quillon::memblocks::BlockAddress(block);
        if (!item.sized) {
            if (bytes != nullptr || LastError() != 8211) __builtin_trap();
            break;
        }
        if (!item.whole || item.size == 0) {
            if (bytes != nullptr || LastError() != 8211) __builtin_trap();  // refused before any block
            break;
        }
        if (bytes == nullptr || quillon::memblocks::BlockSize(block) != item.size ||
            std::memcmp(bytes, item.bytes.data(), item.size) != 0) {
            __builtin_trap();
        }
        quillon::memblocks::FreeBlockIfPresent(block);
    }
    for (std::int32_t block = 1; block <= kMostSteps; ++block) quillon::memblocks::FreeBlockIfPresent(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks what reads the rest: files alone, a folder, sized blocks, or a file
    // then a folder.
    if (size < 1) return 0;
    int plan = data[0] & 3;
    ++data;
    --size;
    int fd = memfd_create("packed", 0);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    // The sandbox holds the target only, one folder down, so that anything escaping it shows.
    std::string sandbox = EmptySandbox();
    std::string target = sandbox + "/target";
    std::string inner = target + "/inner";
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    OpenDataFileRead(1, path.c_str());
    switch (plan) {
        case 0: UnpackFilesAlone(target, data, size); break;
        case 1: UnpackFolder(1, inner.c_str()); break;
        case 2: ReadSizedBlocks(data, size); break;
        default:
            UnpackFile(1, (inner + "/alone").c_str());
            UnpackFolder(1, inner.c_str());
            break;
    }
    CloseDataFile(1);
    close(fd);
    bool oddity = false;
    std::map<std::string, std::string> outside = Files(sandbox, &oddity);
    std::string input(reinterpret_cast<const char*>(data), size);
    for (const auto& [name, bytes] : outside) {
        if (name.rfind("target/", 0) != 0) __builtin_trap();
        if (bytes.size() > size) __builtin_trap();  // no file holds more than came in
        // A temporary left behind: a name the bytes did not give.
        std::string file = name.substr(name.rfind('/') + 1);
        if (file.rfind(".quillon-unpack-", 0) == 0 && input.find(file) == std::string::npos) __builtin_trap();
    }
    if (oddity) __builtin_trap();
    return 0;
}
