// Reads arbitrary bytes as the private profiling tags of a profile. The first byte
// picks the tag: 0 'targ' (CGATS text), 1 'DevD', 2 'CxF ' of type 'ZXML' (a zlib
// stream), 3 'Info' (data base text, plain or scrambled), 4 'clrt'; the rest is the
// tag's data. Only a KvError may end a read early; CxF text never exceeds its limit.
// With 'DevD', the data up to a form feed (0x0C) is 'DevD' and the rest 'CIED' (both the
// whole data without one): the two sides read as a pair hold as many patches each.

#include <cstddef>
#include <cstdint>

#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1000000) return 0;
    static const struct
    {
        icTagSignature sig;
        icTagTypeSignature type;
    } kTags[] = {{'targ', 'text'}, {'DevD', 'text'}, {'CxF ', 'ZXML'}, {'Info', 'text'},
                 {'clrt', 'clrt'}};
    const auto& pick = kTags[data[0] % 5];
    KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
    profile->Header().deviceClass = (data[0] & 0x80) ? 'link' : 'prtr';
    profile->Header().colorSpace = 'CMYK';
    profile->Header().pcs = (data[0] & 0x40) ? 'XYZ ' : 'Lab ';
    KvICCTag* tag = KvICCTag::New(pick.type, pick.sig);
    size_t split = size - 1;
    if (pick.sig == 'DevD')
        for (size_t i = 1; i < size && split == size - 1; ++i)
            if (data[i] == 0x0C) split = i - 1;
    const bool two = pick.sig == 'DevD';
    tag->SetData(data + 1, static_cast<unsigned long>(split), kBigEndian);
    profile->AddTag(tag, true);
    if (two)
    {
        const bool cut = split < size - 1;
        KvICCTag* measured = KvICCTag::New('text', 'CIED');
        measured->SetData(cut ? data + 2 + split : data + 1,
                          static_cast<unsigned long>(cut ? size - 2 - split : size - 1),
                          kBigEndian);
        profile->AddTag(measured, true);
        try
        {
            KvMatrix device, measuredSide;
            GetProfilingDataPair(*profile, 0, nullptr, device, measuredSide);
            Check(device.Width() == 0 || measuredSide.Width() == 0 ||
                      device.Width() == measuredSide.Width(),
                  "paired profiling data of different widths");
        }
        catch (const KvError&)
        {
        }
    }

    for (long side : {0L, 2L, 5L, 6L})
    {
        try
        {
            KvDataBase info;
            const KvMatrix m = GetProfilingData(*profile, side, &info);
            Check(m.Width() == 0 || m.Height() > 0, "profiling data without channels");
        }
        catch (const KvError&)
        {
        }
    }
    try
    {
        const KvString text = GetProfilingCxFDataStr(*profile);
        Check(text.length() <= kKvMaxCxFTextBytes, "CxF text beyond its limit");
    }
    catch (const KvError&)
    {
    }
    try
    {
        bool scrambled = false;
        const KvDataBase db = KvGetProfileInfoDB(*profile, &scrambled);
        db.WriteToString();
    }
    catch (const KvError&)
    {
    }
    for (int i = -1; i < 3; ++i)
    {
        try
        {
            KvGetColorant(*profile, i, true);
            KvGetColorantName(*profile, i, false, 1);
            KvSetColorant(*profile, i, KvVector(3, 'Lab ', 50.0, 0.0, 0.0), false);
        }
        catch (const KvError&)
        {
        }
    }
    return 0;
}
