// The vectors module's entry points, for the core's module table, and what its command files
// share: the value store and the argument checks every command makes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <unordered_map>

#include "platform/gfx/gfx.h"
#include "platform/gfxutil/maths.h"
#include "quillon/core.h"

namespace quillon::vectors {

void Constructor(void* displayLibrary);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
void RefreshD3D(int mode);

// The kinds of value; the codes are the ones the data model gives them.
enum Kind : std::uint8_t { kNone = 0, kVector2 = 1, kVector3 = 2, kVector4 = 3, kMatrix = 4 };

struct Value {
    Kind kind = kNone;
    float components[16] = {};
};

// Where a camera's matrix comes from: the camera module fills 16 floats, row by row.
using CameraMatrixSource = void (*)(float* matrix);

struct VectorsState {
    std::unordered_map<std::int32_t, Value> values;
    bool ready = false;  // the core data was passed: missing values raise errors
    std::int32_t* errorCell = nullptr;
    CoreRecord* core = nullptr;
    platform::gfx::Device* device = nullptr;
    CameraMatrixSource cameraView = nullptr;
    CameraMatrixSource cameraProjection = nullptr;
};
VectorsState& State();

// One argument of a command: its number, the kind it must hold and its role in messages.
struct Argument {
    std::int32_t number;
    Kind kind;
    const char* role;
};

// How a command reports a missing value.
enum class Report {
    kMessage,  // "<command> - <role> does not exist"
    kSilent,   // the error code only
};

// Checks a command's arguments as every command does: first the kind of every number that
// holds a value (7801, no message), then that each exists, in order (7802 for a matrix of a
// command whose name ends in "Matrix", else 7801; only once the core data was passed). Fills
// out[i] with the components of argument i; false when the command must stop.
bool Resolve(const char* command, std::initializer_list<Argument> arguments, float** out,
             Report report = Report::kMessage);

// The components of a value as the maths library's types.
inline platform::gfxutil::Vector2 AsVector2(const float* c) { return {c[0], c[1]}; }
inline platform::gfxutil::Vector3 AsVector3(const float* c) { return {c[0], c[1], c[2]}; }
inline platform::gfxutil::Vector4 AsVector4(const float* c) { return {c[0], c[1], c[2], c[3]}; }
platform::gfxutil::Matrix AsMatrix(const float* c);
void Store(float* c, const platform::gfxutil::Vector2& v);
void Store(float* c, const platform::gfxutil::Vector3& v);
void Store(float* c, const platform::gfxutil::Vector4& v);
void Store(float* c, const platform::gfxutil::Matrix& m);

}  // namespace quillon::vectors
