// The system module's entry points for the core, and what its command files share.
#pragma once

#include "quillon/core.h"

namespace quillon::system {

void Constructor(void* instance);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);

CoreRecord* Core();  // null before PassCoreData

// Libraries (libraries.cpp).
void Forget(std::int32_t library);  // frees the library of a number and its looked-up names
void FreeAllLibraries();

}  // namespace quillon::system
