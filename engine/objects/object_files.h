// Object files on disk: loading by the file's extension (object files are read, other model
// formats go to their converters) and saving as an object file that never replaces another.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "object_records.h"

namespace quillon::objects {

// The text after a file name's last '.', in upper case; empty without one.
std::string Extension(const std::string& name);

// The object in the file, or null with the runtime error in *error: 105 when the file does not
// exist, 7018 when no converter takes it or its bytes are not an object.
std::unique_ptr<Object> LoadObjectFile(const std::string& name, std::int32_t* error);

enum class SaveResult { kSaved, kNotObjectFileName /* 7030 */, kExists /* 106 */, kWriteFailed };
SaveResult SaveObjectFile(const std::string& name, Object& object);

}  // namespace quillon::objects
