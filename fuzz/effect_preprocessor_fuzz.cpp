// Effect files and their includes are outside data: whatever the bytes, the preprocessor ends,
// keeps within its bounds, and either gives one source line per line of text or an error that
// names a file and a line. Every include reads the input again, so includes nest and repeat;
// the bytes read in all are bounded, so the reads are too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfxutil/effect_preprocessor.h"

using namespace quillon::platform::gfxutil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int reads = 0;
    EffectFileReader read = [&](const std::string&) -> std::optional<std::string> {
        if (++reads > static_cast<int>(kLargestEffectText / (text.empty() ? 1 : text.size())) + 1) __builtin_trap();
        return text;
    };
    PreprocessedEffect result = PreprocessEffect(text, "fuzz/main.fx", read);
    if (result.ok) {
        std::size_t lines = 0;
        for (char c : result.text) lines += c == '\n';
        if (lines != result.lines.size() || result.text.size() > kLargestEffectText) __builtin_trap();
    } else if (result.error.find("(") == std::string::npos || result.error.find("): error: ") == std::string::npos ||
               !result.text.empty()) {
        __builtin_trap();
    }
    return 0;
}
