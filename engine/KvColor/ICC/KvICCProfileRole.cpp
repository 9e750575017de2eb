#include "KvColor/ICC/KvICCProfileRole.h"

#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvMath/KvTrafo.h"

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

void KvRefuseNoDeviceColours(const KvICCProfileBasic& profile, const char* role, bool namedMeant)
{
    KvRefuseDeviceLinkForColours(profile, role);
    const unsigned long kind = profile.GetDeviceClass();
    const char* name = kind == 'abst'                  ? "an abstract profile"
                       : kind == 'nmcl' && !namedMeant ? "a named-colour profile"
                                                       : nullptr;
    if (name == nullptr) return;
    throw KvError(36,
                  KvString::printf("\"%s\": %s ('%s', from '%s' to '%s'), where a profile of a "
                                   "device's colours is meant",
                                   role != nullptr ? role : "profile", name,
                                   kind == 'abst' ? "abst" : "nmcl",
                                   KvColorType::GetName(profile.GetDCS()).c_str(),
                                   KvColorType::GetName(profile.GetPCS()).c_str())
                      .c_str(),
                  "KvICCProfile", __LINE__);
}

void KvRefuseNoDeviceLink(const KvTrafo& trafo, const char* role, unsigned long from,
                          unsigned long to, const char* meant)
{
    const unsigned long in = trafo.GetSrcType();
    const unsigned long out = trafo.GetDstType(in);
    const bool link = KvColorType::IsDeviceSpace(in) && KvColorType::IsDeviceSpace(out);
    if (link && KvColorType::MatchingColorSpace(in, from) &&
        KvColorType::MatchingColorSpace(out, to))
        return;
    throw KvError(link ? 10 : 36,
                  KvString::printf("\"%s\": a profile from '%s' to '%s' is no device link %s",
                                   role != nullptr ? role : "profile",
                                   KvColorType::GetName(in).c_str(),
                                   KvColorType::GetName(out).c_str(), meant != nullptr ? meant : "")
                      .c_str(),
                  "KvICCProfile", __LINE__);
}

void KvRefuseLutWithoutGrid(KvICCLutTag& tag, const char* role)
{
    const bool lut8 = tag.GetType() == 'mft1';
    if (!lut8 && tag.GetType() != 'mft2') return;
    unsigned long size = 0;
    const unsigned char* data = tag.GetData(size, KvGetEndian());
    // The grid count is the third byte of the table's header (after the type's 8 bytes).
    if (data == nullptr || size < 3) return;
    const int grid = data[2];
    if (grid >= 2) return;
    const bool named = role != nullptr && *role != '\0';
    throw KvError(10,
                  KvString::printf("%s%s'%s': a %s with %s (clutPoints %d): a lut8 or lut16 "
                                   "table needs a grid of at least 2 points per input; curves "
                                   "alone are an 'mAB '/'mBA ' table without a CLUT",
                                   named ? role : "", named ? ": " : "",
                                   KvColorType::GetName(tag.GetSignature()).c_str(),
                                   lut8 ? "lut8" : "lut16",
                                   grid == 0 ? "no grid points" : "a grid of 1 point", grid)
                      .c_str(),
                  "KvICCProfile", __LINE__);
}

void KvRefuseLutWithoutGrid(KvICC4LutTag& tag, const char* role)
{
    try
    {
        // Reading the layout refuses a CLUT of fewer than 2 points per input (10), naming
        // the tag; other faults of the data are left to the first reader.
        tag.GetInDim();
    }
    catch (const KvError& e)
    {
        if (e.GetErr() != 10) return;
        if (role == nullptr || *role == '\0') throw;
        throw KvError(
            10,
            KvString::printf("%s: %s", role, e.GetMessage() != nullptr ? e.GetMessage() : "")
                .c_str(),
            "KvICCProfile", __LINE__);
    }
}

void KvRefuseLutsWithoutGrid(const KvICCProfileBasic& profile, const char* role)
{
    for (int i = 0; i < profile.GetTagCount(); ++i)
    {
        if (auto* lut = dynamic_cast<KvICCLutTag*>(profile.GetIndexedTag(i)))
            KvRefuseLutWithoutGrid(*lut, role);
        else if (auto* lut4 = dynamic_cast<KvICC4LutTag*>(profile.GetIndexedTag(i)))
            KvRefuseLutWithoutGrid(*lut4, role);
    }
}
