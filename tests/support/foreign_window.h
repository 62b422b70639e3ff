// Windows of "another program", made through Xlib for the tests.
#pragma once

#include <cstdint>
#include <string>

namespace quillon::testing {

// A top-level window with the title and, inside it, a child window with its own title.
class ForeignWindows {
public:
    ForeignWindows(const std::string& title, const std::string& childTitle);
    ~ForeignWindows();
    bool ok() const { return display_ != nullptr; }
    // Why there are no windows: the display asked for, and whether it answered a moment later.
    const std::string& failure() const { return failure_; }
    std::uintptr_t child() const { return child_; }

private:
    void* display_ = nullptr;
    std::uintptr_t top_ = 0;
    std::uintptr_t child_ = 0;
    std::string failure_;
};

}  // namespace quillon::testing
