// The process entry for games: start the engine, run the game, return 0. A program with its
// own main calls EngineStart itself instead of linking this.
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
    return 0;
}
