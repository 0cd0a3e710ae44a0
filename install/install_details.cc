/*
 * Works out which installation a browser path belongs to and packs the answer into a payload of
 * raw pointers. MakePrimaryInstallDetails takes the suffix from the path, matches it to a mode,
 * reads the channel value from the registry, lets SelectChannel decide, and then points the
 * payload at strings that the InstallDetails object owns. SetProcessInstallDetails keeps one such
 * object for the process; InstallRegistryPath depends on it, so it has to be set first.
 */
#include "install/install_details.h"

#include "base/immediate_crash.h"
#include "base/text/compare.h"
#include "install/install_constants.h"
#include "install/native_registry.h"

namespace install {
namespace {

// Never destroyed: the details live until the process ends.
InstallDetails* g_process_install_details = nullptr;

}  // namespace

InstallDetails::InstallDetails()
    : payload_storage_{.size = sizeof(InstallDetailsPayload),
                       .product_version = ProductVersion,
                       .mode = nullptr,
                       .channel = nullptr,
                       .channel_length = 0,
                       .channel_origin = 0,
                       .channel_override = nullptr,
                       .selection_text_1 = nullptr,
                       .selection_text_2 = nullptr,
                       .system_level = false,
                       .channel_flag = false},
      payload_(&payload_storage_) {}

InstallDetails::~InstallDetails() = default;

std::u16string InstallSuffixFromPath(std::u16string_view path) {
  const std::u16string_view marker(ApplicationMarker, ApplicationMarkerLength);
  const std::u16string_view product(ProductRegistryName,
                                    ProductRegistryNameLength);
  const size_t n = path.size();
  // The product name and the marker take 12 units each, so anything under 24 cannot match. This
  // also keeps the subtraction below from wrapping.
  if (n < product.size() + marker.size()) return {};

  // Only the last "\Application" counts; an earlier one is never tried.
  size_t marker_start = n - marker.size() + 1;
  // Starts one past the last possible position because the body steps down first.
  // "OrvexBrowserX\Application" has 25 units, so the start is 14 and the first comparison, at 13,
  // matches.
  do {
    --marker_start;
    if (base::EqualTexts(path.substr(marker_start, marker.size()), marker,
                         base::CaseMode::kAsciiInsensitive)) {
      break;
    }
    if (marker_start == 0) return {};
  } while (true);

  const size_t marker_end = marker_start + marker.size();
  // The marker must end its component: "\Application2" matches the text but is followed by "2", so
  // the path yields no suffix.
  if (marker_end != n && path[marker_end] != u'\\') return {};

  const size_t separator = path.substr(0, marker_start).rfind(u'\\');
  const size_t component_start =
      separator == std::u16string_view::npos ? 0 : separator + 1;
  // A component shorter than the product name would reach the marker's
  // backslash, which no letter of the name matches.
  if (!base::EqualTexts(path.substr(component_start, product.size()), product,
                        base::CaseMode::kAsciiInsensitive)) {
    return {};
  }
  const size_t suffix_start = component_start + product.size();
  if (suffix_start > marker_start) return {};
  return std::u16string(path.substr(suffix_start, marker_start - suffix_start));
}

std::unique_ptr<InstallDetails> MakePrimaryInstallDetails(
    const base::FilePath& browser_path) {
  return MakePrimaryInstallDetails(browser_path, ProcessNativeRegistry());
}

std::unique_ptr<InstallDetails> MakePrimaryInstallDetails(
    const base::FilePath& browser_path, NativeRegistry& registry) {
  auto details = std::make_unique<InstallDetails>();
  InstallDetailsPayload& payload = *details->payload_;

  const std::u16string suffix = InstallSuffixFromPath(browser_path.value());
  // Row 0 is the fallback, so `mode` is set even when the suffix is in no row, as with " Beta".
  payload.mode = &InstallModeTable[0];
  for (const InstallMode& mode : InstallModeTable) {
    if (base::EqualTexts(suffix, mode.install_suffix,
                         base::CaseMode::kAsciiInsensitive)) {
      payload.mode = &mode;
      break;
    }
  }
  payload.system_level = false;

  std::u16string channel_text;
  std::optional<std::u16string_view> channel_value;
  if (registry.ReadStringValue(RootUser, kKeyWow64_32Key, ProductRegistryPath(),
                               ChannelValueName, channel_text)) {
    // A view into `channel_text`, which therefore has to outlive the SelectChannel call. A failed
    // read leaves the optional empty, which keeps it distinct from an empty value.
    channel_value = channel_text;
  }
  ChannelSelection selection =
      SelectChannel(*payload.mode, false, channel_value,
                    details->selection_text_1_, details->selection_text_2_);

  // The name moves into the object before its pointer is taken; a pointer into `selection` would
  // dangle on return. The same holds for the selection texts, which SelectChannel receives by
  // reference and may change until it returns. Changing any of these strings later would require
  // setting the payload pointers again.
  details->channel_ = std::move(selection.channel_name);
  payload.channel = details->channel_.c_str();
  payload.channel_length = details->channel_.size();
  payload.channel_origin = selection.origin;
  payload.channel_flag = selection.flag;
  payload.selection_text_1 = details->selection_text_1_.c_str();
  payload.selection_text_2 = details->selection_text_2_.c_str();
  return details;
}

void SetProcessInstallDetails(std::unique_ptr<InstallDetails> details) {
  // Deletion goes through the virtual destructor, so derived details are destroyed fully. Pointers
  // obtained earlier from ProcessInstallDetails are invalid afterwards. Passing null just clears
  // the slot.
  delete g_process_install_details;
  g_process_install_details = details.release();
}

const InstallDetails* ProcessInstallDetails() {
  return g_process_install_details;
}

std::u16string& AppendInstallSubKey(const InstallMode& mode,
                                    bool include_suffix, std::u16string& key) {
  const std::u16string_view company(CompanyRegistryName);
  // The backslash is added only along with a company, so an empty one does not produce a doubled
  // separator.
  if (!company.empty()) {
    key.append(company);
    key.push_back(u'\\');
  }
  key.append(ProductRegistryName, ProductRegistryNameLength);
  if (include_suffix) key.append(mode.install_suffix);
  return key;
}

std::u16string InstallRegistryPath() {
  const InstallDetails* details = ProcessInstallDetails();
  CHECK(details);
  std::u16string path(RegistryKeyPrefix, RegistryKeyPrefixLength);
  // AppendInstallSubKey returns a reference to `path`; returning by value copies the text before
  // the local string is destroyed.
  return AppendInstallSubKey(details->mode(), true, path);
}

// Needs no process-wide details, which lets MakePrimaryInstallDetails call it while those are
// still being built.
std::u16string ProductRegistryPath() {
  std::u16string path(RegistryKeyPrefix, RegistryKeyPrefixLength);
  path.append(ProductRegistryName, ProductRegistryNameLength);
  return path;
}

ChannelSelection SelectChannel(const InstallMode& mode, bool system_level,
                               std::optional<std::u16string_view> channel_value,
                               std::u16string& selection_text_1,
                               std::u16string& selection_text_2) {
  // This product ships on one channel only, whatever the registry says.
  return ChannelSelection{};
}

}  // namespace install
