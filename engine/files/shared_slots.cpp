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

std::uint8_t* SlotBytes(const char* name) {
    std::string key = name ? name : "";
    auto known = slots.find(key);
    if (known != slots.end()) return static_cast<std::uint8_t*>(known->second.data);
    std::optional<platform::SharedMemory> memory = platform::CreateSharedMemory(key, kSlotBytes);
    if (!memory) return nullptr;
    // Nobody else holds it: what it holds is left from processes gone.
    if (flock(memory->fd, LOCK_EX | LOCK_NB) == 0) std::memset(memory->data, 0, kSlotBytes);
    flock(memory->fd, LOCK_SH);
    return static_cast<std::uint8_t*>(slots.emplace(key, *memory).first->second.data);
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

void PutSharedValue(const char* name, std::int32_t value) {
    if (std::uint8_t* slot = SlotBytes(name)) std::memcpy(slot, &value, 4);
}

void PutSharedText(const char* name, const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    if (length > kLongestText) return;
    std::uint8_t* slot = SlotBytes(name);
    if (slot == nullptr) return;
    auto stored = static_cast<std::uint32_t>(length);
    std::memcpy(slot + 4, &stored, 4);
    if (length) std::memcpy(slot + kTextAt, text, length);
    slot[kTextAt + length] = 0;
}

std::int32_t GetSharedValue(const char* name) {
    std::int32_t value = 0;
    if (std::uint8_t* slot = SlotBytes(name)) std::memcpy(&value, slot, 4);
    return value;
}

char* GetSharedText(const char* name) {
    std::uint8_t* slot = SlotBytes(name);
    if (slot == nullptr) return NewText("");
    std::uint32_t stored = 0;
    std::memcpy(&stored, slot + 4, 4);
    // Another process wrote these bytes: never past the slot, stopping at a zero.
    std::size_t most = std::min<std::size_t>(stored, kSlotBytes - kTextAt);
    const char* text = reinterpret_cast<const char*>(slot + kTextAt);
    return NewText(std::string(text, strnlen(text, most)));
}
