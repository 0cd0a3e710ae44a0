// The replaced parts of the C++ run time: static initialisation under
// contention and recursion, and the run time's error paths.

#include "base/windows_support.h"
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/immediate_crash_for_test.h"
#include "base/runtime/out_of_memory.h"

// The sized forms, which Clang declares only with sized deallocation on.
void operator delete(void* memory, size_t size, std::align_val_t) noexcept;
void operator delete[](void* memory, size_t size, std::align_val_t) noexcept;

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

// Returns true when the pages of `memory` are still committed.
bool Committed(const void* memory) {
  MEMORY_BASIC_INFORMATION information = {};
  return ::VirtualQuery(memory, &information, sizeof(information)) &&
         information.State == MEM_COMMIT;
}

// Every over-aligned form gives memory of its alignment, and its delete gives
// it back: a block this large has pages of its own, which only a real free
// releases (a plain free of an aligned block leaves them).
TEST(AllocationTest, OverAlignedFormsAlignAndFree) {
  constexpr size_t kLarge = size_t{16} << 20;
  struct Form {
    const char* what;
    void* (*allocate)(size_t, std::align_val_t);
    void (*free)(void*, size_t, std::align_val_t);
  };
  const Form forms[] = {
      {"new, delete",
       [](size_t n, std::align_val_t a) { return ::operator new(n, a); },
       [](void* p, size_t, std::align_val_t a) { ::operator delete(p, a); }},
      {"new[], sized delete[]",
       [](size_t n, std::align_val_t a) { return ::operator new[](n, a); },
       [](void* p, size_t n, std::align_val_t a) {
         ::operator delete[](p, n, a);
       }},
      {"nothrow new, sized delete",
       [](size_t n, std::align_val_t a) {
         return ::operator new(n, a, std::nothrow);
       },
       [](void* p, size_t n, std::align_val_t a) {
         ::operator delete(p, n, a);
       }},
      {"nothrow new[], nothrow delete[]",
       [](size_t n, std::align_val_t a) {
         return ::operator new[](n, a, std::nothrow);
       },
       [](void* p, size_t, std::align_val_t a) {
         ::operator delete[](p, a, std::nothrow);
       }},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    for (size_t alignment = 16; alignment <= 4096; alignment *= 2) {
      SCOPED_TRACE(alignment);
      const auto align = static_cast<std::align_val_t>(alignment);
      for (const size_t size : {size_t{0}, size_t{1}, alignment + 1, kLarge}) {
        auto* memory =
            static_cast<volatile uint8_t*>(form.allocate(size, align));
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % alignment, 0u);
        if (size > 0) {
          memory[0] = 1;
          memory[size - 1] = 2;
        }
        if (size == kLarge) {
          ASSERT_TRUE(Committed(const_cast<uint8_t*>(memory)));
          form.free(const_cast<uint8_t*>(memory), size, align);
          EXPECT_FALSE(Committed(const_cast<uint8_t*>(memory)));
        } else {
          form.free(const_cast<uint8_t*>(memory), size, align);
        }
      }
    }
  }
}

// Three quarters of the address space: never free in one piece, not even in
// a 32-bit process.
volatile size_t g_impossible_size = SIZE_MAX - SIZE_MAX / 4;
// Where the death tests keep what they allocate, so that no request is
// dropped as unused.
void* volatile g_kept = nullptr;

TEST(AllocationTest, NothrowFormsGiveNullForAnImpossibleRequest) {
  const size_t size = g_impossible_size;
  EXPECT_EQ(::operator new(size, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](size, std::nothrow), nullptr);
  EXPECT_EQ(::operator new (size, std::align_val_t{64}, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](size, std::align_val_t{64}, std::nothrow),
            nullptr);
}

// Returns `value`, or all ones when it does not fit a pointer-sized
// exception argument.
ULONG_PTR PointerSized(DWORDLONG value) {
  return value > ~ULONG_PTR{0} ? ~ULONG_PTR{0} : static_cast<ULONG_PTR>(value);
}

// The exit code that the handler below gives a dying copy whose exception
// had every documented property.
constexpr int kAsDocumented = 61;

// Ends the process with kAsDocumented when the out-of-memory exception
// carries what it should for `g_impossible_size`, else with 62.
LONG WINAPI CheckOutOfMemoryException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof(status);
  const bool known = ::GlobalMemoryStatusEx(&status);
  const bool documented =
      record.ExceptionCode == base::kOutOfMemoryExceptionCode &&
      record.ExceptionFlags == EXCEPTION_NONCONTINUABLE &&
      record.NumberParameters == 3 &&
      record.ExceptionInformation[0] == g_impossible_size &&
      base::LastOutOfMemorySize() == g_impossible_size && known &&
      record.ExceptionInformation[1] == PointerSized(status.ullTotalPageFile) &&
      record.ExceptionInformation[2] <= record.ExceptionInformation[1];
  ::ExitProcess(documented ? kAsDocumented : 62);
}

TEST(AllocationDeathTest, AnImpossibleRequestEndsTheProcessAsDocumented) {
  const std::pair<const char*, void (*)()> requests[] = {
      {"new", [] { g_kept = ::operator new(g_impossible_size); }},
      {"new[]", [] { g_kept = ::operator new[](g_impossible_size); }},
      {"aligned new",
       [] {
         g_kept = ::operator new (g_impossible_size, std::align_val_t{64});
       }},
      {"aligned new[]",
       [] {
         g_kept = ::operator new[](g_impossible_size, std::align_val_t{64});
       }},
  };
  for (const auto& [what, request] : requests) {
    SCOPED_TRACE(what);
    EXPECT_EQ(base::LastOutOfMemorySize(), 0u);
    EXPECT_EXIT(request(),
                testing::ExitedWithCode(
                    static_cast<int>(base::kOutOfMemoryExceptionCode)),
                "^$");
    EXPECT_EXIT(
        {
          ::AddVectoredExceptionHandler(1, CheckOutOfMemoryException);
          request();
        },
        testing::ExitedWithCode(kAsDocumented), "^$");
  }
}

// The arguments that CheckExpectedOutOfMemory expects.
ULONG_PTR g_expected[3] = {};

// Ends the process with kAsDocumented when the exception is the
// out-of-memory one with the arguments g_expected, else with 62.
LONG WINAPI CheckExpectedOutOfMemory(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  const bool as_expected =
      record.ExceptionCode == base::kOutOfMemoryExceptionCode &&
      record.ExceptionFlags == EXCEPTION_NONCONTINUABLE &&
      record.NumberParameters == 3 &&
      record.ExceptionInformation[0] == g_expected[0] &&
      record.ExceptionInformation[1] == g_expected[1] &&
      record.ExceptionInformation[2] == g_expected[2] &&
      base::LastOutOfMemorySize() == g_expected[0];
  ::ExitProcess(as_expected ? kAsDocumented : 62);
}

// The page-file figures as read, or all ones when they cannot be read:
// known figures through the memory-status seam, and the exit code of a
// process that no handler keeps.
TEST(AllocationDeathTest, TheExceptionCarriesThePageFileFigures) {
  static constexpr ULONG_PTR kAllOnes = ~ULONG_PTR{0};
  struct Case {
    const char* what;
    int (*memory_status)(MEMORYSTATUSEX*);
    ULONG_PTR total;
    ULONG_PTR available;
  };
  const Case cases[] = {
      {"known",
       [](MEMORYSTATUSEX* status) -> int {
         status->ullTotalPageFile = 0x12345679;
         status->ullAvailPageFile = 0x02345671;
         return TRUE;
       },
       0x12345679, 0x02345671},
      // Beyond 32 bits, as on most machines: cut to its low half, the total
      // would read as less than what is available.
      {"large",
       [](MEMORYSTATUSEX* status) -> int {
         status->ullTotalPageFile = 0x512345679;
         status->ullAvailPageFile = 0x2345671;
         return TRUE;
       },
       PointerSized(0x512345679), 0x2345671},
      {"unknown",
       [](MEMORYSTATUSEX* status) -> int {
         status->ullTotalPageFile = 5;
         return FALSE;
       },
       kAllOnes, kAllOnes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_expected[0] = 4321;
    g_expected[1] = c.total;
    g_expected[2] = c.available;
    EXPECT_EXIT(
        {
          ::AddVectoredExceptionHandler(1, CheckExpectedOutOfMemory);
          base::internal::TerminateBecauseOutOfMemoryWith(4321,
                                                          c.memory_status);
        },
        testing::ExitedWithCode(kAsDocumented), "^$");
  }
  EXPECT_EXIT(base::internal::TerminateBecauseOutOfMemoryWith(
                  1, [](MEMORYSTATUSEX*) -> int { return FALSE; }),
              testing::ExitedWithCode(
                  static_cast<int>(base::kOutOfMemoryExceptionCode)),
              "^$");
}

}  // namespace
