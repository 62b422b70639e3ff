// The process entry for games: start the engine, run the game, shut the engine down, return 0.
// A program with its own main calls EngineStart itself instead of linking this. Shutting down
// here destroys the modules in their order while everything under them still stands: left to
// the destructors that run at exit, in no set order, a game's sounds and music would outlive
// the audio layer they give back to, and open data files would go unflushed.
#include <string>

#include "quillon/core.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    SetCommandLineText(commandLine.c_str());
    EngineStart();
    GameMain();
    ShutdownEngine();
    return 0;
}
