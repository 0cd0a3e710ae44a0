#ifndef BASE_SYSTEM_CALL_SEAM_H_
#define BASE_SYSTEM_CALL_SEAM_H_

namespace base {

// How code reaches system calls that tests must be able to make fail. The
// calls are a table: a struct of function pointers. The code that makes them
// is a template over one of the two types below and calls
// `Calls::table().entry(...)`:
//
//   RealCalls<kTable>  kTable, a constexpr table of the real calls. Its
//                      pointers are constants, so the programs' instance
//                      makes direct calls and holds no table.
//   GivenCalls<Table>  the table last given to Use(): the tests' instance.
//                      One table for the whole process, so one caller at a
//                      time.
template <const auto& kTable>
struct RealCalls {
  static constexpr const auto& table() { return kTable; }
};

template <typename Table>
class GivenCalls {
 public:
  static const Table& table() { return *given_; }
  static void Use(const Table& table) { given_ = &table; }

 private:
  static inline const Table* given_ = nullptr;
};

}  // namespace base

#endif  // BASE_SYSTEM_CALL_SEAM_H_
