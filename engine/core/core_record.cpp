/*
 * Owns the single core record, core state and module table, and hands out references to them.
 * Libraries for the five outside slots are loaded first and kept aside; SetUpCoreRecord then
 * resets the record, copies those handles in and fills the table from the built-in and outside
 * modules. FillCoreServices has to follow it, since the reset wipes the service pointers. The
 * result list also hangs off the record and grows on demand.
 */
#include <cstdlib>
#include <cstring>

#include "core_internal.h"
#include "platform/window/window.h"

namespace quillon::core {
namespace {

CoreRecord record{};
CoreState state{};
ModuleTable modules{};
// Kept outside the record because SetUpCoreRecord zeroes the record; handles stored there earlier
// would be lost.
void* pendingOutsideModules[5] = {};

// Allocates and frees through one entry point: a size above zero stores a zeroed block, or null on
// failure, and size zero frees. Allocating does not release a block the pointer already holds, so
// the caller must free that first.
void AllocateService(void** block, std::uint32_t size) {
    if (block == nullptr) return;
    if (size > 0) {
        *block = std::calloc(1, size);
    } else {
        std::free(*block);  // the caller's pointer is left as it was
    }
}

template <typename F>
F Export(void* library, const char* name) {
    // The cast cannot check the signature. F must agree with the parameters encoded in the
    // decorated name: _Z11ConstructorPvS_S_ takes three void pointers.
    return reinterpret_cast<F>(platform::FindLibraryExport(library, name));
}

}  // namespace

CoreRecord& Record() { return record; }

namespace {
// Loads the new library before letting go of the old one, so a failed load leaves the slot
// unchanged. A null or empty path clears the slot. A change reaches the record only at the next
// SetUpCoreRecord.
bool KeepOutsideModule(int which, const char* path) {
    if (which < 0 || which > 4) return false;
    void* library = nullptr;
    if (path != nullptr && *path != '\0') {
        library = platform::LoadDynamicLibrary(path);
        if (library == nullptr) return false;
    }
    platform::FreeDynamicLibrary(pendingOutsideModules[which]);
    pendingOutsideModules[which] = library;
    return true;
}
}  // namespace
CoreState& State() { return state; }
ModuleTable& Modules() { return modules; }

bool SetUpCoreRecord() {
    // This also zeroes the result list pointer, so on a repeated setup FreeResultList must run
    // first or the old list can no longer be reached.
    std::memset(&record, 0, sizeof record);
    record.cameraPassCount = 1;
    record.inkColour = 0xFFFFFFFFu;
    record.paperColour = 0;
    record.exitOnEscape = 1;
    record.cursorShown = 1;
    for (int i = 0; i < 5; ++i) record.outsideModule[i] = pendingOutsideModules[i];
    modules = ModuleTable{};
    FillModuleTable(modules);
    LookUpOutsideModules();
    return true;
}

void LookUpOutsideModules() {
    for (int i = 0; i < 5; ++i) {
        void* library = record.outsideModule[i];
        ModuleEntry& entry = modules.outside[i];
        // Cleared before the null test, so that a slot without a library reports Built() as false.
        entry = ModuleEntry{};
        if (library == nullptr) continue;
        using Ctor1 = void (*)(Handle);
        switch (i) {
            case 0:
                entry.construct3 = Export<void (*)(Handle, Handle, Handle)>(library, exported::kConstructor3);
                modules.outsideAUpdate = Export<void (*)()>(library, exported::kUpdate);
                break;
            case 1:
            case 2:
                entry.construct4 = Export<void (*)(Handle, Handle, Handle, Handle)>(library, exported::kConstructor4);
                break;
            case 3: entry.construct1 = Export<Ctor1>(library, exported::kConstructor1); break;
            default: entry.construct1 = Export<Ctor1>(library, exported::kConstructorCSG); break;
        }
        entry.destruct = Export<void (*)()>(library, i == 4 ? exported::kDestructorCSG : exported::kDestructor);
        entry.setErrorHandler = Export<void (*)(void*)>(library, exported::kSetErrorHandler);
        entry.passCoreData = Export<void (*)(void*)>(library, exported::kPassCoreData);
    }
}

void FillCoreServices() {
    record.allocate = AllocateService;
    record.pumpMessages = PumpMessages;
    record.print = [](const char* text, int newLine) {
        if (modules.consolePrint) modules.consolePrint(text, newLine);
    };
    record.findMedia = FindMedia;
    record.decryptFile = DecryptFile;
    record.encryptFile = EncryptFile;
    record.setCursor = SetCursorService;
}

// Result list.

ResultListEntry* ResultListEntryAt(int index) {
    if (index < 0) return nullptr;
    auto giveText = [](ResultListEntry& e) {
        e = ResultListEntry{};
        e.text = static_cast<char*>(std::calloc(1, 2));
        e.textCapacity = e.text ? 2 : 0;
        e.valueA = e.valueB = e.valueC = e.valueD = -1;
    };
    if (record.resultList == nullptr) {
        record.resultList = static_cast<ResultListEntry*>(std::calloc(256, sizeof(ResultListEntry)));
        if (record.resultList == nullptr) return nullptr;
        record.resultListCapacity = 256;
        for (std::uint32_t i = 0; i < 256; ++i) giveText(record.resultList[i]);
    }
    // One entry past the requested index is always kept spare: with a capacity of 256, index 254
    // fits, while 255 doubles the table to 512.
    while (static_cast<std::uint32_t>(index) > record.resultListCapacity - 2) {
        std::uint32_t capacity = record.resultListCapacity * 2;
        auto* grown = static_cast<ResultListEntry*>(std::calloc(capacity, sizeof(ResultListEntry)));
        if (grown == nullptr) return nullptr;
        // The text pointers move to the new table with their entries, so only the old table itself
        // is freed. Entry pointers returned earlier are invalid after this.
        std::memcpy(grown, record.resultList, record.resultListCapacity * sizeof(ResultListEntry));
        for (std::uint32_t i = record.resultListCapacity; i < capacity; ++i) giveText(grown[i]);
        std::free(record.resultList);
        record.resultList = grown;
        record.resultListCapacity = capacity;
    }
    return &record.resultList[index];
}

bool SetResultListText(ResultListEntry& entry, const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    if (length + 1 > entry.textCapacity) {
        // The new buffer is obtained before the old one is freed, so on failure the entry keeps
        // its text. Setting "cat" in a fresh entry needs 4 bytes against a capacity of 2 and takes
        // this path.
        char* grown = static_cast<char*>(std::malloc(length + 1));
        if (grown == nullptr) return false;
        std::free(entry.text);
        entry.text = grown;
        entry.textCapacity = static_cast<std::uint32_t>(length + 1);
    }
    if (length) std::memcpy(entry.text, text, length);
    entry.text[length] = '\0';
    return true;
}

void ClearResultList() {
    // Keeps the table and the text buffers for reuse; with no list the capacity is 0 and the loop
    // does not run.
    for (std::uint32_t i = 0; i < record.resultListCapacity; ++i) {
        ResultListEntry& e = record.resultList[i];
        e.valueA = e.valueB = e.valueC = e.valueD = -1;
        if (e.text && e.textCapacity) e.text[0] = '\0';
    }
    record.resultListCount = 0;
    std::memset(record.resultListFlags, 0, sizeof record.resultListFlags);
}

void FreeResultList() {
    for (std::uint32_t i = 0; i < record.resultListCapacity; ++i) std::free(record.resultList[i].text);
    std::free(record.resultList);
    record.resultList = nullptr;
    record.resultListCapacity = 0;
    record.resultListCount = 0;
}

}  // namespace quillon::core

CoreRecord* GetCoreRecord() { return &quillon::core::Record(); }

int SetOutsideModuleLibrary(int which, const char* path) {
    return quillon::core::KeepOutsideModule(which, path) ? 1 : 0;
}
