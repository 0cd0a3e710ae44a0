#include "base/files/file_util.h"

#include <algorithm>
#include <limits>

#include "base/blocking_call.h"
#include "base/immediate_crash.h"

namespace base {
namespace {

// The first read asks for this much plus one when the system reports no
// size; later reads ask for this much plus one each.
constexpr size_t kUnknownSizeChunk = 0xFFFF;
constexpr size_t kLaterChunk = 0x10000;

}  // namespace

namespace internal {

std::u16string InsertModeFlag(std::u16string_view mode, char16_t flag) {
  std::u16string result(mode);
  const size_t comma = result.find(u',');
  result.insert(comma == std::u16string::npos ? result.size() : comma, 1, flag);
  return result;
}

FilePath ChooseHomeDirectory(std::optional<std::u16string_view> profile,
                             bool (*query_temp)(FilePath& out)) {
  if (profile && !profile->empty()) return FilePath(*profile);
  FilePath temp;
  if (query_temp(temp)) return temp;
  return FilePath(u"C:\\");
}

}  // namespace internal

bool ReadStreamToSpanWithMaxSize(FILE* stream, size_t max_size,
                                 const ResizeDestination& resize) {
  if (!stream) return false;
  ScopedBlockingCall blocking_call(FROM_HERE);

  std::fseek(stream, 0, SEEK_SET);

  // Sizing the first read from the reported size lets a file that does not
  // grow be read by one call that ends at end of file. The extra byte is what
  // makes that call see the end, and what reveals a file above `max_size`.
  uint64_t first = kUnknownSizeChunk;
  const std::optional<int64_t> reported = internal::QueryStreamFileSize(stream);
  if (reported && *reported > 0) first = static_cast<uint64_t>(*reported);
  first = std::min<uint64_t>(first, max_size);
  size_t chunk = first < std::numeric_limits<size_t>::max()
                     ? static_cast<size_t>(first) + 1
                     : static_cast<size_t>(first);

  std::span<char> span = resize(chunk);
  size_t so_far = 0;
  for (;;) {
    // The callback owns the destination; a span shorter than asked for would
    // let fread write past its end.
    CHECK(span.size() >= so_far && span.size() - so_far >= chunk);
    const size_t read = std::fread(span.data() + so_far, 1, chunk, stream);
    if (read == 0) break;
    if (max_size - so_far < read) {
      resize(max_size);
      return false;
    }
    const bool first_read = so_far == 0;
    so_far += read;
    if (std::feof(stream)) break;
    if (first_read) chunk = kLaterChunk;
    span = resize(so_far + chunk);
  }
  const bool result = std::ferror(stream) == 0;
  resize(so_far);
  return result;
}

bool ReadFileContentsWithMaxSize(const FilePath& path, std::string* contents,
                                 size_t max_size) {
  if (contents) contents->clear();
  if (path.HasParentReference()) return false;

  FILE* stream = OpenFile(path, "rb");
  if (!stream) return false;

  if (contents) contents->clear();
  std::string local;
  const bool result =
      ReadStreamToSpanWithMaxSize(stream, max_size, [&local](size_t size) {
        local.resize(size);
        return std::span<char>(local.data(), local.size());
      });
  if (contents) contents->swap(local);
  std::fclose(stream);
  return result;
}

}  // namespace base
