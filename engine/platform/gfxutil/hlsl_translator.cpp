#include "hlsl_translator.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>

namespace quillon::platform::gfxutil {
namespace {

// glslang keeps tables for the whole process: made once, kept until the exit.
void StartCompiler() {
    static std::once_flag started;
    std::call_once(started, [] { glslang::InitializeProcess(); });
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// glslang's log with its "ERROR: 0:12: ..." lines told by the effect's file and line.
std::string Located(const std::string& log, const std::vector<SourceLine>& lines) {
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("ERROR: ", 0) != 0) continue;
        std::string rest = line.substr(7);
        std::size_t colon = rest.find(':');
        std::size_t second = colon == std::string::npos ? colon : rest.find(':', colon + 1);
        if (second == std::string::npos) return "error: " + rest;
        int number = std::atoi(rest.c_str() + colon + 1);
        std::string what = rest.substr(second + 1);
        while (!what.empty() && what[0] == ' ') what.erase(0, 1);
        if (number >= 1 && static_cast<std::size_t>(number) <= lines.size()) {
            const SourceLine& where = lines[static_cast<std::size_t>(number) - 1];
            return where.file + "(" + std::to_string(where.line) + "): error: " + what;
        }
        return "error: " + what;
    }
    // No line to tell (a link's complaint): its first line, without the level.
    std::string first = log.substr(0, log.find('\n'));
    for (const char* level : {"ERROR: ", "WARNING: "}) {
        if (first.rfind(level, 0) == 0) first = first.substr(std::string(level).size());
    }
    return "error: " + first;
}

struct CrossContext {
    spvc_context context = nullptr;
    ~CrossContext() {
        if (context) spvc_context_destroy(context);
    }
};

}  // namespace

TranslatedShader TranslateHlsl(const std::string& code, const std::string& entry, HlslStage stage,
                               const std::vector<SourceLine>& lines) {
    TranslatedShader result;
    StartCompiler();
    const EShLanguage language = stage == HlslStage::kVertex ? EShLangVertex : EShLangFragment;
    // HLSL reaches SPIR-V only through the Vulkan client; DX9 rules read the older syntax
    // (sampler2D, tex2D, COLOR outputs) and the semantics stay on the stage variables.
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                                   EShMsgHlslDX9Compatible | EShMsgHlslLegalization);
    glslang::TShader shader(language);
    const char* text = code.c_str();
    const int length = static_cast<int>(code.size());
    shader.setStringsWithLengths(&text, &length, 1);
    shader.setEntryPoint(entry.c_str());
    shader.setSourceEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapBindings(false);  // the same stage for a sampler in both stages; its register or 0
    shader.setAutoMapLocations(true);
    shader.setHlslIoMapping(true);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        result.error = Located(shader.getInfoLog(), lines);
        return result;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages) || !program.mapIO()) {
        result.error = Located(program.getInfoLog(), lines) + " (entry " + entry + ")";
        return result;
    }
    std::vector<unsigned int> spirv;
    glslang::SpvOptions options;
    options.validate = false;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &options);

    CrossContext cross;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    if (spvc_context_create(&cross.context) != SPVC_SUCCESS ||
        spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) != SPVC_SUCCESS) {
        result.error = std::string("error: ") + (cross.context ? spvc_context_get_last_error_string(cross.context) : "no context");
        return result;
    }
    spvc_resources resources = nullptr;
    spvc_compiler_create_shader_resources(compiler, &resources);
    auto each = [&](spvc_resource_type type, auto visit) {
        const spvc_reflected_resource* list = nullptr;
        std::size_t count = 0;
        spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
        for (std::size_t i = 0; i < count; ++i) visit(list[i]);
    };
    auto stageVariables = [&](spvc_resource_type type, const char* prefix, std::vector<HlslStageVariable>* into) {
        each(type, [&](const spvc_reflected_resource& r) {
            const char* semantic = spvc_compiler_get_decoration_string(compiler, r.id, SpvDecorationHlslSemanticGOOGLE);
            HlslStageVariable v{Upper(semantic ? semantic : r.name), ""};
            v.name = prefix + v.semantic;
            spvc_compiler_set_name(compiler, r.id, v.name.c_str());
            into->push_back(v);
        });
    };
    stageVariables(SPVC_RESOURCE_TYPE_STAGE_INPUT, "in_", &result.inputs);
    stageVariables(SPVC_RESOURCE_TYPE_STAGE_OUTPUT, "out_", &result.outputs);
    each(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, [&](const spvc_reflected_resource& r) {
        spvc_compiler_set_name(compiler, r.id, "hlslGlobals");
        spvc_type type = spvc_compiler_get_type_handle(compiler, r.base_type_id);
        for (unsigned m = 0; m < spvc_type_get_num_member_types(type); ++m) {
            HlslGlobal g;
            g.name = spvc_compiler_get_member_name(compiler, r.base_type_id, m);
            unsigned offset = 0;
            std::size_t size = 0;
            spvc_compiler_type_struct_member_offset(compiler, type, m, &offset);
            spvc_compiler_get_declared_struct_member_size(compiler, type, m, &size);
            g.offset = offset;
            g.size = static_cast<std::uint32_t>(size);
            spvc_type member = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, m));
            switch (spvc_type_get_basetype(member)) {
                case SPVC_BASETYPE_FP32: g.scalar = HlslScalar::kFloat; break;
                case SPVC_BASETYPE_INT32: g.scalar = HlslScalar::kInt; break;
                case SPVC_BASETYPE_UINT32: g.scalar = HlslScalar::kUint; break;
                case SPVC_BASETYPE_BOOLEAN: g.scalar = HlslScalar::kBool; break;
                default: break;
            }
            g.components = spvc_type_get_vector_size(member);
            g.columns = spvc_type_get_columns(member);
            unsigned dimensions = spvc_type_get_num_array_dimensions(member);
            if (dimensions > 1) g.scalar = HlslScalar::kOther;  // arrays of arrays: not in a register file
            if (dimensions == 1) g.elements = spvc_type_get_array_dimension(member, 0);
            result.globals.push_back(g);
        }
    });
    each(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, [&](const spvc_reflected_resource& r) {
        bool bound = spvc_compiler_has_decoration(compiler, r.id, SpvDecorationBinding);
        result.samplers.push_back({r.name, bound ? static_cast<int>(spvc_compiler_get_decoration(compiler, r.id, SpvDecorationBinding)) : -1});
    });

    spvc_compiler_options settings = nullptr;
    spvc_compiler_create_compiler_options(compiler, &settings);
    spvc_compiler_options_set_uint(settings, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(settings, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(settings, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
    spvc_compiler_install_compiler_options(compiler, settings);
    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS) {
        result.error = std::string("error: ") + spvc_context_get_last_error_string(cross.context);
        return result;
    }
    result.glsl = glsl;
    result.ok = true;
    return result;
}

}  // namespace quillon::platform::gfxutil
