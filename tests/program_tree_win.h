#ifndef TESTS_PROGRAM_TREE_WIN_H_
#define TESTS_PROGRAM_TREE_WIN_H_

// A scratch tree with a copy of one of the programs and the stand-in
// browser that the program should start, and how the end-to-end tests of
// both programs start it there; the launcher's and the proxy's own trees.

#include "base/windows_support.h"

#include <optional>
#include <string>
#include <string_view>

#include "tests/e2e_support_win.h"

namespace e2e {

struct ProgramTree {
  // Copies `built_program` to `program_path` and the stand-in to
  // `browser_path`, both relative to a fresh scratch folder named after
  // `name_part`.
  ProgramTree(std::wstring_view name_part, const std::wstring& built_program,
              std::wstring_view program_path, std::wstring_view browser_path);

  // Where the stand-in at `browser` writes its record.
  std::wstring Record() const { return browser + L".received"; }

  // Starts the program with its quoted path, and then `arguments` when
  // there are any, as its command text, from the scratch folder: somewhere
  // else than the browser's folder, which the browser must get.
  Start StartWith(const std::wstring& arguments = L"", DWORD flags = 0,
                  std::optional<std::wstring> title = std::nullopt) const;
  // Runs what StartWith gives and returns what the run left behind.
  Outcome Launch(const std::wstring& arguments = L"", DWORD flags = 0,
                 std::optional<std::wstring> title = std::nullopt) const;

  ScratchDirectory scratch;
  std::wstring program;
  std::wstring browser;
};

// A launcher four levels below the "Last Browser" file, and the stand-in
// browser in a folder of its own.
struct LauncherTree : ProgramTree {
  explicit LauncherTree(std::wstring_view name_part = L"launcher");

  // Writes `text` as UTF-16LE into "Last Browser".
  void PointAt(std::wstring_view text) const;

  std::wstring user_data;
  std::wstring last_browser_file;
};

// An install folder: the proxy, its assembly folder, and the stand-in as
// "orvex.exe".
struct ProxyTree : ProgramTree {
  explicit ProxyTree(std::wstring_view name_part = L"proxy",
                     std::wstring_view proxy_name = L"orvex_proxy.exe",
                     std::wstring_view folder = L"Orvex\\Application");

  std::wstring directory;
};

}  // namespace e2e

#endif  // TESTS_PROGRAM_TREE_WIN_H_
