// Quillon 3D objects: numbered objects (1 to 22000000) made from primitives, meshes or model
// files, cloned and instanced; placed, turned and scaled; lit, coloured, textured and blended;
// animated; edited limb by limb. Angles are in degrees, scales in percent, colours 0xAARRGGBB.
// Limb 0 is an object's root; its other limbs follow depth first, a child before its sibling.
#pragma once

#include <cstdint>

// Making and removing objects.
void MakeObjectSphere(std::int32_t object, float diameter);  // 12 rows, 12 columns
void MakeObjectSphere(std::int32_t object, float diameter, std::int32_t rows, std::int32_t columns);
void MakeObjectBox(std::int32_t object, float width, float height, float depth);
void MakeObjectCube(std::int32_t object, float size);
void MakeObjectCylinder(std::int32_t object, float size);  // an open tube as wide and as high as size
void MakeObjectCone(std::int32_t object, float size);      // open at its base
void MakeObjectPyramid(std::int32_t object, float size);
void MakeObjectPlane(std::int32_t object, float width, float height);  // seen from both sides
void MakeObjectPlane(std::int32_t object, std::int32_t size);
void MakeObjectTriangle(std::int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float x3,
                        float y3, float z3);
// A one-limb object holding a copy of the mesh, textured with the image (0: none).
void MakeObjectFromMesh(std::int32_t object, std::int32_t mesh, std::int32_t image);
// A one-limb object with a zero-filled triangle list of the vertex format and sizes.
void MakeObjectEmpty(std::int32_t object, std::int32_t vertexFormat, std::int32_t vertexCount,
                     std::int32_t indexCount);
// Texture modes 0 to 5 say how found textures combine with the model's own settings; the image
// flags are the image loader's texture mode.
void LoadObject(const char* fileName, std::int32_t object);
void LoadObject(const char* fileName, std::int32_t object, std::int32_t textureMode);
void LoadObject(const char* fileName, std::int32_t object, std::int32_t textureMode, std::int32_t imageFlags);
void SaveObject(const char* fileName, std::int32_t object);  // never replaces a file
void DeleteObject(std::int32_t object);  // also its instances; a missing object is ignored
void DeleteObjects(std::int32_t first, std::int32_t last);
void CloneObject(std::int32_t object, std::int32_t source);
void CloneObject(std::int32_t object, std::int32_t source, std::int32_t shareAnimation);
// An object drawing the source's meshes with its own place, alpha, colour and limb visibility.
void InstanceObject(std::int32_t object, std::int32_t source);

// Placing and turning. Turn, pitch and roll turn about the object's own axes (free flight);
// the other rotations set its Euler angles, applied X, then Y, then Z.
void PositionObject(std::int32_t object, float x, float y, float z);
void RotateObject(std::int32_t object, float angleX, float angleY, float angleZ);
void RotateObjectX(std::int32_t object, float angle);
void RotateObjectY(std::int32_t object, float angle);
void RotateObjectZ(std::int32_t object, float angle);
void PointObject(std::int32_t object, float x, float y, float z);
void MoveObject(std::int32_t object, float distance);  // along its look direction
void MoveObjectLeft(std::int32_t object, float distance);
void MoveObjectRight(std::int32_t object, float distance);
void MoveObjectUp(std::int32_t object, float distance);
void MoveObjectDown(std::int32_t object, float distance);
void TurnObjectLeft(std::int32_t object, float angle);
void TurnObjectRight(std::int32_t object, float angle);
void PitchObjectUp(std::int32_t object, float angle);
void PitchObjectDown(std::int32_t object, float angle);
void RollObjectLeft(std::int32_t object, float angle);
void RollObjectRight(std::int32_t object, float angle);
void ScaleObject(std::int32_t object, float percentX, float percentY, float percentZ);
// Makes the current rotation the object's rest orientation and zeroes its angles.
void FixObjectPivot(std::int32_t object);
// Mode 1 follows the limb without its rotation, mode 2 also puts the object at the limb.
void GlueObjectToLimb(std::int32_t object, std::int32_t target, std::int32_t limb);
void GlueObjectToLimb(std::int32_t object, std::int32_t target, std::int32_t limb, std::int32_t mode);
void UnglueObject(std::int32_t object);  // left where the limb holds it
float GetObjectX(std::int32_t object);   // a glued object's world position
float GetObjectY(std::int32_t object);
float GetObjectZ(std::int32_t object);
float GetObjectAngleX(std::int32_t object);
float GetObjectAngleY(std::int32_t object);
float GetObjectAngleZ(std::int32_t object);

// Appearance, on every mesh of the object. Transparency types: 0 off, 1 alpha blending, 2, 3,
// 5 and 6 also sorted back to front (5: water, drawn last), 4 and 6 cut at alpha 207.
void SetObject(std::int32_t object, std::int32_t solid, std::int32_t transparency, std::int32_t cull);
void SetObject(std::int32_t object, std::int32_t solid, std::int32_t transparency, std::int32_t cull,
               std::int32_t filter);
void SetObject(std::int32_t object, std::int32_t solid, std::int32_t transparency, std::int32_t cull,
               std::int32_t filter, std::int32_t light);
void SetObject(std::int32_t object, std::int32_t solid, std::int32_t transparency, std::int32_t cull,
               std::int32_t filter, std::int32_t light, std::int32_t fog);
void SetObject(std::int32_t object, std::int32_t solid, std::int32_t transparency, std::int32_t cull,
               std::int32_t filter, std::int32_t light, std::int32_t fog, std::int32_t ambient);
void SetObjectWireframe(std::int32_t object, std::int32_t flag);
void SetObjectTransparency(std::int32_t object, std::int32_t type);
// 0 or below: both sides; 1: the default side; 2 counter-clockwise, 3 clockwise faces culled.
void SetObjectCull(std::int32_t object, std::int32_t mode);
void SetObjectFilter(std::int32_t object, std::int32_t mode);  // 0 point, 1 linear, 2 anisotropic
void SetObjectFilter(std::int32_t object, std::int32_t stage, std::int32_t mode);
void SetObjectLight(std::int32_t object, std::int32_t flag);
void SetObjectFog(std::int32_t object, std::int32_t flag);
void SetObjectAmbient(std::int32_t object, std::int32_t flag);
void SetObjectDepthReadOn(std::int32_t object);
void SetObjectDepthReadOff(std::int32_t object);
void SetObjectDepthWriteOn(std::int32_t object);
void SetObjectDepthWriteOff(std::int32_t object);
void SetObjectDepthBias(std::int32_t object, float slopeScale, float bias);
void SetObjectDepthBiasOff(std::int32_t object);
void SetObjectMipBias(std::int32_t object, float bias);
void SetObjectMipBias(std::int32_t object, std::int32_t stage, float bias);
// Removes the textures and colours the object through its material.
void ColorObject(std::int32_t object, std::uint32_t colour);
void SetObjectDiffuse(std::int32_t object, std::uint32_t colour);
// Vertex flag 1 colours the vertices instead of the material.
void SetObjectDiffuse(std::int32_t object, std::uint32_t colour, std::int32_t vertexFlag);
void SetObjectAmbience(std::int32_t object, std::uint32_t colour);
void SetObjectSpecular(std::int32_t object, std::uint32_t colour);
void SetObjectEmissive(std::int32_t object, std::uint32_t colour);
void SetObjectSpecularPower(std::int32_t object, float power);
void SetObjectAlpha(std::int32_t object, float percent);  // 100 or more: opaque
void TextureObject(std::int32_t object, std::int32_t image);
// Stage -1 clears every stage first and textures stage 0.
void TextureObject(std::int32_t object, std::int32_t stage, std::int32_t image);
void HideObject(std::int32_t object);
void ShowObject(std::int32_t object);
void SetObjectFieldOfView(std::int32_t object, float angle);  // 0: the camera's own

// How an object is drawn among the others.
// Ghosts add themselves to what lies behind them, drawn far to near after the opaque objects.
// Modes (the blend of source s and what is behind d): 0 s + d(1 - s), 1 d s, 2 s s + d (when
// omitted), 3 s.alpha (s + d), 4 s s + d d, 5 2 s d; any other mode is taken as 2.
void GhostObjectOn(std::int32_t object);
void GhostObjectOn(std::int32_t object, std::int32_t mode);
void GhostObjectOff(std::int32_t object);
// Flag 1: drawn where it is on the screen whatever the camera does, over the scene.
void SetObjectScreenLock(std::int32_t object, std::int32_t flag);
void SetObjectTopMost(std::int32_t object, std::int32_t flag);  // flag 1: over every other object
// Bit n set: camera n draws the object (every bit set at first).
void SetObjectCameraMask(std::int32_t object, std::uint32_t mask);
void SetObjectExclude(std::int32_t object, std::int32_t flag);  // flag 1: left out of every draw
// Flag 1: the object casts a stencil shadow from the shadow light.
void SetObjectShadow(std::int32_t object, std::int32_t flag);
// Shadowed pixels move towards the colour by the alpha (0 to 255); with more layers, pixels
// in more shadows are darkened more, each layer adding alpha / layers.
void SetShadowColor(std::uint32_t colour, std::int32_t layers, std::int32_t alpha);
// The light that casts shadows (light 0 at first); -1 casts from the point (x, y, z).
void SetShadowLight(std::int32_t light);
void SetShadowLight(std::int32_t light, float x, float y, float z);
// Flag 1: the object is a mirror; the first mirror in view reflects the scene.
void SetObjectMirror(std::int32_t object, std::int32_t flag);
void SetMirrorColor(std::uint32_t argb);  // laid over the reflection by its alpha
void SetMirrorClip(std::int32_t flag);    // flag 1: what lies behind the mirror is not reflected

// Built-in effects, drawn for every mesh of the object; each changes the meshes' vertex format
// to what its program reads.
// The object's texture lit per pixel by light 0 through a normal map (x, y, z from -1..1 stored
// as 0..255, z out of the surface); mode 1 also works the normals out again from the faces.
void SetObjectBumpMap(std::int32_t object, std::int32_t image);
void SetObjectBumpMap(std::int32_t object, std::int32_t image, std::int32_t mode);
// Shading from a ramp picture (left: turned from the light, right: facing it) times an outline
// picture (left: edge-on to the eye, right: facing it).
void SetObjectCartoon(std::int32_t object, std::int32_t rampImage, std::int32_t outlineImage);
// Colours from the picture by how directly each point faces the eye (left: edge-on).
void SetObjectRainbow(std::int32_t object, std::int32_t image);

// Effect files: HLSL techniques and passes in place of the device's own stages (docs/effects.md).
// Texture flag 1 loads the textures the effect names by annotation; the mesh's own textures
// take the effect's texture parameters in order either way. A failed load leaves the number
// free and keeps the reason for GetEffectErrorText.
void LoadEffect(const char* fileName, std::int32_t effect);
void LoadEffect(const char* fileName, std::int32_t effect, std::int32_t textureFlag);
void DeleteEffect(std::int32_t effect);  // every mesh using it loses it
// Every mesh of the object (or the limb's) loses its effect, with the vertices it had before;
// then, unless the effect is 0, takes this one (not attached when it has more than 8 textures).
void SetObjectEffect(std::int32_t object, std::int32_t effect);
void SetLimbEffect(std::int32_t object, std::int32_t limb, std::int32_t effect);
// Flag 1: the matrices fed by semantics are transposed (for effects that multiply mul(M, v)).
void SetEffectTranspose(std::int32_t effect, std::int32_t flag);
void SetEffectTechnique(std::int32_t effect, const char* name);
// Parameters by name: vectors and matrices from the vector module's.
void SetEffectConstantBoolean(std::int32_t effect, const char* name, std::int32_t value);
void SetEffectConstantInteger(std::int32_t effect, const char* name, std::int32_t value);
void SetEffectConstantFloat(std::int32_t effect, const char* name, float value);
void SetEffectConstantVector(std::int32_t effect, const char* name, std::int32_t vector);
void SetEffectConstantMatrix(std::int32_t effect, const char* name, std::int32_t matrix);
std::int32_t GetEffectExist(std::int32_t effect);
// Why the last effect load failed ("file(line): error: ..."), empty after a success; the
// caller frees the text.
char* GetEffectErrorText();

// Shader slots 0 to 30: vertex and pixel shaders assembled from files (vs.1.1, vs_2_0, ps.1.1 to
// ps.1.4, ps_2_0), attached to every mesh of an object. A vertex shader slot's declaration is
// made element by element first; each element's offset follows the sizes of those before it.
// Meshes keep what they were given when the slot is loaded again or deleted.
void MakeVertexShaderDeclaration(std::int32_t slot, std::int32_t elementCount);
void SetVertexShaderDeclaration(std::int32_t slot, std::int32_t element, std::int32_t usage, std::int32_t type);
void LoadVertexShader(std::int32_t slot, const char* fileName);
void DeleteVertexShader(std::int32_t slot);
std::int32_t VertexShaderExist(std::int32_t slot);
// Meshes whose vertices are shorter than the declaration reads are left out.
void SetObjectVertexShader(std::int32_t object, std::int32_t slot);
void SetObjectVertexShaderOff(std::int32_t object);
// Constant registers from a vector (one register) or a matrix (four, its rows as stored).
void SetVertexShaderVector(std::int32_t slot, std::int32_t reg, std::int32_t vector);
void SetVertexShaderMatrix(std::int32_t slot, std::int32_t reg, std::int32_t matrix);
void LoadPixelShader(std::int32_t slot, const char* fileName);
void DeletePixelShader(std::int32_t slot);
std::int32_t PixelShaderExist(std::int32_t slot);
void SetObjectPixelShader(std::int32_t object, std::int32_t slot);
void SetObjectPixelShaderOff(std::int32_t object);

// Vertex data editing: one mesh at a time is locked (a limb's, or one of the mesh bank's), its
// vertices read and written by number through where its format or declaration keeps each part
// (nothing happens, and getters give 0, for a part it lacks, a vertex out of range or no lock),
// and unlocked. A limb's mode: 1 (the default) the edits draw; 2 they also become the vertices
// animation starts from; 0 the object is only sorted again. Indices are 16-bit: values above
// 65535 are refused, and a mesh with an index past its own vertices is not drawn until mended.
void LockVertexDataForLimb(std::int32_t object, std::int32_t limb);
void LockVertexDataForLimb(std::int32_t object, std::int32_t limb, std::int32_t mode);
void LockVertexDataForMesh(std::int32_t mesh);
void UnlockVertexData();
void SetVertexDataPosition(std::int32_t vertex, float x, float y, float z);
void SetVertexDataNormals(std::int32_t vertex, float x, float y, float z);
void SetVertexDataDiffuse(std::int32_t vertex, std::uint32_t argb);
void SetVertexDataUV(std::int32_t vertex, float u, float v);
void SetVertexDataUV(std::int32_t vertex, std::int32_t set, float u, float v);  // a set of one value takes u only
void SetVertexDataSize(std::int32_t vertex, float size);
void SetIndexData(std::int32_t index, std::int32_t value);
float GetVertexDataPositionX(std::int32_t vertex);
float GetVertexDataPositionY(std::int32_t vertex);
float GetVertexDataPositionZ(std::int32_t vertex);
float GetVertexDataNormalsX(std::int32_t vertex);
float GetVertexDataNormalsY(std::int32_t vertex);
float GetVertexDataNormalsZ(std::int32_t vertex);
std::uint32_t GetVertexDataDiffuse(std::int32_t vertex);
float GetVertexDataU(std::int32_t vertex);
float GetVertexDataV(std::int32_t vertex);
float GetVertexDataU(std::int32_t vertex, std::int32_t set);
float GetVertexDataV(std::int32_t vertex, std::int32_t set);
std::int32_t GetIndexData(std::int32_t index);
// Appends a mesh of the mesh bank, its vertices in the locked mesh's format; both become
// indexed triangle lists. Refused past 65536 vertices, or for meshes laid out by a declaration.
void AddMeshToVertexData(std::int32_t mesh);
// Removes vertices first to end - 1 and indices firstIndex to endIndex - 1; indices past the
// removed vertices move down with them.
void DeleteMeshFromVertexData(std::int32_t first, std::int32_t end, std::int32_t firstIndex, std::int32_t endIndex);

// The same on one limb's mesh.
void SetLimbWireframe(std::int32_t object, std::int32_t limb, std::int32_t flag);
void SetLimbTransparency(std::int32_t object, std::int32_t limb, std::int32_t type);
void SetLimbCull(std::int32_t object, std::int32_t limb, std::int32_t mode);
void SetLimbFilter(std::int32_t object, std::int32_t limb, std::int32_t stage, std::int32_t mode);
void SetLimbLight(std::int32_t object, std::int32_t limb, std::int32_t flag);
void SetLimbFog(std::int32_t object, std::int32_t limb, std::int32_t flag);
void SetLimbAmbient(std::int32_t object, std::int32_t limb, std::int32_t flag);
void SetLimbMipBias(std::int32_t object, std::int32_t limb, std::int32_t stage, float bias);
void ColorLimb(std::int32_t object, std::int32_t limb, std::uint32_t colour);
void SetLimbDiffuse(std::int32_t object, std::int32_t limb, std::uint32_t colour);
void SetLimbAmbience(std::int32_t object, std::int32_t limb, std::uint32_t colour);
void SetLimbSpecular(std::int32_t object, std::int32_t limb, std::uint32_t colour);
void SetLimbEmissive(std::int32_t object, std::int32_t limb, std::uint32_t colour);
void SetLimbSpecularPower(std::int32_t object, std::int32_t limb, float power);
void SetLimbAlpha(std::int32_t object, std::int32_t limb, float percent);
void TextureLimb(std::int32_t object, std::int32_t limb, std::int32_t image);
void TextureLimb(std::int32_t object, std::int32_t limb, std::int32_t stage, std::int32_t image);

// Animation. Frames are animation frames; speed is in percent of one frame per update.
void PlayObject(std::int32_t object);
void PlayObject(std::int32_t object, float start);
void PlayObject(std::int32_t object, float start, float end);
void LoopObject(std::int32_t object);
void LoopObject(std::int32_t object, float start);
void LoopObject(std::int32_t object, float start, float end);
void StopObject(std::int32_t object);
void SetObjectSpeed(std::int32_t object, float percent);
// Below 100 percent interpolation a stopped object blends towards the frame over updates.
void SetObjectFrame(std::int32_t object, float frame);
void SetObjectFrame(std::int32_t object, float frame, std::int32_t boundsMode);
void SetObjectInterpolation(std::int32_t object, float percent);

// Limbs.
void AddLimb(std::int32_t object, std::int32_t limb, std::int32_t mesh);  // limb: the next number
void RemoveLimb(std::int32_t object, std::int32_t limb);
void LinkLimb(std::int32_t object, std::int32_t parent, std::int32_t child);
void OffsetLimb(std::int32_t object, std::int32_t limb, float x, float y, float z);
void RotateLimb(std::int32_t object, std::int32_t limb, float angleX, float angleY, float angleZ);
void ScaleLimb(std::int32_t object, std::int32_t limb, float percentX, float percentY, float percentZ);
void HideLimb(std::int32_t object, std::int32_t limb);  // on an instance, for that instance only
void ShowLimb(std::int32_t object, std::int32_t limb);

// Queries: 0 when the object does not exist.
std::int32_t GetObjectExist(std::int32_t object);
std::int32_t GetObjectVisible(std::int32_t object);
std::int32_t GetObjectPlaying(std::int32_t object);
std::int32_t GetObjectLooping(std::int32_t object);
float GetObjectFrame(std::int32_t object);
float GetObjectSpeed(std::int32_t object);  // percent
float GetObjectTotalFrames(std::int32_t object);
float GetObjectSizeX(std::int32_t object);  // the bounding box times the scale
float GetObjectSizeY(std::int32_t object);
float GetObjectSizeZ(std::int32_t object);
std::int32_t GetLimbExist(std::int32_t object, std::int32_t limb);

// Runtime errors:
//   106  the file to save already exists
//   7001  mesh number out of range
//   7002  the geometry could not be allocated
//   7003  no mesh of that number
//   7006  object number out of range
//   7007  object number already in use
//   7008  no object of that number
//   7018  the model could not be loaded, or has no frames
//   7021  limb number out of range, limb 0 removed, or a limb linked to itself
//   7023  no limb of that number, or the link or removal failed
//   7026  a limb added under another number than the next free one
//   7028  the new limb could not be attached
//   7029  the sphere's geometry could not be allocated
//   7030  the file name does not end in ".qob", or the file could not be written
//   105  the effect file does not exist
//   7701  shader slot outside 0 to 30
//   7702  a declaration of fewer than 1 or more than 64 elements
//   7703  a model's effect file could not be loaded or attached; a slot's shader or
//         declaration could not be made
//   7704  declaration element outside 1 to the element count
//   7705  declaration usage outside 0 to 13 or type outside 0 to 16
//   7707  the shader file could not be read or assembled
//   7708  the vertex shader slot has no shader or declaration
//   7721  effect number outside 1 to 65535
//   7722  no effect of that number
//   7723  effect number already in use
//   7801  no vector or matrix of that number
