#ifndef INSTALL_INSTALL_DETAILS_H_
#define INSTALL_INSTALL_DETAILS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_path.h"
#include "install/install_modes.h"

namespace install {

class NativeRegistry;

// The fixed-layout description of an install that other components read by
// offset. Text pointers point into strings of the owning InstallDetails.
struct InstallDetailsPayload {
  uint64_t size;
  const char* product_version;
  const InstallMode* mode;
  const char16_t* channel;
  uint64_t channel_length;
  int32_t channel_origin;
  const char16_t* channel_override;
  // The two further texts that SelectChannel may fill beside the channel
  // (this product leaves both empty); they point at strings of the owner.
  const char16_t* selection_text_1;
  const char16_t* selection_text_2;
  bool system_level;
  // The flag that SelectChannel returns with the channel (false here).
  bool channel_flag;
};

// The browser installation that the process works with: its install mode,
// version, channel and level. The payload's texts live in this object, so it
// is neither copied nor moved.
class InstallDetails {
 public:
  // A payload of the record's size and the product version, every other
  // field zero, null or false, and empty strings.
  InstallDetails();
  InstallDetails(const InstallDetails&) = delete;
  InstallDetails& operator=(const InstallDetails&) = delete;
  virtual ~InstallDetails();

  // The record; always reached through the stored pointer.
  const InstallDetailsPayload* payload() const { return payload_; }
  const InstallMode& mode() const { return *payload_->mode; }
  std::u16string_view channel() const {
    return std::u16string_view(payload_->channel, payload_->channel_length);
  }
  int32_t channel_origin() const { return payload_->channel_origin; }
  bool channel_flag() const { return payload_->channel_flag; }
  bool system_level() const { return payload_->system_level; }
  const char* product_version() const { return payload_->product_version; }
  std::u16string_view install_suffix() const { return mode().install_suffix; }

 private:
  friend std::unique_ptr<InstallDetails> MakePrimaryInstallDetails(
      const base::FilePath& browser_path, NativeRegistry& registry);

  InstallDetailsPayload payload_storage_;
  InstallDetailsPayload* payload_;
  std::u16string channel_;
  std::u16string channel_override_;
  std::u16string selection_text_1_;
  std::u16string selection_text_2_;
};

// What SelectChannel decides: the channel's name, where it came from, and a
// flag.
struct ChannelSelection {
  std::u16string channel_name;
  int32_t origin = 0;
  bool flag = false;
};

// Returns the install suffix in `path`: the rest of the component named after
// the product that directly precedes the last "\Application" component, or an
// empty text when the path has no such shape. Case is ignored for ASCII
// letters.
std::u16string InstallSuffixFromPath(std::u16string_view path);

// Returns new details for the browser at `browser_path`, reading the channel
// through `registry` (the process-wide reader when none is given). Never
// fails.
std::unique_ptr<InstallDetails> MakePrimaryInstallDetails(
    const base::FilePath& browser_path);
std::unique_ptr<InstallDetails> MakePrimaryInstallDetails(
    const base::FilePath& browser_path, NativeRegistry& registry);

// Makes `details` the process-wide details, destroying the previous ones.
void SetProcessInstallDetails(std::unique_ptr<InstallDetails> details);
// Returns the process-wide details, or null before they were set.
const InstallDetails* ProcessInstallDetails();

// Returns `key` extended by the company (with a backslash, when there is
// one), the product name and, when `include_suffix`, the mode's suffix.
std::u16string& AppendInstallSubKey(const InstallMode& mode,
                                    bool include_suffix, std::u16string& key);
// Returns the registry key path of the process-wide install ("Software\" and
// its sub-key with suffix). The process-wide details must be set.
std::u16string InstallRegistryPath();
// Returns the registry key path of the product, without company or suffix.
std::u16string ProductRegistryPath();

// Returns the channel for `mode` given the registry's channel value, filling
// the two further texts. This product has a single, unnamed channel.
ChannelSelection SelectChannel(const InstallMode& mode, bool system_level,
                               std::optional<std::u16string_view> channel_value,
                               std::u16string& selection_text_1,
                               std::u16string& selection_text_2);

}  // namespace install

#endif  // INSTALL_INSTALL_DETAILS_H_
