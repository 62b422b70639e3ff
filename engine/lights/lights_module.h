// The lights module's entry points, for the core's module table.
#pragma once

namespace quillon::lights {

void Constructor(void* displayLibrary);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
void RefreshD3D(int mode);

}  // namespace quillon::lights
