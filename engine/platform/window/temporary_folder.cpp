// The engine's private temporary folder: one per process, made on first use under TMPDIR (or
// /tmp) with a unique name and mode 0700, so no other user can read or plant files in it.
#include <sys/stat.h>

#include <cstdlib>

#include "window.h"

namespace quillon::platform {

std::string PrivateTemporaryFolder() {
    static std::string folder;
    if (folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string made = std::string(base && *base ? base : "/tmp") + "/quillondata-XXXXXX";
        if (mkdtemp(made.data()) != nullptr) {
            chmod(made.c_str(), 0700);
            folder = made;
        }
    }
    return folder;
}

}  // namespace quillon::platform
