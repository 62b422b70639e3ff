// The FTP module's entry points for the core.
#pragma once

#include <cstdint>

namespace quillon::ftp {

void Constructor(void* instance);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);

// A stepped download's progress: received x 100 / size in integers, 0 to 100; 1 for a size
// of 0 or less.
std::int32_t DownloadPercent(std::int64_t received, std::int64_t size);

}  // namespace quillon::ftp
