// The FTP module's entry points for the core.
#pragma once

namespace quillon::ftp {

void Constructor(void* instance);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);

}  // namespace quillon::ftp
