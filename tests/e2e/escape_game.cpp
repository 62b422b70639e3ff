// A small game for the end-to-end tests: it loops until the engine says to stop, and says
// so. Given a wave file, it also loads and plays it, and says whether a sound output opened.
#include <cstdio>
#include <cstdlib>

#include "quillon.h"

void GameMain() {
    char* commandLine = GetCommandLineText();
    if (commandLine && *commandLine) {
        LoadSoundFile(commandLine, 1);
        PlaySoundOnce(1);
        std::printf("sound %s\n", SoundExists(1) ? "opened" : "silent");
    }
    std::free(commandLine);
    std::printf("loop started\n");
    std::fflush(stdout);
    SetFrameRateLimit(60);
    while (IsAppRunning()) PresentFrame();
    std::printf("loop ended\n");
}
