// Object bounds: each mesh's box in its own space (worked out again only after its vertices
// change), taken through its limb's current place in the object, and the union of them all.
#include <algorithm>
#include <cmath>

#include "object_module.h"

namespace quillon::objects {

// boxVersion records the vertexVersion the box was measured at, so an unchanged mesh costs one
// comparison. Code that edits vertexData must also move vertexVersion, or the old box stays in
// use.
void UpdateMeshBox(Mesh& mesh) {
    if (mesh.boxKnown && mesh.boxVersion == mesh.vertexVersion) return;
    mesh.boxKnown = 1;
    mesh.boxVersion = mesh.vertexVersion;
    // Marked as measured but empty before the stride test, so a mesh with no usable position is
    // not tried again until its vertexVersion moves.
    mesh.boxEmpty = 1;
    std::size_t stride = mesh.vertexStride;
    // A position is three 4-byte floats, so a shorter vertex cannot hold one.
    if (stride < 12) return;
    // The smaller of the stated count and the whole vertices present: 100 bytes at stride 32 give
    // 3, even if vertexCount says 4.
    std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(mesh.vertexCount, 0)), mesh.vertexData.size() / stride);
    for (std::size_t i = 0; i < count; ++i) {
        Vec3 p = ReadVec3(&mesh.vertexData[i * stride]);
        float v[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis) {
            mesh.boxMin[axis] = mesh.boxEmpty ? v[axis] : std::min(mesh.boxMin[axis], v[axis]);
            mesh.boxMax[axis] = mesh.boxEmpty ? v[axis] : std::max(mesh.boxMax[axis], v[axis]);
        }
        // Cleared only after all three axes, since each axis of the first vertex must start its
        // own minimum and maximum.
        mesh.boxEmpty = 0;
    }
}

platform::gfxutil::Primitives PrimitivesOf(const Mesh& mesh) {
    platform::gfxutil::Primitives p;
    p.type = static_cast<std::uint32_t>(mesh.primitiveType);
    // This pointer is borrowed from the mesh, so the result must not outlive a change to
    // indexData. Null means the mesh is not indexed.
    p.indices = mesh.indexData.empty() ? nullptr : mesh.indexData.data();
    p.indexCount = mesh.indexData.size();
    p.vertexCount = mesh.vertexStride ? mesh.vertexData.size() / mesh.vertexStride : 0;
    p.primitiveCount = static_cast<std::size_t>(std::max(mesh.drawPrimitiveCount, 0));
    return p;
}

namespace {

bool AnyBoxOutOfDate(const ObjectRecord& record) {
    bool stale = false;
    for (Frame* frame : record.frameList) {
        ForEachFrameMesh(*frame, [&stale](Mesh& mesh) { stale = stale || !mesh.boxKnown || mesh.boxVersion != mesh.vertexVersion; });
        if (stale) return true;
    }
    return false;
}

void UnionOfLimbBoxes(ObjectRecord& record) {
    bool any = false;
    Vec3 low, high;
    auto take = [&](const Vec3& p) {
        if (!any) {
            low = high = p;
            any = true;
            return;
        }
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    };
    for (Frame* frame : record.frameList) {
        ForEachFrameMesh(*frame, [&](Mesh& mesh) {
            UpdateMeshBox(mesh);
            if (mesh.boxEmpty) return;
            // Each bit of corner picks the maximum on one axis: 5 (binary 101) takes the largest x
            // and z and the smallest y. All eight are needed, as a rotation can make any of them
            // the outermost.
            for (int corner = 0; corner < 8; ++corner) {
                Vec3 p{corner & 1 ? mesh.boxMax[0] : mesh.boxMin[0], corner & 2 ? mesh.boxMax[1] : mesh.boxMin[1],
                       corner & 4 ? mesh.boxMax[2] : mesh.boxMin[2]};
                take(TransformPoint(p, frame->objectMatrix));
            }
        });
    }
    record.boundsMin = low;
    record.boundsMax = high;
    record.boundsCentre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    Vec3 half{(high.x - low.x) / 2, (high.y - low.y) / 2, (high.z - low.z) / 2};
    // Half the box's diagonal: a 6 by 8 by 0 box gives a radius of 5, and a scale of (1, 2, 1)
    // makes scaledRadius 10.
    record.radius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
    record.scaledRadius = record.radius * std::max({record.scale.x, record.scale.y, record.scale.z});
    record.boundsDirty = 0;
}

void CopyBounds(const ObjectRecord& from, ObjectRecord& to) {
    to.boundsMin = from.boundsMin;
    to.boundsMax = from.boundsMax;
    to.boundsCentre = from.boundsCentre;
    to.radius = from.radius;
    // Worked out again, not copied, because an instance has its own scale.
    to.scaledRadius = to.radius * std::max({to.scale.x, to.scale.y, to.scale.z});
}

}  // namespace

// A parent must come before its children in frameList, since a child multiplies by the
// objectMatrix its parent was given earlier in this same loop.
void ComputeBounds(ObjectRecord& record) {
    for (Frame* frame : record.frameList) {
        Matrix16 local = Multiply(frame->offsetMatrix, frame->animationMatrix);
        frame->objectMatrix = frame->parent ? Multiply(local, frame->parent->objectMatrix) : local;
    }
    UnionOfLimbBoxes(record);
}

// Limb matrices are used as they stand here; only ComputeBounds rebuilds them. For an instance the
// source is measured, then its figures are copied across.
void RefreshBounds(ObjectRecord& record) {
    ObjectRecord& source = record.Source();
    if (source.boundsDirty || AnyBoxOutOfDate(source)) UnionOfLimbBoxes(source);
    if (&source != &record) CopyBounds(source, record);
}

}  // namespace quillon::objects
