/*
 * Turns the GLSL of a translated HLSL stage into GLSL for the device's stage contract.
 * PutOnContract goes through the text line by line: declarations of samplers and stage variables
 * are taken out and answered with #defines, and the remaining code is kept as the body. The
 * Rewriter collects the #defines and the first error, using the semantic tables above it to choose
 * the contract's names. Globals get their registers only after that, because which of them the
 * code reads is known once the body is complete. The result is the #defines followed by the body,
 * with a register-loading function put in before main.
 */
#include "effect_contract.h"

#include <cctype>
#include <map>
#include <sstream>

#include "plain_text.h"

namespace quillon::platform::gfxutil {
namespace {

// How many registers each stage's file holds; PutOnContract refuses a shader whose globals need
// more.
constexpr std::uint32_t kVertexRegisters = 256;
constexpr std::uint32_t kPixelRegisters = 32;
constexpr int kSamplerStages = 16;

bool IdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// "layout(location = 0) in vec2 in_TEXCOORD0;" as ("in", "vec2", "in_TEXCOORD0"); false for
// any other line.
bool Declaration(std::string line, std::string* storage, std::string* type, std::string* name) {
    // The layout qualifier goes first, since its brackets hold spaces and the rest must be exactly
    // three words and a semicolon.
    line = Trimmed(line);
    if (StartsWith(line, "layout(")) {
        std::size_t close = line.find(')');
        if (close == std::string::npos) return false;
        line = Trimmed(line.substr(close + 1));
    }
    if (line.empty() || line.back() != ';') return false;
    std::istringstream words(line.substr(0, line.size() - 1));
    std::string extra;
    // A further word means the line is no plain declaration: "const float a = 1.0;" has five and
    // so stays in the body as code.
    if (!(words >> *storage >> *type >> *name) || (words >> extra)) return false;
    return true;
}

// The number of components of a GLSL scalar or vector type, 0 for anything else; *prefix is its
// constructor's letter ("", "i", "u", "b").
std::uint32_t VectorShape(const std::string& type, std::string* prefix) {
    // Matrices and samplers are not in the table, so they give 0 and a stage variable of such a
    // type is refused.
    static const std::map<std::string, std::pair<std::string, std::uint32_t>> shapes = {
        {"float", {"", 1}}, {"vec2", {"", 2}},  {"vec3", {"", 3}},  {"vec4", {"", 4}},
        {"int", {"i", 1}},  {"ivec2", {"i", 2}}, {"ivec3", {"i", 3}}, {"ivec4", {"i", 4}},
        {"uint", {"u", 1}}, {"uvec2", {"u", 2}}, {"uvec3", {"u", 3}}, {"uvec4", {"u", 4}},
        {"bool", {"b", 1}}, {"bvec2", {"b", 2}}, {"bvec3", {"b", 3}}, {"bvec4", {"b", 4}}};
    auto found = shapes.find(type);
    if (found == shapes.end()) return 0;
    *prefix = found->second.first;
    return found->second.second;
}

const char* Swizzle(std::uint32_t components) {
    // Indexed by the component count; four components need no swizzle, since the whole vec4 is
    // meant.
    static const char* const swizzles[] = {"", ".x", ".xy", ".xyz", ""};
    return components <= 4 ? swizzles[components] : "";
}

// The GLSL type of a vector of `components` with the constructor letter `prefix`.
std::string VectorType(const std::string& prefix, std::uint32_t components) {
    // GLSL has no vec1, so a single component takes the scalar's own name.
    if (components == 1) return prefix.empty() ? "float" : prefix == "i" ? "int" : prefix == "u" ? "uint" : "bool";
    return prefix + "vec" + std::to_string(components);
}

// A float vec4 source read as a value of `type`.
std::string Converted(const std::string& source, const std::string& type, std::string* error) {
    std::string prefix;
    std::uint32_t components = VectorShape(type, &prefix);
    if (components == 0) {
        *error = "a stage variable of type " + type + " has no place in the device's stages";
        return "";
    }
    // The source holds floats, so whole numbers and truth values are made from them here. From
    // vsFloat[3], a vec3 reads vsFloat[3].xyz, an ivec2 reads ivec2(vsFloat[3].xy) and a bool
    // reads (vsFloat[3].x != 0.0).
    std::string value = source + Swizzle(components);
    if (prefix.empty()) return value;
    if (prefix == "b") return components == 1 ? "(" + value + " != 0.0)" : "notEqual(" + value + ", vec" + std::to_string(components) + "(0.0))";
    return VectorType(prefix, components) + "(" + value + ")";
}

// "TEXCOORD3" as ("TEXCOORD", 3); without digits the index is 0.
std::pair<std::string, int> SemanticParts(const std::string& semantic) {
    std::size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1]))) --digits;
    // At most three digits are read, so std::stoi cannot meet a number too large for an int.
    int index = digits < semantic.size() ? std::stoi(semantic.substr(digits, 3)) : 0;
    return {semantic.substr(0, digits), index};
}

// The contract's name for a vertex input, empty when the device has none.
std::string VertexInput(const std::string& semantic) {
    // The comparison is exact, so a semantic has to arrive in upper case. An empty answer makes
    // Input fail with the semantic's name in the message.
    auto [base, index] = SemanticParts(semantic);
    if (base == "POSITION" && index == 0) return "aPosition";
    if (base == "NORMAL" && index == 0) return "aNormal";
    if (base == "COLOR" && index == 0) return "aDiffuse";
    if (base == "COLOR" && index == 1) return "aSpecular";
    if (base == "TEXCOORD" && index < 8) return "aTexCoord" + std::to_string(index);
    if (base == "BLENDWEIGHT" && index == 0) return "aBlendWeight";
    if (base == "BLENDINDICES" && index == 0) return "aBlendIndices";
    if (base == "PSIZE" && index == 0) return "aPointSize";
    if (base == "TANGENT" && index == 0) return "aTangent";
    if (base == "BINORMAL" && index == 0) return "aBinormal";
    return "";
}

// The varying between the stages for a semantic, empty when the device has none. Colours reach
// a pixel stage clamped to 0..1, as the platform's colour interpolators carry them.
std::string Varying(const std::string& semantic, bool read) {
    auto [base, index] = SemanticParts(semantic);
    // The clamp is for reading alone: an output is assigned to, and GLSL cannot assign to the
    // result of clamp().
    if (base == "COLOR" && index < 2) {
        const char* name = index == 0 ? "qDiffuse" : "qSpecular";
        return read ? std::string("clamp(") + name + ", 0.0, 1.0)" : name;
    }
    if (base == "TEXCOORD" && index < 8) return "qTexCoord" + std::to_string(index);
    return "";
}

// `#define name what`, once the declaration's line is gone.
struct Rewriter {
    HlslStage stage;
    std::string error;
    // Kept apart from the body because a #define must stand before the first use of the name it
    // replaces.
    std::string defines;

    bool Fail(const std::string& what) {
        // The first reason is kept; a later failure still returns false but does not overwrite it.
        if (error.empty()) error = "error: " + what;
        return false;
    }

    bool Input(const std::string& type, const std::string& name, const std::string& semantic) {
        std::string source;
        if (stage == HlslStage::kVertex) {
            source = VertexInput(semantic);
        } else {
            auto [base, index] = SemanticParts(semantic);
            // A pixel stage reads its position from GLSL's built-in gl_FragCoord. Fog is a single
            // float, so it is spread over a vec4 to let Converted put a swizzle on it as on the
            // other sources.
            if ((base == "POSITION" || base == "VPOS" || base == "SV_POSITION") && index == 0) source = "gl_FragCoord";
            else if (base == "FOG" && index == 0) source = "vec4(qFog)";
            else source = Varying(semantic, true);
        }
        if (source.empty()) return Fail("no " + std::string(stage == HlslStage::kVertex ? "vertex input" : "pixel input") + " carries " + semantic);
        std::string what;
        std::string value = Converted(source, type, &what);
        if (value.empty()) return Fail(what + " (" + semantic + ")");
        // A vec2 named in_TEXCOORD0 in a vertex stage gives "#define in_TEXCOORD0 aTexCoord0.xy",
        // so the lines of the body that read it need no editing.
        defines += "#define " + name + " " + value + "\n";
        return true;
    }

    bool Output(const std::string& type, const std::string& name, const std::string& semantic) {
        auto [base, index] = SemanticParts(semantic);
        std::string target;
        if (stage == HlslStage::kVertex) {
            if ((base == "POSITION" || base == "SV_POSITION") && index == 0) target = "qPosition";
            else if (base == "FOG" && index == 0) target = "qFog";
            else if (base == "PSIZE" && index == 0) target = "qPointSize";
            else target = Varying(semantic, false);
        } else {
            // A pixel stage has one colour and one depth to write; COLOR1 and above find no target
            // and are refused.
            if ((base == "COLOR" || base == "SV_TARGET") && index == 0) target = "qColour";
            else if ((base == "DEPTH" || base == "SV_DEPTH") && index == 0) target = "gl_FragDepth";
        }
        if (target.empty()) return Fail("no " + std::string(stage == HlslStage::kVertex ? "vertex output" : "pixel output") + " carries " + semantic);
        std::string prefix;
        std::uint32_t components = VectorShape(type, &prefix);
        // These targets are single floats, so they take no swizzle and accept only a one-component
        // output. The other targets take a shorter output in their leading components: a vec3
        // COLOR0 in a vertex stage is written to qDiffuse.xyz.
        bool scalarTarget = target == "qFog" || target == "qPointSize" || target == "gl_FragDepth";
        // A prefix means an int, uint or bool output, which is refused, since the value would be
        // assigned to a float target without a conversion.
        if (components == 0 || !prefix.empty() || (scalarTarget && components != 1)) {
            return Fail("an output of type " + type + " cannot carry " + semantic);
        }
        defines += "#define " + name + " " + target + (scalarTarget ? "" : Swizzle(components)) + "\n";
        return true;
    }
};

// The expression reading element `element` of a global from the registers at `first`.
std::string ReadGlobal(const HlslGlobal& g, const char* file, std::uint32_t first) {
    auto reg = [&](std::uint32_t r) { return std::string(file) + "[" + std::to_string(r) + "]"; };
    std::string prefix = g.scalar == HlslScalar::kInt ? "i" : g.scalar == HlslScalar::kUint ? "u" : g.scalar == HlslScalar::kBool ? "b" : "";
    if (g.columns > 1) {
        // GLSL builds a matrix from columns, so each register, holding one HLSL row, becomes one
        // GLSL column. Three columns of four components at vertex register 8 give
        // mat3x4(vsFloat[8], vsFloat[9], vsFloat[10]).
        std::string type = g.columns == g.components ? "mat" + std::to_string(g.columns)
                                                       : "mat" + std::to_string(g.columns) + "x" + std::to_string(g.components);
        std::string value = type + "(";
        for (std::uint32_t c = 0; c < g.columns; ++c) value += (c ? ", " : "") + reg(first + c) + Swizzle(g.components);
        return value + ")";
    }
    std::string error;
    // PutOnContract has already held the components to 1 to 4, so Converted knows the type and its
    // error text can be dropped.
    return Converted(reg(first), VectorType(prefix, g.components), &error);
}

bool Uses(const std::string& text, const std::string& name) {
    const std::string needle = "hlslGlobals." + name;
    // The name must end where the match ends: looking for tint, hlslGlobals.tintScale is passed
    // over and the search goes on.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        std::size_t end = at + needle.size();
        if (end >= text.size() || !IdentifierChar(text[end])) return true;
    }
    return false;
}

}  // namespace

ContractShader PutOnContract(const TranslatedShader& shader, HlslStage stage, const SamplerStageOf& samplerStage) {
    ContractShader result;
    if (!shader.ok) {
        result.error = shader.error;
        return result;
    }
    Rewriter rewriter{stage, "", ""};
    std::map<std::string, std::string> semanticOf;
    // The storage word is part of the key, so an input and an output of the same name stay apart,
    // and the lookup below can build the key from the declaration's own words.
    for (const HlslStageVariable& v : shader.inputs) semanticOf["in:" + v.name] = v.semantic;
    for (const HlslStageVariable& v : shader.outputs) semanticOf["out:" + v.name] = v.semantic;
    std::map<int, std::string> samplerTypes;  // stage -> its declared type

    std::istringstream in(shader.glsl);
    std::string line, body;
    bool globals = false;
    int skipping = 0;  // depth of a feature test block being dropped
    while (std::getline(in, line)) {
        std::string t = Trimmed(line);
        // Everything up to the matching #endif goes, an #else branch included. Nested #if lines
        // are counted so that an inner #endif does not end the skipping early.
        if (skipping > 0) {
            if (StartsWith(t, "#if")) ++skipping;
            else if (StartsWith(t, "#endif")) --skipping;
            continue;
        }
        // The contract says which version and extensions the stage is built with.
        if (StartsWith(t, "#version") || StartsWith(t, "#extension")) continue;
        if (StartsWith(t, "#ifdef GL_") || StartsWith(t, "#if defined(GL_")) {
            skipping = 1;
            continue;
        }
        std::string storage, type, name;
        if (Declaration(t, &storage, &type, &name)) {
            // The struct becomes an ordinary global variable, because GLSL cannot assign to a
            // uniform and quillonLoadGlobals has to fill it at run time.
            if (storage == "uniform" && name == "hlslGlobals") {
                body += type + " hlslGlobals;\n";
                globals = true;
                continue;
            }
            if (storage == "uniform" && StartsWith(type, "sampler")) {
                // Without a callback no sampler has a stage, so a shader that declares one fails.
                int unit = samplerStage ? samplerStage(name) : -1;
                if (unit < 0 || unit >= kSamplerStages) {
                    rewriter.Fail("the sampler " + name + " has no texture stage");
                    break;
                }
                // Names may share a stage when their types agree: two sampler2D on stage 3 both
                // become qSampler3, which is declared once. A uniform has one type, so differing
                // types are refused.
                auto [known, added] = samplerTypes.emplace(unit, type);
                if (!added && known->second != type) {
                    rewriter.Fail("the sampler " + name + " shares stage " + std::to_string(unit) + " with a sampler of another type");
                    break;
                }
                std::string stageName = "qSampler" + std::to_string(unit);
                if (added) body += "uniform " + type + " " + stageName + ";\n";
                rewriter.defines += "#define " + name + " " + stageName + "\n";
                continue;
            }
            // A declaration found in neither list of stage variables falls through and stays in
            // the body.
            auto semantic = semanticOf.find(storage + ":" + name);
            if (semantic != semanticOf.end()) {
                bool placed = storage == "in" ? rewriter.Input(type, name, semantic->second)
                                              : rewriter.Output(type, name, semantic->second);
                if (!placed) break;
                continue;
            }
        }
        body += line + "\n";
    }
    if (!rewriter.error.empty()) {
        result.error = rewriter.error;
        return result;
    }

    // The globals the code reads, each in the next free registers.
    const char* file = stage == HlslStage::kVertex ? "vsFloat" : "psFloat";
    const std::uint32_t available = stage == HlslStage::kVertex ? kVertexRegisters : kPixelRegisters;
    std::string load = "void quillonLoadGlobals() {\n";
    std::uint32_t next = 0;
    for (const HlslGlobal& g : shader.globals) {
        // A global the body does not read takes no registers and is not listed in constants, so
        // its value is not asked for.
        if (!globals || !Uses(body, g.name)) continue;
        if (g.scalar == HlslScalar::kOther || g.components < 1 || g.components > 4 || g.columns > 4) {
            result.error = "error: the parameter " + g.name + " is of a type the constant registers do not hold";
            return result;
        }
        ContractConstant c{g.name, next, g.columns, g.elements == 0 ? 1 : g.elements, g.components};
        // Multiplied in 64 bits, so a huge array cannot wrap round to a small number and pass the
        // check. In a vertex stage, 60 elements of 4 rows need 240 of the 256 registers and leave
        // 16.
        std::uint64_t needed = static_cast<std::uint64_t>(c.rowsPerElement) * c.elements;
        if (next + needed > available) {
            result.error = "error: the parameters need more than the " + std::to_string(available) + " constant registers of the " +
                           (stage == HlslStage::kVertex ? "vertex" : "pixel") + " stage (at " + g.name + ")";
            return result;
        }
        // One assignment for each element: with 4 rows to an element, element 2 of an array that
        // starts at register 10 is read from register 18.
        for (std::uint32_t e = 0; e < c.elements; ++e) {
            std::string target = "hlslGlobals." + g.name + (g.elements ? "[" + std::to_string(e) + "]" : "");
            load += "  " + target + " = " + ReadGlobal(g, file, next + e * c.rowsPerElement) + ";\n";
        }
        next += static_cast<std::uint32_t>(needed);
        result.constants.push_back(c);
    }
    load += "}\n";
    result.registersUsed = next;

    // The globals are loaded first thing in the entry.
    const std::string entry = "void main()\n{\n";
    // The match is exact, line breaks included; a stage whose entry is laid out differently is
    // refused instead of running with unfilled globals.
    std::size_t at = body.find(entry);
    if (at == std::string::npos) {
        result.error = "error: the translated stage has no entry";
        return result;
    }
    // The call goes in before the function does: it lies further along in the text, so "at" still
    // points to main for the second insertion. The other order would need the offset moved by the
    // length of load.
    body.insert(at + entry.size(), globals ? "    quillonLoadGlobals();\n" : "");
    if (globals) body.insert(at, load);
    result.glsl = rewriter.defines + body;
    result.ok = true;
    return result;
}

}  // namespace quillon::platform::gfxutil
