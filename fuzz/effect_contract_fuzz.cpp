// HLSL from effect files is outside data too: whatever the code, the translation to GLSL and
// its rewrite onto the device's stage contract end, and a stage they accept keeps to the
// contract (no version or stage-variable declarations of its own, parameters inside the
// register file).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfxutil/effect_contract.h"
#include "platform/gfxutil/effect_entry.h"
#include "platform/gfxutil/effect_source.h"

using namespace quillon::platform::gfxutil;

namespace {

// The entry and arguments of the first compile in the effect, else "main".
void FirstEntry(const EffectSource& effect, bool pixel, std::string* entry, std::string* arguments) {
    *entry = "main";
    for (const EffectTechnique& t : effect.techniques) {
        for (const EffectPass& p : t.passes) {
            for (const EffectAssignment& a : p.assignments) {
                // The value has to begin with "compile", and the search for the gap after the
                // profile starts at 8, just past that word and one separator. In "compile ps_2_0
                // Main(1)" the gap is at 14, the name starts at 15 and the bracket is at 19,
                // giving "Main" and "1".
                std::size_t compile = a.value.find("compile");
                std::size_t open = a.value.find('(');
                std::size_t close = a.value.rfind(')');
                if (compile != 0 || open == std::string::npos || close == std::string::npos || close < open) continue;
                if ((a.state == "PixelShader") != pixel) continue;
                std::size_t space = a.value.find_first_of(" \t", 8);
                std::size_t nameStart = space == std::string::npos ? open : a.value.find_first_not_of(" \t", space);
                // Without a gap nameStart equals open, and with nothing but blanks after the gap
                // it is npos, so both cases are skipped here before the subtraction below could
                // wrap.
                if (nameStart >= open) continue;
                *entry = a.value.substr(nameStart, open - nameStart);
                while (!entry->empty() && (entry->back() == ' ' || entry->back() == '\t')) entry->pop_back();
                *arguments = a.value.substr(open + 1, close - open - 1);
                return;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte only chooses the stage, so an input of one byte is a valid, empty effect.
    if (size < 1 || size > 64 * 1024) return 0;
    const bool pixel = (data[0] & 1) != 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The callback answers nullopt to every request, so the result depends on the input bytes
    // alone.
    PreprocessedEffect preprocessed = PreprocessEffect(text, "fuzz/main.fx", [](const std::string&) { return std::nullopt; });
    if (!preprocessed.ok) return 0;
    EffectSource effect = ParseEffect(preprocessed);
    if (!effect.ok) return 0;
    std::string entry, arguments, error;
    FirstEntry(effect, pixel, &entry, &arguments);
    // Code and lines are copied because EntryWithArguments takes both by pointer; the translation
    // below must use the same pair, together with entryName.
    std::string code = effect.code;
    std::vector<SourceLine> lines = preprocessed.lines;
    std::string entryName = entry;
    if (!arguments.empty() && !EntryWithArguments(&code, &lines, entry, arguments, &entryName, &error)) {
        // Refusing the input is fine, but a refusal without a message counts as a failure, here
        // and in the two later steps.
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const HlslStage stage = pixel ? HlslStage::kPixel : HlslStage::kVertex;
    TranslatedShader translated = TranslateHlsl(code, entryName, stage, lines);
    if (!translated.ok) {
        if (translated.error.empty()) __builtin_trap();
        return 0;
    }
    int next = 0;
    // Hands out 0 to 15 in turn and then starts again, so a seventeenth call gets 0 once more.
    ContractShader contract = PutOnContract(translated, stage, [&](const std::string&) { return next++ % 16; });
    if (!contract.ok) {
        if (contract.error.empty()) __builtin_trap();
        return 0;
    }
    if (contract.glsl.find("#version") != std::string::npos || contract.glsl.find("void main()") == std::string::npos ||
        contract.glsl.find("uniform _Global") != std::string::npos) {
        __builtin_trap();
    }
    const std::uint32_t registers = pixel ? 32 : 256;
    std::uint64_t used = 0;
    for (const ContractConstant& c : contract.constants) {
        // Constants must be packed in order from register 0 with no gaps or overlaps: one of 4
        // rows and 1 element, then one of 1 row and 3 elements, start at 0 and 4 and use 7.
        if (c.firstRegister != used) __builtin_trap();
        used += static_cast<std::uint64_t>(c.rowsPerElement) * c.elements;
    }
    if (used != contract.registersUsed || used > registers) __builtin_trap();
    return 0;
}
