#include "tests/program_tree_win.h"

#include <gtest/gtest.h>

#include <utility>

namespace e2e {

ProgramTree::ProgramTree(std::wstring_view name_part,
                         const std::wstring& built_program,
                         std::wstring_view program_path,
                         std::wstring_view browser_path)
    : scratch(name_part),
      program(scratch.path() + L"\\" + std::wstring(program_path)),
      browser(scratch.path() + L"\\" + std::wstring(browser_path)) {
  EXPECT_TRUE(CopyTo(built_program, program));
  EXPECT_TRUE(CopyTo(StandInExecutable(), browser));
}

Start ProgramTree::StartWith(const std::wstring& arguments, DWORD flags,
                             std::optional<std::wstring> title) const {
  Start start;
  start.program = program;
  start.command_text = L"\"" + program + L"\"";
  if (!arguments.empty()) start.command_text += L" " + arguments;
  start.startup_flags = flags;
  start.title = std::move(title);
  start.current_directory = scratch.path();
  return start;
}

Outcome ProgramTree::Launch(const std::wstring& arguments, DWORD flags,
                            std::optional<std::wstring> title) const {
  return RunProgram(StartWith(arguments, flags, std::move(title)), Record());
}

LauncherTree::LauncherTree(std::wstring_view name_part)
    : ProgramTree(name_part, LauncherExecutable(),
                  L"User Data\\Default\\Web Applications\\_crx_app"
                  L"\\orvex_pwa_launcher.exe",
                  L"Application\\orvex.exe"),
      user_data(scratch.path() + L"\\User Data"),
      last_browser_file(user_data + L"\\Last Browser") {}

void LauncherTree::PointAt(std::wstring_view text) const {
  EXPECT_TRUE(WriteBytes(last_browser_file, Utf16LeBytes(text)));
}

ProxyTree::ProxyTree(std::wstring_view name_part, std::wstring_view proxy_name,
                     std::wstring_view folder)
    : ProgramTree(name_part, ProxyExecutable(),
                  std::wstring(folder) + L"\\" + std::wstring(proxy_name),
                  std::wstring(folder) + L"\\orvex.exe"),
      directory(DirectoryOf(browser)) {
  const std::wstring assembly =
      L"\\" ORVEX_PRODUCT_VERSION "\\" ORVEX_PRODUCT_VERSION ".manifest";
  EXPECT_TRUE(
      CopyTo(DirectoryOf(ProxyExecutable()) + assembly, directory + assembly));
}

}  // namespace e2e
