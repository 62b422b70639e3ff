// Quillon: everything a game includes.
#pragma once

#include "quillon/core.h"
#include "quillon/input.h"
