/*
 * Checks how a crash key obtains its slot and passes values to the sink. The recording sink keeps
 * allocation requests as "name/size" apart from the set and clear events, so the tests can count
 * the two separately. Static initialisers use one key before they install the sink, and that order
 * must stay.
 */
#include "base/log/crash_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/log/recording_crash_key_sink_for_test.h"

namespace base {
namespace {

using testing::ElementsAre;

// A key used before any sink exists; it must stay inert for good.
CrashKey g_early_key("early", 8);
// With no sink present, the first Set marks the key as allocated with a null slot, and it never
// asks again.
const bool kEarlyKeyUsed = [] {
  g_early_key.Set("before");
  g_early_key.Clear();
  return true;
}();
const bool kSinkInstalled = (TestCrashKeySink(), true);

// Three uses must lead to one allocation. The view of "bcd" with length 2 arrives as "bc", so the
// length decides and not the terminator.
TEST(CrashKeyTest, AllocatesOnceOnFirstUseAndForwards) {
  RecordingCrashKeySink& sink = TestCrashKeySink();
  sink.TakeEvents();
  static CrashKey key("forwarded", 16);
  key.Set("a");
  key.Set(std::string_view("bcd", 2));
  key.Clear();
  EXPECT_THAT(
      sink.TakeEvents(),
      ElementsAre("set forwarded=a", "set forwarded=bc", "clear forwarded"));
  int allocations = 0;
  for (const std::string& request : sink.Allocations()) {
    if (request == "forwarded/16") ++allocations;
  }
  EXPECT_EQ(allocations, 1);
}

TEST(CrashKeyTest, ScopedValueClearsAtTheEndOfTheScope) {
  RecordingCrashKeySink& sink = TestCrashKeySink();
  static CrashKey key("scoped", 32);
  {
    ScopedCrashKeyValue value(key, "inside");
    EXPECT_EQ(sink.Value("scoped"), "inside");
  }
  EXPECT_EQ(sink.Value("scoped"), std::nullopt);
}

// A null slot is remembered like a real one, so neither Set nor Clear reaches the sink.
TEST(CrashKeyTest, RefusedOrSinklessKeysDoNothing) {
  RecordingCrashKeySink& sink = TestCrashKeySink();
  sink.TakeEvents();
  static CrashKey refused("refused-key", 4);
  refused.Set("x");
  refused.Clear();
  // The early key saw no sink; installing one later changes nothing.
  g_early_key.Set("after");
  g_early_key.Clear();
  EXPECT_TRUE(sink.TakeEvents().empty());
  for (const std::string& request : sink.Allocations()) {
    EXPECT_NE(request, "early/8");
  }
}

// Threads that find the key unallocated queue at the lock and must check again once inside;
// without that second check each would request its own slot.
TEST(CrashKeyTest, ConcurrentFirstUsesAllocateOnce) {
  RecordingCrashKeySink& sink = TestCrashKeySink();
  static CrashKey key("raced", 8);
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([] { key.Set("v"); });
  }
  // Joining first makes sure that the count covers all eight uses.
  for (std::thread& thread : threads) thread.join();
  int allocations = 0;
  for (const std::string& request : sink.Allocations()) {
    if (request == "raced/8") ++allocations;
  }
  EXPECT_EQ(allocations, 1);
}

// Each accessor returns the same key on every call; setting and clearing it shows that the sink
// knows it under the expected name.
TEST(CrashKeyTest, LoggingKeysHaveTheirNamesAndSizes) {
  struct Case {
    CrashKey& key;
    const char* name;
    size_t max_size;
  };
  const Case cases[] = {
      {LogFatalCrashKey(), "LOG_FATAL", 1024},
      {DumpWillBeCheckMessageCrashKey(), "Logging-DUMP_WILL_BE_CHECK_MESSAGE",
       1024},
      {NotReachedMessageCrashKey(), "Logging-NOTREACHED_MESSAGE", 1024},
      {FatalMilestoneCrashKey(), "Logging-FATAL_MILESTONE", 32},
      {DumpFileCrashKey(), "DumpWithoutCrashing-file", 256},
      {DumpLineCrashKey(), "DumpWithoutCrashing-line", 32},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.key.name(), c.name);
    EXPECT_EQ(c.key.max_size(), c.max_size) << c.name;
    c.key.Set("v");
    EXPECT_EQ(TestCrashKeySink().Value(c.name), "v");
    c.key.Clear();
    EXPECT_EQ(TestCrashKeySink().Value(c.name), std::nullopt);
  }
}

}  // namespace
}  // namespace base
