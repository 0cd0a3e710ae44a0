// What the built programs carry: icons, version, manifest, exports and
// subsystem, read back from the files; and that the proxy, started from the
// install layout, runs with its manifest in force.

#include "base/windows_support.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "tests/debuggee_win.h"
#include "tests/e2e_support_win.h"

namespace e2e {
namespace {

// A module loaded as data, for its resources.
class ResourceModule {
 public:
  // Loading as a data file maps the program without running its code or resolving its imports. A
  // failed load leaves a null handle, which the resource functions take to mean the running
  // program itself, so callers check get() before relying on Find or Count.
  explicit ResourceModule(const std::wstring& path)
      : module_(
            LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  ~ResourceModule() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

  // Returns the bytes of resource `id` of `type`, or nothing.
  std::optional<std::string_view> Find(const wchar_t* type, WORD id) const {
    // The returned view points straight into the mapped module, with no copy made, so it must not
    // outlive this ResourceModule.
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (!found) return std::nullopt;
    HGLOBAL loaded = LoadResource(module_, found);
    return std::string_view(static_cast<const char*>(LockResource(loaded)),
                            SizeofResource(module_, found));
  }

  // Returns how many resources of `type` there are.
  int Count(const wchar_t* type) const {
    int count = 0;
    // The result is ignored on purpose: for a type the module does not have, the enumeration fails
    // without a callback and the count stays 0, which is what the tests for absent resources
    // compare with.
    EnumResourceNamesW(module_, type, &CountOne,
                       reinterpret_cast<LONG_PTR>(&count));
    return count;
  }

 private:
  // The enumeration goes on only while this returns TRUE; FALSE would end it after the first
  // resource.
  static BOOL CALLBACK CountOne(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
  }

  HMODULE module_;
};

// Copies the bytes because the fields read here need not be aligned. The range is not checked, so
// the caller has to know that `at` plus the field size lies within `bytes`.
uint16_t Word(std::string_view bytes, size_t at) {
  uint16_t value;
  std::memcpy(&value, bytes.data() + at, 2);
  return value;
}
uint32_t Dword(std::string_view bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}
// PNG stores its numbers with the highest byte first, unlike the Windows structures read by Dword.
// The bytes are taken as unsigned so that values from 0x80 up are not sign-extended: 00 00 01 00
// gives 256.
uint32_t BigEndianDword(std::string_view bytes, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Walks the icon group's directory and checks each entry against the image it refers to,
// collecting size and format for one comparison at the end.
TEST(ProgramResourcesTest, LauncherIconGroupHasNineImages) {
  ResourceModule launcher(LauncherExecutable());
  ASSERT_TRUE(launcher.get());
  EXPECT_EQ(launcher.Count(RT_GROUP_ICON), 1);
  const std::optional<std::string_view> group = launcher.Find(RT_GROUP_ICON, 1);
  ASSERT_TRUE(group);
  ASSERT_GE(group->size(), 6u);
  EXPECT_EQ(Word(*group, 2), 1);  // Icons, not cursors.
  const uint16_t count = Word(*group, 4);
  // A 6-byte header is followed by 14 bytes for each image, so nine images make 6 + 126 = 132
  // bytes. The exact match also keeps the entry reads in the loop within the group.
  ASSERT_EQ(group->size(), 6u + 14u * count);
  // Equal counts mean that no icon image is stored outside this one group.
  EXPECT_EQ(launcher.Count(RT_ICON), count);

  std::map<int, std::string> formats;
  for (uint16_t i = 0; i < count; ++i) {
    // Within an entry, width and height are single bytes at 0 and 1, bits per pixel are at 6, the
    // image's byte size at 8 and its RT_ICON id at 12.
    const size_t entry = 6 + 14 * i;
    const int width = static_cast<unsigned char>((*group)[entry]);
    const int height = static_cast<unsigned char>((*group)[entry + 1]);
    // One byte cannot hold 256, so the format writes that size as 0.
    const int size = width == 0 ? 256 : width;
    SCOPED_TRACE(size);
    EXPECT_EQ(width, height);
    EXPECT_EQ(Word(*group, entry + 6), 32);  // Bits per pixel.
    const std::optional<std::string_view> image =
        launcher.Find(RT_ICON, Word(*group, entry + 12));
    ASSERT_TRUE(image);
    EXPECT_EQ(Dword(*group, entry + 8), image->size());
    if (image->substr(0, 8) == "\x89PNG\r\n\x1a\n") {
      // 33 bytes cover the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13,
      // checksum 4. This puts the width at 16, the height at 20 and the two format bytes at 24 and
      // 25.
      ASSERT_GE(image->size(), 33u);
      EXPECT_EQ(image->substr(12, 4), "IHDR");
      EXPECT_EQ(BigEndianDword(*image, 16), static_cast<uint32_t>(size));
      EXPECT_EQ(BigEndianDword(*image, 20), static_cast<uint32_t>(size));
      EXPECT_EQ((*image)[24], 8);  // Bits per channel.
      EXPECT_EQ((*image)[25], 6);  // Red, green, blue and alpha.
      formats[size] = "png";
      continue;
    }
    // A bitmap: header, size x size BGRA pixels, then the 1-bit mask.
    ASSERT_GE(image->size(), 40u);
    EXPECT_EQ(Dword(*image, 0), 40u);
    EXPECT_EQ(static_cast<int>(Dword(*image, 4)), size);
    // The header's height counts the colour rows and the mask rows together, so a 48-pixel icon
    // states 96.
    EXPECT_EQ(static_cast<int>(Dword(*image, 8)), 2 * size);
    EXPECT_EQ(Word(*image, 14), 32);
    EXPECT_EQ(Dword(*image, 16), 0u);  // Uncompressed.
    const size_t pixels = static_cast<size_t>(size) * size;
    // Each mask row is padded to a multiple of 32 bits. For size 40 that is (40 + 31) / 32 = 2
    // units or 8 bytes a row, 320 bytes in all, and the whole image takes 40 + 6400 + 320 = 6760
    // bytes.
    const size_t mask = ((size + 31) / 32) * 4 * static_cast<size_t>(size);
    ASSERT_EQ(image->size(), 40 + pixels * 4 + mask);
    // The alpha channel is used: clear corners, an opaque middle.
    std::set<int> alphas;
    for (size_t p = 0; p < pixels; ++p) {
      // Alpha is the fourth byte of a pixel. Without the unsigned cast, an opaque pixel could
      // enter the set as -1 instead of 255.
      alphas.insert(static_cast<unsigned char>((*image)[40 + 4 * p + 3]));
    }
    EXPECT_TRUE(alphas.contains(0) && alphas.contains(255));
    formats[size] = "bitmap";
  }
  const std::map<int, std::string> expected = {
      {16, "bitmap"}, {20, "bitmap"}, {24, "bitmap"},
      {32, "bitmap"}, {40, "bitmap"}, {48, "bitmap"},
      {64, "bitmap"}, {96, "bitmap"}, {256, "png"}};
  // Comparing the whole map reports a missing size, an unexpected size and a wrong format alike.
  EXPECT_EQ(formats, expected);
}

TEST(ProgramResourcesTest, OnlyTheProxyHasAManifestAndOnlyTheLauncherIcons) {
  ResourceModule launcher(LauncherExecutable());
  ResourceModule proxy(ProxyExecutable());
  // Both handles must be valid first, since a count of 0 below says something about these programs
  // only when they were really loaded.
  ASSERT_TRUE(launcher.get() && proxy.get());
  EXPECT_EQ(launcher.Count(RT_MANIFEST), 0);
  EXPECT_EQ(proxy.Count(RT_MANIFEST), 1);
  EXPECT_TRUE(proxy.Find(RT_MANIFEST, 1));
  EXPECT_EQ(proxy.Count(RT_GROUP_ICON), 0);
  EXPECT_EQ(proxy.Count(RT_ICON), 0);
}

// Returns a string of the version resource, or nothing.
std::optional<std::wstring> VersionText(const std::vector<char>& info,
                                        const wchar_t* name) {
  wchar_t* text = nullptr;
  UINT length = 0;
  // Strings are looked up under this one language and code page key; a text stored only under
  // another key counts as absent.
  const std::wstring path =
      std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(info.data(), path.c_str(),
                      reinterpret_cast<void**>(&text), &length)) {
    return std::nullopt;
  }
  return std::wstring(text, length && !text[length - 1] ? length - 1 : length);
}

TEST(ProgramResourcesTest, BothCarryVersion2510NamingTheProduct) {
  struct Case {
    std::wstring path;
    const wchar_t* file_name;
  } const cases[] = {{LauncherExecutable(), L"orvex_pwa_launcher.exe"},
                     {ProxyExecutable(), L"orvex_proxy.exe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << ToUtf16(c.file_name).size());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(c.path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(c.path.c_str(), 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\",
                               reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, ORVEX_PRODUCT_VERSION_MS);
    EXPECT_EQ(fixed->dwFileVersionLS, ORVEX_PRODUCT_VERSION_LS);
    EXPECT_EQ(fixed->dwProductVersionMS, ORVEX_PRODUCT_VERSION_MS);
    EXPECT_EQ(fixed->dwProductVersionLS, ORVEX_PRODUCT_VERSION_LS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(VersionText(info, L"ProductName"), L"OrvexBrowser");
    // The makers, as LICENSE names them.
    EXPECT_EQ(VersionText(info, L"CompanyName"), L"The Orvex Browser Authors");
    EXPECT_EQ(VersionText(info, L"LegalCopyright"),
              L"Copyright 2027 The Orvex Browser Authors. BSD 3-Clause "
              L"licence.");
    EXPECT_EQ(VersionText(info, L"FileVersion"), L"" ORVEX_PRODUCT_VERSION);
    EXPECT_EQ(VersionText(info, L"ProductVersion"), L"" ORVEX_PRODUCT_VERSION);
    EXPECT_EQ(VersionText(info, L"OriginalFilename"), c.file_name);
    const std::optional<std::wstring> description =
        VersionText(info, L"FileDescription");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->rfind(L"OrvexBrowser ", 0), 0u);
  }
}

// The parts of a PE file that the tests look at.
struct PortableExecutable {
  uint16_t subsystem = 0;
  std::set<std::string> exports;
};

// Parses the file's raw bytes instead of loading it. Returns nothing when the file cannot be read,
// lacks the PE signature, or has an export address that no section's file data covers. A program
// without exports is still a valid result, with an empty set.
std::optional<PortableExecutable> ReadPortableExecutable(
    const std::wstring& path) {
  const std::optional<std::string> file = ReadBytes(path);
  if (!file || file->size() < 0x40) return std::nullopt;
  const std::string_view bytes = *file;
  // The 0x40-byte DOS header ends with this field, the file offset of the PE header.
  const uint32_t nt = Dword(bytes, 0x3C);
  // 24 bytes are the 4-byte signature and the 20-byte file header. The explicit length 4 keeps the
  // two zero bytes in the comparison; a plain literal would stop after "PE".
  if (bytes.size() < nt + 24 ||
      bytes.substr(nt, 4) != std::string_view("PE\0\0", 4)) {
    return std::nullopt;
  }
  const uint16_t sections = Word(bytes, nt + 6);
  const uint16_t optional_size = Word(bytes, nt + 20);
  const size_t optional = nt + 24;
  const bool pe32_plus = Word(bytes, optional) == 0x20B;
  PortableExecutable result;
  // The subsystem is at 68 in both formats, because the wider image base of PE32+ takes the place
  // of a field that only PE32 has. The directories do move: four 8-byte stack and heap sizes push
  // them 16 bytes further.
  result.subsystem = Word(bytes, optional + 68);
  const size_t directories = optional + (pe32_plus ? 112 : 96);
  const uint32_t export_rva = Dword(bytes, directories);
  // The section table starts where the optional header ends by its own stated size, not at a fixed
  // distance.
  const size_t section_table = optional + optional_size;
  // Turns an address in the loaded image into an offset in the file. With a section at address
  // 0x2000 whose data starts at file offset 0x1800, address 0x2010 becomes 0x1810. Addresses
  // beyond a section's raw data exist only in memory and give nothing.
  auto file_offset = [&](uint32_t rva) -> std::optional<size_t> {
    for (uint16_t i = 0; i < sections; ++i) {
      const size_t section = section_table + 40 * i;
      const uint32_t virtual_address = Dword(bytes, section + 12);
      const uint32_t raw_size = Dword(bytes, section + 16);
      if (rva >= virtual_address && rva < virtual_address + raw_size) {
        return rva - virtual_address + Dword(bytes, section + 20);
      }
    }
    return std::nullopt;
  };
  if (export_rva == 0) return result;
  const std::optional<size_t> export_directory = file_offset(export_rva);
  if (!export_directory) return std::nullopt;
  const uint32_t name_count = Dword(bytes, *export_directory + 24);
  const std::optional<size_t> names =
      file_offset(Dword(bytes, *export_directory + 32));
  if (!names) return std::nullopt;
  for (uint32_t i = 0; i < name_count; ++i) {
    // The table holds addresses of names, not the names themselves, so each entry needs its own
    // translation. The string then ends at its terminator.
    const std::optional<size_t> name =
        file_offset(Dword(bytes, *names + 4 * i));
    if (!name) return std::nullopt;
    result.exports.insert(std::string(bytes.data() + *name));
  }
  return result;
}

TEST(ProgramResourcesTest, BothAreWindowlessAndExportTheHandleVerifier) {
  for (const std::wstring& path : {LauncherExecutable(), ProxyExecutable()}) {
    const std::optional<PortableExecutable> image =
        ReadPortableExecutable(path);
    ASSERT_TRUE(image);
    // With this subsystem the system opens no console window when the program starts.
    EXPECT_EQ(image->subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(image->exports.count("GetHandleVerifier"), 1u);
  }
}

// Returns the attributes of every `element` in `xml`, in order.
std::vector<std::map<std::string, std::string>> Elements(
    std::string_view xml, std::string_view element) {
  // A plain text scan, not an XML parser: it expects double-quoted values without '>' inside, and
  // `element` also matches longer names that begin with it. Closing tags do not match, because a
  // slash follows their '<'.
  std::vector<std::map<std::string, std::string>> found;
  const std::string open = "<" + std::string(element);
  for (size_t at = xml.find(open); at != std::string_view::npos;
       at = xml.find(open, at + 1)) {
    const size_t end = xml.find('>', at);
    std::string_view tag = xml.substr(at + open.size(), end - at - open.size());
    std::map<std::string, std::string> attributes;
    while (true) {
      const size_t equals = tag.find("=\"");
      if (equals == std::string_view::npos) break;
      // The name runs from the last white space before the equals sign. In ` level="asInvoker"
      // uiAccess="false"` the sign is at 6, so the name is at 1 to 5 and the value ends at the
      // quote at 17. Without white space, npos + 1 wraps to 0, the start of the text.
      const size_t name_start = tag.find_last_of(" \t\r\n", equals) + 1;
      const size_t value_end = tag.find('"', equals + 2);
      attributes[std::string(tag.substr(name_start, equals - name_start))] =
          std::string(tag.substr(equals + 2, value_end - equals - 2));
      tag.remove_prefix(value_end + 1);
    }
    // An element without attributes still adds an empty map, so the result's size is the number of
    // elements found.
    found.push_back(attributes);
  }
  return found;
}

TEST(ProgramResourcesTest, ProxyManifestEntries) {
  ResourceModule proxy(ProxyExecutable());
  const std::optional<std::string_view> manifest = proxy.Find(RT_MANIFEST, 1);
  ASSERT_TRUE(manifest);
  using Attributes = std::map<std::string, std::string>;
  EXPECT_EQ(Elements(*manifest, "requestedExecutionLevel"),
            (std::vector<Attributes>{
                {{"level", "asInvoker"}, {"uiAccess", "false"}}}));
  EXPECT_EQ(
      Elements(*manifest, "assemblyIdentity"),
      (std::vector<Attributes>{{{"type", "win32"},
                                {"name", "Microsoft.Windows.Common-Controls"},
                                {"version", "6.0.0.0"},
                                {"processorArchitecture", "*"},
                                {"publicKeyToken", "6595b64144ccf1df"},
                                {"language", "*"}},
                               {{"type", "win32"},
                                {"name", ORVEX_PRODUCT_VERSION},
                                {"version", ORVEX_PRODUCT_VERSION},
                                {"language", "*"}}}));
  EXPECT_EQ(Elements(*manifest, "supportedOS"),
            (std::vector<Attributes>{
                {{"Id", "{e2011457-1546-43c5-a5fe-008deee3d3f0}"}},
                {{"Id", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}},
                {{"Id", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"}},
                {{"Id", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"}},
                {{"Id", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}}}));
  EXPECT_EQ(Elements(*manifest, "maxversiontested"),
            (std::vector<Attributes>{{{"Id", "10.0.18362.0"}}}));
}

// The install layout of the proxy: the program, its assembly folder, and the
// stand-in as "orvex.exe".
struct ProxyLayout {
  explicit ProxyLayout(bool with_assembly) : scratch(L"layout") {
    proxy = scratch.path() + L"\\orvex_proxy.exe";
    EXPECT_TRUE(CopyTo(ProxyExecutable(), proxy));
    EXPECT_TRUE(CopyTo(StandInExecutable(), scratch.path() + L"\\orvex.exe"));
    if (with_assembly) {
      const std::wstring assembly =
          L"\\" ORVEX_PRODUCT_VERSION "\\" ORVEX_PRODUCT_VERSION ".manifest";
      EXPECT_TRUE(CopyTo(DirectoryOf(ProxyExecutable()) + assembly,
                         scratch.path() + assembly));
    }
  }
  ScratchDirectory scratch;
  std::wstring proxy;
};

// How the system resolves the proxy's manifest in the layout, as its loader
// does when the proxy starts: from resource 1, assemblies looked for beside
// the program.
TEST(ProgramResourcesTest, ManifestResolvesInTheInstallLayout) {
  ProxyLayout layout(true);
  ACTCTXW request = {};
  request.cbSize = sizeof(request);
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  request.lpSource = layout.proxy.c_str();
  request.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE context = CreateActCtxW(&request);
  ASSERT_NE(context, INVALID_HANDLE_VALUE) << GetLastError();

  SIZE_T needed = 0;
  std::vector<char> buffer(64 * 1024);
  ASSERT_TRUE(QueryActCtxW(0, context, nullptr,
                           ActivationContextDetailedInformation, buffer.data(),
                           buffer.size(), &needed));
  const auto* details =
      reinterpret_cast<ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(buffer.data());
  // The program itself, then the two dependencies.
  ASSERT_EQ(details->ulAssemblyCount, 3u);
  std::vector<std::wstring> identities;
  for (DWORD index = 1; index <= details->ulAssemblyCount; ++index) {
    std::vector<char> assembly(64 * 1024);
    ASSERT_TRUE(QueryActCtxW(0, context, &index,
                             AssemblyDetailedInformationInActivationContext,
                             assembly.data(), assembly.size(), &needed));
    identities.push_back(
        reinterpret_cast<ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(
            assembly.data())
            ->lpAssemblyEncodedAssemblyIdentity);
  }
  EXPECT_EQ(identities[1].rfind(L"Microsoft.Windows.Common-Controls,", 0), 0u);
  EXPECT_NE(identities[1].find(L"publicKeyToken=\"6595b64144ccf1df\""),
            std::wstring::npos);
  EXPECT_EQ(identities[2].rfind(L"" ORVEX_PRODUCT_VERSION ",", 0), 0u);
  EXPECT_NE(identities[2].find(L"version=\"" ORVEX_PRODUCT_VERSION "\""),
            std::wstring::npos);

  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION run_level = {};
  ASSERT_TRUE(QueryActCtxW(0, context, nullptr,
                           RunlevelInformationInActivationContext, &run_level,
                           sizeof(run_level), &needed));
  EXPECT_EQ(run_level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(run_level.UiAccess, 0u);

  // The system's record with the maximum tested version, which the
  // platform headers lack.
  struct CompatibilityElement {
    GUID id;
    int32_t type;  // 1: a supported system; 3: the maximum tested version.
    uint64_t max_version_tested;
  };
  ASSERT_TRUE(QueryActCtxW(0, context, nullptr,
                           CompatibilityInformationInActivationContext,
                           buffer.data(), buffer.size(), &needed));
  const DWORD count = Dword(std::string_view(buffer.data(), 4), 0);
  const auto* elements =
      reinterpret_cast<const CompatibilityElement*>(buffer.data() + 8);
  std::vector<uint32_t> systems;
  std::vector<uint64_t> tested;
  for (DWORD i = 0; i < count; ++i) {
    if (elements[i].type == 1) systems.push_back(elements[i].id.Data1);
    if (elements[i].type == 3) tested.push_back(elements[i].max_version_tested);
  }
  EXPECT_EQ(systems, (std::vector<uint32_t>{0xe2011457, 0x35138b9a, 0x4a2f28e3,
                                            0x1f676c76, 0x8e0f7a12}));
  EXPECT_EQ(tested, (std::vector<uint64_t>{0x000A000047BA0000}));
  ReleaseActCtx(context);

  // Without the assembly folder the manifest does not resolve.
  ProxyLayout bare(false);
  request.lpSource = bare.proxy.c_str();
  EXPECT_EQ(CreateActCtxW(&request), INVALID_HANDLE_VALUE);
}

// The started proxy, stopped at its entry point and asked from outside:
// with the assembly folder it runs as a program that declares Windows 10
// and gets the side-by-side common controls; without it (Wine then drops
// the whole manifest) as one without a manifest.
TEST(ProgramResourcesTest, StartedProxyRunsWithItsManifest) {
  struct Case {
    bool with_assembly;
    // Windows reports version 6.2 through GetVersionExW to programs that do not declare support
    // for a later system, hence 6 in the case without a manifest.
    DWORD major_version;
    bool side_by_side_controls;
  } const cases[] = {{true, 10, true}, {false, 6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with_assembly ? "with the assembly" : "without it");
    ProxyLayout layout(c.with_assembly);
    Debuggee proxy;
    Start start;
    start.program = layout.proxy;
    start.command_text = L"\"" + layout.proxy + L"\"";
    ASSERT_TRUE(proxy.Launch(start));
    // At the entry point the loader has finished, so the manifest is already in force or dropped,
    // while none of the program's own startup has run.
    ASSERT_TRUE(proxy.RunToEntry());

    OSVERSIONINFOW version = {};
    // GetVersionExW fails unless this size is set beforehand. The structure travels as raw bytes
    // in `argument` and is copied back out of it after the call.
    version.dwOSVersionInfoSize = sizeof(version);
    std::string argument(reinterpret_cast<const char*>(&version),
                         sizeof(version));
    ASSERT_EQ(proxy.Call(L"kernel32.dll", "GetVersionExW", argument),
              std::optional<DWORD>(TRUE));
    std::memcpy(&version, argument.data(), sizeof(version));
    EXPECT_EQ(version.dwMajorVersion, c.major_version);

    const std::wstring library = L"comctl32.dll";
    // The terminator has to go along, because LoadLibraryW reads up to it: 12 characters and the
    // zero make 26 bytes.
    argument.assign(reinterpret_cast<const char*>(library.c_str()),
                    (library.size() + 1) * sizeof(wchar_t));
    const std::optional<DWORD> module =
        proxy.Call(L"kernel32.dll", "LoadLibraryW", argument);
    ASSERT_TRUE(module && *module);
    // The library was asked for by bare name, so the path it came from shows whether the manifest
    // redirected the load. It is lowered first because the case of system paths varies.
    std::wstring loaded = proxy.ModuleFileName(L"comctl32.dll");
    for (wchar_t& unit : loaded) unit = towlower(unit);
    EXPECT_EQ(loaded.find(L"\\winsxs\\") != std::wstring::npos &&
                  loaded.find(L"microsoft.windows.common-controls") !=
                      std::wstring::npos,
              c.side_by_side_controls)
        << ToUtf16(loaded).size();

    // Both cases must also finish normally after the calls made inside the process; a missing
    // manifest alone does not make the proxy fail.
    EXPECT_EQ(proxy.RunToExit(), 0u);
  }
}

}  // namespace
}  // namespace e2e
