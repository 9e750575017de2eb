// The device link against lcms2's device link of the same two CMYK printer profiles, both
// made by the engine's printer profile calculation from analytic printers of different
// dot gain; and the pure channels of a link with pure black and pure primaries.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorDifference.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvVector.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvDeviceLinkRefereeTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
using E = KvColorException;

KvVector CMYK(double c, double m, double y, double k) { return KvVector(4, kCMYK, c, m, y, k); }

// A printer profile of the analytic printer with the given Yule-Nielsen factor, with small
// tables and a locked black point.
KvICCProfile* NewPrinterProfile(double yuleNielsen, const char* size)
{
    QuillProfiler p;
    KvSmartPtr<KvTrafo> model(new AnalyticCMYKModel(yuleNielsen), true);
    p.SetDCS2PCSTrafo(model.Get());
    p.SetOption("ProfileSize", size);
    p.SetOption("InkMax", "100 100 100 100 Lock");
    p.SetOption("InkTotal", "320");
    p.CalcProfile(nullptr);
    return new KvICCProfile(*p.GetProfile());
}

class KvDeviceLinkReferee : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // lcms2 goes through the destination's B2A table, the engine's link inverts its
        // A2B: the destination gets the larger tables so that the two can agree.
        source = NewPrinterProfile(2.0, "-1");
        destination = NewPrinterProfile(1.4, "0");
    }
    static void TearDownTestSuite()
    {
        source->Delete();
        destination->Delete();
        source = destination = nullptr;
    }
    static KvICCProfile* source;
    static KvICCProfile* destination;
};
KvICCProfile* KvDeviceLinkReferee::source = nullptr;
KvICCProfile* KvDeviceLinkReferee::destination = nullptr;

// The test colours: a 3^4 grid and the four single-ink ramps.
KvMatrix TestColours()
{
    KvMatrix m(4, 81 + 4 * 5, kCMYK);
    int j = 0;
    for (int i = 0; i < 81; ++i)
    {
        int r = i;
        KvVector c(4, kCMYK);
        for (int ch = 3; ch >= 0; --ch)
        {
            c[ch] = 50.0 * (r % 3);
            r /= 3;
        }
        m.SetColVector(j++, c);
    }
    for (int ch = 0; ch < 4; ++ch)
        for (int s = 1; s <= 5; ++s)
        {
            KvVector c(4, kCMYK);
            c[ch] = 20.0 * s;
            m.SetColVector(j++, c);
        }
    return m;
}

} // namespace

TEST_F(KvDeviceLinkReferee, RelativeColorimetricAgreesWithLcms)
{
    printertest::TempFile srcFile("dl_src.icc"), dstFile("dl_dst.icc");
    source->WriteFile(KvFileSpec(srcFile.path.c_str(), kFolderNone), 2, true, true);
    destination->WriteFile(KvFileSpec(dstFile.path.c_str(), kFolderNone), 2, true, true);

    // The engine's link, both sides read from the files (baked, without the smoothing
    // pass that LinkDeviceProfiles would add, to keep the test quick).
    KvSmartPtr<KvDeviceLinkTrafo> link(new KvDeviceLinkTrafo(), true);
    link->SetLinkMode(kProfileLinkKeepSeparation);
    link->SetRendering(1, 0, 0.0);
    link->SetSrcProfile(KvFileSpec(srcFile.path.c_str(), kFolderNone));
    link->SetDstProfile(KvFileSpec(dstFile.path.c_str(), kFolderNone));
    link->SetOptions(0, 0);
    link->RebuildTrafo(nullptr);

    cmsHPROFILE in = cmsOpenProfileFromFile(srcFile.path.c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(dstFile.path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    cmsHTRANSFORM lcms = cmsCreateTransform(in, TYPE_CMYK_DBL, out, TYPE_CMYK_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(lcms, nullptr);

    // Both results printed: the destination's relative colorimetric A2B.
    KvSmartPtr<KvTrafo> print(destination->NewDCS2PCSTrafo(1, -3, nullptr), true);
    const KvColorDifference de00(8);
    const KvMatrix colours = TestColours();
    double sum = 0.0, worst = 0.0, ourError = 0.0, lcmsError = 0.0;
    KvSmartPtr<KvTrafo> intent(source->NewDCS2PCSTrafo(1, -3, nullptr), true);
    for (int j = 0; j < colours.Width(); ++j)
    {
        const KvVector c = colours.GetColVector(j);
        const KvVector ours = link->Transform(c);
        const double mine[4] = {c[0], c[1], c[2], c[3]};
        double theirs[4];
        cmsDoTransform(lcms, mine, theirs, 1);
        const KvVector lcmsResult = CMYK(theirs[0], theirs[1], theirs[2], theirs[3]);
        const double e = de00.Delta(print->Transform(ours), print->Transform(lcmsResult));
        sum += e;
        worst = std::max(worst, e);
        const KvVector want = intent->Transform(c);
        ourError += de00.Delta(print->Transform(ours), want);
        lcmsError += de00.Delta(print->Transform(lcmsResult), want);
    }
    cmsDeleteTransform(lcms);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    const double average = sum / colours.Width();
    std::printf("[ referee  ] device link vs lcms2, printed DeltaE00: avg %.2f max %.2f (%d colours); "
                "to the source colour: link %.2f, lcms2 %.2f\n",
                average, worst, colours.Width(), ourError / colours.Width(),
                lcmsError / colours.Width());
    // What is left is mostly the B2A table's own error: the link meets the source colours
    // closer than lcms2 does.
    EXPECT_LT(average, 3.0);
    EXPECT_LT(worst, 15.0);
    EXPECT_LT(ourError / colours.Width(), lcmsError / colours.Width());
}

TEST_F(KvDeviceLinkReferee, PureChannelsStayPure)
{
    // "PurePrimaries" keeps the cyan, magenta and yellow ramps free of other inks and
    // "PureBlack" the full black; the black ramp between needs "LinearizeGray" too.
    struct Case
    {
        long exceptions;
        int channel;
        bool wholeRamp;
    };
    const long pure = E::kPureBlack | E::kPurePrimaries;
    const Case cases[] = {{pure, 0, true}, {pure, 1, true}, {pure, 2, true}, {pure, 3, false},
                          {pure | E::kLinearizeGray, 3, true}};
    for (const Case& k : cases)
    {
        KvDeviceLinkTrafo link;
        link.SetLinkMode(kProfileLinkKeepSeparation);
        link.SetRendering(1, 0, 0.0);
        link.SetSrcProfile(source, nullptr, false);
        link.SetDstProfile(destination, nullptr, false);
        link.SetExceptions(k.exceptions, 0, 0.01, 100.0, KvString());
        link.SetOptions(-1, 0);
        link.RebuildTrafo(nullptr);
        for (int s = k.wholeRamp ? 0 : 10; s <= 10; ++s)
        {
            KvVector c(4, kCMYK);
            c[k.channel] = 10.0 * s;
            const KvVector r = link.Transform(c);
            for (int i = 0; i < 4; ++i)
            {
                if (i != k.channel)
                {
                    EXPECT_NEAR(r[i], 0.0, 1e-9) << "channel " << k.channel << " at " << c[k.channel];
                }
            }
            if (s == 10)
            {
                EXPECT_GT(r[k.channel], 90.0) << "channel " << k.channel;
            }
        }
    }
}

} // namespace file_KvDeviceLinkRefereeTest
