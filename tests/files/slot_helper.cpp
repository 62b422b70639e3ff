// A second process for the shared-slot tests: "put name value text" stores both; "get name"
// prints the value and the text.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quillon/files.h"

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "put") == 0) {
        PutSharedValue(argv[2], std::atoi(argv[3]));
        PutSharedText(argv[2], argv[4]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "get") == 0) {
        char* text = GetSharedText(argv[2]);
        std::printf("%d %s\n", GetSharedValue(argv[2]), text);
        std::free(text);
        return 0;
    }
    return 2;
}
