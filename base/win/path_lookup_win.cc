#include "base/windows_support.h"
#include <shlobj.h>

#include <atomic>
#include <unordered_map>

#include "base/files/file_util.h"
#include "base/win/path_lookup.h"
#include "base/win/windows_version.h"

// The linker places this symbol at the start of the module that contains this code, so its address
// serves as that module's HMODULE.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace base {
namespace {

using Provider = bool (*)(PathKey key, FilePath& out);

// One link of the fixed provider chain.
struct ProviderLink {
  // Returning false passes the key to the next link. A provider that does so must leave `out`
  // untouched, because PathLookup::Get judges the outcome by whether the path is empty, not by the
  // return value.
  Provider provider;
  const ProviderLink* next;
};

// {A3918781-E5F2-4890-B3D9-A7E54332328C}
constexpr GUID kApplicationShortcutsFolder = {
    0xA3918781,
    0xE5F2,
    0x4890,
    {0xB3, 0xD9, 0xA7, 0xE5, 0x43, 0x32, 0x32, 0x8C}};
// {A52BBA46-E9E1-435F-B3D9-28DAA648C0F6}
constexpr GUID kOneDriveFolder = {
    0xA52BBA46,
    0xE9E1,
    0x435F,
    {0xB3, 0xD9, 0x28, 0xDA, 0xA6, 0x48, 0xC0, 0xF6}};

// Atomic because it is incremented outside the cache lock, possibly by several threads at once.
std::atomic<int64_t> provider_walks{0};

// Asks for the folder's current location, which includes a redirection by the user, rather than
// its default one. The call takes no buffer size and expects room for MAX_PATH characters. On
// failure `out` is unchanged.
bool GetShellFolder(int csidl, FilePath& out) {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT,
                                buffer))) {
    return false;
  }
  out = FilePath(AsUtf16View(buffer));
  return true;
}

bool GetKnownFolder(const GUID& folder, FilePath& out) {
  PWSTR text = nullptr;
  // The system may hand out memory even when it fails.
  const HRESULT result = ::SHGetKnownFolderPath(folder, 0, nullptr, &text);
  // Ownership is taken before the result is checked, so that the early return is covered as well.
  const UniqueCoTaskMemory<wchar_t> owned(text);
  if (FAILED(result)) return false;
  out = FilePath(AsUtf16View(owned.Get()));
  return true;
}

// Looks up `base_key` and appends `components` one at a time.
bool GetJoined(PathKey base_key,
               std::initializer_list<std::u16string_view> components,
               FilePath& out) {
  // The path is built in a local variable, so a failed base lookup leaves `out` alone. For key 117
  // the base is the Quick Launch folder, and the result is that folder followed by User
  // Pinned\TaskBar.
  FilePath path;
  if (!PathLookup::Get(base_key, path)) return false;
  for (std::u16string_view component : components) {
    path = path.Append(component);
  }
  out = std::move(path);
  return true;
}

// Tries the two candidates in order of preference and looks up Program Files only when the first
// cannot be used. A failed Windows directory lookup also falls through to the second candidate.
bool GetSystemTempDir(FilePath& out) {
  FilePath windows;
  if (PathLookup::Get(PathKey::kWindowsDir, windows)) {
    FilePath system_temp = windows.Append(u"SystemTemp");
    if (CanWriteToPath(system_temp)) {
      out = std::move(system_temp);
      return true;
    }
  }
  FilePath program_files;
  if (PathLookup::Get(PathKey::kProgramFilesDir, program_files) &&
      CanWriteToPath(program_files)) {
    out = std::move(program_files);
    return true;
  }
  return false;
}

// Answers kTestSourceRootDir from the source-root environment variable when
// it names an existing directory.
bool SourceRootProvider(PathKey key, FilePath& out) {
  // The other keys are left to the later links.
  if (key != PathKey::kTestSourceRootDir) return false;
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length =
      ::GetEnvironmentVariableW(AsWide(kSourceRootVariable), buffer, MAX_PATH);
  // Zero means that the variable is unset or empty. When the buffer is too small, the call returns
  // the size it needs instead of the length, so the longest accepted value has MAX_PATH - 1 = 259
  // characters.
  if (length == 0 || length >= MAX_PATH) return false;
  FilePath root(AsUtf16View(buffer, length));
  // A value such as ".." is only appended here, which leaves a parent reference in the path;
  // PathLookup::Get resolves it before storing the answer.
  if (!root.IsAbsolute()) {
    FilePath executable_dir;
    if (!PathLookup::Get(PathKey::kExecutableDir, executable_dir)) return false;
    root = executable_dir.Append(root);
  }
  // A value that names no directory is not an error: returning false lets WindowsPathProvider
  // supply its default.
  if (!DirectoryExists(root)) return false;
  out = std::move(root);
  return true;
}

bool WindowsPathProvider(PathKey key, FilePath& out) {
  switch (key) {
    case PathKey::kExecutableFile:
      return internal::ModuleFilePath(
          [](wchar_t* buffer, uint32_t size) -> uint32_t {
            return ::GetModuleFileNameW(nullptr, buffer, size);
          },
          out);
    case PathKey::kModuleFile:
      return internal::ModuleFilePath(
          [](wchar_t* buffer, uint32_t size) -> uint32_t {
            return ::GetModuleFileNameW(reinterpret_cast<HMODULE>(&__ImageBase),
                                        buffer, size);
          },
          out);
    case PathKey::kUserDesktopDir:
      return GetShellFolder(CSIDL_DESKTOPDIRECTORY, out);
    case PathKey::kTestSourceRootDir: {
      FilePath executable_dir;
      if (!PathLookup::Get(PathKey::kExecutableDir, executable_dir)) {
        return false;
      }
      out = executable_dir.DirName().DirName();
      return true;
    }
    case PathKey::kWindowsDir: {
      wchar_t buffer[MAX_PATH] = {};
      ::GetWindowsDirectoryW(buffer, MAX_PATH);
      out = FilePath(AsUtf16View(buffer));
      return true;
    }
    case PathKey::kSystemDir: {
      wchar_t buffer[MAX_PATH] = {};
      ::GetSystemDirectoryW(buffer, MAX_PATH);
      out = FilePath(AsUtf16View(buffer));
      return true;
    }
    case PathKey::kProgramFilesDir:
    case PathKey::kProgramFilesNativeDir:
      return GetShellFolder(CSIDL_PROGRAM_FILES, out);
    case PathKey::kProgramFilesX86Dir:
      return GetShellFolder(GetCpuArchitecture() == CpuArchitecture::kX86
                                ? CSIDL_PROGRAM_FILES
                                : CSIDL_PROGRAM_FILESX86,
                            out);
    case PathKey::kInternetCacheDir:
      return GetShellFolder(CSIDL_INTERNET_CACHE, out);
    case PathKey::kCommonStartMenuProgramsDir:
      return GetShellFolder(CSIDL_COMMON_PROGRAMS, out);
    case PathKey::kStartMenuProgramsDir:
      return GetShellFolder(CSIDL_PROGRAMS, out);
    case PathKey::kCommonStartupDir:
      return GetShellFolder(CSIDL_COMMON_STARTUP, out);
    case PathKey::kStartupDir:
      return GetShellFolder(CSIDL_STARTUP, out);
    case PathKey::kRoamingAppDataDir:
      return GetShellFolder(CSIDL_APPDATA, out);
    case PathKey::kLocalAppDataDir:
      return GetShellFolder(CSIDL_LOCAL_APPDATA, out);
    case PathKey::kCommonAppDataDir:
      return GetShellFolder(CSIDL_COMMON_APPDATA, out);
    case PathKey::kApplicationShortcutsDir:
      return GetKnownFolder(kApplicationShortcutsFolder, out);
    case PathKey::kCommonDesktopDir:
      return GetShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY, out);
    case PathKey::kQuickLaunchDir:
      return GetJoined(PathKey::kRoamingAppDataDir,
                       {u"Microsoft", u"Internet Explorer", u"Quick Launch"},
                       out);
    case PathKey::kTaskbarPinsDir:
      return GetJoined(PathKey::kQuickLaunchDir, {u"User Pinned", u"TaskBar"},
                       out);
    case PathKey::kImplicitAppShortcutsDir:
      return GetJoined(PathKey::kQuickLaunchDir,
                       {u"User Pinned", u"ImplicitAppShortcuts"}, out);
    case PathKey::kFontsDir:
      return GetShellFolder(CSIDL_FONTS, out);
    case PathKey::kSystemTempDir:
      return GetSystemTempDir(out);
    case PathKey::kOneDriveDir:
      return GetKnownFolder(kOneDriveFolder, out);
    default:
      return false;
  }
}

// Last in the chain, so returning false here ends the lookup without a path.
bool BasePathProvider(PathKey key, FilePath& out) {
  switch (key) {
    case PathKey::kExecutableDir:
    case PathKey::kModuleDir: {
      FilePath file;
      if (!PathLookup::Get(key == PathKey::kExecutableDir
                               ? PathKey::kExecutableFile
                               : PathKey::kModuleFile,
                           file)) {
        return false;
      }
      out = file.DirName();
      return true;
    }
    case PathKey::kModuleDirAlias:
    case PathKey::kTestOutputRootDir:
      return PathLookup::Get(PathKey::kModuleDir, out);
    case PathKey::kTempDir:
      return QueryTempDirectory(out);
    // An empty home directory is still reported as true here; PathLookup::Get then rejects it.
    case PathKey::kHomeDir:
      out = QueryHomeDirectory();
      return true;
    case PathKey::kTestGeneratedDir:
      return GetJoined(PathKey::kTestOutputRootDir, {u"gen"}, out);
    // The joined path goes into a local variable first. Written straight to `out`, it would remain
    // there after a failed existence check and PathLookup::Get would accept it. As failures are
    // not cached, a directory created later can still be found.
    case PathKey::kTestDataDir: {
      FilePath data;
      if (!GetJoined(PathKey::kTestSourceRootDir, {u"base", u"test", u"data"},
                     data) ||
          !PathExists(data)) {
        return false;
      }
      out = std::move(data);
      return true;
    }
    default:
      return false;
  }
}

// The links are defined from last to first because each one takes the address of its successor.
// The source-root link must come before the Windows link: both answer kTestSourceRootDir, and the
// first answer wins.
constexpr ProviderLink kBaseLink = {&BasePathProvider, nullptr};
constexpr ProviderLink kWindowsLink = {&WindowsPathProvider, &kBaseLink};
constexpr ProviderLink kSourceRootLink = {&SourceRootProvider, &kWindowsLink};

// Lives from the first lookup to the end of the process. The cache lock is
// a slim reader/writer lock taken exclusively (std::mutex would bring the
// run time's thread library into the programs).
struct PathService {
  // Not recursive: a thread that acquires it again while holding it deadlocks.
  SRWLOCK lock = SRWLOCK_INIT;
  // Holds only non-empty paths whose parent references have been resolved. Entries may be
  // overwritten but are not removed.
  std::unordered_map<int32_t, FilePath> cache;
  const ProviderLink* chain = &kSourceRootLink;
};

// Holds the lock for the length of a scope, so that an early return releases it too. Copying is
// disabled because a second object would release the same lock again.
class ScopedCacheLock {
 public:
  explicit ScopedCacheLock(SRWLOCK& lock) : lock_(lock) {
    ::AcquireSRWLockExclusive(&lock_);
  }
  ScopedCacheLock(const ScopedCacheLock&) = delete;
  ScopedCacheLock& operator=(const ScopedCacheLock&) = delete;
  ~ScopedCacheLock() { ::ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK& lock_;
};

// Initialization of a function's static variable is thread-safe, so concurrent first lookups share
// one service. It is never deleted, which keeps lookups valid while other static objects are
// destroyed at exit.
PathService& Service() {
  static PathService* const service = new PathService;
  return *service;
}

}  // namespace

bool PathLookup::Get(PathKey key, FilePath& out) {
  PathService& service = Service();
  // Answered before the cache and the walk counter are reached, since the process can change its
  // current directory at any time.
  if (key == PathKey::kCurrentDir) return QueryCurrentDirectory(out);

  const ProviderLink* chain;
  {
    ScopedCacheLock hold(service.lock);
    const auto cached = service.cache.find(static_cast<int32_t>(key));
    if (cached != service.cache.end()) {
      // Copied while the lock is held, because another thread may assign to the same entry once it
      // is released.
      out = cached->second;
      return true;
    }
    chain = service.chain;
  }

  // Providers look up other keys, so they run without the lock.
  provider_walks.fetch_add(1, std::memory_order_relaxed);
  // Providers write to this local path, so `out` keeps its value on each failing return below.
  FilePath path;
  for (const ProviderLink* link = chain; link; link = link->next) {
    if (link->provider(key, path)) break;
  }
  if (path.empty()) return false;
  // C:\out\bin\.. becomes C:\out here. An empty result means that the conversion failed, and
  // nothing is stored.
  if (path.HasParentReference()) {
    path = MakeAbsoluteFilePath(path);
    if (path.empty()) return false;
  }
  // The caller's copy has to be made before the path is moved into the cache.
  out = path;

  // Two threads that miss the same key both walk the chain and both arrive here; the later one
  // replaces the entry.
  ScopedCacheLock hold(service.lock);
  service.cache.insert_or_assign(static_cast<int32_t>(key), std::move(path));
  return true;
}

namespace internal {

bool ModuleFilePath(ModuleFileFill fill, FilePath& out) {
  wchar_t buffer[MAX_PATH];
  const uint32_t length = fill(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  out = FilePath(AsUtf16View(buffer, length));
  return true;
}

// Relaxed order is enough because the count is not used to publish other data.
int64_t PathProviderWalksForTesting() {
  return provider_walks.load(std::memory_order_relaxed);
}

}  // namespace internal

}  // namespace base
