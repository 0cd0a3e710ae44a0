#ifndef BASE_SOURCE_LOCATION_H_
#define BASE_SOURCE_LOCATION_H_

namespace base {

// A place in the code, named by checks, the dump throttle and blocking-call
// scopes. `file` is relative to the source root ("base/process/launch_win.cc")
// because the build maps the root prefix away, so it is stored as the
// compiler gives it: never starting with ".", it is also printed whole by the
// log line, which drops a "..\..\" build-directory prefix only. `code_address`
// identifies the place: distinct sites have distinct addresses.
struct SourceLocation {
  const char* function_name = nullptr;
  const char* file = nullptr;
  int line = 0;
  const void* code_address = nullptr;
};

}  // namespace base

// The SourceLocation of the place where it is written.
#define FROM_HERE                                            \
  (::base::SourceLocation{__func__, __FILE__, __LINE__, [] { \
                            static const char site = 0;      \
                            return &site;                    \
                          }()})

#endif  // BASE_SOURCE_LOCATION_H_
