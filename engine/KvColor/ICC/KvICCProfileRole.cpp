#include "KvColor/ICC/KvICCProfileRole.h"

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"

void KvRefuseDeviceLinkForColours(const KvICCProfileBasic& profile, const char* role)
{
    if (profile.GetDeviceClass() != 'link') return;
    throw KvError(36,
                  KvString::printf("%s: a device link (from '%s' to '%s' device values), where a "
                                   "profile of a device's colours is meant",
                                   role != nullptr ? role : "profile",
                                   KvColorType::GetName(profile.GetDCS()).c_str(),
                                   KvColorType::GetName(profile.GetPCS()).c_str())
                      .c_str(),
                  "KvICCProfile", __LINE__);
}
