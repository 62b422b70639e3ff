// The preprocessor effect files go through before they are parsed: comments and line
// continuations, #define (with and without arguments, # and ##), #undef, #if, #ifdef, #ifndef,
// #elif, #else and #endif over integer expressions with `defined`, #include "name" or <name>
// read relative to the including file, #pragma once and #error. Other pragmas and #line are
// dropped. Effect files come from outside: the nesting of includes, the size of the text and
// of any expansion are bounded, and every failure names its file and line.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon::platform::gfxutil {

constexpr int kDeepestInclude = 16;
constexpr std::size_t kLargestEffectText = 4u << 20;  // what the preprocessor reads or writes in all

// Where an output line came from.
struct SourceLine {
    std::string file;
    int line = 0;
};

struct PreprocessedEffect {
    bool ok = false;
    std::string text;               // one line per kept input line, '\n' after each
    std::vector<SourceLine> lines;  // where each line of text came from
    std::string error;              // "file(line): error: what" when not ok
};

// Where the token at i of effect text ends: an identifier, a number, a quoted literal, a run of
// spaces, or any other single character. The parser cuts text as the preprocessor does.
std::size_t EffectTokenEnd(const std::string& text, std::size_t i);

// The bytes of the file at the path, or nothing when it cannot be read.
using EffectFileReader = std::function<std::optional<std::string>(const std::string& path)>;

// Preprocesses the text of the named file. Included names are joined to the including file's
// folder ('\' read as '/'); defines are predefined object-like macros (name, value).
PreprocessedEffect PreprocessEffect(const std::string& text, const std::string& file, const EffectFileReader& read,
                                    const std::vector<std::pair<std::string, std::string>>& defines = {});

}  // namespace quillon::platform::gfxutil
