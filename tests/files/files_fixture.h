// A started engine working in a folder of its own, with helpers to write and read files there.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/core_fixture.h"

// Gives each test a started engine and an empty folder as the working folder, so relative names
// resolve there. SetUp starts the base fixture first, then builds the folder name from the process
// id and test name, so test processes running side by side stay apart. TearDown undoes this in
// reverse: it leaves the folder, deletes it and ends the base fixture.
class FilesTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        previous_ = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("quillon-files-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::error_code error;
        // The error code form does not throw, so a tree that resists removal cannot keep the base
        // TearDown from running.
        std::filesystem::remove_all(folder, error);
        CoreTest::TearDown();
    }
    std::int32_t Error() { return *record().errorHandler; }
    void ClearError() { *record().errorHandler = 0; }
    static void Write(const std::filesystem::path& path, const std::string& bytes) {
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Takes a text the engine handed out.
    static std::string Take(char* text) {
        // Copied before the free; null gives an empty string.
        std::string copy = text ? text : "";
        std::free(text);
        return copy;
    }
    std::filesystem::path folder;

private:
    std::filesystem::path previous_;
};
