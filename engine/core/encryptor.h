// A keyed, reversible, byte-wise transform for media files. It hides content from casual
// reading; it is not cryptography.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon::core {

class CEncryptor {
public:
    explicit CEncryptor(std::uint32_t key) : key_(key) {}
    void Encrypt(std::uint8_t* bytes, std::size_t size) const;
    void Decrypt(std::uint8_t* bytes, std::size_t size) const;

private:
    std::uint32_t key_;
};

}  // namespace quillon::core
