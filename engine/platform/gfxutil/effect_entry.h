// `compile vs_2_0 VS(1, true)` hands values to the uniform parameters of VS. The shader
// compiler takes only an entry name, so the code gains a copy of VS under another name whose
// uniform parameters are constants holding those values.
#pragma once

#include <string>
#include <vector>

#include "effect_preprocessor.h"

namespace quillon::platform::gfxutil {

// Appends the copy to *code (and its lines, as the original's, to *lines) and names it in
// *entryName; false with the reason in *error when the entry or its parameters do not fit.
bool EntryWithArguments(std::string* code, std::vector<SourceLine>* lines, const std::string& entry,
                        const std::string& arguments, std::string* entryName, std::string* error);

}  // namespace quillon::platform::gfxutil
