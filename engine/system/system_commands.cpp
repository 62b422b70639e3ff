// The system module's entry points, memory figures, keys, the exit confirmation and the
// reading of the core's result list.
#include <cstdlib>
#include <cstring>

#include "core/core_internal.h"
#include "display/display_state.h"
#include "platform/window/window.h"
#include "quillon/system.h"
#include "system_module.h"

namespace quillon::system {
namespace {

// Set by PassCoreData and null again after Destructor. The record is borrowed and never freed
// here.
CoreRecord* core = nullptr;

// A text copied into memory from the allocate service.
char* Allocated(const char* text) {
    if (core == nullptr || core->allocate == nullptr) return nullptr;
    void* block = nullptr;
    std::size_t length = std::strlen(text);
    // One byte more than the length, for the closing zero: "abc" asks for 4. The block stays null
    // if the service gives nothing, and null is then returned.
    core->allocate(&block, static_cast<std::uint32_t>(length + 1));
    if (block != nullptr) std::memcpy(block, text, length + 1);
    return static_cast<char*>(block);
}

// Takes the pointer by reference and always clears it, so the owner's field can't be freed twice.
void FreeAllocated(char*& text) {
    if (text != nullptr && core != nullptr && core->allocate != nullptr) {
        void* block = text;
        // A size of 0 asks the same service to release the block, so only memory that came from it
        // may be passed here.
        core->allocate(&block, 0);
    }
    text = nullptr;
}

// Entry n is element n - 1 of the list; null after the checks' errors. Values and texts are
// asked for with their own flag and error.
ResultListEntry* Entry(std::int32_t entry, int flag, std::int32_t missingError) {
    // The order of the checks decides which error is seen. With a capacity of 100 and 3 results,
    // an unready list gives 9005, entries 0 and 101 give 9001, a missing kind of data gives its
    // own error, and entry 5 gives 9002.
    if (core == nullptr || !core->resultListFlags[0]) {
        RaiseRuntimeError(9005);
        return nullptr;
    }
    // Testing for less than 1 first keeps a negative number from turning into a huge one in the
    // unsigned comparison.
    if (entry < 1 || static_cast<std::uint32_t>(entry) > core->resultListCapacity || core->resultList == nullptr) {
        RaiseRuntimeError(9001);
        return nullptr;
    }
    if (!core->resultListFlags[flag]) {
        RaiseRuntimeError(missingError);
        return nullptr;
    }
    if (entry > core->resultListCount) {
        RaiseRuntimeError(9002);
        return nullptr;
    }
    return &core->resultList[entry - 1];
}

// Flag 1 tells that the list carries values; GetResultText asks for flag 2 and error 9003 instead.
ResultListEntry* ValueEntry(std::int32_t entry) { return Entry(entry, 1, 9004); }

}  // namespace

CoreRecord* Core() { return core; }

void Constructor(void* /*instance*/) { FreeAllLibraries(); }

void Destructor() {
    FreeAllLibraries();
    // The texts this module gave the core record go with it.
    if (core != nullptr) {
        // Must come before core is cleared, since FreeAllocated reaches the allocate service
        // through it.
        FreeAllocated(core->exitMessage);
        FreeAllocated(core->exitCaption);
    }
    core = nullptr;
}

// The cell isn't kept; this module reports errors through RaiseRuntimeError.
void SetErrorHandler(void* /*cell*/) {}

void PassCoreData(void* record) { core = static_cast<CoreRecord*>(record); }

}  // namespace quillon::system

using namespace quillon::system;
namespace platform = quillon::platform;

std::int32_t GetPhysicalMemoryMB() { return platform::MegabytesRoundedUp(platform::SystemMemory().totalKB); }

std::int32_t GetFreePhysicalMemoryMB() { return platform::MegabytesRoundedUp(platform::SystemMemory().availableKB); }

std::int32_t GetDisplayMemoryMB() {
    // Without a display device the answer is 0, not an error.
    auto* device = quillon::display::GetDisplayDevice();
    return device ? static_cast<std::int32_t>(device->DedicatedMemoryMB()) : 0;
}

void IgnoreEscapeExit() {
    // Before the core record is passed in, this and the three switches below do nothing.
    if (Core()) Core()->exitOnEscape = 0;
}

void AllowEscapeExit() {
    if (Core()) Core()->exitOnEscape = 1;
}

void BlockTaskSwitchKeys() {
    if (Core()) Core()->systemKeys = 0;
}

void AllowTaskSwitchKeys() {
    if (Core()) Core()->systemKeys = 1;
}

void SetExitConfirmation(const char* message, const char* caption) {
    CoreRecord* record = Core();
    if (record == nullptr) return;
    // Null keeps the present text, while an empty string replaces it. The old copy is freed first,
    // so if the new allocation fails the field is left null.
    if (message != nullptr) {
        FreeAllocated(record->exitMessage);
        record->exitMessage = Allocated(message);
    }
    if (caption != nullptr) {
        FreeAllocated(record->exitCaption);
        record->exitCaption = Allocated(caption);
    }
}

void ClearResultList() {
    // The full name is needed: without it the command would call itself.
    if (Core()) quillon::core::ClearResultList();
}

// Reads the count without Entry's checks, so it raises no error even when the list isn't ready.
std::int32_t GetResultCount() { return Core() ? Core()->resultListCount : 0; }

std::int32_t GetResultValueA(std::int32_t entry) {
    ResultListEntry* e = ValueEntry(entry);
    // A failed check also gives 0, as in the getters that follow, so only the runtime error sets
    // it apart from a stored 0.
    return e ? e->valueA : 0;
}

std::int32_t GetResultValueB(std::int32_t entry) {
    ResultListEntry* e = ValueEntry(entry);
    return e ? e->valueB : 0;
}

std::int32_t GetResultValueC(std::int32_t entry) {
    ResultListEntry* e = ValueEntry(entry);
    return e ? e->valueC : 0;
}

std::int32_t GetResultValueD(std::int32_t entry) {
    ResultListEntry* e = ValueEntry(entry);
    return e ? e->valueD : 0;
}

float GetResultFloatA(std::int32_t entry) {
    ResultListEntry* e = ValueEntry(entry);
    return e ? e->floatA : 0.0f;
}

float GetResultFloatB(std::int32_t entry) {
    ResultListEntry* e = ValueEntry(entry);
    return e ? e->floatB : 0.0f;
}

char* GetResultText(std::int32_t entry) {
    ResultListEntry* e = Entry(entry, 2, 9003);
    if (e == nullptr) return nullptr;
    // The caller gets its own copy and must release it through the allocate service. An entry
    // without text gives an empty string; a failed check gives null.
    return Allocated(e->text ? e->text : "");
}

// Hands out the live record, not a copy, so writes through it take effect in the core at once.
CoreRecord* GetCoreRecordAddress() { return Core(); }
