// A program for the process tests: writes its working folder and each argument, one per line,
// to "args.txt" in its working folder, and the descriptors above 2 it was started with to
// "descriptors.txt".
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    std::string inherited;  // listed before any file of ours is open
    DIR* descriptors = opendir("/proc/self/fd");
    int listing = descriptors ? dirfd(descriptors) : -1;
    while (dirent* entry = descriptors ? readdir(descriptors) : nullptr) {
        int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd > 2 && fd != listing) inherited += std::to_string(fd) + "\n";
    }
    if (descriptors) closedir(descriptors);
    std::ofstream("descriptors.txt") << inherited;
    std::ofstream out("args.txt");
    char folder[PATH_MAX];
    out << (getcwd(folder, sizeof folder) ? folder : "") << "\n";
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
    return 0;
}
