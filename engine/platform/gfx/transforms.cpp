// The device's matrices: kept in fixed slots, with world x view x projection, world x view and
// the normal matrix worked out only when one of them changed; and the clip planes.
#include "device_state.h"
#include "platform/gfxutil/maths.h"

namespace quillon::platform::gfx {
namespace {

// The slot of a transform number, null for numbers the device does not keep.
Matrix* SlotOf(Transforms& t, std::uint32_t slot, bool create) {
    if (slot == kTransformView) return &t.view;
    if (slot == kTransformProjection) return &t.projection;
    if (slot >= kTransformTexture0 && slot < kTransformTexture0 + kStageCount) return &t.texture[slot - kTransformTexture0];
    if (slot >= kTransformWorld && slot < kTransformWorld + 4) return &t.world[slot - kTransformWorld];
    if (slot < kTransformWorld + 256) {
        auto found = t.others.find(slot);
        if (found != t.others.end()) return &found->second;
        return create ? &t.others[slot] : nullptr;
    }
    return nullptr;
}

// The normal matrix of row vectors: the inverse transpose of the upper 3 x 3 of world-view,
// laid out as the shader's mat3 reads it.
void NormalMatrix(const Matrix& m, float out[9]) {
    const float(*a)[4] = m.m;
    float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1], c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2],
          c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    float c10 = a[0][2] * a[2][1] - a[0][1] * a[2][2], c11 = a[0][0] * a[2][2] - a[0][2] * a[2][0],
          c12 = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    float c20 = a[0][1] * a[1][2] - a[0][2] * a[1][1], c21 = a[0][2] * a[1][0] - a[0][0] * a[1][2],
          c22 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    float determinant = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    float k = determinant != 0 ? 1.0f / determinant : 0.0f;
    // The cofactors over the determinant are the inverse transposed.
    float cofactors[9] = {c00, c01, c02, c10, c11, c12, c20, c21, c22};
    for (int i = 0; i < 9; ++i) out[i] = cofactors[i] * k;
}

}  // namespace

void UpdateDerivedTransforms(DeviceState& s) {
    Transforms& t = s.transforms;
    if (!t.derivedDirty) return;
    t.worldView = gfxutil::MatrixMultiply(t.world[0], t.view);
    t.worldViewProjection = gfxutil::MatrixMultiply(t.worldView, t.projection);
    NormalMatrix(t.worldView, t.normalMatrix);
    t.derivedDirty = false;
}

Result Device::SetTransform(std::uint32_t slot, const Matrix& matrix) {
    DeviceState& s = *state_;
    Matrix* target = SlotOf(s.transforms, slot, true);
    if (target == nullptr) return kInvalidCall;
    Flush();
    *target = matrix;
    if (slot >= kTransformTexture0 && slot < kTransformTexture0 + kStageCount) {
        Bump(s, kGroupTextureMatrices);
    } else if (slot == kTransformWorld || slot == kTransformView || slot == kTransformProjection) {
        s.transforms.derivedDirty = true;
        Bump(s, kGroupTransforms);
        if (slot != kTransformWorld && s.renderStates[kRsClipPlaneEnable] != 0) Bump(s, kGroupClipPlanes);
        if (slot == kTransformView) Bump(s, kGroupLighting);  // lights are lit in camera space
    }
    return kOk;
}

Result Device::GetTransform(std::uint32_t slot, Matrix* matrix) const {
    if (matrix == nullptr) return kInvalidCall;
    Matrix* kept = SlotOf(state_->transforms, slot, false);
    *matrix = kept ? *kept : Matrix{};
    return kOk;
}

Result Device::SetClipPlane(std::uint32_t index, const float plane[4]) {
    if (index >= kMaxClipPlanes || plane == nullptr) return kInvalidCall;
    Flush();
    std::memcpy(state_->clipPlanes[index], plane, sizeof state_->clipPlanes[index]);
    Bump(*state_, kGroupClipPlanes);
    return kOk;
}

Result Device::GetClipPlane(std::uint32_t index, float plane[4]) const {
    if (index >= kMaxClipPlanes || plane == nullptr) return kInvalidCall;
    std::memcpy(plane, state_->clipPlanes[index], sizeof state_->clipPlanes[index]);
    return kOk;
}

}  // namespace quillon::platform::gfx
