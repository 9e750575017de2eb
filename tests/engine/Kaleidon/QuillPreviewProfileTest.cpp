// Preview profiles of a device profile and colour-separation profiles from device
// data: structure, the black and multi-colour generation, the linearization, errors,
// and the referees' reading of every profile written.
#include <gtest/gtest.h>

#include <string>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvMath/KvTrafoList.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"
#include "engine/Kaleidon/QuillRefereeFixtures.h"
#include "support/AnalyticMultiInkModel.h"

namespace file_QuillPreviewProfileTest
{

using namespace printertest;
using namespace refereetest;
using quilltest::Str;

namespace
{

// The result profile's table applied to one colour.
KvVector Through(QuillProfiler& p, const KvVector& in)
{
    KvSmartPtr<KvTrafoList> t(p.GetProfile()->NewLutTrafo('A2B0'), true);
    return t->Transform(in);
}

void SeparationJob(QuillProfiler& p, const Chart& chart)
{
    SetData(p, chart);
    p.SetOption("ProfileType", "ColorSeparation");
    p.SetOption("ProfileSize", "-1");
    p.SetOption("InkMax", "100 100 100 100 Lock");
    p.SetOption("InkTotal", "320");
}

// The analytic CMYK printer with dot gain in every channel.
class GainPrinter : public AnalyticCMYKModel
{
public:
    KvVector Transform(const KvVector& cmyk) override
    {
        KvVector v = cmyk;
        for (int i = 0; i < 4; ++i)
            v[i] = v[i] + 0.4 * v[i] * (100.0 - v[i]) / 100.0;
        return AnalyticCMYKModel::Transform(v);
    }
};

Chart RampChart(KvTrafo& printer)
{
    Chart c;
    c.dcs = KvCalcLinearizationPatches('CMYK', 11);
    c.pcs = printer.TransformMatrix(c.dcs, nullptr);
    c.pcs.SetType('Lab ');
    return c;
}

} // namespace

// The preview of a CMYK printer profile is an RGB printer profile with the job's
// standard tags; a handed-over source stays as it was.
TEST(QuillPreviewProfile, OfAPrinterProfile)
{
    KvSmartPtr<KvICCProfile> handle(new KvICCProfile(ReadReference()), true);
    const std::string before = Bytes(*handle);
    QuillProfiler p;
    p.SetOption("ProfileType", "PreviewProfile");
    p.SetOption("ProfileSize", "-1");
    p.SetOption("Description", "Proof");
    ASSERT_EQ(p.SetOptionProfile("SrcProfile", handle.Get()), 0);
    ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
    KvICCProfile& result = *p.GetProfile();
    EXPECT_EQ(result.GetDeviceClass(), 'prtr');
    EXPECT_EQ(result.GetDCS(), 'RGB ');
    EXPECT_EQ(Str(result.GetDescription()), "Proof");
    EXPECT_NE(result.GetTag('Info', false), nullptr);
    EXPECT_EQ(Bytes(*handle), before);
    ExpectReferees(result, "preview");
}

// Without a source profile: error 3; a device link whose profiles are not installed:
// the preview's own error 9. The result stays in both cases.
TEST(QuillPreviewProfile, Errors)
{
    KvICCProfileAuto link;
    KvSmartPtr<KvTrafo> identity(new KvDefaultColorTrafo('CMYK', 'CMYK'), true);
    link.Fill(identity.Get(), 2, 256, 256, nullptr);
    ASSERT_EQ(link.GetDeviceClass(), 'link');
    KvSmartPtr<KvICCProfile> handle(new KvICCProfile(link), true);
    const struct
    {
        KvICCProfile* source;
        unsigned long code;
        long line;
    } cases[] = {{nullptr, 3, 0}, {handle.Get(), 9, 0}}; // no source: refused before the work
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "PreviewProfile");
        if (c.source != nullptr) p.SetOptionProfile("SrcProfile", c.source);
        const std::string empty = UndatedBytes(*p.GetProfile());
        long line = 0;
        EXPECT_EQ(CodeAndLine([&] { p.CalcProfile(nullptr); }, line), c.code);
        if (c.line != 0)
        {
            EXPECT_EQ(line, c.line);
        }
        EXPECT_EQ(UndatedBytes(*p.GetProfile()), empty);
    }
}

// RGB into CMYK data: a device link RGB -> CMYK with the black generation (grey gets
// black, white no ink); the destination is CMYK.
TEST(QuillColorSeparationProfile, RGBIntoCMYK)
{
    QuillProfiler p;
    SeparationJob(p, CMYKGrid(3));
    p.SetOption("BlackGeneration", "GCR");
    ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
    KvICCProfile& result = *p.GetProfile();
    EXPECT_EQ(result.GetDeviceClass(), 'link');
    EXPECT_EQ(result.GetDCS(), 'RGB ');
    EXPECT_EQ(result.GetPCS(), 'CMYK');
    EXPECT_EQ(Str(p.GetOption("SrcSpace", "", false)), "RGB");
    const KvVector white =
        KvColorConversion('CMYK', Through(p, KvVector(3, 'RGB ', 255.0, 255.0, 255.0)));
    const KvVector grey =
        KvColorConversion('CMYK', Through(p, KvVector(3, 'RGB ', 128.0, 128.0, 128.0)));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(white[i], 0.0, 0.5) << i;
    EXPECT_GT(grey[3], 5.0);
    EXPECT_FALSE(p.HasOption("InkLimitChannel")); // no linearization asked for
    ExpectReferees(result, "sep-rgb-cmyk");

    // The black generation of the options makes the black.
    QuillProfiler most;
    SeparationJob(most, CMYKGrid(3));
    most.SetOption("BlackGeneration", "GCRMax");
    ASSERT_EQ(ErrorOf([&] { most.CalcProfile(nullptr); }), 0u);
    const KvVector more =
        KvColorConversion('CMYK', Through(most, KvVector(3, 'RGB ', 128.0, 128.0, 128.0)));
    EXPECT_GT(more[3], grey[3] + 5.0);
}

// A device whose first channel prints black and whose fourth prints cyan: with the
// channel order the black generation's black lands on the first channel.
TEST(QuillColorSeparationProfile, ChannelOrderOfTheDevice)
{
    const Chart chart = CMYKGrid(3);
    Chart swapped = chart;
    for (int j = 0; j < swapped.dcs.Width(); ++j)
    {
        const KvVector v = chart.dcs.GetColVector(j);
        swapped.dcs.SetColVector(j, KvVector(4, 'CMYK', v[3], v[1], v[2], v[0]));
    }
    QuillProfiler p;
    SeparationJob(p, swapped);
    p.SetOption("BlackGeneration", "GCRMax");
    p.SetOption("ChannelOrder", "3 1 2 0");
    ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
    const KvVector grey =
        KvColorConversion('CMYK', Through(p, KvVector(3, 'RGB ', 128.0, 128.0, 128.0)));
    EXPECT_GT(grey[0], grey[3] + 10.0);
}

// Three-channel data get neither black nor multi-colour generation, and the
// linearization option is not read: RGB into RGB is the plain conversion.
TEST(QuillColorSeparationProfile, ThreeChannelsPlain)
{
    QuillProfiler p;
    SeparationJob(p, RGBGrid(3));
    p.SetOption("ColorSeparationLinearization", "1");
    ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
    EXPECT_EQ(p.GetProfile()->GetPCS(), 'RGB ');
    const KvVector c =
        KvColorConversion('RGB ', Through(p, KvVector(3, 'RGB ', 40.0, 128.0, 200.0)));
    EXPECT_NEAR(c[0], 40.0, 1.0);
    EXPECT_NEAR(c[1], 128.0, 1.0);
    EXPECT_NEAR(c[2], 200.0, 1.0);
    EXPECT_FALSE(p.HasOption("InkLimitChannel"));

    // CMY data: the chain ends in a conversion to CMY.
    AnalyticCMYKModel printer;
    Chart cmy;
    cmy.dcs = KvGetColorGrid('CMY ', 3);
    cmy.pcs = KvMatrix(3, cmy.dcs.Width(), 'Lab ');
    for (int j = 0; j < cmy.dcs.Width(); ++j)
    {
        const KvVector v = cmy.dcs.GetColVector(j);
        cmy.pcs.SetColVector(j, printer.Transform(KvVector(4, 'CMYK', v[0], v[1], v[2], 0.0)));
    }
    QuillProfiler q;
    SeparationJob(q, cmy);
    ASSERT_EQ(ErrorOf([&] { q.CalcProfile(nullptr); }), 0u);
    EXPECT_EQ(q.GetProfile()->GetPCS(), 'CMY ');
    const KvVector black =
        KvColorConversion('CMY ', Through(q, KvVector(3, 'RGB ', 0.0, 0.0, 0.0)));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(black[i], 100.0, 1.0) << i;

    // A single channel: grey into grey.
    QuillProfiler g;
    SeparationJob(g, GrayRamp(11));
    g.SetOption("SrcSpace", "GRAY");
    ASSERT_EQ(ErrorOf([&] { g.CalcProfile(nullptr); }), 0u);
    EXPECT_EQ(g.GetProfile()->GetPCS(), 'GRAY');

    // No device data: an argument error.
    QuillProfiler none;
    none.SetOption("ProfileType", "ColorSeparation");
    EXPECT_EQ(ErrorOf([&] { none.CalcProfile(nullptr); }), 3u);
}

// "ColorSeparationLinearization": curves fitted to the data follow the CMYK conversion;
// a printer with dot gain gets less ink in the middle tones.
TEST(QuillColorSeparationProfile, LinearizationFromTheData)
{
    GainPrinter printer;
    const Chart chart = RampChart(printer);
    double cyan[2] = {};
    for (int k = 0; k < 2; ++k)
    {
        QuillProfiler p;
        SeparationJob(p, chart);
        p.SetOption("SrcSpace", "CMYK");
        if (k == 1) p.SetOption("ColorSeparationLinearization", "1");
        ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
        EXPECT_EQ(p.GetProfile()->GetDCS(), 'CMYK');
        EXPECT_EQ(p.HasOption("InkLimitChannel"), k == 1);
        cyan[k] =
            KvColorConversion('CMYK', Through(p, KvVector(4, 'CMYK', 50.0, 0.0, 0.0, 0.0)))[0];
        if (k == 1) ExpectReferees(*p.GetProfile(), "sep-lin");
    }
    EXPECT_NEAR(cyan[0], 50.0, 1.0);
    EXPECT_LT(cyan[1], cyan[0] - 2.0);
}

// Five channels: the multi-colour generation is set up from a model of the data, which
// also gives the destination colorant table. "MultiColorGeneration" 0 names no
// generation: a clear error, nothing written.
TEST(QuillColorSeparationProfile, FiveChannels)
{
    AnalyticMultiInkModel printer({AnalyticMultiInkModel::Orange()});
    Chart chart;
    chart.dcs = KvGetColorGrid('5CLR', 2);
    chart.pcs = printer.TransformMatrix(chart.dcs, nullptr);
    chart.pcs.SetType('Lab ');
    for (const char* generation : {"4", "0"})
    {
        QuillProfiler p;
        SeparationJob(p, chart);
        p.SetOption("InkMax", "100 100 100 100 100 Lock");
        p.SetOption("MultiColorGeneration", generation);
        const std::string empty = UndatedBytes(*p.GetProfile());
        const unsigned long code = ErrorOf([&] { p.CalcProfile(nullptr); });
        if (*generation == '0')
        {
            EXPECT_EQ(code, 3u);
            EXPECT_EQ(UndatedBytes(*p.GetProfile()), empty);
            continue;
        }
        ASSERT_EQ(code, 0u);
        KvICCProfile& result = *p.GetProfile();
        EXPECT_EQ(result.GetPCS(), '5CLR');
        EXPECT_NE(result.GetTag('clot', false), nullptr);
        ExpectReferees(result, "sep5");
    }
}

} // namespace file_QuillPreviewProfileTest
