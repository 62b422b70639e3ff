#include <dlfcn.h>

#include "window.h"

namespace quillon::platform {

void* LoadDynamicLibrary(const std::string& path) {
    if (path.empty()) return nullptr;
    return dlopen(ResolvePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibraryExport(void* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

void FreeDynamicLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}

void* ProgramInstance() {
    static void* self = dlopen(nullptr, RTLD_NOW);
    return self;
}

void* LoadProgramIcon(void* /*instance*/, int /*resource*/) { return nullptr; }

}  // namespace quillon::platform
