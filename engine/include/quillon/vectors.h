// Quillon vectors and matrices: numbered two-, three- and four-component vectors and 4 x 4
// matrices kept by the engine. Commands name values by number (any 32-bit number, one value per
// number), write results into the first number and return scalars. Row vectors and row-major
// matrices: a vector is transformed as v x M. Angles are in radians.
#pragma once

#include <cstdint>

// Making, deleting and asking.
std::int32_t CreateVector2(std::int32_t n);
std::int32_t CreateVector3(std::int32_t n);
std::int32_t CreateVector4(std::int32_t n);
std::int32_t CreateMatrix(std::int32_t n);
std::int32_t DestroyVector2(std::int32_t n);
std::int32_t DestroyVector3(std::int32_t n);
std::int32_t DestroyVector4(std::int32_t n);
std::int32_t DestroyMatrix(std::int32_t n);
std::int32_t VectorValueExists(std::int32_t n);

// Setting and copying. CopyVector2 and CopyVector3 take the destination first; CopyVector4 and
// CopyMatrix the source first.
void SetVector2(std::int32_t n, float x, float y);
void SetVector3(std::int32_t n, float x, float y, float z);
void SetVector4(std::int32_t n, float x, float y, float z, float w);
void CopyVector2(std::int32_t destination, std::int32_t source);
void CopyVector3(std::int32_t destination, std::int32_t source);
void CopyVector4(std::int32_t source, std::int32_t destination);
void CopyMatrix(std::int32_t source, std::int32_t destination);

// Arithmetic. Multiply and Divide with a scalar work in place; division multiplies by the
// reciprocal of s rounded to a float.
void AddVector2(std::int32_t result, std::int32_t a, std::int32_t b);
void AddVector3(std::int32_t result, std::int32_t a, std::int32_t b);
void AddVector4(std::int32_t result, std::int32_t a, std::int32_t b);
void AddMatrix(std::int32_t result, std::int32_t a, std::int32_t b);
void SubtractVector2(std::int32_t result, std::int32_t a, std::int32_t b);
void SubtractVector3(std::int32_t result, std::int32_t a, std::int32_t b);
void SubtractVector4(std::int32_t result, std::int32_t a, std::int32_t b);
void SubtractMatrix(std::int32_t result, std::int32_t a, std::int32_t b);
void MultiplyVector2(std::int32_t n, float s);
void MultiplyVector3(std::int32_t n, float s);
void MultiplyVector4(std::int32_t n, float s);
void MultiplyMatrix(std::int32_t n, float s);
void MultiplyMatrix(std::int32_t result, std::int32_t a, std::int32_t b);  // the product a x b
void DivideVector2(std::int32_t n, float s);
void DivideVector3(std::int32_t n, float s);
void DivideVector4(std::int32_t n, float s);
void DivideMatrix(std::int32_t n, float s);

// Comparisons: every component exactly equal.
std::int32_t IsEqualVector2(std::int32_t a, std::int32_t b);
std::int32_t IsEqualVector3(std::int32_t a, std::int32_t b);
std::int32_t IsEqualVector4(std::int32_t a, std::int32_t b);
std::int32_t IsEqualMatrix(std::int32_t a, std::int32_t b);
std::int32_t IsNotEqualVector2(std::int32_t a, std::int32_t b);
std::int32_t IsNotEqualVector3(std::int32_t a, std::int32_t b);
std::int32_t IsNotEqualVector4(std::int32_t a, std::int32_t b);
std::int32_t IsNotEqualMatrix(std::int32_t a, std::int32_t b);

// Components and lengths.
float GetXVector2(std::int32_t n);
float GetYVector2(std::int32_t n);
float GetXVector3(std::int32_t n);
float GetYVector3(std::int32_t n);
float GetZVector3(std::int32_t n);
float GetXVector4(std::int32_t n);
float GetYVector4(std::int32_t n);
float GetZVector4(std::int32_t n);
float GetWVector4(std::int32_t n);
float GetLengthVector2(std::int32_t n);
float GetLengthVector3(std::int32_t n);
float GetLengthVector4(std::int32_t n);
float GetLengthSquaredVector2(std::int32_t n);
float GetLengthSquaredVector3(std::int32_t n);
float GetLengthSquaredVector4(std::int32_t n);

// Products.
float DotProductVector2(std::int32_t a, std::int32_t b);
float DotProductVector3(std::int32_t a, std::int32_t b);
float GetCCWVector2(std::int32_t a, std::int32_t b);
void CrossProductVector3(std::int32_t result, std::int32_t a, std::int32_t b);

// Shaping and interpolating.
void NormalizeVector2(std::int32_t result, std::int32_t source);
void NormalizeVector3(std::int32_t result, std::int32_t source);
void NormalizeVector4(std::int32_t result, std::int32_t source);
void ScaleVector2(std::int32_t result, std::int32_t source, float s);
void ScaleVector3(std::int32_t result, std::int32_t source, float s);
void ScaleVector4(std::int32_t result, std::int32_t source, float s);
void LinearInterpolationVector2(std::int32_t result, std::int32_t a, std::int32_t b, float s);
void LinearInterpolationVector3(std::int32_t result, std::int32_t a, std::int32_t b, float s);
void LinearInterpolationVector4(std::int32_t result, std::int32_t a, std::int32_t b, float s);
void MaximizeVector2(std::int32_t result, std::int32_t a, std::int32_t b);
void MaximizeVector3(std::int32_t result, std::int32_t a, std::int32_t b);
void MaximizeVector4(std::int32_t result, std::int32_t a, std::int32_t b);
void MinimizeVector2(std::int32_t result, std::int32_t a, std::int32_t b);
void MinimizeVector3(std::int32_t result, std::int32_t a, std::int32_t b);
void MinimizeVector4(std::int32_t result, std::int32_t a, std::int32_t b);
void GetBaryCentricCoordinatesVector2(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, float f, float g);
void GetBaryCentricCoordinatesVector3(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, float f, float g);
void GetBaryCentricCoordinatesVector4(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, float f, float g);
// Catmull-Rom from b (s = 0) to c (s = 1) with a and d outside.
void CatmullRomVector2(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s);
void CatmullRomVector3(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s);
void CatmullRomVector4(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s);
// Hermite from position a with tangent b to position c with tangent d.
void HermiteVector2(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s);
void HermiteVector3(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s);
void HermiteVector4(std::int32_t result, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, float s);

// Transforms.
void TransformVectorCoordinates2(std::int32_t result, std::int32_t source, std::int32_t matrix);
void TransformVectorCoordinates3(std::int32_t result, std::int32_t source, std::int32_t matrix);
void TransformVectorNormalCoordinates3(std::int32_t result, std::int32_t source, std::int32_t matrix);
void TransformVectorCoordinates4(std::int32_t result, std::int32_t source, std::int32_t matrix);
// Object space to screen space on the display's current viewport.
void ProjectVector3(std::int32_t result, std::int32_t source, std::int32_t projection, std::int32_t view,
                    std::int32_t world);

// Matrices.
void SetIdentityMatrix(std::int32_t n);
std::int32_t IsIdentityMatrix(std::int32_t n);
float InverseMatrix(std::int32_t result, std::int32_t source);  // the source's determinant
void TransposeMatrix(std::int32_t result, std::int32_t source);
void BuildLookAtRHMatrix(std::int32_t result, std::int32_t eye, std::int32_t at, std::int32_t up);
void BuildLookAtLHMatrix(std::int32_t result, std::int32_t eye, std::int32_t at, std::int32_t up);
void BuildOrthoRHMatrix(std::int32_t n, float width, float height, float nearZ, float farZ);
void BuildOrthoLHMatrix(std::int32_t n, float width, float height, float nearZ, float farZ);
void BuildPerspectiveRHMatrix(std::int32_t n, float width, float height, float nearZ, float farZ);
void BuildPerspectiveLHMatrix(std::int32_t n, float width, float height, float nearZ, float farZ);
void BuildPerspectiveFovRHMatrix(std::int32_t n, float fieldOfView, float aspect, float nearZ, float farZ);
void BuildPerspectiveFovLHMatrix(std::int32_t n, float fieldOfView, float aspect, float nearZ, float farZ);
void BuildReflectionMatrix(std::int32_t n, float a, float b, float c, float d);
void BuildRotationAxisMatrix(std::int32_t result, std::int32_t axis, float angle);
void RotateXMatrix(std::int32_t n, float angle);
void RotateYMatrix(std::int32_t n, float angle);
void RotateZMatrix(std::int32_t n, float angle);
void RotateYawPitchRollMatrix(std::int32_t n, float yaw, float pitch, float roll);
void ScaleMatrix(std::int32_t n, float x, float y, float z);
void TranslateMatrix(std::int32_t n, float x, float y, float z);
void GetWorldMatrix(std::int32_t n);       // the identity
void GetViewMatrix(std::int32_t n);        // the current camera's view
void GetProjectionMatrix(std::int32_t n);  // the current camera's projection

// For other modules: a value's components into caller memory (zeros when the number holds no
// value of that kind).
void GetVector2(float* destination, std::int32_t n);
void GetVector3(float* destination, std::int32_t n);
void GetVector4(float* destination, std::int32_t n);
void GetMatrix(float* destination, std::int32_t n);

// Runtime errors:
//   7801  a number holds a value of the wrong kind, or a vector is missing or could not be made
//   7802  a matrix is missing or could not be made
