/*
 * Turns the text of a vertex (1.0, 1.1, 2.0) or pixel (1.0 to 1.4, 2.0) assembly shader into a
 * GLSL main with its sampler uniforms. The text becomes a list of instructions, the def lines are
 * gathered, then each instruction is parsed and emitted as GLSL. Emitting also records which
 * registers, inputs and samplers were touched, and the declarations are built from those records,
 * so they come after the body. The first error is kept with its line, ends the work and replaces
 * the whole result. Names such as qDiffuse, vsFloat and aPosition are used but not declared in the
 * text made here.
 */
#include "shader_assembler.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "plain_text.h"

namespace quillon::platform::gfxutil {
namespace {

namespace gfx = platform::gfx;

// Counted in bytes: a source of exactly 1048576 bytes is still taken, one byte more is refused
// before any parsing.
constexpr std::size_t kLongestSource = 1 << 20;
// Checked after each instruction is stored, so 4096 pass and the 4097th ends the read. dcl and def
// lines count too, the version line does not.
constexpr int kMostInstructions = 4096;

// Splits on the separator outside square brackets and trims each part. With a comma, "r0, c[a0.x +
// 1]" gives "r0" and "c[a0.x + 1]".
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    int depth = 0;
    for (char c : text) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == separator && depth == 0) {
            parts.push_back(Trimmed(part));
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part is pushed even when empty, so the result has at least one element and callers
    // may take parts[0] unchecked. A trailing comma thus yields an empty operand, which
    // ParseRegister refuses.
    parts.push_back(Trimmed(part));
    return parts;
}

// Writes a number as a GLSL float literal. Nine significant digits are enough to bring a 32-bit
// float back unchanged.
std::string Float(double v) {
    std::ostringstream out;
    out.precision(9);
    out << v;
    std::string s = out.str();
    // A plain "2" would be an int in GLSL and would not mix with vec4 arithmetic, so it becomes
    // "2.0". Text with a point or an exponent is left alone; the 'n' in the set catches "inf" and
    // "nan", which the next line handles.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    // GLSL has no literal for infinity or NaN, so these become zero.
    if (s == "inf" || s == "-inf" || s == "nan" || s == "-nan") s = "0.0";
    return s;
}

// A register as written: its kind (r, v, c, t, s, a, oPos, oD, oT, oFog, oPts, oC, oDepth, i, b),
// its number, and a relative address (c[a0.x + n]).
struct Register {
    // Held in lower case once parsed, so oPos is "opos" and oD is "od"; later comparisons rely on
    // that.
    std::string kind;
    int number = 0;
    // When set, number is the offset n added to the address component rather than a register index
    // of its own.
    bool relative = false;
    char relativeComponent = 'x';
};

// One parsed operand. The modifier flags are independent and may be combined; Value decides the
// order in which they apply.
struct Source {
    Register reg;
    std::string swizzle = "xyzw";  // four letters
    // Kept apart from the swizzle because a default "xyzw" and a written .xyzw look the same, yet
    // Scalar treats them differently.
    bool explicitSwizzle = false;
    bool negate = false, complement = false, bias = false, signedScale = false, times2 = false, divideZ = false,
         divideW = false, absolute = false;
};

// Where a result goes. The mask is a non-empty run of distinct letters from xyzw in that order,
// which ParseDestination enforces.
struct Destination {
    Register reg;
    std::string mask = "xyzw";
};

// One source line after the text pass: the bare operation, its result modifiers, and the operands
// still as text. Operands are parsed later, when the operation tells what each one must be.
struct Instruction {
    int line = 0;
    // Set by a leading '+': the instruction belongs to the same group as the one before it.
    bool coissue = false;
    std::string op;
    bool saturate = false;
    // Product of the _x and _d modifiers: _x4 gives 4, _d2 gives 0.5.
    double scale = 1;
    // For dcl and def the first entry is the opcode text itself, so their register stands at index
    // 1 instead of 0.
    std::vector<std::string> operands;
};

// Holds the state of a single translation. The register sets, block depth and error build up as
// instructions are emitted and are not reset, so an object serves one Run.
class Assembler {
public:
    explicit Assembler(const std::string& text) : text_(text) {}

    // Runs the passes in order: read the lines, collect the constants, emit the body, then check
    // for errors and open blocks before putting the text together.
    AssembledShader Run() {
        AssembledShader result;
        if (text_.size() > kLongestSource) return Fail(result, 0, "the source is larger than 1 MB");
        std::vector<Instruction> code;
        if (!Read(&code, &result)) return result;
        // Constants defined anywhere hold for the whole shader.
        for (const Instruction& in : code) {
            // This must finish before the body is emitted, because a read of c3 becomes def3 or a
            // uniform element depending on whether c3 is already in defined_.
            if (in.op == "def" && error_.empty()) Define(in);
        }
        std::string body;
        for (std::size_t i = 0; i < code.size() && error_.empty();) {
            // Co-issued instructions read their sources before any of them writes.
            std::size_t end = i + 1;
            while (end < code.size() && code[end].coissue) ++end;
            // Results go into fresh temporaries in computes, and the register assignments into
            // writes. For "mul r0.rgb, r0, r1" paired with "+mov r0.a, r0.b", q0 and q1 are both
            // computed from the old r0, then r0.xyz = q0.xyz and r0.w = q1.w. Appending each
            // assignment straight after its own computation would let the second instruction see
            // the new blue.
            std::string computes, writes;
            for (std::size_t k = i; k < end && error_.empty(); ++k) Emit(code[k], static_cast<int>(k), &computes, &writes);
            body += computes + writes;
            i = end;
        }
        if (!error_.empty()) return Fail(result, errorLine_, error_);
        // A block left open has no line of its own to blame, so the last line read is reported.
        if (depth_ != 0) return Fail(result, lastLine_, "a block is not closed");
        if (PixelOne()) temps_.insert(0);  // its colour is r0, written or not
        // Locals and Closing list what the body touched, so they can be called only once the loop
        // above has finished.
        result.glsl = Declarations() + "void main() {\n" + Locals() + body + Closing() + "}\n";
        result.pixel = pixel_;
        result.major = major_;
        result.minor = minor_;
        result.ok = true;
        return result;
    }

private:
    AssembledShader Fail(AssembledShader& result, int line, const std::string& what) {
        result = AssembledShader();
        result.error = "line " + std::to_string(line) + ": " + what;
        return result;
    }
    // Keeps the first error and ignores later ones, since those may only follow from it. It
    // returns false so that a parser can report and leave in one statement.
    bool Error(int line, const std::string& what) {
        if (error_.empty()) {
            error_ = what;
            errorLine_ = line;
        }
        return false;
    }

    // Lines into instructions; the version first.
    bool Read(std::vector<Instruction>* code, AssembledShader* result) {
        // A working copy, because comments are blanked in place and text_ is const.
        std::string text = text_;
        // Block comments become spaces, keeping the lines.
        for (std::size_t at = text.find("/*"); at != std::string::npos; at = text.find("/*", at)) {
            std::size_t end = text.find("*/", at + 2);
            end = end == std::string::npos ? text.size() : end + 2;
            for (std::size_t i = at; i < end; ++i) {
                if (text[i] != '\n') text[i] = ' ';
            }
        }
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        bool versioned = false;
        while (std::getline(lines, line)) {
            ++number;
            lastLine_ = number;
            // Both comment marks cut the line at their first appearance; whichever comes earlier
            // decides what is left.
            for (const char* comment : {";", "//"}) {
                std::size_t at = line.find(comment);
                if (at != std::string::npos) line.erase(at);
            }
            line = Trimmed(line);
            if (line.empty()) continue;
            for (char c : line) {
                // Fail returns the result object, so the comma expression discards that and hands
                // false to the caller.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return Fail(*result, number, "a control character"), false;
            }
            // The first line with any content has to be the version. It sets pixel_, major_ and
            // minor_, which register limits and instruction forms depend on.
            if (!versioned) {
                if (!Version(Lower(line))) return Fail(*result, number, "expected a version (vs.1.1, vs_2_0, ps.1.1 to ps.1.4, ps_2_0), not " + line), false;
                versioned = true;
                continue;
            }
            Instruction in;
            in.line = number;
            // The sign is taken off before the opcode is cut out, so "+mov" and "+ mov" read
            // alike.
            if (line[0] == '+') {
                in.coissue = true;
                line = Trimmed(line.substr(1));
            }
            std::size_t space = line.find_first_of(" \t");
            std::string op = Lower(line.substr(0, space));
            std::string rest = space == std::string::npos ? "" : Trimmed(line.substr(space));
            // "mul_x2_sat" splits into mul, x2 and sat: the first is the operation, the rest are
            // modifiers.
            std::vector<std::string> parts = Split(op, '_');
            in.op = parts[0];
            if (in.op == "dcl" || in.op == "def") {
                // The suffix of a dcl is a usage or texture kind, not a result modifier, so the
                // whole opcode is passed on for Declare to take apart.
                in.operands.push_back(op);  // dcl_position0 keeps its usage
            } else {
                for (std::size_t i = 1; i < parts.size(); ++i) {
                    const std::string& m = parts[i];
                    // Scale modifiers multiply together, and saturation is applied after them
                    // whatever the written order. _pp and _centroid are accepted and leave the
                    // output unchanged.
                    if (m == "sat") in.saturate = true;
                    else if (m == "x2") in.scale *= 2;
                    else if (m == "x4") in.scale *= 4;
                    else if (m == "x8") in.scale *= 8;
                    else if (m == "d2") in.scale /= 2;
                    else if (m == "d4") in.scale /= 4;
                    else if (m == "d8") in.scale /= 8;
                    else if (m == "pp" || m == "centroid") continue;
                    else return Fail(*result, number, "unknown modifier _" + m), false;
                }
            }
            if (!rest.empty()) {
                for (const std::string& operand : Split(rest, ',')) in.operands.push_back(operand);
            }
            code->push_back(in);
            if (code->size() > kMostInstructions) return Fail(*result, number, "more than 4096 instructions"), false;
        }
        if (!versioned) return Fail(*result, number, "no version"), false;
        return true;
    }

    // Sets the shader kind and version from a lower-case line. Dots become underscores first, so
    // "ps.1.4" and "ps_1_4" are both six characters with digits at positions 3 and 5.
    bool Version(const std::string& line) {
        std::string v = line;
        std::replace(v.begin(), v.end(), '.', '_');
        if (v.size() != 6 || v[2] != '_' || v[4] != '_' || !std::isdigit(static_cast<unsigned char>(v[3])) ||
            !std::isdigit(static_cast<unsigned char>(v[5]))) {
            return false;
        }
        major_ = v[3] - '0';
        minor_ = v[5] - '0';
        if (v.compare(0, 2, "vs") == 0) {
            pixel_ = false;
            return (major_ == 1 && minor_ <= 1) || (major_ == 2 && minor_ == 0);
        }
        if (v.compare(0, 2, "ps") == 0) {
            pixel_ = true;
            return (major_ == 1 && minor_ <= 4) || (major_ == 2 && minor_ == 0);
        }
        return false;
    }

    // Pixel shaders 1.0 to 1.4 differ from 2.0 throughout: their colour is r0, results are held to
    // a limited range, and texture instructions take the stage from their destination register.
    bool PixelOne() const { return pixel_ && major_ == 1; }

    // Fills kind and number from the written name in any letter case, and checks the number
    // against the version's register file. Bracketed and plain names take separate paths.
    bool ParseRegister(const std::string& written, Register* reg, int line) {
        std::string w = Lower(written);
        if (w.empty()) return Error(line, "a register is missing");
        // c[a0.x + n] and c[n + a0.x]
        std::size_t open = w.find('[');
        if (open != std::string::npos) {
            std::size_t close = w.find(']', open);
            // The bracket has to end the name; swizzles and masks are cut off by the callers
            // beforehand.
            if (close == std::string::npos || close + 1 != w.size()) return Error(line, "bad register " + written);
            reg->kind = w.substr(0, open);
            std::string inside = w.substr(open + 1, close - open - 1);
            // Inner spaces are removed, so "a0.x + 4" and "4+a0.x" split into the same two terms.
            inside.erase(std::remove(inside.begin(), inside.end(), ' '), inside.end());
            int offset = 0;
            bool address = false;
            for (const std::string& term : Split(inside, '+')) {
                if (term.rfind("a0", 0) == 0) {
                    address = true;
                    // A bare a0 means its x component; "a0.y" selects y.
                    reg->relativeComponent = term.size() == 4 && term[2] == '.' ? term[3] : 'x';
                    if (std::string("xyzw").find(reg->relativeComponent) == std::string::npos) return Error(line, "bad address " + term);
                } else if (!term.empty() && std::all_of(term.begin(), term.end(), ::isdigit) && term.size() < 6) {
                    // Plain terms add up: c[a0.x + 2 + 3] has offset 5. At most five digits per
                    // term are let through, which keeps atoi within the range of an int.
                    offset += std::atoi(term.c_str());
                } else {
                    return Error(line, "bad register " + written);
                }
            }
            if (reg->kind != "c") return Error(line, "only constants are read relatively");
            reg->number = offset;
            reg->relative = address;
            if (address && pixel_) return Error(line, "pixel shaders have no address register");
            return true;
        }
        // These outputs are single registers written without a number, so they are matched whole
        // and number stays 0.
        static const char* const named[] = {"opos", "ofog", "opts", "odepth"};
        for (const char* n : named) {
            if (w == n) {
                reg->kind = n;
                return true;
            }
        }
        std::size_t digits = w.find_first_of("0123456789");
        // Needs at least one letter before the digits and at most three digits, so atoi cannot
        // overflow.
        if (digits == std::string::npos || digits == 0 || w.size() - digits > 3) return Error(line, "bad register " + written);
        reg->kind = w.substr(0, digits);
        if (!std::all_of(w.begin() + static_cast<std::ptrdiff_t>(digits), w.end(), ::isdigit)) return Error(line, "bad register " + written);
        reg->number = std::atoi(w.c_str() + digits);
        // Counts, not highest numbers: "r" has 32, so r31 is the last one. The lines after the
        // lookup lower some of them for pixel shaders.
        static const std::map<std::string, int> limits = {{"r", 32}, {"v", 16}, {"c", 256}, {"t", 8}, {"s", 16}, {"a", 1},
                                                          {"od", 2}, {"ot", 8}, {"oc", 1}, {"i", 16}, {"b", 16}};
        auto limit = limits.find(reg->kind);
        if (limit == limits.end()) return Error(line, "unknown register " + written);
        int most = limit->second;
        if (reg->kind == "c" && pixel_) most = PixelOne() ? 8 : 32;
        // Version 1.4 has r0 to r5, the earlier pixel versions just r0 and r1.
        if (reg->kind == "r" && PixelOne()) most = major_ == 1 && minor_ == 4 ? 6 : 2;
        if (reg->kind == "v" && pixel_) most = 2;
        if (reg->number >= most) return Error(line, "no register " + written + " in this version");
        return true;
    }

    // Normalises a swizzle to four letters of xyzw, turning rgba into the same letters. An empty
    // return means failure, with the reason in error.
    static std::string FourLetters(std::string s, int line, std::string* error) {
        for (char& c : s) {
            switch (c) {
                case 'r': c = 'x'; break;
                case 'g': c = 'y'; break;
                case 'b': c = 'z'; break;
                case 'a': c = 'w'; break;
                default: break;
            }
            if (std::string("xyzw").find(c) == std::string::npos) {
                *error = "bad swizzle ." + s;
                return "";
            }
        }
        (void)line;
        // Checked before padding, so s.back() below has a letter to repeat.
        if (s.empty() || s.size() > 4) {
            *error = "bad swizzle";
            return "";
        }
        while (s.size() < 4) s += s.back();  // .xy reads .xyyy
        return s;
    }

    // Takes an operand apart from the outside in: leading minus, then "1-", then swizzle, then
    // underscore modifiers. What remains is the register name.
    bool ParseSource(const std::string& written, Source* src, int line) {
        std::string w = Trimmed(written);
        if (!w.empty() && w[0] == '-') {
            src->negate = true;
            w = Trimmed(w.substr(1));
        }
        if (w.size() > 2 && w[0] == '1' && w[1] == '-') {
            src->complement = true;
            w = Trimmed(w.substr(2));
        }
        // Swizzle after the last '.' outside brackets; modifiers after '_'.
        std::string swizzle;
        // The dot counts as a swizzle mark only after the closing bracket. In "c[a0.x + 4].xyz"
        // the last dot is past it and gives xyz; in "c[a0.x + 4]" the last dot belongs to the
        // address.
        std::size_t close = w.rfind(']');
        std::size_t dot = w.rfind('.');
        if (dot != std::string::npos && (close == std::string::npos || dot > close)) {
            swizzle = Lower(w.substr(dot + 1));
            w = w.substr(0, dot);
        }
        std::vector<std::string> parts = Split(w, '_');
        for (std::size_t i = 1; i < parts.size(); ++i) {
            std::string m = Lower(parts[i]);
            if (m == "bias") src->bias = true;
            else if (m == "bx2") src->signedScale = true;
            else if (m == "x2") src->times2 = true;
            else if (m == "dz" || m == "db") src->divideZ = true;
            else if (m == "dw" || m == "da") src->divideW = true;
            else if (m == "abs") src->absolute = true;
            else return Error(line, "unknown source modifier _" + m);
        }
        // A modifier may also follow the swizzle's register: r0_bx2.xyz is written r0.xyz_bx2 too.
        std::size_t under = swizzle.find('_');
        // This has to run before FourLetters, which would refuse the underscore and the letters
        // after it.
        if (under != std::string::npos) {
            std::string m = swizzle.substr(under + 1);
            swizzle = swizzle.substr(0, under);
            if (m == "bias") src->bias = true;
            else if (m == "bx2") src->signedScale = true;
            else if (m == "x2") src->times2 = true;
            else if (m == "dz" || m == "db") src->divideZ = true;
            else if (m == "dw" || m == "da") src->divideW = true;
            else return Error(line, "unknown source modifier _" + m);
        }
        if (!ParseRegister(parts[0], &src->reg, line)) return false;
        if (!swizzle.empty()) {
            std::string why;
            src->swizzle = FourLetters(swizzle, line, &why);
            if (src->swizzle.empty()) return Error(line, why);
            src->explicitSwizzle = true;
        }
        return true;
    }

    // Reads a destination with its optional write mask, and checks that this kind of shader may
    // write the register.
    bool ParseDestination(const std::string& written, Destination* dst, int line) {
        std::string w = Trimmed(written);
        std::size_t dot = w.rfind('.');
        std::string mask;
        if (dot != std::string::npos) {
            mask = Lower(w.substr(dot + 1));
            w = w.substr(0, dot);
        }
        if (!ParseRegister(w, &dst->reg, line)) return false;
        if (!mask.empty()) {
            std::string m;
            for (char c : mask) {
                char x = c == 'r' ? 'x' : c == 'g' ? 'y' : c == 'b' ? 'z' : c == 'a' ? 'w' : c;
                std::size_t at = std::string("xyzw").find(x);
                // Each letter must come later in xyzw than the one before it, so .xz passes while
                // .zx and .xx do not. A repeated component could not stand on the left of a GLSL
                // assignment.
                if (at == std::string::npos || (!m.empty() && std::string("xyzw").find(m.back()) >= at)) {
                    return Error(line, "bad write mask ." + mask);
                }
                m += x;
            }
            dst->mask = m;
        }
        const std::string& k = dst->reg.kind;
        // Pixel shaders 1.0 to 1.3 may also write t registers. The colour and depth outputs belong
        // to pixel version 2.0, since the 1.x versions return r0.
        bool writable = pixel_ ? k == "r" || (PixelOne() && minor_ < 4 && k == "t") || (!PixelOne() && (k == "oc" || k == "odepth"))
                               : k == "r" || k == "a" || k == "opos" || k == "od" || k == "ot" || k == "ofog" || k == "opts";
        if (!writable || dst->reg.relative) return Error(line, "cannot write " + written + " in this shader");
        return true;
    }

    // GLSL naming a register's value as a vec4.
    std::string Read(const Register& reg, int line) {
        const std::string& k = reg.kind;
        std::string n = std::to_string(reg.number);
        if (k == "r") {
            // Recorded on reads as well as writes, so a register that is merely read still gets
            // its local declaration.
            temps_.insert(reg.number);
            // Vertex shaders must write a temporary before reading it; in a pixel shader such a
            // read yields the zero the local starts with. The placeholder vec4 keeps the text well
            // formed until the caller sees the error.
            if (!written_.count("r" + n) && !pixel_) return Error(line, "r" + n + " is read before it is written"), "vec4(0.0)";
            return "r" + n;
        }
        if (k == "c") {
            const char* file = pixel_ ? "psFloat" : "vsFloat";
            if (reg.relative) {
                // The address is known only when the shader runs, so the index is clamped there.
                // With a0.x = -10 and offset 4 the index is -6, and element 0 is read.
                return std::string(file) + "[clamp(a0." + reg.relativeComponent + " + " + n + ", 0, 255)]";
            }
            // A constant given by def is read from the local const and not from the uniform array.
            if (defined_.count(reg.number)) return "def" + n;
            return std::string(file) + "[" + n + "]";
        }
        if (k == "v") {
            // The two colour inputs are clamped to 0..1 at each read.
            if (pixel_) return reg.number == 0 ? "clamp(qDiffuse, 0.0, 1.0)" : "clamp(qSpecular, 0.0, 1.0)";
            if (!inputs_.count(reg.number)) return Error(line, "v" + n + " is read but not declared"), "vec4(0.0)";
            return "v" + n;
        }
        if (k == "t") {
            // In pixel shaders 1.0 to 1.3 a t register is a local that tex or texcoord fills. In
            // 1.4 and 2.0 it is the interpolated coordinate itself.
            if (PixelOne() && minor_ < 4) {
                textures_.insert(reg.number);
                return "t" + n;
            }
            if (pixel_) return "qTexCoord" + n;
        }
        if (k == "i" && !pixel_) return "vec4(vsInt[" + n + "])";
        return Error(line, "cannot read " + k + n), "vec4(0.0)";
    }

    // Builds the expression for a source by wrapping the text once per step: swizzle, divide, bias
    // or scale, complement, absolute value, negation. Negation comes last, so with r0.x = 0.75,
    // "-r0_bx2" gives -(2 * 0.75 - 1) = -0.5 in x.
    std::string Value(const Source& s, int line) {
        std::string v = Read(s.reg, line);
        if (s.swizzle != "xyzw") v = "(" + v + ")." + s.swizzle;
        if (s.divideZ) v = "(" + v + " / " + v + ".z)";
        if (s.divideW) v = "(" + v + " / " + v + ".w)";
        if (s.bias) v = "(" + v + " - 0.5)";
        if (s.signedScale) v = "(2.0 * " + v + " - 1.0)";
        if (s.times2) v = "(2.0 * " + v + ")";
        if (s.complement) v = "(1.0 - " + v + ")";
        if (s.absolute) v = "abs(" + v + ")";
        if (s.negate) v = "(-" + v + ")";
        return v;
    }

    // A scalar source: its one component (a replicate swizzle), else w.
    std::string Scalar(const Source& s, int line) {
        // A written r0.y has become yyyy, so x of the swizzled value is the y wanted. Without a
        // swizzle the value is unchanged and w is taken.
        std::string v = Value(s, line);
        return "(" + v + ")." + (s.explicitSwizzle ? "x" : "w");
    }

    // Handles dcl. A vertex shader ties a v register to an attribute; a pixel shader fixes the
    // sampler type of an s register. Operand 0 is the full opcode, operand 1 the register.
    void Declare(const Instruction& in) {
        const std::string& op = in.operands[0];
        if (in.operands.size() != 2) {
            Error(in.line, "dcl takes one register");
            return;
        }
        Destination d;
        std::string reg = in.operands[1];
        // A mask such as the .xyz in "v0.xyz" is dropped: the register is filled with the whole
        // attribute.
        std::size_t dot = reg.find('.');
        std::string name = Lower(dot == std::string::npos ? reg : reg.substr(0, dot));
        if (!ParseRegister(name, &d.reg, in.line)) return;
        // Skips the four characters of "dcl_"; a bare dcl leaves an empty usage.
        std::string usage = op.size() > 4 ? op.substr(4) : "";
        if (!pixel_) {
            if (d.reg.kind != "v") {
                Error(in.line, "a vertex shader declares inputs only");
                return;
            }
            // Splits "texcoord3" into texcoord and 3. A usage without digits has index 0, and
            // substr with npos keeps it whole.
            std::size_t digits = usage.find_first_of("0123456789");
            int index = digits == std::string::npos ? 0 : std::atoi(usage.c_str() + digits);
            std::string base = usage.substr(0, digits);
            static const std::map<std::string, std::string> attributes = {
                {"position", "aPosition"}, {"blendweight", "aBlendWeight"}, {"blendindices", "aBlendIndices"},
                {"normal", "aNormal"},     {"psize", "aPointSize"},         {"tangent", "aTangent"},
                {"binormal", "aBinormal"}, {"color", "aDiffuse"},           {"texcoord", "aTexCoord"}};
            auto found = attributes.find(base);
            // Used for a known usage or index that has no attribute here, so "dcl_normal1" and
            // "dcl_tessfactor" read as (0, 0, 0, 1) rather than failing.
            std::string source = "vec4(0.0, 0.0, 0.0, 1.0)";
            if (found == attributes.end() && base != "tessfactor" && base != "positiont" && base != "fog" && base != "depth" && base != "sample") {
                Error(in.line, "unknown usage dcl_" + usage);
                return;
            }
            if (found != attributes.end()) {
                // Texture coordinates and colours are the two usages with several indexes:
                // texcoord3 reads aTexCoord3, color1 reads aSpecular. Each other usage has just
                // index 0.
                if (base == "texcoord" && index < 8) source = "aTexCoord" + std::to_string(index);
                else if (base == "color" && index < 2) source = index == 0 ? "aDiffuse" : "aSpecular";
                else if (index == 0 && base != "texcoord" && base != "color") source = found->second;
            }
            inputs_[d.reg.number] = source;
            return;
        }
        // Pixel shaders: samplers by texture kind; t# and v# need nothing.
        if (d.reg.kind == "s") {
            // Sampling an undeclared stage fixes it as sampler2D, so a later dcl could contradict
            // text already emitted. Hence declaration must come before use, and once.
            if (samplers_.count(d.reg.number)) {
                Error(in.line, "s" + std::to_string(d.reg.number) + " is declared again, or after it is sampled");
                return;
            }
            if (usage.empty() || usage == "2d") samplers_[d.reg.number] = "sampler2D";
            else if (usage == "cube") samplers_[d.reg.number] = "samplerCube";
            else {
                Error(in.line, "no " + usage + " textures on this device");
            }
            return;
        }
        if (d.reg.kind != "t" && d.reg.kind != "v") Error(in.line, "cannot declare " + name);
    }

    // Turns a def into a local GLSL constant. The six operands are the opcode, the register and
    // four numbers.
    void Define(const Instruction& in) {
        if (in.operands.size() != 6) {
            Error(in.line, "def takes a register and four values");
            return;
        }
        Register reg;
        if (!ParseRegister(in.operands[1], &reg, in.line)) return;
        if (reg.kind != "c" || reg.relative) {
            Error(in.line, "def defines a constant register");
            return;
        }
        if (defined_.count(reg.number)) {
            Error(in.line, "c" + std::to_string(reg.number) + " is defined twice");
            return;
        }
        std::string value = "vec4(";
        for (int i = 2; i < 6; ++i) {
            char* end = nullptr;
            std::string text = in.operands[static_cast<std::size_t>(i)];
            double v = std::strtod(text.c_str(), &end);
            // strtod must use up the whole text, apart from what follows an 'f' suffix: "1.5f" is
            // taken, "abc" and an empty operand are refused.
            if (text.empty() || end == text.c_str() || (*end != '\0' && *end != 'f')) {
                Error(in.line, "def needs numbers, not " + text);
                return;
            }
            value += (i > 2 ? ", " : "") + Float(v);
        }
        defines_ += "  const vec4 def" + std::to_string(reg.number) + " = " + value + ");\n";
        // Inserting the number is what makes Read name this constant instead of the uniform
        // element.
        defined_.insert(reg.number);
    }

    // A texture lookup on a stage with the coordinates given.
    std::string Sample(int stage, const std::string& coordinates) {
        // The type found or assumed is stored, so Declarations emits a matching uniform and a
        // later dcl for the stage is refused. The coordinates are cut to three components for a
        // cube, two otherwise.
        auto kind = samplers_.find(stage);
        std::string type = kind == samplers_.end() ? "sampler2D" : kind->second;
        samplers_[stage] = type;
        return "texture(qSampler" + std::to_string(stage) + ", (" + coordinates + ")" + (type == "samplerCube" ? ".xyz" : ".xy") + ")";
    }

    // Translates one instruction. Index is its place in the list and makes the names of its
    // temporary and loop counters unique, so they cannot clash within main.
    void Emit(const Instruction& in, int index, std::string* computes, std::string* writes) {
        const std::string& op = in.op;
        std::vector<std::string> ops(in.operands.begin(), in.operands.end());
        int line = in.line;
        if (op == "dcl") return Declare(in);
        if (op == "def") return;  // defined before the first instruction
        if (op == "nop" || op == "phase") return;
        auto need = [&](std::size_t n) {
            if (ops.size() == n) return true;
            return Error(line, op + " takes " + std::to_string(n) + " operands");
        };
        // Flow control (vs_2_0): static conditions and loops over the constant registers.
        if (op == "if" || op == "rep" || op == "loop") {
            if (!need(op == "loop" ? 2 : 1)) return;
            Register reg;
            // A loop is written "loop aL, i0"; the register that drives it is the last operand, as
            // it is the sole operand of if and rep.
            if (!ParseRegister(ops.back(), &reg, line)) return;
            std::string n = std::to_string(reg.number);
            if (pixel_) return (void)Error(line, op + " is not in pixel shaders here");
            // The integer register holds the count in x and, for loop, the start and step in y and
            // z. Counts are capped at 255: with (4, 10, 2) the body runs four times, with aL at
            // 10, 12, 14 and 16.
            if (op == "if" && reg.kind == "b") *computes += "  if (vsBool[" + n + "]) {\n";
            else if (op == "rep" && reg.kind == "i") *computes += "  for (int rep" + std::to_string(index) + " = 0; rep" + std::to_string(index) + " < min(vsInt[" + n + "].x, 255); ++rep" + std::to_string(index) + ") {\n";
            else if (op == "loop" && reg.kind == "i") *computes += "  for (int n" + std::to_string(index) + " = 0, aL = vsInt[" + n + "].y; n" + std::to_string(index) + " < min(vsInt[" + n + "].x, 255); ++n" + std::to_string(index) + ", aL += vsInt[" + n + "].z) {\n";
            else return (void)Error(line, op + " takes " + (op == "if" ? "a b" : "an i") + " register");
            // Counts open blocks; Run refuses the shader if any remain at the end.
            ++depth_;
            return;
        }
        if (op == "else" || op == "endif" || op == "endrep" || op == "endloop") {
            if (depth_ == 0) return (void)Error(line, op + " without its block");
            if (op == "else") {
                *computes += "  } else {\n";
                return;
            }
            --depth_;
            *computes += "  }\n";
            return;
        }
        if (op == "texkill") {
            if (!need(1)) return;
            Source s;
            if (!ParseSource(ops[0], &s, line)) return;
            *computes += "  if (any(lessThan((" + Value(s, line) + ").xyz, vec3(0.0)))) discard;\n";
            return;
        }
        // Comes before the size below is worked out, since ops.size() - 1 would wrap round for an
        // instruction without operands.
        if (ops.empty()) return (void)Error(line, "unknown instruction " + op);
        Destination dst;
        std::string result;
        // One slot per operand after the destination. Each texture branch checks its operand count
        // first, so the slots it fills exist.
        std::vector<Source> src(ops.size() - 1);
        // ps_1_x texture instructions name the stage by their register.
        if (PixelOne() && (op == "tex" || op == "texcoord") && minor_ < 4) {
            if (!need(1) || !ParseDestination(ops[0], &dst, line)) return;
            if (dst.reg.kind != "t") return (void)Error(line, op + " writes a t register");
            std::string n = std::to_string(dst.reg.number);
            // The stage is the number of the destination: "tex t2" samples stage 2 with
            // qTexCoord2. For texcoord the coordinates themselves are the result, clamped to 0..1
            // with w set to 1.
            result = op == "tex" ? Sample(dst.reg.number, "qTexCoord" + n) : "clamp(vec4(qTexCoord" + n + ".xyz, 1.0), 0.0, 1.0)";
        } else if (PixelOne() && (op == "texld" || op == "texcrd") && minor_ == 4) {
            if (!need(2) || !ParseDestination(ops[0], &dst, line) || !ParseSource(ops[1], &src[0], line)) return;
            if (dst.reg.kind != "r") return (void)Error(line, op + " writes an r register");
            std::string coordinates = Value(src[0], line);
            // In version 1.4 the stage still comes from the destination, while the coordinates are
            // an operand: "texld r2, t0" samples stage 2 at qTexCoord0.
            result = op == "texld" ? Sample(dst.reg.number, coordinates) : "vec4((" + coordinates + ").xyz, 1.0)";
        } else if (pixel_ && major_ == 2 && (op == "texld" || op == "texldp" || op == "texldb")) {
            if (!need(3) || !ParseDestination(ops[0], &dst, line) || !ParseSource(ops[1], &src[0], line) ||
                !ParseRegister(ops[2], &src[1].reg, line)) {
                return;
            }
            // ParseRegister accepts other kinds too, so the sampler register is checked here; its
            // number selects the stage.
            if (src[1].reg.kind != "s") return (void)Error(line, op + " samples an s register");
            std::string coordinates = Value(src[0], line);
            // The projected form divides by w before sampling, so coordinates (2, 4, 0, 2) look up
            // (1, 2).
            if (op == "texldp") coordinates = "(" + coordinates + " / " + coordinates + ".w)";
            result = Sample(src[1].reg.number, coordinates);
        } else {
            if (!ParseDestination(ops[0], &dst, line)) return;
            for (std::size_t i = 1; i < ops.size(); ++i) {
                if (!ParseSource(ops[i], &src[i - 1], line)) return;
            }
            if (!Arithmetic(op, dst, src, line, &result)) return;
        }
        // Value and Read go on with placeholder text after an error, so it is caught here before
        // anything is appended.
        if (!error_.empty()) return;
        // Modifiers of the result, the ps_1_x range, then the write mask.
        std::string name = "q" + std::to_string(index);
        std::string value = result;
        // Scaling precedes the clamp: with _x2_sat a component of 0.75 becomes 1.5 and then 1.0.
        if (in.scale != 1) value = "(" + value + ") * " + Float(in.scale);
        // A saturated result lies within 0..1, so the wider 1.x range is applied only when _sat is
        // absent.
        if (in.saturate) value = "clamp(" + value + ", 0.0, 1.0)";
        else if (PixelOne()) value = "clamp(" + value + ", " + Float(-gfx::kPixelShader1xMaxValue) + ", " + Float(gfx::kPixelShader1xMaxValue) + ")";
        *computes += "  vec4 " + name + " = " + value + ";\n";
        *writes += Write(dst, name);
    }

    // Chooses the GLSL expression for an operation by name and leaves scaling, clamping and the
    // write to Emit. Operations with a scalar result spread it over all four components, so that
    // any write mask works.
    bool Arithmetic(const std::string& op, const Destination& dst, const std::vector<Source>& s, int line, std::string* r) {
        auto need = [&](std::size_t n) {
            if (s.size() == n) return true;
            return Error(line, op + " takes " + std::to_string(n + 1) + " operands");
        };
        // Each call builds the operand's text afresh, and an error inside is recorded rather than
        // returned; the final line reports it.
        auto v = [&](std::size_t i) { return Value(s[i], line); };
        auto scalar = [&](std::size_t i) { return Scalar(s[i], line); };
        if (op == "mov" || op == "mova") {
            if (!need(1)) return false;
            *r = v(0);
            // Address registers hold integers: mov rounds down and mova to the nearest, so 1.7
            // becomes 1 with mov and 2 with mova.
            if (dst.reg.kind == "a") *r = op == "mova" ? "floor(" + *r + " + 0.5)" : "floor(" + *r + ")";
        } else if (op == "add") {
            if (!need(2)) return false;
            *r = v(0) + " + " + v(1);
        } else if (op == "sub") {
            if (!need(2)) return false;
            *r = v(0) + " - " + v(1);
        } else if (op == "mul") {
            if (!need(2)) return false;
            *r = v(0) + " * " + v(1);
        } else if (op == "mad") {
            if (!need(3)) return false;
            *r = v(0) + " * " + v(1) + " + " + v(2);
        } else if (op == "dp3") {
            if (!need(2)) return false;
            *r = "vec4(dot((" + v(0) + ").xyz, (" + v(1) + ").xyz))";
        } else if (op == "dp4") {
            if (!need(2)) return false;
            *r = "vec4(dot(" + v(0) + ", " + v(1) + "))";
        } else if (op == "dp2add") {
            if (!need(3)) return false;
            *r = "vec4(dot((" + v(0) + ").xy, (" + v(1) + ").xy) + (" + v(2) + ").x)";
        } else if (op == "rcp") {
            if (!need(1)) return false;
            *r = "vec4(1.0 / " + scalar(0) + ")";
        } else if (op == "rsq") {
            if (!need(1)) return false;
            *r = "vec4(inversesqrt(abs(" + scalar(0) + ")))";
        } else if (op == "exp") {
            if (!need(1)) return false;
            *r = "vec4(exp2(" + scalar(0) + "))";
        } else if (op == "expp") {
            if (!need(1)) return false;
            // An input of 2.5 gives 2^2 = 4, the fraction 0.5, about 5.657 and 1.
            std::string x = scalar(0);
            *r = "vec4(exp2(floor(" + x + ")), fract(" + x + "), exp2(" + x + "), 1.0)";
        } else if (op == "log" || op == "logp") {
            if (!need(1)) return false;
            *r = "vec4(log2(abs(" + scalar(0) + ")))";
        } else if (op == "pow") {
            if (!need(2)) return false;
            *r = "vec4(pow(abs(" + scalar(0) + "), " + scalar(1) + "))";
        } else if (op == "lit") {
            if (!need(1)) return false;
            // Diffuse and specular factors from x = N.L, y = N.H and w = the power. The specular
            // term is zero unless x is above zero, and the power is held to -128..128.
            std::string a = v(0);
            *r = "vec4(1.0, max((" + a + ").x, 0.0), (" + a + ").x > 0.0 ? pow(max((" + a + ").y, 0.0), clamp((" + a +
                 ").w, -128.0, 128.0)) : 0.0, 1.0)";
        } else if (op == "dst") {
            if (!need(2)) return false;
            *r = "vec4(1.0, (" + v(0) + ").y * (" + v(1) + ").y, (" + v(0) + ").z, (" + v(1) + ").w)";
        } else if (op == "min" || op == "max") {
            if (!need(2)) return false;
            *r = op + "(" + v(0) + ", " + v(1) + ")";
        } else if (op == "slt" || op == "sge") {
            if (!need(2)) return false;
            *r = std::string("vec4(") + (op == "slt" ? "lessThan(" : "greaterThanEqual(") + v(0) + ", " + v(1) + "))";
        } else if (op == "frc") {
            if (!need(1)) return false;
            *r = "fract(" + v(0) + ")";
        } else if (op == "abs") {
            if (!need(1)) return false;
            *r = "abs(" + v(0) + ")";
        } else if (op == "sgn") {
            // Further operands are allowed and ignored, though Emit has already parsed them as
            // sources. When there are none, need reports the error and returns false.
            if (s.size() < 1) return need(1);
            *r = "sign(" + v(0) + ")";
        } else if (op == "nrm") {
            if (!need(1)) return false;
            // The length comes from xyz but all four components are scaled. The lower bound of
            // 1e-30 keeps a zero vector at zero instead of dividing by zero.
            std::string a = v(0);
            *r = "(" + a + ") * inversesqrt(max(dot((" + a + ").xyz, (" + a + ").xyz), 1e-30))";
        } else if (op == "crs") {
            if (!need(2)) return false;
            *r = "vec4(cross((" + v(0) + ").xyz, (" + v(1) + ").xyz), 0.0)";
        } else if (op == "lrp") {
            // The first source is the weight of the second. GLSL's mix puts the weight last and
            // the zero end first, hence the reversed order.
            if (!need(3)) return false;
            *r = "mix(" + v(2) + ", " + v(1) + ", " + v(0) + ")";
        } else if (op == "sincos") {
            // As with sgn, extra operands are accepted and have no effect on the result: cosine
            // goes to x and sine to y.
            if (s.empty()) return need(1);
            std::string x = scalar(0);
            *r = "vec4(cos(" + x + "), sin(" + x + "), 0.0, 0.0)";
        } else if (op == "cnd") {
            if (!need(3)) return false;
            // Before 1.4 one test on w picks the whole vector; from then on each component is
            // chosen by its own test.
            if (PixelOne() && minor_ < 4) *r = "((" + v(0) + ").w > 0.5 ? " + v(1) + " : " + v(2) + ")";
            else *r = "mix(" + v(2) + ", " + v(1) + ", vec4(greaterThan(" + v(0) + ", vec4(0.5))))";
        } else if (op == "cmp") {
            if (!need(3)) return false;
            *r = "mix(" + v(2) + ", " + v(1) + ", vec4(greaterThanEqual(" + v(0) + ", vec4(0.0))))";
        } else if (op.size() == 4 && op[0] == 'm' && op[2] == 'x') {
            // m4x4, m4x3, m3x4, m3x3, m3x2: rows of the matrix in consecutive registers.
            if (!need(2)) return false;
            // The first digit is how many components enter each dot product, the second how many
            // rows there are. m4x3 with c4 takes four-component products with c4, c5 and c6.
            int size = op[1] - '0', rows = op[3] - '0';
            if (size < 3 || size > 4 || rows < 2 || rows > 4) return Error(line, "unknown instruction " + op);
            if (s[1].reg.kind != "c" && s[1].reg.kind != "r") return Error(line, op + " takes its matrix from registers");
            std::string a = v(0), out = "vec4(";
            for (int row = 0; row < 4; ++row) {
                if (row < rows) {
                    // Copying the source keeps its swizzle and modifiers for each row and changes
                    // just the register number.
                    Source m = s[1];
                    m.reg.number += row;
                    std::string b = Value(m, line);
                    out += size == 4 ? "dot(" + a + ", " + b + ")" : "dot((" + a + ").xyz, (" + b + ").xyz)";
                } else {
                    // Components without a row become 0 in z and 1 in w, so m3x2 ends in (0, 1).
                    out += row == 3 ? "1.0" : "0.0";
                }
                out += row < 3 ? ", " : ")";
            }
            *r = out;
        } else {
            return Error(line, "unknown instruction " + op);
        }
        // False here also covers an error recorded while the operand texts were built.
        return error_.empty();
    }

    // Assigns the result's masked components to the destination.
    std::string Write(const Destination& d, const std::string& value) {
        const std::string& k = d.reg.kind;
        std::string n = std::to_string(d.reg.number);
        std::string target;
        if (k == "r") {
            temps_.insert(d.reg.number);
            // Any write counts, even of one component, so later reads of the register pass the
            // check in Read. Components not written hold the zero of the local.
            written_.insert("r" + n);
            target = "r" + n;
        } else if (k == "t") {
            textures_.insert(d.reg.number);
            target = "t" + n;
        } else if (k == "a") {
            // a0 is an ivec4, so the rounded float value is converted before its masked components
            // are assigned.
            return "  a0." + std::string(d.mask) + " = ivec4(" + value + ")." + d.mask + ";\n";
        } else if (k == "opos") {
            target = "qPosition";
        } else if (k == "od") {
            // Vertex colours go to a local first; Closing clamps it and copies it to the output.
            colours_.insert(d.reg.number);
            target = "oD" + n;
        } else if (k == "ot") {
            target = "qTexCoord" + n;
        } else if (k == "ofog") {
            // Fog, point size and depth are scalar outputs and take the first component.
            return "  qFog = " + value + ".x;\n";
        } else if (k == "opts") {
            return "  qPointSize = " + value + ".x;\n";
        } else if (k == "oc") {
            target = "qColour";
            wroteColour_ = true;
        } else if (k == "odepth") {
            return "  gl_FragDepth = " + value + ".x;\n";
        }
        // The same mask stands on both sides: ".xw" gives "r0.xw = q5.xw", so components keep
        // their places.
        if (d.mask == "xyzw") return "  " + target + " = " + value + ";\n";
        return "  " + target + "." + d.mask + " = " + value + "." + d.mask + ";\n";
    }

    // Samplers are the uniforms declared here, one per stage that was declared or sampled.
    std::string Declarations() const {
        std::string s;
        for (const auto& [stage, type] : samplers_) s += "uniform " + type + " qSampler" + std::to_string(stage) + ";\n";
        return s;
    }

    // Opens main with the constants and a local for each register the body touched. They start at
    // zero because the assembly may write or read just some components.
    std::string Locals() const {
        std::string s = defines_;
        for (int t : temps_) s += "  vec4 r" + std::to_string(t) + " = vec4(0.0);\n";
        for (int t : textures_) s += "  vec4 t" + std::to_string(t) + " = vec4(0.0);\n";
        for (int c : colours_) s += "  vec4 oD" + std::to_string(c) + " = vec4(0.0);\n";
        // Inputs are copied once into locals named like the registers, so the body can refer to v0
        // directly.
        for (const auto& [reg, source] : inputs_) s += "  vec4 v" + std::to_string(reg) + " = " + source + ";\n";
        if (!pixel_) s += "  ivec4 a0 = ivec4(0);\n";
        return s;
    }

    // Vertex colours leave saturated; a ps_1_x shader's colour is its r0.
    std::string Closing() const {
        std::string s;
        for (int c : colours_) s += std::string("  ") + (c == 0 ? "qDiffuse" : "qSpecular") + " = clamp(oD" + std::to_string(c) + ", 0.0, 1.0);\n";
        // r0 exists even if the body never names it, because Run adds it to temps_ beforehand.
        if (PixelOne()) s += "  qColour = r0;\n";
        return s;
    }

    // A reference, not a copy: the text must outlive the Assembler.
    const std::string& text_;
    bool pixel_ = false;
    int major_ = 0, minor_ = 0;
    // Empty means no error so far; the loops in Run test it to know when to stop.
    std::string error_;
    int errorLine_ = 0, lastLine_ = 0, depth_ = 0;
    // Ordered sets, so declarations come out in register order and the same source gives the same
    // GLSL.
    std::set<int> temps_, textures_, colours_, defined_;
    std::set<std::string> written_;
    std::map<int, std::string> inputs_;    // v# -> the attribute it reads
    std::map<int, std::string> samplers_;  // stage -> sampler type
    std::string defines_;
    bool wroteColour_ = false;
};

}  // namespace

// The caller's text outlives the temporary Assembler, which exists only for this expression.
AssembledShader AssembleShader(const std::string& text) { return Assembler(text).Run(); }

}  // namespace quillon::platform::gfxutil
