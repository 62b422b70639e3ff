// The modules built into this engine. Each module's entry points are added here as the
// module is built; a module that is not listed stays null and is skipped by the core.
#include "core_internal.h"

namespace quillon::core {

void FillModuleTable(ModuleTable& /*table*/) {}

}  // namespace quillon::core
