// Quillon: everything a game includes.
#pragma once

#include "quillon/bitmap.h"
#include "quillon/camera.h"
#include "quillon/console.h"
#include "quillon/core.h"
#include "quillon/display.h"
#include "quillon/drawing.h"
#include "quillon/input.h"
#include "quillon/light.h"
#include "quillon/memblock.h"
#include "quillon/image.h"
#include "quillon/music.h"
#include "quillon/object.h"
#include "quillon/sound.h"
#include "quillon/sprite.h"
#include "quillon/text.h"
#include "quillon/vectors.h"
