// An effect a game loads from an effect file: its technique drawn in place of the device's
// stages, its parameters fed from the scene by their semantics on every draw, its textures
// taken from the mesh's texture entries or loaded by their annotations.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gfxutil/effect.h"
#include "special_effects.h"

namespace quillon::objects {

class ExternalEffect : public SpecialEffect {
public:
    ExternalEffect();
    ~ExternalEffect() override;

    // Reads the file (includes by its folder); false with the reason in ErrorText() when it does
    // not load or no technique of it runs here. Textures named by annotations are loaded unless
    // told not to; generateNormals works the meshes' normals out again from their faces.
    bool Load(const std::string& fileName, bool loadTextures, bool generateNormals);
    const std::string& FileName() const { return fileName_; }
    const std::string& ErrorText() const { return error_; }
    // More than kMostTextures texture parameters: the effect is not attached to meshes.
    bool TooManyTextures() const { return textureParameters_.size() > kMostTextures; }

    void BindToMesh(Mesh& mesh) override;
    void PrepareMesh(Mesh& mesh) override;
    int Start(gfx::Device& device, const Mesh& mesh) override;
    bool BeginPass(gfx::Device& device, int pass) override;
    void EndPass(gfx::Device& device) override;
    void End(gfx::Device& device) override;

    // The game's commands.
    bool SelectTechnique(const std::string& name);
    void SetTranspose(bool on) { transpose_ = on; }
    platform::gfxutil::Effect* Runtime() { return effect_.get(); }

    // The display is going: shaders and textures let go, made again on next use.
    void ReleaseDeviceObjects();

    static constexpr std::size_t kMostTextures = 8;

private:
    struct TextureParameter {
        int parameter = -1;
        std::string file;        // named by annotation, empty for none
        std::int32_t textureMode = 0;
        std::int32_t image = 0;  // the file loaded, 0 when it could not be
        bool pending = false;    // to be loaded again on next use (after a display reset)
    };
    struct SemanticHandle {
        int parameter = -1;
        int semantic = 0;  // index into the table of recognised semantics
    };
    void FindHandles(bool loadTextures);
    void SetSemantics(gfx::Device& device, const Mesh& mesh);

    std::unique_ptr<platform::gfxutil::Effect> effect_;
    std::string fileName_, error_;
    bool transpose_ = false;
    std::vector<TextureParameter> textureParameters_;
    std::vector<SemanticHandle> semantics_;
    gfx::Device* device_ = nullptr;
    int passes_ = 0;
};

// Every external effect lets its device objects go (before the display goes).
void ReleaseExternalEffects();

}  // namespace quillon::objects
