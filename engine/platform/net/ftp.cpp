/*
 * Talks to an FTP server through one libcurl easy handle, which serves blocking requests (folder
 * change, listing, upload, download, delete) as well as a download moved on in small steps.
 * Connect sets the lasting options and logs in; each later request calls Reset first, then sets
 * its own options and data sink, then runs. curl hands data and server replies back through static
 * callbacks that reach the shared State by pointer. Downloads go to a temporary file that takes
 * the target's name only once complete. The current folder is kept on this side and put into each
 * URL as an absolute path.
 */
#include "ftp.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>


namespace quillon::platform::net {
namespace {

// curl keeps copies of the password; freed memory is wiped first, so none outlives its use.
void WipingFree(void* block) {
    if (block == nullptr) return;
    // The whole usable block is wiped, which can be more than was asked for; explicit_bzero is
    // used because a plain memset before free may be optimized away.
    explicit_bzero(block, malloc_usable_size(block));
    std::free(block);
}

// Grows by allocating, copying and wiping the old block, since std::realloc may move the data and
// free the old place unwiped. As with realloc, a failed allocation leaves the old block valid and
// still owned by the caller.
void* WipingRealloc(void* block, std::size_t size) {
    if (block == nullptr) return std::malloc(size);
    if (size == 0) {
        WipingFree(block);
        return nullptr;
    }
    void* grown = std::malloc(size);
    if (grown == nullptr) return nullptr;
    // Copies the smaller of the two sizes: shrinking to 10 bytes copies 10, growing copies no more
    // than the old block holds.
    std::memcpy(grown, block, std::min(size, malloc_usable_size(block)));
    WipingFree(block);
    return grown;
}

char* WipingStrdup(const char* text) {
    std::size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(length));
    if (copy) std::memcpy(copy, text, length);
    return copy;
}

// Runs curl's global setup once, on the first call, and remembers the outcome: after a failure
// each later call answers false too. It has to come before the first handle, so that curl's memory
// comes from the wiping functions from the start.
bool StartCurl() {
    static bool started = [] {
        return curl_global_init_mem(CURL_GLOBAL_DEFAULT, std::malloc, WipingFree, WipingRealloc, WipingStrdup,
                                    std::calloc) == CURLE_OK;
    }();
    return started;
}

// Percent-encodes one path segment. A slash would be encoded as well, so FolderUrl splits the path
// before calling this. Answers an empty string when curl cannot allocate.
std::string Escaped(CURL* curl, const std::string& segment) {
    char* escaped = curl_easy_escape(curl, segment.c_str(), static_cast<int>(segment.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
}

// The folder a path names from the current one: absolute, "..", "." and relative parts.
std::string Resolve(const std::string& current, const std::string& path) {
    std::vector<std::string> parts;
    // Appends the parts of one text to the shared list. Empty parts vanish, so doubled and
    // trailing slashes do not matter, and ".." at the root stays at the root.
    auto add = [&](const std::string& text) {
        std::size_t at = 0;
        while (at <= text.size()) {
            std::size_t end = text.find('/', at);
            if (end == std::string::npos) end = text.size();
            std::string part = text.substr(at, end - at);
            at = end + 1;
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else {
                parts.push_back(part);
            }
        }
    };
    // A relative path is laid over the current folder: "/pub/games" with "../docs/./a" leaves pub,
    // docs, a and gives "/pub/docs/a". An absolute path ignores the current folder.
    if (path.empty() || path[0] != '/') add(current);
    add(path);
    std::string folder;
    for (const std::string& part : parts) folder += "/" + part;
    return folder.empty() ? "/" : folder;
}

// Gives "/tmp" for "/tmp/a", "/" for "/a" and "." for a bare "a", so the result can always be
// joined with a slash and a name.
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A file written beside its target and renamed over it once complete.
struct TemporaryFile {
    int fd = -1;
    std::string path, target;

    bool Open(const std::string& destination) {
        target = destination;
        static std::mt19937_64 random{std::random_device{}()};
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            // The temporary file sits in the target's own folder because rename cannot cross file
            // systems.
            path = FolderOf(destination) + "/.quillon-download-" + std::to_string(random());
            // O_EXCL makes the open fail if the name exists, so no existing file is written into;
            // another random name is then tried, up to 16 in all.
            fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        }
        return fd >= 0;
    }
    bool Write(const char* bytes, std::size_t size) {
        // write may take only part of the bytes, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        while (size > 0) {
            ssize_t put = write(fd, bytes, size);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            bytes += put;
            size -= static_cast<std::size_t>(put);
        }
        return true;
    }
    bool Commit() {
        // A replaced file keeps its mode.
        struct stat info {};
        if (fd >= 0 && stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) fchmod(fd, info.st_mode & 07777);
        // The data is forced to disk before the rename, so the target's name is not given to
        // contents that are still unwritten.
        bool done = fd >= 0 && fsync(fd) == 0 && close(fd) == 0;
        fd = -1;
        done = done && rename(path.c_str(), target.c_str()) == 0;
        if (!done) unlink(path.c_str());
        // An empty path tells Discard, which the destructor also runs, that there is nothing left
        // to remove.
        path.clear();
        return done;
    }
    // Can be called repeatedly, and after Commit: a cleared descriptor and path make it do
    // nothing.
    void Discard() {
        if (fd >= 0) close(fd);
        fd = -1;
        if (!path.empty()) unlink(path.c_str());
        path.clear();
    }
    ~TemporaryFile() { Discard(); }
};

// Milliseconds on the machine's steady clock: the bounds on waiting hold whatever clock the
// game's stall check reads.
std::uint64_t Now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// Everything curl points back to. The callbacks receive this object's address and curl writes into
// error, so it must stay in place until the easy handle is cleaned up.
struct FtpConnection::State {
    CURL* curl = nullptr;
    // Made by the first stepped download and kept for later ones until ReleaseHandles.
    CURLM* multi = nullptr;
    std::string base;  // "ftp://host:port"
    // Absolute and already resolved; changed only after the server has accepted the new folder.
    std::string folder = "/";
    bool connected = false;
    // The server's lines as Debug feeds them; BeginSteps watches the last code here and Response
    // reads the last text.
    ReplyReader replies;
    char error[CURL_ERROR_SIZE] = {};
    bool hadReply = false;

    // What a request's data goes to.
    std::string* text = nullptr;     // a listing
    std::size_t textCap = 0;
    bool textOverflow = false;
    TemporaryFile* file = nullptr;   // a one-call download
    // Set when a write to disk fails or the server sends too much; Download checks it beside
    // curl's own result.
    bool fileFailed = false;
    // A download ends once more bytes arrive than the server announced (SIZE or the 150
    // reply) or, without that, than the listing said.
    std::optional<std::uint64_t> listedBytes;
    // Counts accepted bytes only, so a chunk refused by a pause is not counted twice when it comes
    // again.
    std::uint64_t downloaded = 0;
    FILE* upload = nullptr;

    // A stepped download.
    bool stepping = false, stepDone = false;
    CURLcode stepResult = CURLE_OK;
    // Bytes received but not yet written to stepFile. It can exceed kFtpStepBytes by part of a
    // chunk, because the limit is tested before a chunk is added.
    std::string pending;
    TemporaryFile stepFile;

    static int Debug(CURL*, curl_infotype type, char* data, std::size_t size, void* self) {
        auto* s = static_cast<State*>(self);
        // Only the server's lines are kept: what we send (the password among it) never is.
        if (type == CURLINFO_HEADER_IN) {
            s->replies.Feed(data, size);
            s->hadReply = true;
        }
        return 0;
    }

    // curl's write callback, which sends each chunk to the stepped buffer, the listing or the
    // file, in that order of preference. Answering anything but the chunk's size, apart from the
    // pause value, makes curl fail the transfer.
    static std::size_t Received(char* data, std::size_t one, std::size_t count, void* self) {
        auto* s = static_cast<State*>(self);
        std::size_t size = one * count;
        if ((s->stepping || s->file) && s->Overrun(size)) {
            s->fileFailed = true;
            return 0;  // curl ends the transfer with a write error
        }
        if (s->stepping) {
            // On a pause curl keeps this chunk and delivers it again after StepOnce resumes the
            // transfer, so it must be neither stored nor counted here.
            if (s->pending.size() >= static_cast<std::size_t>(kFtpStepBytes)) return CURL_WRITEFUNC_PAUSE;
            s->pending.append(data, size);
            s->downloaded += size;
            return size;
        }
        if (s->text) {
            // The cap is tested before appending, so a listing never grows past textCap; a listing
            // of exactly that size is still accepted.
            if (s->text->size() + size > s->textCap) {
                s->textOverflow = true;
                return 0;  // the listing ends here
            }
            s->text->append(data, size);
            return size;
        }
        if (s->file && !s->file->Write(data, size)) {
            s->fileFailed = true;
            return 0;
        }
        s->downloaded += size;
        return size;
    }

    // The announced size wins over the listed one; with neither there is no limit. For a limit of
    // 1000 with 900 bytes taken, a chunk of 100 passes and one of 101 is refused.
    bool Overrun(std::size_t more) {
        curl_off_t announced = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        std::optional<std::uint64_t> limit = listedBytes;
        if (announced >= 0) limit = static_cast<std::uint64_t>(announced);
        return limit && downloaded + more > *limit;
    }

    // curl's sockets (the control and the data connections) are never inherited by a started
    // program.
    static int SocketMade(void*, curl_socket_t socket, curlsocktype) {
        fcntl(socket, F_SETFD, FD_CLOEXEC);
        return CURL_SOCKOPT_OK;
    }

    static std::size_t Send(char* buffer, std::size_t one, std::size_t count, void* self) {
        auto* s = static_cast<State*>(self);
        // Zero tells curl that the upload has ended.
        return s->upload ? std::fread(buffer, one, count, s->upload) : 0;
    }

    // Options every request starts from.
    void Reset(const std::string& url) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
        curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 0L);
        // With the next line, ends a transfer that stays under one byte a second for the stall
        // time; setting it each time also undoes the 0 that BeginSteps leaves.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kFtpStallMs / 1000);
        text = nullptr;
        textOverflow = false;
        file = nullptr;
        fileFailed = false;
        listedBytes.reset();
        downloaded = 0;
        upload = nullptr;
        error[0] = '\0';
        hadReply = false;
    }

    // Needs an absolute path. "/pub/my files" becomes base + "/%2Fpub/my%20files/", and "/" gives
    // just base + "/%2F". The closing slash makes curl take the URL as a folder, not a file.
    std::string FolderUrl(const std::string& path) {
        std::string url = base + "/%2F";  // "CWD /..." from the root, whatever the login folder
        std::size_t at = 1;
        while (at < path.size()) {
            std::size_t end = path.find('/', at);
            if (end == std::string::npos) end = path.size();
            url += Escaped(curl, path.substr(at, end - at)) + "/";
            at = end + 1;
        }
        return url;
    }
    std::string FileUrl(const std::string& name) { return FolderUrl(folder) + Escaped(curl, name); }

    // Lets the multi interface move the stepped download on; notes when it has ended.
    void RunMulti() {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        // Only one handle is ever added to the multi, so a finished message can only be about the
        // stepped download. Its result is copied at once because the message does not outlive the
        // handle's removal.
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                stepDone = true;
                stepResult = message->data.result;
            }
        }
    }

    // Blocks until the request ends. The reason for a failure is left in error and replies, where
    // Response finds it.
    bool Perform() {
        CURLcode result = curl_easy_perform(curl);
        return result == CURLE_OK;
    }
};

FtpConnection::FtpConnection() : state_(std::make_unique<State>()) {}

FtpConnection::~FtpConnection() { Close(); }

// Drops any earlier connection, sets the options that last as long as the handle, then logs in by
// entering the root folder. On failure the handles are released but the server's answer is kept.
bool FtpConnection::Connect(const std::string& server, const std::string& user, const char* password) {
    Close();
    if (!StartCurl() || !SafeFtpText(server) || !SafeFtpText(user) || server.empty()) return false;
    State& s = *state_;
    s.curl = curl_easy_init();
    if (s.curl == nullptr) return false;
    // One-call requests keep the control connection open between them; a stepped download
    // runs on the multi interface, which logs in on a connection of its own.
    CURL* c = s.curl;
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password ? password : "");
    curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);  // a PASV reply naming another host is ignored
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    // Sends one CWD with the whole folder instead of one for each part of the path.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kFtpConnectTimeoutMs);
    // This option counts whole seconds, hence the division.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kFtpResponseTimeoutMs / 1000);
    // Keeps curl from using signals for its timeouts, which would not suit a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, s.error);
    // The debug callback sees the server's reply lines; nothing is printed.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, State::Debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &s);
    // curl calls the debug callback only in verbose mode; without this no reply would reach
    // replies.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, State::Received);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, State::Send);
    curl_easy_setopt(c, CURLOPT_READDATA, &s);
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, State::SocketMade);
    // "host:port" names a port; 21 otherwise.
    std::string host = server, port = "21";
    std::size_t colon = server.rfind(':');
    // Only a colon followed by nothing but digits splits off a port: "host:2121" gives "host" and
    // "2121", while "host:abc" stays whole with port 21.
    if (colon != std::string::npos && colon + 1 < server.size() &&
        server.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        host = server.substr(0, colon);
        port = server.substr(colon + 1);
    }
    s.base = "ftp://" + host + ":" + port;
    s.folder = "/";
    // Comes before the NOBODY option below, which Reset would switch off again.
    s.Reset(s.FolderUrl("/"));
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);  // log in and enter the root, nothing more
    s.connected = s.Perform();
    if (!s.connected) ReleaseHandles();  // the refusal stays readable
    return s.connected;
}

// Leaves replies and error alone, so Response can still tell why a login failed; Close clears
// those too.
void FtpConnection::ReleaseHandles() {
    State& s = *state_;
    // The easy handle has to be taken off the multi before either is cleaned up.
    AbortSteps();
    if (s.multi) curl_multi_cleanup(s.multi);
    if (s.curl) curl_easy_cleanup(s.curl);
    s.multi = nullptr;
    s.curl = nullptr;
    s.connected = false;
    s.folder = "/";
}

void FtpConnection::Close() {
    ReleaseHandles();
    state_->replies.Clear();
    state_->error[0] = '\0';
}

bool FtpConnection::Connected() const { return state_->connected; }

const std::string& FtpConnection::Folder() const { return state_->folder; }

// Resolves the path here and asks the server only to enter the result. When it refuses, the old
// folder stays current, and later URLs are still built from that one.
bool FtpConnection::ChangeFolder(const std::string& path) {
    State& s = *state_;
    if (!s.connected || !SafeFtpText(path)) return false;
    std::string wanted = Resolve(s.folder, path);
    s.Reset(s.FolderUrl(wanted));
    curl_easy_setopt(s.curl, CURLOPT_NOBODY, 1L);
    if (!s.Perform()) return false;
    s.folder = wanted;
    return true;
}

// Tries the machine-readable MLSD first and falls back to LIST. No value means the listing failed,
// which is different from an empty folder.
std::optional<std::vector<FtpEntry>> FtpConnection::List() {
    State& s = *state_;
    if (!s.connected) return std::nullopt;
    std::string text;
    s.Reset(s.FolderUrl(s.folder));
    s.text = &text;
    s.textCap = kMostListingBytes;
    curl_easy_setopt(s.curl, CURLOPT_CUSTOMREQUEST, "MLSD");
    if (s.Perform() && !s.textOverflow) return ParseMlsd(text);
    long code = 0;
    curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &code);
    // Only replies 500 to 504, which reject the command itself, lead to the second try. A 550, a
    // lost connection or an oversized listing ends here.
    if (s.textOverflow || code < 500 || code > 504) return std::nullopt;
    // The server does not know MLSD: LIST, in one of its two forms.
    text.clear();
    // Reset has dropped the text sink, so it and its cap are set again for the second request.
    s.Reset(s.FolderUrl(s.folder));
    s.text = &text;
    s.textCap = kMostListingBytes;
    curl_easy_setopt(s.curl, CURLOPT_CUSTOMREQUEST, "LIST");
    if (!s.Perform() || s.textOverflow) return std::nullopt;
    return ParseList(text);
}

bool FtpConnection::Upload(const std::string& localPath, const std::string& remoteName) {
    State& s = *state_;
    if (!s.connected || !SafeFtpText(remoteName) || remoteName.empty()) return false;
    FILE* file = std::fopen(localPath.c_str(), "rb");
    if (file == nullptr) return false;
    struct stat info {};
    fstat(fileno(file), &info);
    s.Reset(s.FileUrl(remoteName));
    // Set after Reset, which clears it; Send reads from this file while Perform runs.
    s.upload = file;
    curl_easy_setopt(s.curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(s.curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    bool sent = s.Perform();
    std::fclose(file);
    // The file is closed, so Send must no longer find it.
    s.upload = nullptr;
    return sent;
}

// Fetches the whole file before returning. The target is not touched until Commit, so a failed
// download leaves an existing file as it was. listedBytes is only an upper bound, used when the
// server announces no size.
bool FtpConnection::Download(const std::string& remoteName, const std::string& localPath,
                             std::optional<std::uint64_t> listedBytes) {
    State& s = *state_;
    if (!s.connected || !SafeFtpText(remoteName) || remoteName.empty()) return false;
    TemporaryFile file;
    if (!file.Open(localPath)) return false;
    s.Reset(s.FileUrl(remoteName));
    s.file = &file;
    s.listedBytes = listedBytes;
    bool received = s.Perform() && !s.fileFailed;
    s.file = nullptr;
    return received ? file.Commit() : (file.Discard(), false);
}

bool FtpConnection::Remove(const std::string& remoteName) {
    State& s = *state_;
    if (!s.connected || !SafeFtpText(remoteName) || remoteName.empty()) return false;
    std::string command = "DELE " + remoteName;
    curl_slist* commands = curl_slist_append(nullptr, command.c_str());
    s.Reset(s.FolderUrl(s.folder));
    // Keeps curl from fetching a folder listing along with the command.
    curl_easy_setopt(s.curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(s.curl, CURLOPT_QUOTE, commands);
    bool removed = s.Perform();
    // curl does not copy the command list, so the handle must let go of it before it is freed.
    curl_easy_setopt(s.curl, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(commands);
    return removed;
}

// Starts a stepped download and waits until the server has accepted it, up to the response
// timeout. True means StepOnce may be called; false leaves no temporary file behind.
bool FtpConnection::BeginSteps(const std::string& remoteName, const std::string& localPath,
                               std::optional<std::uint64_t> listedBytes) {
    State& s = *state_;
    // An earlier stepped download would still hold the easy handle and its own temporary file.
    AbortSteps();
    if (!s.connected || !SafeFtpText(remoteName) || remoteName.empty()) return false;
    if (!s.stepFile.Open(localPath)) return false;
    if (s.multi == nullptr) s.multi = curl_multi_init();
    if (s.multi == nullptr) {
        s.stepFile.Discard();
        return false;
    }
    s.Reset(s.FileUrl(remoteName));
    s.listedBytes = listedBytes;
    // A stepped download paces itself: only a dead connection ends it on the way.
    curl_easy_setopt(s.curl, CURLOPT_LOW_SPEED_LIMIT, 0L);
    // Must be set before curl first runs, because Received chooses the stepped buffer by it.
    s.stepping = true;
    s.stepDone = false;
    s.stepResult = CURLE_OK;
    s.pending.clear();
    curl_multi_add_handle(s.multi, s.curl);
    // Until the server accepted the retrieval (bytes arrive, or it said 150/125) or refused it.
    std::uint64_t start = Now();
    while (Now() - start < static_cast<std::uint64_t>(kFtpResponseTimeoutMs)) {
        s.RunMulti();
        if (s.stepDone) break;
        int code = s.replies.LastCode();
        if (!s.pending.empty() || code == 150 || code == 125) return true;
        // Sleeps until a socket is ready or 20 ms have passed, so the wait does not spin.
        curl_multi_poll(s.multi, nullptr, 0, 20, nullptr);
    }
    if (s.stepDone && s.stepResult == CURLE_OK) return true;  // a small file already whole
    AbortSteps();
    return false;
}

// Moves at most kFtpStepBytes to the temporary file in one call, reporting the amount in bytes.
// kMoved and kWaiting ask for another call; kComplete means the target is in place, and kFailed
// that the download is over.
FtpConnection::Step FtpConnection::StepOnce(int* bytes) {
    State& s = *state_;
    *bytes = 0;
    if (!s.stepping) return Step::kFailed;
    std::uint64_t start = Now();
    // Gathers data until a full step is there, the transfer ends or kFtpStepMs has passed. Bytes
    // left over from the last call may already be enough, and then curl is not run at all.
    while (!s.stepDone && s.pending.size() < static_cast<std::size_t>(kFtpStepBytes)) {
        // Received may have paused the transfer on a full buffer; now there is room again.
        curl_easy_pause(s.curl, CURLPAUSE_CONT);
        s.RunMulti();
        if (s.stepDone || s.pending.size() >= static_cast<std::size_t>(kFtpStepBytes) ||
            Now() - start >= static_cast<std::uint64_t>(kFtpStepMs)) {
            break;
        }
        curl_multi_poll(s.multi, nullptr, 0, 10, nullptr);
    }
    // Buffered bytes go out before the end is reported. If a step were 1000 bytes and the transfer
    // ended with 1500 pending, three calls would give kMoved with 1000, kMoved with 500, then
    // kComplete.
    std::size_t take = std::min(s.pending.size(), static_cast<std::size_t>(kFtpStepBytes));
    if (take > 0) {
        if (!s.stepFile.Write(s.pending.data(), take)) {
            AbortSteps();
            return Step::kFailed;
        }
        s.pending.erase(0, take);
        *bytes = static_cast<int>(take);
        return Step::kMoved;
    }
    if (!s.stepDone) return Step::kWaiting;
    bool whole = s.stepResult == CURLE_OK;
    // The handle must leave the multi before a one-call request can use it again.
    curl_multi_remove_handle(s.multi, s.curl);
    s.stepping = false;
    if (whole && s.stepFile.Commit()) return Step::kComplete;
    s.stepFile.Discard();
    return Step::kFailed;
}

// Can be called at any time, with or without a stepped download. The temporary file is deleted and
// the target stays untouched; after a completed download there is nothing left to discard.
void FtpConnection::AbortSteps() {
    State& s = *state_;
    if (s.stepping && s.multi) curl_multi_remove_handle(s.multi, s.curl);
    s.stepping = false;
    s.pending.clear();
    s.stepFile.Discard();
}

bool FtpConnection::Stepping() const { return state_->stepping; }

// Prefers the server's own last reply; curl's message, cut to kLongestResponse, stands in when the
// server has said nothing, as when no connection was made.
std::string FtpConnection::Response() const {
    const State& s = *state_;
    if (!s.replies.LastReply().empty()) return s.replies.LastReply();
    return std::string(s.error).substr(0, kLongestResponse);
}

}  // namespace quillon::platform::net
