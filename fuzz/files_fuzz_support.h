// What the file module's fuzz targets share: the rest of the engine standing in for them, the
// last error raised, and a scratch folder emptied for each input.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace fuzz_support {

// The last runtime error raised since ClearError.
std::int32_t LastError();
void ClearError();

// A folder of this process's own, emptied: made on the first call, on tmpfs where there is one.
std::string EmptySandbox();

// The regular files below the folder by path ('/' between parts) and their bytes. oddity
// becomes true for anything else found there: a link, a pipe, a device.
std::map<std::string, std::string> Files(const std::string& folder, bool* oddity);

std::string ReadWhole(const std::string& path);
void WriteWhole(const std::string& path, const std::string& bytes);

}  // namespace fuzz_support
