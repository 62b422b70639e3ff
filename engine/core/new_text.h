// Texts the commands hand to games: a copy the game frees with free().
#pragma once

#include <cstddef>
#include <string_view>

namespace quillon::core {

// The text and its zero in a new block of at least `capacity` bytes, the rest zeros; null
// when no memory could be had.
char* NewText(std::string_view text, std::size_t capacity = 0);

}  // namespace quillon::core
