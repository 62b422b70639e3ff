/*
 * Loads shared libraries, finds functions in them and calls those that take and return 32-bit
 * integers. A load gives a dlopen handle, FindLibraryExport turns it and a name into an address,
 * and CallIntegerFunction calls that address. Addresses are valid only while their library stays
 * loaded, so FreeDynamicLibrary comes after the last call. ProgramFolder supplies the first place
 * LoadGameLibrary looks for a bare name.
 */
#include <dlfcn.h>
#include <unistd.h>

#include "file_system.h"
#include "window.h"

namespace quillon::platform {
namespace {

// RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a later
// call. RTLD_LOCAL keeps its symbols from satisfying those of libraries loaded afterwards.
void* Open(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

bool HasSeparator(const std::string& name) { return name.find_first_of("/\\") != std::string::npos; }

}  // namespace

void* LoadDynamicLibrary(const std::string& path) {
    if (path.empty()) return nullptr;
    return Open(ResolvePath(path));
}

void* LoadGameLibrary(const std::string& name) {
    if (name.empty()) return nullptr;
    // A name with a separator is tried at that path alone, with no fallback to other folders.
    if (HasSeparator(name)) return Open(ResolvePath(name));
    // dlopen would search only the system's folders for a bare name: the program's own folder
    // comes first, by an explicit path. The current folder is not searched: whoever can write
    // there must not choose the code the game runs.
    if (std::string folder = ProgramFolder(); !folder.empty()) {
        std::string path = ResolvePath(folder + "/" + name);
        if (FileReadable(path)) {
            // A file that is there but does not load falls through to the search by bare name.
            if (void* library = Open(path)) return library;
        }
    }
    return Open(name);
}

void* FindLibraryExport(void* library, const char* name) {
    // The null check matters: glibc's dlsym takes a null handle as RTLD_DEFAULT and would search
    // the whole program.
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

void FreeDynamicLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}

std::int32_t CallIntegerFunction(void* function, const std::int32_t* a, int count) {
    // A refused call returns 0, which looks the same as a function that returned 0. The array may
    // be null only when count is 0.
    if (function == nullptr || count < 0 || count > 10 || (count > 0 && a == nullptr)) return 0;
    // The caller cleans the stack here, so a pointer of exactly count parameters is the call.
    using I = std::int32_t;
    switch (count) {
        case 0: return reinterpret_cast<I (*)()>(function)();
        case 1: return reinterpret_cast<I (*)(I)>(function)(a[0]);
        case 2: return reinterpret_cast<I (*)(I, I)>(function)(a[0], a[1]);
        case 3: return reinterpret_cast<I (*)(I, I, I)>(function)(a[0], a[1], a[2]);
        case 4: return reinterpret_cast<I (*)(I, I, I, I)>(function)(a[0], a[1], a[2], a[3]);
        case 5: return reinterpret_cast<I (*)(I, I, I, I, I)>(function)(a[0], a[1], a[2], a[3], a[4]);
        case 6: return reinterpret_cast<I (*)(I, I, I, I, I, I)>(function)(a[0], a[1], a[2], a[3], a[4], a[5]);
        case 7:
            return reinterpret_cast<I (*)(I, I, I, I, I, I, I)>(function)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        case 8:
            return reinterpret_cast<I (*)(I, I, I, I, I, I, I, I)>(function)(a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                                                             a[7]);
        case 9:
            return reinterpret_cast<I (*)(I, I, I, I, I, I, I, I, I)>(function)(a[0], a[1], a[2], a[3], a[4], a[5],
                                                                                a[6], a[7], a[8]);
        // Only 10 arrives here, because the check above has turned away larger and negative
        // counts.
        default:
            return reinterpret_cast<I (*)(I, I, I, I, I, I, I, I, I, I)>(function)(a[0], a[1], a[2], a[3], a[4], a[5],
                                                                                   a[6], a[7], a[8], a[9]);
    }
}

std::string ProgramFolder() {
    std::string program = ProgramPath();
    std::size_t slash = program.rfind('/');
    // "/opt/game/run" gives "/opt/game", and "/run" keeps its slash and gives "/".
    return slash == std::string::npos ? std::string() : program.substr(0, slash == 0 ? 1 : slash);
}

void* ProgramInstance() {
    static void* self = dlopen(nullptr, RTLD_NOW);
    return self;
}

void* LoadProgramIcon(void* /*instance*/, int /*resource*/) { return nullptr; }

}  // namespace quillon::platform
