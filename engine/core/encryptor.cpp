/*
 * Scrambles and restores a buffer in place by combining each byte with a key stream that restarts
 * at every call, so both directions must process the data from the same starting byte.
 */
#include "encryptor.h"

namespace quillon::core {
namespace {

// The key stream: one byte per position from a linear congruential sequence seeded by the key.
class KeyStream {
public:
    explicit KeyStream(std::uint32_t key) : state_(key ^ 0x9E3779B9u) {}
    std::uint8_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state_ >> 24);
    }

private:
    std::uint32_t state_;
};

std::uint8_t RotateLeft(std::uint8_t v, int n) { return static_cast<std::uint8_t>((v << n) | (v >> (8 - n))); }
std::uint8_t RotateRight(std::uint8_t v, int n) { return static_cast<std::uint8_t>((v >> n) | (v << (8 - n))); }

}  // namespace

void CEncryptor::Encrypt(std::uint8_t* bytes, std::size_t size) const {
    KeyStream stream(key_);
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t k = stream.Next();
        // The rotation is 1 to 4 bits. With k = 0x05, 0x41 becomes 0x44 by XOR, then 0x11 after
        // rotating by 2.
        bytes[i] = RotateLeft(static_cast<std::uint8_t>(bytes[i] ^ k), 1 + (k & 3));
    }
}

void CEncryptor::Decrypt(std::uint8_t* bytes, std::size_t size) const {
    KeyStream stream(key_);
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t k = stream.Next();
        // Undoes the steps in reverse: 0x11 rotates back to 0x44, and XOR with 0x05 gives 0x41.
        bytes[i] = static_cast<std::uint8_t>(RotateRight(bytes[i], 1 + (k & 3)) ^ k);
    }
}

}  // namespace quillon::core
