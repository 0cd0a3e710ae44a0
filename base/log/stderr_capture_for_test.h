#ifndef BASE_LOG_STDERR_CAPTURE_FOR_TEST_H_
#define BASE_LOG_STDERR_CAPTURE_FOR_TEST_H_

// Tests only: collects what is written to descriptor 2 during a scope.

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace base {

class StderrCapture {
 public:
  StderrCapture() {
    // Test programs run side by side in one temporary folder, and two of
    // them can hold a capture at the same stack address: the process id
    // keeps their files apart.
    static std::atomic<int> counter{0};
    std::ostringstream name;
#if defined(_WIN32)
    const int process_id = ::_getpid();
#else
    const int process_id = static_cast<int>(::getpid());
#endif
    name << "orvex_stderr_" << process_id << "_" << counter++ << "_" << this
         << ".txt";
    path_ = std::filesystem::temp_directory_path() / name.str();
    std::fflush(stderr);
#if defined(_WIN32)
    int file =
        ::_wopen(path_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
    saved_ = ::_dup(2);
    ::_dup2(file, 2);
    ::_close(file);
#else
    int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    saved_ = ::dup(2);
    ::dup2(file, 2);
    ::close(file);
#endif
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture() { Finish(); }

  // Restores descriptor 2 and returns everything written to it.
  std::string Finish() {
    if (saved_ >= 0) {
      std::fflush(stderr);
#if defined(_WIN32)
      ::_dup2(saved_, 2);
      ::_close(saved_);
#else
      ::dup2(saved_, 2);
      ::close(saved_);
#endif
      saved_ = -1;
      std::ifstream in(path_, std::ios::binary);
      text_.assign(std::istreambuf_iterator<char>(in), {});
      in.close();
      std::error_code ignored;
      std::filesystem::remove(path_, ignored);
    }
    return text_;
  }

 private:
  std::filesystem::path path_;
  int saved_ = -1;
  std::string text_;
};

}  // namespace base

#endif  // BASE_LOG_STDERR_CAPTURE_FOR_TEST_H_
