// The display profile builder and the target values and test report of display
// profiles, on a model fitted to a synthetic display; lcms2 reads the profile back.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/Separation/KvICCProfileMntr.h"
#include "KvColor/Separation/KvMonitorCalibration.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvGamma.h"
#include "engine/KvColor/Separation/SyntheticDisplay.h"
#include "support/TempFolder.h"

namespace file_KvICCProfileMntrTest
{

namespace
{

using displaytest::SyntheticXYZ;

// The patches of this file's display charts.
void Chart(int count, KvMatrix& rgb, KvMatrix& xyz)
{
    // The last argument is the same for each chart in this file, so the tests differ only in the
    // patch count they ask for.
    displaytest::Chart(count, rgb, xyz, 4711);
}

// A missing tag and a tag of another class both end as a null pointer in the cast, and both give a
// default-constructed vector.
KvVector TagXYZ(KvICCProfile& p, icTagSignature sig)
{
    auto* tag = dynamic_cast<KvICCXYZTag*>(p.GetTag(sig, false));
    return tag != nullptr ? tag->GetColor() : KvVector();
}

} // namespace

// One builder is reused throughout, and the header version set before each SetLumiTag call decides
// what is stored: version 2.4 keeps the full XYZ, version 4.2 keeps Y alone with X and Z at 0.
TEST(KvICCProfileMntr, ColourTags)
{
    KvICCProfileMntr p;
    p.Header().version = 0x02400000;
    p.SetLumiTag(KvVector(3, 'XYZ ', 115.7, 120, 99));
    EXPECT_NEAR(TagXYZ(p, 'lumi')[0], 115.7, 1e-3);
    p.Header().version = 0x04200000;
    p.SetLumiTag(KvVector(3, 'XYZ ', 115.7, 120, 99));
    const KvVector lumi = TagXYZ(p, 'lumi');
    EXPECT_EQ(lumi[0], 0);
    EXPECT_NEAR(lumi[1], 120, 1e-3);
    EXPECT_EQ(lumi[2], 0);
    // With true the white is scaled to Y = 1: 48.21 / 50 = 0.9642 and 41.245 / 50 = 0.8249. With
    // false it is only divided by 100, so Y = 50 reads back as 0.5.
    p.SetWhite(KvVector(3, 'XYZ ', 48.21, 50, 41.245), true);
    const KvVector w = TagXYZ(p, 'wtpt');
    EXPECT_NEAR(w[0], 0.9642, 1e-4);
    EXPECT_NEAR(w[1], 1.0, 1e-4);
    EXPECT_NEAR(w[2], 0.8249, 1e-4);
    p.SetWhite(KvVector(3, 'XYZ ', 48.21, 50, 41.245), false);
    EXPECT_NEAR(TagXYZ(p, 'wtpt')[1], 0.5, 1e-4);

    KvMatrix rgb, xyz;
    Chart(30, rgb, xyz);
    KvMonitorTrafo model;
    model.SetColors(rgb, xyz);
    model.CalcCurve(rgb, xyz);
    for (int adaptation : {0, 2})
    {
        // Full RGB is the sum of the three colorants, so they must add up to the D50 white in both
        // modes. The modes differ in the 'chad' matrix: identity for 0, a real adaptation of the
        // display white for 2.
        p.SetColors(model, adaptation, true);
        const KvVector r = TagXYZ(p, 'rXYZ'), g = TagXYZ(p, 'gXYZ'), b = TagXYZ(p, 'bXYZ');
        EXPECT_NEAR(r[0] + g[0] + b[0], 0.9642, 2e-4);
        EXPECT_NEAR(r[1] + g[1] + b[1], 1.0, 2e-4);
        EXPECT_NEAR(r[2] + g[2] + b[2], 0.8249, 2e-4);
        KvMatrix chad = dynamic_cast<KvChromaticAdaptationTag*>(p.GetTag('chad', false))->GetMatrix();
        const KvVector white = model.Convert('XYZ ', WhiteRGB());
        if (adaptation == 0)
        {
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(chad(i, j), i == j ? 1.0 : 0.0, 1e-4);
        }
        else // the display white (Z 2 % high) adapted to D50
            EXPECT_NEAR((chad * white)[2] / (chad * white)[1], 0.8249, 1e-3);
    }
    try
    {
        // SetColors has left no B2A1 table to copy from, so the call must throw. Returning quietly
        // reaches ADD_FAILURE.
        p.B2A1ToB2A0Tag(model, 2);
        ADD_FAILURE() << "B2A0 without B2A1";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 32u);
        // The number from GetLine is pinned too, so a change of it fails the test even if the
        // error code stays 32.
        EXPECT_EQ(e.GetLine(), 496);
    }
}

// The route is chart, fitted model, LUT tags, file, then lcms2 as an independent reader. The last
// part runs the engine's own profile test on the in-memory profile with the same chart.
TEST(KvICCProfileMntr, SyntheticDisplayProfileInLcms)
{
    KvMatrix rgb, xyz;
    Chart(40, rgb, xyz);
    KvMonitorTrafo model;
    model.SetColors(rgb, xyz);
    model.CalcCurve(rgb, xyz);
    model.CalcCorrection(rgb, xyz);

    KvICCProfileMntr p;
    p.Header().version = 0x02400000;
    KvGamma* gamma = KvGamma::New();
    p.SetGammaTable(*gamma);
    gamma->Delete();
    p.SetColors(model, 2, true);
    // 9 is the grid size checked below; with three input channels that makes 9 * 9 * 9 = 729 nodes
    // per table.
    p.FillLUTTags(model, 9, 2);
    // The tone-curve tags are the caller's; the report reads 'rTRC'.
    for (icTagSignature sig : {'rTRC', 'gTRC', 'bTRC'})
    {
        KvICCCurveTag* trc = new KvICCCurveTag(sig);
        // A curve with a single entry is a plain gamma exponent, here 2.2.
        trc->SetCurve(KvVector(1, 0, 2.2), 0, 1);
        p.AddTag(trc, true);
    }
    for (icTagSignature sig : {'A2B0', 'A2B1', 'B2A0', 'B2A1'})
    {
        auto* lut = dynamic_cast<KvICCLutTag*>(p.GetTag(sig, false));
        ASSERT_NE(lut, nullptr);
        EXPECT_EQ(lut->GetGridSize(), 9);
        // The top byte of the signature is its first letter, which separates the A2B tables from
        // the B2A ones. The latter have 4096 input entries, more than the fixed 256 of an 8-bit
        // LUT tag.
        EXPECT_EQ(lut->GetInLutLen(), (sig >> 24) == 'A' ? 256 : 4096);
        EXPECT_EQ(lut->GetOutLutLen(), 256);
    }
    // The process id keeps test runs going on at the same time from writing to one file.
    const std::string path = ProcessTempPath("orvik-mntr-" + std::to_string(getpid()) + ".icc");
    p.WriteFile(KvFileSpec(KvString(path.c_str())), 2, true, true);
    cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
    ASSERT_NE(h, nullptr);
    cmsHPROFILE xyzProfile = cmsCreateXYZProfile();
    // lcms2 prefers LUT tags to the matrix and curve tags, so with this intent the forward
    // transform reads A2B1 and the backward one B2A1.
    cmsHTRANSFORM forward = cmsCreateTransform(h, TYPE_RGB_DBL, xyzProfile, TYPE_XYZ_DBL,
                                               INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM back = cmsCreateTransform(xyzProfile, TYPE_XYZ_DBL, h, TYPE_RGB_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(forward, nullptr);
    ASSERT_NE(back, nullptr);
    // The display's colours relative to its white, adapted to D50 (Bradford as the
    // 'chad' tag): what the profile's relative colorimetric A2B1 predicts.
    KvMatrix chad = dynamic_cast<KvChromaticAdaptationTag*>(p.GetTag('chad', false))->GetMatrix();
    // The reference is the synthetic display itself and not the fitted model, so the error
    // measured below includes the model fit as well as the table interpolation.
    const KvVector white = SyntheticXYZ(WhiteRGB());
    KvColorDifference de(KvColorDifference::kDeltaE2000);
    double worst = 0, sum = 0, worstBack = 0;
    for (int i = 0; i < rgb.Width(); ++i)
    {
        const KvVector d = rgb.GetColVector(i);
        // The lcms2 double formats run from 0 to 1 for RGB and have white at Y = 1, hence the
        // division by 255 here and the factor 100 on the result.
        double in[3] = {d[0] / 255, d[1] / 255, d[2] / 255}, out[3];
        cmsDoTransform(forward, in, out, 1);
        // Scaling by 100 / white Y comes first, so that the display white lands on Y = 100 and the
        // matrix then takes it to D50. A white of Y = 120 would give a factor of 0.833.
        KvVector wanted = chad * (SyntheticXYZ(d) * (100 / white[1]));
        wanted.SetType('XYZ ');
        const KvVector got(3, 'XYZ ', out[0] * 100, out[1] * 100, out[2] * 100);
        const double e = de.Delta(got, wanted);
        worst = std::max(worst, e);
        sum += e;
        double rgbBack[3];
        // The input is the colour the forward transform predicted, not the true one, so the round
        // trip shows only how well B2A1 inverts A2B1. The limit of 5 is in steps of 0 to 255.
        cmsDoTransform(back, out, rgbBack, 1);
        for (int k = 0; k < 3; ++k)
            worstBack = std::max(worstBack, std::fabs(rgbBack[k] * 255 - d[k]));
    }
    std::printf("synthetic display through lcms2: mean %.3f, max %.3f dE00; round trip max %.2f\n",
                sum / rgb.Width(), worst, worstBack);
    EXPECT_LT(worst, 1.0);
    EXPECT_LT(worstBack, 5.0);
    cmsDeleteTransform(forward);
    cmsDeleteTransform(back);
    cmsCloseProfile(xyzProfile);
    cmsCloseProfile(h);

    // The profile test of the profile against its own chart.
    KvDataBase report;
    KvMonitorProfileTest(&p, rgb, xyz, report);
    KvVector deList;
    deList.SetString(report.GetString("DeltaE", ""));
    // One colour difference per patch of the 40-patch chart.
    EXPECT_EQ(deList.GetDim(), 40);
    // The default of 99 makes a missing key fail the limit.
    EXPECT_LT(report.GetDouble("MaximumDeltaE", 99), 2.0);
    EXPECT_TRUE(report.Exists("AverageGrayDeltaE"));
    EXPECT_FALSE(report.GetString("Data", "").isEmpty());
    EXPECT_EQ(report.GetString("DeltaE", "").c_str()[0] != ' ', true);
    // A null profile must be tolerated; the call only has to return.
    KvMonitorProfileTest(nullptr, rgb, xyz, report);
    std::filesystem::remove(path);
}

TEST(KvMonitorTargetValues, FromProfileTagsAndInfo)
{
    KvMatrix rgb, xyz;
    Chart(30, rgb, xyz);
    KvMonitorTrafo model;
    model.SetColors(rgb, xyz);
    // The gamma is set and not fitted, so the expected curve value is known exactly.
    model.SetCurve(2.2);
    KvICCProfileMntr p;
    p.Header().version = 0x02400000;
    p.SetColors(model, 2, true);
    KvICCCurveTag* trc = new KvICCCurveTag('rTRC');
    trc->SetCurve(KvVector(1, 0, 2.2), 0, 1);
    p.AddTag(trc, true);
    KvVector white, black;
    double curve = 0;
    // Starting from -1, a value the test never expects, shows whether the call really writes the
    // output.
    int adaptation = -1;
    // No settings have been recorded by the test yet, so this gives the baseline: the profile's
    // own white and the 2.2 of the curve tag.
    KvGetMntrTargetValues(p, white, black, curve, adaptation);
    EXPECT_NEAR(curve, 2.2, 1e-3);
    EXPECT_EQ(adaptation, 2);
    EXPECT_NEAR(white[1], p.GetAbsWhitePoint()[1], 1e-6);

    // The recorded settings: white text, luminance keys, curve and adaptation.
    const double y0 = p.GetAbsWhitePoint()[1];
    // Only the ratio Z / Y of this white is used, because the luminance is expected from
    // elsewhere.
    const KvVector d65 = KvSpectralConversion::Temperatur2XYZ(6500, Observer2Deg());
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> info;
        double y, zOverY, curve;
        int adaptation;
    };
    const double ownZ = p.GetAbsWhitePoint()[2] / y0;
    // The rows fix the precedence. Whitepoint beats MntrWhite, and "native" in either spelling
    // keeps the profile's own white. A Whitepoint triple gives the colour only: 108.88 / 100 =
    // 1.0888, while Y comes from Luminance. MntrLuminance wins over Luminance when both are
    // present (80, not 120), but alone it changes nothing and Y stays y0.
    const std::vector<Case> cases = {
        {{{"MntrWhite", "6500"}}, y0, d65[2] / d65[1], 2.2, 2},
        {{{"Whitepoint", "Native"}, {"MntrWhite", "6500"}}, y0, ownZ, 2.2, 2},
        {{{"Whitepoint", "native"}}, y0, ownZ, 2.2, 2},
        {{{"Whitepoint", "95.04 100 108.88"}, {"Luminance", "120"}}, 120, 1.0888, 2.2, 2},
        {{{"Luminance", "120"}, {"MntrLuminance", "80"}}, 80, ownZ, 2.2, 2},
        {{{"MntrLuminance", "80"}}, y0, ownZ, 2.2, 2},
        {{{"MntrCurve", "1.8"}, {"ChromaticAdaptation", "4"}}, y0, ownZ, 1.8, 4},
    };
    for (const Case& c : cases)
    {
        KvDataBase info;
        for (const auto& kv : c.info)
            info.SetString(kv.first, kv.second);
        // Each case works on its own copy, so settings recorded for one row cannot leak into the
        // next.
        KvICCProfile q(p);
        KvSetProfileInfoDB(q, info, false);
        KvGetMntrTargetValues(q, white, black, curve, adaptation);
        // The first pair is enough as a label because it differs from row to row.
        const std::string name = c.info.front().first + std::string("=") + c.info.front().second;
        EXPECT_NEAR(white[1], c.y, 1e-6) << name;
        EXPECT_NEAR(white[2] / white[1], c.zOverY, 1e-4) << name;
        EXPECT_NEAR(curve, c.curve, 1e-3) << name;
        EXPECT_EQ(adaptation, c.adaptation) << name;
    }
}

} // namespace file_KvICCProfileMntrTest
