// Choosing a draw's program: the stage keys from the current state, the two stage caches, the
// programs linked per pair of stages, and the uniforms each program takes when they changed.
#include <cmath>
#include <cstdio>

#include "device_state.h"
#include "platform/gfxutil/maths.h"

namespace quillon::platform::gfx {
namespace {

// Point sizes, their limits and their scale factors are held as raw bits; a numeric cast would
// turn the pattern of 1.0f into 1065353216.
float FloatOf(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Reduces the current state to what changes the vertex stage's code. Keys are hashed and compared
// by bytes, so a field that does not apply must stay at its default; otherwise states that need
// identical code would each get a stage of their own. s.layout must be set, as it is dereferenced
// at once.
VertexStageKey VertexKeyOf(const DeviceState& s) {
    const VertexLayout& layout = *s.layout;
    VertexStageKey key;
    // Pre-transformed wins over the component count, so such a layout is never keyed as an
    // ordinary four-component position.
    key.position = layout.pretransformed          ? VertexStageKey::kPositionTransformed
                   : layout.fourComponentPosition ? VertexStageKey::kPositionXyzw
                                                  : VertexStageKey::kPositionXyz;
    key.hasNormal = layout.hasNormal;
    key.hasPointSize = layout.hasPointSize;
    key.hasDiffuse = layout.hasDiffuse;
    key.hasSpecular = layout.hasSpecular;
    key.texCoordCount = static_cast<std::uint8_t>(layout.texCoordCount);
    // Entries past texCoordCount keep their zeros. The layout must not list more than kStageCount
    // sets, the length of the key's array.
    for (int i = 0; i < layout.texCoordCount; ++i) key.texCoordSizes[i] = static_cast<std::uint8_t>(layout.texCoordSizes[i]);
    const std::uint32_t* rs = s.renderStates;
    key.pointScale = s.drawPoints && rs[kRsPointScaleEnable] != 0 && !layout.pretransformed;
    key.normalizeNormals = rs[kRsNormalizeNormals] != 0;
    key.localViewer = rs[kRsLocalViewer] != 0;
    key.points = s.drawPoints;
    // Only whether some plane is on goes into the key. Which planes are on is left to the uniform,
    // so switching between them needs no new stage.
    key.clipPlanes = rs[kRsClipPlaneEnable] != 0;
    // The lighting fields are filled only when lighting applies, so changing lights or colour
    // sources while it is off leaves the key the same.
    if (rs[kRsLighting] && !layout.pretransformed) {
        key.lighting = 1;
        key.lightCount = static_cast<std::uint8_t>(s.activeLights.size());
        // The index stays within lightTypes because ActiveLightsChanged never keeps more than
        // kMaxActiveLights lights.
        for (std::size_t i = 0; i < s.activeLights.size(); ++i) {
            key.lightTypes[i] = static_cast<std::uint8_t>(s.activeLights[i].type);
        }
        // A colour source takes the vertex's colour only while vertex colour is on and the
        // vertex has that colour.
        auto source = [&](std::uint32_t state) -> std::uint8_t {
            // A state that asks for colour 2 on a vertex without a specular colour falls back to
            // the material, so the generated stage is not told to read an input the layout lacks.
            std::uint32_t v = rs[state];
            if (!rs[kRsColorVertex]) return kMcsMaterial;
            if (v == kMcsColor1 && layout.hasDiffuse) return kMcsColor1;
            if (v == kMcsColor2 && layout.hasSpecular) return kMcsColor2;
            return kMcsMaterial;
        };
        key.diffuseSource = source(kRsDiffuseMaterialSource);
        key.ambientSource = source(kRsAmbientMaterialSource);
        key.specularSource = source(kRsSpecularMaterialSource);
        key.emissiveSource = source(kRsEmissiveMaterialSource);
        key.specularLighting = rs[kRsSpecularEnable] != 0;
    }
    if (rs[kRsFogEnable]) {
        std::uint32_t table = rs[kRsFogTableMode], vertex = rs[kRsFogVertexMode];
        // Table fog takes precedence: with both modes set, the vertex stage passes depth and the
        // pixel stage works out the factor. A mode outside the two bounds counts as none.
        // PixelKeyOf tests the table mode by the same bounds, and the two must agree on what qFog
        // holds.
        if (table >= kFogExp && table <= kFogLinear) {
            key.fogDepth = 1;
        } else if (vertex >= kFogExp && vertex <= kFogLinear) {
            key.vertexFog = static_cast<std::uint8_t>(vertex);
        }
        key.rangeFog = rs[kRsRangeFogEnable] != 0;
    }
    for (int stage = 0; stage < kStageCount; ++stage) {
        const std::uint32_t* ts = s.stageStates[stage];
        VertexStageKey::Stage& st = key.stages[stage];
        std::uint32_t index = ts[kTssTexCoordIndex];
        // Indices past the last set all become kStageCount, which fits the byte and stays distinct
        // from each valid set; a plain narrowing could wrap a large index onto a real one.
        st.source = static_cast<std::uint8_t>(std::min<std::uint32_t>(index & kTciIndexMask, kStageCount));
        std::uint32_t generation = (index & kTciModeMask) >> 16;
        // The generation mode lives in the upper half of the state, so it is shifted down to fit a
        // byte. Values beyond the sphere map fall back to 0, the same as no generation.
        st.generation = static_cast<std::uint8_t>(generation <= (kTciSphereMap >> 16) ? generation : 0);
        std::uint32_t count = ts[kTssTextureTransformFlags] & kTtffCountMask;
        // The mask drops the projected flag, which matters only to the pixel key, and a count of 5
        // or more is held at 4.
        st.transformCount = static_cast<std::uint8_t>(std::min<std::uint32_t>(count, 4));
    }
    return key;
}

// The pixel counterpart of VertexKeyOf, under the same rule that whatever does not apply stays at
// its default.
PixelStageKey PixelKeyOf(const DeviceState& s) {
    const VertexLayout& layout = *s.layout;
    const std::uint32_t* rs = s.renderStates;
    PixelStageKey key;
    for (int stage = 0; stage < kStageCount; ++stage) {
        const std::uint32_t* ts = s.stageStates[stage];
        PixelStageKey::Stage& st = key.stages[stage];
        st.colourOp = static_cast<std::uint8_t>(ts[kTssColorOp]);
        // The operation is stored before the loop ends, so the generator sees the disabled stage.
        // Later stages stay zero, which keeps textures and arguments left on them from producing
        // new keys.
        if (ts[kTssColorOp] == kTopDisable) break;
        st.alphaOp = static_cast<std::uint8_t>(ts[kTssAlphaOp]);
        st.colourArgs[0] = static_cast<std::uint8_t>(ts[kTssColorArg0]);
        st.colourArgs[1] = static_cast<std::uint8_t>(ts[kTssColorArg1]);
        st.colourArgs[2] = static_cast<std::uint8_t>(ts[kTssColorArg2]);
        st.alphaArgs[0] = static_cast<std::uint8_t>(ts[kTssAlphaArg0]);
        st.alphaArgs[1] = static_cast<std::uint8_t>(ts[kTssAlphaArg1]);
        st.alphaArgs[2] = static_cast<std::uint8_t>(ts[kTssAlphaArg2]);
        st.toTemp = ts[kTssResultArg] == kTaTemp;
        Texture* texture = s.textures[stage];
        st.texture = texture == nullptr ? PixelStageKey::kNoTexture
                     : texture->isCube() ? PixelStageKey::kTextureCube
                                         : PixelStageKey::kTexture2d;
        std::uint32_t flags = ts[kTssTextureTransformFlags];
        std::uint32_t count = flags & kTtffCountMask;
        // The count names the divisor's component: the flag with a count of 3 stores 3, and
        // SampleCoordinates then divides by z. The flag with a count below 2 or above 4 means no
        // division.
        if ((flags & kTtffProjected) && count >= 2 && count <= 4) st.projected = static_cast<std::uint8_t>(count);
    }
    // Zero is kept for no test, so the function enters the key only while the test is on. Larger
    // values are held at 8.
    if (rs[kRsAlphaTestEnable]) key.alphaFunction = static_cast<std::uint8_t>(std::min(rs[kRsAlphaFunc], 8u));
    // Lit vertices always carry a specular colour.
    bool lit = rs[kRsLighting] != 0 && !layout.pretransformed;
    // The sum is keyed only when there is a specular colour to add, either from the vertex or from
    // lighting.
    key.specularAdd = rs[kRsSpecularEnable] != 0 && (layout.hasSpecular || lit);
    key.flatShading = rs[kRsShadeMode] == kShadeFlat;
    // The white shortcut depends on this draw's vertices as well as the state, which is why
    // UseProgram compares drawDiffuseWhite separately.
    key.diffuseWhite = s.drawDiffuseWhite && layout.pretransformed && layout.hasDiffuse;
    key.pointSprite = s.drawPoints && rs[kRsPointSpriteEnable] != 0;
    if (rs[kRsFogEnable]) {
        std::uint32_t table = rs[kRsFogTableMode];
        // The offset of 2 keeps table modes clear of 0 (no fog) and 1 (factor from the vertex
        // stage). A table mode of 3 is stored as 5, and GeneratePixelStage takes the 2 off again.
        key.fog = table >= kFogExp && table <= kFogLinear ? static_cast<std::uint8_t>(2 + table) : 1;
    }
    return key;
}

// Returns the id for a key, generating and compiling the stage on first use only. A stage that
// fails to compile is cached too, with shader 0, so the failure is printed once and not at every
// draw that needs the key.
template <typename Key>
std::uint32_t CachedStage(DeviceState& s, std::unordered_map<Key, StageEntry, KeyBytes<Key>>& cache, const Key& key,
                          GLenum type, std::string (*generate)(const Key&)) {
    auto found = cache.find(key);
    if (found != cache.end()) return found->second.id;
    std::string log;
    std::string source = generate(key);
    StageEntry entry;
    entry.shader = CompileStage(type, source, &log);
    if (entry.shader == 0) std::fprintf(stderr, "quillon: a generated stage did not compile: %s\n%s\n", log.c_str(), source.c_str());
    // Programs are looked up by ids alone, so these numbers and the ones Shader::Id() returns must
    // never coincide; otherwise two different stages would share a linked program.
    entry.id = s.nextStageId++;
    cache.emplace(key, entry);
    return entry.id;
}

// Finds the GL shader behind an id by walking the stage cache, which is keyed by state and not by
// id. The linear search is affordable because UseProgram calls this only when it links a new pair.
// An unknown id gives 0, and so does a generated stage that failed to compile.
GLuint ShaderOfId(const DeviceState& s, std::uint32_t id, bool pixel) {
    const Shader* shader = pixel ? s.pixelShader : s.vertexShader;
    if (shader && shader->Id() == id) return shader->GlName();
    if (pixel) {
        for (const auto& [key, entry] : s.pixelStages) {
            if (entry.id == id) return entry.shader;
        }
    } else {
        for (const auto& [key, entry] : s.vertexStages) {
            if (entry.id == id) return entry.shader;
        }
    }
    return 0;
}

// Links one pair and sets up what stays fixed for the program's life: uniform locations, sampler
// units, attribute locations and block bindings. On return the new program is in use.
Program Link(DeviceState& s, GLuint vertex, GLuint pixel) {
    Program program;
    ++s.programLinks;
    program.name = glCreateProgram();
    glAttachShader(program.name, vertex);
    glAttachShader(program.name, pixel);
    // Slots below 16 are the attribute locations of every stage; the linker places the rest.
    for (std::uint32_t slot = 0; slot < kFixedAttributeLocations; ++slot) {
        // Location bindings take effect at the next link, so they have to be made before
        // glLinkProgram.
        glBindAttribLocation(program.name, slot, AttributeName(slot));
    }
    glLinkProgram(program.name);
    // A linked program no longer needs its shader objects. Detaching them lets a shader be freed
    // as soon as it is deleted, while the stage caches can still attach it to other programs.
    glDetachShader(program.name, vertex);
    glDetachShader(program.name, pixel);
    GLint linked = 0;
    glGetProgramiv(program.name, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048];
        glGetProgramInfoLog(program.name, sizeof log, nullptr, log);
        std::fprintf(stderr, "quillon: a program did not link: %s\n", log);
    }
    // The lookup gives -1 for a name the linked program does not use, and the upload code tests
    // for that before doing optional work.
    auto at = [&](const char* name) { return glGetUniformLocation(program.name, name); };
    program.viewport = at("uViewport");
    program.conventions = at("uConventions");
    program.worldViewProjection = at("uWorldViewProjection");
    program.worldView = at("uWorldView");
    program.normalMatrix = at("uNormalMatrix");
    program.textureMatrices = at("uTextureMatrices");
    program.textureFactor = at("uTextureFactor");
    program.stageConstants = at("uStageConstants");
    program.alphaRef = at("uAlphaRef");
    program.alphaFunction = at("uAlphaFunction");
    program.pointSize = at("uPointSize");
    program.pointScale = at("uPointScale");
    program.clipPlanes = at("uClipPlanes");
    program.lightPosition = at("uLightPosition");
    program.lightDirection = at("uLightDirection");
    program.lightDiffuse = at("uLightDiffuse");
    program.lightSpecular = at("uLightSpecular");
    program.lightAmbient = at("uLightAmbient");
    program.lightAttenuation = at("uLightAttenuation");
    program.lightSpot = at("uLightSpot");
    program.materialDiffuse = at("uMaterialDiffuse");
    program.materialAmbient = at("uMaterialAmbient");
    program.materialSpecular = at("uMaterialSpecular");
    program.materialEmissive = at("uMaterialEmissive");
    program.materialPower = at("uMaterialPower");
    program.globalAmbient = at("uGlobalAmbient");
    program.fog = at("uFog");
    program.fogColour = at("uFogColour");
    // Sampler uniforms are set on the program in use, so it is bound first, and boundProgram is
    // updated to match so that UseProgram can skip a second bind.
    glUseProgram(program.name);
    s.boundProgram = program.name;
    for (int unit = 0; unit < kSamplerCount; ++unit) {
        program.samplers[unit] = at(("qSampler" + std::to_string(unit)).c_str());
        // Set once here, since a program keeps its uniform values between uses.
        if (program.samplers[unit] >= 0) glUniform1i(program.samplers[unit], unit);
    }
    // The locations are read back because the binormal's slot, 16, is past the fixed ones and is
    // placed by the linker. An attribute the program does not use reads as -1.
    for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) {
        program.attributeLocations[slot] = glGetAttribLocation(program.name, AttributeName(slot));
    }
    GLuint block = glGetUniformBlockIndex(program.name, "QuillonVertexConstants");
    // The block is tied to a fixed binding point, and UseProgram attaches the constant buffer to
    // the same one, so a single buffer serves every program that has the block.
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(program.name, block, kVertexConstantBinding);
    block = glGetUniformBlockIndex(program.name, "QuillonPixelConstants");
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(program.name, block, kPixelConstantBinding);
    return program;
}

void Colour(GLint location, std::uint32_t argb) {
    glUniform4f(location, static_cast<float>((argb >> 16) & 255) / 255.0f, static_cast<float>((argb >> 8) & 255) / 255.0f,
                static_cast<float>(argb & 255) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
}

// Brings the bound program up to date, group by group. Each program remembers the versions it last
// took, so one that was idle while state changed catches up at its next use. A fresh program has 0
// for each group, so the device's versions must differ from 0 for the first upload to happen.
void UploadUniforms(DeviceState& s, Program& p) {
    const std::uint32_t* rs = s.renderStates;
    // The last two values of uConventions are a scale and an offset for depth: with 2 and -1, a
    // depth of 0.5 becomes 0, while 1 and 0 leave it alone.
    if (p.seen[kGroupTarget] != s.versions[kGroupTarget]) {
        const Viewport& v = s.viewport;
        glUniform4f(p.viewport, static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width),
                    static_cast<float>(v.height));
        // Without clip control, off-screen targets (rows top-down) turn over and depth maps
        // from 0..1 to -1..1.
        if (s.hasClipControl) glUniform3f(p.conventions, 1, 1, 0);
        else glUniform3f(p.conventions, s.targetIsWindow ? 1.0f : -1.0f, 2, -1);
        p.seen[kGroupTarget] = s.versions[kGroupTarget];
    }
    if (p.seen[kGroupTransforms] != s.versions[kGroupTransforms]) {
        // The combined matrices are brought up to date here, so this call must come before they
        // are read.
        UpdateDerivedTransforms(s);
        const Transforms& t = s.transforms;
        // The matrices are stored for row vectors, by rows, and GL reads the same memory by
        // columns. That amounts to a transpose, so GL_FALSE is right for a shader that multiplies
        // matrix by column vector: the translation in row 3 becomes the fourth column.
        if (p.worldViewProjection >= 0) glUniformMatrix4fv(p.worldViewProjection, 1, GL_FALSE, &t.worldViewProjection.m[0][0]);
        if (p.worldView >= 0) glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &t.worldView.m[0][0]);
        if (p.normalMatrix >= 0) glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, t.normalMatrix);
        p.seen[kGroupTransforms] = s.versions[kGroupTransforms];
    }
    if (p.seen[kGroupTextureMatrices] != s.versions[kGroupTextureMatrices]) {
        // One call sends the whole array from its first element, which relies on the matrices
        // lying back to back as 16 floats each.
        if (p.textureMatrices >= 0) glUniformMatrix4fv(p.textureMatrices, kStageCount, GL_FALSE, &s.transforms.texture[0].m[0][0]);
        p.seen[kGroupTextureMatrices] = s.versions[kGroupTextureMatrices];
    }
    if (p.seen[kGroupFactors] != s.versions[kGroupFactors]) {
        if (p.textureFactor >= 0) Colour(p.textureFactor, rs[kRsTextureFactor]);
        if (p.stageConstants >= 0) {
            float constants[kStageCount][4];
            for (int stage = 0; stage < kStageCount; ++stage) {
                std::uint32_t c = s.stageStates[stage][kTssConstant];
                constants[stage][0] = static_cast<float>((c >> 16) & 255) / 255.0f;
                constants[stage][1] = static_cast<float>((c >> 8) & 255) / 255.0f;
                constants[stage][2] = static_cast<float>(c & 255) / 255.0f;
                constants[stage][3] = static_cast<float>(c >> 24) / 255.0f;
            }
            glUniform4fv(p.stageConstants, kStageCount, &constants[0][0]);
        }
        // Only the low byte counts and it is not scaled to 0..1: 0x180 is sent as 128.
        if (p.alphaRef >= 0) glUniform1f(p.alphaRef, static_cast<float>(rs[kRsAlphaRef] & 255));
        // A program with this uniform gets the alpha function as a value, with the same limit of 8
        // and the same 0 for no test that PixelKeyOf uses.
        if (p.alphaFunction >= 0) {
            glUniform1i(p.alphaFunction, rs[kRsAlphaTestEnable] ? static_cast<GLint>(std::min(rs[kRsAlphaFunc], 8u)) : 0);
        }
        p.seen[kGroupFactors] = s.versions[kGroupFactors];
    }
    if (p.seen[kGroupPoints] != s.versions[kGroupPoints]) {
        // The state's maximum cannot exceed the device's: a state of 256 on a device limited to 64
        // gives 64.
        float largest = std::min(FloatOf(rs[kRsPointSizeMax]), s.caps.maxPointSize);
        glUniform4f(p.pointSize, FloatOf(rs[kRsPointSize]), FloatOf(rs[kRsPointSizeMin]), largest, 0);
        if (p.pointScale >= 0) {
            // The viewport's height travels with the scale factors, so a viewport change has to
            // move on this group's version as well as the target group's.
            glUniform4f(p.pointScale, FloatOf(rs[kRsPointScaleA]), FloatOf(rs[kRsPointScaleB]), FloatOf(rs[kRsPointScaleC]),
                        static_cast<float>(s.viewport.height));
        }
        p.seen[kGroupPoints] = s.versions[kGroupPoints];
    }
    if (p.seen[kGroupClipPlanes] != s.versions[kGroupClipPlanes]) {
        // Planes of the fixed-function stage are in world space: in clip space they are the
        // inverse of view x projection times the plane. Shaders' planes are in clip space.
        float planes[kMaxClipPlanes][4] = {};
        std::uint32_t enabled = rs[kRsClipPlaneEnable];
        for (int i = 0; i < kMaxClipPlanes; ++i) {
            // A plane that is off stays all zeros. Its dot product with a position is then 0,
            // which is not negative and so clips nothing.
            if (!(enabled & (1u << i))) continue;
            std::memcpy(planes[i], s.clipPlanes[i], sizeof planes[i]);
        }
        // The result depends on view, projection and whether a vertex shader is set, so a change
        // to one of these must move on this group's version too.
        if (s.vertexShader == nullptr && enabled != 0) {
            Matrix inverse;  // the identity when view x projection has none
            gfxutil::MatrixInverse(gfxutil::MatrixMultiply(s.transforms.view, s.transforms.projection), &inverse);
            for (int i = 0; i < kMaxClipPlanes; ++i) {
                float world[4];
                // Each new component needs all four old ones, so the plane is copied before it is
                // overwritten.
                std::memcpy(world, planes[i], sizeof world);
                for (int r = 0; r < 4; ++r) {
                    // Each row of the inverse is dotted with the plane. If view x projection only
                    // halves x, plane (1, 0, 0, -3) becomes (2, 0, 0, -3): a point at world x 4
                    // has clip x 2, and both forms give 1.
                    planes[i][r] = inverse.m[r][0] * world[0] + inverse.m[r][1] * world[1] + inverse.m[r][2] * world[2] +
                                   inverse.m[r][3] * world[3];
                }
            }
        }
        glUniform4fv(p.clipPlanes, kMaxClipPlanes, &planes[0][0]);
        p.seen[kGroupClipPlanes] = s.versions[kGroupClipPlanes];
    }
    // Lights are uploaded in camera space, so a new view matrix must move this version on even
    // when no light has changed.
    if (p.seen[kGroupLighting] != s.versions[kGroupLighting]) {
        UploadLighting(s, p);
        // The version is recorded even when UploadLighting returns early, so a program without
        // lighting does not ask again until the group changes.
        p.seen[kGroupLighting] = s.versions[kGroupLighting];
    }
    if (p.seen[kGroupFog] != s.versions[kGroupFog]) {
        UploadFog(s, p);
        p.seen[kGroupFog] = s.versions[kGroupFog];
    }
}

}  // namespace

std::uint32_t StageIdOf(DeviceState& s, const VertexStageKey& key) {
    return CachedStage(s, s.vertexStages, key, GL_VERTEX_SHADER, &GenerateVertexStage);
}

std::uint32_t StageIdOf(DeviceState& s, const PixelStageKey& key) {
    return CachedStage(s, s.pixelStages, key, GL_FRAGMENT_SHADER, &GeneratePixelStage);
}

// Prepares GL for a draw: picks or links the program, binds it, then uploads the uniform groups
// and constant buffers that are out of date. The draw's facts (drawPoints, drawDiffuseWhite) must
// be set before the call, since the keys read them.
void UseProgram(DeviceState& s) {
    // The two draw facts can differ from one draw to the next without marking the pipeline dirty,
    // so they are compared with the values the current program was chosen for.
    if (s.pipelineDirty || s.program == nullptr || s.programDiffuseWhite != s.drawDiffuseWhite ||
        s.programPoints != s.drawPoints) {
        // A shader object replaces only its own stage; the other one is still generated from
        // state.
        std::uint32_t vertexId = s.vertexShader ? s.vertexShader->Id() : StageIdOf(s, VertexKeyOf(s));
        std::uint32_t pixelId = s.pixelShader ? s.pixelShader->Id() : StageIdOf(s, PixelKeyOf(s));
        // The vertex id fills the upper half: ids 3 and 5 give 0x0000000300000005. The cast comes
        // before the shift because shifting a 32-bit value by 32 is undefined.
        std::uint64_t pair = (static_cast<std::uint64_t>(vertexId) << 32) | pixelId;
        auto found = s.programs.find(pair);
        if (found == s.programs.end()) {
            Program linked = Link(s, ShaderOfId(s, vertexId, false), ShaderOfId(s, pixelId, true));
            found = s.programs.emplace(pair, linked).first;
        }
        // This points into s.programs, so the container must keep its elements in place when
        // others are added. ForgetStage and ReleasePrograms clear the pointer when its target
        // goes.
        s.program = &found->second;
        s.pipelineDirty = false;
        s.programDiffuseWhite = s.drawDiffuseWhite;
        s.programPoints = s.drawPoints;
    }
    Program& p = *s.program;
    if (s.boundProgram != p.name) {
        glUseProgram(p.name);
        s.boundProgram = p.name;
    }
    // Must follow the bind above, as the glUniform calls write to the program in use.
    UploadUniforms(s, p);
    // Shader constants live in buffers shared by all programs, so one dirty flag per stage is
    // enough where uniforms need a version per program. Index 0 is the vertex stage and 1 the
    // pixel stage.
    for (int stage = 0; stage < 2; ++stage) {
        if (!s.constantsDirty[stage]) continue;
        glBindBuffer(GL_UNIFORM_BUFFER, s.constantBuffers[stage]);
        if (stage == 0) glBufferData(GL_UNIFORM_BUFFER, sizeof s.vertexConstants, &s.vertexConstants, GL_DYNAMIC_DRAW);
        else glBufferData(GL_UNIFORM_BUFFER, sizeof s.pixelConstants, &s.pixelConstants, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, stage == 0 ? kVertexConstantBinding : kPixelConstantBinding,
                         s.constantBuffers[stage]);
        s.constantsDirty[stage] = false;
    }
}

// Drops every program linked with the given stage, in either half of the pair. It leaves the stage
// caches alone and deletes no shader object.
void ForgetStage(DeviceState& s, std::uint32_t id) {
    for (auto it = s.programs.begin(); it != s.programs.end();) {
        if (static_cast<std::uint32_t>(it->first >> 32) == id || static_cast<std::uint32_t>(it->first) == id) {
            // Both references are cleared while the entry still exists, so the next UseProgram
            // neither follows a dangling pointer nor skips its bind.
            if (s.program == &it->second) s.program = nullptr;
            if (s.boundProgram == it->second.name) s.boundProgram = 0;
            glDeleteProgram(it->second.name);
            // erase returns the next entry, so the loop advances only in the other branch.
            it = s.programs.erase(it);
        } else {
            ++it;
        }
    }
    s.pipelineDirty = true;
}

// Deletes all programs and generated stages, so the GL context must still be current. Stages that
// failed to compile hold 0, which glDeleteShader ignores. Shader objects made from outside text
// are not in these caches and are left alone.
void ReleasePrograms(DeviceState& s) {
    for (auto& [pair, program] : s.programs) glDeleteProgram(program.name);
    for (auto& [key, entry] : s.vertexStages) glDeleteShader(entry.shader);
    for (auto& [key, entry] : s.pixelStages) glDeleteShader(entry.shader);
    s.programs.clear();
    s.vertexStages.clear();
    s.pixelStages.clear();
    // The pointer would otherwise refer to an entry just cleared; null also makes the next
    // UseProgram choose a program afresh.
    s.program = nullptr;
}

}  // namespace quillon::platform::gfx
