// Data files are outside data: lines and values read over any bytes stay within the file and
// within a line's 1023 characters, and the end flag comes once the bytes run out.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "files/files_module.h"
#include "quillon/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte picks the reads in turn, two bits each; the rest is the file.
    if (size < 1) return 0;
    std::uint8_t plan = data[0];
    int fd = memfd_create("data-file", 0);
    if (fd < 0) return 0;
    if (size > 1 && write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        close(fd);
        return 0;
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    OpenDataFileRead(1, path.c_str());
    std::size_t reads = 0;
    for (int step = 0; IsDataFileOpen(1) && !IsDataFileAtEnd(1); ++step) {
        if (++reads > size + 8) __builtin_trap();  // every read moves on or ends the file
        switch ((plan >> (2 * (step % 4))) & 3) {
            case 0: {
                char* line = ReadFileLine(1);
                if (line == nullptr || std::strlen(line) > 1023) __builtin_trap();
                std::free(line);
                break;
            }
            case 1: ReadFileWord(1); break;
            case 2: ReadFileFloat(1); break;
            default: SkipFileBytes(1, 3); break;
        }
    }
    CloseDataFile(1);
    close(fd);
    return 0;
}
