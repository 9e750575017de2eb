// The promises every profile type declares in the calculator's table of types, held on
// the final result of each: a total ink asked for is kept or refused by name on every
// road that reads it; and the roads that once answered 0 above what they were asked for
// (a separation, a generated chart, an edited profile, pure black with a channel order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "QuillAnswer.h"
#include "QuillPrinterFixtures.h"
#include "QuillThinnedChart.h"

namespace file_QuillPromiseTableTest
{

namespace
{

using printertest::Press;
using printertest::PressProfile;

// The option-table reader of each profile type (the kinds KvOptionReader names).
unsigned ReaderOf(const std::string& type)
{
    static const struct
    {
        const char* type;
        unsigned reader;
    } kReaders[] = {
        {"Printer", kOptPrinter},
        {"LinearizePrinter", kOptPrinter},
        {"MergePrinter", kOptPrinter},
        {"Monitor", kOptMonitor},
        {"Adaptation", kOptCorrection},
        {"ChromaCorrection", kOptCorrection},
        {"Correction", kOptCorrection},
        {"EditProfile", kOptCorrection},
        {"DeviceLink", kOptLink},
        {"DirectLink", kOptLink},
        {"OptimizeDeviceLink", kOptLink},
        {"MergeDeviceLink", kOptLink},
        {"OptimizeColors", kOptNamed},
        {"NamedColors", kOptNamed},
        {"TestchartColors", kOptNamed},
        {"InkLimitDeviceLink", kOptInkLink},
        {"InkSplitDeviceLink", kOptInkLink},
        {"LinearizationDeviceLink", kOptLinearization},
        {"PreviewProfile", kOptSeparation},
        {"ColorSeparation", kOptSeparation},
    };
    for (const auto& r : kReaders)
        if (type == r.type) return r.reader;
    ADD_FAILURE() << "no reader known for " << type;
    return 0;
}

// The largest total of the result's device values: every colour of a chart, the nodes of
// a 9-point walk of a link's table (9 points per channel) or of a printer's PCS-to-device
// tables.
double MostInk(KvICCProfile& profile)
{
    if (auto* tag = dynamic_cast<KvNamedColor2TypeTag*>(profile.GetTag('ncl2', false)))
    {
        KvColorChart chart;
        tag->GetColors(chart);
        const KvMatrix d = chart.GetMatrix('DCS ');
        double most = 0.0;
        for (int j = 0; j < d.Width(); ++j)
            most = std::max(most, d.GetColVector(j).Sum());
        return most;
    }
    const bool link = profile.GetDeviceClass() == 'link';
    std::vector<icTagSignature> tables;
    if (link)
        tables = {'A2B0'};
    else
        tables = {'B2A0', 'B2A1', 'B2A2'};
    double most = 0.0;
    for (icTagSignature sig : tables)
    {
        KvSmartPtr<KvTrafoList> chain(profile.NewLutTrafo(sig), true);
        if (chain.IsNull()) continue;
        const unsigned long src = chain->GetSrcType();
        const int n = KvColorType::GetDim(src);
        constexpr int kPoints = 9;
        std::vector<int> index(static_cast<size_t>(n), 0);
        for (;;)
        {
            KvVector in(n, src);
            for (int i = 0; i < n; ++i)
                in[i] = KvColorType::GetMinValue(src, i) +
                        (KvColorType::GetMaxValue(src, i) - KvColorType::GetMinValue(src, i)) *
                            index[static_cast<size_t>(i)] / (kPoints - 1);
            most = std::max(most, chain->Transform(in).Sum());
            int i = n - 1;
            while (i >= 0 && ++index[static_cast<size_t>(i)] == kPoints)
                index[static_cast<size_t>(i--)] = 0;
            if (i < 0) break;
        }
    }
    return most;
}

// Four process inks and one spot ink: the CMYK corners printed on the profile's press
// (paper and every solid among them) without the spot, then the spot at 50 and 100
// percent on paper.
printertest::Chart SpotChart(KvICCProfile& press)
{
    const KvMatrix cmyk = KvGetColorGrid('CMYK', 2);
    KvSmartPtr<KvTrafo> t(press.NewDCS2PCSTrafo(1, -3, nullptr), true);
    const KvMatrix lab = KvColorConversionMatrix('Lab ', t->TransformMatrix(cmyk, nullptr));
    printertest::Chart c;
    c.dcs = KvMatrix(5, cmyk.Width() + 2, KvColorType::Dim2InkSpace(5));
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

// A job of each type that reads a total ink, asked with a tight one.
struct TotalJob
{
    const char* type;
    double total;
    std::function<void(QuillProfiler&)> set;
};

void Small(QuillProfiler& p)
{
    p.SetOption("ProfileSize", "-1");
}

const std::vector<TotalJob>& TotalJobs()
{
    static const std::vector<TotalJob> jobs = {
        {"Printer", 260.0, [](QuillProfiler& p) { printertest::SetData(p, Press(0)); }},
        // Re-toned from a reference locked to the same total.
        {"LinearizePrinter", 260.0,
         [](QuillProfiler& p)
         {
             QuillProfiler reference;
             printertest::SetData(reference, Press(1));
             Small(reference);
             reference.SetOption("InkTotal", "260 Lock");
             reference.CalcProfile(nullptr);
             KvSmartPtr<KvICCProfile> ref(new KvICCProfile(*reference.GetProfile()), true);
             printertest::SetData(p, Press(0));
             p.SetOptionProfile("RefProfile", ref.Get());
         }},
        // The press's four inks and a spot ink.
        {"MergePrinter", 260.0,
         [](QuillProfiler& p)
         {
             printertest::SetData(p, SpotChart(*PressProfile(0)));
             p.SetOptionProfile("RefProfile", PressProfile(0));
         }},
        {"DeviceLink", 240.0,
         [](QuillProfiler& p)
         {
             p.SetOptionProfile("SrcProfile", PressProfile(0));
             p.SetOptionProfile("DstProfile", PressProfile(1));
         }},
        // The link corrected: an ink limit of 240 between the presses' CMYK.
        {"OptimizeDeviceLink", 240.0,
         [](QuillProfiler& p)
         {
             QuillProfiler limit;
             limit.SetOption("ProfileType", "InkLimitDeviceLink");
             limit.SetOption("InkTotal", "240");
             limit.CalcProfile(nullptr);
             printertest::SetData(p, Press(1));
             p.SetOptionProfile("SrcProfile", PressProfile(0));
             p.SetOptionProfile("DstProfile", PressProfile(1));
             KvSmartPtr<KvICCProfile> link(new KvICCProfile(*limit.GetProfile()), true);
             p.SetOptionProfile("Src2DstProfile", link.Get());
         }},
        {"MergeDeviceLink", 260.0,
         [](QuillProfiler& p)
         {
             printertest::SetData(p, Press(0));
             p.SetOptionProfile("SrcProfile", PressProfile(0));
             p.SetOptionProfile("DstProfile", PressProfile(1));
         }},
        {"TestchartColors", 80.0,
         [](QuillProfiler& p)
         {
             p.SetOption("DCSDataType", "CMYK");
             p.SetOption("MinPatchCount", "300");
             p.SetOption("MaxPatchCount", "300");
         }},
        {"InkLimitDeviceLink", 150.0, [](QuillProfiler&) {}},
        // Cyan, magenta and yellow through, black left out: at most 300 at any input.
        {"InkSplitDeviceLink", 300.0,
         [](QuillProfiler& p)
         {
             p.SetOption("InkSplitChannels", "4 4 0 0 1 1 2 2");
             p.SetOption("InkSplitPreserveChannels", "0");
         }},
        // A source of inks: no black generation limits it.
        {"ColorSeparation", 260.0,
         [](QuillProfiler& p)
         {
             printertest::SetData(p, Press(0));
             p.SetOption("SrcSpace", "CMYK");
         }},
        // Its curves clipped at 90 % each print at most 360 together.
        {"LinearizationDeviceLink", 360.0,
         [](QuillProfiler& p)
         {
             printertest::SetData(p, Press(0));
             p.SetOption("ClipMaxOutValues", "0.9");
         }},
        // Pairs of inks passed through, full inks 400 % together: the clipping holds them.
        {"DirectLink", 260.0,
         [](QuillProfiler& p)
         {
             printertest::Chart c;
             c.dcs = KvGetColorGrid('CMYK', 3);
             c.pcs = c.dcs;
             printertest::SetData(p, c);
             p.SetOption("GridA2B0", "5");
             p.SetOption("ClipMaxOutValues", "1 1 1 1");
         }},
        {"EditProfile", 250.0,
         [](QuillProfiler& p)
         {
             printertest::SetData(p, Press(0));
             p.SetOptionProfile("SrcProfile", PressProfile(0));
             p.SetOption("ClipMaxOutValues", "1 1 1 1");
         }},
    };
    return jobs;
}

std::vector<std::string> TypeNames()
{
    int count = 0;
    const QuillProfiler::TypePromise* rows = QuillProfiler::GetTypePromises(count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(rows[i].type);
    return names;
}

class QuillPromiseTable : public ::testing::TestWithParam<std::string>
{
};
} // namespace

// Every row of the table of profile types declares what its result keeps, or why it
// keeps nothing. A row that reads "InkTotal" and keeps it: a result with a tight total
// keeps it at every node (or every colour), or the option is refused with 3 naming it. A
// row that keeps it not and says why refuses it with 3, naming it and the reason, before
// any work.
TEST_P(QuillPromiseTable, TypeKeepsWhatItDeclares)
{
    const std::string type = GetParam();
    int count = 0;
    const QuillProfiler::TypePromise* rows = QuillProfiler::GetTypePromises(count);
    const QuillProfiler::TypePromise* row = nullptr;
    for (int i = 0; i < count; ++i)
        if (type == rows[i].type) row = &rows[i];
    ASSERT_NE(row, nullptr);
    const bool keepsTotal = (row->promises & (kPromiseInkTotal | kPromiseInkTotalWithClip)) != 0;
    EXPECT_TRUE(row->promises != 0 || (row->none != nullptr && std::strlen(row->none) > 10))
        << type << " declares no promise and no reason";
    // A total a kind neither keeps nor refuses would be dropped while it answers 0.
    EXPECT_TRUE(keepsTotal || (row->none != nullptr && std::strlen(row->none) > 10))
        << type << " neither keeps a total ink nor says why not";

    // Every kind reads the total (the output clipping of its tables holds them to it); a
    // kind that keeps none says why, and refuses it.
    const KvOptionSpec* total = KvFindOptionSpec("InkTotal");
    ASSERT_NE(total, nullptr);
    EXPECT_NE(total->readers & ReaderOf(type), 0u) << type;
    if (!keepsTotal)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", type.c_str());
        p.SetOption("InkTotal", "250");
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << type << ": " << a.why;
        EXPECT_NE(a.why.find("\"InkTotal\" 250"), std::string::npos) << type << ": " << a.why;
        EXPECT_NE(a.why.find(row->none), std::string::npos) << type << ": " << a.why;
        return;
    }
    const TotalJob* job = nullptr;
    for (const TotalJob& j : TotalJobs())
        if (type == j.type) job = &j;
    ASSERT_NE(job, nullptr) << type << " keeps a total ink and has no job to show it";
    QuillProfiler p;
    p.SetOption("ProfileType", type.c_str());
    Small(p);
    job->set(p);
    p.SetOption("InkTotal", KvString::printf("%g", job->total).c_str());
    const Answer a = Calculate(p);
    if (a.code == 3)
    {
        EXPECT_NE(a.why.find("\"InkTotal\""), std::string::npos) << type << ": " << a.why;
        return;
    }
    if (a.code == 2)
    {
        // A builder that checks the total without making it: the result is refused,
        // naming the total it broke.
        EXPECT_NE(a.why.find("promise broken: "), std::string::npos) << type << ": " << a.why;
        const bool namesTotal =
            a.why.find(KvString::printf("limit %.3f", job->total).c_str()) != std::string::npos ||
            a.why.find(KvString::printf("more than %.1f in all", job->total).c_str()) !=
                std::string::npos;
        EXPECT_TRUE(namesTotal) << type << ": " << a.why;
        return;
    }
    ASSERT_EQ(a.code, 0u) << type << ": " << a.why;
    EXPECT_LE(MostInk(*p.GetProfile()), job->total + 0.6) << type;
}

INSTANTIATE_TEST_SUITE_P(QuillPromiseTypes, QuillPromiseTable, ::testing::ValuesIn(TypeNames()),
                         [](const ::testing::TestParamInfo<std::string>& info)
                         { return info.param; });

using printertest::SixInkChart;

// A separation with a total ink asked for keeps it whatever follows the black generation:
// the linearization after it lifted 260 to 265.5, a six-ink device's multi-colour
// generation ignored it (330.9), and so did a source of inks (400).
TEST(QuillPromiseKept, SeparationKeepsTheAskedTotal)
{
    const struct
    {
        const char* what;
        const char* src;
        bool six;
        bool linearize;
    } cases[] = {{"RGB, linearized", "RGB", false, true},
                 {"CMYK source", "CMYK", false, false},
                 {"six inks", "RGB", true, false}};
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "ColorSeparation");
        p.SetOption("ProfileSize", "-1");
        if (c.six)
            printertest::SetData(p, SixInkChart());
        else
            printertest::SetData(p, Press(0));
        p.SetOption("SrcSpace", c.src);
        if (c.linearize) p.SetOption("ColorSeparationLinearization", "1");
        p.SetOption("InkTotal", "260");
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << c.what << ": " << a.why;
        EXPECT_LE(MostInk(*p.GetProfile()), 260.6) << c.what;
        // The total is reached, not merely undercut: the darkest colours keep their ink.
        EXPECT_GE(MostInk(*p.GetProfile()), 250.0) << c.what;
    }
}

// A printer keeps the total of its own black generation between the nodes of its tables
// when no total is asked for, as it keeps one asked for: on the coarse grid of
// "ProfileSize" 3 the output curves lifted a mix of FOGRA30L's B2A1 nodes to 300.063 for
// its 300, and the result was refused (2) after all the work.
TEST(QuillPromiseKept, PrinterKeepsItsOwnTotalBetweenNodes)
{
    QuillProfiler p;
    p.SetOption("ProfileType", "Printer");
    p.SetOption("ProfileSize", "3");
    printertest::SetData(p, Press(1));
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        EXPECT_TRUE(QuillTableKeepsTotalBetweenNodes(*p.GetProfile(), sig, 300.0))
            << KvString().FromSig(sig).c_str();
    // The total is reached, not merely undercut.
    EXPECT_GE(MostInk(*p.GetProfile()), 290.0);
}

// A separation keeps the black of "InkMax" whatever its source: a source of inks passed
// K 100 through for a limit of 60. The limit holds on the device channel the channel
// order puts black on. An order that moves black failed on an RGB source with KvError 7
// ("vector index out of range"): the order was applied to the source colour.
TEST(QuillPromiseKept, SeparationKeepsInkMaxBlack)
{
    const struct
    {
        const char* src;
        const char* order;  // empty: none
        int black;          // the device channel of black
        const char* inkMax; // null: none asked, black reaches 100
    } cases[] = {{"CMYK", "", 3, "100 100 100 60"},
                 {"CMYK", "3 0 1 2", 2, "100 100 100 60"},
                 {"RGB", "3 0 1 2", 2, "100 100 100 60"},
                 {"RGB", "", 3, "100 100 100 60"},
                 {"RGB", "3 0 1 2", 2, nullptr}};
    for (const auto& c : cases)
    {
        const std::string what = std::string(c.src) + " order '" + c.order + "'";
        QuillProfiler p;
        p.SetOption("ProfileType", "ColorSeparation");
        p.SetOption("ProfileSize", "-1");
        printertest::SetData(p, Press(0));
        p.SetOption("SrcSpace", c.src);
        if (*c.order != 0) p.SetOption("ChannelOrder", c.order);
        if (c.inkMax != nullptr) p.SetOption("InkMax", c.inkMax);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << what << ": " << a.why;
        double most = 0.0;
        QuillVisitTableNodes(*p.GetProfile(), 'A2B0',
                             [&](const KvVector&, const KvVector& out)
                             { most = std::max(most, out[c.black]); });
        const double limit = c.inkMax != nullptr ? 60.0 : 100.0;
        EXPECT_LE(most, limit + 0.6) << what;
        // Black is reached, not merely undercut.
        EXPECT_GE(most, limit - 5.0) << what;
    }
}

// A direct link keeps a total only where its pairs give inks (grey a one-ink device): a
// table of light (RGB) or colours is refused by name before any work, whatever the clip, and
// so is a total below the full ink on grey that its clip does not hold. A link to RGB took
// the total, read its light as inks, and answered 0 or broke the promise after the work.
TEST(QuillPromiseKept, DirectLinkKeepsATotalOnlyOnInks)
{
    const struct
    {
        unsigned long out;
        const char* clip;
        const char* total;
        const char* refused; // null: kept
    } cases[] = {
        {'RGB ', "1 1 1", "90",
         "\"InkTotal\" 90: a \"DirectLink\" profile of 'CMYK' to 'RGB' writes no ink to "
         "limit"},
        {'Lab ', "1 1 1", "90", "of 'CMYK' to 'Lab' writes no ink to limit"},
        {'GRAY', "1", "150", nullptr},
        // The clip limits each channel: on one ink it holds a total below the full ink only
        // at or below it (at 90 with a clip of 1 the link wrote 90.6 and answered 2).
        {'GRAY', "1", "90",
         "\"InkTotal\" 90: a \"DirectLink\" profile to 'GRAY' writes one ink, up to 100 % "
         "under its output clip (\"ClipMaxOutValues\" 1)"},
        {'GRAY', "0.9", "90", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(KvColorType::GetName(c.out).c_str());
        QuillProfiler p;
        p.SetOption("ProfileType", "DirectLink");
        p.SetOption("ProfileSize", "-1");
        p.SetOption("GridA2B0", "3");
        printertest::Chart pairs;
        pairs.dcs = KvGetColorGrid('CMYK', 3);
        pairs.pcs = KvColorConversionMatrix(c.out, pairs.dcs);
        printertest::SetData(p, pairs);
        p.SetOption("ClipMaxOutValues", c.clip);
        p.SetOption("InkTotal", c.total);
        const Answer a = Calculate(p);
        if (c.refused != nullptr)
        {
            EXPECT_EQ(a.code, 3u) << a.why;
            EXPECT_NE(a.why.find(c.refused), std::string::npos) << a.why;
            continue;
        }
        ASSERT_EQ(a.code, 0u) << a.why;
        double most = 0.0;
        QuillVisitTableNodes(*p.GetProfile(), 'A2B0',
                             [&](const KvVector&, const KvVector& out)
                             { most = std::max(most, out.Sum()); });
        EXPECT_LE(most, std::atof(c.total) + 0.6);
        EXPECT_GE(most, std::min(std::atof(c.total), 100.0) - 1.0);
    }
}

// An edited profile acts on a total ink only through the output clipping: without a
// clip the total is refused by name, with one every node of the B2A tables keeps it
// (the source profile alone gives 300), and so do the colours between them: clipping
// curves that bend (a top of 95 % or 90 %) lifted mixes of nodes above the total, and
// the call the refusal advises was refused as a broken promise (2).
TEST(QuillPromiseKept, EditedProfileKeepsATotalOnlyWithAClip)
{
    for (const char* clip : {"", "1 1 1 1", "0.95 0.95 0.95 0.95", "0.9 0.9 0.9 0.9"})
    {
        SCOPED_TRACE(clip);
        QuillProfiler p;
        p.SetOption("ProfileType", "EditProfile");
        printertest::SetData(p, Press(0));
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOption("InkTotal", "250");
        if (*clip != 0) p.SetOption("ClipMaxOutValues", clip);
        const Answer a = Calculate(p);
        if (*clip == 0)
        {
            EXPECT_EQ(a.code, 3u) << a.why;
            EXPECT_NE(a.why.find("\"InkTotal\" 250"), std::string::npos) << a.why;
            EXPECT_NE(a.why.find("ClipMaxOutValues"), std::string::npos) << a.why;
            continue;
        }
        ASSERT_EQ(a.code, 0u) << a.why;
        EXPECT_LE(MostInk(*p.GetProfile()), 250.6);
    }
}

// Every patch of a generated chart keeps the total ink asked for: below one full ink the
// limiter raised totals to 100 (100.39 at 80), and 8-bit levels rounded up past it
// (150.59 at 150 on CMY, 240.39 at 240).
TEST(QuillPromiseKept, EveryChartPatchKeepsTheTotalInk)
{
    const struct
    {
        const char* type;
        const char* total;
        const char* count;
    } cases[] = {{"CMYK", "80", "300"}, {"CMY", "150", "200"}, {"CMYK", "240", "300"}};
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "TestchartColors");
        p.SetOption("DCSDataType", c.type);
        p.SetOption("MinPatchCount", c.count);
        p.SetOption("MaxPatchCount", c.count);
        p.SetOption("InkTotal", c.total);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << c.type << " " << c.total << ": " << a.why;
        auto* tag = dynamic_cast<KvNamedColor2TypeTag*>(p.GetProfile()->GetTag('ncl2', false));
        ASSERT_NE(tag, nullptr);
        KvColorChart chart;
        tag->GetColors(chart);
        const KvMatrix d = chart.GetMatrix('DCS ');
        EXPECT_EQ(d.Width(), std::atoi(c.count)) << c.type << " " << c.total;
        double most = 0.0;
        for (int j = 0; j < d.Width(); ++j)
        {
            most = std::max(most, d.GetColVector(j).Sum());
            // Every value an 8-bit level.
            for (int i = 0; i < d.Height(); ++i)
                EXPECT_NEAR(d(i, j) * 2.55, std::round(d(i, j) * 2.55), 0.01) << j;
        }
        EXPECT_LE(most, std::atof(c.total) + 0.01) << c.type << " " << c.total;
        EXPECT_GE(most, std::atof(c.total) - 2.0) << c.type << " " << c.total;
    }
}

namespace
{
// The press chart with its device channels handed over in the reverse order: K Y M C.
printertest::Chart BlackFirst(const printertest::Chart& in)
{
    const int n = in.dcs.Height();
    printertest::Chart out;
    out.dcs = KvMatrix(n, in.dcs.Width(), in.dcs.GetType());
    for (int j = 0; j < in.dcs.Width(); ++j)
        for (int i = 0; i < n; ++i)
            out.dcs.Value(i, j) = in.dcs(n - 1 - i, j);
    out.pcs = in.pcs;
    return out;
}

// The press chart without the solid of one channel printed alone (the patches of that ink
// above 97 and no other ink); -1: the whole chart.
printertest::Chart WithoutLoneSolid(const printertest::Chart& in, int channel, double above = 97.0)
{
    if (channel < 0) return in;
    std::vector<int> kept;
    for (int j = 0; j < in.dcs.Width(); ++j)
    {
        double others = 0.0;
        for (int i = 0; i < in.dcs.Height(); ++i)
            if (i != channel) others += in.dcs(i, j);
        if (!(in.dcs(channel, j) > above && others == 0.0)) kept.push_back(j);
    }
    return printertest::KeptPatches(in, kept);
}

// The chart with its cyan solid alone measured by L* darker than its black solid alone
// (a and b kept); 0: as printed.
printertest::Chart WithCyanSolidDarker(const printertest::Chart& in, double by)
{
    if (by == 0.0) return in;
    const auto lone = [&](int channel, int j)
    {
        for (int i = 0; i < in.dcs.Height(); ++i)
            if (in.dcs(i, j) != (i == channel ? 100.0 : 0.0)) return false;
        return true;
    };
    double black = std::nan("");
    for (int j = 0; j < in.dcs.Width(); ++j)
        if (lone(3, j)) black = in.pcs(0, j);
    // A matrix of its own: a copy shares the values of the chart it copies.
    printertest::Chart out;
    out.dcs = in.dcs;
    out.pcs = KvMatrix(in.pcs.Height(), in.pcs.Width(), in.pcs.GetType());
    for (int j = 0; j < in.pcs.Width(); ++j)
        for (int i = 0; i < in.pcs.Height(); ++i)
            out.pcs.Value(i, j) = i == 0 && lone(0, j) ? black - by : in.pcs(i, j);
    return out;
}
} // namespace

// Pure black with a channel order that moves black: the darkest neutral prints the
// device's black channel (where the order puts it) at the "InkMax" asked for, no other
// ink. The filter's black was left on the fourth channel there.
TEST(QuillPromiseKept, PureBlackKeepsInkMaxWithBlackMoved)
{
    const struct
    {
        const char* order;
        int black; // the device channel that holds black
    } cases[] = {{"3 2 1 0", 0}, {"0 1 2 3", 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.order);
        QuillProfiler p;
        printertest::SetData(p, c.black == 0 ? BlackFirst(Press(0)) : Press(0));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkMax", "95 85 85 100");
        p.SetOption("ChannelOrder", c.order);
        p.SetOption("Exceptions", "1");
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo(sig), true);
            ASSERT_FALSE(chain.IsNull());
            const KvVector black = chain->Transform(KvVector(3, 'Lab ', 0.0, 0.0, 0.0));
            ASSERT_EQ(black.GetDim(), 4);
            EXPECT_NEAR(black[c.black], 100.0, 0.05) << black.GetString().c_str();
            EXPECT_LE(black.Sum() - black[c.black], 0.05) << black.GetString().c_str();
        }
    }
}

// Greys as black alone with a channel order that moves black: neutral colours print the
// device's black channel (where the order puts it) alone, up to the "InkMax" black. The
// greys were searched on the fourth channel, limited by the black left there (0): every
// neutral, Lab 0 included, came out as the paper. An order that names as black a channel
// the chart shows is not black (cyan, on a C M Y K chart) is refused naming both options:
// the greys and the pure black went on that channel, and the profile printed Lab 0 as
// L* 60.5 cyan. A chart without one channel's solid alone is judged by the solids it has
// (the check was skipped, the same profile answering 0), a channel without its solid by its
// darkest patch alone, which decides only near the solid: a lighter tint stood in as the
// darkest ink and let magenta pass as black. A device link into a C M Y K press with such an order
// is refused alike for what keeps black alone (its exception words with what they bring along, its
// list): its K-only greys came out as cyan alone (K 100 as cyan 100, printing L* 60.7 for L* 20.0).
TEST(QuillPromiseKept, GreysOfBlackAloneFollowTheMovedBlack)
{
    const struct
    {
        bool link; // a device link from the first press into the second's profile
        const char* order;
        const char* exceptions;
        int noSolid; // the channel whose solid alone the chart lacks, -1 none
        double above = 97.0;       // the chart lacks noSolid's patches alone above this
        const char* key = nullptr; // of exceptions, the one of the profile type when null
        const char* says = "";     // in the refusal besides the options
        unsigned long code = 3;    // 0: taken
        double cyanDarker = 0.0;   // the chart's cyan solid measured this far below its black's
    } cases[] = {
        {false, "1 2 3 0", "4", -1},
        {false, "1 2 3 0", "1", -1},
        {false, "3 2 1 0", "4", -1},
        {false, "3 2 1 0", "1", -1},
        {false, "1 2 3 0", "4", 2},
        {false, "1 2 3 0", "1", 2},
        {false, "1 2 3 0", "4", 0},
        {false, "1 2 3 0", "1", 3},
        {true, "1 2 3 0", "8", -1},
        {true, "3 2 1 0", "1", -1},
        // The black's tints alone up to 60 % or none at all tell nothing of its solid: an
        // order naming magenta as black put the greys on magenta, Lab 0 printing L* 50.6.
        {false, "0 2 3 1", "4", 3, 61.0, nullptr,
         "only up to 60, so nothing tells that channel 1 prints darker"},
        {false, "0 2 3 1", "1", 3, 61.0, nullptr, "nothing tells that channel 1 prints darker"},
        {false, "0 2 3 1", "4", 3, 1.0, nullptr, "shows channel 3 nowhere alone"},
        // The true order with the black's tints alone up to 50 %: not refused as printing
        // in another ink, which nothing shows.
        {false, "0 1 2 3", "4", 3, 51.0, nullptr,
         "alone only up to 50, so nothing tells that it prints as black"},
        // The link keeps black alone for what the exceptions bring along, the optimize
        // word and a colour of its list as well: K 100 came out as cyan 100, printing L* 58.
        {true, "1 2 3 0", "256", -1},
        {true, "1 2 3 0", "512", -1},
        {true, "1 2 3 0", "4", -1, 97.0, "DLOptimizeExceptions"},
        {true, "1 2 3 0", "Spot CMYK 0 0 0 100", -1, 97.0, "DLExceptionList"},
        // The black's darkest patch alone at 90 % stands in for its solid: taken.
        {false, "0 1 2 3", "4", 3, 91.0, nullptr, "", 0},
        // Another ink's solid may print darker than the black by 5 L*, not by more.
        {false, "0 1 2 3", "4", -1, 97.0, nullptr, "", 0, 5.0},
        {false, "0 1 2 3", "1", -1, 97.0, nullptr,
         "solid of channel 3 alone measures L* 17.63 and the chart's solid of channel 0 alone "
         "L* 12.43",
         3, 5.2},
    };
    for (const auto& r : cases)
    {
        SCOPED_TRACE(testing::Message() << r.link << ", " << r.order << ", " << r.exceptions << ", "
                                        << r.noSolid << ", " << r.above << ", " << r.cyanDarker);
        QuillProfiler p;
        if (r.link)
        {
            p.SetOption("ProfileType", "DeviceLink");
            p.SetOptionProfile("SrcProfile", PressProfile(0));
            p.SetOptionProfile("DstProfile", PressProfile(1));
        }
        else
        {
            printertest::SetData(
                p,
                WithCyanSolidDarker(WithoutLoneSolid(Press(0), r.noSolid, r.above), r.cyanDarker));
            p.SetOption("InkTotal", "300");
        }
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ChannelOrder", r.order);
        const std::string key = r.key != nullptr ? r.key : r.link ? "DLExceptions" : "Exceptions";
        p.SetOption(key.c_str(), r.exceptions);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, r.code) << a.why;
        if (r.code == 0) continue;
        const std::string asked = key == "DLExceptionList" ? "" : std::string(" ") + r.exceptions;
        EXPECT_NE(a.why.find("\"" + key + "\"" + asked + " with \"ChannelOrder\" " + r.order),
                  std::string::npos)
            << a.why;
        EXPECT_NE(a.why.find(r.says), std::string::npos) << a.why;
    }
    // The black generation rests on the order as well, with nothing kept black alone: an
    // order that puts black on yellow (3 0 1 2), swaps yellow and black (0 1 3 2) or cyan
    // and magenta (1 0 2 3) on a C M Y K press is refused naming the order and the solid
    // that contradicts it. It answered 0: one ink was never inked, yellow printed as an
    // 11 % grey on the black channel, and a black limit was checked on the empty channel.
    const struct
    {
        bool link;
        const char* order;
        const char* says;
    } generated[] = {
        {true, "3 0 1 2", "the black generation puts black on channel 2"},
        {true, "0 1 3 2", "the black generation puts black on channel 2"},
        {true, "1 0 2 3", "names channel 1 as cyan, but the destination shows channel 1"},
        {false, "3 0 1 2", "the black generation puts black on channel 2"},
        {false, "0 1 3 2", "the black generation puts black on channel 2"},
        {false, "1 0 2 3", "its hue is nearest magenta's 350, not cyan's 230"},
    };
    for (const auto& g : generated)
    {
        SCOPED_TRACE(testing::Message() << g.link << ", " << g.order);
        QuillProfiler p;
        if (g.link)
        {
            p.SetOption("ProfileType", "DeviceLink");
            p.SetOptionProfile("SrcProfile", PressProfile(0));
            p.SetOptionProfile("DstProfile", PressProfile(1));
        }
        else
            printertest::SetData(p, Press(0));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ChannelOrder", g.order);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_NE(a.why.find("\"ChannelOrder\" " + std::string(g.order)), std::string::npos) << a.why;
        EXPECT_NE(a.why.find(g.says), std::string::npos) << a.why;
    }
    QuillProfiler p;
    printertest::SetData(p, BlackFirst(Press(0)));
    p.SetOption("ProfileSize", "-1");
    p.SetOption("InkMax", "95 85 85 85");
    p.SetOption("ChannelOrder", "3 2 1 0");
    p.SetOption("Exceptions", "4");
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
    {
        KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo(sig), true);
        ASSERT_FALSE(chain.IsNull());
        double last = 100.0;
        for (double l : {0.0, 30.0, 60.0})
        {
            const KvVector grey = chain->Transform(KvVector(3, 'Lab ', l, 0.0, 0.0));
            ASSERT_EQ(grey.GetDim(), 4);
            SCOPED_TRACE(std::to_string(l) + ": " + grey.GetString().c_str());
            EXPECT_GT(grey[0], 10.0);
            EXPECT_LE(grey[0], 85.01);
            EXPECT_LE(grey.Sum() - grey[0], 0.5);
            // Lighter greys, no more black.
            EXPECT_LE(grey[0], last + 0.01);
            last = grey[0];
        }
    }
}

// A total ink is asked for when the caller gives it. The default an earlier printer
// calculation stored on the same calculator is not: a type that refuses a total asked
// for, or keeps one only with a clip, calculated after it answered 3 for a total nobody
// asked for, and an ink split held itself to it (2). The caller's own total is still
// refused by name after such a default.
TEST(QuillPromiseKept, LeftOverTotalIsNotAsked)
{
    const struct
    {
        const char* type;
        std::function<void(QuillProfiler&)> set;
        unsigned long code; // of a total the caller then gives
        const char* named;
    } cases[] = {
        {"NamedColors", [](QuillProfiler&) {}, 3u, "\"InkTotal\" 250"},
        {"EditProfile",
         [](QuillProfiler& p) { p.SetOptionProfile("SrcProfile", PressProfile(0)); }, 3u,
         "\"InkTotal\" 250"},
        // The split makes no total of its own, and six inks at 100 % reach 600: the total
        // is refused by name with the figure the split reaches.
        {"InkSplitDeviceLink",
         [](QuillProfiler& p) { p.SetOption("InkSplitChannels", "4 6 0 0 1 1 2 2 3 3 0 4 1 5"); },
         3u, "\"InkTotal\" 250: an ink split keeps no total of its own, and the inks of this one "
             "pass it (the total is 600.000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        QuillProfiler p;
        printertest::SetData(p, printertest::Thinned(Press(0), 4));
        Small(p);
        ASSERT_EQ(Calculate(p).code, 0u);
        ASSERT_FALSE(p.GetOption("InkTotal", "", false).isEmpty());
        p.SetOption("ProfileType", c.type);
        c.set(p);
        Answer a = Calculate(p);
        EXPECT_EQ(a.code, 0u) << a.why;
        p.SetOption("InkTotal", "250");
        a = Calculate(p);
        EXPECT_EQ(a.code, c.code) << a.why;
        EXPECT_NE(a.why.find(c.named), std::string::npos) << a.why;
    }
}

} // namespace file_QuillPromiseTableTest
