// The packed-folder form read from outside bytes: a count, then per file a path length, the
// path (parts joined by '\', ending in a zero) and the file as a 32-bit size and its bytes.
// The reader trusts nothing: every path is checked before the sink sees it, and no size from
// the bytes is ever allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::files {

constexpr std::int32_t kLongestPackedPath = 4096;

class PackedSource {
public:
    virtual ~PackedSource() = default;
    virtual std::size_t Read(void* bytes, std::size_t size) = 0;  // the count delivered
    virtual std::uint64_t Skip(std::uint64_t count) = 0;          // the count skipped
};

class PackedSink {
public:
    virtual ~PackedSink() = default;
    // A file of size bytes at the relative path (checked: no empty, "." or ".." part). False
    // when it cannot be made: its bytes are skipped.
    virtual bool BeginFile(const std::vector<std::string>& parts, std::uint32_t size) = 0;
    virtual bool Data(const std::uint8_t* bytes, std::size_t size) = 0;
    // complete: every byte arrived.
    virtual void EndFile(bool complete) = 0;
};

// The parts of a packed path of length bytes (the last a zero); false for a path that is
// empty, absolute, has a drive letter, an empty, "." or ".." part, or a zero before its end.
bool SplitPackedPath(const std::uint8_t* path, std::size_t length, std::vector<std::string>* parts);

// Reads a packed folder into the sink. Entries with a refused path, or one longer than
// kLongestPackedPath, are skipped whole; bytes that end early stop the reading. False when
// stopped.
bool ReadPackedFolder(PackedSource& source, PackedSink& sink);

}  // namespace quillon::files
