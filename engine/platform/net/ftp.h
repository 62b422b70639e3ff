// One FTP connection on libcurl: passive, binary, credentials never in a URL, every wait
// bounded. The remote current folder is kept here and confirmed with the server before it is
// kept. Downloads go to a temporary file beside the target, renamed over it only once every
// byte arrived.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ftp_text.h"

namespace quillon::platform::net {

// Bounds on waiting, in milliseconds.
constexpr long kFtpConnectTimeoutMs = 10000;   // to reach the server
constexpr long kFtpResponseTimeoutMs = 15000;  // for any one reply
constexpr long kFtpStallMs = 10000;            // a transfer without a byte for this long ends
constexpr int kFtpStepBytes = 3072;            // what one download step hands to the file
constexpr long kFtpStepMs = 100;               // the longest a step waits for its bytes

class FtpConnection {
public:
    FtpConnection();
    ~FtpConnection();
    FtpConnection(const FtpConnection&) = delete;
    FtpConnection& operator=(const FtpConnection&) = delete;

    // Logs in ("host" or "host:port"); the password goes to curl and is kept nowhere else.
    bool Connect(const std::string& server, const std::string& user, const char* password);
    void Close();
    bool Connected() const;

    // The remote current folder ("/" at first); a change is kept only once the server took it.
    const std::string& Folder() const;
    bool ChangeFolder(const std::string& path);
    // The current folder's entries: MLSD, else LIST. Nothing when the listing failed.
    std::optional<std::vector<FtpEntry>> List();
    bool Upload(const std::string& localPath, const std::string& remoteName);
    // A download fails once more bytes arrive than the server announced or, where it
    // announced nothing, than the listing said (listedBytes).
    bool Download(const std::string& remoteName, const std::string& localPath,
                  std::optional<std::uint64_t> listedBytes = std::nullopt);
    bool Remove(const std::string& remoteName);

    // A download run in steps: Begin waits (bounded) until the server accepted the retrieval
    // or refused it.
    bool BeginSteps(const std::string& remoteName, const std::string& localPath,
                    std::optional<std::uint64_t> listedBytes = std::nullopt);
    enum class Step { kMoved, kWaiting, kComplete, kFailed };
    // Moves up to kFtpStepBytes to the file; bytes says how many.
    Step StepOnce(int* bytes);
    void AbortSteps();  // the temporary goes; the target stays as it was
    bool Stepping() const;

    // The server's last reply (at most 255 bytes), or curl's error text without one.
    std::string Response() const;

private:
    void ReleaseHandles();  // leaves the last reply readable
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quillon::platform::net
