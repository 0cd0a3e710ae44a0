#ifndef LAUNCHER_RESULT_VALUE_WIN_FOR_TEST_H_
#define LAUNCHER_RESULT_VALUE_WIN_FOR_TEST_H_

// Where the launcher's result value lives, as the tests know it: every test
// that reads or writes the value, and the start-up baseline that writes it
// as the launcher does, takes the place from here.
//
// Written out here on purpose rather than taken from the launcher's own
// constants (launcher/launcher_log.h, install/install_constants.h): a test
// that used the program's constant would follow a wrong one and still
// pass. Change these only when the program's place changes on purpose.

namespace launcher::result_value_for_test {

// Under HKEY_CURRENT_USER.
inline constexpr wchar_t kKeyPath[] = L"Software\\OrvexBrowser";
inline constexpr wchar_t kValueName[] = L"PWALauncherResult";

}  // namespace launcher::result_value_for_test

#endif  // LAUNCHER_RESULT_VALUE_WIN_FOR_TEST_H_
