// Textures on meshes: one image on one stage, and a loaded model's textures found by name in
// its folder, with the texture mode saying how they combine with the model's own settings.
#include <string>

#include "images/image_module.h"
#include "object_module.h"
#include "platform/gfx/gfx_constants.h"

namespace quillon::objects {
namespace {

// Gives meshes their images, either one image on one stage through ApplyTexture or all of a
// model's through LoadMeshTextures. The latter looks up the stored file names and sends the mesh
// down one of two paths: plain texture entries, or subsets that each hold an image. On both paths
// the mode decides how much of the model's own stage settings and material colours survives. Image
// number 0 means no image throughout.
constexpr std::int32_t kStageCount = 8;
constexpr std::size_t kLongestTextureName = 255;

std::string WithoutPath(const std::string& name) {
    std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The four names tried in order; the ".dds" one only for names long enough to have an
// extension to replace.
std::int32_t FindTexture(const std::string& stored, const std::string& folder, std::int32_t imageFlags) {
    if (stored.empty()) return 0;
    std::string bare = WithoutPath(stored);
    std::vector<std::string> tries{folder + bare};
    // With folder "m/", a stored "x/wood.tga" is tried as "m/wood.tga", "m/wood.dds", "x/wood.tga"
    // and "wood.tga"; the first to give a non-zero image number wins.
    if (bare.size() >= 4) tries.push_back(folder + bare.substr(0, bare.size() - 4) + ".dds");
    tries.push_back(stored);
    tries.push_back(bare);
    for (const std::string& name : tries) {
        if (name.empty()) continue;
        if (std::int32_t image = images::LoadImageByName(name.c_str(), 0, imageFlags)) return image;
    }
    return 0;
}

void SetModulate(TextureEntry& entry) {
    entry.colourOp = gfx::kTopModulate;
    entry.colourArg1 = gfx::kTaTexture;
    entry.colourArg2 = gfx::kTaDiffuse;
}

void SetWhite(float* rgba) {
    for (int i = 0; i < 4; ++i) rgba[i] = 1.0f;
}

void CopyDiffuseToAmbient(MaterialValues& material) {
    // Diffuse fills values 0 to 3 and ambient 4 to 7.
    for (int i = 0; i < 4; ++i) material[4 + i] = material[i];
}

void LoadPlainTextures(Mesh& mesh, const std::string& folder, std::int32_t mode, std::int32_t imageFlags) {
    for (std::size_t i = 0; i < mesh.textures.size(); ++i) {
        TextureEntry& entry = mesh.textures[i];
        std::int32_t image = FindTexture(entry.name, folder, imageFlags);
        // A name that is not found clears only the image; the entry keeps its name and stage
        // settings.
        if (image == 0) {
            entry.image = 0;
            continue;
        }
        entry.image = image;
        // Mode 4 resets the first entry only, mode 3 changes just the first colour argument, and
        // mode 2 leaves the model's settings alone. Other modes modulate each entry found and
        // whiten the diffuse colour, so that the material does not tint the texture.
        if (mode == 4) {
            if (i == 0) SetModulate(entry);
        } else if (mode == 3) {
            entry.colourArg1 = gfx::kTaTexture;
        } else if (mode != 2) {
            entry.colourOp = gfx::kTopModulate;
            entry.colourArg1 = gfx::kTaTexture;
            SetWhite(&mesh.material[0]);
        }
    }
    if (mode != 2 && mode != 3 && mode != 4) CopyDiffuseToAmbient(mesh.material);
}

void LoadSubsetTextures(Mesh& mesh, const std::string& folder, std::int32_t mode, std::int32_t imageFlags) {
    std::int32_t first = 0;
    for (Subset& subset : mesh.subsets) {
        std::int32_t image = FindTexture(subset.name, folder, imageFlags);
        // Whitened before the copy below, so in mode 0 the ambient colour of a textured subset
        // turns white too.
        if (image != 0 && mode == 0) SetWhite(&subset.material[0]);
        subset.image = image;
        if (mode != 2 && mode != 3 && mode != 5) CopyDiffuseToAmbient(subset.material);
        if (image != 0 && first == 0) first = image;
    }
    // The first image found becomes the mesh's single texture entry, replacing those it had; when
    // no subset found one, the old entries stay.
    if (first != 0) {
        TextureEntry entry;
        entry.image = first;
        entry.name = images::ImageFileName(first);
        SetModulate(entry);
        mesh.textures.assign(1, entry);
    }
    if (mode == 5) mesh.useMaterial = 1;
}

}  // namespace

void ApplyTexture(Mesh& mesh, std::int32_t stage, std::int32_t image) {
    if (stage == -1) {
        mesh.textures.clear();
        stage = 0;
    }
    // Stages the device does not have change nothing.
    if (stage < 0 || stage >= kStageCount) return;
    // Missing entries up to the stage are made with defaults: stage 3 on an empty mesh gives four
    // entries. The reference below is taken after this, because resizing can move them.
    if (mesh.textures.size() <= static_cast<std::size_t>(stage)) mesh.textures.resize(static_cast<std::size_t>(stage) + 1);
    TextureEntry& entry = mesh.textures[static_cast<std::size_t>(stage)];
    entry.stage = stage;
    entry.image = image;
    // An image without a texture is treated like image 0: the stage shows the diffuse colour
    // alone.
    if (image != 0 && images::GetImageTexture(image) != nullptr) {
        SetModulate(entry);
    } else {
        entry.colourOp = gfx::kTopSelectArg1;
        entry.colourArg1 = gfx::kTaDiffuse;
    }
    entry.coordMode = 0;
    if (stage == 0) State().resortNeeded = true;  // the draw groups objects by their first image
    std::string name = image != 0 ? images::ImageFileName(image) : std::string();
    // A name over the limit is not stored, and the entry keeps the name it had.
    if (name.size() <= kLongestTextureName) entry.name = name;
    mesh.useMaterial = 0;
}

void LoadMeshTextures(Mesh& mesh, const std::string& folder, std::int32_t mode, std::int32_t imageFlags) {
    if (mesh.useSubsets && !mesh.subsets.empty()) {
        LoadSubsetTextures(mesh, folder, mode, imageFlags);
    } else {
        LoadPlainTextures(mesh, folder, mode, imageFlags);
    }
}

}  // namespace quillon::objects
