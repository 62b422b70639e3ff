// What the X server shows in one of our windows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/window.h"

namespace quillon::testing {

// The window's top-left width x height pixels as 0xRRGGBB, rows top-down; empty on failure.
std::vector<std::uint32_t> CaptureWindow(platform::WindowHandle window, int width, int height);

}  // namespace quillon::testing
