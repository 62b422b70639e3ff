/*
 * Copies a text into a zeroed block sized for the larger of capacity and text, so calloc supplies
 * the ending zero.
 */
#include "new_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quillon::core {

char* NewText(std::string_view text, std::size_t capacity) {
    auto* copy = static_cast<char*>(std::calloc(1, std::max(capacity, text.size() + 1)));
    if (copy && !text.empty()) std::memcpy(copy, text.data(), text.size());
    return copy;
}

}  // namespace quillon::core
