// The adapter's dedicated memory, asked of the current GL context once when a device is made:
// the renderer query of Mesa's GLX, NVIDIA's memory-info extension, the DRM driver's VRAM
// total in sysfs, else 0.
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <filesystem>
#include <fstream>

#include "device_state.h"

namespace quillon::platform::gfx {
namespace {

constexpr GLenum kDedicatedVideoMemoryNvx = 0x9047;  // GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, in kB

std::uint32_t FromGlx() {
    // SDL may have made an EGL context: then there is no current GLX display.
    Display* display = glXGetCurrentContext() ? glXGetCurrentDisplay() : nullptr;
    if (display == nullptr || !epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_query_renderer")) {
        return 0;
    }
    unsigned int megabytes = 0;
    return glXQueryCurrentRendererIntegerMESA(GLX_RENDERER_VIDEO_MEMORY_MESA, &megabytes) ? megabytes : 0;
}

std::uint32_t FromNvx() {
    if (!epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) return 0;
    GLint kilobytes = 0;
    glGetIntegerv(kDedicatedVideoMemoryNvx, &kilobytes);
    return kilobytes > 0 ? static_cast<std::uint32_t>(kilobytes / 1024) : 0;
}

// The first DRM card whose driver reports its VRAM total (in bytes).
std::uint32_t FromDrm() {
    std::error_code error;
    for (const auto& card : std::filesystem::directory_iterator("/sys/class/drm", error)) {
        std::ifstream file(card.path() / "device" / "mem_info_vram_total");
        unsigned long long bytes = 0;
        if (file >> bytes && bytes > 0) return static_cast<std::uint32_t>(bytes / (1024 * 1024));
    }
    return 0;
}

}  // namespace

std::uint32_t QueryDedicatedMemoryMB() {
    if (std::uint32_t megabytes = FromGlx()) return megabytes;
    if (std::uint32_t megabytes = FromNvx()) return megabytes;
    return FromDrm();
}

}  // namespace quillon::platform::gfx
