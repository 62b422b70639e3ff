// Packed folders are outside data: whatever the bytes, every path the reader accepts is
// relative, made of plain parts, and no file gets more bytes than it announced.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/packed_folder.h"

namespace {

using namespace quillon::files;

class MemorySource final : public PackedSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t Read(void* bytes, std::size_t size) override {
        // at_ never passes size_, so the subtraction can't wrap. With 10 bytes and at_ at 8,
        // asking for 5 gives 2, and the next call gives 0.
        std::size_t take = std::min(size, size_ - at_);
        std::memcpy(bytes, data_ + at_, take);
        at_ += take;
        return take;
    }
    std::uint64_t Skip(std::uint64_t count) override {
        // The minimum is taken in 64 bits before narrowing, so a huge count stops at the end of
        // the data.
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - at_));
        at_ += take;
        return take;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

// Checks the order of calls as well as their content: one file open at a time, data only while it
// is open, then its end.
class CheckingSink final : public PackedSink {
public:
    bool BeginFile(const std::vector<std::string>& parts, std::uint32_t size) override {
        if (open_ || parts.empty()) __builtin_trap();
        std::size_t length = 0;
        for (const std::string& part : parts) {
            // The explicit length of 3 keeps the zero byte in the set; without it the string would
            // stop at the backslash.
            if (part.empty() || part == "." || part == ".." || part.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
                __builtin_trap();
            }
            // Each part counts one extra for a separator, the last included: "a" and "bc" make 5.
            length += part.size() + 1;
        }
        if (length > kLongestPackedPath || (parts[0].size() >= 2 && parts[0][1] == ':')) __builtin_trap();
        open_ = true;
        announced_ = size;
        received_ = 0;
        return true;
    }
    bool Data(const std::uint8_t* bytes, std::size_t size) override {
        if (!open_) __builtin_trap();
        received_ += size;
        // Checked on each chunk, so an overrun traps as soon as it happens, not at the end of the
        // file.
        if (received_ > announced_) __builtin_trap();
        // Volatile keeps the reads from being optimised away, so each byte handed over is really
        // touched.
        volatile std::uint8_t sum = 0;
        for (std::size_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
        return true;
    }
    void EndFile(bool complete) override {
        // A file that ends incomplete may be short; a complete one must match its announced size
        // exactly.
        if (!open_ || (complete && received_ != announced_)) __builtin_trap();
        open_ = false;
    }

private:
    bool open_ = false;
    std::uint64_t announced_ = 0, received_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemorySource source(data, size);
    CheckingSink sink;
    // The result is ignored because refusing bad bytes is a fair outcome; the sink does the
    // checking.
    ReadPackedFolder(source, sink);
    return 0;
}
