// The commands that attach a built-in effect to every mesh of an object.
#include "quillon/object.h"
#include "special_effects.h"

namespace quillon::objects {
namespace {

// The textures on their stages, then one effect shared by the meshes, bound and prepared.
void Attach(std::int32_t object, const std::shared_ptr<SpecialEffect>& effect,
            std::initializer_list<std::pair<std::int32_t, std::int32_t>> stageImages) {
    ObjectRecord* record = FindOwnObject(object);
    if (record == nullptr || record->IsInstance()) return;
    for (Mesh* mesh : record->meshList) {
        for (const auto& [stage, image] : stageImages) ApplyTexture(*mesh, stage, image);
        mesh->effect = effect;
        effect->BindToMesh(*mesh);
        effect->PrepareMesh(*mesh);
    }
}

}  // namespace
}  // namespace quillon::objects

using namespace quillon::objects;

void SetObjectBumpMap(std::int32_t object, std::int32_t image) { SetObjectBumpMap(object, image, 0); }

void SetObjectBumpMap(std::int32_t object, std::int32_t image, std::int32_t mode) {
    Attach(object, std::make_shared<BumpMapping>(mode == 1), {{1, image}});
}

void SetObjectCartoon(std::int32_t object, std::int32_t rampImage, std::int32_t outlineImage) {
    Attach(object, std::make_shared<CartoonMapping>(), {{0, rampImage}, {1, outlineImage}});
}

void SetObjectRainbow(std::int32_t object, std::int32_t image) {
    Attach(object, std::make_shared<RainbowMapping>(), {{0, image}, {1, image}});
}
