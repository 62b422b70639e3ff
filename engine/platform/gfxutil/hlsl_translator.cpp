/*
 * Translates HLSL into GLSL 3.30 inside a forked child and brings the result back through a pipe
 * as one string of bytes. TranslateHlsl forks; the child runs TranslateHere and writes what
 * Serialised packs, while the parent reads to the end of the pipe, reaps the child and unpacks
 * with Deserialised. Packing and unpacking walk the same fields in the same order, so a field
 * added to one has to be added to the other. Where no pipe or child can be had, the translation
 * runs in the calling process.
 */
#include "hlsl_translator.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>

namespace quillon::platform::gfxutil {
namespace {

// glslang keeps tables for the whole process: made once, kept until the exit.
void StartCompiler() {
    // The flag belongs to one process: a child forked before any call here initialises glslang
    // itself and loses the tables when it exits.
    static std::once_flag started;
    std::call_once(started, [] { glslang::InitializeProcess(); });
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values other than EOF, so a char above 127 has to become
    // unsigned first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// glslang's log with its "ERROR: 0:12: ..." lines told by the effect's file and line.
std::string Located(const std::string& log, const std::vector<SourceLine>& lines) {
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // The first error line decides the result; warnings and headings before it are passed
        // over.
        if (line.rfind("ERROR: ", 0) != 0) continue;
        std::string rest = line.substr(7);
        std::size_t colon = rest.find(':');
        // npos is carried on as it is, because npos + 1 would wrap to 0 and search from the start
        // again.
        std::size_t second = colon == std::string::npos ? colon : rest.find(':', colon + 1);
        if (second == std::string::npos) return "error: " + rest;
        // For "0:12: 'x' : undeclared" the colons are at 1 and 4; atoi starts after the first,
        // stops at the second and gives 12, which is lines[11] below.
        int number = std::atoi(rest.c_str() + colon + 1);
        std::string what = rest.substr(second + 1);
        while (!what.empty() && what[0] == ' ') what.erase(0, 1);
        // A number outside the list, or 0 from text that is no number, gives the message without a
        // place.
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
    // A log without a newline was taken whole, as find then gives npos; an empty log leaves just
    // "error: ".
    return "error: " + first;
}

// The context owns all that SPIRV-Cross makes from it (parsed code, compiler, options, strings),
// so this one destructor releases everything on each return path, and nothing from it may be used
// afterwards.
struct CrossContext {
    spvc_context context = nullptr;
    ~CrossContext() {
        if (context) spvc_context_destroy(context);
    }
};

}  // namespace

// The translation itself, in this process.
TranslatedShader TranslateHere(const std::string& code, const std::string& entry, HlslStage stage,
                               const std::vector<SourceLine>& lines) {
    // ok stays false until the very end. A failure in the last step can leave the lists below
    // already filled, so a caller has to test ok before using them.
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
    // glslang keeps these pointers and does not copy the text: text, length and code must all live
    // until the parse is over.
    shader.setStringsWithLengths(&text, &length, 1);
    shader.setEntryPoint(entry.c_str());
    shader.setSourceEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes the SPIR-V carry each HLSL semantic as a decoration. stageVariables reads them below;
    // without them it would have only the variables' own names.
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapBindings(false);  // the same stage for a sampler in both stages; its register or 0
    shader.setAutoMapLocations(true);
    shader.setHlslIoMapping(true);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        result.error = Located(shader.getInfoLog(), lines);
        return result;
    }
    // Declared after the shader so that it is destroyed first, since a linked program still refers
    // to its shaders.
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO hands out the automatic locations, so it comes after a successful link and before the
    // SPIR-V is generated.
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
    // The steps run in order and stop at the first failure. The compiler takes over ir, which must
    // not be used after this. If even the context could not be made there is no one to ask for an
    // error text, hence the fixed one.
    if (spvc_context_create(&cross.context) != SPVC_SUCCESS ||
        spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) != SPVC_SUCCESS) {
        result.error = std::string("error: ") + (cross.context ? spvc_context_get_last_error_string(cross.context) : "no context");
        return result;
    }
    spvc_resources resources = nullptr;
    spvc_compiler_create_shader_resources(compiler, &resources);
    // Visits each reflected resource of one type; a type the shader does not use gives a count of
    // 0 and no visits.
    auto each = [&](spvc_resource_type type, auto visit) {
        const spvc_reflected_resource* list = nullptr;
        std::size_t count = 0;
        spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
        for (std::size_t i = 0; i < count; ++i) visit(list[i]);
    };
    // Records the stage's variables and renames them in the compiler, so this has to happen before
    // the GLSL is written. A semantic "TexCoord0" on an input is recorded as "TEXCOORD0" and named
    // "in_TEXCOORD0" in the text.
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
        // Member names and offsets hang on the block's base type, not on the variable's own type.
        spvc_type type = spvc_compiler_get_type_handle(compiler, r.base_type_id);
        for (unsigned m = 0; m < spvc_type_get_num_member_types(type); ++m) {
            HlslGlobal g;
            g.name = spvc_compiler_get_member_name(compiler, r.base_type_id, m);
            unsigned offset = 0;
            std::size_t size = 0;
            // A float4x4 followed by a float4 gives offsets 0 and 64, which are constant registers
            // 0 and 4.
            spvc_compiler_type_struct_member_offset(compiler, type, m, &offset);
            spvc_compiler_get_declared_struct_member_size(compiler, type, m, &size);
            g.offset = offset;
            g.size = static_cast<std::uint32_t>(size);
            spvc_type member = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(type, m));
            // A type not listed, such as a structure, keeps the default kOther.
            switch (spvc_type_get_basetype(member)) {
                case SPVC_BASETYPE_FP32: g.scalar = HlslScalar::kFloat; break;
                case SPVC_BASETYPE_INT32: g.scalar = HlslScalar::kInt; break;
                case SPVC_BASETYPE_UINT32: g.scalar = HlslScalar::kUint; break;
                case SPVC_BASETYPE_BOOLEAN: g.scalar = HlslScalar::kBool; break;
                default: break;
            }
            // A global declared as float4 g[8] gives components 4, columns 1 and elements 8.
            g.components = spvc_type_get_vector_size(member);
            g.columns = spvc_type_get_columns(member);
            unsigned dimensions = spvc_type_get_num_array_dimensions(member);
            if (dimensions > 1) g.scalar = HlslScalar::kOther;  // arrays of arrays: not in a register file
            if (dimensions == 1) g.elements = spvc_type_get_array_dimension(member, 0);
            result.globals.push_back(g);
        }
    });
    each(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, [&](const spvc_reflected_resource& r) {
        // Asking for a missing decoration gives 0, which would look like register 0, so its
        // presence is tested first and -1 stands for none.
        bool bound = spvc_compiler_has_decoration(compiler, r.id, SpvDecorationBinding);
        result.samplers.push_back({r.name, bound ? static_cast<int>(spvc_compiler_get_decoration(compiler, r.id, SpvDecorationBinding)) : -1});
    });

    spvc_compiler_options settings = nullptr;
    spvc_compiler_create_compiler_options(compiler, &settings);
    spvc_compiler_options_set_uint(settings, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(settings, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // Writes the globals as a plain uniform structure instead of a uniform block, so each member
    // is a uniform of its own, reached as hlslGlobals.name.
    spvc_compiler_options_set_bool(settings, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
    // The settings count only once installed, which must be before the compile.
    spvc_compiler_install_compiler_options(compiler, settings);
    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS) {
        result.error = std::string("error: ") + spvc_context_get_last_error_string(cross.context);
        return result;
    }
    // Copied into the result, because glsl points into memory that goes with the context at the
    // return.
    result.glsl = glsl;
    result.ok = true;
    return result;
}

}  // namespace quillon::platform::gfxutil

namespace quillon::platform::gfxutil {
namespace {

// A translation goes through a pipe as length-prefixed fields.
void PutText(std::string* out, const std::string& text) {
    // The length goes in the machine's own byte order, as both ends of the pipe are the same
    // program.
    std::uint32_t size = static_cast<std::uint32_t>(text.size());
    out->append(reinterpret_cast<const char*>(&size), 4);
    out->append(text);
}
void PutNumber(std::string* out, std::uint32_t n) { out->append(reinterpret_cast<const char*>(&n), 4); }

std::string Serialised(const TranslatedShader& t) {
    std::string out;
    PutNumber(&out, t.ok ? 1 : 0);
    PutText(&out, t.error);
    PutText(&out, t.glsl);
    for (const auto* list : {&t.inputs, &t.outputs}) {
        PutNumber(&out, static_cast<std::uint32_t>(list->size()));
        for (const HlslStageVariable& v : *list) PutText(&out, v.semantic), PutText(&out, v.name);
    }
    PutNumber(&out, static_cast<std::uint32_t>(t.globals.size()));
    for (const HlslGlobal& g : t.globals) {
        PutText(&out, g.name);
        // Deserialised reads these six numbers back in exactly this order.
        for (std::uint32_t n : {g.offset, g.size, static_cast<std::uint32_t>(g.scalar), g.components, g.columns, g.elements}) PutNumber(&out, n);
    }
    PutNumber(&out, static_cast<std::uint32_t>(t.samplers.size()));
    // A registerIndex of -1 travels as 0xFFFFFFFF and becomes -1 again when cast back to int.
    for (const HlslSampler& s : t.samplers) PutText(&out, s.name), PutNumber(&out, static_cast<std::uint32_t>(s.registerIndex));
    return out;
}

// Reads the fields back in turn. A failure sets ok to false for good, so a caller may read several
// fields and test once. at never passes the end, so bytes.size() - at cannot wrap. The bytes are
// held by reference and must outlive the reader.
struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
    bool ok = true;
    std::uint32_t Number() {
        std::uint32_t n = 0;
        if (bytes.size() - at < 4) return ok = false, 0;
        std::memcpy(&n, bytes.data() + at, 4);
        at += 4;
        return n;
    }
    std::string Text() {
        std::uint32_t size = Number();
        // The length is checked against what is left before anything is copied, so a damaged
        // length cannot ask for more than the buffer holds.
        if (!ok || bytes.size() - at < size) return ok = false, std::string();
        std::string text = bytes.substr(at, size);
        at += size;
        return text;
    }
};

// Fills *t as it goes, so after a false return it may hold part of a translation and has to be
// dropped.
bool Deserialised(const std::string& bytes, TranslatedShader* t) {
    Reader r{bytes};
    t->ok = r.Number() == 1;
    t->error = r.Text();
    t->glsl = r.Text();
    for (auto* list : {&t->inputs, &t->outputs}) {
        std::uint32_t count = r.Number();
        // Testing r.ok in each round ends the loop at the first missing field, however large a
        // damaged count is.
        for (std::uint32_t i = 0; r.ok && i < count; ++i) {
            HlslStageVariable v;
            v.semantic = r.Text();
            v.name = r.Text();
            list->push_back(v);
        }
    }
    std::uint32_t globals = r.Number();
    for (std::uint32_t i = 0; r.ok && i < globals; ++i) {
        HlslGlobal g;
        g.name = r.Text();
        g.offset = r.Number();
        g.size = r.Number();
        // Numbers beyond the enumeration are brought back into it: 9 becomes kOther, which is 4.
        g.scalar = static_cast<HlslScalar>(std::min<std::uint32_t>(r.Number(), static_cast<std::uint32_t>(HlslScalar::kOther)));
        g.components = r.Number();
        g.columns = r.Number();
        g.elements = r.Number();
        t->globals.push_back(g);
    }
    std::uint32_t samplers = r.Number();
    for (std::uint32_t i = 0; r.ok && i < samplers; ++i) {
        HlslSampler s;
        s.name = r.Text();
        s.registerIndex = static_cast<int>(r.Number());
        t->samplers.push_back(s);
    }
    // Leftover bytes are refused just like missing ones, since either means the two sides
    // disagree.
    return r.ok && r.at == bytes.size();
}

constexpr int kLongestTranslationMs = 30000;

}  // namespace

// glslang is not written for hostile input: some malformed code crashes it. Each translation
// runs in a child process, so that such code fails its technique instead of ending the game,
// and one that runs too long is ended.
TranslatedShader TranslateHlsl(const std::string& code, const std::string& entry, HlslStage stage,
                               const std::vector<SourceLine>& lines) {
    TranslatedShader failed;
    failed.error = "error: the shader compiler gave up on " + entry;
    int fds[2];
    // Close-on-exec keeps the ends out of programs started meanwhile; a write end left open there
    // would hold back the end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) return TranslateHere(code, entry, stage, lines);
    pid_t child = fork();
    // Without a child the translation still happens, but with no time limit and no process
    // boundary around a crash.
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return TranslateHere(code, entry, stage, lines);
    }
    if (child == 0) {
        close(fds[0]);
        // A crash here ends only this process, quietly: no handler of the game's runs for it.
        for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) std::signal(signal, SIG_DFL);
        // A shader that does not compile is a normal result with ok false, sent like any other;
        // the exit status tells only whether the sending worked.
        std::string bytes = Serialised(TranslateHere(code, entry, stage, lines));
        // A pipe takes only so much at a time, so a long text goes in several writes, each waiting
        // for the parent to read.
        for (std::size_t at = 0; at < bytes.size();) {
            ssize_t n = write(fds[1], bytes.data() + at, bytes.size() - at);
            if (n <= 0 && errno != EINTR) _exit(1);
            if (n > 0) at += static_cast<std::size_t>(n);
        }
        // _exit skips the exit handlers and buffered output copied from the parent, which would
        // otherwise run or be written twice.
        _exit(0);
    }
    // The parent's own write end has to go, or read would never see the end of file and each
    // translation would last until the deadline.
    close(fds[1]);
    std::string bytes;
    char buffer[65536];
    // One deadline covers the whole translation, so output that trickles in does not extend it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongestTranslationMs);
    bool timedOut = false;
    for (;;) {
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        // Tested before poll, because a negative timeout would make poll wait without limit.
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // 0 is the end of file, reached when the child finishes or crashes; which of the two is
        // settled from its status below.
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // The kill comes before the wait, which would otherwise last as long as the runaway child.
    if (timedOut) kill(child, SIGKILL);
    int status = 0;
    // Reaps the child so that no zombie stays behind. If the wait fails for another reason, status
    // keeps its 0 and the bytes alone decide.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        failed.error = "error: the shader compiler took too long over " + entry;
        return failed;
    }
    TranslatedShader result;
    // A signal, a non-zero exit or incomplete bytes give the general failure; a compile error
    // arrives in result with its own file and line.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Deserialised(bytes, &result)) return failed;
    return result;
}

}  // namespace quillon::platform::gfxutil
