/*
 * Loads an object from a file and saves one to a new file, with the name's extension deciding
 * whether the format is handled. Loading reads the whole file into memory before ParseObject sees
 * it; saving finishes SerialiseObject before anything is written. A failed load gives null and an
 * error number, a failed save a SaveResult.
 */
#include "object_files.h"

#include <cctype>
#include <fstream>
#include <vector>

#include "object_format.h"
#include "platform/window/window.h"

namespace quillon::objects {
namespace {

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
    // Opened at the end so that tellg gives the size; the read then starts again from 0.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::streamoff size = in.tellg();
    if (size < 0) return false;
    bytes->resize(static_cast<std::size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes->data()), size));
}

}  // namespace

std::string Extension(const std::string& name) {
    std::size_t dot = name.find_last_of('.');
    std::size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "set.2/tree" has no extension, while
    // "set.2/tree.qob" gives "QOB".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

std::unique_ptr<Object> LoadObjectFile(const std::string& name, std::int32_t* error) {
    *error = 0;
    std::string extension = Extension(name);
    std::string path = platform::ResolvePath(name);
    // An MD3 model is a folder of parts, so its name need not be a file.
    if (extension != "MD3" && !platform::FileReadable(path)) {
        *error = 105;
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    bool haveBytes = extension == "QOB" && ReadWholeFile(path, &bytes);
    // The converters of other model formats plug in here; until they exist those give 7018.
    std::unique_ptr<Object> object = haveBytes ? ParseObject(bytes.data(), bytes.size()) : nullptr;
    // An unsupported extension, a failed read and bytes that do not parse all end here.
    if (object == nullptr) *error = 7018;
    return object;
}

SaveResult SaveObjectFile(const std::string& name, Object& object) {
    if (Extension(name) != "QOB") return SaveResult::kNotObjectFileName;
    std::string path = platform::ResolvePath(name);
    // Checked early to spare the serialising; WriteNewFile can still report kExists if the file
    // appears in the meantime.
    if (platform::FileReadable(path)) return SaveResult::kExists;
    std::vector<std::uint8_t> bytes;
    if (!SerialiseObject(object, &bytes)) return SaveResult::kWriteFailed;
    switch (platform::WriteNewFile(path, bytes.data(), bytes.size())) {
        case platform::NewFileResult::kWritten: return SaveResult::kSaved;
        case platform::NewFileResult::kExists: return SaveResult::kExists;
        default: return SaveResult::kWriteFailed;
    }
}

}  // namespace quillon::objects
