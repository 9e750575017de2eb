// The printer table settings: grid sizes of the presets and overrides, the compression
// and colour-difference settings handed to the builder, the '4CLR' rule, the 'chad'
// tag of adapted data and the measurement tag. A recording builder stands in for the
// table calculation where only the settings matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Kaleidon/QuillDataPreparation.h"
#include "Kaleidon/QuillProfiler.h"
#include "TestSupport.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"

namespace file_QuillPrinterSettingsTest
{

using namespace printertest;

namespace
{

struct Grids
{
    int g[7];
    bool operator==(const Grids& o) const
    {
        for (int i = 0; i < 7; ++i)
            if (g[i] != o.g[i]) return false;
        return true;
    }
};

std::ostream& operator<<(std::ostream& out, const Grids& x)
{
    for (int i = 0; i < 7; ++i)
        out << x.g[i] << (i < 6 ? "," : "");
    return out;
}

Grids GridsOf(QuillProfiler& p, unsigned long type)
{
    Grids x;
    p.GetGridSizes(type, x.g[0], x.g[1], x.g[2], x.g[3], x.g[4], x.g[5], x.g[6]);
    return x;
}

// A builder that records what it is given and writes only the header's colour space.
class RecordingBuilder : public KvICCProfilePrtr
{
public:
    void SetPerceptualCompression(int r, double chroma, int r2, double merge) override
    {
        perc[0] = r, perc[1] = chroma, perc[2] = r2, perc[3] = merge;
    }
    void SetSaturationCompression(int r, double chroma, int r2, double merge) override
    {
        sat[0] = r, sat[1] = chroma, sat[2] = r2, sat[3] = merge;
    }
    void SetColorDifferences(eKvColorDifference a, eKvColorDifference b,
                             eKvColorDifference c) override
    {
        cd[0] = a, cd[1] = b, cd[2] = c;
    }
    void CalcLUTs(KvTrafo* model, int a, int b, int c, int d, int e, int f, int g, const KvMatrix&,
                  KvProgress*) override
    {
        Header().colorSpace = static_cast<unsigned int>(model->GetSrcType());
        grids = Grids{{a, b, c, d, e, f, g}};
    }
    void CalcLUTs(const KvMatrix& device, const KvMatrix&, int a, int b, int c, int d, int e, int f,
                  int g, const KvMatrix&, KvProgress*) override
    {
        Header().colorSpace = static_cast<unsigned int>(device.GetType());
        grids = Grids{{a, b, c, d, e, f, g}};
        fromData = true;
    }
    double perc[4] = {-9, -9, -9, -9}, sat[4] = {-9, -9, -9, -9};
    eKvColorDifference cd[3] = {-9, -9, -9};
    Grids grids{{0, 0, 0, 0, 0, 0, 0}};
    bool fromData = false;
};

// A four-ink device whose fourth ink is an orange: no channel acts as black.
class NoBlackModel : public AnalyticCMYKModel
{
public:
    KvVector Transform(const KvVector& cmyk) override
    {
        KvVector v = cmyk;
        v[1] = std::min(100.0, v[1] + 0.5 * v[3]);
        v[2] = std::min(100.0, v[2] + 0.8 * v[3]);
        v[3] = 0.0;
        return AnalyticCMYKModel::Transform(v);
    }
};

} // namespace

TEST(QuillPrinterSettings, GridSizesOfThePresets)
{
    // mini 3/5, small 6/9, default 11/17, medium-large 13/25, large 17/33, very large 25/65
    const struct
    {
        const char* size;
        Grids cmyk;
    } cases[] = {
        {nullptr, {{11, 11, 11, 17, 17, 17, 17}}},
        {"1", {{11, 11, 11, 17, 17, 17, 17}}},
        {"0", {{6, 6, 6, 9, 9, 9, 9}}},
        {"-1", {{3, 3, 3, 5, 5, 5, 5}}},
        {"-2", {{3, 17, 3, 5, 33, 5, 33}}},
        {"-3", {{17, 3, 3, 33, 5, 5, 5}}},
        {"2", {{13, 13, 11, 33, 33, 17, 33}}},
        {"3", {{17, 25, 17, 33, 65, 33, 65}}},
        {"4", {{25, 25, 25, 65, 65, 65, 65}}},
    };
    for (const auto& c : cases)
    {
        QuillProfiler p;
        if (c.size != nullptr) p.SetOption("ProfileSize", c.size);
        EXPECT_EQ(GridsOf(p, 'CMYK'), c.cmyk) << (c.size ? c.size : "unset");
        // Not recorded: the preset is read without storing its default.
        EXPECT_EQ(p.HasOption("ProfileSize"), c.size != nullptr);
    }
    // A size of no preset (the row holds -3 to 4) is refused when the sizes are read, not
    // read as the default or the very large preset.
    for (const char* size : {"-7", "-4", "5", "9"})
    {
        QuillProfiler p;
        p.SetOption("ProfileSize", size);
        std::string message;
        EXPECT_EQ(ErrorOf([&] { GridsOf(p, 'CMYK'); }, &message), 3u) << size;
        EXPECT_NE(message.find("ProfileSize"), std::string::npos) << message;
    }
    // Three device channels: the A2B tables are sized like the B2A ones.
    QuillProfiler rgb;
    EXPECT_EQ(GridsOf(rgb, 'RGB '), (Grids{{17, 17, 17, 17, 17, 17, 17}}));
}

TEST(QuillPrinterSettings, OverridesReachOnlyTheirTable)
{
    QuillProfiler p;
    p.SetOption("ProfileSize", "2");
    p.SetOption("GridB2A1", "65");
    EXPECT_EQ(GridsOf(p, 'CMYK'), (Grids{{13, 13, 11, 33, 65, 17, 33}}));
    // A grid of one point is no table: refused, not read as the preset's size.
    p.SetOption("GridA2B0", "1");
    Grids refused;
    EXPECT_EQ(ErrorOf([&] { refused = GridsOf(p, 'CMYK'); }), 3u);
    p.SetOption("GridA2B0", "0");
    p.SetOption("GridGamut", "9");
    p.SetOption("GridA2B2", "2");
    EXPECT_EQ(GridsOf(p, 'CMYK'), (Grids{{13, 13, 2, 33, 65, 17, 9}}));
    p.SetOption("GridB2A2", "129");
    EXPECT_EQ(GridsOf(p, 'CMYK'), (Grids{{13, 13, 2, 33, 65, 129, 9}}));
    // A four-channel table of 39 points (2.3 million nodes) is more than a user waits for.
    p.SetOption("GridA2B1", "39");
    Grids unused;
    EXPECT_EQ(ErrorOf([&] { unused = GridsOf(p, 'CMYK'); }), 3u);
    p.SetOption("GridA2B1", "38");
    EXPECT_EQ(GridsOf(p, 'CMYK'), (Grids{{13, 38, 2, 33, 65, 129, 9}}));
}

// An override no table can hold is refused when the calculation starts, before any work
// (100000 points used to run for minutes at gigabytes, 256 failed only at the end).
TEST(QuillPrinterSettings, OverridesAboveTheTableFieldAreRefusedFirst)
{
    for (const char* key : {"GridA2B0", "GridB2A1", "GridGamut"})
        for (const char* value : {"256", "100000"})
        {
            QuillProfiler p;
            p.SetOption(key, value);
            Grids unused;
            EXPECT_EQ(ErrorOf([&] { unused = GridsOf(p, 'CMYK'); }), 3u) << key << value;
            // No data, no model: the check comes first, or the calculation would fail on
            // the missing data with another code.
            for (const char* type : {"Printer", "DeviceLink", "Monitor"})
            {
                p.SetOption("ProfileType", type);
                std::string message;
                EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &message), 3u) << key << type;
                EXPECT_NE(message.find(key), std::string::npos) << message;
            }
        }
}

TEST(QuillPrinterSettings, CompressionAndColourDifferencesReachTheBuilder)
{
    const struct
    {
        const char* chroma; // "PerceptualChromaCompression"
        double factor;
    } chroma[] = {{nullptr, 1.0}, {"0", 1.0}, {"25", 0.8}, {"-20", 1.2}, {"100", 0.5}};
    for (const auto& c : chroma)
    {
        QuillProfiler p;
        p.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new AnalyticCMYKModel(), true).Get());
        if (c.chroma != nullptr)
        {
            p.SetOption("PerceptualChromaCompression", c.chroma);
            p.SetOption("SaturationChromaCompression", c.chroma);
        }
        KvSmartPtr<RecordingBuilder> b(new RecordingBuilder(), true);
        p.CalcPrtrTrafoTags(*b, nullptr);
        EXPECT_DOUBLE_EQ(b->perc[1], c.factor) << (c.chroma ? c.chroma : "unset");
        EXPECT_DOUBLE_EQ(b->sat[1], c.factor);
        EXPECT_EQ(b->perc[0], 0);
        EXPECT_EQ(b->perc[3], 0.0);
        EXPECT_EQ(b->cd[0], -1);
        EXPECT_EQ(b->grids, (Grids{{11, 11, 11, 17, 17, 17, 17}}));
        EXPECT_FALSE(b->fromData);
    }

    QuillProfiler p;
    p.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new AnalyticCMYKModel(), true).Get());
    p.SetOption("PerceptualCompression", "14");
    p.SetOption("PerceptualCompression2", "13"); // no "RefGamutProfile": no reference
    p.SetOption("PerceptualCompressionMergeFactor", "37,5");
    p.SetOption("SaturationCompression", "2");
    p.SetOption("SaturationCompression2", "15");
    p.SetOption("SaturationCompressionMergeFactor", "80");
    p.SetOption("OOGMethod", "dE2000");
    p.SetOption("OOGMethod1", "21");
    p.SetOption("OOGMethod2", "no such metric");
    KvSmartPtr<RecordingBuilder> b(new RecordingBuilder(), true);
    p.CalcPrtrTrafoTags(*b, nullptr);
    EXPECT_EQ(b->perc[0], 14);
    EXPECT_EQ(b->perc[2], 13);
    EXPECT_DOUBLE_EQ(b->perc[3], 0.375);
    EXPECT_EQ(b->sat[0], 2);
    EXPECT_EQ(b->sat[2], 15);
    EXPECT_DOUBLE_EQ(b->sat[3], 0.8);
    EXPECT_EQ(b->cd[0], KvColorDifference::NameToMode("dE2000"));
    EXPECT_EQ(b->cd[1], 21);
    EXPECT_EQ(b->cd[2], -1);
    EXPECT_EQ(b->GetCompressionRefTrafo(), nullptr);
    // The default black generation of a CMYK printer is set.
    EXPECT_NE(dynamic_cast<KvGCRSeparation*>(b->GetSeparation()), nullptr);
}

TEST(QuillPrinterSettings, FourInksWithoutBlackGenerationAreFourColour)
{
    // A device without a black channel and a black point without black: no separation.
    for (const char* dcsType : {"", "CMYK", "cmyk"})
    {
        QuillProfiler p;
        p.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new NoBlackModel(), true).Get());
        p.SetOption("InkMax", "100 100 100 0 Lock");
        if (*dcsType) p.SetOption("DCSDataType", dcsType);
        KvSmartPtr<RecordingBuilder> b(new RecordingBuilder(), true);
        p.CalcPrtrTrafoTags(*b, nullptr);
        EXPECT_EQ(b->GetSeparation(), nullptr);
        EXPECT_EQ(b->Header().colorSpace, std::string(dcsType) == "CMYK" ? 'CMYK' : '4CLR')
            << dcsType;
    }
    // With a black generation the space stays CMYK.
    QuillProfiler p;
    p.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new AnalyticCMYKModel(), true).Get());
    KvSmartPtr<RecordingBuilder> b(new RecordingBuilder(), true);
    p.CalcPrtrTrafoTags(*b, nullptr);
    EXPECT_EQ(b->Header().colorSpace, 'CMYK');
}

TEST(QuillPrinterSettings, AdaptedDataGiveTheirMatrixAsChad)
{
    const Chart chart = CMYKGrid(3);
    for (const char* type : {"bradford", "ciecam02"})
    {
        QuillProfiler p;
        SetData(p, chart);
        p.SetOption("SrcIllumination", "D50");
        p.SetOption("DstIllumination", "D65");
        p.SetOption("AdaptationType", type);
        KvSmartPtr<RecordingBuilder> b(new RecordingBuilder(), true);
        p.CalcPrtrTrafoTags(*b, nullptr);
        EXPECT_TRUE(b->fromData);
        EXPECT_EQ(b->grids, (Grids{{11, 11, 11, 17, 17, 17, 17}}));
        auto* chad = dynamic_cast<KvChromaticAdaptationTag*>(b->GetTag('chad', false));
        ASSERT_NE(chad, nullptr) << type;

        // The matrix the data preparation applied, J x L.
        KvDataBase options;
        options.SetString("SrcIllumination", "D50");
        options.SetString("DstIllumination", "D65");
        options.SetString("AdaptationType", type);
        KvMatrix dcs = chart.dcs, pcs = chart.pcs, expected;
        QuillDataPreparation(&options).ProcessAdaptation(dcs, pcs, expected);
        ASSERT_EQ(expected.Height(), 3);
        const KvMatrix m = chad->GetMatrix();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(m.GetColVector(c)[r], expected.GetColVector(c)[r], 1e-4);
        // Not the identity: D50 and D65 differ.
        double offIdentity = 0.0;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                offIdentity =
                    std::max(offIdentity, std::fabs(m.GetColVector(c)[r] - (r == c ? 1.0 : 0.0)));
        EXPECT_GT(offIdentity, 0.003);
    }
    // Without an adaptation no 'chad'.
    QuillProfiler p;
    SetData(p, chart);
    KvSmartPtr<RecordingBuilder> b(new RecordingBuilder(), true);
    p.CalcPrtrTrafoTags(*b, nullptr);
    EXPECT_EQ(b->GetTag('chad', false), nullptr);
}

TEST(QuillPrinterSettings, MeasurementTagOfTheModel)
{
    // Bits 2 and 3 ask for the data: with a CMYK model the IT8.7/4 chart through it.
    const struct
    {
        const char* value;
        bool targ, trg2;
    } cases[] = {{"0", false, false}, {"1", false, false}, {"4", true, false}, {"8", false, true}};
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetDCS2PCSTrafo(KvSmartPtr<KvTrafo>(new AnalyticCMYKModel(), true).Get());
        p.SetOption("SaveProfilerData", c.value);
        KvSmartPtr<RecordingBuilder> b(new RecordingBuilder(), true);
        p.CalcPrtrTrafoTags(*b, nullptr);
        EXPECT_EQ(b->GetTag('targ', false) != nullptr, c.targ) << c.value;
        EXPECT_EQ(b->GetTag('trg2', false) != nullptr, c.trg2) << c.value;
        if (c.targ)
        {
            const KvColorChart chart(b->GetText('targ'));
            EXPECT_EQ(chart.GetMatrix('DCS ').Width(), 1617);
        }
    }
}

} // namespace file_QuillPrinterSettingsTest
