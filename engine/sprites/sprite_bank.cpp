// The sprite bank: the module's state and entry points, creating and placing sprites, and
// the sprite commands of the bank.
#include <cmath>

#include "display/display_state.h"
#include "images/image_module.h"
#include "quillon/sprite.h"
#include "sprite_module.h"

namespace quillon::sprites {
namespace {

// The one state of the module. The other sprite files reach it through State().
SpriteState state;

bool InRange(std::int32_t number, std::int32_t lowest, std::int32_t highest) { return number >= lowest && number <= highest; }

// Sines and cosines for the whole degrees 0 to 359, which PlaceVertices looks up. Construct must
// therefore run before a sprite with a whole angle is placed.
void BuildTables() {
    const double pi = static_cast<double>(3.1415927f);
    for (int i = 0; i < 360; ++i) {
        double radians = static_cast<double>(i) * pi / 180.0;
        state.cosTable[i] = static_cast<float>(std::cos(radians));
        state.sinTable[i] = static_cast<float>(std::sin(radians));
    }
}

void ReleaseBackdrop() {
    if (state.savedBackdrop) state.savedBackdrop->Release();
    if (state.backBuffer) state.backBuffer->Release();
    // The pointers are cleared so that a second Destructor, for example after RefreshD3D(0), does
    // not release them twice.
    state.savedBackdrop = nullptr;
    state.backBuffer = nullptr;
}

// Creates the sprite showing the image; false (after 501) when the image gives no texture.
bool CreateSprite(std::int32_t number, std::int32_t image, float x, float y) {
    auto sprite = std::make_unique<SpriteRecord>();
    sprite->device = state.device;
    sprite->x = x;
    sprite->y = y;
    TakeImage(*sprite, image);
    // Image -1 is let through without a texture, because SetSpriteMode creates sprites that have
    // no picture yet. On failure nothing has entered the bank, and the new record is freed on
    // return.
    if (sprite->texture == nullptr && image != -1) {
        RaiseRuntimeError(501);
        return false;
    }
    if (state.firstSprite) {
        // Once sprites are in use the screen is cleared between frames, unless the game
        // chose a backdrop mode first.
        state.firstSprite = false;
        state.backdropMode = 2;
    }
    // This fills every vertex field, while PlaceVertices afterwards rewrites only x and y, so the
    // order matters.
    SetUpVertices(*sprite);
    // A record already under this number is dropped, which makes the new one replace it.
    state.bank.Remove(number);
    state.current = state.bank.Add(number, std::move(sprite));
    PlaceVertices(*state.current, x, y);
    return true;
}

// The result is also remembered in state.current, so a failed search leaves current null.
SpriteRecord* Find(std::int32_t number) {
    state.current = state.bank.Find(number);
    return state.current;
}

}  // namespace

SpriteState& State() { return state; }

void TakeImage(SpriteRecord& sprite, std::int32_t image) {
    // The size taken is that of the whole picture, also for an animated sprite; RereadSize brings
    // back the size of one cell.
    sprite.image = image;
    sprite.width = images::ImageWidth(image);
    sprite.height = images::ImageHeight(image);
    sprite.texture = images::GetImageTexture(image);
    sprite.uScale = images::GetImageUScale(image);
    sprite.vScale = images::GetImageVScale(image);
}

void SetUpVertices(SpriteRecord& sprite) {
    const float right = static_cast<float>(sprite.width), bottom = static_cast<float>(sprite.height);
    // The corner order is top left, top right, bottom left, bottom right. PlaceVertices,
    // PlaceTextureCoordinates and the vertex numbers of SetSpriteTextureCoord all depend on it.
    const float x[4] = {0, right, 0, right}, y[4] = {0, 0, bottom, bottom};
    const float u[4] = {0, sprite.uScale, 0, sprite.uScale}, v[4] = {0, 0, sprite.vScale, sprite.vScale};
    for (int i = 0; i < 4; ++i) sprite.vertices[i] = SpriteVertex{x[i], y[i], 0.5f, 1.0f, 0xFFFFFFFFu, u[i], v[i]};
}

void PlaceVertices(SpriteRecord& sprite, float px, float py) {
    // The half pixel moves pixel centres onto texel centres.
    float left, right, top, bottom;
    // A turned sprite gets its corners relative to the hot spot first, and px and py are added
    // after the rotation. An unturned one has them included from the start.
    float originX = sprite.angle == 0 ? px : 0, originY = sprite.angle == 0 ? py : 0;
    // A sizeWidth of 0 means that no explicit size is set and the scale applies. Size and hot spot
    // are scaled and cut to whole pixels: width 64, hot spot 10 and scale 1.5 at x 100 give w 96
    // and ox 15, so the corners lie at 84.5 and 180.5.
    if (sprite.sizeWidth == 0) {
        auto w = static_cast<std::int32_t>(static_cast<float>(sprite.width) * sprite.xScale);
        auto h = static_cast<std::int32_t>(static_cast<float>(sprite.height) * sprite.yScale);
        auto ox = static_cast<std::int32_t>(static_cast<float>(sprite.hotSpotX) * sprite.xScale);
        auto oy = static_cast<std::int32_t>(static_cast<float>(sprite.hotSpotY) * sprite.yScale);
        left = (originX - static_cast<float>(ox)) - 0.5f;
        right = (originX - static_cast<float>(ox)) + static_cast<float>(w) - 0.5f;
        top = (originY - static_cast<float>(oy)) - 0.5f;
        bottom = (originY - static_cast<float>(oy)) + static_cast<float>(h) - 0.5f;
    } else {
        // With an explicit size the hot spot is in final pixels and is not scaled.
        left = (originX - static_cast<float>(sprite.hotSpotX)) - 0.5f;
        right = (originX - static_cast<float>(sprite.hotSpotX) + static_cast<float>(sprite.sizeWidth)) - 0.5f;
        top = (originY - static_cast<float>(sprite.hotSpotY)) - 0.5f;
        bottom = (originY - static_cast<float>(sprite.hotSpotY) + static_cast<float>(sprite.sizeHeight)) - 0.5f;
    }
    const float cornerX[4] = {left, right, left, right}, cornerY[4] = {top, top, bottom, bottom};
    if (sprite.angle == 0) {
        for (int i = 0; i < 4; ++i) {
            sprite.vertices[i].x = cornerX[i];
            sprite.vertices[i].y = cornerY[i];
        }
        return;
    }
    float c, s;
    auto whole = static_cast<std::int32_t>(sprite.angle);
    // Whole degrees from 0 to 359 come from the tables. Others, such as 45.5, -90 or 360, are
    // calculated.
    if (static_cast<float>(whole) == sprite.angle && whole >= 0 && whole <= 359) {
        c = state.cosTable[whole];
        s = state.sinTable[whole];
    } else {
        float radians = sprite.angle * 0.017453292f;
        c = std::cos(radians);
        s = std::sin(radians);
    }
    // Turned about the hot spot; clockwise on the screen, where y grows downward.
    for (int i = 0; i < 4; ++i) {
        // At 90 degrees c is 0 and s is 1, so a corner at (10, 0) moves to (0, 10), from the right
        // of the hot spot to below it.
        sprite.vertices[i].x = cornerX[i] * c - cornerY[i] * s + px;
        sprite.vertices[i].y = cornerX[i] * s + cornerY[i] * c + py;
    }
}

void PlaceTextureCoordinates(SpriteRecord& sprite) {
    float left = 0, right = sprite.uScale, top = 0, bottom = sprite.vScale;
    if (sprite.animated && sprite.framesAcross > 0 && sprite.framesDown > 0) {
        // The cell of the frame shown; both flags exchange left and right.
        std::int32_t column = sprite.previousFrame % sprite.framesAcross, row = sprite.previousFrame / sprite.framesAcross;
        float cellWidth = sprite.uScale / static_cast<float>(sprite.framesAcross);
        float cellHeight = sprite.vScale / static_cast<float>(sprite.framesDown);
        left = static_cast<float>(column) * cellWidth;
        right = left + cellWidth;
        // The rows are measured from the lower edge, so the last row ends exactly at vScale. With
        // 4 across, 2 down and both scales 1, frame 5 is column 1, row 1: left 0.25, right 0.5,
        // top 0.5, bottom 1.
        bottom = sprite.vScale - static_cast<float>(sprite.framesDown - row - 1) * cellHeight;
        top = bottom - cellHeight;
        if (sprite.mirrored || sprite.flipped) std::swap(left, right);
    } else {
        if (sprite.mirrored) std::swap(left, right);
        if (sprite.flipped) std::swap(top, bottom);
    }
    sprite.vertices[0].u = sprite.vertices[2].u = left;
    sprite.vertices[1].u = sprite.vertices[3].u = right;
    sprite.vertices[0].v = sprite.vertices[1].v = top;
    sprite.vertices[2].v = sprite.vertices[3].v = bottom;
}

// Each failure raises its own error, 301 for the range and 302 for a free number, so callers just
// return on null. A number out of range does not touch state.current.
SpriteRecord* Checked(std::int32_t number) {
    if (!InRange(number, kLowestSprite, kHighestSprite)) {
        RaiseRuntimeError(301);
        return nullptr;
    }
    if (Find(number) == nullptr) RaiseRuntimeError(302);
    return state.current;
}

void PlaceAtStoredPosition(SpriteRecord& sprite) {
    // Drawing uses whole positions, cut toward zero, but the stored ones keep their fractions:
    // 10.7 is drawn at 10, and a further 0.4 brings it to 11.
    PlaceVertices(sprite, static_cast<float>(static_cast<std::int32_t>(sprite.x)),
                  static_cast<float>(static_cast<std::int32_t>(sprite.y)));
}

void RereadSize(SpriteRecord& sprite) {
    if (sprite.animated) {
        sprite.width = sprite.frameWidth;  // one cell of the strip, not the whole picture
        sprite.height = sprite.frameHeight;
    } else {
        sprite.width = images::ImageWidth(sprite.image);
        sprite.height = images::ImageHeight(sprite.image);
    }
}

// Fetches device, texture and size again for every sprite. The vertices are not rebuilt here.
void RefreshSprites() {
    for (auto& node : state.bank) {
        SpriteRecord& sprite = *node.record;
        sprite.device = state.device;
        TakeImage(sprite, sprite.image);
    }
}

namespace {
// The part of the start that RefreshD3D(1) repeats. Backdrop mode, firstSprite and filtering are
// left out, so they survive a refresh.
void Construct() {
    state.device = display::GetDisplayDevice();
    BuildTables();
    state.highestPriority = 0;
}
}  // namespace

void Constructor(void* /*displayLibrary*/, void* /*imageLibrary*/) {
    // A fresh start of the engine: the backdrop as at program start.
    state.backdropMode = 0;
    state.firstSprite = true;
    state.filtering = false;
    Construct();
}

void Destructor() {
    // Clearing the bank destroys the records, so current must be reset with it or it would point
    // to a freed one.
    state.bank.Clear();
    state.current = nullptr;
    state.drawList.clear();
    ReleaseBackdrop();
}

void SetErrorHandler(void* cell) { state.errorCell = static_cast<std::int32_t*>(cell); }

void PassCoreData(void* record) {
    state.core = static_cast<CoreRecord*>(record);
    // The colour is set again whenever the record is passed, which includes RefreshD3D(1). A null
    // record is accepted.
    if (state.core) state.core->backdropColour = 0xFF000080u;
}

// Mode 0 tears everything down, sprites included; mode 1 sets up the device and tables again over
// an empty bank. Other modes do nothing.
void RefreshD3D(int mode) {
    if (mode == 0) {
        Destructor();
    } else if (mode == 1) {
        Construct();
        PassCoreData(state.core);
    }
}

}  // namespace quillon::sprites

using namespace quillon::sprites;

void SetSprite(std::int32_t sprite, std::int32_t x, std::int32_t y, std::int32_t image) {
    if (!InRange(sprite, kLowestSprite, kHighestSprite)) {
        RaiseRuntimeError(301);
        return;
    }
    if (!InRange(image, quillon::images::kLowestImage, quillon::images::kHighestImage)) {
        RaiseRuntimeError(501);
        return;
    }
    // An existing sprite is moved and a free number gets a new one, so the same command serves for
    // creating and for placing.
    SpriteRecord* record = Find(sprite);
    if (record == nullptr) {
        CreateSprite(sprite, image, static_cast<float>(x), static_cast<float>(y));
        return;
    }
    record->x = static_cast<float>(x);
    record->y = static_cast<float>(y);
    if (record->animated) {
        PlaceVertices(*record, record->x, record->y);  // an animation keeps its own image
        return;
    }
    // The image is taken only when it changes, so a repeated SetSprite leaves width and height as
    // they are. An explicit size from SetSpriteSize still decides the corners.
    if (image != record->image) TakeImage(*record, image);
    PlaceVertices(*record, record->x, record->y);
    // A new image can bring new texture scales. This also overwrites coordinates chosen with
    // SetSpriteTextureCoord.
    PlaceTextureCoordinates(*record);
}

void DeleteSprite(std::int32_t sprite) {
    if (!InRange(sprite, kLowestSprite, kHighestSprite)) {
        RaiseRuntimeError(301);
        return;
    }
    if (Find(sprite) == nullptr) {
        RaiseRuntimeError(302);
        return;
    }
    State().bank.Remove(sprite);
    // The removed record was the current one, so the pointer would dangle.
    State().current = nullptr;
    // With no sprites left the backdrop mode returns to its initial value. firstSprite stays
    // false, so a sprite created later does not bring mode 2 back.
    if (State().bank.Empty()) State().backdropMode = 0;
}

void SetSpriteMode(std::int32_t sprite, std::int32_t backdropMode, std::int32_t transparent) {
    if (!InRange(sprite, kLowestSprite, kHighestSprite)) {
        RaiseRuntimeError(301);
        return;
    }
    if (static_cast<std::uint32_t>(backdropMode) > 2) {
        RaiseRuntimeError(303);
        return;
    }
    if (static_cast<std::uint32_t>(transparent) > 1) {
        RaiseRuntimeError(304);
        return;
    }
    SpriteRecord* record = Find(sprite);
    if (record == nullptr) {
        // A sprite that does not exist yet is created without a picture. Image -1 is the case
        // CreateSprite accepts without a texture, so current is set afterwards.
        CreateSprite(sprite, -1, 0, 0);
        record = State().current;
    }
    // Set after CreateSprite, which may itself have put mode 2 here for the first sprite. Clearing
    // firstSprite then keeps the chosen mode when further sprites are created. The mode is shared
    // by all sprites, while transparency belongs to this one.
    State().backdropMode = backdropMode;
    State().firstSprite = false;
    record->transparent = transparent != 0;
}

void SetSpriteFiltering(std::int32_t on) { State().filtering = on != 0; }
