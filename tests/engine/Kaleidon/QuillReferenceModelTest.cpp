// The printer road's device model taken from a reference: corrected toward the data,
// rescaled to the measured paper or refitted on a standard chart; and the colorant table
// of multi-colour profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "TestSupport.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"
#include "support/AnalyticMultiInkModel.h"

namespace file_QuillReferenceModelTest
{

using namespace printertest;

namespace
{

// A calculator whose "RefProfile" is an analytic printer, handed out the way the option
// hands out a profile's transform (a new reference per call); the tables are skipped, the
// device model stays readable.
struct ReferenceProfiler : QuillProfiler
{
    std::function<KvTrafo*()> reference;
    int intent = -100, grid = -100;

    KvTrafo* GetOptionProfileTrafo(const KvString& key, int i, int g) override
    {
        if (!(key == "RefProfile") || !reference) return QuillProfiler::GetOptionProfileTrafo(key, i, g);
        intent = i;
        grid = g;
        return reference();
    }
    void CalcPrtrTrafoTags(KvICCProfilePrtr&, KvProgress*) override {}
    KvTrafo* Model() const { return mDCS2PCSTrafo; }
};

KvVector XYZ(const KvVector& colour)
{
    return KvColorConversion('XYZ ', colour);
}

double DeltaE(const KvVector& a, const KvVector& b)
{
    return KvColorConversion('Lab ', a).Distance(KvColorConversion('Lab ', b));
}

// The chart's device values measured on the printer.
Chart Measured(KvTrafo& printer, const KvMatrix& device)
{
    Chart c;
    c.dcs = device;
    c.pcs = printer.TransformMatrix(device, nullptr);
    c.pcs.SetType('Lab ');
    return c;
}

KvVector Device(unsigned long type, std::vector<double> values)
{
    KvVector v(static_cast<int>(values.size()), type);
    for (size_t i = 0; i < values.size(); ++i)
        v[static_cast<int>(i)] = values[i];
    return v;
}

} // namespace

// "MeasurementScaling" with 13655 or 15339: the reference's absolute colorimetric
// transform rescaled in XYZ, channel by channel, from its own paper to the measured one
// with its black fixed: X' = B + (X - B) (Wm - B) / (Wr - B). The measured data count for
// nothing but their paper patch, which must lie within 0.1 of the device white.
TEST(QuillReferenceModel, MeasurementScalingMovesThePaperAndKeepsTheBlack)
{
    AnalyticCMYKModel printer;
    const KvVector white = Device('CMYK', {0, 0, 0, 0});
    const KvVector B = XYZ(printer.Transform(Device('CMYK', {100, 100, 100, 100})));
    const KvVector Wr = XYZ(printer.Transform(white));
    const KvVector paperLab = KvVector(3, 'Lab ', 89.0, 1.5, 4.0);
    const KvVector Wm = XYZ(paperLab);

    const struct
    {
        const char* scaling;
        double paperAt; // device distance of the paper patch from the white
        unsigned long code;
        long line;
    } cases[] = {{"ISO 13655", 0.0, 0, 0},   {"15339 M1", 0.1, 0, 0},   {"13655", 0.105, 3, 2937},
                 {"13655", 0.15, 3, 2937},  {"12647-2", 0.0, 3, 2947}, {"", 0.0, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.scaling) + " " + std::to_string(c.paperAt));
        Chart chart = Measured(printer, KvGetColorGrid('CMYK', 2));
        // The grid's first patch is the paper: measured darker and yellower, a little off
        // the white in the device values when the case asks for it.
        chart.dcs(0, 0) = c.paperAt;
        chart.pcs.SetColVector(0, paperLab);
        ReferenceProfiler p;
        p.reference = [] { return new AnalyticCMYKModel(); };
        SetData(p, chart);
        p.SetOption("MeasurementScaling", c.scaling);
        long line = 0;
        EXPECT_EQ(ErrorOf([&] { p.CalcPrtrProfile(nullptr); }, &line), c.code);
        EXPECT_EQ(p.intent, 3);
        EXPECT_EQ(p.grid, -3);
        if (c.code != 0)
        {
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(p.Model(), nullptr);
            continue;
        }
        ASSERT_NE(p.Model(), nullptr);
        if (*c.scaling == '\0')
        {
            // Without scaling the reference is corrected toward all the data: the measured
            // paper and the unchanged patches pull it, no rescale is exact.
            EXPECT_LT(DeltaE(p.Model()->Transform(white), paperLab), 0.05);
            continue;
        }
        for (const std::vector<double>& d :
             std::vector<std::vector<double>>{{0, 0, 0, 0},
                                              {100, 100, 100, 100},
                                              {80, 70, 70, 90},
                                              {40, 0, 60, 10},
                                              {20, 20, 20, 0},
                                              {0, 100, 0, 0}})
        {
            const KvVector x = XYZ(printer.Transform(Device('CMYK', d)));
            KvVector expected(3, 'XYZ ');
            for (int i = 0; i < 3; ++i)
                expected[i] = B[i] + (x[i] - B[i]) * (Wm[i] - B[i]) / (Wr[i] - B[i]);
            const KvVector got = XYZ(p.Model()->Transform(Device('CMYK', d)));
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i], expected[i], 1e-6 * (1.0 + expected[i]))
                    << d[0] << " " << d[1] << " " << d[2] << " " << d[3] << " channel " << i;
        }
    }
}

// "MeasurementCorrection" other than 0 refits the corrected reference on a standard chart
// (IT8.7/4 for four channels, RGB-756 in CMY for three) with a fitted model; 0 keeps the
// corrected reference as it is. Data measured on the reference itself leave the corrected
// reference equal to it, so the refit shows as a small departure from the reference.
TEST(QuillReferenceModel, MeasurementCorrectionRefitsOnAStandardChart)
{
    const struct
    {
        unsigned long type;
        const char* correction;
        bool refit;
        double pin[3]; // the refitted model at 35/55/65(/27.5): regression values
    } cases[] = {{'CMYK', "0", false, {}},
                 {'CMYK', "7", true, {48.158062401, 20.709099683, 12.231241957}},
                 {'CMY ', "1", true, {59.592488797, 24.066520321, 14.441276058}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.correction) + " " + std::to_string(KvColorType::GetDim(c.type)));
        std::function<KvTrafo*()> make;
        if (c.type == 'CMYK')
            make = [] { return new AnalyticCMYKModel(); };
        else
            make = [] { return new CMYPrinter(); };
        KvSmartPtr<KvTrafo> printer(make(), true);
        const Chart chart = Measured(*printer, KvGetColorGrid(c.type, 3));
        ReferenceProfiler p;
        p.reference = make;
        SetData(p, chart);
        p.SetOption("MeasurementCorrection", c.correction);
        ASSERT_EQ(ErrorOf([&] { p.CalcPrtrProfile(nullptr); }), 0u);
        ASSERT_NE(p.Model(), nullptr);
        KvSmartPtr<KvTrafo> corrected(
            NewOptimizedColorTrafo(printer.Get(), chart.dcs, chart.pcs), true);
        double largest = 0.0, sum = 0.0;
        int count = 0;
        for (double a : {5.0, 35.0, 65.0, 95.0})
            for (double b : {15.0, 55.0, 85.0})
            {
                const KvVector d = c.type == 'CMYK' ? Device('CMYK', {a, b, 100.0 - a, b * 0.5})
                                                    : Device('CMY ', {a, b, 100.0 - a});
                const double e = DeltaE(p.Model()->Transform(d), corrected->Transform(d));
                largest = std::max(largest, e);
                sum += e;
                ++count;
                // The refit stays a faithful model of the reference.
                EXPECT_LT(DeltaE(p.Model()->Transform(d), printer->Transform(d)), 1.5);
            }
        if (!c.refit)
        {
            EXPECT_EQ(largest, 0.0);
            continue;
        }
        EXPECT_GT(sum / count, 1e-3);
        // The chart and the fit's method word show in the refitted values.
        const KvVector pinned = p.Model()->Transform(c.type == 'CMYK' ? Device('CMYK', {35, 55, 65, 27.5})
                                                                       : Device('CMY ', {35, 55, 65}));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(pinned[i], c.pin[i], 1e-6) << i;
    }
}

// Five inks keep the corrected reference (here without data: the reference itself) as the
// model; only six or more are resampled by the fast ink model.
TEST(QuillReferenceModel, FiveInksKeepTheReference)
{
    const std::vector<AnalyticMultiInkModel::Ink> used = {AnalyticMultiInkModel::Orange()};
    AnalyticMultiInkModel printer(used);
    ReferenceProfiler p;
    p.reference = [used] { return new AnalyticMultiInkModel(used); };
    ASSERT_EQ(ErrorOf([&] { p.CalcPrtrProfile(nullptr); }), 0u);
    ASSERT_NE(p.Model(), nullptr);
    for (int ink = 0; ink < 5; ++ink)
    {
        KvVector d(5, printer.GetSrcType());
        d.Fill(0.0);
        d[ink] = 60.0;
        d[(ink + 1) % 5] = 20.0;
        EXPECT_EQ(DeltaE(p.Model()->Transform(d), printer.Transform(d)), 0.0) << ink;
    }
}

// The colorant table of a multi-colour profile: a source profile's table is taken over as
// far as both tables reach; without one every entry is named after the hue of its solid and
// coloured by it through the given transform; a "ChannelInfo" option wins over both.
TEST(QuillReferenceModel, ColorantTableFromTheSourceOrTheSolids)
{
    AnalyticMultiInkModel printer({AnalyticMultiInkModel::Orange(), AnalyticMultiInkModel::Green()});
    const char* const imports[] = {"Process Cyan", "Rubine", "Lemon", "Dense Black", "Tangerine", "Jade", "Extra"};
    const double labs[7][3] = {{55, -37, -50}, {48, 74, -3},  {88, -6, 95}, {12, 1, 1},
                               {65, 50, 70},   {60, -60, 20}, {50, 0, 0}};
    const char* const hues[] = {"Cyan", "Magenta", "Gold", "Black", "Orange", "Jade"};

    // Source tables of fewer, as many and more entries than the profile's six channels;
    // 0: no source profile. A source of XYZ PCS holds its colours in XYZ: they are read
    // as such and written in Lab (16-bit XYZ keeps the dark black to about 0.06).
    const struct
    {
        int count;
        unsigned long pcs;
    } sources[] = {{5, 'Lab '}, {6, 'Lab '}, {7, 'Lab '}, {0, 'Lab '}, {6, 'XYZ '}};
    for (const auto& s : sources)
    {
        const int sourceCount = s.count;
        SCOPED_TRACE(std::to_string(sourceCount) + (s.pcs == 'XYZ ' ? " XYZ" : ""));
        KvICCProfile source;
        source.Header().deviceClass = 'prtr';
        source.Header().colorSpace = '6CLR';
        source.Header().pcs = s.pcs;
        KvSmartPtr<KvColorantTableTag> imported(new KvColorantTableTag('clrt'), true);
        imported->SetColorantCount(sourceCount);
        for (int i = 0; i < sourceCount; ++i)
        {
            imported->SetColorantName(i, imports[i]);
            imported->SetColorantValue(
                i, KvColorConversion(s.pcs, KvVector(3, 'Lab ', labs[i][0], labs[i][1], labs[i][2])));
        }
        source.AddTag(imported.Get(), false);

        KvICCProfile profile;
        profile.Header().deviceClass = 'prtr';
        profile.Header().colorSpace = '6CLR';
        profile.Header().pcs = 'Lab ';
        QuillProfiler p;
        p.SetOption("ChannelInfo2", "Gold;Lab;80 10 70");
        // The last channel is named by its option: a source of five entries leaves it
        // to be computed, and the source profile here has no tables to compute it with.
        p.SetOption("ChannelInfo5", "Jade;Lab;60 -60 20");
        // A name alone, or with a type but no colour, names the channel; its colour is
        // still the solid's.
        if (sourceCount == 0)
        {
            p.SetOption("ChannelInfo3", "Key;Lab");
            p.SetOption("ChannelInfo4", "Signal Orange");
        }
        std::string message;
        ASSERT_EQ(ErrorOf([&] { p.AddColorantTableTag(profile, sourceCount > 0 ? &source : nullptr,
                                                      &printer, false); },
                          &message),
                  0u)
            << message;
        auto* table = dynamic_cast<KvColorantTableTag*>(profile.GetTag('clrt', false));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->GetColorantCount(), 6);
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(i);
            KvVector expected;
            std::string name;
            if (i == 2 || i == 5)
            {
                name = hues[i];
                expected = i == 2 ? KvVector(3, 'Lab ', 80.0, 10.0, 70.0) : KvVector(3, 'Lab ', 60.0, -60.0, 20.0);
            }
            else if (sourceCount > 0)
            {
                name = imports[i];
                expected = KvVector(3, 'Lab ', labs[i][0], labs[i][1], labs[i][2]);
            }
            else
            {
                name = i == 3 ? "Key" : i == 4 ? "Signal Orange" : hues[i];
                KvVector solid(6, '6CLR');
                solid.Fill(0.0);
                solid[i] = 100.0;
                expected = printer.Transform(solid);
            }
            EXPECT_EQ(std::string(table->GetColorantName(i).c_str()), name);
            const KvVector lab = table->GetColorantValue(i, 'Lab ');
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(lab[k], expected[k], s.pcs == 'XYZ ' ? 0.1 : 0.01) << k;
        }
    }
}


namespace
{
// A printer with its colours moved by a Lab offset.
class ShiftedPrinter : public AnalyticMultiInkModel
{
public:
    ShiftedPrinter(std::vector<Ink> inks, double dL, double da, double db)
        : AnalyticMultiInkModel(std::move(inks)), fShift{dL, da, db}
    {
    }
    KvVector Transform(const KvVector& v) override
    {
        KvVector lab = AnalyticMultiInkModel::Transform(v);
        for (int k = 0; k < 3; ++k)
            lab[k] += fShift[k];
        return lab;
    }

private:
    double fShift[3];
};
} // namespace

// A channel the source profile's colorant table does not reach is coloured by the source
// profile's relative colorimetric table (A2B1), not by its perceptual one (A2B0) nor by
// the transform the caller gives; without source and transform, by the profile's own A2B1.
TEST(QuillReferenceModel, SolidsAreColouredByTheColorimetricTable)
{
    const std::vector<AnalyticMultiInkModel::Ink> inks = {AnalyticMultiInkModel::Orange(),
                                                          AnalyticMultiInkModel::Violet()};
    KvICCProfile source;
    source.Header().deviceClass = 'prtr';
    source.Header().colorSpace = '6CLR';
    source.Header().pcs = 'Lab ';
    source.AddColorantTag('wtpt', KvVector(3, 'XYZ ', 96.42, 100.0, 82.49));
    const struct
    {
        icTagSignature sig;
        double shift[3];
    } tables[] = {{'A2B0', {0.0, 0.0, 8.0}}, {'A2B1', {-2.0, 3.0, 0.0}}};
    for (const auto& t : tables)
    {
        // The table's core works on normalised values.
        ShiftedPrinter printer(inks, t.shift[0], t.shift[1], t.shift[2]);
        KvTrafoList core;
        core.AddBack(new KvNorm2ColorTrafo('6CLR'), true);
        core.AddBack(&printer, false);
        core.AddBack(new KvColor2NormTrafo('Lab '), true);
        KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', t.sig), true);
        tag->NewLut16Data(6, 3, 256, 256, 2);
        tag->InitLut('6CLR', 'Lab ');
        tag->FillLutLut(&core, nullptr);
        source.AddTag(tag.Get(), false);
    }
    const KvICCProfile tablesOnly(source);
    KvSmartPtr<KvColorantTableTag> imported(new KvColorantTableTag('clrt'), true);
    imported->SetColorantCount(5);
    for (int i = 0; i < 5; ++i)
    {
        imported->SetColorantName(i, KvString::printf("Ink %d", i + 1));
        imported->SetColorantValue(i, KvVector(3, 'Lab ', 50.0, 0.0, 0.0));
    }
    source.AddTag(imported.Get(), false);

    KvICCProfile profile;
    profile.Header().deviceClass = 'prtr';
    profile.Header().colorSpace = '6CLR';
    profile.Header().pcs = 'Lab ';
    AnalyticMultiInkModel printer(inks);
    QuillProfiler p;
    std::string message;
    ASSERT_EQ(ErrorOf([&] { p.AddColorantTableTag(profile, &source, &printer, false); }, &message), 0u)
        << message;
    auto* table = dynamic_cast<KvColorantTableTag*>(profile.GetTag('clrt', false));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->GetColorantCount(), 6);
    EXPECT_EQ(std::string(table->GetColorantName(4).c_str()), "Ink 5");
    KvVector violet(6, '6CLR');
    violet.Fill(0.0);
    violet[5] = 100.0;
    const KvVector expected = ShiftedPrinter(inks, -2.0, 3.0, 0.0).Transform(violet);
    const KvVector lab = table->GetColorantValue(5, 'Lab ');
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(lab[k], expected[k], 0.01) << k;
    EXPECT_EQ(std::string(table->GetColorantName(5).c_str()), "Violet");

    // Without a source or a transform, the profile's own colorimetric table colours it.
    KvICCProfile own(tablesOnly);
    ASSERT_EQ(ErrorOf([&] { p.AddColorantTableTag(own, nullptr, nullptr, false); }, &message), 0u)
        << message;
    table = dynamic_cast<KvColorantTableTag*>(own.GetTag('clrt', false));
    ASSERT_NE(table, nullptr);
    const KvVector ownLab = table->GetColorantValue(5, 'Lab ');
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(ownLab[k], expected[k], 0.01) << k;
}

// Six inks and more: the corrected reference is resampled (1000 generated colours per ink
// beyond two, a fixed count, so this test takes its minute or two under the sanitizers
// whatever the chart) and fitted together with the measured patches by the fast ink model.
// The data are the paper and the six solids of a press whose paper is darker and bluer
// than the reference's.
TEST(QuillReferenceModel, SixInksAreResampledByTheFastInkModel)
{
    const std::vector<AnalyticMultiInkModel::Ink> used = {AnalyticMultiInkModel::Orange(),
                                                          AnalyticMultiInkModel::Green()};
    AnalyticMultiInkModel printer(used);
    const unsigned long type = printer.GetSrcType();
    KvMatrix device(6, 7, type);
    device.Fill(0.0);
    for (int ink = 0; ink < 6; ++ink)
        device(ink, ink + 1) = 100.0;
    Chart chart = Measured(printer, device);
    const KvVector paper(3, 'Lab ', 93.0, 0.5, -3.0);
    chart.pcs.SetColVector(0, paper);
    ASSERT_GT(DeltaE(printer.Transform(device.GetColVector(0)), paper), 2.0);
    ReferenceProfiler p;
    p.reference = [used] { return new AnalyticMultiInkModel(used); };
    SetData(p, chart);
    ASSERT_EQ(ErrorOf([&] { p.CalcPrtrProfile(nullptr); }), 0u);
    ASSERT_NE(p.Model(), nullptr);
    // The measured patches are part of the fit (the green solid lies beyond the a* the
    // model's table encodes and is left out).
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(DeltaE(p.Model()->Transform(device.GetColVector(i)), chart.pcs.GetColVector(i)), 0.01)
            << i;
    // Away from the patches the fit follows the reference closely but not exactly (the
    // corrected reference itself would be exact there); regression values of the engine.
    const struct
    {
        std::vector<double> device;
        double lab[3];
    } pins[] = {{{35, 55, 65, 27.5, 0, 0}, {48.432135500, 20.402343750, 12.296875000}},
                {{0, 40, 70, 0, 60, 0}, {67.727168688, 61.730468750, 56.000000000}},
                {{50, 0, 20, 10, 0, 45}, {63.875791562, -52.347656250, 3.949218750}},
                {{20, 20, 20, 0, 20, 20}, {74.207466090, 0.611243124, 7.915382171}}};
    for (const auto& pin : pins)
    {
        const KvVector d = Device(type, pin.device);
        const KvVector lab = p.Model()->Transform(d);
        const double off = DeltaE(lab, printer.Transform(d));
        EXPECT_GT(off, 0.05) << pin.device[0];
        EXPECT_LT(off, 3.0) << pin.device[0];
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(lab[k], pin.lab[k], 1e-6) << pin.device[0] << " " << k;
    }
}


namespace
{
// A four-ink model giving remission spectra: each band the paper's 0.9 darkened by the
// inks, and the band at index 15 (530 nm) dipping to dip below 0 in the solid of all four.
class SpectralModel : public KvTrafo
{
public:
    explicit SpectralModel(double dip) : fDip(dip) {}
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 36; }
    unsigned long GetSrcType() const override { return 'CMYK'; }
    unsigned long GetDstType(unsigned long) const override { return 'refl'; }
    KvVector Transform(const KvVector& in) override
    {
        const double ink = (in[0] + in[1] + in[2] + in[3]) / 400.0;
        KvVector out(36, 'refl');
        for (int i = 0; i < 36; ++i)
            out[i] = 0.9 * (1.0 - ink);
        if (ink >= 1.0) out[15] = -fDip;
        return out;
    }

private:
    double fDip;
};
} // namespace

// The spectra of a model the calculation made of an option's profile may dip below no light
// by its fitting noise (a CMY reference fitted to a press's four inks reached -0.0025): such
// a dip reads as 0. The same dip in a model handed over from outside is refused, as is a
// deeper one of the calculation's own.
TEST(QuillReferenceModel, OwnModelSpectraMayDipByTheirNoise)
{
    struct Case
    {
        double dip;
        const char* origin;
        bool refused;
    };
    const Case cases[] = {
        {0.0008, "the model made of RefProfile", false},
        {0.0025, "the model made of RefProfile", false},
        {0.0100, "the model made of RefProfile", false},
        {0.0200, "the model made of RefProfile", true},
        {0.0008, nullptr, true},
    };
    for (const Case& c : cases)
    {
        KvSmartPtr<KvTrafo> model(new SpectralModel(c.dip), true);
        unsigned long code = 0;
        std::string why;
        try
        {
            QuillProfiler::CheckPrinterModel(model.Get(), false, c.origin);
        }
        catch (const KvError& e)
        {
            code = e.GetErr();
            why = e.GetMessage() != nullptr ? e.GetMessage() : "";
        }
        EXPECT_EQ(code, c.refused ? 10u : 0u) << c.dip << " " << (c.origin ? c.origin : "outside");
        if (c.refused) EXPECT_NE(why.find("SPECTRAL_NM_530"), std::string::npos) << why;
    }
}

} // namespace file_QuillReferenceModelTest
