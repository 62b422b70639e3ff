// One FTP connection for the game: failures recorded rather than raised, a listing walked one
// entry at a time, and downloads run in steps with their progress and stall check.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/new_text.h"
#include "core/media_file.h"
#include "ftp_module.h"
#include "platform/net/ftp.h"
#include "platform/window/window.h"
#include "quillon/ftp.h"

namespace quillon::ftp {
namespace {

using core::NewText;

namespace net = platform::net;

struct FtpState {
    net::FtpConnection connection;
    bool failed = false;
    std::string response;
    std::vector<net::FtpEntry> listing;
    std::string listingFolder;  // the remote folder the listing is of
    std::size_t entry = 0;
    bool listed = false;  // the current entry is listing[entry]
    // A stepped download.
    std::int32_t percent = -1;
    std::int64_t size = 0, received = 0, written = 0, checkedWritten = 0;
    std::uint32_t checkedAt = 0;
};

FtpState* state = nullptr;
CoreRecord* core = nullptr;

FtpState& State() {
    if (state == nullptr) state = new FtpState();  // lives for the process, as the connection may
    return *state;
}

void RecordFailure() {
    FtpState& s = State();
    s.listed = false;
    if (s.failed) return;
    s.response = s.connection.Response();
    s.failed = true;
}

// After a failed step: a connection that cannot even enter "." is closed.
void CheckConnection() {
    FtpState& s = State();
    if (s.connection.Connected() && !s.connection.ChangeFolder(".")) {
        s.connection.Close();
        s.percent = -1;
    }
}

void EndDownload() {
    FtpState& s = State();
    s.connection.AbortSteps();
    s.percent = -1;
    s.written = 0;
}

std::string Text(const char* text) { return text ? text : ""; }

// The size of the listed file of that name: the exact name first, then one differing in case.
std::optional<std::uint64_t> ListedSize(const std::string& name) {
    std::optional<std::vector<net::FtpEntry>> entries = State().connection.List();
    if (!entries) return std::nullopt;
    for (const net::FtpEntry& e : *entries) {
        if (!e.folder && e.name == name) return e.size;
    }
    for (const net::FtpEntry& e : *entries) {
        if (!e.folder && strcasecmp(e.name.c_str(), name.c_str()) == 0) return e.size;
    }
    return std::nullopt;
}

// The size the game's last listing gave that name, while it is of the current folder: a
// one-call download asks the server for no listing of its own.
std::optional<std::uint64_t> SizeInLastListing(const std::string& name) {
    FtpState& s = State();
    if (s.listingFolder != s.connection.Folder()) return std::nullopt;
    for (const net::FtpEntry& e : s.listing) {
        if (!e.folder && e.name == name) return e.size;
    }
    return std::nullopt;
}

}  // namespace

// In integers, so the last byte always makes 100.
std::int32_t DownloadPercent(std::int64_t received, std::int64_t size) {
    if (size <= 0) return 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(received * 100 / size, 0, 100));
}

void Constructor(void* /*instance*/) {}
void Destructor() {
    // A download cut short by the end leaves no temporary behind.
    if (state) EndDownload();
}
void SetErrorHandler(void* /*cell*/) {}
void PassCoreData(void* record) { core = static_cast<CoreRecord*>(record); }

}  // namespace quillon::ftp

using namespace quillon::ftp;
namespace net = quillon::platform::net;

std::int32_t OpenFtpConnection(const char* server, const char* user, const char* password) {
    return OpenFtpConnection(server, user, password, 0);
}

std::int32_t OpenFtpConnection(const char* server, const char* user, const char* password, std::int32_t /*window*/) {
    FtpState& s = State();
    if (s.connection.Connected()) return 0;
    if (!s.connection.Connect(Text(server), Text(user), password)) {
        RecordFailure();
        return 0;
    }
    return 1;
}

void CloseFtpConnection() { CloseFtpConnection(0); }

void CloseFtpConnection(std::int32_t /*hangUp*/) {
    FtpState& s = State();
    EndDownload();
    s.connection.Close();
    s.listing.clear();
    s.listed = false;
    s.failed = false;
    s.response.clear();
}

void ChangeFtpFolder(const char* folder) {
    FtpState& s = State();
    if (!s.connection.ChangeFolder(Text(folder))) {
        RecordFailure();
        CheckConnection();
    }
}

std::int32_t BeginFtpListing() {
    FtpState& s = State();
    s.listing.clear();
    s.listed = false;
    std::optional<std::vector<net::FtpEntry>> entries = s.connection.List();
    if (!entries) {
        RecordFailure();
        CheckConnection();
        return 0;
    }
    s.listing = std::move(*entries);
    s.listingFolder = s.connection.Folder();
    s.entry = 0;
    s.listed = !s.listing.empty();  // an empty folder is no failure
    return s.listed ? 1 : 0;
}

std::int32_t NextFtpEntry() {
    FtpState& s = State();
    if (!s.listed) return 0;
    if (++s.entry < s.listing.size()) return 1;
    s.listed = false;
    CheckConnection();
    return 0;
}

char* GetFtpEntryName() {
    FtpState& s = State();
    return NewText(s.listed ? s.listing[s.entry].name : "");
}

std::int32_t GetFtpEntryKind() {
    FtpState& s = State();
    return s.listed ? (s.listing[s.entry].folder ? 1 : 0) : -1;
}

std::uint32_t GetFtpEntrySize() {
    FtpState& s = State();
    if (!s.listed || s.listing[s.entry].size > 0xFFFFFFFFu) return 0;
    return static_cast<std::uint32_t>(s.listing[s.entry].size);
}

void UploadFtpFile(const char* localFile) {
    std::string name = Text(localFile);
    // The remote name is the local name's last part.
    std::size_t slash = name.find_last_of("/\\");
    std::string remote = slash == std::string::npos ? name : name.substr(slash + 1);
    bool sent = quillon::core::WithMediaFile(core, name, [&](const char* path) {
        return State().connection.Upload(quillon::platform::ResolvePath(path), remote);
    });
    if (!sent) RecordFailure();
}

std::int32_t DownloadFtpFile(const char* remoteFile, const char* localFile) { return DownloadFtpFile(remoteFile, localFile, 0); }

std::int32_t DownloadFtpFile(const char* remoteFile, const char* localFile, std::int32_t stepped) {
    FtpState& s = State();
    std::string remote = Text(remoteFile), local = quillon::platform::ResolvePath(Text(localFile));
    if (stepped == 0) {
        if (s.connection.Download(remote, local, SizeInLastListing(remote))) return 1;
        RecordFailure();
        return 0;
    }
    EndDownload();
    std::optional<std::uint64_t> listed = ListedSize(remote);
    s.listed = false;
    CheckConnection();
    if (!s.connection.BeginSteps(remote, local, listed)) {
        RecordFailure();
        CheckConnection();
        return 0;
    }
    s.size = listed ? static_cast<std::int64_t>(*listed) : stepped;
    s.percent = 0;
    s.received = s.written = s.checkedWritten = 0;
    s.checkedAt = quillon::platform::MillisecondClock();
    return 1;
}

void StepFtpDownload() {
    FtpState& s = State();
    if (s.percent < 0 || !s.connection.Stepping()) return;  // nothing running: nothing to do
    int bytes = 0;
    switch (s.connection.StepOnce(&bytes)) {
        case net::FtpConnection::Step::kMoved:
            s.received += bytes;
            s.written += bytes;
            s.percent = DownloadPercent(s.received, s.size);
            break;
        case net::FtpConnection::Step::kComplete:
            s.percent = -1;
            s.written = 0;
            return;
        case net::FtpConnection::Step::kFailed:
            EndDownload();
            RecordFailure();
            CheckConnection();
            return;
        case net::FtpConnection::Step::kWaiting:
            break;
    }
    std::uint32_t now = quillon::platform::MillisecondClock();
    if (s.written != s.checkedWritten) {
        s.checkedWritten = s.written;
        s.checkedAt = now;
    } else if (now - s.checkedAt > static_cast<std::uint32_t>(net::kFtpStallMs)) {
        EndDownload();  // stalled: the temporary goes, the local file stays as it was
        RecordFailure();
        CheckConnection();
    }
}

void AbortFtpDownload() { EndDownload(); }

std::int32_t GetFtpDownloadPercent() { return State().percent; }

void RemoveFtpFile(const char* remoteFile) {
    if (!State().connection.Remove(Text(remoteFile))) RecordFailure();
}

std::int32_t IsFtpConnected() { return State().connection.Connected() ? 1 : 0; }

std::int32_t TakeFtpFailure() {
    FtpState& s = State();
    bool failed = s.failed;
    s.failed = false;
    return failed ? 1 : 0;
}

char* GetFtpResponse() { return NewText(State().response); }
