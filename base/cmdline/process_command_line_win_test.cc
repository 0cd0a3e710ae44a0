#include "base/windows_support.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/child_process_win_for_test.h"

namespace base {
namespace {

using Items = std::vector<std::u16string>;

struct ChildView {
  std::string header;  // "<created> <created again> <mode> <first argument>"
  Items items;
};

std::wstring ChildPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, length);
  directory.resize(directory.find_last_of(L'\\') + 1);
  return directory + L"process_command_line_child.exe";
}

// Starts the child with exactly `command_text` and returns what it wrote
// to its standard output, or nothing (with `trouble` set) when it did not
// start or did not end within the safety limit; it is ended then.
bool TryRunChild(const std::u16string& command_text, std::string& output,
                 std::string& trouble) {
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  EXPECT_TRUE(::CreatePipe(&read_end, &write_end, &inherit, 0));
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  startup.hStdInput = nullptr;
  PROCESS_INFORMATION process = {};
  std::wstring application = ChildPath();
  std::u16string mutable_text = command_text;
  const BOOL started = ::CreateProcessW(
      application.c_str(), AsWide(mutable_text.data()), nullptr, nullptr, TRUE,
      0, nullptr, nullptr, &startup, &process);
  const DWORD start_error = ::GetLastError();
  ::CloseHandle(write_end);
  test::PipeReader reader(read_end);
  if (!started) {
    trouble = "CreateProcessW failed with error " + std::to_string(start_error);
    return false;
  }
  const bool ended = test::WaitForChildOrEndIt(process.hProcess);
  output = reader.Finish();
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  if (!ended) {
    trouble = "gave up after " + std::to_string(test::ChildLimitMs()) +
              " ms waiting for the child to end";
  }
  return ended;
}

// Runs the child as TryRunChild does, once more (with a line that says so)
// when it did not start or end: under heavy load Wine now and then fails to
// create a process, or counts one that never runs. A fault of the process
// command line shows in both runs.
ChildView RunChild(const std::u16string& command_text) {
  std::string output;
  std::string trouble;
  if (!TryRunChild(command_text, output, trouble)) {
    std::printf("process_command_line_child: %s; once more\n", trouble.c_str());
    output.clear();
    if (!TryRunChild(command_text, output, trouble)) {
      ADD_FAILURE() << "process_command_line_child: " << trouble;
    }
  }

  ChildView view;
  size_t start = 0;
  bool first = true;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == output.npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      view.header = line;
      first = false;
    } else {
      std::u16string item;
      for (size_t i = 0; i + 4 <= line.size(); i += 4) {
        item.push_back(
            static_cast<char16_t>(std::stoul(line.substr(i, 4), nullptr, 16)));
      }
      view.items.push_back(item);
    }
    start = end + 1;
  }
  return view;
}

TEST(ProcessCommandLineWinTest, MadeFromTheProcessText) {
  struct Case {
    std::u16string_view text;
    std::string_view header;
    Items items;
  };
  const Case cases[] = {
      {u"   \"C:\\p\\a.exe\" --k=V x",
       "1 0 0 2",
       {u"C:\\p\\a.exe", u"--k=V", u"x"}},
      {u"a.exe x --K", "1 0 0 2", {u"a.exe", u"--k", u"x"}},
      {u"a.exe --single-argument  \"q r\"", "1 0 1 1", {u"a.exe", u" \"q r\""}},
      {u"a.exe -- --k", "1 0 0 1", {u"a.exe", u"--", u"--k"}},
      {u"\"C:\\my dir\\a.exe\"", "1 0 0 1", {u"C:\\my dir\\a.exe"}},
      {u"a.exe caf\x00E9 --n=\x4E2D",
       "1 0 0 2",
       {u"a.exe", u"--n=\x4E2D", u"caf\x00E9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
    const ChildView view = RunChild(std::u16string(c.text));
    EXPECT_EQ(view.header, c.header);
    EXPECT_EQ(view.items, c.items);
  }
}

}  // namespace
}  // namespace base
