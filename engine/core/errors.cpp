// Runtime errors: a code stored in the one error cell, and the message boxes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core_internal.h"
#include "platform/window/window.h"

namespace quillon::core {
namespace {
std::int32_t* registeredCell = nullptr;
}

void RegisterErrorHandler(std::int32_t* cell) {
    registeredCell = cell;
    Record().errorHandler = cell;
}

std::int32_t* ErrorCell() { return registeredCell; }

}  // namespace quillon::core

using quillon::platform::MessageIcon;

void RaiseRuntimeError(std::int32_t code) {
    if (std::int32_t* cell = quillon::core::ErrorCell()) *cell = code;
    // With QUILLON_LOG_ERRORS=1 each error is also written to standard error when it differs
    // from the one before, so that an error repeated every frame shows once.
    static const bool logged = [] {
        const char* setting = std::getenv("QUILLON_LOG_ERRORS");
        return setting != nullptr && std::strcmp(setting, "1") == 0;
    }();
    static std::int32_t lastLogged = 0;
    if (logged && code != lastLogged) {
        std::fprintf(stderr, "Runtime error %d\n", code);
        lastLogged = code;
    }
}

void ShowRuntimeErrorMessage(const char* text) {
    quillon::platform::ShowMessageBox(text ? text : "", "Runtime Error", MessageIcon::kError);
}

void ShowInfoMessage(const char* text, const char* caption) {
    quillon::platform::ShowMessageBox(text ? text : "", caption ? caption : "", MessageIcon::kInformation);
}

void ShowEarlyExitError() {
    quillon::platform::ShowMessageBox("You have hit a FUNCTION declaration mid-program!", "Early Exit Error",
                                      MessageIcon::kNone);
}

// Failures that modules report without recording or showing anything.
void IgnoreRuntimeWarning(std::int32_t /*code*/) {}
void IgnoreSilentWarning(std::int32_t /*code*/) {}
