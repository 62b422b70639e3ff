// A per-user store of numbers and texts by key and value name, kept in one file under the
// XDG config folder. Each line is "key<TAB>name<TAB>N|T<TAB>value" with tabs, newlines and
// backslashes escaped; writes replace the file through a temporary file and a rename.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "input.h"

namespace quillon::platform::input {
namespace {

struct Value {
    char kind;  // 'N' number, 'T' text
    std::string value;
};
using Store = std::map<std::pair<std::string, std::string>, Value>;

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

Store Load() {
    Store store;
    std::ifstream in(StorePath());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, name, kind, value;
        if (!std::getline(fields, key, '\t') || !std::getline(fields, name, '\t') || !std::getline(fields, kind, '\t')) {
            continue;
        }
        std::getline(fields, value);
        if (kind.size() != 1) continue;
        store[{Unescape(key), Unescape(name)}] = {kind[0], Unescape(value)};
    }
    return store;
}

void MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);
    }
}

bool Write(const std::string& key, const std::string& name, char kind, const std::string& value) {
    std::string path = StorePath();
    if (path.empty()) return false;
    MakeFolders(path);
    // Writers take turns, so that two processes cannot lose each other's values.
    int lock = open((path + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock >= 0) flock(lock, LOCK_EX);
    Store store = Load();
    store[{key, name}] = {kind, value};
    std::string text;
    for (const auto& [where, v] : store) {
        text += Escape(where.first) + '\t' + Escape(where.second) + '\t' + v.kind + '\t' + Escape(v.value) + '\n';
    }
    // A temporary of a fresh name, made here and by nobody else (mkstemp: O_EXCL), then
    // renamed over the store.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    bool ok = fd >= 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        ok = put > 0;
        if (ok) done += static_cast<std::size_t>(put);
    }
    ok = ok && fsync(fd) == 0;
    if (fd >= 0) ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok && fd >= 0) unlink(temp.c_str());
    if (lock >= 0) close(lock);
    return ok;
}

std::optional<Value> Read(const std::string& key, const std::string& name) {
    Store store = Load();
    auto found = store.find({key, name});
    if (found == store.end()) return std::nullopt;
    return found->second;
}

}  // namespace

std::string StorePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::string(config) + "/quillon/settings";
    // Without HOME, the user's home folder from the password database: never a shared folder.
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* entry = getpwuid(geteuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || *home == '\0') return {};
    return std::string(home) + "/.config/quillon/settings";
}

bool WriteStoredNumber(const std::string& key, const std::string& name, std::int32_t value) {
    return Write(key, name, 'N', std::to_string(value));
}

std::optional<std::int32_t> ReadStoredNumber(const std::string& key, const std::string& name) {
    auto v = Read(key, name);
    if (!v || v->kind != 'N') return std::nullopt;
    return static_cast<std::int32_t>(std::strtol(v->value.c_str(), nullptr, 10));
}

bool WriteStoredText(const std::string& key, const std::string& name, const std::string& text) {
    return Write(key, name, 'T', text);
}

std::optional<std::string> ReadStoredText(const std::string& key, const std::string& name) {
    auto v = Read(key, name);
    if (!v || v->kind != 'T') return std::nullopt;
    return v->value;
}

}  // namespace quillon::platform::input
