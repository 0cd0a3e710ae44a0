// The replaced parts of the C++ run time: static initialisation under
// contention and recursion, and the run time's error paths.

#include "base/windows_support.h"
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/immediate_crash_for_test.h"

namespace runtime_test {

// Calls its pure virtual function while it is being built, through a
// pointer the compiler cannot see through, so that the call goes through
// the table's slot for it. Outside the unnamed namespace: there the
// compiler knows every derived class and calls Built's function directly.
struct HalfBuilt {
  HalfBuilt() {
    HalfBuilt* volatile self = this;
    self->Area();
  }
  virtual ~HalfBuilt() = default;
  virtual int Area() = 0;
};
struct Built : HalfBuilt {
  int Area() override { return 1; }
};

}  // namespace runtime_test

namespace {

std::atomic<int> g_initialisations{0};

// Slow enough that every racing thread reaches the guard while the first
// one is still inside the initialiser.
int SlowlyInitialisedValue() {
  static const int value = [] {
    g_initialisations.fetch_add(1);
    ::Sleep(100);
    return 42;
  }();
  return value;
}

TEST(StaticInitialisationTest, RacingFirstUsesInitialiseOnceAndAllWait) {
  constexpr int kThreads = 16;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<int> seen(kThreads, 0);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      seen[i] = SlowlyInitialisedValue();
    });
  }
  while (ready.load() < kThreads) std::this_thread::yield();
  go.store(true);
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(g_initialisations.load(), 1);
  for (int value : seen) EXPECT_EQ(value, 42);
}

int RecursivelyInitialisedValue(int depth) {
  static const int value =
      depth > 0 ? RecursivelyInitialisedValue(depth - 1) : 1;
  return value;
}

// A first use that reaches itself again would wait for itself forever.
TEST(StaticInitialisationDeathTest, RecursiveFirstUseEndsTheProcess) {
  EXPECT_IMMEDIATE_CRASH(RecursivelyInitialisedValue(1), "^$");
}

volatile size_t g_index = 5;

// The run time would report these as exceptions with a message and abort;
// here each ends the process at once, silently, like a fatal check.
TEST(RunTimeErrorDeathTest, ErrorPathsEndTheProcessSilently) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"vector index", [] { (void)std::vector<int>(2).at(g_index); }},
      {"text position", [] { std::string("ab").substr(g_index); }},
      {"text length",
       [] {
         std::u16string text;
         text.reserve(text.max_size() + g_index);
       }},
      {"empty function", [] { std::function<void()>()(); }},
      {"terminate", [] { std::terminate(); }},
      {"pure virtual call", [] { runtime_test::Built built; }},
  };
  for (const auto& [name, operation] : cases) {
    SCOPED_TRACE(name);
    EXPECT_IMMEDIATE_CRASH(operation(), "^$");
  }
}

}  // namespace
