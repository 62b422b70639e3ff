// Lights, the material and fog: what the device keeps, and the uniforms the generated vertex
// and pixel stages read. Lights are given in world space; the stages light in camera space, so
// positions and directions go through the view matrix when they are uploaded.
#include <cstring>
#include <cmath>

#include "device_state.h"

namespace quillon::platform::gfx {
namespace {

// Float render states are stored as 32-bit patterns, so the bytes are copied as they are:
// 0x3F800000 comes back as 1.0f. Going through memcpy keeps this within the aliasing rules, which
// a pointer cast would break.
float FloatOf(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The comparison is exact: -0.0 counts as zero, while a tiny but nonzero vector passes as a
// direction.
bool ZeroDirection(const Vector3f& d) { return d.x == 0 && d.y == 0 && d.z == 0; }

// The lights that light the scene: the enabled ones with the lowest indices. The stages'
// code changes only when their types do.
void ActiveLightsChanged(DeviceState& s) {
    // Built beside the old list, because the old types are still needed for the comparison below.
    // Taking the lowest indices relies on s.lights iterating in index order.
    std::vector<Light> active;
    for (const auto& [index, slot] : s.lights) {
        if (!slot.enabled) continue;
        active.push_back(slot.light);
        // This cap is what lets UploadLighting and the vertex key index arrays of kMaxActiveLights
        // entries without a check of their own.
        if (active.size() == static_cast<std::size_t>(kMaxActiveLights)) break;
    }
    // Types are compared position by position, as the vertex key lists them in order: point then
    // spot replaced by spot then point is a change, while a light that only moves or changes
    // colour is not and needs just the uniforms.
    bool sameTypes = active.size() == s.activeLights.size();
    for (std::size_t i = 0; sameTypes && i < active.size(); ++i) sameTypes = active[i].type == s.activeLights[i].type;
    if (!sameTypes) PipelineChanged(s);
    s.activeLights = std::move(active);
    Bump(s, kGroupLighting);
}

void Colour(float* out, const ColorValue& c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Alpha sits in the top byte and goes last: 0x80FF4000 becomes red 1.0, green 64/255 (about 0.25),
// blue 0 and alpha 128/255 (about 0.5).
void ArgbColour(float* out, std::uint32_t argb) {
    out[0] = static_cast<float>((argb >> 16) & 255) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 255) / 255.0f;
    out[2] = static_cast<float>(argb & 255) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

}  // namespace

// Both checks come before Flush and the write, so a rejected light leaves the stored one
// untouched. A point light may have a zero direction; the other types may not. Flush precedes the
// write so that whatever it sends out still uses the old light.
Result Device::SetLight(std::uint32_t index, const Light& light) {
    if (light.type < kLightPoint || light.type > kLightDirectional) return kInvalidCall;
    if (light.type != kLightPoint && ZeroDirection(light.direction)) return kInvalidCall;
    DeviceState& s = *state_;
    Flush();
    // The subscript creates the slot when the index is new. A light that is not enabled is only
    // stored: it joins the active list when LightEnable rebuilds it.
    s.lights[index].light = light;
    if (s.lights[index].enabled) ActiveLightsChanged(s);
    return kOk;
}

Result Device::GetLight(std::uint32_t index, Light* light) const {
    auto found = state_->lights.find(index);
    if (light == nullptr || found == state_->lights.end()) return kInvalidCall;
    *light = found->second.light;
    return kOk;
}

Result Device::LightEnable(std::uint32_t index, bool enable) {
    DeviceState& s = *state_;
    auto found = s.lights.find(index);
    // Returns early only for a slot that exists. Disabling an index that was never set goes on to
    // create its slot, after which GetLight and GetLightEnable succeed for that index.
    if (found != s.lights.end() && found->second.enabled == enable) return kOk;
    Flush();
    s.lights[index].enabled = enable;  // a new slot holds the default light: white, along +z
    ActiveLightsChanged(s);
    return kOk;
}

Result Device::GetLightEnable(std::uint32_t index, bool* enabled) const {
    auto found = state_->lights.find(index);
    if (enabled == nullptr || found == state_->lights.end()) return kInvalidCall;
    *enabled = found->second.enabled;
    return kOk;
}

// The comparison is by bytes, so 0.0 against -0.0 counts as a change. That costs one more upload,
// whereas equal bytes can never hide a real change.
Result Device::SetMaterial(const Material& material) {
    // The same material again changes nothing: the lighting uniforms stay uploaded.
    if (std::memcmp(&state_->material, &material, sizeof material) == 0) return kOk;
    Flush();
    state_->material = material;
    Bump(*state_, kGroupLighting);
    return kOk;
}

Result Device::GetMaterial(Material* material) const {
    if (material == nullptr) return kInvalidCall;
    *material = state_->material;
    return kOk;
}

void UploadLighting(DeviceState& s, Program& p) {
    // A negative location means the linked program has no such active uniform. With all three of
    // these absent, the function returns before any light is transformed.
    if (p.lightDiffuse < 0 && p.materialEmissive < 0 && p.globalAmbient < 0) return;
    const Matrix& view = s.transforms.view;
    // The arrays are uploaded at full length, so zeroing them makes the entries past the active
    // lights zero instead of leaving values from an earlier, longer list.
    float position[kMaxActiveLights][3] = {}, direction[kMaxActiveLights][3] = {};
    float diffuse[kMaxActiveLights][4] = {}, specular[kMaxActiveLights][4] = {}, ambient[kMaxActiveLights][4] = {};
    float attenuation[kMaxActiveLights][4] = {}, spot[kMaxActiveLights][4] = {};
    for (std::size_t i = 0; i < s.activeLights.size(); ++i) {
        const Light& l = s.activeLights[i];
        const float p3[3] = {l.position.x, l.position.y, l.position.z}, d3[3] = {l.direction.x, l.direction.y, l.direction.z};
        for (int j = 0; j < 3; ++j) {
            // Vectors are rows multiplied by the matrix, with the translation in row 3. Only
            // positions take it: under a view that just moves z by 5, position (1, 2, 3) becomes
            // (1, 2, 8) and direction (0, 0, 1) stays as it is.
            position[i][j] = p3[0] * view.m[0][j] + p3[1] * view.m[1][j] + p3[2] * view.m[2][j] + view.m[3][j];
            direction[i][j] = d3[0] * view.m[0][j] + d3[1] * view.m[1][j] + d3[2] * view.m[2][j];
        }
        float length = std::sqrt(direction[i][0] * direction[i][0] + direction[i][1] * direction[i][1] +
                                 direction[i][2] * direction[i][2]);
        // A point light can arrive here with a zero direction, and dividing by its length would
        // give NaNs. Otherwise (0, 3, 4) becomes (0, 0.6, 0.8).
        if (length > 0) {
            for (float& c : direction[i]) c /= length;
        }
        Colour(diffuse[i], l.diffuse);
        Colour(specular[i], l.specular);
        Colour(ambient[i], l.ambient);
        attenuation[i][0] = l.attenuation0;
        attenuation[i][1] = l.attenuation1;
        attenuation[i][2] = l.attenuation2;
        attenuation[i][3] = l.range;
        // theta and phi are full cone angles, hence the halving: a phi of 90 degrees is sent as
        // cos(45 degrees), about 0.707. A wider cone gives a smaller number. The fourth component
        // stays 0.
        spot[i][0] = std::cos(l.theta / 2);
        spot[i][1] = std::cos(l.phi / 2);
        spot[i][2] = l.falloff;
    }
    // glUniform calls act on the program in use, so p must already be bound; UseProgram sees to
    // that before it uploads.
    if (p.lightPosition >= 0) glUniform3fv(p.lightPosition, kMaxActiveLights, &position[0][0]);
    if (p.lightDirection >= 0) glUniform3fv(p.lightDirection, kMaxActiveLights, &direction[0][0]);
    if (p.lightDiffuse >= 0) glUniform4fv(p.lightDiffuse, kMaxActiveLights, &diffuse[0][0]);
    if (p.lightSpecular >= 0) glUniform4fv(p.lightSpecular, kMaxActiveLights, &specular[0][0]);
    if (p.lightAmbient >= 0) glUniform4fv(p.lightAmbient, kMaxActiveLights, &ambient[0][0]);
    if (p.lightAttenuation >= 0) glUniform4fv(p.lightAttenuation, kMaxActiveLights, &attenuation[0][0]);
    if (p.lightSpot >= 0) glUniform4fv(p.lightSpot, kMaxActiveLights, &spot[0][0]);
    float c[4];
    const Material& m = s.material;
    // The lambda reuses one buffer for each colour, which works because glUniform4fv has read the
    // values by the time it returns.
    auto colour = [&](GLint location, const ColorValue& value) {
        if (location < 0) return;
        Colour(c, value);
        glUniform4fv(location, 1, c);
    };
    colour(p.materialDiffuse, m.diffuse);
    colour(p.materialAmbient, m.ambient);
    colour(p.materialSpecular, m.specular);
    colour(p.materialEmissive, m.emissive);
    if (p.materialPower >= 0) glUniform1f(p.materialPower, m.power);
    if (p.globalAmbient >= 0) {
        // Unlike the material's float colours, the global ambient is a packed ARGB render state
        // and has to be unpacked first.
        ArgbColour(c, s.renderStates[kRsAmbient]);
        glUniform4fv(p.globalAmbient, 1, c);
    }
}

void UploadFog(DeviceState& s, Program& p) {
    const std::uint32_t* rs = s.renderStates;
    // Start, end and density are float bit patterns held in integer states; an ordinary cast would
    // convert the pattern as a number.
    if (p.fog >= 0) glUniform4f(p.fog, FloatOf(rs[kRsFogStart]), FloatOf(rs[kRsFogEnd]), FloatOf(rs[kRsFogDensity]), 0);
    if (p.fogColour >= 0) {
        float c[4];
        ArgbColour(c, rs[kRsFogColor]);
        glUniform4fv(p.fogColour, 1, c);
    }
}

}  // namespace quillon::platform::gfx
