#include "base/unique_handle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace base {
namespace {

// Handles that only record their closing, with an error state that the
// holder must restore.
std::vector<int> g_closed;
int g_error = 0;

struct RecordingTraits {
  using Handle = intptr_t;
  static Handle NullHandle() { return 0; }
  // Zero and -1 to -12 are never held, as with kernel handles.
  static bool IsValid(Handle handle) { return handle > 0 || handle < -12; }
  static void Close(Handle handle) {
    g_closed.push_back(static_cast<int>(handle));
    g_error = 999;  // Closing disturbs the error state, as a system call may.
  }
  class ErrorKeeper {
   public:
    ErrorKeeper() : saved_(g_error) {}
    ~ErrorKeeper() { g_error = saved_; }

   private:
    int saved_;
  };
};

using RecordingHandle = UniqueHandle<RecordingTraits>;

class UniqueHandleTest : public testing::Test {
 protected:
  void SetUp() override {
    g_closed.clear();
    g_error = 0;
  }
};

TEST_F(UniqueHandleTest, ClosesExactlyOnce) {
  {
    RecordingHandle handle(7);
    EXPECT_TRUE(handle.IsValid());
    EXPECT_EQ(handle.Get(), 7);
    handle.Set(7);  // The value already held: nothing happens.
    EXPECT_TRUE(g_closed.empty());
    handle.Set(8);
    EXPECT_EQ(g_closed, std::vector<int>({7}));
    handle.Close();
    handle.Close();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle.Get(), 0);
  }
  EXPECT_EQ(g_closed, std::vector<int>({7, 8}));
}

TEST_F(UniqueHandleTest, InvalidValuesCloseTheOldOneAndLeaveItEmpty) {
  for (const intptr_t invalid : {0, -1, -2, -12}) {
    g_closed.clear();
    RecordingHandle handle(5);
    handle.Set(invalid);
    EXPECT_FALSE(handle.IsValid()) << invalid;
    EXPECT_EQ(handle.Get(), 0) << invalid;
    EXPECT_EQ(g_closed, std::vector<int>({5})) << invalid;
  }
  RecordingHandle never_held(-1);
  EXPECT_FALSE(never_held.IsValid());
}

TEST_F(UniqueHandleTest, SetKeepsTheErrorState) {
  RecordingHandle handle(3);
  g_error = 42;
  handle.Set(4);
  EXPECT_EQ(g_closed, std::vector<int>({3}));
  EXPECT_EQ(g_error, 42);
}

TEST_F(UniqueHandleTest, TakeAndMoveHandOverOwnership) {
  RecordingHandle first(10);
  EXPECT_EQ(first.Take(), 10);
  EXPECT_FALSE(first.IsValid());

  RecordingHandle source(11);
  RecordingHandle moved(std::move(source));
  // The moved-from state is what these lines test.
  EXPECT_FALSE(source.IsValid());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(moved.Get(), 11);

  RecordingHandle target(12);
  target = std::move(moved);
  EXPECT_EQ(g_closed, std::vector<int>({12}));
  EXPECT_EQ(target.Get(), 11);
  EXPECT_FALSE(moved.IsValid());  // NOLINT(bugprone-use-after-move)
  target.Close();
  source.Close();  // Moved from: nothing to close.
  EXPECT_EQ(g_closed, std::vector<int>({12, 11}));
}

}  // namespace
}  // namespace base
