// The input module's entry points, for the core's module table.
#pragma once

namespace quillon::input {

void Constructor(void* instance);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);

}  // namespace quillon::input
