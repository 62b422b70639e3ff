// Effect files are outside data: whatever the bytes, the front end (preprocessor, then parser)
// ends, and a file it reads keeps its shader code line for line; one it refuses says where.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfxutil/effect_source.h"

using namespace quillon::platform::gfxutil;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    PreprocessedEffect preprocessed = PreprocessEffect(text, "fuzz/main.fx", [](const std::string&) { return std::nullopt; });
    if (!preprocessed.ok) return 0;
    EffectSource effect = ParseEffect(preprocessed);
    if (effect.ok) {
        if (effect.code.size() != preprocessed.text.size()) __builtin_trap();
        if (std::count(effect.code.begin(), effect.code.end(), '\n') != std::count(preprocessed.text.begin(), preprocessed.text.end(), '\n')) {
            __builtin_trap();
        }
        for (const EffectTechnique& t : effect.techniques) {
            if (t.valid != t.error.empty()) __builtin_trap();
        }
    } else if (effect.error.find("): error: ") == std::string::npos || !effect.code.empty()) {
        __builtin_trap();
    }
    return 0;
}
