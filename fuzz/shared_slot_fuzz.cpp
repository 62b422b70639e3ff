// A shared slot's bytes come from other processes: whatever its 1024 bytes hold, its text is
// read from within the slot, at most 1016 characters.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/files_module.h"
#include "platform/window/window.h"
#include "quillon/files.h"

namespace {
std::vector<std::uint8_t> slot;
}

// The slot's memory is the fuzzer's bytes, copied into exactly 1024 bytes of their own.
namespace quillon::platform {
std::optional<SharedMemory> CreateSharedMemory(const std::string&, std::size_t size) {
    if (size != slot.size()) return std::nullopt;
    return SharedMemory{slot.data(), slot.size(), -1, "slot"};
}
void CloseSharedMemory(SharedMemory& memory, bool) { memory = SharedMemory{}; }
}  // namespace quillon::platform
namespace quillon::files {
char* NewText(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}
}  // namespace quillon::files

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    slot.assign(1024, 0);
    std::memcpy(slot.data(), data, std::min<std::size_t>(size, slot.size()));
    char* text = GetSharedText("slot");
    if (text == nullptr || std::strlen(text) > 1016) __builtin_trap();
    std::free(text);
    quillon::files::ReleaseSharedSlots();
    return 0;
}
