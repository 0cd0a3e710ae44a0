// A small program that the logging tests start, watch and read. The first
// argument names what to do; the rest are its parameters. Switches such as
// --v and --vmodule reach logging through the process command line.
//
//   log_child lines DESTINATIONS             INFO, WARNING, ERROR, VLOG(1..2)
//   log_child file DESTINATIONS PATH ACTION  the same lines into a log file
//   log_child unconfigured                   one ERROR before any set-up
//   log_child fatal DESTINATIONS             one FATAL line
//   log_child system-error-check CODE        a failed system-error check
//   log_child out-of-memory                  an allocation that cannot succeed
//
// The exit code is 0 when logging was configured successfully, 1 when
// ConfigureLogging reported failure, 2 for bad arguments, and 7 when a
// statement that must end the process returned.

#include "base/windows_support.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/cmdline/process_command_line.h"
#include "base/log/check.h"
#include "base/log/logging.h"
#include "base/text/utf.h"

namespace {

bool Configure(uint32_t destinations, const char* path = nullptr,
               base::OldLogAction old_log_action =
                   base::OldLogAction::kAppendToOldLogFile) {
  base::LoggingSettings settings;
  settings.destinations = destinations;
  if (path) settings.log_file_path = base::Utf8ToWide(path);
  settings.old_log_action = old_log_action;
  return base::ConfigureLogging(settings);
}

uint32_t Number(const char* text) {
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 0));
}

void WriteLines() {
  LOG(INFO) << "info line";
  LOG(WARNING) << "warning line";
  LOG(ERROR) << "error line " << 42;
  VLOG(1) << "verbose one";
  VLOG(2) << "verbose two";
}

}  // namespace

int main(int argc, char** argv) {
  // The first call, which always makes the command line.
  (void)base::InitProcessCommandLine();
  if (argc < 2) return 2;
  const std::string mode = argv[1];

  if (mode == "lines" && argc >= 3) {
    bool configured = Configure(Number(argv[2]));
    WriteLines();
    return configured ? 0 : 1;
  }
  if (mode == "file" && argc >= 5) {
    bool configured =
        Configure(Number(argv[2]), argv[3],
                  static_cast<base::OldLogAction>(Number(argv[4])));
    WriteLines();
    return configured ? 0 : 1;
  }
  if (mode == "unconfigured") {
    LOG(ERROR) << "before configuration";
    return 0;
  }
  if (mode == "fatal" && argc >= 3) {
    Configure(Number(argv[2]));
    LOG(FATAL) << "fatal line";
    return 7;
  }
  if (mode == "system-error-check" && argc >= 3) {
    Configure(base::kLogToDebugStream | base::kLogToStandardError);
    ::SetLastError(Number(argv[2]));
    SYSTEM_ERROR_CHECK_FAILED();
    return 7;
  }
  if (mode == "out-of-memory") {
    // More than any process can have; the volatile keeps the call.
    volatile size_t size = SIZE_MAX / 2 + 12345;
    void* volatile memory = ::operator new(size);
    ::operator delete(memory);
    return 7;
  }
  return 2;
}
