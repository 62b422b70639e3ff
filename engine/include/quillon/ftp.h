// Quillon FTP: one server at a time. Nothing here raises a runtime error: a command that fails
// answers 0 and records the failure, which TakeFtpFailure reports once, with the server's
// reply in GetFtpResponse. No command waits without bound: connecting gives up after 10 s, any
// one reply after 15 s, and a transfer after 10 s without a byte. Texts returned are new, for
// the caller to free with std::free.
#pragma once

#include <cstdint>

// "host" or "host:port" (21 when none). A second connection while connected answers 0.
std::int32_t OpenFtpConnection(const char* server, const char* user, const char* password);
std::int32_t OpenFtpConnection(const char* server, const char* user, const char* password, std::int32_t window);
void CloseFtpConnection();
void CloseFtpConnection(std::int32_t hangUp);  // no dial-up here: the same as without
void ChangeFtpFolder(const char* folder);      // absolute, relative, "." and ".." all work
// The current folder's entries, one at a time: 1 while there is one.
std::int32_t BeginFtpListing();
std::int32_t NextFtpEntry();
char* GetFtpEntryName();
std::int32_t GetFtpEntryKind();  // 1 folder, 0 file, -1 none
std::uint32_t GetFtpEntrySize();  // 0 for 4 GiB and more
// Uploads under the local name's last part, into the current folder.
void UploadFtpFile(const char* localFile);
// Downloads to the local file, which is replaced only once the whole file arrived. Stepped:
// answers 1 once the server started sending; StepFtpDownload then moves up to 3072 bytes a
// call, GetFtpDownloadPercent going 0 to 100, then -1 when done (or failed, or stalled 10 s).
std::int32_t DownloadFtpFile(const char* remoteFile, const char* localFile);
std::int32_t DownloadFtpFile(const char* remoteFile, const char* localFile, std::int32_t stepped);
void StepFtpDownload();
void AbortFtpDownload();
std::int32_t GetFtpDownloadPercent();
void RemoveFtpFile(const char* remoteFile);
std::int32_t IsFtpConnected();
std::int32_t TakeFtpFailure();  // 1 once after a failure
char* GetFtpResponse();         // the server's last reply, at most 255 characters

// Runtime errors: none.
