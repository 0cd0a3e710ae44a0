#ifndef BASE_FILES_TEMPORARY_FOLDER_FOR_TEST_H_
#define BASE_FILES_TEMPORARY_FOLDER_FOR_TEST_H_

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "gtest/gtest.h"

namespace base {

// A folder of the running test's own below the system's temporary folder:
// empty when the test begins, removed with all it holds when the owner goes
// (for a fixture's member, after TearDown, so TearDown can still release
// what it opened there). The name is the prefix, the test's name (unless
// Naming::kShort) and a random number, so that tests running at once (ctest -j,
// or two builds on one machine) and what a crashed run left behind never share
// a folder.
class TemporaryFolder {
 public:
  // What the name holds besides the prefix and the random number.
  enum class Naming {
    kWithTestName,
    // Nothing: for trees that need the room of a short path (Windows starts
    // no program from a path of 260 units or more).
    kShort,
  };

  // `prefix` may hold any character that a file name can.
  explicit TemporaryFolder(const std::filesystem::path& prefix,
                           Naming naming = Naming::kWithTestName) {
    const testing::TestInfo* test =
        testing::UnitTest::GetInstance()->current_test_info();
    std::string suffix;
    if (test && naming == Naming::kWithTestName) {
      suffix = std::string(test->name()) + "_";
    }
    suffix += std::to_string(std::random_device{}());
    // A parameterised test's name holds a "/".
    std::replace(suffix.begin(), suffix.end(), '/', '_');
    std::filesystem::path name = prefix;
    name += suffix;
    path_ = std::filesystem::temp_directory_path() / name;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    std::filesystem::create_directories(path_, error);
    const std::u8string utf8 = path_.u8string();
    EXPECT_FALSE(error) << std::string(utf8.begin(), utf8.end()) << ": "
                        << error.message();
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace base

#endif  // BASE_FILES_TEMPORARY_FOLDER_FOR_TEST_H_
