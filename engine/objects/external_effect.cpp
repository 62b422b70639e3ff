/*
 * Loads an effect file, feeds its parameters from the scene and runs its passes over a mesh. Load
 * creates the runtime effect and lets FindHandles note which parameters take scene values or
 * textures; PrepareMesh then widens a mesh's vertex layout to what the shaders read. Drawing goes
 * through Start, a BeginPass and EndPass for each pass, then End, with Start setting textures and
 * scene values first. A shared set of live effects lets ReleaseExternalEffects reach each of them;
 * their image files are loaded again at the next Start.
 */
#include "external_effect.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "images/image_module.h"
#include "platform/gfx/gfx_constants.h"
#include "platform/gfxutil/maths.h"
#include "platform/gfxutil/plain_text.h"
#include "platform/gfxutil/texture_files.h"
#include "platform/window/window.h"

namespace quillon::objects {
namespace {

using platform::gfxutil::Lower;

namespace maths = platform::gfxutil;

// The semantics the scene feeds, in the order of the table below.
enum Semantic {
    // Each value is the index of its name in kSemanticNames, so a new entry must go into both
    // lists at the same position; kCameraPosition, for example, is 19 in each.
    kWorld, kView, kProjection, kWorldView, kViewProjection, kWorldViewProjection, kWorldViewIt, kWorldIt, kViewIt,
    kWorldInverse, kWorldTranspose, kWorldInverseTranspose, kViewInverse, kViewTranspose, kViewInverseTranspose,
    kProjectionTranspose, kViewProjectionTranspose, kWorldViewProjectionTranspose, kWorldViewInverse,
    kCameraPosition, kEyePosition, kUiDirectional, kUiDirectionalInv, kUiPosition, kDirectionalLight, kPointLight,
    kSpotLight, kTime, kSinTime, kMeshRadius, kAlphaOverride, kBoneMatrixPalette, kXFile,
};
// Written in lower case because FindHandles lowers a parameter's semantic before comparing it.
const char* const kSemanticNames[] = {
    "world", "view", "projection", "worldview", "viewprojection", "worldviewprojection", "worldviewit", "worldit",
    "viewit", "worldinverse", "worldtranspose", "worldinversetranspose", "viewinverse", "viewtranspose",
    "viewinversetranspose", "projectiontranspose", "viewprojectiontranspose", "worldviewprojectiontranspose",
    "worldviewinverse", "cameraposition", "eyeposition", "uidirectional", "uidirectionalinv", "uiposition",
    "directionalight", "pointlight", "spotlight", "time", "sintime", "meshradius", "alphaoverride",
    "bonematrixpalette", "xfile",
};

// Holds plain pointers and owns nothing: the constructor adds an effect and the destructor removes
// it. Being local to the function, the set exists as soon as the first effect asks for it.
std::set<ExternalEffect*>& LiveEffects() {
    static std::set<ExternalEffect*> effects;
    return effects;
}

// Reads the effect file itself and is also passed to Effect::Create as the reader for its
// includes. An empty file still counts as read; only a failed read gives nullopt.
std::optional<std::string> ReadText(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!platform::gfxutil::ReadWholeFile(path, &bytes)) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

// Counted from the first call, which gives about 0, on a clock that does not jump when the system
// time is changed.
float Seconds() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

gfx::Matrix Inverse(const gfx::Matrix& m) {
    gfx::Matrix out = maths::MatrixIdentity();
    maths::MatrixInverse(m, &out);  // a singular matrix leaves the identity
    return out;
}

// Vertex format bits a vertex input needs.
std::uint32_t FormatFor(const std::string& semantic, std::uint32_t* texCount) {
    if (semantic == "NORMAL" || semantic == "NORMAL0") return gfx::kFvfNormal;
    if (semantic == "COLOR" || semantic == "COLOR0") return gfx::kFvfDiffuse;
    if (semantic == "COLOR1") return gfx::kFvfSpecular;
    // Texture coordinates add no format bit; they raise the number of sets instead. TEXCOORD2 asks
    // for at least 3 sets, and a plain TEXCOORD counts as set 0.
    if (semantic.rfind("TEXCOORD", 0) == 0) {
        int set = semantic.size() > 8 ? std::atoi(semantic.c_str() + 8) : 0;
        if (set >= 0 && set < 8) *texCount = std::max<std::uint32_t>(*texCount, static_cast<std::uint32_t>(set) + 1);
    }
    return 0;
}

}  // namespace

ExternalEffect::ExternalEffect() { LiveEffects().insert(this); }
ExternalEffect::~ExternalEffect() { LiveEffects().erase(this); }

// On failure error_ holds the reason and effect_ stays empty, which the other methods test before
// they do anything.
bool ExternalEffect::Load(const std::string& fileName, bool loadTextures, bool generateNormals) {
    fileName_ = fileName;
    generateNormals_ = generateNormals;
    std::string path = platform::ResolvePath(fileName);
    std::optional<std::string> text = ReadText(path);
    if (!text) {
        error_ = fileName + ": the file could not be read";
        return false;
    }
    // Includes are read by the including file's folder; the working folder is never changed.
    device_ = State().device;
    effect_ = platform::gfxutil::Effect::Create(device_, *text, path, ReadText, &error_);
    if (!effect_) return false;
    int technique = effect_->FirstValidTechnique(&error_);
    if (technique < 0) {
        // Without a technique that works the effect counts as not loaded.
        effect_.reset();
        return false;
    }
    effect_->SetTechnique(technique);
    // The search may have left the reasons of techniques it passed over; they do not matter once
    // one is found.
    error_.clear();
    FindHandles(loadTextures);
    // Read after the technique is set, and read again in SelectTechnique, because it depends on
    // the technique in use.
    sampledStages = effect_->SampledStages();
    return true;
}

// Goes through the parameters in the file's order. The order of textureParameters_ matters: Start
// pairs the first with the mesh's first texture, the second with its second, and so on.
void ExternalEffect::FindHandles(bool loadTextures) {
    semantics_.clear();
    textureParameters_.clear();
    const std::string folder = FolderOf(fileName_);
    for (int p = 0; p < effect_->ParameterCount(); ++p) {
        const auto& parameter = effect_->Parameter(p);
        std::string semantic = Lower(parameter.semantic);
        for (int s = 0; s < static_cast<int>(std::size(kSemanticNames)); ++s) {
            // Stores the parameter's index with the semantic's; SetSemantics switches on the
            // second and writes to the first.
            if (semantic == kSemanticNames[s]) semantics_.push_back({p, s});
        }
        if (!effect_->IsTexture(p)) continue;
        TextureParameter texture;
        texture.parameter = p;
        const platform::gfxutil::EffectAnnotation* name = nullptr;
        // The first of these annotations that is present names the file; later ones are not looked
        // at.
        for (const char* key : {"ResourceName", "name", "file"}) {
            if (!name) name = effect_->Annotation(p, key);
        }
        if (loadTextures && name && !name->value.empty()) {
            std::string kind;
            for (const char* key : {"ResourceType", "type", "TextureType"}) {
                if (const auto* a = effect_->Annotation(p, key); a && kind.empty()) kind = Lower(a->value);
            }
            std::string type = Lower(parameter.type);
            bool cube = kind == "cube" || type == "texturecube";
            bool volume = kind == "volume" || kind == "3d" || type == "texture3d";
            // Volume textures are not made by this device: the parameter stays empty.
            if (!volume) {
                texture.file = folder + name->value;
                // Cube textures load with mode 2, all others with 0. The mode is kept because
                // Start needs it to load the image again.
                texture.textureMode = cube ? 2 : 0;
                texture.image = images::LoadImageByName(texture.file.c_str(), 0, texture.textureMode);
            }
        }
        // Added even when no image was loaded, or the parameters after it would be paired with the
        // wrong mesh textures.
        textureParameters_.push_back(texture);
    }
}

// The current technique stays in force unless the new one is both found and valid.
bool ExternalEffect::SelectTechnique(const std::string& name) {
    if (!effect_) return false;
    int technique = effect_->FindTechnique(name);
    std::string why;
    if (technique < 0 || !effect_->ValidateTechnique(technique, &why)) {
        // An unknown name gives no reason, so the previous error text is kept.
        if (!why.empty()) error_ = why;
        return false;
    }
    effect_->SetTechnique(technique);
    sampledStages = effect_->SampledStages();
    return true;
}

// Nothing to do here: Start sets the textures at each draw.
void ExternalEffect::BindToMesh(Mesh& /*mesh*/) {}

// Only adds to a mesh's layout. A mesh with one texture set and no normals, under shaders that
// read NORMAL and TEXCOORD1, comes out with normals and two sets.
void ExternalEffect::PrepareMesh(Mesh& mesh) {
    if (!effect_ || noMeshChange || mesh.vertexStride == 0) return;
    // The mesh keeps its own layout and gains what the vertex shaders read.
    std::uint32_t texCount = (mesh.fvf & gfx::kFvfTexCountMask) >> gfx::kFvfTexCountShift;
    std::uint32_t needed = generateNormals_ ? static_cast<std::uint32_t>(gfx::kFvfNormal) : 0u;
    for (const std::string& semantic : effect_->VertexInputs()) needed |= FormatFor(semantic, &texCount);
    // The old set count is masked out before the new one is put in, since combining the two
    // numbers bit by bit could give a third.
    std::uint32_t format = (mesh.fvf & ~gfx::kFvfTexCountMask) | needed | (texCount << gfx::kFvfTexCountShift);
    // A layout that already has everything is left alone, except when normals are to be generated,
    // which needs the vertices rewritten.
    if (format == mesh.fvf && !generateNormals_) return;
    format_ = format;
    SpecialEffect::PrepareMesh(mesh);
}

void ExternalEffect::SetSemantics(gfx::Device& device, const Mesh& mesh) {
    gfx::Matrix world, view, projection;
    device.GetTransform(gfx::kTransformWorld, &world);
    device.GetTransform(gfx::kTransformView, &view);
    device.GetTransform(gfx::kTransformProjection, &projection);
    // Products run from left to right, world, then view, then projection, matching the device's
    // row vectors.
    gfx::Matrix worldView = maths::MatrixMultiply(world, view);
    gfx::Matrix viewProjection = maths::MatrixMultiply(view, projection);
    gfx::Matrix worldViewProjection = maths::MatrixMultiply(worldView, projection);
    gfx::Matrix worldInverse = Inverse(world), viewInverse = Inverse(view), worldViewInverse = Inverse(worldView);
    gfx::Matrix* all[] = {&world, &view, &projection, &worldView, &viewProjection, &worldViewProjection,
                          &worldInverse, &viewInverse, &worldViewInverse};
    if (transpose_) {
        // Done only after all products and inverses, which rely on the matrices as the device
        // holds them.
        for (gfx::Matrix* m : all) *m = maths::MatrixTranspose(*m);
    }
    // Used for the semantics that name a transpose. With transpose_ on it turns a matrix a second
    // time, which gives the device's own order back.
    auto transposed = [](const gfx::Matrix& m) { return maths::MatrixTranspose(m); };
    // The eye: the view's inverse carries it in its last row.
    gfx::Matrix eyeFrame = Inverse(view);
    float eye[4] = {eyeFrame.m[3][0], eyeFrame.m[3][1], eyeFrame.m[3][2], 1};
    // Light 0: a directional light gives its direction and a place far back along it, others
    // their place and the way from it to the mesh.
    gfx::Light light;
    device.GetLight(0, &light);
    float direction[4], place[4];
    if (light.type == gfx::kLightDirectional) {
        float d[3] = {light.direction.x, light.direction.y, light.direction.z};
        direction[0] = d[0], direction[1] = d[1], direction[2] = d[2], direction[3] = 0;
        // A direction of (0, -1, 0) gives a place of (0, 1000, 0).
        place[0] = -d[0] * 1000, place[1] = -d[1] * 1000, place[2] = -d[2] * 1000, place[3] = 1;
    } else {
        gfx::Matrix deviceWorld;
        // Fetched again because world may have been transposed above, and the mesh's place is read
        // from the last row of the untransposed matrix.
        device.GetTransform(gfx::kTransformWorld, &deviceWorld);
        // Mesh place minus light place, not brought to unit length: a light at (0, 10, 0) and a
        // mesh at (0, 0, 5) give (0, -10, 5).
        direction[0] = deviceWorld.m[3][0] - light.position.x;
        direction[1] = deviceWorld.m[3][1] - light.position.y;
        direction[2] = deviceWorld.m[3][2] - light.position.z;
        direction[3] = 1;
        place[0] = light.position.x, place[1] = light.position.y, place[2] = light.position.z, place[3] = 1;
    }
    // Only semantics the effect declares are visited, so one that uses none of them costs no
    // parameter calls here.
    for (const SemanticHandle& h : semantics_) {
        auto matrix = [&](const gfx::Matrix& m) { effect_->SetMatrix(h.parameter, &m.m[0][0]); };
        auto vector = [&](const float* v) { effect_->SetVector(h.parameter, v); };
        switch (h.semantic) {
            case kWorld: matrix(world); break;
            case kView: matrix(view); break;
            case kProjection: matrix(projection); break;
            case kWorldView: matrix(worldView); break;
            case kViewProjection: matrix(viewProjection); break;
            case kWorldViewProjection: matrix(worldViewProjection); break;
            case kWorldViewIt: matrix(worldViewInverse); break;
            case kWorldIt: matrix(worldInverse); break;
            case kViewIt: matrix(viewInverse); break;
            case kWorldInverse: matrix(worldInverse); break;
            case kWorldTranspose: matrix(transposed(world)); break;
            case kWorldInverseTranspose: matrix(transposed(worldInverse)); break;
            case kViewInverse: matrix(viewInverse); break;
            case kViewTranspose: matrix(transposed(view)); break;
            case kViewInverseTranspose: matrix(transposed(viewInverse)); break;
            case kProjectionTranspose: matrix(transposed(projection)); break;
            case kViewProjectionTranspose: matrix(transposed(viewProjection)); break;
            case kWorldViewProjectionTranspose: matrix(transposed(worldViewProjection)); break;
            case kWorldViewInverse: matrix(worldViewInverse); break;
            case kCameraPosition:
            case kEyePosition: vector(eye); break;
            case kUiDirectional:
            case kDirectionalLight: vector(direction); break;
            case kUiDirectionalInv: {
                // The fourth component keeps its sign, as it marks the kind of vector and is not
                // part of the direction.
                float inverse[4] = {-direction[0], -direction[1], -direction[2], direction[3]};
                vector(inverse);
                break;
            }
            case kUiPosition:
            case kPointLight:
            case kSpotLight: vector(place); break;
            case kTime: effect_->SetFloat(h.parameter, Seconds()); break;
            case kSinTime: effect_->SetFloat(h.parameter, std::sin(Seconds())); break;
            case kMeshRadius: {
                Mesh& m = const_cast<Mesh&>(mesh);  // the box is a cache of the vertices
                // Brings the box up to date before its corners are read.
                UpdateMeshBox(m);
                float radius = 0;
                if (!m.boxEmpty) {
                    float dx = m.boxMax[0] - m.boxMin[0], dy = m.boxMax[1] - m.boxMin[1], dz = m.boxMax[2] - m.boxMin[2];
                    // Half the box's diagonal: sides of 2, 3 and 6 have a diagonal of 7 and give
                    // 3.5. An empty box gives 0.
                    radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
                }
                effect_->SetFloat(h.parameter, radius);
                break;
            }
            case kAlphaOverride:
                // The top byte of the texture factor scaled to 0 to 1: 128 gives about 0.502.
                if (mesh.useTextureFactor) effect_->SetFloat(h.parameter, static_cast<float>(mesh.textureFactor >> 24) / 255.0f);
                break;
            default: break;  // bone palettes and effect models are not fed
        }
    }
}

// Returns the number of passes to draw; 0 means there is nothing to draw with this effect.
int ExternalEffect::Start(gfx::Device& device, const Mesh& mesh) {
    // Reset before the early return, so that End does not close an effect that was never begun.
    passes_ = 0;
    if (!effect_ || TooManyTextures()) return 0;
    // The effect may have been loaded under another device, so it is moved to the one now drawing.
    if (device_ != &device) {
        effect_->UseDevice(&device);
        device_ = &device;
    }
    // Texture parameters in order take the mesh's textures, else their own.
    for (std::size_t i = 0; i < textureParameters_.size(); ++i) {
        TextureParameter& own = textureParameters_[i];
        // Set by ReleaseDeviceObjects: the image was dropped and is loaded again from its file,
        // once.
        if (own.pending) own.image = images::LoadImageByName(own.file.c_str(), 0, own.textureMode);
        own.pending = false;
        gfx::Texture* texture = nullptr;
        if (i < mesh.textures.size() && mesh.textures[i].image != 0) texture = images::GetImageTexture(mesh.textures[i].image);
        // Used when the mesh has no texture at this position or its image yields none. If this
        // gives nothing either, the parameter is set to null, so no texture of an earlier mesh
        // lingers.
        if (!texture && textureParameters_[i].image != 0) texture = images::GetImageTexture(textureParameters_[i].image);
        effect_->SetTexture(textureParameters_[i].parameter, texture);
    }
    // Comes before Begin so the passes start with this mesh's values.
    SetSemantics(device, mesh);
    passes_ = effect_->Begin();
    return passes_;
}

// Must follow a Start that returned more than 0, as effect_ is used without a test.
bool ExternalEffect::BeginPass(gfx::Device& /*device*/, int pass) {
    effect_->BeginPass(pass);
    return true;
}

void ExternalEffect::EndPass(gfx::Device& /*device*/) { effect_->EndPass(); }

void ExternalEffect::End(gfx::Device& /*device*/) {
    // Matches the Begin in Start, and is skipped when that gave no passes.
    if (effect_ && passes_ > 0) effect_->End();
    passes_ = 0;
}

// The effect itself stays loaded with its handles; only what belongs to the device goes.
void ExternalEffect::ReleaseDeviceObjects() {
    if (effect_) effect_->ReleaseDeviceObjects();
    // The images go with the display; the files are loaded again on next use.
    for (TextureParameter& t : textureParameters_) {
        t.image = 0;
        // Parameters without a file have nothing to load again and stay empty.
        t.pending = !t.file.empty();
    }
}

// Goes through the live set and not the bank, because effects made by AttachModelEffect have no
// number there. The shared shaders are released after the effects.
void ReleaseExternalEffects() {
    for (ExternalEffect* effect : LiveEffects()) effect->ReleaseDeviceObjects();
    platform::gfxutil::ReleaseEffectShaders();
}

}  // namespace quillon::objects
