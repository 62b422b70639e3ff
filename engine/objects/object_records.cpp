// Destroying trees and chains of records with explicit stacks: a model may nest limbs, tracks
// and keyframe frames as deep as it likes.
#include "object_records.h"

namespace quillon::objects {
namespace {

// Takes apart every frame handed over: each one's child, sibling and keyframe frames join the
// pile before the frame itself goes, so no destructor finds anything nested to destroy.
void DestroyFrames(std::vector<std::unique_ptr<Frame>> pending) {
    while (!pending.empty()) {
        std::unique_ptr<Frame> frame = std::move(pending.back());
        pending.pop_back();
        if (frame == nullptr) continue;
        if (frame->child) pending.push_back(std::move(frame->child));
        if (frame->sibling) pending.push_back(std::move(frame->sibling));
        if (frame->mesh) {
            for (auto& keyframe : frame->mesh->keyframeFrames) pending.push_back(std::move(keyframe));
            frame->mesh->keyframeFrames.clear();
        }
    }
}

}  // namespace

Frame::~Frame() {
    std::vector<std::unique_ptr<Frame>> pending;
    if (child) pending.push_back(std::move(child));
    if (sibling) pending.push_back(std::move(sibling));
    if (mesh) {
        for (auto& keyframe : mesh->keyframeFrames) pending.push_back(std::move(keyframe));
        mesh->keyframeFrames.clear();
    }
    DestroyFrames(std::move(pending));
}

void (*meshDestroyedHook)(const Mesh* mesh) = nullptr;

Mesh::~Mesh() {
    if (meshDestroyedHook) meshDestroyedHook(this);
    DestroyFrames(std::move(keyframeFrames));
}

Track::~Track() {
    std::unique_ptr<Track> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

}  // namespace quillon::objects
