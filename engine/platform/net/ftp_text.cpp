/*
 * Turns raw server text into values the connection can use, in two independent paths. Reply bytes
 * pass through Feed, which gathers them into lines, and Line, which joins lines into a reply and
 * publishes it only when complete. Listings pass through EachLine, which hands one line at a time
 * to ParseMlsd or ParseList; both keep a name only if AcceptableName allows it. A line that cannot
 * be read is dropped without failing the listing, so a partly odd listing still gives its good
 * entries.
 */
#include "ftp_text.h"

#include <cctype>

namespace quillon::platform::net {
namespace {

// Empty text is not a number, so Size gives 0 for a missing value instead of running its loop on
// nothing.
bool Digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A decimal size; 0 when it is not one or passes 64 bits.
std::uint64_t Size(std::string_view text) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer text is refused
    // before any arithmetic.
    if (!Digits(text) || text.size() > 20) return 0;
    std::uint64_t value = 0;
    for (char c : text) {
        // Unsigned arithmetic wraps, and dividing back shows it: for 18446744073709551616 the last
        // step has value 1844674407370955161 and next wraps to 0, and 0 / 10 is not value.
        std::uint64_t next = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (next / 10 != value) return 0;  // past 64 bits
        value = next;
    }
    return value;
}

// A listed name a game can be handed and may download into its own folder: nothing the
// engine's paths read as a separator ('/' or '\\'), a drive ("c:") or a step up.
bool AcceptableName(const std::string& name) {
    // The cast matters: isalpha is undefined for a negative char, which a byte above 0x7F can be.
    bool drive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos && !drive &&
           SafeFtpText(name);
}

// Calls line(text) for each line of the listing, within the caps.
template <typename Line>
void EachLine(std::string_view text, Line line) {
    // The pieces handed to line are views into text, so a callback copies whatever it keeps.
    if (text.size() > kMostListingBytes) text = text.substr(0, kMostListingBytes);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // The last line counts even when no newline ends it.
        std::string_view one = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (!one.empty() && one.back() == '\r') one.remove_suffix(1);
        if (!one.empty()) line(one);
    }
}

// Used to compare MLSD fact names and types without regard to case.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The fields of a line split at runs of blanks, up to count; rest is what follows the last.
std::vector<std::string_view> Fields(std::string_view line, std::size_t count, std::string_view* rest) {
    // The fields are views into line, valid as long as its text is. A line that runs out early
    // gives fewer than count, so callers check the size before they index.
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (fields.size() < count) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size()) break;
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    // The name keeps its own blanks: one separating blank is dropped.
    if (at < line.size() && line[at] == ' ') ++at;
    *rest = at < line.size() ? line.substr(at) : std::string_view();
    return fields;
}

}  // namespace

// The length 3 is given because the set itself holds a NUL; built from the bare literal, the view
// would stop there and NUL would pass. Empty text passes too.
bool SafeFtpText(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

// Also forgets a half-read line and an open multi-line reply, so leftovers cannot join the next
// reply.
void ReplyReader::Clear() { *this = ReplyReader{}; }

// partial_ lives across calls, so a line, or even its CR and LF, may be split between two chunks.
void ReplyReader::Feed(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        char c = bytes[i];
        if (c == '\n') {
            // The CR is why partial_ may hold one byte more than kLongestResponse: a line of 255
            // bytes and its CR still fits whole.
            if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
            Line(partial_);
            partial_.clear();
            partialCut_ = false;
        } else if (partial_.size() < kLongestResponse + 1) {
            partial_ += c;
        } else {
            partialCut_ = true;  // an endless line: the rest is dropped
        }
    }
}

// Takes one line without its ending. With openCode_ at 0 a line must start a reply; otherwise it
// belongs to the open one. For "211-Features", " MDTM", "211 End" the first sets openCode_ to 211,
// the second is only gathered, and the third closes the reply, with all three lines in last_.
void ReplyReader::Line(const std::string& line) {
    bool coded = line.size() >= 3 && Digits(std::string_view(line).substr(0, 3));
    int code = coded ? std::stoi(line.substr(0, 3)) : 0;
    // Past the cap lines are no longer stored, but their codes are still examined below, so a long
    // reply still finds its end.
    if (building_.size() < kLongestResponse) {
        if (!building_.empty()) building_ += '\n';
        building_ += line.substr(0, kLongestResponse - std::min(building_.size(), kLongestResponse));
    }
    if (openCode_ == 0) {
        if (!coded) {  // not a reply: dropped
            building_.clear();
            return;
        }
        if (line.size() > 3 && line[3] == '-') {
            openCode_ = code;  // a multi-line reply runs until "code " again
            return;
        }
    } else if (!(coded && code == openCode_ && (line.size() == 3 || line[3] == ' '))) {
        // Text inside the reply, even a line starting with another code, does not close it.
        return;
    }
    // last_ changes only here, so LastReply keeps giving the previous reply while a new one is
    // still arriving.
    last_ = building_.substr(0, kLongestResponse);
    lastCode_ = coded ? code : openCode_;
    building_.clear();
    openCode_ = 0;
}

std::vector<FtpEntry> ParseMlsd(std::string_view text) {
    std::vector<FtpEntry> entries;
    EachLine(text, [&](std::string_view line) {
        if (entries.size() >= kMostListingEntries) return;
        // The first blank ends the facts, so later blanks belong to the name:
        // "type=file;size=1024; a b.txt" gives "a b.txt" with size 1024.
        std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return;
        FtpEntry entry;
        entry.name = std::string(line.substr(space + 1));
        std::string type;
        std::string_view facts = line.substr(0, space);
        while (!facts.empty()) {
            std::size_t semicolon = facts.find(';');
            std::string_view fact = facts.substr(0, semicolon);
            facts = semicolon == std::string_view::npos ? std::string_view() : facts.substr(semicolon + 1);
            std::size_t equals = fact.find('=');
            if (equals == std::string_view::npos) continue;
            std::string key = Lower(fact.substr(0, equals));
            std::string_view value = fact.substr(equals + 1);
            if (key == "type") type = Lower(value);
            if (key == "size") entry.size = Size(value);
        }
        if (type == "cdir" || type == "pdir" || !AcceptableName(entry.name)) return;
        // Any other type, or none at all, is listed as a file.
        entry.folder = type == "dir";
        if (entry.folder) entry.size = 0;
        entries.push_back(std::move(entry));
    });
    return entries;
}

// The form is chosen line by line, from the first characters. A heading such as "total 12" fits
// neither: it goes to the DOS branch, yields two fields and is dropped.
std::vector<FtpEntry> ParseList(std::string_view text) {
    std::vector<FtpEntry> entries;
    EachLine(text, [&](std::string_view line) {
        if (entries.size() >= kMostListingEntries) return;
        FtpEntry entry;
        std::string_view rest;
        if (!line.empty() && std::string_view("-dlcbps").find(line[0]) != std::string_view::npos &&
            line.size() >= 10 && line[1] != ' ') {
            // Unix: mode, links, owner, group, size, month, day, time or year, name.
            std::vector<std::string_view> fields = Fields(line, 8, &rest);
            // In "-rw-r--r-- 1 u g 1024 Jan 2 10:00 a b.txt" fields[4] is the size 1024 and rest
            // is "a b.txt".
            if (fields.size() < 8 || rest.empty()) return;
            entry.folder = line[0] == 'd';
            entry.size = entry.folder ? 0 : Size(fields[4]);
            std::string name(rest);
            if (line[0] == 'l') {
                // A link is listed under its own name, without its target, and as a file, since
                // only 'd' marks a folder.
                std::size_t arrow = name.find(" -> ");
                if (arrow != std::string::npos) name.resize(arrow);
            }
            entry.name = name;
        } else {
            // DOS: date, time, <DIR> or size, name.
            std::vector<std::string_view> fields = Fields(line, 3, &rest);
            // The dash expected in the date keeps other text of three or more words from passing
            // as an entry.
            if (fields.size() < 3 || rest.empty() || fields[0].find('-') == std::string_view::npos) return;
            entry.folder = fields[2] == "<DIR>";
            entry.size = entry.folder ? 0 : Size(fields[2]);
            entry.name = std::string(rest);
        }
        if (AcceptableName(entry.name)) entries.push_back(std::move(entry));
    });
    return entries;
}

}  // namespace quillon::platform::net
