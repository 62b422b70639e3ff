/*
 * Turns effect text into techniques whose passes hold shaders and device states, and plays them on
 * a device. Create parses the text and gives parameters their storage and samplers their stages;
 * Prepare compiles a technique when first needed and works out which device states its passes
 * touch. The calls then run SetTechnique, Begin, BeginPass, EndPass, End: Begin saves those
 * states, BeginPass sends the pass with the current parameter values, and End puts the saved
 * states back. CommitChanges resends shader registers within a pass. Compiled shaders are shared
 * between effects through one cache.
 */
#include "effect.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <tuple>

#include "effect_entry.h"
#include "hlsl_translator.h"
#include "plain_text.h"
#include "shader_assembler.h"

namespace quillon::platform::gfxutil {

// A compiled stage and what wires it: its registers and the samplers it reads.
struct EffectShader {
    gfx::Ref<gfx::Shader> shader;
    ContractShader contract;
    // Compile fills both lists. For assembled shaders they stay empty, so Wire binds no samplers
    // for them and VertexInputs learns nothing from them.
    std::vector<std::string> samplers;
    std::vector<std::string> inputs;  // semantics
};

namespace {

// Every effect's shaders by (device, code, entry, arguments, stage).
std::map<std::string, std::shared_ptr<EffectShader>>& ShaderCache() {
    // One map for the whole process. Its shared pointers keep the shaders until
    // ReleaseEffectShaders clears it, even when the effect that compiled them is gone.
    static std::map<std::string, std::shared_ptr<EffectShader>> cache;
    return cache;
}

// Prepare recognises a message that already has its place by the text "): error: ", so this form
// must not change on its own.
std::string Located(const SourceLine& where, const std::string& what) {
    return where.file + "(" + std::to_string(where.line) + "): error: " + what;
}

// Rows, columns and the base of a parameter's type: "float4x3" (4, 3), "float3" (1, 3),
// "matrix" (4, 4); false for types that hold no numbers.
bool NumericShape(const std::string& type, std::uint32_t* rows, std::uint32_t* columns) {
    std::string t = Lower(type);
    // The comma expressions set both outputs and then yield true. When the result is false the
    // outputs are left as they were.
    if (t == "matrix") return *rows = 4, *columns = 4, true;
    if (t == "vector") return *rows = 1, *columns = 4, true;
    for (const char* base : {"float", "half", "double", "int", "uint", "bool", "dword", "min16float", "min10float", "min16int"}) {
        std::size_t n = std::strlen(base);
        // A matching prefix is not enough: the rest must be empty, one digit, or digit x digit,
        // each from 1 to 4. For "float4x3" the rest is "4x3", giving 4 rows and 3 columns;
        // "sampler2D" matches no base at all.
        if (t.compare(0, n, base) != 0) continue;
        std::string rest = t.substr(n);
        if (rest.empty()) return *rows = 1, *columns = 1, true;
        if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4') return *rows = 1, *columns = static_cast<std::uint32_t>(rest[0] - '0'), true;
        if (rest.size() == 3 && rest[1] == 'x' && rest[0] >= '1' && rest[0] <= '4' && rest[2] >= '1' && rest[2] <= '4') {
            return *rows = static_cast<std::uint32_t>(rest[0] - '0'), *columns = static_cast<std::uint32_t>(rest[2] - '0'), true;
        }
    }
    return false;
}

// The numbers of an initialiser as written ("{1, 0.5f, 0, 1}", "float4(1, 1, 1, 1)", "true").
std::vector<float> InitialValues(const std::string& text) {
    std::vector<float> values;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        // Words are skipped whole, so that the 4 in "float4(1, 1, 1, 1)" is not taken for a value.
        // Only true and false count, as 1 and 0.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t end = i;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
            std::string word = Lower(text.substr(i, end - i));
            if (word == "true") values.push_back(1);
            if (word == "false") values.push_back(0);
            i = end;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || ((c == '-' || c == '.') && i + 1 < text.size() &&
                                                            (std::isdigit(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '.'))) {
            char* end = nullptr;
            values.push_back(std::strtof(text.c_str() + i, &end));
            i = static_cast<std::size_t>(end - text.c_str());
            while (i < text.size() && (text[i] == 'f' || text[i] == 'F' || text[i] == 'h' || text[i] == 'H')) ++i;
            continue;
        }
        ++i;
    }
    return values;
}

// The prefix must be in lower case, as only the type is lowered. It lets "texture2D" pass as a
// texture and "samplerCUBE" as a sampler.
bool TypeStartsWith(const std::string& type, const char* prefix) { return Lower(type).rfind(prefix, 0) == 0; }

}  // namespace

// What Begin found on the device, for End to put back.
struct Effect::Saved {
    // The lists hold only what the technique's footprint names, each entry with its number or
    // stage and the value found there.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> render;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> stage, sampler;
    std::vector<std::pair<std::uint32_t, gfx::Ref<gfx::Texture>>> textures;
    // These tell a shader that was not saved from one that was saved as null; without them End
    // could not know whether to set null.
    bool vertexShaderSet = false, pixelShaderSet = false;
    gfx::Ref<gfx::Shader> vertexShader, pixelShader;
    std::vector<std::pair<std::uint32_t, gfx::Matrix>> transforms;
    std::vector<std::tuple<std::uint32_t, gfx::Light, bool>> lights;
    bool materialSet = false;
    gfx::Material material;
    // Four floats per register, starting at register 0.
    std::vector<float> vertexRegisters, pixelRegisters;
};

// Returns null when the text cannot be preprocessed or parsed, with the reason in error if that is
// given. Shaders are not compiled here, so their mistakes show only when a technique is validated.
// The device may still be null at this point; Compile and Assemble report it if it is needed by
// then.
std::unique_ptr<Effect> Effect::Create(gfx::Device* device, const std::string& text, const std::string& fileName,
                                       const EffectFileReader& reader, std::string* error) {
    PreprocessedEffect preprocessed = PreprocessEffect(text, fileName, reader);
    if (!preprocessed.ok) {
        if (error) *error = preprocessed.error;
        return nullptr;
    }
    EffectSource source = ParseEffect(preprocessed);
    if (!source.ok) {
        if (error) *error = source.error;
        return nullptr;
    }
    std::unique_ptr<Effect> effect(new Effect());
    effect->device_ = device;
    effect->codeLines_ = preprocessed.lines;
    // The source must be in its final place before the techniques are made, because they keep
    // pointers into it. The hash on the next line likewise reads the moved code.
    effect->source_ = std::move(source);
    effect->codeHash_ = std::hash<std::string>()(effect->source_.code);
    // Samplers with a register keep it; the others take the free stages in order.
    std::set<int> taken;
    for (const EffectParameter& p : effect->source_.parameters) {
        Value v;
        v.source = p;
        v.elements = p.arraySize > 0 ? static_cast<std::uint32_t>(p.arraySize) : 1;
        if (NumericShape(p.type, &v.rows, &v.columns)) {
            // Starts at zero, so an initialiser with too few numbers leaves the rest 0; surplus
            // numbers are ignored. A type without a numeric shape keeps no values, which Prepare
            // uses to tell numbers from textures.
            v.values.assign(static_cast<std::size_t>(v.rows) * v.columns * v.elements, 0.0f);
            std::vector<float> initial = InitialValues(p.initialiser);
            std::copy_n(initial.begin(), std::min(initial.size(), v.values.size()), v.values.begin());
        }
        for (const EffectAssignment& a : p.samplerStates) {
            EffectState state;
            std::string why;
            // A sampler state that cannot be resolved is left out without a message here; Prepare
            // resolves the same states again and reports the failure.
            if (ResolveEffectState(a, true, &state, &why)) v.samplerStates.push_back(state);
        }
        std::string reg = Lower(p.registerName);
        // A register such as "s3" fixes stage 3. All fixed stages are gathered in this first loop,
        // before free ones are handed out.
        if (TypeStartsWith(p.type, "sampler") && reg.size() > 1 && reg[0] == 's' && std::isdigit(static_cast<unsigned char>(reg[1]))) {
            v.samplerStage = std::atoi(reg.c_str() + 1);
            taken.insert(v.samplerStage);
        }
        effect->parameters_.push_back(std::move(v));
    }
    // Done after all parameters are in the list, because a sampler may name a texture that is
    // declared after it.
    for (Value& v : effect->parameters_) {
        for (EffectState& state : v.samplerStates) state.parameterIndex = effect->FindParameter(state.parameter);
    }
    // With stages 0 and 2 taken by registers, the samplers without one get 1, 3, 4 and so on, in
    // the order of declaration.
    int next = 0;
    for (Value& v : effect->parameters_) {
        if (!TypeStartsWith(v.source.type, "sampler") || v.samplerStage >= 0) continue;
        while (taken.count(next)) ++next;
        v.samplerStage = next++;
    }
    for (const EffectTechnique& t : effect->source_.techniques) {
        Technique technique;
        technique.source = &t;
        effect->techniques_.push_back(std::move(technique));
    }
    return effect;
}

// An effect destroyed between Begin and End still gives the device its saved states back.
Effect::~Effect() {
    if (activePass_ >= 0) EndPass();
    if (saved_) End();
}

// Names are compared exactly, letter case included, unlike semantics and annotation names. The
// first match wins, and -1 means none.
int Effect::FindParameter(const std::string& name) const {
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        if (parameters_[i].source.name == name) return static_cast<int>(i);
    }
    return -1;
}

int Effect::FindParameterBySemantic(const std::string& semantic) const {
    std::string wanted = Lower(semantic);
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        if (!parameters_[i].source.semantic.empty() && Lower(parameters_[i].source.semantic) == wanted) return static_cast<int>(i);
    }
    return -1;
}

const EffectAnnotation* Effect::Annotation(int index, const std::string& name) const {
    if (index < 0 || index >= ParameterCount()) return nullptr;
    std::string wanted = Lower(name);
    for (const EffectAnnotation& a : Parameter(index).annotations) {
        if (Lower(a.name) == wanted) return &a;
    }
    return nullptr;
}

bool Effect::IsTexture(int index) const { return index >= 0 && index < ParameterCount() && TypeStartsWith(Parameter(index).type, "texture"); }
bool Effect::IsSampler(int index) const { return index >= 0 && index < ParameterCount() && TypeStartsWith(Parameter(index).type, "sampler"); }

// Takes 16 floats by rows and copies the part the parameter has: a float4x3 gets the first three
// of each row. Values are stored without gaps, so element 2 of a float4x3 array starts at float
// 24. The other elements keep their values.
void Effect::SetMatrix(int index, const float* m, int element) {
    if (index < 0 || index >= ParameterCount() || m == nullptr || element < 0) return;
    Value& v = parameters_[static_cast<std::size_t>(index)];
    if (static_cast<std::uint32_t>(element) >= v.elements || v.values.empty()) return;
    float* at = &v.values[static_cast<std::size_t>(element) * v.rows * v.columns];
    for (std::uint32_t r = 0; r < v.rows; ++r) {
        for (std::uint32_t c = 0; c < v.columns; ++c) at[r * v.columns + c] = m[r * 4 + c];
    }
}

// The setters below all end in SetFloats, so each value is kept as a float whatever the
// parameter's type. Whole numbers beyond 2^24 can lose their last digits that way.
void Effect::SetVector(int index, const float* vector4) { SetFloats(index, vector4, 4); }
void Effect::SetFloat(int index, float value) { SetFloats(index, &value, 1); }
void Effect::SetInt(int index, std::int32_t value) { SetFloat(index, static_cast<float>(value)); }
void Effect::SetBool(int index, bool value) { SetFloat(index, value ? 1.0f : 0.0f); }

void Effect::SetFloats(int index, const float* values, std::size_t count) {
    if (index < 0 || index >= ParameterCount() || values == nullptr) return;
    std::vector<float>& into = parameters_[static_cast<std::size_t>(index)].values;
    // Copies no more than the parameter holds: SetVector on a float3 uses three of the four
    // floats. With fewer, the remaining values stay as they were.
    std::copy_n(values, std::min(count, into.size()), into.begin());
}

void Effect::GetFloats(int index, float* values, std::size_t count) const {
    if (index < 0 || index >= ParameterCount() || values == nullptr) return;
    const std::vector<float>& from = parameters_[static_cast<std::size_t>(index)].values;
    // Cleared first, so that what the parameter does not have reads as 0.
    std::fill_n(values, count, 0.0f);
    std::copy_n(from.begin(), std::min(count, from.size()), values);
}

void Effect::SetTexture(int index, gfx::Texture* texture) {
    if (index < 0 || index >= ParameterCount()) return;
    // Only stores the texture. The device gets it in BeginPass, through a texture state or a
    // sampler that names this parameter; CommitChanges does not send it.
    parameters_[static_cast<std::size_t>(index)].texture = gfx::Ref<gfx::Texture>::Share(texture);
}

gfx::Texture* Effect::GetTexture(int index) const {
    if (index < 0 || index >= ParameterCount()) return nullptr;
    return parameters_[static_cast<std::size_t>(index)].texture.get();
}

int Effect::FindTechnique(const std::string& name) const {
    for (std::size_t i = 0; i < techniques_.size(); ++i) {
        if (techniques_[i].source->name == name) return static_cast<int>(i);
    }
    return -1;
}

// No range check: the index must come from FindTechnique or lie below TechniqueCount.
const std::string& Effect::TechniqueName(int index) const { return techniques_[static_cast<std::size_t>(index)].source->name; }

// Uses the index that Create or Prepare resolved, which spares a search by name for each state
// while drawing. Null means the state has no parameter.
const Effect::Value* Effect::ValueAt(const EffectState& state) const {
    return state.parameterIndex < 0 ? nullptr : &parameters_[static_cast<std::size_t>(state.parameterIndex)];
}

const Effect::Value* Effect::ValueOf(const std::string& name) const {
    int index = FindParameter(name);
    return index < 0 ? nullptr : &parameters_[static_cast<std::size_t>(index)];
}

// Returns an empty reference on failure and keeps only the first line of the device's log in
// error, which must not be null.
gfx::Ref<gfx::Shader> Effect::DeviceShader(const std::string& glsl, bool pixel, const std::string& what, std::string* error) {
    gfx::Shader* shader = nullptr;
    std::string log;
    gfx::Result made = pixel ? device_->CreatePixelShader(glsl, &shader, &log) : device_->CreateVertexShader(glsl, &shader, &log);
    if (gfx::Failed(made)) {
        *error = what + " did not compile for the device: " + log.substr(0, log.find('\n'));
        return {};
    }
    return gfx::Ref<gfx::Shader>::Adopt(shader);
}

// The text must begin with "compile", which Prepare has checked. "compile vs_2_0 Main(4)" is split
// into the profile vs_2_0, the entry Main and the argument 4. The result comes from the cache, or
// is translated, put on registers and built by the device.
std::shared_ptr<EffectShader> Effect::Compile(const std::string& written, bool pixel, std::string* error) {
    // compile <profile> <entry>(<arguments>)
    std::string text = Trimmed(written.substr(std::strlen("compile")));
    std::size_t space = text.find_first_of(" \t\r\n");
    std::size_t open = text.find('(');
    std::size_t close = text.rfind(')');
    if (space == std::string::npos || open == std::string::npos || close == std::string::npos || open > close) {
        *error = "expected compile <profile> <entry>(...)";
        return nullptr;
    }
    std::string profile = Lower(text.substr(0, space));
    std::string entry = Trimmed(text.substr(space, open - space));
    std::string arguments = Trimmed(text.substr(open + 1, close - open - 1));
    if (device_ == nullptr) {
        *error = "no display to compile " + entry + " for";
        return nullptr;
    }
    // The profile serves only to check the stage; its version number has no part in the
    // translation.
    if (profile.rfind(pixel ? "ps_" : "vs_", 0) != 0) {
        *error = "the profile " + profile + " is not a " + (pixel ? "pixel" : "vertex") + " shader's";
        return nullptr;
    }
    // Holds all that tells one compiled stage from another, so effects with the same code on the
    // same device share it. The arguments belong in it because each set of them can give a
    // different shader from the same entry.
    std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(device_)) + "|" + std::to_string(codeHash_) + "|" + entry + "|" +
                      arguments + "|" + (pixel ? "ps" : "vs");
    auto& cache = ShaderCache();
    if (auto found = cache.find(key); found != cache.end()) return found->second;

    std::string code = source_.code;
    std::vector<SourceLine> lines = codeLines_;
    std::string entryName = entry;
    // EntryWithArguments is given pointers to the code, the lines and the entry name, so it works
    // on local copies. source_ and codeLines_ stay as they are for the next shader.
    if (!arguments.empty() && !EntryWithArguments(&code, &lines, entry, arguments, &entryName, error)) return nullptr;
    HlslStage stage = pixel ? HlslStage::kPixel : HlslStage::kVertex;
    TranslatedShader translated = TranslateHlsl(code, entryName, stage, lines);
    if (!translated.ok) {
        *error = translated.error;
        return nullptr;
    }
    // The callback tells the contract which stage Create gave each sampler, so the shader reads
    // from the unit that ApplySampler fills. A name that is no parameter gives -1.
    ContractShader contract = PutOnContract(translated, stage, [&](const std::string& name) {
        const Value* v = ValueOf(name);
        return v ? v->samplerStage : -1;
    });
    if (!contract.ok) {
        *error = contract.error + " (entry " + entry + ")";
        return nullptr;
    }
    auto compiled = std::make_shared<EffectShader>();
    compiled->shader = DeviceShader(contract.glsl, pixel, "the " + entry + " shader", error);
    if (!compiled->shader) return nullptr;
    compiled->contract = std::move(contract);
    for (const HlslSampler& s : translated.samplers) compiled->samplers.push_back(s.name);
    for (const HlslStageVariable& v : translated.inputs) compiled->inputs.push_back(v.semantic);
    // Reached only on success. A failed shader is not remembered here, so another technique that
    // uses it compiles it again.
    cache[key] = compiled;
    return compiled;
}

// Takes the text between the first and the last brace. The assembly itself says whether it is a
// vertex or a pixel shader, and it is refused when that differs from the state it is assigned to.
std::shared_ptr<EffectShader> Effect::Assemble(const std::string& written, bool pixel, std::string* error) {
    std::size_t open = written.find('{'), close = written.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        *error = "expected asm { ... }";
        return nullptr;
    }
    if (device_ == nullptr) {
        *error = "no display to assemble for";
        return nullptr;
    }
    std::string text = written.substr(open + 1, close - open - 1);
    // The hash covers only the assembly text, so the same block in two effects is built once per
    // device. The "asm" mark keeps these keys apart from those of Compile.
    std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(device_)) + "|asm|" +
                      std::to_string(std::hash<std::string>()(text)) + "|" + (pixel ? "ps" : "vs");
    auto& cache = ShaderCache();
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    AssembledShader assembled = AssembleShader(text);
    if (!assembled.ok) {
        *error = "in the shader assembly, " + assembled.error;
        return nullptr;
    }
    if (assembled.pixel != pixel) {
        *error = std::string("the assembly is a ") + (assembled.pixel ? "pixel" : "vertex") + " shader";
        return nullptr;
    }
    // Its registers are its own: the pass sets them with shader-constant states.
    auto compiled = std::make_shared<EffectShader>();
    compiled->shader = DeviceShader(assembled.glsl, pixel, "the assembled shader", error);
    if (!compiled->shader) return nullptr;
    cache[key] = compiled;
    return compiled;
}

// Resolves a technique's states, compiles its shaders and works out its footprint. On failure it
// stops at the first error, which is kept in technique.error with its place in the source.
bool Effect::Prepare(Technique& technique) {
    if (technique.prepared) return technique.valid;
    // Set before the work, so that a failure is remembered too and not tried again at each Begin.
    // ReleaseDeviceObjects clears it.
    technique.prepared = true;
    technique.passes.clear();
    const EffectTechnique& source = *technique.source;
    if (!source.valid) {
        technique.error = source.error;
        return technique.valid = false;
    }
    for (const EffectPass& p : source.passes) {
        Pass pass;
        for (const EffectAssignment& a : p.assignments) {
            EffectState state;
            std::string why;
            if (!ResolveEffectState(a, false, &state, &why)) {
                technique.error = Located(a.where, why);
                return technique.valid = false;
            }
            // Resolved once here; BeginPass then reaches the value by index.
            state.parameterIndex = state.parameter.empty() ? -1 : FindParameter(state.parameter);
            const Value* referenced = ValueAt(state);
            if (!state.parameter.empty() && referenced == nullptr) {
                technique.error = Located(a.where, a.state + " names no parameter " + state.parameter);
                return technique.valid = false;
            }
            bool pixel = state.kind == EffectStateKind::kPixelShader;
            if (state.kind == EffectStateKind::kVertexShader || pixel) {
                std::string written = state.shader;
                // A shader state may name a parameter instead of a shader; the parameter's
                // initialiser then holds the compile or asm text.
                if (referenced) written = Trimmed(referenced->source.initialiser);
                std::shared_ptr<EffectShader> compiled;
                // An empty text or NULL leaves compiled empty, and BeginPass then sets a null
                // shader for that stage.
                if (!written.empty() && Lower(written) != "null") {
                    bool assembly = Lower(written).rfind("asm", 0) == 0;
                    if (!assembly && Lower(written).rfind("compile", 0) != 0) {
                        technique.error = Located(a.where, a.state + ": expected compile, asm or NULL");
                        return technique.valid = false;
                    }
                    compiled = assembly ? Assemble(written, pixel, &why) : Compile(written, pixel, &why);
                    if (!compiled) {
                        // Errors without a place of their own are told at the assignment.
                        if (why.rfind("error: ", 0) == 0) why.erase(0, 7);
                        // A message that names a file and line inside the shader code is kept.
                        // Others get the place of the assignment, after the loss of a leading
                        // "error: " that Located would repeat.
                        technique.error = why.find("): error: ") != std::string::npos ? why : Located(a.where, why);
                        return technique.valid = false;
                    }
                }
                (pixel ? pass.pixel : pass.vertex) = compiled;
                state.parameter.clear();
            } else if (state.kind == EffectStateKind::kTexture && referenced && referenced->values.size() > 0) {
                technique.error = Located(a.where, a.state + " takes a texture");
                return technique.valid = false;
            } else if (state.kind == EffectStateKind::kSamplerBinding && !TypeStartsWith(referenced->source.type, "sampler")) {
                technique.error = Located(a.where, a.state + " takes a sampler");
                return technique.valid = false;
            }
            pass.states.push_back(std::move(state));
        }
        // Needs both shaders of the pass, so it comes after all its assignments, whatever their
        // order.
        Wire(pass);
        technique.passes.push_back(std::move(pass));
    }
    // The samplers' own blocks must hold only sampler states.
    for (const Value& v : parameters_) {
        for (const EffectAssignment& a : v.source.samplerStates) {
            EffectState state;
            std::string why;
            // Create skipped states that do not resolve; this is where they are reported. All
            // samplers of the effect are looked at, so a bad one fails a technique that does not
            // use it as well.
            if (!ResolveEffectState(a, true, &state, &why)) {
                technique.error = Located(a.where, why);
                return technique.valid = false;
            }
        }
    }
    // Comes last because it reads the finished passes, with their shaders' register counts and
    // samplers.
    technique.footprint = FootprintOf(technique);
    return technique.valid = true;
}

// The first call for a technique compiles its shaders and can take time; later ones return the
// remembered result.
bool Effect::ValidateTechnique(int index, std::string* error) {
    if (index < 0 || index >= TechniqueCount()) {
        if (error) *error = "no technique " + std::to_string(index);
        return false;
    }
    Technique& t = techniques_[static_cast<std::size_t>(index)];
    bool valid = Prepare(t);
    if (!valid && error) *error = t.error;
    return valid;
}

int Effect::FirstValidTechnique(std::string* error) {
    std::string first;
    for (int i = 0; i < TechniqueCount(); ++i) {
        std::string why;
        if (ValidateTechnique(i, &why)) return i;
        // When nothing is valid the caller gets the first technique's error, not the last one's.
        if (first.empty()) first = why;
    }
    if (error) *error = TechniqueCount() == 0 ? "error: the effect has no technique" : first;
    return -1;
}

bool Effect::SetTechnique(int index) {
    // Refused between Begin and End, since the saved state and the running pass belong to the
    // current technique.
    if (index < 0 || index >= TechniqueCount() || saved_) return false;
    current_ = index;
    return true;
}

// One bit per stage, over all passes: stages 0 and 3 give 1 | 8 = 9. Both shader samplers and
// texture or sampler states of the pass count. Without a valid current technique the result is 0.
std::uint32_t Effect::SampledStages() {
    if (current_ < 0 || !ValidateTechnique(current_, nullptr)) return 0;
    std::uint32_t stages = 0;
    for (const Pass& pass : techniques_[static_cast<std::size_t>(current_)].passes) {
        for (const auto* shader : {pass.vertex.get(), pass.pixel.get()}) {
            if (!shader) continue;
            for (const std::string& name : shader->samplers) {
                if (const Value* v = ValueOf(name); v && v->samplerStage >= 0) stages |= 1u << v->samplerStage;
            }
        }
        for (const EffectState& s : pass.states) {
            if (s.kind == EffectStateKind::kTexture || s.kind == EffectStateKind::kSamplerBinding) stages |= 1u << s.index;
        }
    }
    return stages;
}

std::vector<std::string> Effect::VertexInputs() {
    std::vector<std::string> semantics;
    if (current_ < 0 || !ValidateTechnique(current_, nullptr)) return semantics;
    for (const Pass& pass : techniques_[static_cast<std::size_t>(current_)].passes) {
        if (!pass.vertex) continue;
        for (const std::string& s : pass.vertex->inputs) {
            // Keeps each semantic once, in the order of first use over the passes.
            if (std::find(semantics.begin(), semantics.end(), s) == semantics.end()) semantics.push_back(s);
        }
    }
    return semantics;
}

// Gives the 32-bit value that the device's state calls take. A state without a parameter has it
// ready in value; otherwise the first float of the parameter is converted.
std::uint32_t Effect::ScalarOf(const EffectState& state) const {
    if (state.parameter.empty()) return state.value;
    const Value* v = ValueAt(state);
    float f = v && !v->values.empty() ? v->values[0] : 0.0f;
    // For whole-number states 2.0 becomes 2. The step through a signed 64-bit type lets -1 become
    // 0xFFFFFFFF, as a negative float cannot be converted straight to an unsigned type. Float
    // states hand over the bits instead, 0x3F800000 for 1.0.
    if (!state.floatValue) return static_cast<std::uint32_t>(static_cast<std::int64_t>(f));
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Collects everything the passes can change, so that one save in Begin covers them all. The sets
// drop what several passes share. A new kind of state needs a case here as well as in BeginPass,
// or End will not restore it.
Effect::Footprint Effect::FootprintOf(const Technique& technique) const {
    std::set<std::uint32_t> render, textures, transforms, lights;
    std::set<std::pair<std::uint32_t, std::uint32_t>> stage, sampler;
    Footprint f;
    // Binding a sampler changes the unit's texture and the sampler states in its own block, so
    // both are recorded.
    auto samplerStages = [&](int parameter, std::uint32_t unit) {
        textures.insert(unit);
        if (parameter < 0) return;
        for (const EffectState& st : parameters_[static_cast<std::size_t>(parameter)].samplerStates) {
            if (st.kind == EffectStateKind::kSampler) sampler.insert({unit, st.number});
        }
    };
    // Gives the register after the last one written: a float4x4 at register 4 ends at 8. Registers
    // are saved from 0 up to the highest such end.
    auto registersOf = [&](const EffectState& st) {
        const Value* v = ValueOf(st.parameter);
        return static_cast<std::uint32_t>(st.index) + (v ? v->rows * v->elements : 1);
    };
    for (const Pass& pass : technique.passes) {
        for (const EffectState& st : pass.states) {
            auto unit = static_cast<std::uint32_t>(st.index);
            switch (st.kind) {
                case EffectStateKind::kRender: render.insert(st.number); break;
                case EffectStateKind::kStage: stage.insert({unit, st.number}); break;
                case EffectStateKind::kSampler: sampler.insert({unit, st.number}); break;
                case EffectStateKind::kTexture: textures.insert(unit); break;
                case EffectStateKind::kSamplerBinding: samplerStages(FindParameter(st.parameter), unit); break;
                case EffectStateKind::kVertexShader: f.vertexShader = true; break;
                case EffectStateKind::kPixelShader: f.pixelShader = true; break;
                case EffectStateKind::kTransform: transforms.insert(st.number); break;
                // Either kind records the light, because SaveState keeps its data and its enabled
                // flag together.
                case EffectStateKind::kLightEnable:
                case EffectStateKind::kLight: lights.insert(unit); break;
                case EffectStateKind::kMaterial: f.material = true; break;
                case EffectStateKind::kVertexConstant: f.vertexRegisters = std::max(f.vertexRegisters, registersOf(st)); break;
                case EffectStateKind::kPixelConstant: f.pixelRegisters = std::max(f.pixelRegisters, registersOf(st)); break;
            }
        }
        if (pass.vertex) f.vertexRegisters = std::max(f.vertexRegisters, pass.vertex->contract.registersUsed);
        if (pass.pixel) f.pixelRegisters = std::max(f.pixelRegisters, pass.pixel->contract.registersUsed);
        for (auto [parameter, unit] : pass.samplers) samplerStages(parameter, unit);
    }
    f.render.assign(render.begin(), render.end());
    f.textures.assign(textures.begin(), textures.end());
    f.transforms.assign(transforms.begin(), transforms.end());
    f.lights.assign(lights.begin(), lights.end());
    f.stage.assign(stage.begin(), stage.end());
    f.sampler.assign(sampler.begin(), sampler.end());
    // Keeps the range that SaveState asks for within the registers there are.
    f.vertexRegisters = std::min<std::uint32_t>(f.vertexRegisters, gfx::kVertexShaderFloatRegisters);
    f.pixelRegisters = std::min<std::uint32_t>(f.pixelRegisters, gfx::kPixelShaderFloatRegisters);
    return f;
}

// Needs a prepared current technique, which Begin makes sure of. A non-null saved_ also marks the
// effect as begun.
void Effect::SaveState() {
    saved_ = std::make_unique<Saved>();
    Saved& s = *saved_;
    const Footprint& f = techniques_[static_cast<std::size_t>(current_)].footprint;
    for (std::uint32_t n : f.render) {
        std::uint32_t v = 0;
        device_->GetRenderState(n, &v);
        s.render.push_back({n, v});
    }
    for (auto [unit, n] : f.stage) {
        std::uint32_t v = 0;
        device_->GetTextureStageState(unit, n, &v);
        s.stage.emplace_back(unit, n, v);
    }
    for (auto [unit, n] : f.sampler) {
        std::uint32_t v = 0;
        device_->GetSamplerState(unit, n, &v);
        s.sampler.emplace_back(unit, n, v);
    }
    for (std::uint32_t unit : f.textures) {
        gfx::Texture* t = nullptr;
        device_->GetTexture(unit, &t);
        s.textures.emplace_back(unit, gfx::Ref<gfx::Texture>::Adopt(t));
    }
    s.vertexShaderSet = f.vertexShader;
    s.pixelShaderSet = f.pixelShader;
    if (s.vertexShaderSet) {
        gfx::Shader* shader = nullptr;
        device_->GetVertexShader(&shader);
        s.vertexShader = gfx::Ref<gfx::Shader>::Adopt(shader);
    }
    if (s.pixelShaderSet) {
        gfx::Shader* shader = nullptr;
        device_->GetPixelShader(&shader);
        s.pixelShader = gfx::Ref<gfx::Shader>::Adopt(shader);
    }
    for (std::uint32_t slot : f.transforms) {
        gfx::Matrix m;
        device_->GetTransform(slot, &m);
        s.transforms.emplace_back(slot, m);
    }
    for (std::uint32_t index : f.lights) {
        gfx::Light l;
        bool enabled = false;
        device_->GetLight(index, &l);
        // Both are read for each light, since a pass may set the one and not the other.
        device_->GetLightEnable(index, &enabled);
        s.lights.emplace_back(index, l, enabled);
    }
    s.materialSet = f.material;
    if (s.materialSet) device_->GetMaterial(&s.material);
    s.vertexRegisters.resize(static_cast<std::size_t>(f.vertexRegisters) * 4);
    s.pixelRegisters.resize(static_cast<std::size_t>(f.pixelRegisters) * 4);
    // Read as one block from register 0, including registers below the highest one that the
    // technique does not set.
    if (f.vertexRegisters) device_->GetVertexShaderConstantF(0, s.vertexRegisters.data(), f.vertexRegisters);
    if (f.pixelRegisters) device_->GetPixelShaderConstantF(0, s.pixelRegisters.data(), f.pixelRegisters);
}

// Returns the number of passes to run, or 0 when already begun or without a valid current
// technique. A valid technique with no passes also gives 0, yet its state is saved until End.
int Effect::Begin() {
    if (saved_ || current_ < 0 || !ValidateTechnique(current_, nullptr)) return 0;
    SaveState();
    return static_cast<int>(techniques_[static_cast<std::size_t>(current_)].passes.size());
}

// Plays the states of a sampler parameter onto one unit. A texture state looks up its parameter
// now, so it binds the texture set last; with no such parameter the unit's texture is set to null.
void Effect::ApplySampler(int parameter, std::uint32_t unit) {
    if (parameter < 0) return;
    for (const EffectState& st : parameters_[static_cast<std::size_t>(parameter)].samplerStates) {
        if (st.kind == EffectStateKind::kTexture) {
            const Value* t = ValueAt(st);
            device_->SetTexture(unit, t ? t->texture.get() : nullptr);
        } else {
            device_->SetSamplerState(unit, st.number, ScalarOf(st));
        }
    }
}

void Effect::Wire(Pass& pass) {
    for (const EffectShader* shader : {pass.vertex.get(), pass.pixel.get()}) {
        if (!shader) continue;
        std::vector<int>& parameters = shader == pass.vertex.get() ? pass.vertexParameters : pass.pixelParameters;
        // One entry per constant, -1 included when no parameter has the name. LoadRegisters walks
        // both lists with the same index, so none may be left out.
        for (const ContractConstant& c : shader->contract.constants) parameters.push_back(FindParameter(c.name));
        for (const std::string& name : shader->samplers) {
            int p = FindParameter(name);
            if (p >= 0 && parameters_[static_cast<std::size_t>(p)].samplerStage >= 0) {
                // Pairs of parameter and stage, applied by BeginPass. A sampler that both shaders
                // read is listed twice, which only sets the same states again.
                pass.samplers.emplace_back(p, static_cast<std::uint32_t>(parameters_[static_cast<std::size_t>(p)].samplerStage));
            }
        }
    }
}

// Every register a pass's shaders read, from the parameters' values.
void Effect::LoadRegisters(const Pass& pass) {
    for (const EffectShader* shader : {pass.vertex.get(), pass.pixel.get()}) {
        // A null shader, or one that uses no registers of its contract, has nothing to load.
        if (!shader || shader->contract.registersUsed == 0) continue;
        const bool vertex = shader == pass.vertex.get();
        const std::vector<int>& parameters = vertex ? pass.vertexParameters : pass.pixelParameters;
        float registers[gfx::kVertexShaderFloatRegisters][4];
        // Only the part that is sent needs clearing. Registers without a matching parameter reach
        // the device as 0, not as what the last shader left.
        std::fill_n(&registers[0][0], static_cast<std::size_t>(shader->contract.registersUsed) * 4, 0.0f);
        for (std::size_t i = 0; i < shader->contract.constants.size(); ++i) {
            const ContractConstant& c = shader->contract.constants[i];
            if (parameters[i] < 0) continue;
            const Value& v = parameters_[static_cast<std::size_t>(parameters[i])];
            for (std::uint32_t e = 0; e < c.elements; ++e) {
                for (std::uint32_t r = 0; r < c.rowsPerElement; ++r) {
                    // Values lie without gaps while each register has four places. With 3 rows per
                    // element and 4 components, row 2 of element 1 starts at (3 + 2) * 4 = 20. The
                    // inner loop stops where the parameter's values end.
                    std::size_t from = (static_cast<std::size_t>(e) * c.rowsPerElement + r) * c.components;
                    float* to = registers[c.firstRegister + e * c.rowsPerElement + r];
                    for (std::uint32_t k = 0; k < c.components && from + k < v.values.size(); ++k) to[k] = v.values[from + k];
                }
            }
        }
        // Goes out as one block from register 0, so it overwrites constants that states of the
        // pass put into this range.
        if (vertex) device_->SetVertexShaderConstantF(0, &registers[0][0], shader->contract.registersUsed);
        else device_->SetPixelShaderConstantF(0, &registers[0][0], shader->contract.registersUsed);
    }
}

// Needs Begin first and no other pass active. States go to the device in the order written, so of
// two that set the same thing the later one holds.
bool Effect::BeginPass(int index) {
    if (!saved_ || activePass_ >= 0) return false;
    Technique& t = techniques_[static_cast<std::size_t>(current_)];
    if (index < 0 || static_cast<std::size_t>(index) >= t.passes.size()) return false;
    activePass_ = index;
    const Pass& pass = t.passes[static_cast<std::size_t>(index)];
    for (const EffectState& st : pass.states) {
        auto unit = static_cast<std::uint32_t>(st.index);
        const Value* v = ValueAt(st);
        // One component of the value: from the parameter if it has that many, else from the
        // literal vector, else 0. The lambdas and cases below share it.
        auto floats = [&](std::size_t i) { return v && i < v->values.size() ? v->values[i] : i < st.vector.size() ? st.vector[i] : 0.0f; };
        switch (st.kind) {
            case EffectStateKind::kRender: device_->SetRenderState(st.number, ScalarOf(st)); break;
            case EffectStateKind::kStage: device_->SetTextureStageState(unit, st.number, ScalarOf(st)); break;
            case EffectStateKind::kSampler: device_->SetSamplerState(unit, st.number, ScalarOf(st)); break;
            case EffectStateKind::kTexture: device_->SetTexture(unit, v ? v->texture.get() : nullptr); break;
            case EffectStateKind::kSamplerBinding: ApplySampler(st.parameterIndex, unit); break;
            case EffectStateKind::kVertexShader: device_->SetVertexShader(pass.vertex ? pass.vertex->shader.get() : nullptr); break;
            case EffectStateKind::kPixelShader: device_->SetPixelShader(pass.pixel ? pass.pixel->shader.get() : nullptr); break;
            case EffectStateKind::kTransform: {
                gfx::Matrix m;
                // Only a 4 x 4 parameter fills the matrix; with anything else it keeps the values
                // it was constructed with.
                for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = v && v->rows == 4 && v->columns == 4 ? floats(static_cast<std::size_t>(i)) : m.m[i / 4][i % 4];
                device_->SetTransform(st.number, m);
                break;
            }
            case EffectStateKind::kLightEnable: device_->LightEnable(unit, ScalarOf(st) != 0); break;
            case EffectStateKind::kLight: {
                gfx::Light l;
                // An assignment changes a single member, so the light is read, changed and written
                // back. Earlier assignments to the same light survive that way.
                device_->GetLight(unit, &l);
                gfx::ColorValue colour{floats(0), floats(1), floats(2), floats(3)};
                gfx::Vector3f place{floats(0), floats(1), floats(2)};
                // A literal is held as the bits of a float, hence the copy instead of a
                // conversion.
                float scalar = v && !v->values.empty() ? v->values[0] : st.floatValue ? [&] { float f; std::memcpy(&f, &st.value, 4); return f; }() : 0.0f;
                switch (st.number) {
                    case kLightMemberType: l.type = ScalarOf(st); break;
                    case kLightMemberDiffuse: l.diffuse = colour; break;
                    case kLightMemberSpecular: l.specular = colour; break;
                    case kLightMemberAmbient: l.ambient = colour; break;
                    case kLightMemberPosition: l.position = place; break;
                    case kLightMemberDirection: l.direction = place; break;
                    case kLightMemberRange: l.range = scalar; break;
                    case kLightMemberFalloff: l.falloff = scalar; break;
                    case kLightMemberAttenuation0: l.attenuation0 = scalar; break;
                    case kLightMemberAttenuation1: l.attenuation1 = scalar; break;
                    case kLightMemberAttenuation2: l.attenuation2 = scalar; break;
                    case kLightMemberTheta: l.theta = scalar; break;
                    case kLightMemberPhi: l.phi = scalar; break;
                    default: break;
                }
                device_->SetLight(unit, l);
                break;
            }
            case EffectStateKind::kMaterial: {
                gfx::Material m;
                // Read first for the same reason as a light: the members not named must keep their
                // values.
                device_->GetMaterial(&m);
                gfx::ColorValue colour{floats(0), floats(1), floats(2), floats(3)};
                if (st.number == kMaterialMemberDiffuse) m.diffuse = colour;
                if (st.number == kMaterialMemberAmbient) m.ambient = colour;
                if (st.number == kMaterialMemberSpecular) m.specular = colour;
                if (st.number == kMaterialMemberEmissive) m.emissive = colour;
                if (st.number == kMaterialMemberPower) {
                    float f = 0;
                    if (v && !v->values.empty()) f = v->values[0];
                    else std::memcpy(&f, &st.value, 4);
                    m.power = f;
                }
                device_->SetMaterial(m);
                break;
            }
            case EffectStateKind::kVertexConstant:
            case EffectStateKind::kPixelConstant: {
                // Without a parameter that has values nothing is sent.
                if (!v || v->values.empty()) break;
                std::uint32_t registers = v->rows * v->elements;
                std::vector<float> rows(static_cast<std::size_t>(registers) * 4, 0.0f);
                for (std::uint32_t r = 0; r < registers; ++r) {
                    // Each row takes a register of its own, and missing columns stay 0: a float4x3
                    // fills four registers with 0 in the last place. Array elements follow one
                    // another.
                    for (std::uint32_t c = 0; c < v->columns; ++c) rows[r * 4 + c] = v->values[r * v->columns + c];
                }
                if (st.kind == EffectStateKind::kVertexConstant) device_->SetVertexShaderConstantF(unit, rows.data(), registers);
                else device_->SetPixelShaderConstantF(unit, rows.data(), registers);
                break;
            }
        }
    }
    // Comes after the states, so the shaders' own samplers win over states that the pass sets for
    // the same units.
    for (auto [parameter, unit] : pass.samplers) ApplySampler(parameter, unit);
    LoadRegisters(pass);
    return true;
}

// Sends parameter values changed since BeginPass, but only those in shader registers. Textures and
// states that depend on parameters wait for the next BeginPass.
void Effect::CommitChanges() {
    if (activePass_ < 0) return;
    LoadRegisters(techniques_[static_cast<std::size_t>(current_)].passes[static_cast<std::size_t>(activePass_)]);
}

// Touches nothing on the device: the states of the pass stay in force, and the next pass starts
// from them, until End restores what Begin found.
void Effect::EndPass() { activePass_ = -1; }

// Does nothing without a Begin, and also closes a pass left open.
void Effect::End() {
    if (!saved_) return;
    activePass_ = -1;
    Saved& s = *saved_;
    for (auto [n, v] : s.render) device_->SetRenderState(n, v);
    for (auto [unit, n, v] : s.stage) device_->SetTextureStageState(unit, n, v);
    for (auto [unit, n, v] : s.sampler) device_->SetSamplerState(unit, n, v);
    for (auto& [unit, texture] : s.textures) device_->SetTexture(unit, texture.get());
    if (s.vertexShaderSet) device_->SetVertexShader(s.vertexShader.get());
    if (s.pixelShaderSet) device_->SetPixelShader(s.pixelShader.get());
    for (auto& [slot, m] : s.transforms) device_->SetTransform(slot, m);
    // Both parts were saved for each light, so both are put back, whichever the passes changed.
    for (auto& [index, l, enabled] : s.lights) {
        device_->SetLight(index, l);
        device_->LightEnable(index, enabled);
    }
    if (s.materialSet) device_->SetMaterial(s.material);
    // The vector holds four floats per register, and the device counts registers.
    if (!s.vertexRegisters.empty()) device_->SetVertexShaderConstantF(0, s.vertexRegisters.data(), static_cast<std::uint32_t>(s.vertexRegisters.size() / 4));
    if (!s.pixelRegisters.empty()) device_->SetPixelShaderConstantF(0, s.pixelRegisters.data(), static_cast<std::uint32_t>(s.pixelRegisters.size() / 4));
    // Must come last, as s refers to this object. Afterwards SetTechnique and Begin are accepted
    // again.
    saved_.reset();
}

// Drops the compiled passes and textures but keeps numeric values and the chosen technique.
// Techniques are compiled or fetched from the cache again when next validated; textures have to be
// set anew.
void Effect::ReleaseDeviceObjects() {
    for (Technique& t : techniques_) {
        t.passes.clear();
        t.prepared = false;
    }
    for (Value& v : parameters_) v.texture = gfx::Ref<gfx::Texture>();
}

void Effect::UseDevice(gfx::Device* device) {
    if (device == device_) return;
    // Must run while device_ is still the old one, which is where the saved states belong.
    if (saved_) End();
    ReleaseDeviceObjects();
    device_ = device;
}

// Empties only the cache. Passes that are still prepared share ownership of their shaders, so
// those last until ReleaseDeviceObjects or the end of the effect.
void ReleaseEffectShaders() { ShaderCache().clear(); }

}  // namespace quillon::platform::gfxutil
