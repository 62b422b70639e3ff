// A program for the process tests: writes its working folder and each argument, one per line,
// to "args.txt" in its working folder.
#include <unistd.h>

#include <climits>
#include <fstream>

int main(int argc, char** argv) {
    std::ofstream out("args.txt");
    char folder[PATH_MAX];
    out << (getcwd(folder, sizeof folder) ? folder : "") << "\n";
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    return 0;
}
