// What an FTP server sends as text, read without trusting it: reply lines gathered into the
// last complete reply, and folder listings in the MLSD form and the two LIST forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::platform::net {

constexpr std::size_t kLongestResponse = 255;
constexpr std::size_t kMostListingEntries = 100000;
constexpr std::size_t kMostListingBytes = 64u << 20;

struct FtpEntry {
    std::string name;
    bool folder = false;
    std::uint64_t size = 0;  // 0 when the server gave none or one that is not a number
};

// A name a game may send or be given: no CR, LF or NUL (they would end an FTP command).
bool SafeFtpText(std::string_view text);

// Gathers the server's reply lines, fed in chunks split anywhere, into the last complete reply
// (a multi-line reply whole), at most kLongestResponse bytes kept.
class ReplyReader {
public:
    void Feed(const char* bytes, std::size_t size);
    const std::string& LastReply() const { return last_; }
    int LastCode() const { return lastCode_; }
    void Clear();

private:
    void Line(const std::string& line);
    std::string partial_;   // a line not ended yet (kept no longer than a reply may be)
    bool partialCut_ = false;
    std::string building_;  // the reply being read
    int openCode_ = 0;      // the code of a multi-line reply still open
    std::string last_;
    int lastCode_ = 0;
};

// Entries of an MLSD listing ("facts; name"). Entries named ".", "..", or with "/" in them are
// skipped, as are the folder's own entries (type cdir, pdir).
std::vector<FtpEntry> ParseMlsd(std::string_view text);
// Entries of a LIST listing in the Unix form ("drwxr-xr-x ... name", links "name -> target")
// or the DOS form ("01-02-24  10:00AM  <DIR>  name").
std::vector<FtpEntry> ParseList(std::string_view text);

}  // namespace quillon::platform::net
