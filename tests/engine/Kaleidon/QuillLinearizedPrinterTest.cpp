// Printer profiles built on an existing profile: the mix profiler over a base profile,
// the mixed printer profile over a reference, and the linearized printer profile; each
// written profile is read back by lcms2 and Argyll's iccdump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Kaleidon/QuillMixProfiler.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVectorLinearization.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"
#include "engine/Kaleidon/QuillRefereeFixtures.h"
#include "support/AnalyticMultiInkModel.h"

namespace file_QuillLinearizedPrinterTest
{

using namespace printertest;
using namespace refereetest;
using quilltest::Str;

namespace
{

// Five-channel data of the multi-ink printer with one orange ink: paper, the solids
// of every channel, a ramp of the orange and its overprints on the CMYK solids.
Chart OrangeChart()
{
    AnalyticMultiInkModel printer({AnalyticMultiInkModel::Orange()});
    const double patches[][5] = {{0, 0, 0, 0, 0},     {100, 0, 0, 0, 0},   {0, 100, 0, 0, 0},
                                 {0, 0, 100, 0, 0},   {0, 0, 0, 100, 0},   {0, 0, 0, 0, 25},
                                 {0, 0, 0, 0, 50},    {0, 0, 0, 0, 75},    {0, 0, 0, 0, 100},
                                 {100, 0, 0, 0, 100}, {0, 100, 0, 0, 100}, {0, 0, 100, 0, 100},
                                 {0, 0, 0, 100, 100}, {50, 50, 0, 0, 50},  {0, 0, 50, 50, 50}};
    Chart c;
    c.dcs = KvMatrix(5, 15, '5CLR');
    c.pcs = KvMatrix(3, 15, 'Lab ');
    for (int j = 0; j < 15; ++j)
    {
        KvVector v(5, '5CLR');
        for (int i = 0; i < 5; ++i)
            v[i] = patches[j][i];
        c.dcs.SetColVector(j, v);
        c.pcs.SetColVector(j, printer.Transform(v));
    }
    return c;
}

// A printer profile of the CMY printer (smallest tables), written once per process:
// the base over which black is mixed as a further ink.
const std::string& CMYReferenceFile()
{
    static TempFile file("cmyref.icc");
    static bool written = false;
    if (!written)
    {
        QuillProfiler p;
        KvSmartPtr<KvTrafo> m(new CMYPrinter(), true);
        p.SetDCS2PCSTrafo(m.Get());
        p.SetOption("ProfileSize", "-1");
        p.CalcProfile(nullptr);
        KvFileSpec fileSpec(file.path.c_str(), kFolderNone);
        p.SaveProfile(fileSpec);
        written = true;
    }
    return file.path;
}

// Single-channel ramps and the composite ramp of the analytic CMYK printer.
Chart CMYKRamps()
{
    AnalyticCMYKModel printer;
    Chart c;
    c.dcs = KvCalcLinearizationPatches('CMYK', 11);
    c.pcs = printer.TransformMatrix(c.dcs, nullptr);
    c.pcs.SetType('Lab ');
    return c;
}

void QuickPrinterOptions(QuillProfiler& p)
{
    p.SetOption("ProfileSize", "-1");
    for (const char* key : {"GridB2A0", "GridB2A1", "GridB2A2", "GridGamut"})
        p.SetOption(key, "3");
    p.SetOption("InkMax", "100 100 100 100 Lock");
    p.SetOption("InkTotal", "400");
}

// A calculator that shows its device model and may skip the printer road's tables.
struct ModelProfiler : QuillProfiler
{
    KvMergeInk2ColorTrafo* Model() const
    {
        return dynamic_cast<KvMergeInk2ColorTrafo*>(mDCS2PCSTrafo);
    }
    void CalcPrtrProfile(KvProgress* progress) override
    {
        if (!skipTables) QuillProfiler::CalcPrtrProfile(progress);
    }
    bool skipTables = false;
};

double DeltaE(const KvVector& a, const KvVector& b)
{
    return KvColorConversion('Lab ', a).Distance(KvColorConversion('Lab ', b));
}

} // namespace

// The mix profiler over a CMY base with black as the further ink: a CMYK printer
// profile whose tables come from the mixed-ink model; the MixInk options reach the
// 'Info' tag with their defaults, and the black solid is where it was measured.
TEST(QuillMixProfiler, BlackOverACMYBase)
{
    QuillMixProfiler p;
    KvFileSpec base(CMYReferenceFile().c_str(), kFolderNone);
    p.SetBaseProfile(base);
    ASSERT_NE(p.GetBaseTrafo(), nullptr);
    const Chart chart = CMYKRamps();
    SetData(p, chart);
    QuickPrinterOptions(p);
    p.SetOption("ProfileType", "Printer");
    ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
    KvICCProfile* result = p.GetProfile();
    EXPECT_EQ(result->GetDCS(), 'CMYK');
    EXPECT_EQ(result->GetDeviceClass(), 'prtr');
    const std::string info = Str(result->GetText('Info'));
    for (const char* key : {"MixInkMode = 0", "MixInkCurveType = 0", "MixInkCurveCorrection = 0",
                            "MixInkOpacity = 0"})
        EXPECT_NE(info.find(key), std::string::npos) << key << "\n" << info;

    // The model holds its inks as spectra: the table reproduces the black as the
    // spectrum made of its measurement.
    KvSmartPtr<KvTrafo> a2b(result->NewDCS2PCSTrafo(3, -3, nullptr), true);
    const KvVector solid(4, 'CMYK', 0.0, 0.0, 0.0, 100.0);
    AnalyticCMYKModel printer;
    const KvVector black = KvColorConversion('refl', printer.Transform(solid));
    EXPECT_LT(DeltaE(a2b->Transform(solid), black), 2.0);
    ExpectReferees(*result, "mix-cmy-k");
}

// A solid the data lack comes from the base for the base's channels; a further ink
// never does (9), and without a base every solid must be measured.
TEST(QuillMixProfiler, SolidsFromDataOrBase)
{
    Chart noCyan = OrangeChart(), noOrange = OrangeChart();
    noCyan.dcs.RmvColVector(1);
    noCyan.pcs.RmvColVector(1);
    noOrange.dcs.RmvColVector(8);
    noOrange.pcs.RmvColVector(8);
    // A solid counts when a patch lies closer than 0.1 to it.
    Chart nearOrange = OrangeChart(), farOrange = OrangeChart();
    nearOrange.dcs(4, 8) = 99.95;
    farOrange.dcs(4, 8) = 99.895;
    KvFileSpec base(ReferenceFile().c_str(), kFolderNone);
    const struct
    {
        const Chart* data;
        bool withBase;
        unsigned long code;
    } cases[] = {{&noCyan, true, 0},
                 {&noCyan, false, 9},
                 {&noOrange, true, 9},
                 {&nearOrange, true, 0},
                 {&farOrange, true, 9}};
    for (const auto& c : cases)
    {
        QuillMixProfiler p;
        if (c.withBase) p.SetBaseProfile(base);
        SetData(p, *c.data);
        KvSmartPtr<KvMergeInk2ColorTrafo> model(new KvMergeInk2ColorTrafo(), true);
        model->SetTrafo(p.GetBaseTrafo(), false);
        long line = 0;
        EXPECT_EQ(CodeAndLine([&] { p.AddExtraColors(model.Get(), p.GetBaseTrafo()); }, line),
                  c.code)
            << c.withBase << " " << c.data->dcs.Width();
        EXPECT_EQ(line, c.code == 0 ? 0 : 2154);
        if (c.code == 0)
        {
            // A missing cyan solid predicted by the base, the orange one measured.
            ASSERT_EQ(model->GetInkCount(), 5);
            KvSmartPtr<KvTrafo> b(p.GetBaseTrafo(), false);
            const KvVector cyan = b->Transform(KvVector(4, 'CMYK', 100.0, 0.0, 0.0, 0.0));
            const KvVector orange = OrangeChart().pcs.GetColVector(8);
            if (c.data == &noCyan)
            {
                EXPECT_LT(model->GetInk(0).colour.Distance(KvColorConversion('refl', cyan)), 1e-9);
            }
            EXPECT_LT(model->GetInk(4).colour.Distance(KvColorConversion('refl', orange)), 1e-9);
        }
    }
    QuillProfiler plain;
    long line = 0;
    EXPECT_EQ(CodeAndLine([&] { plain.AddExtraColors(nullptr, nullptr); }, line), 3u);
    EXPECT_EQ(line, 2122);
}

// A base file that is no profile is the reader's error and keeps the earlier base.
TEST(QuillMixProfiler, UnreadableBaseKeepsTheOldOne)
{
    TempFile junk("junk.icc");
    quilltest::WriteFile(junk.path, std::string(300, 'x'));
    QuillMixProfiler p;
    KvFileSpec good(ReferenceFile().c_str(), kFolderNone), bad(junk.path.c_str(), kFolderNone);
    p.SetBaseProfile(good);
    KvTrafo* before = p.GetBaseTrafo();
    EXPECT_NE(ErrorOf([&] { p.SetBaseProfile(bad); }), 0u);
    EXPECT_EQ(p.GetBaseTrafo(), before);
}

// "MergePrinter": the mixed-ink model over the reference becomes the calculator's
// device model with the MixInk parameters; the curve correction comes after the tone
// curve, which is the one computed without it.
TEST(QuillMixedPrinterProfile, ModelOverTheReference)
{
    const Chart chart = CMYKRamps();
    KvSmartPtr<KvCurveLinearization> plainCurve;
    for (const char* correction : {"0", "20"})
    {
        ModelProfiler p;
        p.skipTables = *correction != '0'; // one whole profile is enough
        SetData(p, chart);
        QuickPrinterOptions(p);
        p.SetOption("ProfileType", "MergePrinter");
        p.SetOption("RefProfile", CMYReferenceFile().c_str());
        p.SetOption("MixInkOpacity", "50");
        p.SetOption("MixInkCurveCorrection", correction);
        ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u) << correction;
        KvMergeInk2ColorTrafo* model = p.Model();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetInkCount(), 4);
        EXPECT_DOUBLE_EQ(model->GetOpacity(-1), 0.5);
        EXPECT_DOUBLE_EQ(model->GetCurveCorrection(-1), std::atof(correction) * 0.01);
        ASSERT_NE(model->GetToneCurve(), nullptr);
        if (plainCurve.IsNull())
            plainCurve.Set(new KvCurveLinearization(*model->GetToneCurve()), true);
        else
            for (double x : {0.1, 0.3, 0.5, 0.7, 0.9})
                EXPECT_NEAR(model->GetToneCurve()->Linearize(x), plainCurve->Linearize(x), 1e-12);
        // Read without storing: the defaults stay out of the store.
        EXPECT_FALSE(p.HasOption("MixInkMode"));
        if (p.skipTables) continue;
        EXPECT_EQ(p.GetProfile()->GetDCS(), 'CMYK');
        ExpectReferees(*p.GetProfile(), "merge-cmy-k");
    }
    ModelProfiler none;
    SetData(none, chart);
    none.SetOption("ProfileType", "MergePrinter");
    // Without its reference: refused with the kind's profiles before the work, naming it.
    std::string why;
    try
    {
        none.CalcProfile(nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 3u);
        why = e.GetMessage() != nullptr ? e.GetMessage() : "";
    }
    EXPECT_NE(why.find("MergePrinter: no reference profile (\"RefProfile\")"), std::string::npos)
        << why;
}

namespace
{

// The analytic CMYK printer with dot gain: every channel prints darker in the middle
// tones (v + gain v (100 - v) / 100).
class DotGainCMYK : public AnalyticCMYKModel
{
public:
    explicit DotGainCMYK(double gain) : fGain(gain) {}
    KvVector Transform(const KvVector& cmyk) override
    {
        KvVector v = cmyk;
        for (int i = 0; i < 4; ++i)
            v[i] = v[i] + fGain * v[i] * (100.0 - v[i]) / 100.0;
        return AnalyticCMYKModel::Transform(v);
    }

private:
    double fGain;
};

// Single-channel ramps and the composite ramp, measured on the printer.
Chart RampChart(KvTrafo& printer)
{
    Chart c;
    c.dcs = KvCalcLinearizationPatches('CMYK', 11);
    c.pcs = printer.TransformMatrix(c.dcs, nullptr);
    c.pcs.SetType('Lab ');
    return c;
}

// Mean Delta E of a profile's absolute colorimetric table against the chart.
double MeanError(const KvICCProfile& profile, const Chart& c)
{
    KvSmartPtr<KvTrafo> t(profile.NewDCS2PCSTrafo(3, -3, nullptr), true);
    double sum = 0.0;
    for (int j = 0; j < c.dcs.Width(); ++j)
        sum += DeltaE(t->Transform(c.dcs.GetColVector(j)), c.pcs.GetColVector(j));
    return sum / c.dcs.Width();
}

// Mean Delta E of the chart's colours sent through the profile's absolute colorimetric
// B2A table and printed.
double RoundTripError(const KvICCProfile& profile, const Chart& c, KvTrafo& printer)
{
    KvSmartPtr<KvTrafo> t(profile.NewPCS2DCSTrafo(3, -3, nullptr), true);
    double sum = 0.0;
    for (int j = 0; j < c.dcs.Width(); ++j)
    {
        const KvVector d = KvColorConversion('CMYK', t->Transform(c.pcs.GetColVector(j)));
        sum += DeltaE(printer.Transform(d), c.pcs.GetColVector(j));
    }
    return sum / c.dcs.Width();
}

} // namespace

// Measurements of the reference's own printing condition change the tables barely; the
// measured paper becomes the media white.
TEST(QuillLinearizedPrinterProfile, SameConditionKeepsTheTables)
{
    AnalyticCMYKModel printer;
    const Chart chart = RampChart(printer);
    QuillProfiler p;
    SetData(p, chart);
    p.SetOption("ProfileType", "LinearizePrinter");
    p.SetOption("RefProfile", ReferenceFile().c_str());
    p.SetOption("Description", "Linearized");
    ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
    KvICCProfile& result = *p.GetProfile();
    const KvICCProfile reference = ReadReference();
    EXPECT_EQ(Str(result.GetDescription()), "Linearized");
    EXPECT_LT(DeltaE(result.GetWhitePoint(false), chart.pcs.GetColVector(0)), 0.05);
    for (int i = 0; i < reference.GetTagCount(); ++i)
        EXPECT_NE(result.GetTag(reference.GetIndexedTag(i)->GetSignature(), false), nullptr) << i;

    KvSmartPtr<KvTrafo> a(result.NewDCS2PCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvTrafo> b(reference.NewDCS2PCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvTrafo> ai(result.NewPCS2DCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvTrafo> bi(reference.NewPCS2DCSTrafo(1, -3, nullptr), true);
    for (int j = 0; j < chart.dcs.Width(); j += 7)
    {
        const KvVector d = chart.dcs.GetColVector(j);
        // The reference's own table error shows in its fitted curves.
        EXPECT_LT(DeltaE(a->Transform(d), b->Transform(d)), 3.0) << j;
        const KvVector lab = b->Transform(d);
        const KvVector da = KvColorConversion('CMYK', ai->Transform(lab));
        const KvVector db = KvColorConversion('CMYK', bi->Transform(lab));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(da[i], db[i], 3.0) << j << " channel " << i;
    }
    ExpectReferees(result, "linsame");
}

// A printing condition with dot gain: the bent tables follow the new measurements
// much closer than the reference does.
TEST(QuillLinearizedPrinterProfile, DotGainIsFollowed)
{
    DotGainCMYK printer(0.4);
    const Chart chart = RampChart(printer);
    QuillProfiler p;
    SetData(p, chart);
    p.SetOption("ProfileType", "LinearizePrinter");
    p.SetOption("RefProfile", ReferenceFile().c_str());
    ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
    const double before = MeanError(ReadReference(), chart);
    const double after = MeanError(*p.GetProfile(), chart);
    EXPECT_GT(before, 3.0);
    EXPECT_LT(after, before * 0.5) << before << " " << after;
    // The other way: the device values of the B2A table print the colours asked for
    // about as well as the reference's do on its own printer (the small tables and
    // the gamut mapping of the ramps' colours make that floor).
    AnalyticCMYKModel plain;
    const double floor = RoundTripError(ReadReference(), RampChart(plain), plain);
    const double unbent = RoundTripError(ReadReference(), chart, printer);
    const double bent = RoundTripError(*p.GetProfile(), chart, printer);
    EXPECT_LT(bent, floor + 1.0) << floor;
    EXPECT_LT(bent, unbent * 0.75) << unbent;
}

// A reference handed over as a handle is left as it was; errors leave the result.
TEST(QuillLinearizedPrinterProfile, HandleUnchangedAndErrors)
{
    AnalyticCMYKModel printer;
    const Chart chart = RampChart(printer);
    KvSmartPtr<KvICCProfile> handle(new KvICCProfile(ReadReference()), true);
    const std::string before = Bytes(*handle);
    {
        QuillProfiler p;
        SetData(p, chart);
        p.SetOption("ProfileType", "LinearizePrinter");
        p.SetOption("SaveProfilerData", "4");
        ASSERT_EQ(p.SetOptionProfile("RefProfile", handle.Get()), 0);
        ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u);
        EXPECT_NE(p.GetProfile()->GetTag('targ', false), nullptr);
        EXPECT_EQ(handle->GetTag('targ', false), nullptr);
    }
    EXPECT_EQ(Bytes(*handle), before);

    const Chart rgb = RGBGrid(2);
    Chart none;
    none.dcs = KvMatrix(4, 0, 'CMYK');
    none.pcs = KvMatrix(3, 0, 'Lab ');
    const struct
    {
        const Chart* data;
        bool withReference;
        long line;
    } cases[] = {{&rgb, true, 2985},
                 // Without its reference: refused with the kind's profiles before the work.
                 {&chart, false, 0},
                 {&none, true, 0}};
    for (const auto& c : cases)
    {
        QuillProfiler p;
        SetData(p, *c.data);
        p.SetOption("ProfileType", "LinearizePrinter");
        if (c.withReference) p.SetOption("RefProfile", ReferenceFile().c_str());
        const std::string empty = UndatedBytes(*p.GetProfile());
        long line = 0;
        EXPECT_EQ(CodeAndLine([&] { p.CalcProfile(nullptr); }, line), 3u) << c.line;
        if (c.line != 0)
        {
            EXPECT_EQ(line, c.line);
        }
        EXPECT_EQ(UndatedBytes(*p.GetProfile()), empty);
    }
}

namespace
{
// The analytic CMYK printer with a cyan far off the reference's: a dot gain of 95 % at
// mid tones, or the cyan darkening with the fourth power of its value.
class CyanShapedCMYK : public AnalyticCMYKModel
{
public:
    explicit CyanShapedCMYK(bool gain) : fGain(gain) {}
    KvVector Transform(const KvVector& cmyk) override
    {
        KvVector v = cmyk;
        v[0] = fGain ? v[0] + 0.95 * v[0] * (100.0 - v[0]) / 100.0
                     : 100.0 * std::pow(v[0] / 100.0, 4.0);
        return AnalyticCMYKModel::Transform(v);
    }

private:
    bool fGain;
};

// The largest difference (percent) between the tone curves the profile's absolute
// table gives on the chart's ramps and those the chart's measurements give.
double ToneCurveDistance(const KvICCProfile& profile, const Chart& c)
{
    KvSmartPtr<KvTrafo> t(profile.NewDCS2PCSTrafo(3, -3, nullptr), true);
    KvMatrix computed = KvColorConversionMatrix('Lab ', t->TransformMatrix(c.dcs, nullptr));
    KvColorLinearization want('CMYK'), got('CMYK');
    KvCalcColorLinearization(c.dcs, c.pcs).CalcCurves(&want);
    KvCalcColorLinearization(c.dcs, computed).CalcCurves(&got);
    double worst = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int tone = 5; tone <= 95; tone += 5)
        {
            KvVector x(4, 'CMYK');
            x[i] = tone;
            worst = std::max(worst, std::fabs(want.Transform(x)[i] - got.Transform(x)[i]));
        }
    return worst;
}
} // namespace

// The re-toned reference promises the data's tone curve on every channel. A cyan its
// tables cannot be bent to is refused naming that promise, never answered with 0.
TEST(QuillLinearizedPrinterProfile, ToneCurvesOfTheDataOrRefused)
{
    for (bool gain : {true, false})
    {
        CyanShapedCMYK printer(gain);
        const Chart chart = RampChart(printer);
        QuillProfiler p;
        SetData(p, chart);
        p.SetOption("ProfileType", "LinearizePrinter");
        p.SetOption("RefProfile", ReferenceFile().c_str());
        std::string message;
        const unsigned long code = ErrorOf([&] { p.CalcProfile(nullptr); }, &message);
        if (code == 0)
        {
            EXPECT_LE(ToneCurveDistance(*p.GetProfile(), chart), 2.0) << gain;
            continue;
        }
        EXPECT_EQ(code, 2u) << gain;
        EXPECT_NE(message.find("promise broken: the profile is re-toned to its data"),
                  std::string::npos)
            << message;
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
    }
    // The data of the reference's own printer and a moderate gain keep the promise.
    for (double gain : {0.0, 0.4})
    {
        DotGainCMYK printer(gain);
        const Chart chart = RampChart(printer);
        QuillProfiler p;
        SetData(p, chart);
        p.SetOption("ProfileType", "LinearizePrinter");
        p.SetOption("RefProfile", ReferenceFile().c_str());
        ASSERT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 0u) << gain;
        EXPECT_LE(ToneCurveDistance(*p.GetProfile(), chart), 2.0) << gain;
    }
}

} // namespace file_QuillLinearizedPrinterTest
