// The lights module: numbered lights kept in records and set on the device under their own
// numbers, and the scene-wide settings that go with them (ambient light, fog, specular,
// normalisation). Settings and lights survive a display reset: they are set again on the new
// device.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/bank_list.h"
#include "display/display_state.h"
#include "lights_module.h"
#include "platform/gfxutil/maths.h"
#include "quillon/core.h"
#include "quillon/light.h"
#include "quillon/vectors.h"

namespace quillon::lights {
namespace {

namespace gfx = platform::gfx;
namespace maths = platform::gfxutil;

// The highest number counts as valid: light 22000000 can be made, while 22000001 raises 7301.
constexpr std::int32_t kHighestLight = 22000000;
// Degrees to radians: commands take angles in degrees, but the light structure and the rotation
// matrices want radians, so 180 becomes about 3.14159.
constexpr float kDegrees = 0.017453292f;
enum Kind : std::int32_t { kDirectional = 1, kPoint = 2, kSpot = 3 };

// What is kept for one light. The device's own structure is rebuilt from scratch when a light
// changes type, so whatever has to survive that, such as the range and the visibility, lies beside
// it rather than in it.
struct LightRecord {
    gfx::Light light;
    // Follows light.type in values of the module's own, which GetLightType hands to the game.
    std::int32_t kind = kDirectional;
    // Kept apart from the light because the device switches lights with a call of its own,
    // LightEnable.
    std::uint8_t visible = 1;
    // The range the game asked for, which GetLightRange reports. It can differ from light.range: a
    // directional light gives the device 5000 and leaves this one alone.
    float range = 1000.0f;
    std::int32_t reserved = -1;
};

// The module's one shared state. Commands write their value here first and then to the device if
// there is one, so the copy here is complete enough for SetEverythingOnDevice to set up a fresh
// device from it.
struct LightsState {
    core::BankList<LightRecord> bank;
    std::int32_t ambientPercentage = 25;
    std::int32_t ambientRed = 255, ambientGreen = 255, ambientBlue = 255;
    std::int32_t fogRed = 0, fogGreen = 0, fogBlue = 0;
    float fogStart = 0, fogEnd = 3000.0f;
    bool fogOn = false;
    bool specularOn = false;
    bool normalizationOn = false;
    // May be null, so device calls are guarded by a test. Commands given meanwhile still change
    // the state, and RefreshD3D(1) sends it on later.
    gfx::Device* device = nullptr;
    CoreRecord* core = nullptr;
    std::int32_t* errorCell = nullptr;
};

LightsState state;

// Render states are passed as 32-bit integers, and the fog distances must arrive as the float's
// bit pattern, not as a rounded number: 3000.0f goes as 0x453B8000. The memcpy avoids reading a
// float through an integer pointer, which the language does not define.
std::uint32_t FloatBits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

std::int32_t Channel(std::int32_t value) { return std::clamp(value, 0, 255); }

// Sends the whole structure and then the visibility, so a hidden light stays hidden when it is
// changed or restored. Without a device the record simply waits.
void SetOnDevice(std::int32_t number, const LightRecord& record) {
    if (state.device == nullptr) return;
    state.device->SetLight(static_cast<std::uint32_t>(number), record.light);
    state.device->LightEnable(static_cast<std::uint32_t>(number), record.visible != 0);
}

// The light of a command, or null after raising 7301 (above the range) or 7303 (missing).
LightRecord* Find(std::int32_t number) {
    // Only the upper end is tested here. Number 0 has to pass, since the constructor's light can
    // be changed like others, and a negative number is never in the bank and so ends as 7303.
    if (number > kHighestLight) {
        RaiseRuntimeError(7301);
        return nullptr;
    }
    LightRecord* record = state.bank.Find(number);
    if (record == nullptr) RaiseRuntimeError(7303);
    return record;
}

// Attenuation for a range: half strength at a third of it; a range at or below 0 reaches
// nothing (1 / 0 would give infinities at the light).
void ApplyRange(LightRecord& r, float range) {
    // Written as a negated test so that a NaN range also becomes 0.
    if (!(range > 0)) range = 0;
    r.range = range;
    r.light.range = range;
    r.light.attenuation0 = 1;
    // With the constant term 1, strength is 1 / (1 + a2 * d * d). Range 300 has a third of 100, so
    // a2 is 0.0001, and at distance 100 the strength is 1 / (1 + 1) = 0.5.
    r.light.attenuation2 = range > 0 ? 1.0f / ((range / 3) * (range / 3)) : 0.0f;
}

// Starts the light afresh, so an earlier colour, direction or attenuation is lost, but the
// record's range is applied again. The zero direction means that a later request without a usable
// direction falls back to +z.
void MakePointLight(LightRecord& r, float x, float y, float z) {
    r.kind = kPoint;
    r.light = gfx::Light{};
    r.light.type = gfx::kLightPoint;
    r.light.diffuse = {1, 1, 1, 0};
    r.light.specular = {1, 1, 1, 1};
    r.light.direction = {0, 0, 0};
    r.light.position = {x, y, z};
    ApplyRange(r, r.range);
}

bool IsZero(const gfx::Vector3f& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// A direction for a light: the one given, or when it has no length the light's previous one
// (or +z when it had none either), so that no light points nowhere.
gfx::Vector3f Direction(const LightRecord& r, gfx::Vector3f wanted) {
    // The finite tests are needed besides IsZero: NaN compares unequal to 0 and would otherwise
    // pass as a direction. The result is not normalised.
    if (!IsZero(wanted) && std::isfinite(wanted.x) && std::isfinite(wanted.y) && std::isfinite(wanted.z)) return wanted;
    return IsZero(r.light.direction) ? gfx::Vector3f{0, 0, 1} : r.light.direction;
}

void MakeDirectionalLight(LightRecord& r, float dx, float dy, float dz) {
    // Must come before the light is cleared below, because Direction may fall back on the old
    // direction still stored there.
    gfx::Vector3f direction = Direction(r, {dx, dy, dz});
    r.kind = kDirectional;
    r.light = gfx::Light{};
    r.light.type = gfx::kLightDirectional;
    r.light.diffuse = {1, 1, 1, 0};
    r.light.direction = direction;
    // Written to the device's structure only; the record's own range stays, ready for when the
    // light becomes a point or spot light.
    r.light.range = 5000;
    r.light.attenuation0 = 1;
}

// Scales each channel by the percentage and packs them as 0xAARRGGBB. At the starting 25 percent
// of white, 255 * 0.25 = 63.75 is cut to 63, which gives 0xFF3F3F3F.
void SetAmbientOnDevice() {
    if (state.device == nullptr) return;
    float p = static_cast<float>(state.ambientPercentage) / 100.0f;
    auto scaled = [p](std::int32_t channel) {
        float value = p * static_cast<float>(channel);
        // The percentage is stored as given, so the product may leave the byte's range: 200
        // percent of 255 is 510 and becomes 255. Clamping comes before the cast, since converting
        // a negative float to unsigned is undefined and a larger value would spill into the next
        // channel.
        return static_cast<std::uint32_t>(std::clamp(value, 0.0f, 255.0f));
    };
    std::uint32_t colour = 0xFF000000u | scaled(state.ambientRed) << 16 | scaled(state.ambientGreen) << 8 | scaled(state.ambientBlue);
    state.device->SetRenderState(gfx::kRsAmbient, colour);
}

// Packs without masking, relying on FogColor having clamped each channel to 0..255. Red 128, green
// 64 and blue 32 give 0x804020.
std::uint32_t FogColour() {
    return static_cast<std::uint32_t>(state.fogRed) << 16 | static_cast<std::uint32_t>(state.fogGreen) << 8 |
           static_cast<std::uint32_t>(state.fogBlue);
}

void SetFogOnDevice() {
    gfx::Device* d = state.device;
    if (d == nullptr) return;
    d->SetRenderState(gfx::kRsFogEnable, state.fogOn ? 1 : 0);
    d->SetRenderState(gfx::kRsFogColor, FogColour());
    d->SetRenderState(gfx::kRsFogVertexMode, gfx::kFogLinear);
    d->SetRenderState(gfx::kRsFogStart, FloatBits(state.fogStart));
    d->SetRenderState(gfx::kRsFogEnd, FloatBits(state.fogEnd));
}

// Sets every light and setting on the device again (a new device after a display reset).
void SetEverythingOnDevice() {
    // Hidden lights are sent as well, so that a later ShowLight works on the new device as it did
    // on the old one.
    for (auto& node : state.bank) SetOnDevice(node.key, *node.record);
    SetAmbientOnDevice();
    SetFogOnDevice();
    if (state.device) {
        state.device->SetRenderState(gfx::kRsSpecularEnable, state.specularOn ? 1 : 0);
        state.device->SetRenderState(gfx::kRsNormalizeNormals, state.normalizationOn ? 1 : 0);
    }
}

// A direction from three angles in degrees: (0, 0, 1) turned by Rx x Ry x Rz.
gfx::Vector3f Turned(float ax, float ay, float az) {
    // Angles of 0, 0, 0 leave (0, 0, 1). The order of the factors matters: rotations do not
    // commute, so swapping them would turn lights differently for the same angles.
    maths::Matrix m = maths::MatrixMultiply(maths::MatrixMultiply(maths::MatrixRotationX(ax * kDegrees), maths::MatrixRotationY(ay * kDegrees)),
                                            maths::MatrixRotationZ(az * kDegrees));
    maths::Vector3 d = maths::TransformNormal(maths::Vector3{0, 0, 1}, m);
    return {d.x, d.y, d.z};
}

// Changes a light with `change` and sets it on the device.
template <typename Change>
void Changed(std::int32_t number, Change change) {
    // When the light is missing, Find has already raised the error, and neither the record nor the
    // device is touched.
    LightRecord* r = Find(number);
    if (r == nullptr) return;
    change(*r);
    SetOnDevice(number, *r);
}

// Changes a stored-only member.
template <typename Change>
void Stored(std::int32_t number, Change change) {
    // Nothing goes to the device here. The value takes effect with the next command that goes
    // through Changed, or with UpdateLight, because those send the whole structure.
    if (LightRecord* r = Find(number)) change(*r);
}

// Reads one value from a light. A missing light raises its error and answers 0, which a caller
// can't tell from a real 0.
template <typename Query>
float Ask(std::int32_t number, Query query) {
    LightRecord* r = Find(number);
    return r ? query(*r) : 0.0f;
}

// Tests that a vector exists before it is read or written, raising 7801 if not.
bool VectorReady(std::int32_t vector) {
    if (VectorValueExists(vector)) return true;
    RaiseRuntimeError(7801);
    return false;
}

}  // namespace

void Constructor(void* /*displayLibrary*/) {
    // Fetched first, because the calls below send light 0 and the settings to it.
    state.device = display::GetDisplayDevice();
    state.bank.Clear();
    state.fogStart = 0;
    state.fogEnd = 3000.0f;
    state.ambientPercentage = 25;
    state.ambientRed = state.ambientGreen = state.ambientBlue = 255;
    state.fogRed = state.fogGreen = state.fogBlue = 0;
    state.fogOn = false;
    // Light 0 is the scene's default directional light. It is added here directly because
    // MakeLight refuses number 0.
    auto light0 = std::make_unique<LightRecord>();
    MakeDirectionalLight(*light0, 0.1f, -0.7f, 0.2f);
    light0->range = 1000.0f;
    SetOnDevice(0, *state.bank.Add(0, std::move(light0)));
    SetAmbientOnDevice();
    if (state.device) state.device->SetRenderState(gfx::kRsFogEnable, 0);
}

void Destructor() {
    if (state.device) {
        // The lights are switched off while the bank still holds their numbers; once it is cleared
        // there is no list of what to disable.
        for (auto& node : state.bank) state.device->LightEnable(static_cast<std::uint32_t>(node.key), false);
    }
    state.bank.Clear();
    state.device = nullptr;
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

void PassCoreData(void* record) {
    state.core = static_cast<CoreRecord*>(record);
    // Starts the core's flag at off, in line with fogOn; FogOn and FogOff then change both
    // together.
    if (state.core) state.core->fogFlag = 0;
}

// The lights and settings outlive a display reset: the new device gets them all again.
void RefreshD3D(int mode) {
    // Modes other than 1 are ignored, leaving the device pointer as it is.
    if (mode != 1) return;
    // The pointer must be renewed before anything is set, or the settings would go to the previous
    // device.
    state.device = display::GetDisplayDevice();
    SetEverythingOnDevice();
}

}  // namespace quillon::lights

using namespace quillon::lights;
namespace gfx = quillon::platform::gfx;

void MakeLight(std::int32_t light) {
    // Tested before the range, which would otherwise report 0 as 7301. Light 0 belongs to the
    // constructor and can be neither made nor deleted by command.
    if (light == 0) return RaiseRuntimeError(7305);
    if (light < 1 || light > kHighestLight) return RaiseRuntimeError(7301);
    // An existing light is refused rather than replaced, so its settings stay.
    if (state.bank.Find(light)) return RaiseRuntimeError(7302);
    LightRecord* r = state.bank.Add(light, std::make_unique<LightRecord>());
    MakePointLight(*r, 0, 0, 0);
    SetOnDevice(light, *r);
}

void DeleteLight(std::int32_t light) {
    if (light == 0) return RaiseRuntimeError(7305);
    if (light < 1 || light > kHighestLight) return RaiseRuntimeError(7301);
    if (!state.bank.Find(light)) return RaiseRuntimeError(7303);
    // The device holds its own copy of the light, so removing the record alone would leave it
    // shining.
    if (state.device) state.device->LightEnable(static_cast<std::uint32_t>(light), false);
    state.bank.Remove(light);
}

void SetPointLight(std::int32_t light, float x, float y, float z) {
    Changed(light, [&](LightRecord& r) { MakePointLight(r, x, y, z); });
}

// Rebuilds the light as a spot at the origin pointing straight down, so position and rotation have
// to be set after this call. The angles arrive in degrees and are stored in radians: 90 becomes
// about 1.5708.
void SetSpotLight(std::int32_t light, float innerAngle, float outerAngle) {
    Changed(light, [&](LightRecord& r) {
        r.kind = kSpot;
        r.light = gfx::Light{};
        r.light.type = gfx::kLightSpot;
        r.light.diffuse = {1, 1, 1, 0};
        r.light.specular = {1, 1, 1, 1};
        r.light.position = {0, 0, 0};
        r.light.direction = {0, -1, 0};
        // The range set earlier carries over from the record, since the structure was just
        // cleared.
        r.light.range = r.range;
        r.light.falloff = 1;
        r.light.attenuation0 = 1;
        r.light.theta = innerAngle * kDegrees;
        r.light.phi = outerAngle * kDegrees;
    });
}

void SetDirectionalLight(std::int32_t light, float dx, float dy, float dz) {
    Changed(light, [&](LightRecord& r) { MakeDirectionalLight(r, dx, dy, dz); });
}

// Also rewrites the constant and quadratic attenuation, so values set by SetLightAttenuation0 or
// SetLightAttenuation2 must come after this call to last.
void SetLightRange(std::int32_t light, float range) {
    Changed(light, [&](LightRecord& r) { ApplyRange(r, range); });
}

void PositionLight(std::int32_t light, float x, float y, float z) {
    Changed(light, [&](LightRecord& r) { r.light.position = {x, y, z}; });
}

// The angles are absolute, not added to the present direction.
void RotateLight(std::int32_t light, float ax, float ay, float az) {
    Changed(light, [&](LightRecord& r) { r.light.direction = Direction(r, Turned(ax, ay, az)); });
}

void PointLight(std::int32_t light, float x, float y, float z) {
    Changed(light, [&](LightRecord& r) {
        // Aims along the unit vector from the light to the point: from (0, 10, 0) to the origin
        // the difference is (0, -10, 0), its length 10 and the direction (0, -1, 0). If the length
        // overflows to infinity, the quotients are 0 or NaN and Direction keeps the old direction.
        gfx::Vector3f p = r.light.position;
        float dx = x - p.x, dy = y - p.y, dz = z - p.z, length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // A point at the light itself gives no direction: the light keeps the one it has.
        if (length > 0) r.light.direction = Direction(r, {dx / length, dy / length, dz / length});
    });
}

// Splits a packed colour, ignoring its top byte: 0xFF8000 becomes 255, 128, 0.
void ColorLight(std::int32_t light, std::uint32_t colour) {
    ColorLight(light, static_cast<std::int32_t>((colour >> 16) & 255), static_cast<std::int32_t>((colour >> 8) & 255),
               static_cast<std::int32_t>(colour & 255));
}

void ColorLight(std::int32_t light, std::int32_t red, std::int32_t green, std::int32_t blue) {
    Changed(light, [&](LightRecord& r) {
        // Maps 0..255 to 0..1 without clamping, so 510 gives 2.0. The diffuse alpha is left alone.
        r.light.diffuse.r = static_cast<float>(red) / 255.0f;
        r.light.diffuse.g = static_cast<float>(green) / 255.0f;
        r.light.diffuse.b = static_cast<float>(blue) / 255.0f;
    });
}

// Alpha comes first in the parameters but last in the device's structure. Like the setters below
// it, this only stores.
void SetLightSpecular(std::int32_t light, float a, float r, float g, float b) {
    Stored(light, [&](LightRecord& l) { l.light.specular = {r, g, b, a}; });
}
void SetLightAmbient(std::int32_t light, float a, float r, float g, float b) {
    Stored(light, [&](LightRecord& l) { l.light.ambient = {r, g, b, a}; });
}
void SetLightFalloff(std::int32_t light, float value) {
    Stored(light, [&](LightRecord& l) { l.light.falloff = value; });
}
void SetLightAttenuation0(std::int32_t light, float value) {
    Stored(light, [&](LightRecord& l) { l.light.attenuation0 = value; });
}
void SetLightAttenuation1(std::int32_t light, float value) {
    Stored(light, [&](LightRecord& l) { l.light.attenuation1 = value; });
}
void SetLightAttenuation2(std::int32_t light, float value) {
    Stored(light, [&](LightRecord& l) { l.light.attenuation2 = value; });
}
// An empty change: its purpose is the device call that Changed makes afterwards, which sends the
// values the stored-only setters left in the record.
void UpdateLight(std::int32_t light) { Changed(light, [](LightRecord&) {}); }
void HideLight(std::int32_t light) { Changed(light, [](LightRecord& r) { r.visible = 0; }); }
void ShowLight(std::int32_t light) { Changed(light, [](LightRecord& r) { r.visible = 1; }); }

void PositionLightToVector(std::int32_t light, std::int32_t vector) {
    // The light is tested first, and the vector only if the light exists, so one call raises at
    // most one error. GetVector3 is not reached without an existing vector.
    if (Find(light) == nullptr || !VectorReady(vector)) return;
    float v[3];
    GetVector3(v, vector);
    PositionLight(light, v[0], v[1], v[2]);
}

void RotateLightToVector(std::int32_t light, std::int32_t vector) {
    if (Find(light) == nullptr || !VectorReady(vector)) return;
    float v[3];
    GetVector3(v, vector);
    RotateLight(light, v[0], v[1], v[2]);
}

void SetVectorToLightPosition(std::int32_t vector, std::int32_t light) {
    LightRecord* r = Find(light);
    // The same order of tests as above: with a bad light number the vector is not even looked up,
    // and it keeps its value.
    if (r == nullptr || !VectorReady(vector)) return;
    SetVector3(vector, r->light.position.x, r->light.position.y, r->light.position.z);
}

void SetVectorToLightDirection(std::int32_t vector, std::int32_t light) {
    LightRecord* r = Find(light);
    if (r == nullptr || !VectorReady(vector)) return;
    SetVector3(vector, r->light.direction.x, r->light.direction.y, r->light.direction.z);
}

void SetAmbientLight(std::int32_t percentage) {
    // Kept unclamped; SetAmbientOnDevice limits the resulting channels instead.
    state.ambientPercentage = percentage;
    SetAmbientOnDevice();
}

void ColorAmbientLight(std::uint32_t colour) {
    // The colour is stored at full strength and scaled when sent: 0x804020 at 50 percent reaches
    // the device as 64, 32, 16.
    state.ambientRed = static_cast<std::int32_t>((colour >> 16) & 255);
    state.ambientGreen = static_cast<std::int32_t>((colour >> 8) & 255);
    state.ambientBlue = static_cast<std::int32_t>(colour & 255);
    SetAmbientOnDevice();
}

void FogOn() {
    if (state.core) state.core->fogFlag = 1;
    state.fogOn = true;
    // Sends the colour and distances too, not just the switch, so fog set up beforehand appears
    // complete.
    SetFogOnDevice();
}

void FogOff() {
    if (state.core) state.core->fogFlag = 0;
    state.fogOn = false;
    if (state.device) state.device->SetRenderState(gfx::kRsFogEnable, 0);
}

void FogColor(std::int32_t red, std::int32_t green, std::int32_t blue) {
    // Clamped on the way in, because FogColour shifts the channels together unmasked.
    state.fogRed = Channel(red);
    state.fogGreen = Channel(green);
    state.fogBlue = Channel(blue);
    if (state.device) state.device->SetRenderState(gfx::kRsFogColor, FogColour());
}

// Moves only the far end and keeps the start last set, 0 at first.
void FogDistance(float end) { FogDistance(state.fogStart, end); }

void FogDistance(float start, float end) {
    state.fogStart = start;
    state.fogEnd = end;
    if (state.device) {
        state.device->SetRenderState(gfx::kRsFogStart, FloatBits(start));
        state.device->SetRenderState(gfx::kRsFogEnd, FloatBits(end));
    }
}

void SetSpecularOn() {
    // Remembered as well as sent, so that a display reset can restore it; the normalisation switch
    // below works the same way.
    state.specularOn = true;
    if (state.device) state.device->SetRenderState(gfx::kRsSpecularEnable, 1);
}
void SetSpecularOff() {
    state.specularOn = false;
    if (state.device) state.device->SetRenderState(gfx::kRsSpecularEnable, 0);
}
void SetNormalizationOn() {
    state.normalizationOn = true;
    if (state.device) state.device->SetRenderState(gfx::kRsNormalizeNormals, 1);
}
void SetNormalizationOff() {
    state.normalizationOn = false;
    if (state.device) state.device->SetRenderState(gfx::kRsNormalizeNormals, 0);
}

std::int32_t GetLightExist(std::int32_t light) {
    // Only a number above the range is an error here. A missing light is an ordinary answer of 0,
    // so Find, which would raise 7303, is not used.
    if (light > kHighestLight) {
        RaiseRuntimeError(7301);
        return 0;
    }
    return state.bank.Find(light) ? 1 : 0;
}

std::int32_t GetLightType(std::int32_t light) {
    LightRecord* r = Find(light);
    // No kind has the value -1, so it marks a missing light clearly.
    return r ? r->kind : -1;
}

float GetLightX(std::int32_t light) { return Ask(light, [](const LightRecord& r) { return r.light.position.x; }); }
float GetLightY(std::int32_t light) { return Ask(light, [](const LightRecord& r) { return r.light.position.y; }); }
float GetLightZ(std::int32_t light) { return Ask(light, [](const LightRecord& r) { return r.light.position.z; }); }
float GetLightDirectionX(std::int32_t light) { return Ask(light, [](const LightRecord& r) { return r.light.direction.x; }); }
float GetLightDirectionY(std::int32_t light) { return Ask(light, [](const LightRecord& r) { return r.light.direction.y; }); }
float GetLightDirectionZ(std::int32_t light) { return Ask(light, [](const LightRecord& r) { return r.light.direction.z; }); }
std::int32_t GetLightVisible(std::int32_t light) {
    LightRecord* r = Find(light);
    // A missing light answers 0 like a hidden one, but only after an error was raised.
    return r ? r->visible : 0;
}
// Reports the record's range, already limited to 0 or more by ApplyRange, not the 5000 a
// directional light gives the device.
float GetLightRange(std::int32_t light) { return Ask(light, [](const LightRecord& r) { return r.range; }); }
