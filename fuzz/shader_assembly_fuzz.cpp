// Shader assembly is outside data: whatever the text, the assembler ends, and what it accepts
// is GLSL that compiles on the device's stage contract (checked here by glslang, as the
// driver would check it).
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/gfx/pipeline.h"
#include "platform/gfxutil/shader_assembler.h"

using namespace quillon::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::once_flag started;
    std::call_once(started, [] { glslang::InitializeProcess(); });
    std::string text(reinterpret_cast<const char*>(data), size);
    gfxutil::AssembledShader assembled = gfxutil::AssembleShader(text);
    if (!assembled.ok) {
        if (assembled.error.rfind("line ", 0) != 0 || !assembled.glsl.empty()) __builtin_trap();
        return 0;
    }
    std::string source = assembled.pixel ? gfx::WrapPixelShader(assembled.glsl) : gfx::WrapVertexShader(assembled.glsl);
    glslang::TShader shader(assembled.pixel ? EShLangFragment : EShLangVertex);
    const char* strings = source.c_str();
    shader.setStrings(&strings, 1);
    if (!shader.parse(GetDefaultResources(), 330, false, EShMsgDefault)) {
        std::fprintf(stderr, "%s\n%s\n", shader.getInfoLog(), source.c_str());
        __builtin_trap();
    }
    return 0;
}
