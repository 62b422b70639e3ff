// Other programs: opened as the desktop opens a file, or started with parameters; asked to
// close their windows; asked whether they still run.
#include <sys/stat.h>
#include <unistd.h>

#include "files_module.h"
#include "platform/window/file_system.h"
#include "platform/window/window.h"
#include "quillon/files.h"

namespace quillon::files {
namespace {

std::string Text(const char* text) { return text ? text : ""; }

bool Executable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace
}  // namespace quillon::files

using namespace quillon::files;
namespace platform = quillon::platform;

void ShellOpenFile(const char* file, const char* parameters, const char* folder) { ShellOpenFile(file, parameters, folder, 0); }

void ShellOpenFile(const char* file, const char* parameters, const char* folder, std::int32_t wait) {
    std::string name = Text(file);
    if (name.empty()) return;
    std::string path = platform::ResolvePath(name);
    // A program starts itself; any other file opens in the program the desktop chooses.
    pid_t pid = Executable(path) ? platform::StartProgram(path, platform::SplitCommandLine(Text(parameters)), Text(folder), false)
                                 : platform::StartProgram("xdg-open", {path}, Text(folder), false);
    if (wait != 1 || pid == 0) return;
    CoreRecord* core = Core();
    while (platform::ProgramRunning(pid)) {
        // The window stays alive meanwhile; closing it ends the wait.
        if (core && core->pumpMessages && core->pumpMessages() == 1) return;
        platform::SleepMilliseconds(5);
    }
}

std::int32_t StartProcess(const char* file, const char* parameters, const char* folder) {
    return StartProcess(file, parameters, folder, 0);
}

std::int32_t StartProcess(const char* file, const char* parameters, const char* folder, std::int32_t highPriority) {
    return static_cast<std::int32_t>(
        platform::StartProgram(Text(file), platform::SplitCommandLine(Text(parameters)), Text(folder), highPriority == 1));
}

void CloseProcessWindows(std::int32_t processId) {
    if (processId != 0) platform::CloseProgramWindows(processId);
}

std::int32_t IsProcessRunning(std::int32_t processId) { return platform::ProgramRunning(processId) ? 1 : 0; }
