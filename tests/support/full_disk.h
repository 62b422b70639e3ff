// Running a piece of a test against a full disk: a small tmpfs mounted in a private mount
// namespace of a forked child, filled to its last byte. Nothing of it is seen outside.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quillon::testing {

// Runs body(folder) in a child process, where folder is an empty folder on a disk with a
// little room (prepare fills it with what the body expects to find), then filled up. Returns
// what the body reported, or nothing when the machine cannot make the disk (why says why).
std::optional<std::string> OnAFullDisk(const std::function<void(const std::filesystem::path&)>& prepare,
                                       const std::function<std::string(const std::filesystem::path&)>& body,
                                       std::string* why);

}  // namespace quillon::testing
