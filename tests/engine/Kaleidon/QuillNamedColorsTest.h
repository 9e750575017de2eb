// Helpers of the named-colour and test-chart tests: a calculator with its data sets in
// reach, the named colours of a result read back, and the referees (lcms2 opens the
// bytes, Argyll's iccdump reads the file).
#pragma once

#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvMatrix.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillRefereeFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace namedtest
{
class Profiler : public QuillProfiler
{
public:
    using QuillProfiler::mDCSData;
    using QuillProfiler::mPCSData;
};

using refereetest::Bytes;

// The largest channel difference of two matrices of the same size.
inline double MaxDiff(const KvMatrix& a, const KvMatrix& b)
{
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    double worst = 0.0;
    for (int j = 0; j < a.Width() && j < b.Width(); ++j)
        for (int i = 0; i < a.Height() && i < b.Height(); ++i)
            worst = std::max(worst, std::fabs(a(i, j) - b(i, j)));
    return worst;
}

// The named colours of the profile's 'ncl2' tag (names, device and PCS matrices).
inline KvColorChart NamedColors(const KvICCProfile& profile)
{
    KvColorChart chart;
    if (auto* tag = dynamic_cast<KvNamedColor2TypeTag*>(profile.GetTag('ncl2', false)))
        tag->GetColors(chart);
    return chart;
}

// lcms2 opens the written bytes as a named-colour profile of count colours with
// channels device values each, and Argyll's iccdump reads the file without an error.
inline void ExpectRefereesRead(KvICCProfile& profile, unsigned count, unsigned channels)
{
    const std::string bytes = Bytes(profile);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigNamedColorClass);
    auto* list = static_cast<cmsNAMEDCOLORLIST*>(cmsReadTag(h, cmsSigNamedColor2Tag));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(cmsNamedColorCount(list), count);
    char name[cmsMAX_PATH] = {};
    cmsUInt16Number pcs[3] = {}, colorant[cmsMAXCHANNELS] = {};
    if (count > 0)
    {
        EXPECT_TRUE(cmsNamedColorInfo(list, 0, name, nullptr, nullptr, pcs, colorant));
    }
    EXPECT_EQ(cmsChannelsOf(cmsGetColorSpace(h)), channels == 0 ? 4u : channels);
    cmsCloseProfile(h);

    if (!HaveTool("iccdump")) return;
    icctest::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.File("named.icc");
    std::ofstream(path, std::ios::binary) << bytes;
    std::string out;
    EXPECT_EQ(RunCommand("iccdump -v 3 '" + path + "' 2>&1", out), 0) << out.substr(0, 2000);
    EXPECT_EQ(out.find("Error"), std::string::npos) << out.substr(0, 2000);
}
} // namespace namedtest
