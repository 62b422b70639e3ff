// The effect preprocessor: what a kept line becomes, where each came from, and the errors that
// name their file and line.
#include <gtest/gtest.h>

#include <map>

#include "platform/gfxutil/effect_preprocessor.h"

namespace {

using namespace quillon::platform::gfxutil;

// Files by path, read through the reader the preprocessor is given.
struct Files {
    std::map<std::string, std::string> byPath;
    // The returned reader keeps a pointer to this Files, so the object must outlive it.
    // Preprocessed meets that by using the reader within one call, during which even its default
    // argument is still alive.
    EffectFileReader Reader() const {
        return [this](const std::string& path) -> std::optional<std::string> {
            auto file = byPath.find(path);
            // No value stands for a file that cannot be read, which the preprocessor turns into
            // its "cannot read" error at the #include line.
            if (file == byPath.end()) return std::nullopt;
            return file->second;
        };
    }
};

// The text is named fx/main.fx, so quoted includes resolve from fx/ and errors in the text itself
// start with that name.
PreprocessedEffect Preprocessed(const std::string& text, const Files& files = {}) {
    return PreprocessEffect(text, "fx/main.fx", files.Reader(), {{"PREDEFINED", "7"}});
}

TEST(EffectPreprocessor, KeptLinesComeOutExpanded) {
    struct Case {
        const char* what;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain text", "float4 c;", "float4 c;\n"},
        {"comments and continuations", "float a; // gone\nfloat /* in\nline */ b = \\\n 2;", "float a; \nfloat   b =  2;\n"},
        {"object-like", "#define N 4\nfloat a[N];", "float a[4];\n"},
        {"predefined", "int p = PREDEFINED;", "int p = 7;\n"},
        {"function-like with nesting", "#define MUL(a, b) ((a) * (b))\nx = MUL(MUL(1, 2), f(3, 4));", "x = ((((1) * (2))) * (f(3, 4)));\n"},
        {"a name alone is no call", "#define F(x) x\nint F;", "int F;\n"},
        {"stringising and pasting", "#define S(x) #x\n#define J(a, b) a ## b\nS(a \"q\") J(tex, 0)", "\"a \\\"q\\\"\" tex0\n"},
        {"no endless self-reference", "#define X X + 1\nint y = X;", "int y = X + 1;\n"},
        {"undefined again", "#define A 1\n#undef A\nA", "A\n"},
        {"strings are left alone", "#define A 1\nstring s = \"A // not a comment\";", "string s = \"A // not a comment\";\n"},
        {"if, elif, else", "#define V 2\n#if V == 1\none\n#elif V == 2 && defined(V)\ntwo\n#else\nother\n#endif",
         "two\n"},
        {"ifdef and nesting", "#ifdef NOPE\n#if 1/0\n#endif\nno\n#else\n#ifndef NOPE\nyes\n#endif\n#endif", "yes\n"},
        {"arithmetic", "#if (1 << 4) + 0x10 - 010 == 24 && -3 / 2 == -1 && (5 > 2 ? 1 : 0) && !0 && ~0 == -1\nok\n#endif",
         "ok\n"},
        {"an unknown name counts as 0", "#if UNKNOWN\nno\n#else\nyes\n#endif", "yes\n"},
        {"pragmas go", "#pragma pack_matrix(row_major)\nfloat a;", "float a;\n"},
    };
    for (const Case& c : cases) {
        PreprocessedEffect result = Preprocessed(c.in);
        EXPECT_TRUE(result.ok) << c.what << ": " << result.error;
        EXPECT_EQ(result.text, c.out) << c.what;
    }
}

TEST(EffectPreprocessor, IncludesAreReadFromTheIncludingFilesFolderAndKeepTheirLines) {
    Files files;
    files.byPath["fx/common/light.fxh"] = "#pragma once\n#include \"..\\\\shared.fxh\"\nfloat4 light;\n";
    files.byPath["fx/shared.fxh"] = "\n\nfloat shared;\n";
    PreprocessedEffect result = Preprocessed("#include \"common/light.fxh\"\n#include <common/light.fxh>\nfloat mine;", files);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.text, "float shared;\nfloat4 light;\nfloat mine;\n");
    ASSERT_EQ(result.lines.size(), 3u);
    EXPECT_EQ(result.lines[0].file, "fx/shared.fxh");
    EXPECT_EQ(result.lines[0].line, 3);
    EXPECT_EQ(result.lines[1].file, "fx/common/light.fxh");
    EXPECT_EQ(result.lines[1].line, 3);
    EXPECT_EQ(result.lines[2].file, "fx/main.fx");
    EXPECT_EQ(result.lines[2].line, 3);
}

TEST(EffectPreprocessor, BadInputFailsWithItsFileAndLine) {
    Files files;
    files.byPath["fx/self.fxh"] = "#include \"self.fxh\"\n";
    files.byPath["fx/broken.fxh"] = "ok\n\n#if 1\n";
    // One character past the limit, the smallest text that must be refused for its size.
    std::string huge(kLargestEffectText + 1, 'x');
    struct Case {
        const char* what;
        std::string in;
        const char* error;
    };
    const Case cases[] = {
        {"unknown directive", "a\n#frobnicate", "fx/main.fx(2): error: unknown directive #frobnicate"},
        {"#error", "#error stop here", "fx/main.fx(1): error: #error stop here"},
        {"open #if in an include", "#include \"broken.fxh\"", "fx/broken.fxh(3): error: #if without #endif"},
        {"#endif alone", "\n#endif", "fx/main.fx(2): error: #endif without #if"},
        {"#else twice", "#if 1\n#else\n#else\n#endif", "fx/main.fx(3): error: #else after #else"},
        {"a missing include", "#include \"none.fxh\"", "fx/main.fx(1): error: #include none.fxh: cannot read fx/none.fxh"},
        {"a self-include", "#include \"self.fxh\"", "fx/self.fxh(1): error: #include self.fxh: includes nested deeper than 16"},
        {"an absolute include", "#include \"/etc/passwd\"", "fx/main.fx(1): error: #include /etc/passwd: an include is named from the including file's folder"},
        {"a comment that never ends", "a\n/* b", "fx/main.fx(2): error: a comment that never ends"},
        {"division by zero", "#if 1 % 0\n#endif", "fx/main.fx(1): error: #if: division by zero"},
        {"an unclosed call", "#define F(x) x\nF(1", "fx/main.fx(2): error: the call of F never closes on its line"},
        {"a wrong argument count", "#define F(x, y) x\nF(1)", "fx/main.fx(2): error: F takes 2 arguments"},
        {"an expansion that doubles", "#define A x x\n#define B A A\n#define C B B\n#define D C C\n#define E D D\n#define F E E\n"
                                      "#define G F F\n#define H G G\n#define I H H\n#define J I I\n#define K J J\n#define L K K\n"
                                      "#define M L L\n#define N M M\n#define O N N\n#define P O O\n#define Q P P\n#define R Q Q\n"
                                      "#define S R R\n#define T S S\n#define U T T\n#define V U U\nV",
         "fx/main.fx(23): error: macros expand past 16 MiB"},
        {"a huge file", huge, "fx/main.fx(1): error: the effect and its includes are larger than 4 MiB"},
    };
    for (const Case& c : cases) {
        PreprocessedEffect result = Preprocessed(c.in, files);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        // A failed run hands back no partial text that a caller could go on to compile.
        EXPECT_TRUE(result.text.empty()) << c.what;
    }
}

}  // namespace
