// Crater Hopper. Until the game's pictures and controls arrive, it keeps its window open
// until Escape or the close button ends it.
#include "quillon.h"

void GameMain() {
    while (IsAppRunning()) WaitMilliseconds(15);
}
