// The input module's entry points, for the core's module table.
#pragma once

#include <string>

namespace quillon::input {

void Constructor(void* instance);
void Destructor();
void SetErrorHandler(void* cell);
void PassCoreData(void* record);

// The selected game controller (controller_commands.cpp).
// Selects the first controller matching the name (empty: any), preferring ones with force
// feedback; false when none could be opened.
bool SelectController(const std::string& name);
void ReleaseController();  // and its effects
bool ControllerHasForceFeedback();
// Releases every effect slot (force_feedback.cpp).
void ReleaseEffects();

}  // namespace quillon::input
