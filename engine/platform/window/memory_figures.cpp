// Physical memory figures from the kernel's /proc/meminfo, with sysinfo for what it lacks.
#include <sys/sysinfo.h>

#include <fstream>
#include <iterator>

#include "window.h"

namespace quillon::platform {
namespace {

// The value of a "Name:   1234 kB" line, absent unless the line is whole.
std::optional<std::uint64_t> Field(std::string_view text, std::string_view name) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        bool whole = end != std::string_view::npos;
        std::string_view line = text.substr(at, whole ? end - at : std::string_view::npos);
        at = whole ? end + 1 : text.size();
        if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') continue;
        if (!whole) return std::nullopt;  // cut short: the unit may be missing
        std::size_t i = name.size() + 1;
        while (i < line.size() && line[i] == ' ') ++i;
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 19; ++i, ++digits) {
            value = value * 10 + static_cast<std::uint64_t>(line[i] - '0');
        }
        if (digits == 0 || digits == 19) return std::nullopt;
        while (i < line.size() && line[i] == ' ') ++i;
        if (line.substr(i) != "kB") return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

MemoryFigures ParseMemoryInfo(std::string_view text) {
    return {Field(text, "MemTotal"), Field(text, "MemAvailable")};
}

MemoryFigures SystemMemory() {
    std::ifstream file("/proc/meminfo");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    MemoryFigures figures = ParseMemoryInfo(text);
    if (!figures.totalKB || !figures.availableKB) {
        struct sysinfo info {};
        if (sysinfo(&info) == 0) {
            std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
            if (!figures.totalKB) figures.totalKB = static_cast<std::uint64_t>(info.totalram) * unit / 1024;
            // Free plus buffers is what sysinfo offers towards the memory available.
            if (!figures.availableKB) {
                figures.availableKB = (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * unit / 1024;
            }
        }
    }
    return figures;
}

}  // namespace quillon::platform
