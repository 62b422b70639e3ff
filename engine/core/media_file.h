// Opening a game's file through the core record's media services: the name is looked up in
// the media folder and decrypted before use, and encrypted again after. The buffer the
// services rewrite is as long as any name needs.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "quillon/core.h"

namespace quillon::core {

// The name in a zero-filled buffer as long as the services may need to rewrite it.
inline std::vector<char> MediaNameBuffer(const std::string& name) {
    std::vector<char> path(std::max<std::size_t>(kMediaFolderLength, name.size() + 1), '\0');
    std::memcpy(path.data(), name.data(), name.size());
    return path;
}

// Calls use(path) with the path to read, and returns what it returns.
template <typename Use>
auto WithMediaFile(CoreRecord* core, const std::string& name, Use use) {
    std::vector<char> path = MediaNameBuffer(name);
    if (core && core->findMedia) core->findMedia(path.data(), path.size());
    if (core && core->decryptFile) core->decryptFile(path.data(), path.size());
    auto result = use(static_cast<const char*>(path.data()));
    if (core && core->encryptFile) core->encryptFile(path.data(), path.size());
    return result;
}

}  // namespace quillon::core
