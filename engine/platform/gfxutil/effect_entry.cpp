/*
 * Makes a copy of a shader function in which the arguments of a compile statement have become
 * constants. EntryWithArguments finds the function's definition in the text, matches the arguments
 * to its parameters, and appends a renamed copy whose body begins with those constants. The
 * helpers find closing brackets, split lists at their outer commas and turn an offset into a line
 * index, so that the copy's lines can be reported as the original's.
 */
#include "effect_entry.h"

#include <algorithm>
#include <cctype>

#include "plain_text.h"

namespace quillon::platform::gfxutil {
namespace {

bool IdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The index just past the bracket that closes the one at `open`, or npos.
std::size_t Closing(const std::string& text, std::size_t open, char opening, char closing) {
    // The text at "open" must be the opening bracket itself: the count goes to 1 there and the
    // match is where it returns to 0.
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == opening) ++depth;
        if (text[i] == closing && --depth == 0) return i + 1;
    }
    return std::string::npos;
}

// Splits at the commas outside brackets.
std::vector<std::string> TopLevelParts(const std::string& text) {
    std::vector<std::string> parts;
    int depth = 0;
    std::string part;
    for (char c : text) {
        // Brackets shield their commas: "1, float2(2, 3)" gives "1" and "float2(2, 3)".
        if (c == '(' || c == '{' || c == '[') ++depth;
        if (c == ')' || c == '}' || c == ']') --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(Trimmed(part));
            part.clear();
        } else {
            part += c;
        }
    }
    // Empty text gives no parts, so "VS()" passes no arguments; after a comma, an empty last part
    // still counts.
    if (!Trimmed(part).empty() || !parts.empty()) parts.push_back(Trimmed(part));
    return parts;
}

std::size_t LineOf(const std::string& text, std::size_t at) {
    return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

}  // namespace

bool EntryWithArguments(std::string* code, std::vector<SourceLine>* lines, const std::string& entry,
                        const std::string& arguments, std::string* entryName, std::string* error) {
    const std::string& text = *code;
    // The definition: the name, its parameters, an optional ": SEMANTIC", then a body.
    std::size_t name = std::string::npos, open = 0, close = 0, body = 0, end = 0;
    for (std::size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1)) {
        // Whole names only: VS must not match inside VSMain or MyVS.
        if ((at > 0 && IdentifierChar(text[at - 1])) || (at + entry.size() < text.size() && IdentifierChar(text[at + entry.size()]))) continue;
        open = text.find_first_not_of(" \t\r\n", at + entry.size());
        if (open == std::string::npos || text[open] != '(') continue;
        close = Closing(text, open, '(', ')');
        if (close == std::string::npos) continue;
        // A prototype reaches its semicolon before a brace and is passed over.
        body = text.find_first_of("{;", close);
        if (body == std::string::npos || text[body] != '{') continue;
        end = Closing(text, body, '{', '}');
        if (end == std::string::npos) continue;
        name = at;
        break;
    }
    if (name == std::string::npos) {
        *error = "no function " + entry + " for compile to call";
        return false;
    }
    // The definition starts after the previous ";" or "}", which brings the return type along into
    // the copy.
    std::size_t start = text.find_last_of(";}", name);
    start = start == std::string::npos ? 0 : start + 1;

    // "close" is one past the bracket, hence the 2 taken off to leave just what is between.
    std::vector<std::string> parameters = TopLevelParts(text.substr(open + 1, close - open - 2));
    std::vector<std::string> values = TopLevelParts(arguments);
    // Arguments go to the parameters marked uniform, or, with none marked, to those without a
    // semantic, in order.
    bool anyUniform = std::any_of(parameters.begin(), parameters.end(), [](const std::string& p) { return p.rfind("uniform", 0) == 0; });
    std::vector<std::string> kept;
    std::string constants;
    std::size_t next = 0;
    for (const std::string& parameter : parameters) {
        bool takes = anyUniform ? parameter.rfind("uniform", 0) == 0 : parameter.find(':') == std::string::npos;
        // Once the arguments run out, the remaining parameters stay in the copy's signature.
        if (!takes || next >= values.size()) {
            kept.push_back(parameter);
            continue;
        }
        // "uniform int n = 4" given the argument 2 is cut down to "int n" and becomes "const int n
        // = 2;".
        std::string declaration = Trimmed(parameter.substr(0, parameter.find(':')));
        if (declaration.rfind("uniform", 0) == 0) declaration = Trimmed(declaration.substr(7));
        std::size_t equals = declaration.find('=');  // a default the argument replaces
        if (equals != std::string::npos) declaration = Trimmed(declaration.substr(0, equals));
        constants += "    const " + declaration + " = " + values[next++] + ";\n";
    }
    // Surplus arguments are an error, found before *code is touched.
    if (next < values.size()) {
        *error = entry + " takes " + std::to_string(next) + " argument(s) from compile, not " + std::to_string(values.size());
        return false;
    }
    *entryName = "quillonEntry_" + entry;
    std::string copy = text.substr(start, name - start) + *entryName + "(";
    for (std::size_t i = 0; i < kept.size(); ++i) copy += (i ? ", " : "") + kept[i];
    // From "close" through the brace carries the return semantic over. The constants come next,
    // ahead of the old body, so its statements see them under the parameters' names.
    copy += ")" + text.substr(close, body + 1 - close) + "\n" + constants + text.substr(body + 1, end - body - 2) + "}\n";
    // The copy's lines are told as the original's first line.
    SourceLine where = lines->empty() ? SourceLine{} : (*lines)[std::min(LineOf(text, name), lines->size() - 1)];
    if (!code->empty() && code->back() != '\n') *code += "\n";
    *code += copy;
    std::size_t added = static_cast<std::size_t>(std::count(copy.begin(), copy.end(), '\n'));
    lines->insert(lines->end(), added + 1, where);
    return true;
}

}  // namespace quillon::platform::gfxutil
