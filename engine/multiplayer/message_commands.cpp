// Sending and taking typed messages. Resources travel as their memory-block form through
// block 257, and a received one becomes a resource only through the memory block module's own
// checks, so a peer's lying header changes nothing.
#include <cstdlib>
#include <cstring>

#include "core/new_text.h"
#include "memblocks/memblock_module.h"
#include "multiplayer_module.h"
#include "quillon/bitmap.h"
#include "quillon/image.h"
#include "quillon/memblock.h"
#include "quillon/multiplayer.h"
#include "quillon/object.h"
#include "quillon/sound.h"

namespace quillon::multiplayer {
namespace {

using core::NewText;

// Lies above the highest number SendNetBlock and NetMessageToBlock accept, so they cannot reach
// it. Resource sends and receipts share it, and each one overwrites what the last left there.
constexpr std::int32_t kNetBlock = 257;
constexpr std::int32_t kHighestGameBlock = 255;
constexpr std::int32_t kHighestImage = 22000000;
constexpr std::int32_t kHighestResource = 21999999;

// The id a player number stands for in a send: 0 for everyone; false when it stands for none.
bool Receiver(std::int32_t player, std::uint32_t* id) {
    if (player == 0) {
        *id = 0;
        return true;
    }
    if (player < 1 || player > kHighestPlayerNumber) return false;
    *id = Mp().playerIds[static_cast<std::size_t>(player)];
    // A zero in the table marks a number nobody holds. Passed on as an id it would turn a message
    // for one player into one for everyone.
    return *id != 0;
}

// Every typed send ends here. Outside a session, or for a number without a player, it does nothing
// and raises no error. An oversized payload raises 8513 before the receiver is looked at.
void Send(std::int32_t player, std::uint32_t type, const void* bytes, std::size_t size, bool guaranteed) {
    State& s = Mp();
    std::uint32_t to = 0;
    // Also guarantees that the machine exists before it is used below.
    if (!InSession()) return;
    if (size > net::kLargestPayload) return RaiseRuntimeError(8513);  // no peer would take it
    if (!Receiver(player, &to)) return;
    net::NetMessage message{type, {}};
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // The message gets its own copy, so block 257 can be refilled as soon as the send returns.
    message.payload.assign(p, p + size);
    s.machine->SendGame(s.machine->LocalPlayer(), to, message, guaranteed);
}

// Sends nothing when block 257 is unused.
void SendBlock257(std::int32_t player, std::uint32_t type, bool guaranteed) {
    std::uint8_t* block = memblocks::BlockAddress(kNetBlock);
    if (block) Send(player, type, block, memblocks::BlockSize(kNetBlock), guaranteed);
}

// The current message's payload into block 257, then through the block's checks.
bool PayloadToBlock257(std::int32_t failure) {
    State& s = Mp();
    // An empty payload ends here without an error; MakeBlock would refuse a size of 0.
    if (s.payload.empty()) return false;
    // The size is tested first because the cast to a signed 32-bit number would otherwise turn a
    // large one negative. When MakeBlock fails after raising its own error, the caller's code is
    // raised as well.
    if (s.payload.size() > 0x7FFFFFFF || memblocks::MakeBlock(kNetBlock, static_cast<std::int32_t>(s.payload.size())) == nullptr) {
        RaiseRuntimeError(failure);
        return false;
    }
    std::memcpy(memblocks::BlockAddress(kNetBlock), s.payload.data(), s.payload.size());
    return true;
}

}  // namespace
}  // namespace quillon::multiplayer

using namespace quillon::multiplayer;
namespace net = quillon::platform::net;

// Travels as the four bytes it has in memory, which GetNetInteger copies back in the same order.
void SendNetInteger(std::int32_t player, std::int32_t value) { Send(player, net::kTypeInteger, &value, 4, false); }
void SendNetFloat(std::int32_t player, float value) { Send(player, net::kTypeFloat, &value, 4, false); }
void SendNetText(std::int32_t player, const char* text) {
    // The closing zero is sent too, so "abc" takes four bytes and an empty text still has one.
    if (text) Send(player, net::kTypeText, text, std::strlen(text) + 1, false);
}

void SendNetBlock(std::int32_t player, std::int32_t block) { SendNetBlock(player, block, 0); }
void SendNetBlock(std::int32_t player, std::int32_t block, std::int32_t guaranteed) {
    // Tested before the number, so outside a session even a bad block number raises no error.
    if (!InSession()) return;
    if (block < 1 || block > kHighestGameBlock) return RaiseRuntimeError(5101);
    std::uint8_t* bytes = quillon::memblocks::BlockAddress(block);
    if (bytes == nullptr) return RaiseRuntimeError(5103);
    // Just the value 1 asks for guaranteed delivery; other values, such as 2 or -1, send without
    // it.
    Send(player, net::kTypeBlock, bytes, quillon::memblocks::BlockSize(block), guaranteed == 1);
}

void SendNetImage(std::int32_t player, std::int32_t image, std::int32_t guaranteed) {
    if (!InSession()) return;
    if (image < 1 || image > kHighestImage) return RaiseRuntimeError(501);
    // A missing image is reported with the image's own error here, before block 257 is touched.
    if (!GetImageExist(image)) return RaiseRuntimeError(502);
    ImageToBlock(kNetBlock, image);
    SendBlock257(player, net::kTypeImage, guaranteed == 1);
}

void SendNetBitmap(std::int32_t player, std::int32_t bitmap, std::int32_t guaranteed) {
    if (!InSession()) return;
    if (bitmap < 0 || bitmap > kHighestResource) return RaiseRuntimeError(1001);
    // Bitmap 0 is accepted without asking whether it exists; other numbers must name an existing
    // bitmap.
    if (bitmap != 0 && !GetBitmapExist(bitmap)) return RaiseRuntimeError(1002);
    BitmapToBlock(kNetBlock, bitmap);
    SendBlock257(player, net::kTypeBitmap, guaranteed == 1);
}

void SendNetSound(std::int32_t player, std::int32_t sound, std::int32_t guaranteed) {
    if (!InSession()) return;
    if (sound < 1 || sound > kHighestResource) return RaiseRuntimeError(3001);
    if (!SoundExists(sound)) return RaiseRuntimeError(3004);
    SoundToBlock(kNetBlock, sound);
    SendBlock257(player, net::kTypeSound, guaranteed == 1);
}

void SendNetMesh(std::int32_t player, std::int32_t mesh, std::int32_t guaranteed) {
    if (!InSession()) return;
    if (mesh < 1 || mesh > kHighestResource) return RaiseRuntimeError(7001);
    if (!GetObjectExist(mesh)) return RaiseRuntimeError(7003);
    MeshToBlock(kNetBlock, mesh);
    SendBlock257(player, net::kTypeMesh, guaranteed == 1);
}

// Replaces the current message, which the getters then read until the next call. The old payload
// goes first, so it is lost even when nothing new is waiting.
void TakeNetMessage() {
    State& s = Mp();
    if (!s.machine) return;
    s.payload.clear();
    net::Delivered got;
    ReadNotices();
    if (s.machine->Take(&got)) {
        s.present = true;
        s.type = got.message.type;
        s.sender = got.sender;
        s.receiver = got.receiver;
        s.payload = std::move(got.message.payload);
    } else {
        s.present = false;
        // Sender and receiver keep their old values here, which is why their getters test present
        // first.
        s.type = 0;
    }
}

std::int32_t HasNetMessage() { return Mp().present ? 1 : 0; }
std::int32_t GetNetMessageKind() { return static_cast<std::int32_t>(Mp().type); }
// NumberOf gives an id that has no number yet the lowest free one, so asking for the sender can
// fill a place in the player table.
std::int32_t GetNetSender() { return Mp().present ? NumberOf(Mp().sender) : 0; }
std::int32_t GetNetReceiver() { return Mp().present ? NumberOf(Mp().receiver) : 0; }

std::int32_t GetNetInteger() {
    State& s = Mp();
    std::int32_t value = 0;
    // Another type or a length other than 4 gives 0. The payload stays, so the value can be read
    // again, unlike a text.
    if (s.type == net::kTypeInteger && s.payload.size() == 4) std::memcpy(&value, s.payload.data(), 4);
    return value;
}

float GetNetFloat() {
    State& s = Mp();
    float value = 0;
    if (s.type == net::kTypeFloat && s.payload.size() == 4) std::memcpy(&value, s.payload.data(), 4);
    return value;
}

char* GetNetText() {
    State& s = Mp();
    // A message of another kind keeps its payload, because only a text is cleared on reading.
    if (s.type != net::kTypeText) return NewText("");
    // A text without its zero ends with its payload; a zero inside ends it there.
    std::string text(reinterpret_cast<const char*>(s.payload.data()), s.payload.size());
    // Cuts at the first zero: a payload of "ab", a zero and "cd" becomes "ab".
    text = text.c_str();
    s.payload.clear();  // given once
    return NewText(text);
}

// The payload is kept, so one message can fill several blocks. An empty one makes MakeBlock free
// the old block and then raise 5106.
void NetMessageToBlock(std::int32_t block) {
    State& s = Mp();
    if (s.type != net::kTypeBlock) return;
    if (block < 1 || block > kHighestGameBlock) return RaiseRuntimeError(5101);
    if (s.payload.size() > 0x7FFFFFFF) return RaiseRuntimeError(5104);
    std::uint8_t* bytes = quillon::memblocks::MakeBlock(block, static_cast<std::int32_t>(s.payload.size()));
    if (bytes && !s.payload.empty()) std::memcpy(bytes, s.payload.data(), s.payload.size());
}

void NetMessageToImage(std::int32_t image) {
    // A message of another kind is left alone without an error, so the game may try each command
    // in turn.
    if (Mp().type != net::kTypeImage) return;
    // Checked before the payload is moved, so a bad number leaves block 257 as it was.
    if (image < 1 || image > kHighestImage) return RaiseRuntimeError(501);
    if (PayloadToBlock257(7000)) quillon::memblocks::ImageFromBlock(image, kNetBlock);
}

void NetMessageToBitmap(std::int32_t bitmap) {
    if (Mp().type != net::kTypeBitmap) return;
    // Bitmap 0 is a valid target, unlike image, sound or mesh 0.
    if (bitmap < 0 || bitmap > kHighestResource) return RaiseRuntimeError(1001);
    if (PayloadToBlock257(7000)) quillon::memblocks::BitmapFromBlock(bitmap, kNetBlock);
}

void NetMessageToSound(std::int32_t sound) {
    if (Mp().type != net::kTypeSound) return;
    if (sound < 1 || sound > kHighestResource) return RaiseRuntimeError(3001);
    if (PayloadToBlock257(3000)) quillon::memblocks::SoundFromBlock(sound, kNetBlock);
}

void NetMessageToMesh(std::int32_t mesh) {
    if (Mp().type != net::kTypeMesh) return;
    if (mesh < 1 || mesh > kHighestResource) return RaiseRuntimeError(7001);
    if (PayloadToBlock257(7000)) quillon::memblocks::MeshFromBlock(mesh, kNetBlock);
}
