/*
 * Reads a packed folder front to back in one pass and hands its files to a sink. ReadPackedFolder
 * takes each entry's path and size, has SplitPackedPath check the path, offers the parts to
 * BeginFile and lets CopyData stream the bytes. The source cannot go back, so a refused entry must
 * still be consumed to its last byte, or the next length would be read from the middle of a file.
 */
#include "packed_folder.h"

#include <algorithm>

namespace quillon::files {
namespace {

bool ReadWord(PackedSource& source, std::uint32_t* value) {
    std::uint8_t bytes[4];
    if (source.Read(bytes, 4) != 4) return false;
    *value = static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
}

// Streams size bytes to the sink; false when the bytes end early.
bool CopyData(PackedSource& source, PackedSink& sink, std::uint32_t size) {
    std::uint8_t chunk[1 << 16];
    std::uint32_t left = size;
    bool taking = true;
    while (left > 0) {
        std::size_t want = std::min<std::size_t>(left, sizeof chunk);
        std::size_t got = source.Read(chunk, want);
        // After the sink refuses a chunk the loop goes on reading, so that the source ends at the
        // next entry.
        if (got > 0 && taking) taking = sink.Data(chunk, got);
        left -= static_cast<std::uint32_t>(got);
        if (got < want) break;
    }
    // Runs for each file that BeginFile accepted, also when it is cut short. A refusal by the sink
    // shows only here, while the return value tells whether the source ran out.
    sink.EndFile(left == 0 && taking);
    return left == 0;
}

}  // namespace

bool SplitPackedPath(const std::uint8_t* path, std::size_t length, std::vector<std::string>* parts) {
    parts->clear();
    if (length < 2 || path[length - 1] != 0) return false;
    std::string text(reinterpret_cast<const char*>(path), length - 1);
    if (text.find('\0') != std::string::npos) return false;
    if (text[0] == '\\' || text[0] == '/' || (text.size() >= 2 && text[1] == ':')) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find_first_of("\\/", start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A doubled or trailing separator gives an empty part and is refused. The parts before it
        // stay in the list: maps\..\x fails with "maps" already stored.
        if (part.empty() || part == "." || part == "..") return false;
        parts->push_back(part);
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

bool ReadPackedFolder(PackedSource& source, PackedSink& sink) {
    std::uint32_t count = 0;
    if (!ReadWord(source, &count)) return false;
    auto files = static_cast<std::int32_t>(count);
    std::vector<std::uint8_t> path;
    std::vector<std::string> parts;
    for (std::int32_t i = 0; i < files; ++i) {
        std::uint32_t word = 0;
        if (!ReadWord(source, &word)) return false;
        auto length = static_cast<std::int32_t>(word);
        // Only the length word is consumed: such an entry has no size or bytes after it.
        if (length <= 0) continue;  // an entry without a path
        if (length > kLongestPackedPath) {
            // Refused, but skipped by its length: the entries after it still read right.
            std::uint32_t size = 0;
            if (source.Skip(static_cast<std::uint64_t>(length)) != static_cast<std::uint64_t>(length) ||
                !ReadWord(source, &size) || source.Skip(size) != size) {
                return false;
            }
            continue;
        }
        path.resize(static_cast<std::size_t>(length));
        if (source.Read(path.data(), path.size()) != path.size()) return false;
        std::uint32_t size = 0;
        if (!ReadWord(source, &size)) return false;
        // The path check comes first, so || keeps a refused path from reaching BeginFile.
        if (!SplitPackedPath(path.data(), path.size(), &parts) || !sink.BeginFile(parts, size)) {
            if (source.Skip(size) != size) return false;  // the next entry still reads right
            continue;
        }
        if (!CopyData(source, sink, size)) return false;
    }
    return true;
}

}  // namespace quillon::files
