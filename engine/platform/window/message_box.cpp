/*
 * Shows a message to the user in a desktop box, or writes it to stderr as "caption: text" when the
 * program runs headless, video cannot start or SDL fails to show the box.
 */
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "window_table.h"

namespace quillon::platform {

namespace {

bool Headless() {
    const char* headless = std::getenv("QUILLON_HEADLESS");
    // Unset, empty and "0" all mean not headless; any other value, even "no", means headless.
    return headless != nullptr && std::strcmp(headless, "0") != 0 && headless[0] != '\0';
}

}  // namespace

void ShowMessageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
    if (!Headless() && detail::EnsureVideo()) {
        Uint32 flags = icon == MessageIcon::kError         ? SDL_MESSAGEBOX_ERROR
                       : icon == MessageIcon::kInformation ? SDL_MESSAGEBOX_INFORMATION
                                                           : 0;
        if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr) == 0) return;
    }
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

}  // namespace quillon::platform
