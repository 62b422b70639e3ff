/*
 * Cuts preprocessed effect text into tokens and walks them once, splitting the effect into
 * parameters, techniques and the shader code that is left. The parser works on two texts of equal
 * length: the input, which token offsets point into, and a copy in which annotations, techniques
 * and effect-only declarations are overwritten with spaces, so offsets and line numbers hold for
 * both. A syntax error stops the walk and leaves only its message, while a technique that cannot
 * be run is just marked invalid and parsing goes on. Shader arrays are checked last, once all
 * declarations are known.
 */
#include "effect_source.h"

#include <algorithm>
#include <cctype>

#include "plain_text.h"

namespace quillon::platform::gfxutil {
namespace {

struct Token {
    std::string text;
    std::size_t begin = 0, end = 0;  // in the preprocessed text
    std::size_t line = 0;            // index into the text's lines
};

// Looks at the first character only, which is enough because a token is already cut whole. The
// empty string that Peek gives past the end is no name, so name checks also catch text that stops
// early.
bool Name(const std::string& t) { return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_'); }

bool TextureType(const std::string& type) {
    std::string t = Lower(type);
    return t == "texture" || t == "texture1d" || t == "texture2d" || t == "texture3d" || t == "texturecube";
}

// Types the shader code never sees: the effect keeps them.
bool EffectOnlyType(const std::string& type) {
    // Sampler types are not in this list: a sampler's declaration stays in the code and only its
    // sampler_state block is blanked.
    std::string t = Lower(type);
    return TextureType(type) || t == "string" || t == "vertexshader" || t == "pixelshader";
}

const char* const kModifiers[] = {"static", "uniform", "extern", "shared", "const", "volatile", "row_major", "column_major"};

class Parser {
public:
    explicit Parser(const PreprocessedEffect& text) : text_(text) {
        std::size_t line = 0;
        for (std::size_t i = 0; i < text.text.size();) {
            std::size_t end = EffectTokenEnd(text.text, i);
            // Runs of spaces make no token, but their newlines are still counted below. The count
            // moves on after the push, so a token that spans lines carries the line it starts on.
            if (!std::isspace(static_cast<unsigned char>(text.text[i]))) tokens_.push_back({text.text.substr(i, end - i), i, end, line});
            for (std::size_t j = i; j < end; ++j) line += text.text[j] == '\n';
            i = end;
        }
        result_.code = text.text;
    }

    EffectSource Parse() {
        while (ok_ && at_ < tokens_.size()) TopLevel();
        // Has to follow the whole walk, since an array may be declared below the technique that
        // uses it.
        RefuseShaderArrays();
        result_.ok = ok_;
        // After a failure the code may be partly blanked and the lists incomplete, so the caller
        // gets only the error.
        if (!ok_) {
            result_.parameters.clear();
            result_.techniques.clear();
            result_.code.clear();
        }
        // Moves the result out of the parser, so Parse is good for one call.
        return std::move(result_);
    }

private:
    // Past the last token this gives an empty string, which equals no token, so callers can
    // compare without a bounds check.
    const std::string& Peek(std::size_t ahead = 0) const {
        static const std::string none;
        return at_ + ahead < tokens_.size() ? tokens_[at_ + ahead].text : none;
    }
    // At the end of the text the last token's line stands in, so an "at the end" error still names
    // a place.
    SourceLine Where() const {
        std::size_t index = tokens_.empty() ? 0 : tokens_[std::min(at_, tokens_.size() - 1)].line;
        return index < text_.lines.size() ? text_.lines[index] : SourceLine{};
    }
    std::string Located(const std::string& what) const {
        SourceLine where = Where();
        return where.file + "(" + std::to_string(where.line) + "): error: " + what;
    }
    // Keeps the first error only. It is located at the current token, so call it before moving
    // past the offender. Returns false so that callers can return it directly.
    bool Fail(const std::string& what) {
        if (ok_) result_.error = Located(what);
        ok_ = false;
        return false;
    }
    bool Take(const std::string& token) {
        if (Peek() != token) return false;
        ++at_;
        return true;
    }
    bool Expect(const std::string& token) { return Take(token) || Fail("expected " + token + (Peek().empty() ? " at the end" : " before " + Peek())); }
    // Blanks the code of tokens [from, to), keeping its lines.
    void Blank(std::size_t from, std::size_t to) {
        // Works on bytes from the first token's start to the last one's end, so the spaces and any
        // text between them go too. Newlines stay because the lines table is indexed by them.
        if (from >= to) return;
        std::size_t begin = tokens_[from].begin, end = tokens_[to - 1].end;
        for (std::size_t i = begin; i < end; ++i) {
            if (result_.code[i] != '\n') result_.code[i] = ' ';
        }
    }
    // Past the group that opens at the current token ("{", "(", "[" or "<"), to its closing one.
    bool SkipGroup() {
        // Counts only the kind of bracket it starts on: in { a { b } } the depth goes 1, 2, 1, 0
        // and the cursor stops after the last brace.
        const std::string open = Peek();
        const std::string close = open == "{" ? "}" : open == "(" ? ")" : open == "[" ? "]" : ">";
        int depth = 0;
        while (at_ < tokens_.size()) {
            const std::string& t = tokens_[at_++].text;
            if (t == open) ++depth;
            if (t == close && --depth == 0) return true;
        }
        return Fail(open + " never closes");
    }
    // The text of tokens [from, to) as written, spaces included.
    std::string Written(std::size_t from, std::size_t to) const {
        if (from >= to) return {};
        return text_.text.substr(tokens_[from].begin, tokens_[to - 1].end - tokens_[from].begin);
    }

    void RefuseShaderArrays();
    // The value as written from here to the ';' that ends it (not one inside braces or
    // parentheses, as in asm { ... } or a call's arguments); at_ is left on that ';'.
    std::string ValueText() {
        std::size_t from = at_;
        int depth = 0;
        while (at_ < tokens_.size() && !(depth == 0 && Peek() == ";")) {
            if (Peek() == "{" || Peek() == "(") ++depth;
            if (Peek() == "}" || Peek() == ")") --depth;
            ++at_;
        }
        return Written(from, at_);
    }
    std::vector<EffectAnnotation> Annotations();
    bool Assignments(std::vector<EffectAssignment>* into, EffectTechnique* technique);
    void Technique();
    void Declaration();
    void TopLevel();

    // Borrowed, not copied: the preprocessed text must outlive the parser.
    const PreprocessedEffect& text_;
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    bool ok_ = true;
    EffectSource result_;
};

// < type name = value; ... >, blanked out of the code.
std::vector<EffectAnnotation> Parser::Annotations() {
    std::vector<EffectAnnotation> annotations;
    if (Peek() != "<") return annotations;
    // Remembers the '<' so that the blanking below covers the brackets as well.
    std::size_t from = at_++;
    while (ok_ && !Take(">")) {
        EffectAnnotation a;
        a.type = Peek();
        if (!Name(a.type)) {
            Fail("an annotation needs a type");
            break;
        }
        ++at_;
        a.name = Peek();
        if (!Name(a.name)) {
            Fail("an annotation needs a name");
            break;
        }
        ++at_;
        if (!Expect("=")) break;
        a.value = ValueText();
        // A value in quotes is stored without them; the size check keeps a lone quote from
        // counting as both ends.
        if (a.value.size() >= 2 && a.value.front() == '"' && a.value.back() == '"') a.value = a.value.substr(1, a.value.size() - 2);
        if (!Expect(";")) break;
        annotations.push_back(a);
    }
    Blank(from, at_);
    return annotations;
}

// State = value; ... up to the closing brace. Function-call states (DX10 style) are no
// assignment this engine runs: they invalidate the technique.
bool Parser::Assignments(std::vector<EffectAssignment>* into, EffectTechnique* technique) {
    // Shared by passes and sampler_state blocks, and entered just after the opening brace. A
    // sampler passes a null technique, so a state function there is a syntax error that fails the
    // whole effect.
    while (ok_ && !Take("}")) {
        if (at_ >= tokens_.size()) return Fail("{ never closes");
        EffectAssignment a;
        a.where = Where();
        a.state = Peek();
        if (!Name(a.state)) return Fail("expected a state name before " + Peek());
        ++at_;
        if (Peek() == "(" && technique) {
            // The first reason a technique is invalid is the one reported; later state functions
            // are skipped without touching it.
            if (technique->valid) {
                technique->valid = false;
                technique->error = Located(a.state + "(...): state functions are not run here");
            }
            if (!SkipGroup() || !Expect(";")) return false;
            continue;
        }
        if (Take("[")) {
            const std::string& index = Peek();
            if (index.empty() || !std::isdigit(static_cast<unsigned char>(index[0]))) return Fail("a state index is a number");
            a.index = std::atoi(index.c_str());
            ++at_;
            if (!Expect("]")) return false;
        }
        if (!Expect("=")) return false;
        a.value = ValueText();
        if (a.value.empty()) return Fail("a state needs a value");
        if (!Expect(";")) return false;
        into->push_back(a);
    }
    return ok_;
}

// Blocks with another technique keyword are marked invalid but still parsed and blanked, so the
// text after them is read normally. Names of techniques and passes are optional and stay empty
// when absent.
void Parser::Technique() {
    std::size_t from = at_;
    EffectTechnique technique;
    technique.where = Where();
    std::string keyword = Peek();
    ++at_;
    if (Lower(keyword) != "technique") {
        technique.valid = false;
        technique.error = Located(keyword + ": only technique blocks are run here");
    }
    if (Name(Peek())) technique.name = tokens_[at_++].text;
    technique.annotations = Annotations();
    if (!Expect("{")) return;
    while (ok_ && !Take("}")) {
        if (at_ >= tokens_.size()) {
            Fail("the technique never closes");
            return;
        }
        if (Lower(Peek()) != "pass") {
            Fail("expected pass before " + Peek());
            return;
        }
        ++at_;
        EffectPass pass;
        if (Name(Peek())) pass.name = tokens_[at_++].text;
        pass.annotations = Annotations();
        if (!Expect("{") || !Assignments(&pass.assignments, &technique)) return;
        technique.passes.push_back(pass);
    }
    Blank(from, at_);
    result_.techniques.push_back(technique);
}

// A variable, a function or a struct at the top level.
void Parser::Declaration() {
    std::size_t from = at_;
    EffectParameter p;
    p.where = Where();
    bool isStatic = false;
    while (std::find(std::begin(kModifiers), std::end(kModifiers), Peek()) != std::end(kModifiers)) {
        isStatic = isStatic || Peek() == "static";
        ++at_;
    }
    // The braces are skipped as a group so that a member's ';' does not end the declaration.
    // Nothing is recorded as a parameter, not even v in struct V { float4 p; } v;
    if (Peek() == "struct" || Peek() == "cbuffer" || Peek() == "typedef") {  // shader code, kept whole
        while (ok_ && at_ < tokens_.size() && Peek() != "{" && Peek() != ";") ++at_;
        if (Peek() == "{") SkipGroup();
        while (ok_ && at_ < tokens_.size() && !Take(";")) ++at_;
        return;
    }
    p.type = Peek();
    if (!Name(p.type)) {
        Fail("unexpected " + p.type);
        return;
    }
    ++at_;
    // The arguments are not kept in the type: vector<float, 4> v is recorded as type vector.
    if (Peek() == "<" && !EffectOnlyType(p.type)) SkipGroup();  // vector<float, 4> and the like
    p.name = Peek();
    if (!Name(p.name)) {
        Fail("expected a name after " + p.type);
        return;
    }
    ++at_;
    if (Peek() == "(") {  // a function: the shader code's
        // After the parameter list comes either a body or, for a prototype, a ';'. A return
        // semantic such as : COLOR is passed over on the way.
        SkipGroup();
        while (ok_ && at_ < tokens_.size() && Peek() != "{" && Peek() != ";") ++at_;
        if (Peek() == "{") {
            SkipGroup();
        } else {
            Expect(";");
        }
        return;
    }
    if (Take("[")) {
        // An empty [] gives 0, because atoi finds no digits in "]".
        p.arraySize = std::atoi(Peek().c_str());
        while (ok_ && at_ < tokens_.size() && !Take("]")) ++at_;
    }
    // Semantic and register may both appear, in either order: : DIFFUSE : register(c0) gives
    // semantic DIFFUSE and register c0.
    while (Take(":")) {
        if (Peek() == "register" && Peek(1) == "(") {
            at_ += 2;
            p.registerName = Peek();
            while (ok_ && at_ < tokens_.size() && !Take(")")) ++at_;
        } else if (Name(Peek())) {
            p.semantic = tokens_[at_++].text;
        }
    }
    p.annotations = Annotations();
    std::size_t initialiserStart = at_;
    if (Take("=")) {
        if (Lower(Peek()) == "sampler_state") {
            ++at_;
            if (!Expect("{") || !Assignments(&p.samplerStates, nullptr)) return;
            // Blanks from the '=' through the closing brace, so sampler s = sampler_state { ... };
            // leaves sampler s and its ';' for the shader code.
            Blank(initialiserStart, at_);
        } else {
            p.initialiser = ValueText();
        }
    }
    if (!Expect(";")) return;
    // Only static takes a variable out of the uniforms; const and the other modifiers do not.
    p.uniform = !isStatic;
    // The cursor is already past the ';', so the whole declaration disappears from the code,
    // modifiers included.
    if (EffectOnlyType(p.type)) Blank(from, at_);
    result_.parameters.push_back(p);
}

// A technique that picks its shaders from an array of them is invalid: the choice is made by
// an expression this engine does not evaluate.
void Parser::RefuseShaderArrays() {
    std::vector<std::string> arrays;
    for (const EffectParameter& p : result_.parameters) {
        std::string type = Lower(p.type);
        if (p.arraySize > 0 && (type == "vertexshader" || type == "pixelshader")) arrays.push_back(p.name);
    }
    for (EffectTechnique& technique : result_.techniques) {
        for (const EffectPass& pass : technique.passes) {
            for (const EffectAssignment& a : pass.assignments) {
                // Compares whole tokens, so an array named shaders is not found in shaders2. The
                // loop runs only while the technique is valid, which keeps an earlier reason from
                // being overwritten.
                for (std::size_t i = 0; technique.valid && i < a.value.size();) {
                    std::size_t end = EffectTokenEnd(a.value, i);
                    if (std::find(arrays.begin(), arrays.end(), a.value.substr(i, end - i)) != arrays.end()) {
                        technique.valid = false;
                        technique.error = a.where.file + "(" + std::to_string(a.where.line) + "): error: " + a.state +
                                          ": shader arrays are not run here";
                    }
                    i = end;
                }
            }
        }
    }
}

void Parser::TopLevel() {
    const std::string word = Lower(Peek());
    if (word == "technique" || word == "technique10" || word == "technique11") return Technique();
    // A stray ';' is accepted, as after the closing brace of a technique or function.
    if (Peek() == ";") {
        ++at_;
        return;
    }
    Declaration();
}

}  // namespace

EffectSource ParseEffect(const PreprocessedEffect& text) { return Parser(text).Parse(); }

}  // namespace quillon::platform::gfxutil
