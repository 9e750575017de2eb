// A profile's device-to-PCS model fitted to the measurements it carries: the paper
// brought to D50 for every intent but absolute, the fallback on the tag chain, and a
// stop from the caller's progress that ends the call instead of falling back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCProfileFixtures.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvICCProfileDataTrafoTest
{

using namespace iccfixtures;

namespace
{
// CGATS text of CMYK at 0, 50 and 100 % per channel with the analytic printer's Lab.
std::string ChartText()
{
    AnalyticCMYKModel printer;
    std::string t = "CGATS.17\nORIGINATOR \"test\"\nNUMBER_OF_FIELDS 8\nBEGIN_DATA_FORMAT\n"
                    "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
                    "END_DATA_FORMAT\nNUMBER_OF_SETS 81\nBEGIN_DATA\n";
    int id = 0;
    for (int c = 0; c <= 100; c += 50)
        for (int m = 0; m <= 100; m += 50)
            for (int y = 0; y <= 100; y += 50)
                for (int k = 0; k <= 100; k += 50)
                {
                    const KvVector lab = printer.Transform(KvVector(4, 'CMYK', c, m, y, k));
                    t += std::string(KvString::printf("%d %d %d %d %d %.4f %.4f %.4f\n", ++id, c, m,
                                                      y, k, lab[0], lab[1], lab[2])
                                         .c_str());
                }
    return t + "END_DATA\n";
}

// Records the last fraction; from the given report on it stops with the given code.
class StopAfter : public KvProgress
{
public:
    StopAfter(int reports, unsigned long code) : fLeft(reports), fCode(code) {}
    void DoProgress(double fraction) override
    {
        last = fraction;
        if (fCode != 0 && --fLeft < 0) throw KvError(fCode, "stopped", __FILE__, __LINE__);
    }
    double last = -1.0;

private:
    int fLeft;
    unsigned long fCode;
};

double DeltaE(const KvVector& a, const KvVector& b)
{
    const KvVector la = KvColorConversion('Lab ', a), lb = KvColorConversion('Lab ', b);
    double d = 0.0;
    for (int i = 0; i < 3; ++i)
        d += (la[i] - lb[i]) * (la[i] - lb[i]);
    return std::sqrt(d);
}

const KvVector kPaper(4, 'CMYK', 0.0, 0.0, 0.0, 0.0);
const KvVector kMid(4, 'CMYK', 40.0, 30.0, 60.0, 10.0);
} // namespace

TEST(KvICCProfileDataTrafo, WithoutDataTheTagChainServes)
{
    KvSmartPtr<KvICCProfile> p = NewTaggedCMYKProfile({0, 1}, 3);
    // No data tag, and a data tag the chart reader refuses: both fall back.
    KvSmartPtr<KvICCProfile> broken = NewTaggedCMYKProfile({0, 1}, 3);
    broken->AddTextTag('targ', KvString("CGATS.17\nBEGIN_DATA\n1 2 3\n"));
    for (KvICCProfile* profile : {p.Get(), broken.Get()})
        for (int kind : {0, 1})
        {
            StopAfter progress(0, 0);
            KvSmartPtr<KvTrafo> t(profile->NewDCS2PCSDataTrafo(1, kind, &progress), true);
            KvSmartPtr<KvTrafo> tags(profile->NewDCS2PCSTrafo(1, -3, nullptr), true);
            EXPECT_LT(DeltaE(t->Transform(kMid), tags->Transform(kMid)), 1e-12);
            EXPECT_EQ(TagOfLab(t->Transform(kMid)), 1);
            EXPECT_DOUBLE_EQ(progress.last, 1.0);
        }
}

TEST(KvICCProfileDataTrafo, ModelOfTheStoredMeasurements)
{
    KvSmartPtr<KvICCProfile> p = NewTaggedCMYKProfile({0, 1}, 3);
    const std::string chart = ChartText();
    p->AddTextTag('targ', KvString(chart.c_str(), static_cast<long>(chart.size())));
    AnalyticCMYKModel printer;
    const KvVector paper = printer.Transform(kPaper);
    // The fast ink model (kind 1) and the forward model (any other kind).
    const struct
    {
        int kind, intent;
    } cases[] = {{1, 3}, {1, 1}, {0, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind * 10 + c.intent);
        KvSmartPtr<KvTrafo> t(p->NewDCS2PCSDataTrafo(c.intent, c.kind, nullptr), true);
        const KvVector white = KvColorConversion('Lab ', t->Transform(kPaper));
        if (c.intent == 3)
        {
            // Absolute: the measurements as they are.
            EXPECT_LT(DeltaE(white, paper), 0.5);
            EXPECT_LT(DeltaE(t->Transform(kMid), printer.Transform(kMid)), 4.0);
        }
        else
        {
            // Relative: the paper becomes D50 white.
            EXPECT_NEAR(white[0], 100.0, 0.5);
            EXPECT_NEAR(white[1], 0.0, 0.5);
            EXPECT_NEAR(white[2], 0.0, 0.5);
        }
    }
}

TEST(KvICCProfileDataTrafo, AStopFromTheProgressIsNotAFallback)
{
    KvSmartPtr<KvICCProfile> p = NewTaggedCMYKProfile({0, 1}, 3);
    const std::string chart = ChartText();
    p->AddTextTag('targ', KvString(chart.c_str(), static_cast<long>(chart.size())));
    // The user's stop (56) and any other code the caller's progress answers with.
    for (unsigned long code : {56ul, 99ul})
    {
        SCOPED_TRACE(code);
        StopAfter progress(0, code);
        EXPECT_EQ(
            ErrorOf([&] { KvSmartPtr<KvTrafo>(p->NewDCS2PCSDataTrafo(1, 1, &progress), true); }),
            code);
    }
    // Without data the final report may stop it too.
    KvSmartPtr<KvICCProfile> bare = NewTaggedCMYKProfile({0}, 3);
    StopAfter progress(0, 56);
    EXPECT_EQ(
        ErrorOf([&] { KvSmartPtr<KvTrafo>(bare->NewDCS2PCSDataTrafo(0, 0, &progress), true); }),
        56u);
}

} // namespace file_KvICCProfileDataTrafoTest
