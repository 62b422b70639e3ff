// The fixed-function vertex stage as GLSL, generated from a VertexStageKey: position, colours,
// texture coordinates (passed through or generated in camera space, then transformed) and
// point size. Matrices are the platform's row-vector ones uploaded as they are, so GLSL sees
// their transposes and `M * v` is the platform's `v x M`.
#include <sstream>

#include "pipeline.h"

namespace quillon::platform::gfx {
namespace {

// A coordinate set of the vertex as four components: the component after the last one given
// is 1 and the rest 0, so that a 2D set (u, v) is transformed as (u, v, 1, 0) and the third
// row of a texture matrix moves it.
std::string ExpandedCoordinates(const VertexStageKey& key, int set) {
    if (set >= key.texCoordCount) return "vec4(0.0, 0.0, 0.0, 1.0)";
    std::string a = std::string(AttributeName(kSlotTexCoord0 + static_cast<std::uint32_t>(set)));
    switch (key.texCoordSizes[set]) {
        case 1: return "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
        case 2: return "vec4(" + a + ".xy, 1.0, 0.0)";
        case 3: return "vec4(" + a + ".xyz, 1.0)";
        default: return a;
    }
}

bool NeedsCameraSpace(const VertexStageKey& key) {
    if (key.position == VertexStageKey::kPositionTransformed) return false;
    if (key.pointScale || key.lighting || key.vertexFog || key.fogDepth) return true;
    for (const VertexStageKey::Stage& stage : key.stages) {
        if (stage.generation != 0) return true;
    }
    return false;
}

bool NeedsReflection(const VertexStageKey& key) {
    for (const VertexStageKey::Stage& stage : key.stages) {
        if ((stage.generation << 16) == kTciCameraSpaceReflectionVector || (stage.generation << 16) == kTciSphereMap) {
            return true;
        }
    }
    return false;
}

// The colour a material source names: the material's own, or the vertex's colour 1 or 2.
std::string SourceColour(std::uint8_t source, const char* material) {
    if (source == kMcsColor1) return "aDiffuse";
    if (source == kMcsColor2) return "aSpecular";
    return material;
}

// Per-vertex lighting in camera space: global ambient plus each light's ambient, diffuse N.L and
// specular with the half vector, attenuated and cut at the range, with the spot cone; then the
// emissive colour. Vertices without normals get the ambient and emissive parts only.
void Lighting(std::ostringstream& s, const VertexStageKey& key) {
    s << "  vec4 cd = " << SourceColour(key.diffuseSource, "uMaterialDiffuse") << ";\n"
      << "  vec4 ca = " << SourceColour(key.ambientSource, "uMaterialAmbient") << ";\n"
      << "  vec4 cs = " << SourceColour(key.specularSource, "uMaterialSpecular") << ";\n"
      << "  vec4 ce = " << SourceColour(key.emissiveSource, "uMaterialEmissive") << ";\n"
      << "  vec3 ambientSum = vec3(0.0), diffuseSum = vec3(0.0), specularSum = vec3(0.0);\n";
    if (key.specularLighting && key.hasNormal) {
        // The eye looks along +z from the origin of camera space: a distant eye lies towards -z.
        s << "  vec3 toEye = " << (key.localViewer ? "cameraPosition == vec3(0.0) ? vec3(0.0, 0.0, -1.0) : normalize(-cameraPosition)"
                                                    : "vec3(0.0, 0.0, -1.0)")
          << ";\n";
    }
    for (int i = 0; i < key.lightCount; ++i) {
        std::string n = std::to_string(i);
        s << "  {\n";
        if (key.lightTypes[i] == kLightDirectional) {
            s << "    vec3 L = -uLightDirection[" << n << "];\n    float factor = 1.0;\n";
        } else {
            s << "    vec3 toLight = uLightPosition[" << n << "] - cameraPosition;\n"
                 "    float d = length(toLight);\n"
                 "    vec3 L = d > 0.0 ? toLight / d : vec3(0.0);\n"
                 "    vec4 k = uLightAttenuation[" << n << "];\n"
                 "    float factor = d <= k.w ? 1.0 / (k.x + k.y * d + k.z * d * d) : 0.0;\n";
            if (key.lightTypes[i] == kLightSpot) {
                s << "    vec4 cone = uLightSpot[" << n << "];\n"
                     "    float rho = dot(-L, uLightDirection[" << n << "]);\n"
                     "    if (rho <= cone.y) factor = 0.0;\n"
                     "    else if (rho <= cone.x) factor *= pow((rho - cone.y) / (cone.x - cone.y), cone.z);\n";
            }
        }
        s << "    ambientSum += uLightAmbient[" << n << "].rgb * factor;\n";
        if (key.hasNormal) {
            s << "    float NdotL = dot(cameraNormal, L);\n"
                 "    diffuseSum += uLightDiffuse[" << n << "].rgb * max(NdotL, 0.0) * factor;\n";
            if (key.specularLighting) {
                // Only the side the light reaches shines; a light straight at the eye has no
                // half vector.
                s << "    vec3 halfSum = L + toEye;\n"
                     "    if (NdotL > 0.0 && dot(halfSum, halfSum) > 0.0) {\n"
                     "      vec3 H = normalize(halfSum);\n"
                     "      float highlight = uMaterialPower > 0.0 ? pow(max(dot(cameraNormal, H), 0.0), uMaterialPower) : 1.0;\n"
                     "      specularSum += uLightSpecular[" << n << "].rgb * highlight * factor;\n"
                     "    }\n";
            }
        }
        s << "  }\n";
    }
    s << "  qDiffuse = vec4(clamp(ce.rgb + ca.rgb * (uGlobalAmbient.rgb + ambientSum) + cd.rgb * diffuseSum, 0.0, 1.0), cd.a);\n"
         "  qSpecular = vec4(clamp(cs.rgb * specularSum, 0.0, 1.0), cs.a);\n";
}

}  // namespace

std::string GenerateVertexStage(const VertexStageKey& key) {
    bool transformed = key.position == VertexStageKey::kPositionTransformed;
    std::ostringstream s;
    s << VertexContract();
    auto input = [&](std::uint32_t slot) {
        s << "layout(location = " << slot << ") in vec4 " << AttributeName(slot) << ";\n";
    };
    input(kSlotPosition);
    if (key.hasNormal) input(kSlotNormal);
    if (key.hasPointSize) input(kSlotPointSize);
    if (key.hasDiffuse) input(kSlotDiffuse);
    if (key.hasSpecular) input(kSlotSpecular);
    for (int i = 0; i < key.texCoordCount; ++i) input(kSlotTexCoord0 + static_cast<std::uint32_t>(i));
    s << "uniform mat4 uWorldViewProjection;\nuniform mat4 uWorldView;\nuniform mat3 uNormalMatrix;\n"
         "uniform mat4 uTextureMatrices[8];\nuniform vec4 uPointScale;\n";
    if (key.lighting) {
        s << "uniform vec3 uLightPosition[8];\nuniform vec3 uLightDirection[8];\nuniform vec4 uLightDiffuse[8];\n"
             "uniform vec4 uLightSpecular[8];\nuniform vec4 uLightAmbient[8];\nuniform vec4 uLightAttenuation[8];\n"
             "uniform vec4 uLightSpot[8];\nuniform vec4 uMaterialDiffuse;\nuniform vec4 uMaterialAmbient;\n"
             "uniform vec4 uMaterialSpecular;\nuniform vec4 uMaterialEmissive;\nuniform float uMaterialPower;\n"
             "uniform vec4 uGlobalAmbient;\n";
    }
    if (key.vertexFog) s << FogFactorFunction();
    s << "#define QUILLON_CLIP_PLANES " << (key.clipPlanes ? 1 : 0) << "\n";
    s << "#define QUILLON_POINT_SIZE " << (key.points ? 1 : 0) << "\n";
    s << VertexClosing();
    s << "void main() {\n";
    if (transformed) {
        // Screen coordinates; w is 1 / rhw. The closing routine adds the half-pixel move.
        s << "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n"
             "  vec2 ndc = vec2((aPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,\n"
             "                  1.0 - (aPosition.y - uViewport.y) / uViewport.w * 2.0);\n"
             "  qPosition = vec4(ndc * w, aPosition.z * w, w);\n";
    } else if (key.position == VertexStageKey::kPositionXyzw) {
        s << "  qPosition = uWorldViewProjection * aPosition;\n";
    } else {
        s << "  qPosition = uWorldViewProjection * vec4(aPosition.xyz, 1.0);\n";
    }
    if (NeedsCameraSpace(key)) {
        s << "  vec3 cameraPosition = (uWorldView * vec4(aPosition.xyz, 1.0)).xyz;\n";
        s << "  vec3 cameraNormal = " << (key.hasNormal ? "uNormalMatrix * aNormal.xyz" : "vec3(0.0)") << ";\n";
        if (key.normalizeNormals) s << "  if (cameraNormal != vec3(0.0)) cameraNormal = normalize(cameraNormal);\n";
        if (NeedsReflection(key)) {
            // The eye looks along +z; with a local viewer the incident vector runs from the eye
            // to the vertex.
            s << "  vec3 incident = " << (key.localViewer ? "cameraPosition == vec3(0.0) ? vec3(0.0, 0.0, 1.0) : normalize(cameraPosition)"
                                                           : "vec3(0.0, 0.0, 1.0)")
              << ";\n";
            s << "  vec3 reflection = incident - 2.0 * dot(cameraNormal, incident) * cameraNormal;\n";
            s << "  float sphere = 2.0 * sqrt(reflection.x * reflection.x + reflection.y * reflection.y +\n"
                 "                            (reflection.z - 1.0) * (reflection.z - 1.0));\n";
        }
    }
    if (key.lighting) {
        Lighting(s, key);
    } else {
        s << "  qDiffuse = " << (key.hasDiffuse ? "aDiffuse" : "vec4(1.0)") << ";\n";
        s << "  qSpecular = " << (key.hasSpecular ? "aSpecular" : "vec4(0.0)") << ";\n";
    }
    if (transformed) {
        // Pre-transformed vertices carry their fog factor in the specular alpha; their depth is z.
        if (key.fogDepth) s << "  qFog = aPosition.z;\n";
        else s << "  qFog = " << (key.vertexFog && key.hasSpecular ? "aSpecular.a" : "1.0") << ";\n";
    } else if (key.vertexFog || key.fogDepth) {
        s << "  float fogDistance = " << (key.rangeFog ? "length(cameraPosition)" : "cameraPosition.z") << ";\n";
        if (key.fogDepth) s << "  qFog = fogDistance;\n";
        else s << "  qFog = quillonFogFactor(" << static_cast<int>(key.vertexFog) << ", fogDistance);\n";
    } else {
        s << "  qFog = 1.0;\n";
    }
    for (int stage = 0; stage < kStageCount; ++stage) {
        const VertexStageKey::Stage& st = key.stages[stage];
        std::string coordinates;
        switch (static_cast<std::uint32_t>(st.generation) << 16) {
            case kTciCameraSpaceNormal: coordinates = "vec4(cameraNormal, 1.0)"; break;
            case kTciCameraSpacePosition: coordinates = "vec4(cameraPosition, 1.0)"; break;
            case kTciCameraSpaceReflectionVector: coordinates = "vec4(reflection, 1.0)"; break;
            case kTciSphereMap:
                coordinates = "(sphere == 0.0 ? vec4(0.5, 0.5, 1.0, 0.0) : "
                              "vec4(reflection.x / sphere + 0.5, -reflection.y / sphere + 0.5, 1.0, 0.0))";
                break;
            default: coordinates = ExpandedCoordinates(key, st.source); break;
        }
        if (transformed && st.generation != 0) coordinates = "vec4(0.0, 0.0, 0.0, 1.0)";
        if (st.transformCount != 0) coordinates = "uTextureMatrices[" + std::to_string(stage) + "] * " + coordinates;
        s << "  qTexCoord" << stage << " = " << coordinates << ";\n";
    }
    s << "  qPointSize = " << (key.hasPointSize ? "aPointSize.x" : "uPointSize.x") << ";\n";
    if (key.pointScale && !transformed) {
        // Scaled with the distance from the eye, in pixels of the viewport's height.
        s << "  float eye = length(cameraPosition);\n"
             "  qPointSize *= uPointScale.w * sqrt(1.0 / (uPointScale.x + uPointScale.y * eye + uPointScale.z * eye * eye));\n";
    }
    if (key.points) {
        // A point's square takes the pixels whose centres lie on its upper or left edge, not
        // those on its lower or right edge; GL's rasterizer takes the other two. Moving the
        // point by a small part of a pixel up and left gives the same pixels for every size.
        s << "  qPosition.x -= qPosition.w / (64.0 * uViewport.z);\n"
             "  qPosition.y += qPosition.w / (64.0 * uViewport.w);\n";
    }
    s << "  quillonCloseVertex();\n}\n";
    return s.str();
}

}  // namespace quillon::platform::gfx
