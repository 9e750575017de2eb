// Every profile kind that builds on existing profiles or changes colours in the
// connection space, computed through the calculator from a small recipe (smallest
// grids), written to memory and read by the outside referees: lcms2 must open it and
// Argyll's iccdump -v 3 must read it without an error.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"
#include "engine/Kaleidon/QuillRefereeChecks.h"

namespace file_QuillProfileKindsRefereeTest
{

namespace
{
using printertest::Chart;
using Profile = KvSmartPtr<KvICCProfile>;

// A CMYK printer profile with all six tables and a media white point; flat gives a
// second printing condition whose shadows fill in.
Profile Printer(bool flat)
{
    Profile p = manipfixtures::NewPrinter('CMYK', 5, flat);
    p->AddColorantTag('wtpt', D50XYZ());
    return p;
}

// Measured colours (Lab) of device values printed on the profile's printer.
KvMatrix Measure(KvICCProfile& profile, const KvMatrix& dcs)
{
    KvSmartPtr<KvTrafo> t(profile.NewDCS2PCSTrafo(1, -3, nullptr), true);
    KvMatrix lab = KvColorConversionMatrix('Lab ', t->TransformMatrix(dcs, nullptr));
    lab.SetType('Lab ');
    return lab;
}

Chart CMYKChart(KvICCProfile& printer, int n)
{
    Chart c;
    c.dcs = KvGetColorGrid('CMYK', n);
    c.pcs = Measure(printer, c.dcs);
    return c;
}

// Four process inks and one spot ink: the CMYK corners (paper and every solid among
// them) without the spot, then the spot at 50 and 100 percent on paper.
Chart SpotChart(KvICCProfile& printer)
{
    const KvMatrix cmyk = KvGetColorGrid('CMYK', 2);
    const KvMatrix lab = Measure(printer, cmyk);
    const unsigned long type = KvColorType::Dim2InkSpace(5);
    Chart c;
    c.dcs = KvMatrix(5, cmyk.Width() + 2, type);
    c.pcs = KvMatrix(3, cmyk.Width() + 2, 'Lab ');
    for (int j = 0; j < cmyk.Width(); ++j)
    {
        for (int i = 0; i < 4; ++i)
            c.dcs(i, j) = cmyk(i, j);
        c.pcs.SetColVector(j, lab.GetColVector(j));
    }
    const int half = cmyk.Width(), solid = half + 1;
    c.dcs(4, half) = 50.0;
    c.dcs(4, solid) = 100.0;
    c.pcs.SetColVector(half, KvVector(3, 'Lab ', 78.0, 24.0, 32.0));
    c.pcs.SetColVector(solid, KvVector(3, 'Lab ', 62.0, 48.0, 66.0));
    return c;
}

// Colours given by device values and Lab, one per column.
Chart NamedChart(KvICCProfile& printer)
{
    Chart c;
    c.dcs = KvMatrix(4, 4, 'CMYK');
    const double values[4][4] = {{100, 0, 0, 0}, {0, 100, 0, 0}, {20, 30, 60, 0}, {40, 40, 40, 20}};
    for (int j = 0; j < 4; ++j)
        c.dcs.SetColVector(
            j, KvVector(4, 'CMYK', values[j][0], values[j][1], values[j][2], values[j][3]));
    c.pcs = Measure(printer, c.dcs);
    return c;
}

// Device values and the device values that print as they should: a tone correction of
// the printer, CMYK to CMYK.
Chart CMYKCorrection()
{
    Chart c;
    c.dcs = KvGetColorGrid('CMYK', 3);
    c.pcs = c.dcs;
    for (int j = 0; j < c.pcs.Width(); ++j)
        for (int i = 0; i < 4; ++i)
            c.pcs(i, j) = 100.0 * std::pow(c.dcs(i, j) / 100.0, 1.15);
    return c;
}

// A white and two greys of two whites, as XYZ: the source and destination condition.
Chart WhitesChart()
{
    const KvVector d65(3, 'XYZ ', 95.047, 100.0, 108.883), a(3, 'XYZ ', 109.85, 100.0, 35.585);
    Chart c;
    c.dcs = KvMatrix(3, 3, 'XYZ ');
    c.pcs = KvMatrix(3, 3, 'XYZ ');
    const double scale[] = {1.0, 0.5, 0.2};
    for (int j = 0; j < 3; ++j)
    {
        c.dcs.SetColVector(j, d65 * scale[j]);
        c.pcs.SetColVector(j, a * scale[j]);
    }
    return c;
}

// What one recipe sets up; profiles handed over as handles stay alive in held.
struct Job
{
    QuillProfiler& p;
    std::vector<Profile>& held;

    void Set(std::initializer_list<std::pair<const char*, const char*>> options)
    {
        for (const auto& [key, value] : options)
            p.SetOption(key, value);
    }
    void Hand(const char* key, const Profile& profile)
    {
        held.push_back(profile);
        ASSERT_EQ(p.SetOptionProfile(key, profile.Get()), 0) << key;
    }
};

struct Recipe
{
    const char* type;
    unsigned long deviceClass; // expected class, 0: not checked
    std::function<void(Job&)> setup;
};

const Recipe kRecipes[] = {
    {"LinearizePrinter", 'prtr',
     [](Job& j)
     {
         Profile ref = Printer(false);
         printertest::SetData(j.p, CMYKChart(*Printer(true), 3));
         j.Hand("RefProfile", ref);
     }},
    {"MergePrinter", 'prtr',
     [](Job& j)
     {
         Profile ref = Printer(false);
         printertest::SetData(j.p, SpotChart(*ref));
         j.Hand("RefProfile", ref);
         j.Set({{"ProfileSize", "-1"}});
     }},
    {"PreviewProfile", 0, [](Job& j) { j.Hand("SrcProfile", Printer(false)); }},
    {"ColorSeparation", 'link',
     [](Job& j)
     {
         printertest::SetData(j.p, CMYKChart(*Printer(false), 3));
         j.Set({{"SrcSpace", "RGB"}, {"ProfileSize", "-1"}});
     }},
    {"MergeDeviceLink", 'link',
     [](Job& j)
     {
         Profile src = Printer(false);
         printertest::SetData(j.p, SpotChart(*src));
         j.Hand("SrcProfile", src);
         j.Hand("DstProfile", Printer(true));
         j.Set({{"ProfileSize", "-1"}, {"GridA2B0", "3"}, {"DLType", "0"}});
     }},
    {"OptimizeDeviceLink", 'link',
     [](Job& j)
     {
         Profile dst = Printer(true);
         printertest::SetData(j.p, CMYKChart(*dst, 3));
         j.Hand("SrcProfile", Printer(false));
         j.Hand("DstProfile", dst);
         j.Hand("Src2DstProfile", manipfixtures::NewLink('CMYK', 5));
         j.Set({{"ProfileSize", "-1"}, {"GridA2B0", "3"}});
     }},
    {"NamedColors", 'nmcl', [](Job& j) { printertest::SetData(j.p, NamedChart(*Printer(false))); }},
    {"OptimizeColors", 'nmcl',
     [](Job& j)
     {
         Profile dst = Printer(true);
         const Chart named = NamedChart(*Printer(false));
         Profile source(new KvICCProfileAuto(), true);
         static_cast<KvICCProfileAuto*>(source.Get())
             ->SetColors(KvColorChart(named.dcs, named.pcs, nullptr));
         source->AddDescriptionTag("named", 0);
         printertest::SetData(j.p, NamedChart(*dst)); // the named colours printed
         j.Hand("SrcProfile", source);
         j.Hand("DstProfile", dst);
     }},
    {"TestchartColors", 'nmcl',
     [](Job& j) {
         j.Set({{"MinPatchCount", "24"}, {"MaxPatchCount", "24"}, {"Order", "Strips"}});
     }},
    {"Adaptation", 'abst', [](Job& j) { printertest::SetData(j.p, WhitesChart()); }},
    {"ChromaCorrection", 'abst',
     [](Job& j) {
         j.Set({{"ChromaCompression", "20"}, {"ProfileSize", "-1"}});
     }},
    {"Correction", 'abst',
     [](Job& j) {
         j.Set({{"CorrectionTemperature", "1500"}, {"CorrectionRedHue", "5"}});
     }},
    {"EditProfile", 'prtr',
     [](Job& j)
     {
         printertest::SetData(j.p, CMYKCorrection());
         j.Hand("SrcProfile", Printer(false));
         j.Set({{"A2B0EditMode", "1"}, {"B2A1EditMode", "6"}, {"SaveProfilerData", "4"}});
     }},
};

// A recipe with the profile version to write (2 or 4; iccdump reads version 2 only).
class QuillProfileKindsReferee : public ::testing::TestWithParam<std::tuple<Recipe, int>>
{
};

TEST_P(QuillProfileKindsReferee, WrittenProfileReadsInLcmsAndIccdump)
{
    const Recipe& r = std::get<0>(GetParam());
    const int version = std::get<1>(GetParam());
    std::vector<Profile> held;
    QuillProfiler p;
    Job job{p, held};
    r.setup(job);
    p.SetOption("ProfileType", r.type);
    p.SetOption("ProfileFormat", std::to_string(version).c_str());
    try
    {
        p.CalcProfile(nullptr);
    }
    catch (const KvError& e)
    {
        const std::string message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        FAIL() << r.type << ": error " << e.GetErr() << " " << message << " line " << e.GetLine();
    }
    KvICCProfile& result = *p.GetProfile();
    if (r.deviceClass != 0)
    {
        EXPECT_EQ(result.GetDeviceClass(), r.deviceClass) << r.type;
    }

    const std::string bytes = refereetest::Bytes(result, version);
    ASSERT_GE(bytes.size(), 128u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), version) << r.type;
    EXPECT_TRUE(refereetest::LcmsLoads(bytes)) << r.type;
    if (version == 4) return; // Argyll's iccdump reads version 2 only
    std::string out;
    const int rc = refereetest::Iccdump(bytes, out);
    if (rc == -2) return; // iccdump not installed
    EXPECT_EQ(rc, 0) << r.type << "\n" << out.substr(0, 2000);
    EXPECT_EQ(out.find("Error"), std::string::npos) << r.type << "\n" << out.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, QuillProfileKindsReferee,
                         ::testing::Combine(::testing::ValuesIn(kRecipes), ::testing::Values(2, 4)),
                         [](const ::testing::TestParamInfo<std::tuple<Recipe, int>>& info)
                         {
                             return std::string(std::get<0>(info.param).type) + "V" +
                                    std::to_string(std::get<1>(info.param));
                         });
} // namespace

} // namespace file_QuillProfileKindsRefereeTest
