// Quillon: everything a game includes.
#pragma once

#include "quillon/core.h"
