// Placing, turning and scaling objects: the transform chain (scale, then rotate, then move;
// a fixed pivot first, a glue target's limb last), free flight about the object's own axes,
// pointing, pivots and glue.
#include <algorithm>
#include <cmath>

#include "object_module.h"
#include "platform/gfxutil/maths.h"
#include "quillon/object.h"

namespace quillon::objects {
namespace {

namespace maths = platform::gfxutil;

// Places, turns and scales objects, and keeps the matrices derived from that in step. The public
// calls look up the record, change its position, angles, free-flight matrix or scale, and finish
// through Changed, which rebuilds the world matrix and the limbs' world matrices. A new
// orientation must go through RecomputeDirections before that, as the move calls travel along the
// stored directions. Glued objects also depend on their target's limb, so FollowGlue refreshes the
// chain from the top down before a world position is read.
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kTwoPi = 6.2831855f;

Matrix16 RotationAbout(int axis, float degrees) {
    float a = degrees * kDegrees;
    return FromDevice(axis == 0 ? maths::MatrixRotationX(a) : axis == 1 ? maths::MatrixRotationY(a) : maths::MatrixRotationZ(a));
}

// Into [0, 360): 360 added or taken at most 100 times, else 0.
float WrapDegrees(float angle) {
    for (int i = 0; i < 100 && angle < 0; ++i) angle += 360.0f;
    for (int i = 0; i < 100 && angle >= 360.0f; ++i) angle -= 360.0f;
    // An angle still outside after 100 steps gives 0: 36400 comes down to 400 and is dropped. A
    // value that is not a number fails both comparisons and gives 0 as well.
    return angle >= 0 && angle < 360.0f ? angle : 0.0f;
}

// One turn is enough for the results of atan2, which lie within half a turn of 0. The second test
// is not redundant: a tiny negative angle plus a full turn can round to exactly kTwoPi.
float WrapRadians(float angle) {
    if (angle < 0) angle += kTwoPi;
    if (angle >= kTwoPi) angle -= kTwoPi;
    return angle;
}

// The glue target's limb matrix, without its rotation for a glue that ignores it.
bool GlueMatrix(ObjectRecord& record, Matrix16* out) {
    ObjectRecord* target = PeekObject(record.glueObject);
    // On false, RebuildWorldMatrix leaves the object where its own transform puts it; this covers
    // a target that is gone and an object glued to itself.
    if (target == nullptr || target == &record) return false;
    ObjectRecord& source = target->Source();
    if (record.glueLimb < 0 || static_cast<std::size_t>(record.glueLimb) >= source.frameList.size()) return false;
    // An instance borrows its source's frames, whose combined matrices hold the source's place in
    // the world, so the limb is placed with the instance's own world matrix instead.
    const Frame& limb = *source.frameList[static_cast<std::size_t>(record.glueLimb)];
    *out = target->IsInstance() ? Multiply(limb.objectMatrix, target->worldMatrix) : limb.combinedMatrix;
    // The upper 3x3 becomes the identity, which drops the limb's scale along with its rotation;
    // the translation in elements 12 to 14 stays.
    if (record.glueWithoutRotation) {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) (*out)[row * 4 + column] = row == column ? 1.0f : 0.0f;
    }
    return true;
}

ObjectRecord* Transformable(std::int32_t object) { return FindObject(object); }

// A glued object follows its target wherever that has moved or been posed since.
ObjectRecord* GluedObjectUpToDate(std::int32_t object) {
    ObjectRecord* record = FindObject(object);
    // A fresh stamp makes FollowGlue walk the whole chain again rather than take it as already
    // visited.
    if (record && record->glued) FollowGlue(*record, ++State().glueStamp);
    return record;
}

void Changed(ObjectRecord& record) {
    record.positionChanged = 1;
    RebuildWorldMatrix(record);
}

void SetPosition(ObjectRecord& record, Vec3 position) {
    record.previousPosition = record.position;
    record.position = position;
    record.translationMatrix = FromDevice(maths::MatrixTranslation(position.x, position.y, position.z));
    Changed(record);
}

void LeaveFreeFlight(ObjectRecord& record) {
    record.freeFlight = 0;
}

void SetAngles(ObjectRecord& record, Vec3 angles) {
    // Comes first, because RecomputeDirections and the rebuild take the free-flight matrix instead
    // of the angles while the flag is set.
    LeaveFreeFlight(record);
    record.angles = angles;
    RecomputeDirections(record);
    Changed(record);
}

// The free-flight matrix turned about one of the object's own axes; the angles first become
// those of the matrix as it was.
void FreeFlightTurn(std::int32_t object, int axis, float degrees) {
    ObjectRecord* record = Transformable(object);
    if (record == nullptr) return;
    if (!record->freeFlight) {
        // The first turn starts from the present angles, so the object does not jump on entering
        // free flight.
        record->freeFlightMatrix = EulerRotation(*record);
        record->freeFlight = 1;
    }
    // A reference, not a copy: the angles must be read from it before the matrix is replaced
    // below.
    const Matrix16& m = record->freeFlightMatrix;
    if (std::fabs(m[2]) > 1.0f) {
        record->angles = {0, m[2] * 90.0f, 0};
    } else {
        // In a matrix turned about x, then y, then z, element 2 is minus the sine of the y angle.
        // A plain y turn of 30 degrees has -0.5 there, and the arcsine of 0.5 gives back 30.
        record->angles = {std::atan2(m[6], m[10]) * kRadiansToDegrees, std::asin(-m[2]) * kRadiansToDegrees,
                          std::atan2(m[1], m[0]) * kRadiansToDegrees};
    }
    // The new turn stands on the left and so acts first, which makes it a turn about the object's
    // own axis; on the right it would be about the world's.
    record->freeFlightMatrix = Multiply(RotationAbout(axis, degrees), record->freeFlightMatrix);
    RecomputeDirections(*record);
    Changed(*record);
}

void Move(std::int32_t object, const Vec3 ObjectRecord::*axis, float distance) {
    ObjectRecord* record = Transformable(object);
    if (record == nullptr) return;
    const Vec3& d = record->*axis;
    // With look at (0, 0, 1), an object at (1, 2, 3) moved by 5 lands at (1, 2, 8).
    SetPosition(*record, {record->position.x + d.x * distance, record->position.y + d.y * distance,
                          record->position.z + d.z * distance});
}

}  // namespace

Matrix16 EulerRotation(const ObjectRecord& record) {
    Matrix16 x = RotationAbout(0, record.angles.x), y = RotationAbout(1, record.angles.y),
             z = RotationAbout(2, record.angles.z);
    // The left factor acts first, so order 0 turns about x, then y, then z, and other values turn
    // the opposite way round.
    return record.rotationOrder == 0 ? Multiply(Multiply(x, y), z) : Multiply(Multiply(z, y), x);
}

void RecomputeDirections(ObjectRecord& record) {
    // The fixed pivot, the scale and the glue play no part here: the directions come from the
    // free-flight matrix or the current angles alone.
    Matrix16 rotation = record.freeFlight ? record.freeFlightMatrix : EulerRotation(record);
    record.look = TransformDirection({0, 0, 1}, rotation);
    record.up = TransformDirection({0, 1, 0}, rotation);
    record.right = TransformDirection({1, 0, 0}, rotation);
}

void RebuildWorldMatrix(ObjectRecord& record) {
    // While locked, the setters still store their values, but the world matrix and the limbs'
    // combined matrices stay as they are.
    if (record.matrixLocked) return;
    record.rotationX = RotationAbout(0, record.angles.x);
    record.rotationY = RotationAbout(1, record.angles.y);
    record.rotationZ = RotationAbout(2, record.angles.z);
    if (record.freeFlight) {
        record.rotationMatrix = record.freeFlightMatrix;
    } else if (record.rotationOrder == 0) {
        record.rotationMatrix = Multiply(Multiply(record.rotationX, record.rotationY), record.rotationZ);
    } else {
        record.rotationMatrix = Multiply(Multiply(record.rotationZ, record.rotationY), record.rotationX);
    }
    // On the left, so the pivot turns the model before its current rotation does.
    if (record.pivotFixed) record.rotationMatrix = Multiply(record.pivotMatrix, record.rotationMatrix);
    record.scaleRotation = Multiply(record.scaleMatrix, record.rotationMatrix);
    // Scale acts before the move: with scale 2 and a position of 10, a vertex at x = 1 lands at
    // 12, not 22.
    record.worldMatrix = Multiply(record.scaleRotation, record.translationMatrix);
    Matrix16 glue;
    if (record.glued && GlueMatrix(record, &glue)) {
        // A glued object's own transform counts inside the limb's space, so its position is an
        // offset from the limb.
        record.worldMatrix = Multiply(record.worldMatrix, glue);
        record.scaleRotation = record.worldMatrix;
    }
    // Comes last, as it needs the final world matrix, glue included; objects glued to these limbs
    // read the result.
    for (Frame* frame : record.frameList) frame->combinedMatrix = Multiply(frame->objectMatrix, record.worldMatrix);
}

void FollowGlue(ObjectRecord& record, std::uint32_t stamp) {
    // Up the chain to the first object that is not glued, whose glue is gone, or that this
    // stamp has already seen; then down again, each target before its follower.
    std::vector<ObjectRecord*> chain;
    ObjectRecord* top = &record;
    // Stamping each object on the way up also ends a ring of glue: when A follows B and B follows
    // A, the walk stops on meeting A again.
    while (top && top->glued && top->glueStamp != stamp) {
        top->glueStamp = stamp;
        chain.push_back(top);
        top = PeekObject(top->glueObject);
    }
    // Reached by an unglued object at the top; one that already carries the stamp is not posed
    // twice.
    if (top && top->glueStamp != stamp) {
        top->glueStamp = stamp;
        PoseObject(*top);
    }
    // The chain was filled follower first, so it is read backwards. With 3 glued to 2 and 2 glued
    // to 1, object 1 is posed first, then 2, then 3, each finding its target's limb up to date.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ObjectRecord& follower = **it;
        // A glue whose target has gone ends; a live one follows the target's latest place.
        if (PeekObject(follower.glueObject) == nullptr) follower.glued = 0;
        PoseObject(follower);
        RebuildWorldMatrix(follower);
    }
}

// On false the outputs are left untouched. The free-flight matrix is copied whether or not the
// object is in free flight, so callers must look at the flag before using it.
bool ObjectOrientation(std::int32_t object, float look[3], float up[3], float right[3], float angles[3],
                       std::uint8_t* freeFlight, std::uint8_t* orderXYZ, float freeFlightMatrix[16]) {
    ObjectRecord* record = FindObject(object);
    if (record == nullptr) return false;
    const Vec3* vectors[] = {&record->look, &record->up, &record->right, &record->angles};
    float* outs[] = {look, up, right, angles};
    for (int i = 0; i < 4; ++i) {
        outs[i][0] = vectors[i]->x;
        outs[i][1] = vectors[i]->y;
        outs[i][2] = vectors[i]->z;
    }
    *freeFlight = record->freeFlight;
    *orderXYZ = record->rotationOrder == 0 ? 1 : 0;
    std::copy(record->freeFlightMatrix.begin(), record->freeFlightMatrix.end(), freeFlightMatrix);
    return true;
}

void ApplyScale(ObjectRecord& record, Vec3 factors) {
    record.scale = factors;
    record.scaleMatrix = FromDevice(maths::MatrixScaling(factors.x, factors.y, factors.z));
    // The largest factor keeps the sphere around the stretched model: radius 10 scaled by (1, 2,
    // 0.5) gives 20.
    float largest = std::max({factors.x, factors.y, factors.z});
    record.scaledRadius = record.radius * largest;
    // Without a collision radius, the scaled one keeps the value it had.
    if (record.collisionRadius > 0) {
        record.scaledCollisionRadius =
            record.boundsDuringAnimation ? record.collisionRadius + 3000.0f : record.collisionRadius * largest;
    }
    Changed(record);
}

}  // namespace quillon::objects

using namespace quillon::objects;

void PositionObject(std::int32_t object, float x, float y, float z) {
    // For a glued object these coordinates are relative to the limb, not the world.
    if (ObjectRecord* record = Transformable(object)) SetPosition(*record, {x, y, z});
}

void RotateObject(std::int32_t object, float angleX, float angleY, float angleZ) {
    if (ObjectRecord* record = Transformable(object)) SetAngles(*record, {angleX, angleY, angleZ});
}

void RotateObjectX(std::int32_t object, float angle) {
    // The other two angles are passed back in unchanged, since SetAngles replaces all three.
    if (ObjectRecord* record = Transformable(object)) SetAngles(*record, {angle, record->angles.y, record->angles.z});
}

void RotateObjectY(std::int32_t object, float angle) {
    if (ObjectRecord* record = Transformable(object)) SetAngles(*record, {record->angles.x, angle, record->angles.z});
}

void RotateObjectZ(std::int32_t object, float angle) {
    if (ObjectRecord* record = Transformable(object)) SetAngles(*record, {record->angles.x, record->angles.y, angle});
}

void PointObject(std::int32_t object, float x, float y, float z) {
    ObjectRecord* record = Transformable(object);
    if (record == nullptr) return;
    float dx = x - record->position.x, dy = y - record->position.y, dz = z - record->position.z;
    float yaw = WrapRadians(std::atan2(dx, dz));
    // The direction turned back by the yaw lies in the y-z plane.
    float turnedZ = dx * std::sin(yaw) + dz * std::cos(yaw);
    // Negated because a positive x angle tips the object down. From the origin towards (0, 10, 10)
    // the yaw is 0, turnedZ is 10 and the pitch is -45 degrees, stored as 315. Pointing at the
    // object's own position gives angles of 0.
    float pitch = WrapRadians(-std::atan2(dy, turnedZ));
    SetAngles(*record, {WrapDegrees(pitch * kRadiansToDegrees), WrapDegrees(yaw * kRadiansToDegrees), 0});
}

void MoveObject(std::int32_t object, float distance) { Move(object, &ObjectRecord::look, distance); }
// Only look, up and right are stored, so left and down go along right and up with the distance
// negated.
void MoveObjectLeft(std::int32_t object, float distance) { Move(object, &ObjectRecord::right, -distance); }
void MoveObjectRight(std::int32_t object, float distance) { Move(object, &ObjectRecord::right, distance); }
void MoveObjectUp(std::int32_t object, float distance) { Move(object, &ObjectRecord::up, distance); }
void MoveObjectDown(std::int32_t object, float distance) { Move(object, &ObjectRecord::up, -distance); }

// Positive angles turn right, pitch down and roll left; the opposite calls negate them.
void TurnObjectLeft(std::int32_t object, float angle) { FreeFlightTurn(object, 1, -angle); }
void TurnObjectRight(std::int32_t object, float angle) { FreeFlightTurn(object, 1, angle); }
void PitchObjectUp(std::int32_t object, float angle) { FreeFlightTurn(object, 0, -angle); }
void PitchObjectDown(std::int32_t object, float angle) { FreeFlightTurn(object, 0, angle); }
void RollObjectLeft(std::int32_t object, float angle) { FreeFlightTurn(object, 2, angle); }
void RollObjectRight(std::int32_t object, float angle) { FreeFlightTurn(object, 2, -angle); }

void ScaleObject(std::int32_t object, float percentX, float percentY, float percentZ) {
    // Percentages are of the model's own size and do not build up: 50 given twice is still half
    // size.
    if (ObjectRecord* record = Transformable(object)) ApplyScale(*record, {percentX / 100, percentY / 100, percentZ / 100});
}

// The pivot keeps every rotation fixed so far, the earlier ones applied first.
void FixObjectPivot(std::int32_t object) {
    ObjectRecord* record = Transformable(object);
    if (record == nullptr) return;
    // Taken before the angles and the free-flight flag are cleared below; clearing them keeps the
    // rebuild from applying the same rotation twice, once in the pivot and once as the current
    // turn.
    Matrix16 rotation = record->freeFlight ? record->freeFlightMatrix : EulerRotation(*record);
    record->pivotMatrix = record->pivotFixed ? Multiply(record->pivotMatrix, rotation) : rotation;
    record->pivotFixed = 1;
    record->freeFlight = 0;
    record->angles = {};
    // RebuildWorldMatrix would derive these from the zeroed angles too, but not while the matrix
    // is locked.
    record->rotationX = record->rotationY = record->rotationZ = kIdentity;
    RecomputeDirections(*record);
    Changed(*record);
}

void GlueObjectToLimb(std::int32_t object, std::int32_t target, std::int32_t limb) {
    GlueObjectToLimb(object, target, limb, 0);
}

void GlueObjectToLimb(std::int32_t object, std::int32_t target, std::int32_t limb, std::int32_t mode) {
    ObjectRecord* record = Transformable(object);
    if (record == nullptr) return;
    ObjectRecord* targetRecord = FindObject(target);
    // Both the target and the limb are checked before anything changes, so a failed call leaves an
    // earlier glue in place.
    if (targetRecord == nullptr || FindLimb(*targetRecord, limb) == nullptr) return;
    // Must run while glueObject still names the old target; linking waits until the new number is
    // stored.
    UnlinkFollower(*record, object);
    record->glued = 1;
    record->glueObject = target;
    LinkFollower(*record, object);
    record->glueLimb = limb;
    // Mode 1 follows the limb's position only. Mode 2 also clears the object's own position,
    // putting it right on the limb, while other modes keep that position as an offset.
    record->glueWithoutRotation = mode == 1 ? 1 : 0;
    if (mode == 2) {
        SetPosition(*record, {0, 0, 0});
        return;
    }
    Changed(*record);
}

void UnglueObject(std::int32_t object) {
    ObjectRecord* record = GluedObjectUpToDate(object);
    if (record == nullptr) return;
    // Read after the glue is brought up to date and before it is cut, since the rebuild then
    // leaves the limb out.
    Vec3 world{record->worldMatrix[12], record->worldMatrix[13], record->worldMatrix[14]};
    bool wasGlued = record->glued != 0;
    UnlinkFollower(*record, object);
    record->glued = 0;
    if (wasGlued) {
        // The world place becomes the object's own position, so it stays put; the limb's rotation
        // and scale are not carried over.
        SetPosition(*record, world);
        return;
    }
    Changed(*record);
}

float GetObjectX(std::int32_t object) {
    ObjectRecord* r = GluedObjectUpToDate(object);
    // A glued object's stored position is only its offset from the limb, so the world matrix
    // answers instead. A missing object reads as 0.
    return r == nullptr ? 0 : r->glued ? r->worldMatrix[12] : r->position.x;
}

float GetObjectY(std::int32_t object) {
    ObjectRecord* r = GluedObjectUpToDate(object);
    return r == nullptr ? 0 : r->glued ? r->worldMatrix[13] : r->position.y;
}

float GetObjectZ(std::int32_t object) {
    ObjectRecord* r = GluedObjectUpToDate(object);
    return r == nullptr ? 0 : r->glued ? r->worldMatrix[14] : r->position.z;
}

float GetObjectAngleX(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    // The stored angle in degrees; rotation from a fixed pivot or a glue target is not in it.
    return r ? r->angles.x : 0;
}

float GetObjectAngleY(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    return r ? r->angles.y : 0;
}

float GetObjectAngleZ(std::int32_t object) {
    ObjectRecord* r = FindObject(object);
    return r ? r->angles.z : 0;
}
