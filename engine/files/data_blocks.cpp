// Memory blocks 1 to 255 read from and written to data files, with or without a size prefix.
#include <cstring>

#include "files_module.h"
#include "memblocks/memblock_module.h"
#include "quillon/files.h"

namespace quillon::files {
namespace {

constexpr std::int32_t kHighestBlock = 255;

// The open file of a block command, or null after 8213, 8204 or 5101.
DataFile* Checked(std::int32_t number, std::int32_t block) {
    if (Slot(number) == nullptr) {
        RaiseRuntimeError(8213);
        return nullptr;
    }
    DataFile* file = OpenFile(number);
    if (file == nullptr) {
        RaiseRuntimeError(8204);
        return nullptr;
    }
    if (block < 1 || block > kHighestBlock) {
        RaiseRuntimeError(5101);
        return nullptr;
    }
    return file;
}

// Makes the block and reads size bytes of the file into it.
void ReadInto(DataFile& file, std::int32_t block, std::uint64_t size, bool wholeOrNothing) {
    if (size == 0 || size > 0x7FFFFFFF) return RaiseRuntimeError(8211);
    std::uint8_t* bytes = memblocks::MakeBlock(block, static_cast<std::int32_t>(size));
    if (bytes == nullptr) return;  // MakeBlock raised 5104
    std::size_t got = ReadBytes(file, bytes, static_cast<std::size_t>(size));
    if (wholeOrNothing && got != size) RaiseRuntimeError(8211);
}

void WriteFrom(DataFile& file, std::int32_t block, bool prefixed) {
    const std::uint8_t* bytes = memblocks::BlockAddress(block);
    if (bytes == nullptr) return RaiseRuntimeError(5103);
    if (!file.writing) return RaiseRuntimeError(8212);  // opened for reading
    std::uint32_t size = memblocks::BlockSize(block);
    bool written = (!prefixed || WriteBytes(file, &size, 4)) && WriteBytes(file, bytes, size) && Flush(file);
    if (!written) RaiseRuntimeError(8212);
}

}  // namespace
}  // namespace quillon::files

using namespace quillon::files;

void ReadBlockFromDataFile(std::int32_t number, std::int32_t block) {
    DataFile* file = Checked(number, block);
    if (file == nullptr) return;
    std::uint8_t sizeBytes[4];
    if (file->writing || ReadBytes(*file, sizeBytes, 4) != 4) return RaiseRuntimeError(8211);
    std::uint32_t size;
    std::memcpy(&size, sizeBytes, 4);
    // A size past what the file still holds is refused before any block is made.
    if (size > BytesLeft(*file)) return RaiseRuntimeError(8211);
    ReadInto(*file, block, size, true);
}

void LoadBlockFromDataFile(std::int32_t block, std::int32_t number) {
    DataFile* file = Checked(number, block);
    if (file == nullptr) return;
    if (file->writing) return RaiseRuntimeError(8211);
    // The whole file's size, read from where the file stands: what is missing stays zero.
    ReadInto(*file, block, FileSize(*file), false);
}

void WriteBlockToDataFile(std::int32_t number, std::int32_t block) {
    DataFile* file = Checked(number, block);
    if (file == nullptr) return;
    WriteFrom(*file, block, true);
}

void DumpBlockToDataFile(std::int32_t number, std::int32_t block) {
    DataFile* file = Checked(number, block);
    if (file == nullptr) return;
    WriteFrom(*file, block, false);
}
