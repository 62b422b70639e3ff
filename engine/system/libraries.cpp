// A game's own libraries, by number 1 to 255: loaded through the media services (so an
// encrypted library loads from its plain bytes in memory, never from a plain copy on disk),
// and their exported functions called with 0 to 10 32-bit integers.
#include <string>
#include <unordered_map>

#include "core/media_file.h"
#include "platform/window/window.h"
#include "quillon/system.h"
#include "system_module.h"

namespace quillon::system {
namespace {

// Slot 0 exists only so that a library's number can be used directly as its index; InRange refuses
// it.
constexpr std::int32_t kLibrarySlots = 256;  // numbers 1 to 255
// Equals the longest of the fixed overloads at the end; a longer one would also need this limit
// raised, or it would return 0 without calling.
constexpr int kMostArguments = 10;

// Null marks a free number. A handle stays here from LoadUserLibrary until Forget frees it.
void* libraries[kLibrarySlots] = {};
// Each library's functions as they are first called, so a name is looked up once.
std::unordered_map<std::string, void*> functions[kLibrarySlots];

// Raises 9705 itself, so callers just return on false. Both 0 and 256 are refused.
bool InRange(std::int32_t library) {
    if (library >= 1 && library < kLibrarySlots) return true;
    RaiseRuntimeError(9705);
    return false;
}

// The loaded library of the number, or null after 9705 or 9702.
void* Loaded(std::int32_t library) {
    if (!InRange(library)) return nullptr;
    if (libraries[library] == nullptr) RaiseRuntimeError(9702);
    return libraries[library];
}

// A null name becomes an empty one, because building a std::string key from null is undefined.
const char* NameOf(const char* name) { return name ? name : ""; }

// The exported function, or null after the library's errors or 9704.
void* Function(std::int32_t library, const char* name) {
    void* handle = Loaded(library);
    // Loaded has already raised the fitting error, so no second one is raised here.
    if (handle == nullptr) return nullptr;
    auto known = functions[library].find(NameOf(name));
    if (known != functions[library].end()) return known->second;
    void* function = platform::FindLibraryExport(handle, NameOf(name));
    // A failed lookup is not remembered: each later call with that name searches again and raises
    // 9704 again.
    if (function == nullptr) {
        RaiseRuntimeError(9704);
        return nullptr;
    }
    functions[library].emplace(NameOf(name), function);
    return function;
}

}  // namespace

// The remembered addresses point into the library's code, so they must go together with the
// handle. Otherwise a library loaded later under the same number could be called through addresses
// of the old one. The number isn't checked here; callers pass a valid index.
void Forget(std::int32_t library) {
    platform::FreeDynamicLibrary(libraries[library]);
    libraries[library] = nullptr;
    functions[library].clear();
}

void FreeAllLibraries() {
    // Empty slots go through Forget too, so the platform's free routine is also passed null
    // handles.
    for (std::int32_t library = 0; library < kLibrarySlots; ++library) Forget(library);
}

}  // namespace quillon::system

using namespace quillon::system;
namespace platform = quillon::platform;

void LoadUserLibrary(const char* fileName, std::int32_t library) {
    if (!InRange(library)) return;
    // A number in use is never replaced silently: 9703 is raised and the old library stays until
    // it is freed.
    if (libraries[library] != nullptr) return RaiseRuntimeError(9703);
    // The path is used only inside the callback, while the media services have the file at hand.
    // If null comes back the number stays free, and no error is raised here.
    libraries[library] = quillon::core::WithMediaFile(Core(), NameOf(fileName), [](const char* path) {
        return platform::LoadGameLibrary(path);
    });
}

void FreeUserLibrary(std::int32_t library) {
    // Freeing a number that holds nothing is an error, 9702, raised inside Loaded.
    if (Loaded(library) != nullptr) Forget(library);
}

std::int32_t UserLibraryExists(std::int32_t library) {
    // An empty slot just answers 0, but a number out of range still raises 9705, even though this
    // is only a question.
    return InRange(library) && libraries[library] != nullptr ? 1 : 0;
}

std::int32_t UserLibraryHasFunction(std::int32_t library, const char* function) {
    // Unlike a call, asking about a library that isn't loaded or a function it lacks raises no
    // error. The answer comes straight from the library, and the remembered functions are neither
    // read nor filled.
    if (!InRange(library) || libraries[library] == nullptr) return 0;
    return platform::FindLibraryExport(libraries[library], NameOf(function)) != nullptr ? 1 : 0;
}

std::int32_t CallUserFunction(std::int32_t library, const char* function, const std::int32_t* arguments,
                              std::int32_t count) {
    // A count the call cannot pass, or values that are not there, call nothing.
    if (count < 0 || count > kMostArguments || (count > 0 && arguments == nullptr)) return 0;
    void* address = Function(library, function);
    // A failed lookup returns 0 after its error, so the result alone can't be told from a function
    // that returned 0.
    return address ? platform::CallIntegerFunction(address, arguments, count) : 0;
}

namespace {

std::int32_t CallWith(std::int32_t library, const char* function, std::initializer_list<std::int32_t> arguments) {
    // The pointer as third argument selects the array version, not one of the fixed overloads. The
    // list's storage lives until the caller's expression ends, so it outlasts the call. With no
    // arguments the pointer may be null, which the count of 0 allows.
    return CallUserFunction(library, function, arguments.begin(), static_cast<std::int32_t>(arguments.size()));
}

}  // namespace

// This and the overloads below only pack their integers into a list, so the checks, errors and
// lookup stay in one place.
std::int32_t CallUserFunction(std::int32_t l, const char* f) { return CallWith(l, f, {}); }
std::int32_t CallUserFunction(std::int32_t l, const char* f, std::int32_t a1) { return CallWith(l, f, {a1}); }
std::int32_t CallUserFunction(std::int32_t l, const char* f, std::int32_t a1, std::int32_t a2) {
    return CallWith(l, f, {a1, a2});
}
std::int32_t CallUserFunction(std::int32_t l, const char* f, std::int32_t a1, std::int32_t a2, std::int32_t a3) {
    return CallWith(l, f, {a1, a2, a3});
}
std::int32_t CallUserFunction(std::int32_t l, const char* f, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                              std::int32_t a4) {
    return CallWith(l, f, {a1, a2, a3, a4});
}
std::int32_t CallUserFunction(std::int32_t l, const char* f, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                              std::int32_t a4, std::int32_t a5) {
    return CallWith(l, f, {a1, a2, a3, a4, a5});
}
std::int32_t CallUserFunction(std::int32_t l, const char* f, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                              std::int32_t a4, std::int32_t a5, std::int32_t a6) {
    return CallWith(l, f, {a1, a2, a3, a4, a5, a6});
}
std::int32_t CallUserFunction(std::int32_t l, const char* f, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                              std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7) {
    return CallWith(l, f, {a1, a2, a3, a4, a5, a6, a7});
}
std::int32_t CallUserFunction(std::int32_t l, const char* f, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                              std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7, std::int32_t a8) {
    return CallWith(l, f, {a1, a2, a3, a4, a5, a6, a7, a8});
}
std::int32_t CallUserFunction(std::int32_t l, const char* f, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                              std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7, std::int32_t a8,
                              std::int32_t a9) {
    return CallWith(l, f, {a1, a2, a3, a4, a5, a6, a7, a8, a9});
}
std::int32_t CallUserFunction(std::int32_t l, const char* f, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                              std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7, std::int32_t a8,
                              std::int32_t a9, std::int32_t a10) {
    return CallWith(l, f, {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10});
}
