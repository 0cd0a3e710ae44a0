#ifndef BASE_LOG_RECORDING_CRASH_KEY_SINK_FOR_TEST_H_
#define BASE_LOG_RECORDING_CRASH_KEY_SINK_FOR_TEST_H_

// Tests only: a crash-key sink that records what the keys go through.

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/log/crash_key.h"

namespace base {

class RecordingCrashKeySink : public CrashKeySink {
 public:
  CrashKeyHandle Allocate(const char* name, size_t max_size) override {
    std::lock_guard<std::mutex> hold(lock_);
    std::string key_name = name;
    allocations_.push_back(key_name + "/" + std::to_string(max_size));
    if (key_name.rfind("refused", 0) == 0) return nullptr;
    slots_.push_back(key_name);
    return &slots_.back();
  }
  void Set(CrashKeyHandle handle, const char* text, size_t length) override {
    std::lock_guard<std::mutex> hold(lock_);
    const std::string& name = *static_cast<std::string*>(handle);
    std::string value(text, length);
    events_.push_back("set " + name + "=" + value);
    values_[name] = value;
    // Death tests read this from the dying process's standard error; line
    // feeds are shown as "\n" so that the echo stays on one line.
    if (echo_) {
      std::string shown;
      for (char c : value)
        shown += c == '\n' ? std::string("\\n") : std::string(1, c);
      std::fprintf(stderr, "[%s=%s]", name.c_str(), shown.c_str());
      // The process may end next, without flushing anything.
      std::fflush(stderr);
    }
  }
  void Clear(CrashKeyHandle handle) override {
    std::lock_guard<std::mutex> hold(lock_);
    const std::string& name = *static_cast<std::string*>(handle);
    events_.push_back("clear " + name);
    values_.erase(name);
  }

  // Returns the value a key holds now, if any.
  std::optional<std::string> Value(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }
  // Returns and forgets the set and clear operations so far.
  std::vector<std::string> TakeEvents() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::move(events_);
  }
  // Returns every allocation request as "name/size", in order.
  std::vector<std::string> Allocations() {
    std::lock_guard<std::mutex> hold(lock_);
    return allocations_;
  }
  void set_echo(bool echo) { echo_ = echo; }

 private:
  std::mutex lock_;
  std::deque<std::string> slots_;
  std::vector<std::string> allocations_;
  std::vector<std::string> events_;
  std::map<std::string, std::string> values_;
  bool echo_ = false;
};

// Returns the process's sink, installing it on the first call. Keys keep
// whatever sink they saw first, so call this during static initialisation.
inline RecordingCrashKeySink& TestCrashKeySink() {
  static RecordingCrashKeySink* sink = [] {
    auto* installed = new RecordingCrashKeySink;
    SetCrashKeySink(installed);
    return installed;
  }();
  return *sink;
}

}  // namespace base

#endif  // BASE_LOG_RECORDING_CRASH_KEY_SINK_FOR_TEST_H_
