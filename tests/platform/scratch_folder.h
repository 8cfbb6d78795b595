/*
 * Gives a running test an empty directory of its own under the system's temporary directory, named
 * from the process id, suite and test, and deletes it with its contents when the object dies.
 */
#pragma once
// A folder of its own for each test that writes files, removed afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform::testing_support {

class ScratchFolder {
 public:
  ScratchFolder() {
    // current_test_info() is null outside a running test, so a folder can only be built inside
    // one.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        "ploven-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name();
    // A slash would nest directories, and removing root_ would then leave the outer ones behind.
    std::replace(name.begin(), name.end(), '/', '-');  // parameterised tests
    root_ = std::filesystem::temp_directory_path() / name;
    // create_directories accepts an existing folder, so anything left under this name has to go
    // first.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~ScratchFolder() { std::filesystem::remove_all(root_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string path(const std::string& name) const { return (root_ / name).string(); }

  static std::vector<uint8_t> bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path root_;
};

}  // namespace platform::testing_support
