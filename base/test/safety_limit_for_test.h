#ifndef BASE_TEST_SAFETY_LIMIT_FOR_TEST_H_
#define BASE_TEST_SAFETY_LIMIT_FOR_TEST_H_

// Every wait in the tests ends on the event it waits for; a safety limit
// only stops a wait whose event never comes, and the wait then fails
// loudly. The limits scale with ORVEX_TIMEOUT_SCALE (a whole number, 1 when
// unset), which CTest passes from the cache variable of the same name that
// also scales the tests' own time-outs, so that a slow machine raises them
// all at once.

#include <cstdint>
#include <cstdlib>

namespace base::test {

// The safety limit of one wait: 30 s times the time-out scale, where the
// waits of the tests take tenths of a second on two loaded cores.
inline uint32_t SafetyLimitMs() {
  const char* text = std::getenv("ORVEX_TIMEOUT_SCALE");
  const long scale = text && *text ? std::strtol(text, nullptr, 10) : 1;
  return 30000 * static_cast<uint32_t>(scale > 1 ? scale : 1);
}

}  // namespace base::test

#endif  // BASE_TEST_SAFETY_LIMIT_FOR_TEST_H_
