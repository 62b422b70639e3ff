// Crater Hopper. Until the game's pictures and controls arrive, it shows its window, paced at
// the game's frame rate, until Escape or the close button ends it.
#include "quillon.h"

void GameMain() {
    SetFrameRateLimit(60);
    while (IsAppRunning()) PresentFrame();
}
