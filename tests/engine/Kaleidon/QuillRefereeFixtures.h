// Helpers of the tests of profile kinds built on other profiles: a profile's bytes, the
// outside referees' reading of a profile (lcms2 and Argyll's iccdump), and a small CMYK
// reference printer profile of the analytic printer written once per process.
#pragma once

#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"

namespace refereetest
{

// The code of the KvError that call throws (0 when it returns) and its source line.
template <class Call> unsigned long CodeAndLine(Call&& call, long& line)
{
    return ErrorOf(call, &line);
}

// The profile as written in version 2.
inline std::string Bytes(KvICCProfile& profile)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    return std::string(static_cast<const char*>(bytes), size);
}

// The same without what depends on the moment the profile object was made: the header's
// creation date (bytes 24-35) and the profile ID over it (bytes 84-99). A call that
// answers with a new, empty profile is "nothing written" whatever second it ran in.
inline std::string UndatedBytes(KvICCProfile& profile)
{
    std::string bytes = Bytes(profile);
    if (bytes.size() >= 128)
    {
        std::fill(bytes.begin() + 24, bytes.begin() + 36, '\0');
        std::fill(bytes.begin() + 84, bytes.begin() + 100, '\0');
    }
    return bytes;
}

inline cmsUInt32Number LcmsFormat(unsigned long space)
{
    if (space == 'Lab ') return TYPE_Lab_16;
    if (space == 'XYZ ') return TYPE_XYZ_16;
    const cmsUInt32Number formats[] = {0,
                                       TYPE_GRAY_16,
                                       0,
                                       TYPE_RGB_16,
                                       TYPE_CMYK_16,
                                       TYPE_CMYK5_16,
                                       TYPE_CMYK6_16,
                                       TYPE_CMYK7_16,
                                       TYPE_CMYK8_16};
    const int n = KvColorType::GetDim(space);
    return n >= 1 && n <= 8 ? formats[n] : 0;
}

// lcms2 opens the profile and builds a transform from it (a device link alone, any
// other profile to Lab) that converts a colour; iccdump reads it without complaint.
inline void ExpectReferees(KvICCProfile& profile, const std::string& name)
{
    const std::string bytes = Bytes(profile);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(h, nullptr) << name;
    const cmsUInt32Number in = LcmsFormat(profile.GetDCS());
    ASSERT_NE(in, 0u) << name;
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    const bool link = profile.GetDeviceClass() == 'link' || profile.GetDeviceClass() == 'abst';
    const cmsUInt32Number out = link ? LcmsFormat(profile.GetPCS()) : TYPE_Lab_16;
    cmsHTRANSFORM t =
        cmsCreateTransform(h, in, link ? nullptr : lab, out, INTENT_RELATIVE_COLORIMETRIC, 0);
    EXPECT_NE(t, nullptr) << name;
    if (t != nullptr)
    {
        cmsUInt16Number colour[8] = {0x8000, 0x8000, 0x8000, 0x8000, 0, 0, 0, 0};
        cmsUInt16Number result[8] = {};
        cmsDoTransform(t, colour, result, 1);
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(lab);
    cmsCloseProfile(h);

    if (!HaveTool("iccdump")) return;
    printertest::TempFile file(name + ".icc");
    quilltest::WriteFile(file.path, bytes);
    std::string text;
    EXPECT_EQ(RunCommand("iccdump -v 3 '" + file.path + "' 2>&1", text), 0) << text.substr(0, 2000);
    EXPECT_EQ(text.find("Error"), std::string::npos) << text.substr(0, 2000);
}

// A printer profile of the analytic CMYK printer (smallest tables, described
// "Reference"), written once per process.
inline const std::string& ReferenceFile()
{
    static printertest::TempFile file("cmykref.icc");
    static bool written = false;
    if (!written)
    {
        QuillProfiler p;
        KvSmartPtr<KvTrafo> m(new AnalyticCMYKModel(), true);
        p.SetDCS2PCSTrafo(m.Get());
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkMax", "100 100 100 100 Lock");
        p.SetOption("InkTotal", "320");
        p.SetOption("Description", "Reference");
        p.CalcProfile(nullptr);
        KvFileSpec fileSpec(file.path.c_str(), kFolderNone);
        p.SaveProfile(fileSpec);
        written = true;
    }
    return file.path;
}

inline KvICCProfile ReadReference()
{
    KvICCProfile p;
    p.ReadFile(KvFileSpec(ReferenceFile().c_str(), kFolderNone), KvICCProfile::kReadAll);
    return p;
}

} // namespace refereetest
