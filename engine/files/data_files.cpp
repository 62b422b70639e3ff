// Numbered data files 1 to 64: opened through the media services, read and written item by
// item through a buffer per number, little-endian.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/media_file.h"
#include "files_module.h"
#include "platform/window/file_system.h"
#include "platform/window/window.h"
#include "quillon/files.h"

namespace quillon::files {
namespace {

constexpr std::size_t kBufferBytes = 1 << 16;
constexpr std::size_t kLongestLine = 1023;

DataFile files[kDataFiles + 1];
CoreRecord* core = nullptr;

// The name in a buffer sized as the media services need, run through findMedia and
// decryptFile.
std::vector<char> Prepared(const char* name) {
    std::vector<char> path = core::MediaNameBuffer(name ? name : "");
    if (core && core->findMedia) core->findMedia(path.data(), path.size());
    if (core && core->decryptFile) core->decryptFile(path.data(), path.size());
    return path;
}

// Gives the name from Prepared back to encryptFile. A file opened for writing never stored a name,
// so its empty buffer skips the call.
void EndUse(std::vector<char>& path) {
    if (!path.empty() && core && core->encryptFile) core->encryptFile(path.data(), path.size());
    path.clear();
}

// A written file's last bytes go out here: a failed flush or close raises the write error
// (once the number is free again).
void Close(DataFile& file) {
    bool written = true;
    if (file.fd >= 0) {
        if (file.writing) written = Flush(file);
        // close stands before "&& written" so that the descriptor is released even when the flush
        // failed.
        written = close(file.fd) == 0 && written;
    }
    // Worked out before the reset below, which clears writing.
    bool raise = file.writing && !written;
    EndUse(file.preparedName);
    file = DataFile{};
    if (raise) RaiseRuntimeError(8212);
}

// Overwrites the buffer from its start, so it may run only once begin has met end. At the end of
// the file or on a read error both become 0, and the false result stops the caller's loop.
bool Fill(DataFile& file) {
    if (file.buffer.size() < kBufferBytes) file.buffer.resize(kBufferBytes);
    for (;;) {
        ssize_t got = read(file.fd, file.buffer.data(), file.buffer.size());
        if (got < 0 && errno == EINTR) continue;
        file.begin = 0;
        file.end = got > 0 ? static_cast<std::size_t>(got) : 0;
        return got > 0;
    }
}

// A number that is not open for reading gives zero without an error. Near the end of the file the
// missing bytes stay zero: a 32-bit read with only 34 12 (hex) left returns 0x1234.
template <typename T>
T ReadValue(std::int32_t number) {
    DataFile* file = OpenFile(number);
    if (file == nullptr || file->writing) return T{};
    std::uint8_t bytes[sizeof(T)] = {};
    ReadBytes(*file, bytes, sizeof bytes);
    T value;
    std::memcpy(&value, bytes, sizeof value);  // little-endian, as the machine
    return value;
}

void WriteValue(std::int32_t number, const void* bytes, std::size_t size) {
    DataFile* file = OpenFile(number);
    if (file != nullptr && file->writing && !WriteBytes(*file, bytes, size)) RaiseRuntimeError(8212);
}

}  // namespace

CoreRecord* Core() { return core; }

DataFile* Slot(std::int32_t number) { return number >= 1 && number <= kDataFiles ? &files[number] : nullptr; }

DataFile* OpenFile(std::int32_t number) {
    DataFile* file = Slot(number);
    return file && file->fd >= 0 ? file : nullptr;
}

std::size_t ReadBytes(DataFile& file, void* bytes, std::size_t size) {
    auto* out = static_cast<std::uint8_t*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        if (file.begin == file.end && !Fill(file)) break;
        std::size_t take = std::min(size - done, file.end - file.begin);
        std::memcpy(out + done, file.buffer.data() + file.begin, take);
        file.begin += take;
        done += take;
    }
    file.position += static_cast<std::int64_t>(done);
    // A short read does not set the flag, only one that delivers nothing. In a 5-byte file, two
    // 32-bit reads take 4 bytes and 1, and the third read sets atEnd.
    if (done == 0 && size > 0) file.atEnd = true;
    return done;
}

std::uint64_t SkipBytes(DataFile& file, std::uint64_t count) {
    std::uint64_t done = 0;
    while (done < count) {
        if (file.begin == file.end && !Fill(file)) break;
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, file.end - file.begin));
        file.begin += take;
        done += take;
    }
    file.position += static_cast<std::int64_t>(done);
    return done;
}

bool WriteBytes(DataFile& file, const void* bytes, std::size_t size) {
    if (file.broken) return false;
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    if (file.buffer.size() < kBufferBytes) file.buffer.resize(kBufferBytes);
    while (size > 0) {
        // A full buffer goes out only when more bytes come, so exactly 65536 bytes stay pending. A
        // disk error can therefore show up on a later write or in Close.
        if (file.end == file.buffer.size() && !Flush(file)) return false;
        std::size_t take = std::min(size, file.buffer.size() - file.end);
        std::memcpy(file.buffer.data() + file.end, in, take);
        file.end += take;
        file.position += static_cast<std::int64_t>(take);
        in += take;
        size -= take;
    }
    return true;
}

// Repeats after a partial write until the pending bytes are out. After a failure the rest is
// dropped and broken stays set, so each later WriteBytes or Flush on this file returns false.
bool Flush(DataFile& file) {
    std::size_t done = 0;
    while (done < file.end && !file.broken) {
        ssize_t put = write(file.fd, file.buffer.data() + done, file.end - done);
        if (put < 0 && errno == EINTR) continue;
        // A write that takes 0 bytes counts as a failure too; otherwise the loop could go round
        // forever.
        if (put <= 0) file.broken = true;
        else done += static_cast<std::size_t>(put);
    }
    file.end = 0;
    return !file.broken;
}

std::uint64_t FileSize(DataFile& file) {
    struct stat info {};
    return fstat(file.fd, &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::uint64_t BytesLeft(DataFile& file) {
    std::uint64_t size = FileSize(file);
    // Uses position and not the descriptor's own offset, which Fill moves ahead: after 4 bytes of
    // a 100-byte file the descriptor is at 100, yet 96 bytes are left.
    auto at = static_cast<std::uint64_t>(file.position);
    return size > at ? size - at : 0;
}

// Resets the slots without closing any descriptor, so it has to run before the first open.
void Constructor(void* /*instance*/) {
    for (DataFile& file : files) file = DataFile{};
}

void Destructor() {
    for (DataFile& file : files) Close(file);
    CloseScan();
    ReleaseSharedSlots();
    platform::ReapPrograms();
}

void SetErrorHandler(void* /*cell*/) {}

// Only the pointer is kept, so the record must outlive Destructor, whose Close calls still reach
// encryptFile through it.
void PassCoreData(void* record) { core = static_cast<CoreRecord*>(record); }

}  // namespace quillon::files

using namespace quillon::files;
namespace platform = quillon::platform;

void OpenDataFileRead(std::int32_t number, const char* name) {
    DataFile* file = Slot(number);
    if (file == nullptr) return RaiseRuntimeError(8213);
    if (file->fd >= 0) return RaiseRuntimeError(8203);
    // From here on, each exit must either pass path to EndUse or store it in the slot, where Close
    // does so.
    std::vector<char> path = Prepared(name);
    std::string resolved = platform::ResolvePath(path.data());
    // Only a regular file is a data file; a folder is not.
    if (!platform::FileReadable(resolved)) {
        EndUse(path);
        return RaiseRuntimeError(105);
    }
    int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        EndUse(path);
        return;
    }
    file->fd = fd;
    file->preparedName = std::move(path);
}

// A name that exists or cannot be created leaves the number closed with no error. IsDataFileOpen
// shows it, and the item writes then do nothing.
void OpenDataFileWrite(std::int32_t number, const char* name) {
    DataFile* file = Slot(number);
    if (file == nullptr) return RaiseRuntimeError(8213);
    if (file->fd >= 0 || name == nullptr) return;
    // A file that exists is never overwritten: O_EXCL makes that hold even against a race.
    int fd = open(platform::ResolvePath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    file->fd = fd;
    file->writing = true;
}

void CloseDataFile(std::int32_t number) {
    if (DataFile* file = Slot(number)) Close(*file);
}

std::int32_t IsDataFileOpen(std::int32_t number) { return OpenFile(number) ? 1 : 0; }

// The flag rises after a read that got nothing or a skip that fell short, not with the last byte
// delivered. Closing the number clears it.
std::int32_t IsDataFileAtEnd(std::int32_t number) {
    DataFile* file = Slot(number);
    return file && file->atEnd ? 1 : 0;
}

// Bytes and words are widened unsigned: FF (hex) reads as 255, where PeekFileByte gives -1.
std::int32_t ReadFileByte(std::int32_t number) { return ReadValue<std::uint8_t>(number); }
std::int32_t ReadFileWord(std::int32_t number) { return ReadValue<std::uint16_t>(number); }
std::int32_t ReadFileLong(std::int32_t number) { return ReadValue<std::int32_t>(number); }
float ReadFileFloat(std::int32_t number) { return ReadValue<float>(number); }

// The item is consumed even when value is null.
void ReadFileByte(std::int32_t number, std::uint8_t* value) {
    std::uint8_t read = ReadValue<std::uint8_t>(number);
    if (value) *value = read;
}
void ReadFileWord(std::int32_t number, std::uint16_t* value) {
    std::uint16_t read = ReadValue<std::uint16_t>(number);
    if (value) *value = read;
}
void ReadFileLong(std::int32_t number, std::int32_t* value) {
    std::int32_t read = ReadValue<std::int32_t>(number);
    if (value) *value = read;
}
void ReadFileFloat(std::int32_t number, float* value) {
    float read = ReadValue<float>(number);
    if (value) *value = read;
}

// A line ends at any control byte other than tab, so a lone line feed or a zero ends one too, and
// CR LF counts as a single ending. The end of the file also ends a line, and the text gathered so
// far is returned.
char* ReadFileLine(std::int32_t number) {
    DataFile* file = OpenFile(number);
    std::string line;
    if (file == nullptr || file->writing) return NewText(line);
    std::uint8_t c = 0;
    while (ReadBytes(*file, &c, 1) == 1) {
        if (c >= 32 || c == 9) {
            if (line.size() < kLongestLine) line += static_cast<char>(c);  // the rest of a long line is dropped
            continue;
        }
        if (c == 13 && file->begin < file->end && file->buffer[file->begin] == 10) {
            ReadBytes(*file, &c, 1);  // the line feed of CR LF
        } else if (c == 13 && file->begin == file->end) {
            // The next byte is not buffered yet: read it, and keep it when it is no line feed.
            std::uint8_t next = 0;
            if (ReadBytes(*file, &next, 1) == 1 && next != 10) {
                // The read above found an empty buffer and refilled it, so begin is 1 here and
                // stepping back to 0 stays inside it.
                file->buffer[--file->begin] = next;
                --file->position;
            }
        }
        break;
    }
    return NewText(line);
}

void SkipFileBytes(std::int32_t number, std::int32_t count) {
    DataFile* file = OpenFile(number);
    if (file == nullptr || file->writing || count <= 0) return;
    // Unlike a short read, a short skip sets the flag at once: skipping 10 with 6 bytes left sets
    // it.
    if (SkipBytes(*file, static_cast<std::uint64_t>(count)) < static_cast<std::uint64_t>(count)) file->atEnd = true;
}

// Keeps the low 8 bits: 300 is written as 44.
void WriteFileByte(std::int32_t number, std::int32_t value) {
    auto byte = static_cast<std::uint8_t>(value);
    WriteValue(number, &byte, 1);
}

void WriteFileWord(std::int32_t number, std::int32_t value) {
    auto word = static_cast<std::uint16_t>(value);
    WriteValue(number, &word, 2);
}

void WriteFileLong(std::int32_t number, std::int32_t value) { WriteValue(number, &value, 4); }
void WriteFileFloat(std::int32_t number, float value) { WriteValue(number, &value, 4); }

void WriteFileLine(std::int32_t number, const char* text) {
    DataFile* file = OpenFile(number);
    if (file == nullptr || !file->writing) return;
    bool written = text == nullptr || WriteBytes(*file, text, std::strlen(text));
    // The line end is tried even after the text failed, but broken makes that second WriteBytes
    // return false, so one error is raised either way. A null text writes just the line end.
    if (!(WriteBytes(*file, "\r\n", 2) && written)) RaiseRuntimeError(8212);
}
