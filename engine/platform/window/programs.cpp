// Other programs, started with posix_spawn and never through a shell; our children are kept
// in a table and reaped without waiting.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>

#include "file_system.h"
#include "window.h"

extern char** environ;

namespace quillon::platform {
namespace {

std::set<pid_t> children;

// The process's state letter from /proc ('Z' for a zombie), or 0 when it is gone.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false, quoted = false;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            std::size_t slashes = 0;
            while (i < text.size() && text[i] == '\\') ++slashes, ++i;
            if (i < text.size() && text[i] == '"') {
                current.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    current += '"';  // an escaped quote
                    ++i;
                }
            } else {
                current.append(slashes, '\\');
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        } else {
            current += c;
        }
        ++i;
    }
    if (inArgument) arguments.push_back(current);
    return arguments;
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                   bool highPriority) {
    ReapPrograms();
    if (program.empty()) return 0;
    std::string path = program.find_first_of("/\\") != std::string::npos ? ResolvePath(program) : program;
    std::vector<std::string> all = {path};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string workingFolder = folder.empty() ? std::string() : ResolvePath(folder);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // The program gets the standard three and nothing else of ours: no socket, window or file.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    // A bare name is looked for along PATH, as a program name typed at a prompt would be.
    int result = path.find('/') != std::string::npos
                     ? posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ)
                     : posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return 0;
    children.insert(pid);
    if (highPriority) setpriority(PRIO_PROCESS, static_cast<id_t>(pid), -10);  // refused without the right: fine
    return pid;
}

void ReapPrograms() {
    for (auto it = children.begin(); it != children.end();) {
        int status = 0;
        pid_t done = waitpid(*it, &status, WNOHANG);
        it = (done == *it || (done < 0 && errno == ECHILD)) ? children.erase(it) : std::next(it);
    }
}

bool ProgramRunning(pid_t pid) {
    ReapPrograms();
    if (pid <= 0) return false;
    if (children.count(pid)) return true;  // ours and not reaped: still running
    char state = ProcessState(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

}  // namespace quillon::platform
