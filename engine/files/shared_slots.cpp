// Named 1024-byte slots shared with other processes: a 32-bit value at 0, a text's length at
// 4 and the text from 8. A slot lives while a process holds it: holders keep a shared lock on
// it, a slot nobody holds starts zeroed, and the last holder removes its name.
#include <sys/file.h>

#include <cstring>
#include <map>

#include "files_module.h"
#include "platform/window/window.h"
#include "quillon/files.h"

namespace quillon::files {
namespace {

constexpr std::size_t kSlotBytes = 1024;
constexpr std::size_t kTextAt = 8;
constexpr std::size_t kLongestText = 1000;

std::map<std::string, platform::SharedMemory> slots;

// The slot of the name, made or joined on first use; null when it cannot be had (another
// user's object of that name, among others).
const platform::SharedMemory* Slot(const char* name) {
    std::string key = name ? name : "";
    auto known = slots.find(key);
    if (known != slots.end()) return &known->second;
    std::optional<platform::SharedMemory> memory = platform::CreateSharedMemory(key, kSlotBytes);
    if (!memory) return nullptr;
    // Nobody else holds it: what it holds is left from processes gone.
    if (flock(memory->fd, LOCK_EX | LOCK_NB) == 0) {
        const std::uint8_t zeros[kSlotBytes] = {};
        platform::WriteSharedMemory(*memory, 0, zeros, kSlotBytes);
    }
    flock(memory->fd, LOCK_SH);
    return &slots.emplace(key, *memory).first->second;
}

}  // namespace

void ReleaseSharedSlots() {
    for (auto& [name, memory] : slots) {
        bool last = flock(memory.fd, LOCK_EX | LOCK_NB) == 0;
        platform::CloseSharedMemory(memory, last);
    }
    slots.clear();
}

}  // namespace quillon::files

using namespace quillon::files;
namespace platform = quillon::platform;

void PutSharedValue(const char* name, std::int32_t value) {
    if (const platform::SharedMemory* slot = Slot(name)) platform::WriteSharedMemory(*slot, 0, &value, 4);
}

void PutSharedText(const char* name, const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    if (length > kLongestText) return;
    const platform::SharedMemory* slot = Slot(name);
    if (slot == nullptr) return;
    std::uint8_t bytes[4 + kLongestText + 1] = {};
    auto stored = static_cast<std::uint32_t>(length);
    std::memcpy(bytes, &stored, 4);
    if (length) std::memcpy(bytes + 4, text, length);
    platform::WriteSharedMemory(*slot, 4, bytes, 4 + length + 1);
}

std::int32_t GetSharedValue(const char* name) {
    std::int32_t value = 0;
    if (const platform::SharedMemory* slot = Slot(name)) platform::ReadSharedMemory(*slot, 0, &value, 4);
    return value;
}

char* GetSharedText(const char* name) {
    const platform::SharedMemory* slot = Slot(name);
    if (slot == nullptr) return NewText("");
    std::uint8_t bytes[kSlotBytes] = {};
    platform::ReadSharedMemory(*slot, 0, bytes, kSlotBytes);
    std::uint32_t stored = 0;
    std::memcpy(&stored, bytes + 4, 4);
    // Another process wrote these bytes: never past the slot, stopping at a zero.
    std::size_t most = std::min<std::size_t>(stored, kSlotBytes - kTextAt);
    const char* text = reinterpret_cast<const char*>(bytes + kTextAt);
    return NewText(std::string(text, strnlen(text, most)));
}
