// The plans are portable and carry their own copies of the start-up flags;
// this unit ties those copies to the system's values, so that a wrong copy
// fails the Windows build rather than a launch.

#include "base/windows_support.h"

#include "launch/launch_plan.h"

namespace launch {

static_assert(kStartupTitleIsLinkName == STARTF_TITLEISLINKNAME);
static_assert(kStartupTitleIsAppId == STARTF_TITLEISAPPID);

}  // namespace launch
