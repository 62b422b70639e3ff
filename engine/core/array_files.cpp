// Array files: texts one to a line, or index-and-bytes records for other kinds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "arrays.h"
#include "core_internal.h"
#include "platform/window/window.h"

namespace quillon::core {
namespace {

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace
}  // namespace quillon::core

using namespace quillon;
using namespace quillon::core;

void WriteArrayFile(const char* fileName, QuillonArray array) {
    if (array == nullptr || fileName == nullptr) return;
    ArrayHeader* h = HeaderOf(array);
    if (h->kind >= 9) {
        RaiseRuntimeError(54);
        return;
    }
    std::vector<std::uint8_t> out;
    if (h->kind == kTextKind) {
        for (std::uint32_t i = 0; i < h->count; ++i) {
            std::uint8_t* slot = ElementBytes(array, i);
            if (slot == nullptr) continue;
            const char* text = nullptr;
            std::memcpy(&text, slot, sizeof text);
            if (text != nullptr) out.insert(out.end(), text, text + std::strlen(text));
            out.push_back(13);
            out.push_back(10);
        }
    } else {
        PutWord(out, h->kind);
        PutWord(out, h->count);
        for (std::uint32_t i = 0; i < h->count; ++i) {
            std::uint8_t* slot = ElementBytes(array, i);
            if (slot == nullptr) continue;
            PutWord(out, i);
            out.insert(out.end(), slot, slot + h->elementSize);
        }
        PutWord(out, 0xFFFFFFFFu);
    }
    // All or nothing: a full disk raises the write error and leaves the old file.
    if (!platform::ReplaceWholeFile(platform::ResolvePath(fileName), out.data(), out.size())) RaiseRuntimeError(104);
}

void ReadArrayFile(const char* fileName, QuillonArray array) {
    if (array == nullptr || fileName == nullptr) return;
    if (HeaderOf(array)->kind >= 9) {
        RaiseRuntimeError(54);
        return;
    }
    // The name goes through the media services: the media folder, decrypting and encrypting.
    // A name too long for them is refused whole, never cut to another file's name.
    std::vector<char> path(4096);
    if (std::strlen(fileName) >= path.size()) {
        RaiseRuntimeError(105);
        return;
    }
    std::snprintf(path.data(), path.size(), "%s", fileName);
    FindMedia(path.data(), path.size());
    DecryptFile(path.data(), path.size());
    std::ifstream file(platform::ResolvePath(path.data()), std::ios::binary);
    std::vector<std::uint8_t> bytes;
    bool opened = static_cast<bool>(file);
    if (opened) bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    file.close();
    EncryptFile(path.data(), path.size());
    if (!opened) {
        RaiseRuntimeError(105);
        return;
    }
    LoadArrayBytes(array, bytes.data(), bytes.size());
}
