// The file module's entry points for the core, and what its command files share: the numbered
// data files and their buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/new_text.h"
#include "quillon/core.h"

namespace quillon::files {

void Constructor(void* instance);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);

CoreRecord* Core();  // null before PassCoreData

constexpr std::int32_t kDataFiles = 64;  // numbers 1 to 64

// A data file open for reading or for writing, read and written through its own buffer.
struct DataFile {
    int fd = -1;
    bool writing = false;
    bool atEnd = false;
    std::vector<char> preparedName;  // the name as the media services left it, for encryptFile
    std::vector<std::uint8_t> buffer;
    std::size_t begin = 0, end = 0;  // unread bytes of a read buffer; pending bytes of a write buffer
    std::int64_t position = 0;       // where the next item starts, in the file
    bool broken = false;             // a write failed: nothing more goes in, so no gap either
};

// The open data file of the number (1 to 64), or null; raises nothing.
DataFile* OpenFile(std::int32_t number);
// The number's slot (null outside 1 to 64).
DataFile* Slot(std::int32_t number);
// Reads up to size bytes; the count delivered. 0 sets the end flag.
std::size_t ReadBytes(DataFile& file, void* bytes, std::size_t size);
// Reads and drops up to count bytes; the count dropped.
std::uint64_t SkipBytes(DataFile& file, std::uint64_t count);
// Buffers bytes for writing; false when the file cannot take them.
bool WriteBytes(DataFile& file, const void* bytes, std::size_t size);
// Writes the buffer out; false on a write error.
bool Flush(DataFile& file);
// Bytes between the read position and the file's end.
std::uint64_t BytesLeft(DataFile& file);
std::uint64_t FileSize(DataFile& file);

// Closes the folder scan (folder_commands.cpp) and the shared slots (shared_slots.cpp).
void CloseScan();
void ReleaseSharedSlots();

// A new text for the caller to free with std::free.
using core::NewText;

}  // namespace quillon::files
