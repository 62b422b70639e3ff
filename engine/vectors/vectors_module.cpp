// The vectors module: its value store, the argument checks, the entry points and the commands
// that make, delete and copy values.
#include "vectors_module.h"

#include <cstring>
#include <new>
#include <string>

#include "core/core_internal.h"
#include "display/display_state.h"
#include "quillon/vectors.h"

namespace quillon::vectors {
namespace {

// Vectors and matrices share one map, so a number holds one value of one kind at a time. Inserting
// into an unordered_map does not move its elements, so component pointers stay valid until their
// own number is erased.
VectorsState state;

bool EndsWithMatrix(const char* command) {
    std::size_t length = std::strlen(command);
    // The length test keeps the pointer from starting before the string. "CopyMatrix" has 10
    // characters, so the comparison starts at offset 4 and matches.
    return length >= 6 && std::strcmp(command + length - 6, "Matrix") == 0;
}

// The three camera copies raise 7801 for their missing matrix, as vector commands do.
bool IsCameraCopy(const char* command) {
    return std::strcmp(command, "GetWorldMatrix") == 0 || std::strcmp(command, "GetViewMatrix") == 0 ||
           std::strcmp(command, "GetProjectionMatrix") == 0;
}

void Raise(std::int32_t code) { RaiseRuntimeError(code); }

std::int32_t Make(std::int32_t n, Kind kind) {
    try {
        // Creates the entry or reuses an existing one: CreateMatrix(5) turns a vector 5 into a
        // matrix and discards its contents. This is the step that can throw bad_alloc.
        Value& value = state.values[n];
        value.kind = kind;
        // Clears all 16 floats for each kind, so a new matrix is all zeros, not the identity.
        std::memset(value.components, 0, sizeof value.components);
        return 1;
    } catch (const std::bad_alloc&) {
        Raise(kind == kMatrix ? 7802 : 7801);
        ShowRuntimeErrorMessage(kind == kMatrix ? "Failed to create matrix" : "Failed to create vector");
        return 0;
    }
}

// Does not check the kind: each Destroy command erases whatever the number holds. Erasing a
// missing number does nothing and still returns 1.
std::int32_t Destroy(std::int32_t n) {
    state.values.erase(n);
    return 1;
}

// Copies the value `from` into `to` when both hold the kind.
void Copy(const char* command, Kind kind, std::int32_t to, std::int32_t from, bool sourceFirst, const char* noun) {
    std::string source = std::string("source ") + noun, destination = std::string("destination ") + noun;
    float* c[2];
    // The order of the list decides which missing value is reported first, so it follows the
    // parameter order of the command.
    bool found = sourceFirst ? Resolve(command, {{from, kind, source.c_str()}, {to, kind, destination.c_str()}}, c)
                             : Resolve(command, {{to, kind, destination.c_str()}, {from, kind, source.c_str()}}, c);
    if (!found) return;
    float* target = sourceFirst ? c[1] : c[0];
    const float* origin = sourceFirst ? c[0] : c[1];
    // For vectors the kind code plus one is the component count: kVector3 is 2, giving 3 floats.
    // kMatrix is 4 and would give 5, so it needs its own case. memmove allows both numbers to be
    // the same.
    std::memmove(target, origin, sizeof(float) * (kind == kMatrix ? 16 : static_cast<std::size_t>(kind) + 1));
}

}  // namespace

VectorsState& State() { return state; }

bool Resolve(const char* command, std::initializer_list<Argument> arguments, float** out, Report report) {
    Value* found[8] = {};
    std::size_t i = 0;
    for (const Argument& argument : arguments) {
        auto at = state.values.find(argument.number);
        found[i] = at == state.values.end() ? nullptr : &at->second;
        // This pass covers all arguments before any missing one is reported, so a wrong kind in
        // the last argument wins over a missing first one. It raises its error even before the
        // core data was passed.
        if (found[i] != nullptr && found[i]->kind != argument.kind) {
            Raise(7801);
            return false;
        }
        ++i;
    }
    i = 0;
    for (const Argument& argument : arguments) {
        if (found[i] == nullptr) {
            if (state.ready) {
                // A missing matrix gives 7802 in CopyMatrix but 7801 in GetWorldMatrix or
                // ProjectVector3.
                bool matrixCode = argument.kind == kMatrix && EndsWithMatrix(command) && !IsCameraCopy(command);
                Raise(matrixCode ? 7802 : 7801);
                if (report == Report::kMessage) {
                    ShowRuntimeErrorMessage((std::string(command) + " - " + argument.role + " does not exist").c_str());
                }
            }
            return false;
        }
        // Entries before a missing argument are already filled when Resolve returns false, so
        // callers may use out only after true.
        out[i] = found[i]->components;
        ++i;
    }
    return true;
}

platform::gfxutil::Matrix AsMatrix(const float* c) {
    platform::gfxutil::Matrix m;
    std::memcpy(m.m, c, sizeof m.m);
    return m;
}

// The overloads write only as many floats as their type has, leaving the rest of the slot
// untouched.
void Store(float* c, const platform::gfxutil::Vector2& v) {
    c[0] = v.x;
    c[1] = v.y;
}
void Store(float* c, const platform::gfxutil::Vector3& v) {
    c[0] = v.x;
    c[1] = v.y;
    c[2] = v.z;
}
void Store(float* c, const platform::gfxutil::Vector4& v) {
    c[0] = v.x;
    c[1] = v.y;
    c[2] = v.z;
    c[3] = v.w;
}
void Store(float* c, const platform::gfxutil::Matrix& m) { std::memcpy(c, m.m, sizeof m.m); }

void Constructor(void* /*displayLibrary*/) { state.device = display::GetDisplayDevice(); }

// Values live until the process ends or the game deletes them.
void Destructor() {}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

void PassCoreData(void* record) {
    state.core = static_cast<CoreRecord*>(record);
    // From here on Resolve raises errors for missing values; before, it only returned false.
    state.ready = true;
    const core::ModuleTable& modules = core::Modules();
    state.cameraView = modules.cameraViewMatrix;
    state.cameraProjection = modules.cameraProjectionMatrix;
}

// Mode 1 fetches the device and camera functions again, using the core record kept from
// PassCoreData. The stored values are not touched.
void RefreshD3D(int mode) {
    if (mode != 1) return;
    Constructor(nullptr);
    PassCoreData(state.core);
}

}  // namespace quillon::vectors

using namespace quillon::vectors;

std::int32_t CreateVector2(std::int32_t n) { return Make(n, kVector2); }
std::int32_t CreateVector3(std::int32_t n) { return Make(n, kVector3); }
std::int32_t CreateVector4(std::int32_t n) { return Make(n, kVector4); }
std::int32_t CreateMatrix(std::int32_t n) { return Make(n, kMatrix); }
std::int32_t DestroyVector2(std::int32_t n) { return Destroy(n); }
std::int32_t DestroyVector3(std::int32_t n) { return Destroy(n); }
std::int32_t DestroyVector4(std::int32_t n) { return Destroy(n); }
std::int32_t DestroyMatrix(std::int32_t n) { return Destroy(n); }
// Counts a value of any kind, so a matrix under this number also gives 1.
std::int32_t VectorValueExists(std::int32_t n) { return State().values.count(n) ? 1 : 0; }

void CopyVector2(std::int32_t destination, std::int32_t source) {
    Copy("CopyVector2", kVector2, destination, source, false, "vector");
}
void CopyVector3(std::int32_t destination, std::int32_t source) {
    Copy("CopyVector3", kVector3, destination, source, false, "vector");
}
// Takes the source first, as CopyMatrix does, while CopyVector2 and CopyVector3 take the
// destination first.
void CopyVector4(std::int32_t source, std::int32_t destination) {
    Copy("CopyVector4", kVector4, destination, source, true, "vector");
}
void CopyMatrix(std::int32_t source, std::int32_t destination) {
    Copy("CopyMatrix", kMatrix, destination, source, true, "matrix");
}

namespace {

// Raises no errors: a missing value or one of another kind fills the destination with zeros, and a
// null destination is ignored.
void CopyOut(float* destination, std::int32_t n, Kind kind) {
    std::size_t count = kind == kMatrix ? 16 : static_cast<std::size_t>(kind) + 1;
    if (destination == nullptr) return;
    auto at = State().values.find(n);
    if (at == State().values.end() || at->second.kind != kind) {
        std::memset(destination, 0, count * sizeof(float));
        return;
    }
    std::memcpy(destination, at->second.components, count * sizeof(float));
}

}  // namespace

void GetVector2(float* destination, std::int32_t n) { CopyOut(destination, n, kVector2); }
void GetVector3(float* destination, std::int32_t n) { CopyOut(destination, n, kVector3); }
void GetVector4(float* destination, std::int32_t n) { CopyOut(destination, n, kVector4); }

void GetMatrix(float* destination, std::int32_t n) {
    float* c[1];
    // Unlike CopyOut this goes through Resolve, so a missing matrix raises 7802 once the core data
    // was passed, even when destination is null.
    if (!Resolve("GetMatrix", {{n, kMatrix, "matrix"}}, c, Report::kSilent)) {
        if (destination) std::memset(destination, 0, 16 * sizeof(float));
        return;
    }
    if (destination) std::memcpy(destination, c[0], 16 * sizeof(float));
}
