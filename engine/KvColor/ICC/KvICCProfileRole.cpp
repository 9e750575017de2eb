/*
 * Guards that throw a KvError before a conversion uses an unsuitable profile, and return silently
 * when they find nothing to object to. One group judges the kind of profile or transform, by
 * device class or by source and destination type; the other reads the tag data itself.
 * KvRefuseUnusableTags drives the second group: it sends the profile's tags one by one to
 * KvRefuseUnusableTag, which picks the check by the tag's C++ type, then decodes the three
 * colorants and hands them to KvRefuseUnusableColorants. Code 36 means the wrong kind of profile,
 * code 10 unusable data or a link between other device types. The functions share no state, so a
 * caller may use one of them alone.
 */
#include "KvColor/ICC/KvICCProfileRole.h"

#include <cmath>
#include <string>

#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

void KvRefuseDeviceLinkForColours(const KvICCProfileBasic& profile, const char* role)
{
    // In a device link the header's PCS field holds the output device space, which is why the
    // message can print GetPCS() as device values.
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
    // Throws for a link, so the class tests below only have to tell the remaining classes apart.
    KvRefuseDeviceLinkForColours(profile, role);
    const unsigned long kind = profile.GetDeviceClass();
    // The name doubles as the verdict: null means the class is accepted. An abstract profile is
    // refused even with namedMeant set, since that flag only lifts the 'nmcl' case.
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
    // Kept apart from the type match because it also selects the error code. With 'RGB ' wanted as
    // source, a CMYK to CMYK transform is still a link and gives 10, while CMYK to Lab is none and
    // gives 36.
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

namespace
{
// The role's prefix ("\"SrcProfile\": a.icc: "), empty without a role.
std::string RolePrefix(const char* role)
{
    return role != nullptr && *role != '\0' ? std::string(role) + ": " : std::string();
}

// Takes the caller's line so that the error points at the check that failed rather than at this
// helper. Being noreturn, it lets the checks go on without an else branch.
[[noreturn]] void Unusable(const char* role, const std::string& what, int line)
{
    throw KvError(10, (RolePrefix(role) + what).c_str(), "KvICCProfile", line);
}

void RefuseUnusableLut(KvICCLutTag& tag, const char* role)
{
    const bool lut8 = tag.GetType() == 'mft1';
    // Other table types pass here, because the header offsets read below hold only for 'mft1' and
    // 'mft2'.
    if (!lut8 && tag.GetType() != 'mft2') return;
    unsigned long size = 0;
    const unsigned char* data = tag.GetData(size, KvGetEndian());
    // The grid count is the third byte of the table's header (after the type's 8 bytes).
    if (data == nullptr || size < 3) return;
    const std::string name = "'" + std::string(KvColorType::GetName(tag.GetSignature()).c_str()) +
                             "': a " + (lut8 ? "lut8" : "lut16");
    const int grid = data[2];
    if (grid < 2)
        Unusable(role,
                 KvString::printf("%s with %s (clutPoints %d): a lut8 or lut16 table needs a "
                                  "grid of at least 2 points per input; curves alone are an "
                                  "'mAB '/'mBA ' table without a CLUT",
                                  name.c_str(), grid == 0 ? "no grid points" : "a grid of 1 point",
                                  grid)
                     .c_str(),
                 __LINE__);
    // A lut8 has tables of a fixed 256 entries and stores no counts. A lut16 stores them behind 4
    // bytes of channel and grid data and 36 bytes of matrix, so at offsets 40 and 42, and 44 bytes
    // are needed to read both.
    if (lut8 || size < 44) return;
    // A table of fewer than 2 entries has no segment to read a value on. (Read from the
    // data as they lie: the tag's own readers would take a copy of a shared element.)
    const int entries[2] = {KvICCGet16(data + 40), KvICCGet16(data + 42)};
    // Input is tested before output, so when both counts are too small the message names the input
    // tables.
    for (int k = 0; k < 2; ++k)
        if (entries[k] < 2)
            Unusable(role,
                     KvString::printf("%s with %s tables of %d %s: a table needs at least 2 "
                                      "entries",
                                      name.c_str(), k == 0 ? "input" : "output", entries[k],
                                      entries[k] == 1 ? "entry" : "entries")
                         .c_str(),
                     __LINE__);
}
} // namespace

void KvRefuseUnusableTag(KvICCTag& tag, const char* role)
{
    // Each table branch returns, so the curve check at the end sees only tags that are neither
    // kind of table.
    if (auto* lut = dynamic_cast<KvICCLutTag*>(&tag))
    {
        RefuseUnusableLut(*lut, role);
        return;
    }
    if (auto* lut4 = dynamic_cast<KvICC4LutTag*>(&tag))
    {
        try
        {
            lut4->CheckUsable();
        }
        catch (const KvError& e)
        {
            // Other faults of the data (31) are left to the first reader.
            if (e.GetErr() != 10) return;
            // Without a role there is nothing to prepend, so the original error travels on
            // unchanged. With one, a new error of the same code carries the prefix and the old
            // message.
            if (RolePrefix(role).empty()) throw;
            Unusable(role, e.GetMessage() != nullptr ? e.GetMessage() : "", __LINE__);
        }
        return;
    }
    // An empty string means no fault was found, and the tag passes.
    const KvString fault = KvICCCurveFault(tag);
    if (!fault.isEmpty())
        Unusable(role,
                 "'" + std::string(KvColorType::GetName(tag.GetSignature()).c_str()) +
                     "': " + fault.c_str(),
                 __LINE__);
}

void KvRefuseUnusableColorants(const KvVector& red, const KvVector& green, const KvVector& blue,
                               const char* role)
{
    const KvVector* c[3] = {&red, &green, &blue};
    static const char* const kNames[3] = {"'rXYZ'", "'gXYZ'", "'bXYZ'"};
    double m[3][3]; // m[colorant][X, Y, Z]
    bool zero = true;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
        {
            // A vector with fewer than three components is filled up with zeros instead of being
            // read past its end.
            m[k][i] = i < c[k]->GetDim() ? (*c[k])[i] : 0.0;
            zero = zero && m[k][i] == 0.0;
        }
    const auto xyz = [&](int k)
    { return KvString::printf("(%.4g, %.4g, %.4g)", m[k][0], m[k][1], m[k][2]); };
    if (zero)
        Unusable(role,
                 "the colorants 'rXYZ', 'gXYZ', 'bXYZ' are all zero: a matrix of zeros converts "
                 "no colour",
                 __LINE__);
    // Written as a negated comparison so that a NaN sum is refused too. A colorant of (-2, 5, 90)
    // sums to 93 and passes despite its negative X.
    for (int k = 0; k < 3; ++k)
        if (!(m[k][0] + m[k][1] + m[k][2] > 0.0))
            Unusable(role,
                     KvString::printf("the colorant %s %s holds no colour: X + Y + Z is not "
                                      "above 0",
                                      kNames[k], xyz(k).c_str())
                         .c_str(),
                     __LINE__);
    // The sums tested above do not settle this: colorants with Y of -5, 2 and 1 can each have a
    // positive sum, yet their white has Y -2 and is refused.
    const double white = m[0][1] + m[1][1] + m[2][1];
    if (!(white > 0.0))
        Unusable(role,
                 KvString::printf("the colorants 'rXYZ', 'gXYZ', 'bXYZ' give a white (their sum) "
                                  "of Y %.4g: the white's Y must be above 0",
                                  white)
                     .c_str(),
                 __LINE__);
    // Singular against the colorants' own size (the product of their lengths bounds the
    // determinant), so the test does not depend on the scale.
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Each length is above 0 here, as a colorant of zeros has already been refused. For (2, 0, 0),
    // (0, 3, 0), (0, 0, 4) the determinant and the bound are both 24, a ratio of 1; with (2, 3, 0)
    // as the third the determinant is 0 and the matrix is refused. Scaling all colorants by 100
    // multiplies both figures by a million and leaves the ratio alone.
    double bound = 1.0;
    for (int k = 0; k < 3; ++k)
        bound *= std::sqrt(m[k][0] * m[k][0] + m[k][1] * m[k][1] + m[k][2] * m[k][2]);
    if (!(std::fabs(det) > 1e-9 * bound))
        Unusable(role,
                 KvString::printf("the colorants 'rXYZ' %s, 'gXYZ' %s, 'bXYZ' %s make a matrix "
                                  "that is not invertible: one colorant is a mix of the others",
                                  xyz(0).c_str(), xyz(1).c_str(), xyz(2).c_str())
                     .c_str(),
                 __LINE__);
}

void KvRefuseUnusableTags(const KvICCProfileBasic& profile, const char* role)
{
    // The single tags come first, so a bad table or curve is reported before a bad matrix. Empty
    // slots are skipped.
    for (int i = 0; i < profile.GetTagCount(); ++i)
        if (KvICCTag* tag = profile.GetIndexedTag(i)) KvRefuseUnusableTag(*tag, role);
    KvICCXYZTag* colorants[3] = {};
    const icTagSignature sigs[3] = {static_cast<icTagSignature>('rXYZ'),
                                    static_cast<icTagSignature>('gXYZ'),
                                    static_cast<icTagSignature>('bXYZ')};
    for (int k = 0; k < 3; ++k)
    {
        // One colorant that is absent or not an XYZ tag ends the check without an error: there is
        // no full matrix to judge, as in a profile built on tables alone.
        colorants[k] = dynamic_cast<KvICCXYZTag*>(profile.GetTag(sigs[k], true));
        if (colorants[k] == nullptr) return;
    }
    // On the engine's scale, as the transform reads them, from the data as they lie.
    KvVector rgb[3];
    for (int k = 0; k < 3; ++k)
    {
        unsigned long size = 0;
        const unsigned char* p = colorants[k]->GetData(size, KvGetEndian());
        // A colorant too short to read is the reader's fault to report (31).
        if (p == nullptr || size < 12) return;
        // The 12 bytes are three signed 16.16 fixed-point numbers, where 65536 stands for 1.0. The
        // cast to int keeps the sign: 0x00008000 becomes 50.0 on the 0..100 scale and 0xFFFF8000
        // becomes -50.0, where an unsigned reading would give a huge positive value.
        rgb[k] = KvVector(3, 'XYZ ');
        for (int i = 0; i < 3; ++i)
            rgb[k][i] = 100.0 * static_cast<int>(KvICCGet32(p + 4 * i)) / 65536.0;
    }
    KvRefuseUnusableColorants(rgb[0], rgb[1], rgb[2], role);
}
