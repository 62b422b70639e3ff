/*
 * Runs a C-style preprocessor over an effect's text and gives back plain text with the source file
 * and line of each line in it. PreprocessEffect sets the given macros and hands the main text to
 * Preprocessor::File, which splits it into logical lines, sends those starting with # to Directive
 * and macro-expands the others into the result. An #include comes back into File, so macros, size
 * totals and the output are shared by all the files of a run, while open #if groups belong to one
 * file. A failure records its place once, and false is passed up to the caller.
 */
#include "effect_preprocessor.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>

namespace quillon::platform::gfxutil {
namespace {

constexpr int kDeepestExpansion = 64;  // macros within macros
// What expanding may copy in all, counting each level of nesting: definitions that double at
// each level reach it long before they would fill the text.
constexpr std::size_t kMostExpansionWork = 4 * kLargestEffectText;

// The macros being expanded, which their own expansions leave alone: at most as many as
// expansions nest, so a list.
using Expanding = std::vector<std::string_view>;
// The list holds views of names in the macro table; they stay good because the table does not
// change while a line is being expanded.
bool Within(const Expanding& names, std::string_view name) {
    for (std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

// A macro as it was written. The body is kept unexpanded, so a macro it names is looked up when
// the body is used, not when it is defined.
struct Macro {
    // Tells "#define F() x" from "#define F x"; an empty parameter list alone could not.
    bool function = false;
    std::vector<std::string> parameters;
    std::string body;
};

// A line as the directives see it: comments gone, continuations joined.
struct LogicalLine {
    int line = 0;  // where it starts
    std::string text;
};

bool IdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentifierPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A newline is not among the trimmed characters, since logical lines hold none.
std::string Trimmed(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\f\v");
    if (begin == std::string::npos) return {};
    std::size_t end = text.find_last_not_of(" \t\r\f\v");
    return text.substr(begin, end - begin + 1);
}

// The end of the quoted literal starting at i (past its closing quote, or the end of the text).
std::size_t LiteralEnd(const std::string& text, std::size_t i) {
    // A backslash takes the next character with it, so \" does not close the literal. That step
    // can overshoot the text, which the min below corrects.
    char quote = text[i++];
    while (i < text.size() && text[i] != quote) i += text[i] == '\\' ? 2 : 1;
    return std::min(i + 1, text.size());
}

}  // namespace

// Needs i to be inside the text, and returns a position past i, so loops over tokens advance.
// Names, numbers, quoted literals and runs of white space are one token each; anything else is a
// single character, so "<<" comes as two tokens.
std::size_t EffectTokenEnd(const std::string& text, std::size_t i) {
    char c = text[i];
    if (IdentifierStart(c)) {
        while (i < text.size() && IdentifierPart(text[i])) ++i;
        return i;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
        // A number is taken loosely, as C's preprocessor does: letters, dots and a sign after e or
        // E belong to it. "1.5e-3f" is one token, so the f in it is not looked up as a macro.
        for (++i; i < text.size(); ++i) {
            char d = text[i];
            bool exponentSign = (d == '+' || d == '-') && (text[i - 1] == 'e' || text[i - 1] == 'E');
            if (!IdentifierPart(d) && d != '.' && !exponentSign) break;
        }
        return i;
    }
    if (c == '"' || c == '\'') return LiteralEnd(text, i);
    if (std::isspace(static_cast<unsigned char>(c))) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        return i;
    }
    return i + 1;
}

namespace {

std::size_t TokenEnd(const std::string& text, std::size_t i) { return EffectTokenEnd(text, i); }

// The slash stays on, so a name can be appended directly; a file without a folder gives an empty
// string.
std::string FolderOf(const std::string& file) {
    std::size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The path an include names, from the including file's folder: "a/./b/../c" read as "a/c".
std::string Joined(const std::string& folder, std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    std::vector<std::string> parts;
    std::string path = folder + name;
    bool absolute = !path.empty() && path[0] == '/';
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        // ".." removes the folder before it. With none left to remove it is kept, so
        // "../common.fxh" from "fx/" gives "common.fxh", and from no folder stays "../common.fxh".
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string joined = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "/" : "") + parts[i];
    return joined;
}

// Holds the state of one run: the macros, the files marked once, the running totals and the place
// now being read. After File has returned, result holds the text and lines, or the error.
class Preprocessor {
public:
    Preprocessor(const EffectFileReader& read) : read_(read) {}

    void Define(const std::string& name, const std::string& value) { macros_[name] = Macro{false, {}, value}; }

    bool File(const std::string& text, const std::string& file, int depth);

    PreprocessedEffect result;

private:
    struct Condition {
        bool active;      // this branch is kept
        bool taken;       // some branch of the group was kept
        bool elseSeen;
        // Whether the text around the whole group is kept. Inside a skipped branch this is false,
        // so no #elif or #else of the group can turn on.
        bool outerActive;
        // Where the group opened, for the message when it is never closed.
        int line;
    };

    bool Fail(const std::string& what) {
        // Only the first failure is recorded, with the file and line current at that moment. The
        // false returned lets callers write "return Fail(...)".
        if (result.error.empty()) result.error = file_ + "(" + std::to_string(line_) + "): error: " + what;
        return false;
    }
    bool Split(const std::string& text, std::vector<LogicalLine>* lines);
    bool Directive(const std::string& text, std::vector<Condition>& conditions, int depth);
    bool Include(const std::string& rest, int depth);
    bool DefineFrom(const std::string& rest);
    bool Expand(const std::string& text, Expanding& disabled, int depth, std::string* out);
    bool ExpandCall(const Macro& macro, const std::string& name, const std::vector<std::string>& arguments,
                    Expanding& disabled, int depth, std::string* out);
    bool Evaluate(const std::string& expression, bool* value);
    // True while the size is within the limit; past it, the failure is recorded as well.
    bool Grew(std::size_t size) { return size <= kLargestEffectText || Fail("the effect's text grows past 4 MiB"); }

    // Held by reference, so the reader must outlive the preprocessor.
    const EffectFileReader& read_;
    std::map<std::string, Macro, std::less<>> macros_;
    std::set<std::string> once_;
    // Adds up over all files read, and a file included twice counts twice.
    std::size_t readBytes_ = 0;
    // Also adds up over the whole run; it is not reset between lines.
    std::size_t expansionWork_ = 0;
    // The place for messages. file_ is also the starting point for the includes of the file being
    // read.
    std::string file_;
    int line_ = 0;
};

// Comments out and continuations joined, each line with the line it starts on.
bool Preprocessor::Split(const std::string& text, std::vector<LogicalLine>* lines) {
    LogicalLine current{1, {}};
    int line = 1;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        // Both line endings are accepted after the backslash. The physical line is counted, but
        // the logical line goes on and keeps the number it started with.
        if (c == '\\' && (text.compare(i, 2, "\\\n") == 0 || text.compare(i, 3, "\\\r\n") == 0)) {
            i += text[i + 1] == '\n' ? 2 : 3;
            ++line;
        } else if (c == '\n') {
            lines->push_back(std::move(current));
            current = LogicalLine{++line, {}};
            ++i;
        } else if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            std::size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) {
                line_ = line;
                return Fail("a comment that never ends");
            }
            // Newlines inside the comment are counted so that later lines keep their right
            // numbers, though the logical line goes on past them.
            for (std::size_t j = i; j < end; ++j) line += text[j] == '\n';
            current.text += ' ';
            i = end + 2;
        } else if (c == '"' || c == '\'') {
            // Literals are copied whole, so a // inside quotes, as in a path, does not start a
            // comment.
            std::size_t end = LiteralEnd(text, i);
            std::size_t newline = text.find('\n', i);
            if (newline < end) end = newline;  // a literal ends with its line
            current.text.append(text, i, end - i);
            i = end;
        } else {
            current.text += c;
            ++i;
        }
    }
    // The text after the last newline is a line too, even when empty.
    lines->push_back(std::move(current));
    return true;
}

bool Preprocessor::File(const std::string& text, const std::string& file, int depth) {
    // The outer place is put back only on success; after a failure no more lines are read, so it
    // is not needed.
    std::string outerFile = file_;
    int outerLine = line_;
    file_ = file;
    line_ = 1;
    readBytes_ += text.size();
    if (readBytes_ > kLargestEffectText) return Fail("the effect and its includes are larger than 4 MiB");
    std::vector<LogicalLine> lines;
    if (!Split(text, &lines)) return false;
    // Local to the file, so every #if must close in the file that opened it, and an #endif in an
    // include cannot end a group of the including file.
    std::vector<Condition> conditions;
    for (const LogicalLine& logical : lines) {
        line_ = logical.line;
        std::string trimmed = Trimmed(logical.text);
        bool active = conditions.empty() || conditions.back().active;
        // Directives are handled in skipped branches as well, since the nesting of #if and #endif
        // has to be followed there.
        if (!trimmed.empty() && trimmed[0] == '#') {
            if (!Directive(trimmed.substr(1), conditions, depth)) return false;
            continue;
        }
        if (!active || trimmed.empty()) continue;
        Expanding disabled;
        std::string expanded;
        if (!Expand(logical.text, disabled, 0, &expanded)) return false;
        // One line of text goes with one entry in result.lines. Lines that are blank or skipped
        // add neither, so the two must grow together here for errors to point to the right source
        // line.
        result.text += expanded + '\n';
        if (!Grew(result.text.size())) return false;
        result.lines.push_back({file_, line_});
    }
    if (!conditions.empty()) {
        // The message should name the #if that stayed open, not the end of the file.
        line_ = conditions.back().line;
        return Fail("#if without #endif");
    }
    file_ = outerFile;
    line_ = outerLine;
    return true;
}

bool Preprocessor::Directive(const std::string& text, std::vector<Condition>& conditions, int depth) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return true;  // "#" alone
    std::size_t end = at;
    while (end < text.size() && IdentifierPart(text[end])) ++end;
    std::string name = text.substr(at, end - at);
    std::string rest = Trimmed(text.substr(end));
    bool active = conditions.empty() || conditions.back().active;

    if (name == "if" || name == "ifdef" || name == "ifndef") {
        bool value = false;
        // In a skipped branch the condition is not evaluated, so an expression that would fail
        // there does no harm; the group is still pushed to pair with its #endif.
        if (active) {
            if (name == "if") {
                if (!Evaluate(rest, &value)) return false;
            } else {
                // The added space gives TokenEnd a character to read when nothing follows the
                // directive; the name then comes out empty and is refused.
                std::string macro = rest.substr(0, TokenEnd(rest + " ", 0));
                if (macro.empty() || !IdentifierStart(macro[0])) return Fail("#" + name + " needs a name");
                value = (macros_.count(macro) != 0) == (name == "ifdef");
            }
        }
        conditions.push_back({active && value, value, false, active, line_});
        return true;
    }
    if (name == "elif" || name == "else") {
        if (conditions.empty()) return Fail("#" + name + " without #if");
        Condition& c = conditions.back();
        if (c.elseSeen) return Fail("#" + name + " after #else");
        bool value = !c.taken;
        // An #elif is evaluated only if it could still be chosen. After "#if 1", taken is true,
        // and neither a following #elif nor the #else is kept.
        if (name == "elif" && c.outerActive && !c.taken && !Evaluate(rest, &value)) return false;
        c.elseSeen = name == "else";
        c.active = c.outerActive && !c.taken && value;
        // Taken stays true once set, which is what limits a group to one kept branch.
        c.taken = c.taken || c.active;
        return true;
    }
    if (name == "endif") {
        if (conditions.empty()) return Fail("#endif without #if");
        conditions.pop_back();
        return true;
    }
    if (!active) return true;  // what a skipped branch holds is never read
    if (name == "define") return DefineFrom(rest);
    if (name == "undef") {
        // Removing a name that was never defined does nothing and is no error.
        macros_.erase(rest.substr(0, TokenEnd(rest + " ", 0)));
        return true;
    }
    if (name == "include") return Include(rest, depth);
    if (name == "error") return Fail("#error " + rest);
    if (name == "pragma") {
        // File_ is the path that Include compares with before it reads a file again.
        if (rest == "once") once_.insert(file_);
        return true;  // the others are the compiler's business, which is ours
    }
    // Accepted but ignored: messages go on naming the real file and line.
    if (name == "line") return true;
    return Fail("unknown directive #" + name);
}

bool Preprocessor::DefineFrom(const std::string& rest) {
    if (rest.empty() || !IdentifierStart(rest[0])) return Fail("#define needs a name");
    std::size_t end = TokenEnd(rest, 0);
    std::string name = rest.substr(0, end);
    Macro macro;
    // The bracket must touch the name. "#define A(x) x" takes a parameter, while "#define A (1)"
    // has none and the body "(1)".
    if (end < rest.size() && rest[end] == '(') {
        macro.function = true;
        std::size_t close = rest.find(')', end);
        if (close == std::string::npos) return Fail("the parameters of " + name + " never close");
        std::string list = rest.substr(end + 1, close - end - 1);
        std::size_t start = 0;
        // An empty list means no parameters. Otherwise the loop also looks at what follows the
        // last comma, so "a," fails on its empty second name.
        while (!Trimmed(list).empty() && start <= list.size()) {
            std::size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            std::string parameter = Trimmed(list.substr(start, comma - start));
            if (parameter.empty() || !IdentifierStart(parameter[0]) || TokenEnd(parameter, 0) != parameter.size()) {
                return Fail("a parameter of " + name + " is not a name");
            }
            macro.parameters.push_back(parameter);
            start = comma + 1;
        }
        end = close + 1;
    }
    macro.body = Trimmed(rest.substr(end));
    // A second definition of a name replaces the first without a message.
    macros_[name] = macro;
    return true;
}

bool Preprocessor::Include(const std::string& rest, int depth) {
    std::string named = rest;
    // An operand that is neither quoted nor in angle brackets may be a macro giving such a name,
    // so it is expanded and checked again below.
    if (named.empty() || (named[0] != '"' && named[0] != '<')) {
        Expanding disabled;
        if (!Expand(rest, disabled, 0, &named)) return false;
        named = Trimmed(named);
    }
    char close = !named.empty() && named[0] == '<' ? '>' : '"';
    // Quotes and angle brackets are resolved alike, from the including file's folder. An end of 1
    // means there is nothing between them.
    std::size_t end = named.size() > 1 ? named.find(close, 1) : std::string::npos;
    if (named.empty() || (named[0] != '"' && named[0] != '<') || end == std::string::npos || end == 1) {
        return Fail("#include needs a \"name\" or <name>");
    }
    std::string name = named.substr(1, end - 1);
    // Paths from the root or with a drive letter are refused, so the path is built from the
    // including file's folder.
    if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) {
        return Fail("#include " + name + ": an include is named from the including file's folder");
    }
    if (depth + 1 > kDeepestInclude) return Fail("#include " + name + ": includes nested deeper than 16");
    std::string path = Joined(FolderOf(file_), name);
    // Checked before the reader is called, so a file marked once is neither read nor counted
    // again.
    if (once_.count(path)) return true;
    std::optional<std::string> text = read_(path);
    if (!text) return Fail("#include " + name + ": cannot read " + path);
    return File(*text, path, depth + 1);
}

// The arguments of the call whose '(' is at text[open]; at is left past the ')'.
bool Arguments(const std::string& text, std::size_t open, std::vector<std::string>* arguments, std::size_t* at) {
    // Counts the brackets open within the current argument; square brackets and braces do not
    // shield a comma, as in C.
    int nesting = 0;
    std::string current;
    for (std::size_t i = open + 1; i < text.size();) {
        // Going by tokens keeps a comma or bracket inside a quoted literal from splitting the
        // argument.
        std::size_t end = TokenEnd(text, i);
        std::string token = text.substr(i, end - i);
        i = end;
        if (token == "(") ++nesting;
        // The bracket that arrives with nothing open ends the call. The last argument is always
        // stored, so "F()" gives one empty argument, which Expand turns into none when F has no
        // parameters.
        if (token == ")" && nesting-- == 0) {
            arguments->push_back(Trimmed(current));
            *at = i;
            return true;
        }
        if (token == "," && nesting == 0) {
            arguments->push_back(Trimmed(current));
            current.clear();
            continue;
        }
        current += token;
    }
    return false;
}

bool Preprocessor::Expand(const std::string& text, Expanding& disabled, int depth, std::string* out) {
    if (depth > kDeepestExpansion) return Fail("macros nested deeper than 64");
    // The output is cleared first, so it must not be the same string as the input.
    out->clear();
    const std::string_view view(text);
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = TokenEnd(text, i);
        std::string_view piece = view.substr(i, end - i);
        i = end;
        // A name on the disabled list is copied as it is: with "#define A A + 1", the text A
        // becomes "A + 1" and stops there.
        auto macro = IdentifierStart(piece[0]) && !Within(disabled, piece) ? macros_.find(piece) : macros_.end();
        if (macro == macros_.end()) {
            out->append(piece);
            continue;
        }
        const std::string token(piece);
        std::string expansion;
        if (macro->second.function) {
            // Spaces may stand between a macro's name and its bracket. If no bracket follows, i
            // has not moved, so those spaces are still copied.
            std::size_t open = i;
            while (open < text.size() && std::isspace(static_cast<unsigned char>(text[open]))) ++open;
            if (open >= text.size() || text[open] != '(') {
                *out += token;  // the name alone is no call
                continue;
            }
            std::vector<std::string> arguments;
            if (!Arguments(text, open, &arguments, &i)) return Fail("the call of " + token + " never closes on its line");
            if (macro->second.parameters.empty() && arguments.size() == 1 && arguments[0].empty()) arguments.clear();
            if (arguments.size() != macro->second.parameters.size()) {
                return Fail(token + " takes " + std::to_string(macro->second.parameters.size()) + " arguments");
            }
            if (!ExpandCall(macro->second, macro->first, arguments, disabled, depth, &expansion)) return false;
        } else {
            // The name is disabled only while its own body is expanded; further along the line it
            // can be expanded again.
            disabled.push_back(macro->first);
            bool expanded = Expand(macro->second.body, disabled, depth + 1, &expansion);
            disabled.pop_back();
            if (!expanded) return false;
        }
        *out += expansion;
        // Text copied up through three levels is counted three times, which bounds the work even
        // where the final text would stay small.
        expansionWork_ += expansion.size();
        if (expansionWork_ > kMostExpansionWork) return Fail("macros expand past 16 MiB");
        if (!Grew(out->size())) return false;
    }
    return true;
}

// The body with its parameters replaced (# makes a literal, ## joins raw tokens), then rescanned
// with the macro itself left alone.
bool Preprocessor::ExpandCall(const Macro& macro, const std::string& name, const std::vector<std::string>& arguments,
                              Expanding& disabled, int depth, std::string* out) {
    // The index of a parameter by its name, or -1 when the token is not one.
    auto parameter = [&](const std::string& token) {
        for (std::size_t p = 0; p < macro.parameters.size(); ++p) {
            if (macro.parameters[p] == token) return static_cast<int>(p);
        }
        return -1;
    };
    const std::string& body = macro.body;
    std::string substituted;
    bool pasting = false;  // the last token written was a ## operand
    for (std::size_t i = 0; i < body.size();) {
        std::size_t end = TokenEnd(body, i);
        std::string token = body.substr(i, end - i);
        i = end;
        std::size_t next = i;
        while (next < body.size() && std::isspace(static_cast<unsigned char>(body[next]))) ++next;
        // Whether the token is the left side of a ##, which decides below if an argument goes in
        // raw.
        bool pasteFollows = body.compare(next, 2, "##") == 0;
        // With the arguments fog and Color, "a ## b" becomes "fogColor"; the rescan at the end
        // then reads it as one name, which may itself be a macro.
        if (token == "#" && i < body.size() && body[i] == '#') {  // ##: drop the spaces around it
            ++i;
            while (!substituted.empty() && std::isspace(static_cast<unsigned char>(substituted.back()))) substituted.pop_back();
            while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
            pasting = true;
            continue;
        }
        // # makes a literal only before a parameter; elsewhere it is copied. The argument is used
        // as written, unexpanded, with quotes and backslashes escaped so that the literal stays
        // whole.
        if (token == "#" && parameter(body.substr(next, TokenEnd(body + " ", next) - next)) >= 0) {
            std::size_t nameEnd = TokenEnd(body, next);
            std::string raw = arguments[static_cast<std::size_t>(parameter(body.substr(next, nameEnd - next)))];
            std::string literal = "\"";
            for (char c : raw) literal += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
            substituted += literal + "\"";
            i = nameEnd;
            pasting = false;
            continue;
        }
        int p = IdentifierStart(token[0]) ? parameter(token) : -1;
        if (p < 0) {
            substituted += token;
        } else if (pasting || pasteFollows) {
            substituted += arguments[static_cast<std::size_t>(p)];
        } else {
            std::string expanded;
            // Expanded before the macro itself is disabled, so in F(F(1)) the inner call is
            // expanded too.
            if (!Expand(arguments[static_cast<std::size_t>(p)], disabled, depth + 1, &expanded)) return false;
            substituted += expanded;
        }
        if (!Grew(substituted.size())) return false;
        if (!std::isspace(static_cast<unsigned char>(token[0]))) pasting = false;
    }
    // The name must be off again before returning, on failure as on success, so the result is kept
    // until after the pop.
    disabled.push_back(name);
    bool expanded = Expand(substituted, disabled, depth + 1, out);
    disabled.pop_back();
    return expanded;
}

// #if's arithmetic: C's operators over 64-bit integers.
class Expression {
public:
    explicit Expression(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

    bool Value(std::int64_t* value, std::string* error) {
        *value = Conditional();
        // Tokens left over mean the text was not one expression: "1 2" stops after the 1 and fails
        // on the 2.
        if (error_.empty() && at_ != tokens_.size()) error_ = "unexpected " + tokens_[at_];
        *error = error_;
        return error_.empty();
    }

private:
    std::string Peek() const { return at_ < tokens_.size() ? tokens_[at_] : std::string(); }
    bool Take(const std::string& op) {
        if (Peek() != op) return false;
        ++at_;
        return true;
    }
    std::int64_t Conditional() {
        std::int64_t condition = Binary(1);
        if (!Take("?")) return condition;
        // Both arms are parsed whatever the condition, since at_ has to move past them.
        std::int64_t a = Conditional();
        if (!Take(":")) error_ = error_.empty() ? "? without :" : error_;
        std::int64_t b = Conditional();
        return condition ? a : b;
    }
    static int Precedence(const std::string& op) {
        static const std::map<std::string, int> levels = {
            {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4},  {"&", 5},  {"==", 6}, {"!=", 6}, {"<", 7},  {">", 7},
            {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9},  {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10}};
        auto level = levels.find(op);
        return level == levels.end() ? -1 : level->second;
    }
    // Reads operators that bind at least as tightly as "least". In "1 + 2 * 3" the right side of +
    // is read at level 10 and takes 2 * 3, giving 7; in "8 - 3 - 2" it takes only the 3, so the
    // result is 3.
    std::int64_t Binary(int least) {
        std::int64_t left = Unary();
        for (;;) {
            std::string op = Peek();
            int level = Precedence(op);
            if (level < least) return left;  // not an operator (-1), or one binding less
            ++at_;
            std::int64_t right = Binary(level + 1);
            left = Apply(op, left, right);
        }
    }
    std::int64_t Apply(const std::string& op, std::int64_t a, std::int64_t b) {
        // Adding, subtracting, multiplying and shifting left are done unsigned, where overflow
        // wraps; signed overflow is undefined in C++.
        auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
        if ((op == "/" || op == "%") && b == 0) {
            if (error_.empty()) error_ = "division by zero";
            // The 0 only lets parsing finish; Value reports the error.
            return 0;
        }
        if (op == "||") return a || b;
        if (op == "&&") return a && b;
        if (op == "|") return a | b;
        if (op == "^") return a ^ b;
        if (op == "&") return a & b;
        if (op == "==") return a == b;
        if (op == "!=") return a != b;
        if (op == "<") return a < b;
        if (op == ">") return a > b;
        if (op == "<=") return a <= b;
        if (op == ">=") return a >= b;
        // The shift count is held to 0 to 63, as a larger one is undefined.
        if (op == "<<") return static_cast<std::int64_t>(ua << (ub & 63));
        if (op == ">>") return a >> (ub & 63);
        if (op == "+") return static_cast<std::int64_t>(ua + ub);
        if (op == "-") return static_cast<std::int64_t>(ua - ub);
        if (op == "*") return static_cast<std::int64_t>(ua * ub);
        // The one quotient that does not fit in 64 bits; dividing would be undefined, so the
        // wrapped result is given.
        if (a == INT64_MIN && b == -1) return op == "/" ? a : 0;
        return op == "/" ? a / b : a % b;
    }
    std::int64_t Unary() {
        if (Take("+")) return Unary();
        if (Take("-")) return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(Unary()));
        if (Take("!")) return !Unary();
        if (Take("~")) return ~Unary();
        if (Take("(")) {
            std::int64_t value = Conditional();
            if (!Take(")") && error_.empty()) error_ = "( without )";
            return value;
        }
        std::string token = Peek();
        if (token.empty()) {
            if (error_.empty()) error_ = "an expression ends early";
            return 0;
        }
        ++at_;
        if (IdentifierStart(token[0])) return 0;  // a name no macro gave a value
        // A character counts as its code, 'A' as 65, and empty quotes as 0.
        if (token[0] == '\'') return token.size() > 2 ? static_cast<unsigned char>(token[1]) : 0;
        if (!std::isdigit(static_cast<unsigned char>(token[0]))) {
            if (error_.empty()) error_ = "unexpected " + token;
            return 0;
        }
        // Suffixes are cut off: "10UL" is read as "10".
        std::size_t digits = token.find_first_of("uUlL");
        std::string number = token.substr(0, digits);
        // "0x1F" is read in base 16 as 31, "017" in base 8 as 15, and a single "0" in base 10.
        int base = number.size() > 1 && number[0] == '0' ? ((number[1] == 'x' || number[1] == 'X') ? 16 : 8) : 10;
        std::uint64_t value = 0;
        for (std::size_t i = base == 16 ? 2 : 0; i < number.size(); ++i) {
            int digit = std::isdigit(static_cast<unsigned char>(number[i])) ? number[i] - '0'
                        : std::isxdigit(static_cast<unsigned char>(number[i])) ? std::tolower(number[i]) - 'a' + 10
                                                                                : 99;
            // Characters that are no digit count as 99, so "1.5" fails at its dot and "08" at its
            // 8.
            if (digit >= base) {
                if (error_.empty()) error_ = "not a whole number: " + token;
                return 0;
            }
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        }
        return static_cast<std::int64_t>(value);
    }

    std::vector<std::string> tokens_;
    std::size_t at_ = 0;
    std::string error_;
};

bool Preprocessor::Evaluate(const std::string& expression, bool* value) {
    // `defined` is read before any macro is expanded.
    std::string resolved;
    // A macro's name after defined would otherwise be replaced by its value before it could be
    // looked up. With FOG defined, "defined(FOG) && 1" becomes " 1  && 1".
    for (std::size_t i = 0; i < expression.size();) {
        std::size_t end = TokenEnd(expression, i);
        std::string token = expression.substr(i, end - i);
        i = end;
        if (token != "defined") {
            resolved += token;
            continue;
        }
        while (i < expression.size() && std::isspace(static_cast<unsigned char>(expression[i]))) ++i;
        bool parenthesised = i < expression.size() && expression[i] == '(';
        if (parenthesised) ++i;
        while (i < expression.size() && std::isspace(static_cast<unsigned char>(expression[i]))) ++i;
        std::size_t nameEnd = i < expression.size() ? TokenEnd(expression, i) : i;
        std::string name = expression.substr(i, nameEnd - i);
        if (name.empty() || !IdentifierStart(name[0])) return Fail("defined needs a name");
        i = nameEnd;
        if (parenthesised) {
            while (i < expression.size() && std::isspace(static_cast<unsigned char>(expression[i]))) ++i;
            if (i >= expression.size() || expression[i] != ')') return Fail("defined( without )");
            ++i;
        }
        resolved += macros_.count(name) ? " 1 " : " 0 ";
    }
    Expanding disabled;
    std::string expanded;
    if (!Expand(resolved, disabled, 0, &expanded)) return false;
    std::vector<std::string> tokens;
    static const char* const kPairs[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>"};
    for (std::size_t i = 0; i < expanded.size();) {
        std::size_t end = TokenEnd(expanded, i);
        // TokenEnd gives operators one character at a time, so the two-character ones are joined
        // here for Expression to find in its table.
        for (const char* pair : kPairs) {
            if (expanded.compare(i, 2, pair) == 0) end = i + 2;
        }
        if (!std::isspace(static_cast<unsigned char>(expanded[i]))) tokens.push_back(expanded.substr(i, end - i));
        i = end;
    }
    if (tokens.empty()) return Fail("#if needs an expression");
    std::int64_t number = 0;
    std::string error;
    if (!Expression(std::move(tokens)).Value(&number, &error)) return Fail("#if: " + error);
    *value = number != 0;
    return true;
}

}  // namespace

PreprocessedEffect PreprocessEffect(const std::string& text, const std::string& file, const EffectFileReader& read,
                                    const std::vector<std::pair<std::string, std::string>>& defines) {
    Preprocessor preprocessor(read);
    // Set before the text is read, so its first #if can already test them; a #define in the text
    // replaces one of the same name.
    for (const auto& [name, value] : defines) preprocessor.Define(name, value);
    bool ok = preprocessor.File(text, file, 0);
    PreprocessedEffect result = std::move(preprocessor.result);
    result.ok = ok;
    // A failed run hands back the error without the text gathered up to that point.
    if (!ok) {
        result.text.clear();
        result.lines.clear();
    }
    return result;
}

}  // namespace quillon::platform::gfxutil
