// The video slot module's entry points for the core.
#pragma once

namespace quillon::animation {

void Constructor(void* instance);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);
// The per-pass step: nothing to do while every slot is empty.
void PerPass();

}  // namespace quillon::animation
