#ifndef BASE_TEXT_RESIZE_FOR_OVERWRITE_H_
#define BASE_TEXT_RESIZE_FOR_OVERWRITE_H_

#include <cstddef>
#include <string>

// The one place that reaches into the standard library's strings, and so
// the seam to look at for another compiler or library. C++23's
// `resize_and_overwrite` replaces it: once every compiler and library that
// builds this code has that, the first branch below is all that is left.
//
// Everything here has internal linkage, so that each source file that
// includes it has its own explicit instantiations (a program may hold only
// one of each with external linkage).

namespace base {
namespace {

// Makes `text` `size` units long without clearing the new units, which the
// caller then writes before anything reads them. Clearing first would store
// every unit twice; for ASCII that is most of the work.
#if defined(__cpp_lib_string_resize_and_overwrite)
template <typename Text>
void ResizeForOverwrite(Text& text, size_t size) {
  text.resize_and_overwrite(size, [](auto*, size_t count) { return count; });
}
#elif defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
// libstdc++ before C++23 has no public form, but its strings set their
// length through a private member. An explicit instantiation may name it
// (access is not checked there) and hand it out through a friend.
template <typename Tag, typename Tag::Member kMember>
struct ExposeMember {
  friend typename Tag::Member MemberOf(Tag) { return kMember; }
};
struct NarrowSetLength {
  using Member = void (std::string::*)(std::string::size_type);
  friend Member MemberOf(NarrowSetLength);
};
struct WideSetLength {
  using Member = void (std::u16string::*)(std::u16string::size_type);
  friend Member MemberOf(WideSetLength);
};
template struct ExposeMember<NarrowSetLength, &std::string::_M_set_length>;
template struct ExposeMember<WideSetLength, &std::u16string::_M_set_length>;

inline void ResizeForOverwrite(std::string& text, size_t size) {
  text.reserve(size);
  (text.*MemberOf(NarrowSetLength{}))(size);
}
inline void ResizeForOverwrite(std::u16string& text, size_t size) {
  text.reserve(size);
  (text.*MemberOf(WideSetLength{}))(size);
}
#else
template <typename Text>
void ResizeForOverwrite(Text& text, size_t size) {
  text.resize(size);
}
#endif

}  // namespace
}  // namespace base

#endif  // BASE_TEXT_RESIZE_FOR_OVERWRITE_H_
