// The "TestchartColors" kind (a generated test chart as named colours, in the print
// order asked for) and the best-match report read through the option "CalcBestMatch",
// also across the C interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorMeasures.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/MeasCo/KvChartGenerator.h"
#include "KvColor/MeasCo/KvSortColors.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvMath/KvLink.h"
#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "engine/Kaleidon/QuillNamedColorsTest.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"

namespace file_QuillTestchartColorsTest
{

using namedtest::MaxDiff;
using namedtest::ExpectRefereesRead;
using namedtest::NamedColors;
using namedtest::Profiler;

namespace
{
std::string Text(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

// The columns in lexicographic order (to compare the patches whatever their order).
KvMatrix Sorted(const KvMatrix& m)
{
    std::vector<std::vector<double>> cols;
    for (int j = 0; j < m.Width(); ++j)
    {
        std::vector<double> col;
        for (int i = 0; i < m.Height(); ++i)
            col.push_back(std::round(m(i, j) * 100.0) / 100.0);
        cols.push_back(col);
    }
    std::sort(cols.begin(), cols.end());
    KvMatrix out(m.Height(), m.Width(), m.GetType());
    for (int j = 0; j < m.Width(); ++j)
        for (int i = 0; i < m.Height(); ++i)
            out(i, j) = cols[static_cast<size_t>(j)][static_cast<size_t>(i)];
    return out;
}

// The chart's device values as the result profile holds them.
KvMatrix Chart(Profiler& p)
{
    return NamedColors(*p.GetProfile()).GetMatrix('DCS ');
}

// The same generator call the kind makes without samples and options.
KvMatrix Generated(unsigned long type, int minCount, int maxCount, double inkTotal = 400.0)
{
    KvChartGenerator generator;
    generator.SetInkLimit(inkTotal);
    return generator.GenerateColors(type, minCount, maxCount);
}
// The error a calculation answers (0 for none) and its message.
unsigned long CalcError(Profiler& p, std::string& message)
{
    try
    {
        p.CalcProfile(nullptr);
    }
    catch (const KvError& e)
    {
        message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        return e.GetErr();
    }
    return 0;
}
} // namespace

// Without device data the chart is CMYK and "DCSDataType" records it; the patch count
// lies within the bounds, the total ink within "InkTotal"; lcms2 and Argyll read it.
TEST(QuillTestchartColors, WithoutDataACMYKChartWithinTheInkLimit)
{
    Profiler p;
    p.SetOption("ProfileType", "TestchartColors");
    p.SetOption("MinPatchCount", "40");
    p.SetOption("MaxPatchCount", "60");
    p.SetOption("InkTotal", "260");
    p.CalcProfile(nullptr);
    EXPECT_EQ(Text(p.GetOption("DCSDataType", "", false)), "CMYK");
    EXPECT_FALSE(p.HasOption("StripLength"));
    const KvMatrix chart = Chart(p);
    EXPECT_EQ(chart.GetType(), 'CMYK');
    EXPECT_GE(chart.Width(), 40);
    EXPECT_LE(chart.Width(), 60);
    EXPECT_LT(MaxDiff(chart, Generated('CMYK', 40, 60, 260.0)), 0.002);
    for (int j = 0; j < chart.Width(); ++j)
    {
        double total = 0.0;
        for (int i = 0; i < 4; ++i)
            total += chart(i, j);
        EXPECT_LE(total, 260.01) << j;
    }
    // The chart has no colours yet: every colour holds the least Lab codes, none is made
    // up from the device values.
    const KvMatrix none = NamedColors(*p.GetProfile()).GetMatrix('Lab ');
    ASSERT_EQ(none.Width(), chart.Width());
    for (int j = 0; j < none.Width(); ++j)
        EXPECT_TRUE(none(0, j) == 0.0 && none(1, j) == -128.0 && none(2, j) == -128.0) << j;
    EXPECT_EQ(p.GetProfile()->GetTag('targ', false), nullptr);
    ExpectRefereesRead(*p.GetProfile(), static_cast<unsigned>(chart.Width()), 4);
}

// The chart's type: the device data's when it is a device space, else "DCSDataType".
TEST(QuillTestchartColors, TypeFromTheDataOrDCSDataType)
{
    {
        Profiler p;
        p.SetOption("ProfileType", "TestchartColors");
        p.SetOption("DCSDataType", "RGB");
        p.SetOption("MinPatchCount", "30");
        p.CalcProfile(nullptr);
        EXPECT_EQ(Chart(p).GetType(), 'RGB ');
        ExpectRefereesRead(*p.GetProfile(), static_cast<unsigned>(Chart(p).Width()), 3);
    }
    {
        Profiler p;
        p.SetOption("ProfileType", "TestchartColors");
        p.SetOption("MinPatchCount", "30");
        p.mDCSData = KvGetColorGrid('RGB ', 2);
        p.CalcProfile(nullptr);
        EXPECT_EQ(Chart(p).GetType(), 'RGB ');
        EXPECT_FALSE(p.HasOption("DCSDataType"));
    }
    // A measured type is no chart's type: it gave a 'CMYK' named-colour profile with no
    // device values, its colours the corners of the Lab or XYZ encoding.
    for (const char* measured : {"Lab", "XYZ"})
    {
        SCOPED_TRACE(measured);
        Profiler p;
        p.SetOption("ProfileType", "TestchartColors");
        p.SetOption("DCSDataType", measured);
        p.SetOption("MinPatchCount", "20");
        p.SetOption("MaxPatchCount", "40");
        std::string message;
        const unsigned long code = CalcError(p, message);
        EXPECT_EQ(code, 3u);
        EXPECT_NE(message.find(std::string("\"DCSDataType\" \"") + measured + "\""),
                  std::string::npos)
            << message;
        EXPECT_EQ(p.GetProfile()->GetTag('ncl2', false), nullptr);
    }
}

// "Order": "strips" in any case gives strips of "StripLength" (20 when unset, then
// recorded), "Random" the random order; none keeps the generated order (another text is
// refused by the option's row).
TEST(QuillTestchartColors, OrderRandomOrStrips)
{
    const KvMatrix plain = Generated('CMYK', 50, 0);
    struct Case
    {
        const char* order;
        const char* stripLength;
        int mode, length;
    } cases[] = {{"strips", "", 11, 20}, {"STRIPS", "7", 11, 7}, {"Random", "", 10, 0},
                 {"", "", -1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.order);
        Profiler p;
        p.SetOption("ProfileType", "TestchartColors");
        p.SetOption("MinPatchCount", "50");
        p.SetOption("Order", c.order);
        if (*c.stripLength != 0) p.SetOption("StripLength", c.stripLength);
        p.CalcProfile(nullptr);
        int length = c.length;
        if (c.mode == 10)
        {
            EXPECT_LT(MaxDiff(Sorted(Chart(p)), Sorted(plain)), 0.002);
        }
        else
        {
            const KvMatrix want = c.mode < 0 ? plain : KvReorderMatrix(plain, length, c.mode, nullptr);
            EXPECT_LT(MaxDiff(Chart(p), want), 0.002);
        }
        if (c.mode == 11)
        {
            EXPECT_EQ(Text(p.GetOption("StripLength", "", false)), *c.stripLength ? c.stripLength : "20");
        }
        else
        {
            EXPECT_FALSE(p.HasOption("StripLength"));
        }
        if (c.mode != -1)
        {
            EXPECT_GT(MaxDiff(Chart(p), plain), 1.0);
        }
    }
}

// Two random orders differ (the random mode is not a fixed layout); a channel order
// applies to the generated chart (a swap is its own inverse).
TEST(QuillTestchartColors, RandomOrderAndChannelOrder)
{
    KvMatrix random[2];
    for (KvMatrix& m : random)
    {
        Profiler p;
        p.SetOption("ProfileType", "TestchartColors");
        p.SetOption("MinPatchCount", "50");
        p.SetOption("Order", "random");
        p.CalcProfile(nullptr);
        m = Chart(p);
    }
    EXPECT_GT(MaxDiff(random[0], random[1]), 1.0);

    Profiler p;
    p.SetOption("ProfileType", "TestchartColors");
    p.SetOption("MinPatchCount", "50");
    p.SetOption("ChannelOrder", "1 0");
    p.CalcProfile(nullptr);
    KvMatrix swapped = Generated('CMYK', 50, 0);
    for (int j = 0; j < swapped.Width(); ++j)
        std::swap(swapped(0, j), swapped(1, j));
    EXPECT_LT(MaxDiff(Chart(p), swapped), 0.002);
}

// "SaveProfilerData" 4 records the chart's device values as measurement data; a
// patch count beyond the generator's limit is its error, and no result is left.
TEST(QuillTestchartColors, RecordedDataAndTooManyPatches)
{
    Profiler p;
    p.SetOption("ProfileType", "TestchartColors");
    p.SetOption("MinPatchCount", "30");
    p.SetOption("SaveProfilerData", "4");
    p.CalcProfile(nullptr);
    const KvColorChart targ(p.GetProfile()->GetText('targ'));
    EXPECT_LT(MaxDiff(targ.GetMatrix('DCS '), Chart(p)), 0.002);
    EXPECT_EQ(targ.GetMatrix('CIE ').Width(), 0);

    p.SetOption("SaveProfilerData", "3");
    p.CalcProfile(nullptr);
    EXPECT_EQ(p.GetProfile()->GetTag('targ', false), nullptr);
    EXPECT_EQ(p.GetProfile()->GetTag('trg2', false), nullptr);

    p.SetOption("MaxPatchCount", "50001");
    EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 3u);
    EXPECT_EQ(p.GetProfile()->GetTag('ncl2', false), nullptr);
}

// A chart keeps its promise of "MinPatchCount" different patches within "InkTotal": the
// hold to the total folded patches together (of 500 at a total of 1, 15 different; at 80,
// about 4 %), answered 0. A total that leaves fewer different 8-bit patches than asked is
// refused, naming both options and how many it leaves: for CMYK at 1 % the levels summing
// to 2 at most, C(6, 4) = 15; at 5 % to 12, C(16, 4) = 1820; CMY at 1 %, C(5, 3) = 10.
TEST(QuillTestchartColors, AsManyDifferentPatchesAsAskedWithinTheTotalOrRefused)
{
    const struct
    {
        const char* type;
        const char* total;
        int count;
        int leaves; // 0: the chart is made
    } cases[] = {
        {"CMYK", "1", 15, 0},     {"CMYK", "1", 16, 15},     {"CMYK", "1", 500, 15},
        {"CMYK", "5", 500, 0},    {"CMYK", "5", 1821, 1820}, {"CMYK", "80", 300, 0},
        {"CMYK", "80", 1000, 0},  {"CMYK", "100", 500, 0},   {"CMYK", "300", 500, 0},
        {"CMY", "1", 10, 0},      {"CMY", "1", 11, 10},      {"6CLR", "5", 400, 0},
    };
    for (const auto& c : cases)
    {
        const std::string what = std::string(c.type) + " total " + c.total + ", " +
                                 std::to_string(c.count) + " patches";
        SCOPED_TRACE(what);
        Profiler p;
        p.SetOption("ProfileType", "TestchartColors");
        p.SetOption("DCSDataType", c.type);
        p.SetOption("InkTotal", c.total);
        p.SetOption("MinPatchCount", std::to_string(c.count).c_str());
        p.SetOption("MaxPatchCount", std::to_string(c.count).c_str());
        std::string message;
        const unsigned long code = CalcError(p, message);
        if (c.leaves > 0)
        {
            EXPECT_EQ(code, 3u);
            for (const std::string& part :
                 {std::string("\"InkTotal\" ") + c.total,
                  "\"MinPatchCount\" " + std::to_string(c.count),
                  "leaves " + std::to_string(c.leaves) + " different"})
                EXPECT_NE(message.find(part), std::string::npos) << message;
            EXPECT_EQ(p.GetProfile()->GetTag('ncl2', false), nullptr);
            continue;
        }
        ASSERT_EQ(code, 0u) << message;
        const KvMatrix chart = Chart(p);
        ASSERT_EQ(chart.Width(), c.count);
        std::vector<std::vector<long>> levels;
        for (int j = 0; j < chart.Width(); ++j)
        {
            std::vector<long> l;
            double sum = 0.0;
            for (int i = 0; i < chart.Height(); ++i)
            {
                l.push_back(std::lround(chart(i, j) * 2.55));
                sum += chart(i, j);
            }
            EXPECT_LE(sum, std::atof(c.total) + 0.01) << "patch " << j;
            levels.push_back(l);
        }
        std::sort(levels.begin(), levels.end());
        EXPECT_EQ(std::unique(levels.begin(), levels.end()) - levels.begin(), c.count);
    }
}

namespace
{
// A printer of the ink type and the patches of its paper and solids, measured as the
// printer's absolute colorimetric tables predict; amount mixes each measured solid
// with the paper (Yule-Nielsen), as a print with less (below 1) or more ink would.
struct SolidsPrint
{
    KvSmartPtr<KvICCProfile> ref;
    KvMatrix d, p;

    SolidsPrint(unsigned long type, int grid, double amount)
    {
        ref = manipfixtures::NewPrinter(type, grid);
        ref->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 90.0, 93.0, 70.0));
        const int n = KvColorType::GetDim(type);
        d = KvMatrix(n, n + 1, type);
        d.SetColVector(0, GetWhite(type));
        for (int i = 0; i < n; ++i)
            d.SetColVector(i + 1, GetPrimaryColor(type, i));
        KvSmartPtr<KvTrafo> t(ref->NewDCS2PCSTrafo(3, kGridKeep, nullptr), true);
        p = t->TransformMatrix(d, nullptr);
        const KvVector paper = p.GetColVector(0);
        for (int j = 1; j <= n; ++j)
            p.SetColVector(j, KvColorConversion(p.GetType(), KvMixInkTrafo::YuleNielsen(
                                                                 p.GetColVector(j), paper, amount, 2.0)));
    }
    void Set(QuillProfiler& q) const
    {
        q.SetOption("DCSData", KvColorChart(d, KvMatrix(), nullptr).WriteToString());
        q.SetOption("PCSData", KvColorChart(KvMatrix(), p, nullptr).WriteToString());
        ASSERT_EQ(q.SetOptionProfile("RefProfile", ref.Get()), 0);
    }
};

std::vector<std::vector<std::string>> Table(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line, '\n'))
    {
        std::vector<std::string> fields;
        size_t at = 0;
        for (;;)
        {
            const size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}

double MaxDensity(const KvVector& colour)
{
    const KvVector d = KvColorConversion('DENS', colour);
    double top = -1e9;
    for (int i = 0; i < d.GetDim(); ++i)
        top = std::max(top, d[i]);
    return top;
}

const char* const kHeader =
    "Channel\tReference_L\tReference_a\tReference_b\tCurrent_L\tCurrent_a\tCurrent_b"
    "\tCurrent_Density\tCurrent_dE76\tBestMatch(%)\tBestMatch_L\tBestMatch_a\tBestMatch_b"
    "\tBestMatch_Density\tBestMatch_dE76";
} // namespace

// A print that matches the reference: every channel finds its solid, the factor is
// 100.00 and the best match is the current colour; the text is recorded in the store
// and numbers keep their point in a locale with a decimal comma.
TEST(QuillBestMatch, MatchingPrintGivesOneHundredPercent)
{
    quilltest::ScopedLocale german("de_DE.UTF-8");
    const SolidsPrint print('CMYK', 5, 1.0);
    Profiler p;
    print.Set(p);
    const std::string text = Text(p.GetOption("CalcBestMatch", "", false));
    EXPECT_EQ(text.back() != '\n', true);
    const auto rows = Table(text);
    ASSERT_EQ(rows.size(), 5u) << text;
    std::string header;
    for (const std::string& f : rows[0])
        header += (header.empty() ? "" : "\t") + f;
    EXPECT_EQ(header, kHeader);
    for (size_t i = 1; i < rows.size(); ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].size(), 15u);
        EXPECT_EQ(rows[i][0], std::to_string(i - 1));
        const KvVector lab = KvColorConversion('Lab ', print.p.GetColVector(static_cast<int>(i)));
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(rows[i][4 + c], Text(KvString::printf("%.2f", lab[c])));
            EXPECT_EQ(rows[i][1 + c], rows[i][4 + c]);
            EXPECT_EQ(rows[i][10 + c], rows[i][4 + c]);
        }
        EXPECT_EQ(rows[i][8], "0.00");
        EXPECT_EQ(rows[i][9], "100.00");
        EXPECT_EQ(rows[i][14], "0.00");
        EXPECT_EQ(rows[i][7], rows[i][13]);
        EXPECT_EQ(rows[i][7].size(), rows[i][7].find('.') + 4); // "%.3f"
    }
    EXPECT_EQ(Text(p.GetOptions()->GetString("CalcBestMatch", "", false)), text);

    // The recorded report travels whole in the next profile's 'Info' tag, its line
    // breaks and tabs kept, the entries after it intact.
    p.SetOption("ProfileType", "TestchartColors");
    p.SetOption("MinPatchCount", "20");
    p.CalcProfile(nullptr);
    KvDataBase info = KvGetProfileInfoDB(*p.GetProfile(), nullptr);
    EXPECT_EQ(Text(info.GetString("CalcBestMatch", "", false)), text);
    EXPECT_EQ(Text(info.GetString("MinPatchCount", "", false)), "20");
}

// Too little ink asks for more than 100 %, too much for less; every factor lies in
// 50..150 in steps of one percent, and the best match is nearer the reference.
TEST(QuillBestMatch, FactorFollowsTheInkAmount)
{
    for (double amount : {0.8, 1.15, 0.2})
    {
        SCOPED_TRACE(amount);
        const SolidsPrint print('CMYK', 5, amount);
        Profiler p;
        print.Set(p);
        const auto rows = Table(Text(p.GetOption("CalcBestMatch", "", false)));
        ASSERT_EQ(rows.size(), 5u);
        for (size_t i = 1; i < rows.size(); ++i)
        {
            ASSERT_EQ(rows[i].size(), 15u);
            const double factor = std::stod(rows[i][9]);
            EXPECT_GE(factor, 50.0);
            EXPECT_LE(factor, 150.0);
            EXPECT_EQ(rows[i][9].substr(rows[i][9].size() - 3), ".00");
            if (amount < 1.0)
                EXPECT_GT(factor, 100.0) << i;
            else
                EXPECT_LT(factor, 100.0) << i;
            EXPECT_LE(std::stod(rows[i][14]), std::stod(rows[i][8])) << i;

            // The search is Delta-LC's, the densities the largest channel's.
            KvSmartPtr<KvTrafo> t(print.ref->NewDCS2PCSTrafo(3, kGridKeep, nullptr), true);
            const int k = static_cast<int>(i);
            const KvVector reference = t->Transform(print.d.GetColVector(k));
            KvVector best;
            const double want = KvBestMatch(reference, print.p.GetColVector(k),
                                            print.p.GetColVector(0), best, KvColorDifference(14));
            EXPECT_EQ(rows[i][9], Text(KvString::printf("%.2f", want * 100.0)));
            EXPECT_EQ(rows[i][7], Text(KvString::printf("%.3f", MaxDensity(print.p.GetColVector(k)))));
            EXPECT_EQ(rows[i][13], Text(KvString::printf("%.3f", MaxDensity(best))));
        }
    }
}

// The right lightness with too little chroma: the search weighs lightness against
// chroma (Delta-LC), so more ink is asked for although the lightness already matches.
TEST(QuillBestMatch, SearchWeighsChroma)
{
    SolidsPrint print('CMYK', 5, 1.0);
    for (int j = 1; j < print.p.Width(); ++j)
    {
        KvVector lab = KvColorConversion('Lab ', print.p.GetColVector(j));
        lab[1] *= 0.6;
        lab[2] *= 0.6;
        print.p.SetColVector(j, KvColorConversion(print.p.GetType(), lab));
    }
    Profiler p;
    print.Set(p);
    const auto rows = Table(Text(p.GetOption("CalcBestMatch", "", false)));
    ASSERT_EQ(rows.size(), 5u);
    int more = 0;
    for (size_t i = 1; i < rows.size(); ++i)
    {
        ASSERT_EQ(rows[i].size(), 15u);
        if (std::stod(rows[i][9]) > 100.0) ++more;
    }
    EXPECT_GE(more, 3);
}

// Failures become the report's text: no reference profile (used at the first
// channel), no device data (no paper patch).
TEST(QuillBestMatch, FailuresBecomeText)
{
    const SolidsPrint print('CMYK', 5, 1.0);
    {
        Profiler p;
        p.SetOption("DCSData", KvColorChart(print.d, KvMatrix(), nullptr).WriteToString());
        p.SetOption("PCSData", KvColorChart(KvMatrix(), print.p, nullptr).WriteToString());
        EXPECT_EQ(Text(p.GetOption("CalcBestMatch", "", false)), "Error = PtrInvalid");
        EXPECT_EQ(Text(p.GetOptions()->GetString("CalcBestMatch", "", false)), "Error = PtrInvalid");
    }
    {
        Profiler p;
        p.SetOption("PCSData", KvColorChart(KvMatrix(), print.p, nullptr).WriteToString());
        ASSERT_EQ(p.SetOptionProfile("RefProfile", print.ref.Get()), 0);
        EXPECT_EQ(Text(p.GetOption("CalcBestMatch", "", false)), "Error = IndexError");
    }
    {
        // RGB data and a CMYK reference: refused, not read past the colour.
        const KvMatrix rgb = KvGetColorGrid('RGB ', 2);
        Profiler p;
        p.SetOption("DCSData", KvColorChart(rgb, KvMatrix(), nullptr).WriteToString());
        p.SetOption("PCSData",
                    KvColorChart(KvMatrix(), KvColorConversionMatrix('Lab ', rgb), nullptr).WriteToString());
        ASSERT_EQ(p.SetOptionProfile("RefProfile", print.ref.Get()), 0);
        EXPECT_EQ(Text(p.GetOption("CalcBestMatch", "", false)), "Error = DimMismatch");
    }
}

// Across the C interface the report arrives as any option value: whole when it fits
// the caller's buffer, cut at its last byte (answer 6) when a many-channel report does
// not.
TEST(QuillBestMatch, ThroughTheCInterface)
{
    for (const unsigned long type : {static_cast<unsigned long>('CMYK'), KvColorType::Dim2InkSpace(12)})
    {
        SCOPED_TRACE(type);
        const SolidsPrint print(type, type == 'CMYK' ? 5 : 2, 0.9);
        icctest::TempDir dir;
        ASSERT_FALSE(dir.Path().empty());
        const std::string path = dir.File("ref.icc");
        print.ref->WriteFile(KvFileSpec(KvString(path.c_str())), 2, true, true);
        const KvString dcs = KvColorChart(print.d, KvMatrix(), nullptr).WriteToString();
        const KvString pcs = KvColorChart(KvMatrix(), print.p, nullptr).WriteToString();

        Profiler direct;
        direct.SetOption("DCSData", dcs);
        direct.SetOption("PCSData", pcs);
        direct.SetOption("RefProfile", path.c_str());
        const std::string want = Text(direct.GetOption("CalcBestMatch", "", false));
        ASSERT_EQ(want.find("Error"), std::string::npos) << want;

        void* h = KvNewKvProfilerRef();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(KvSetProfilerOption(h, "DCSData", dcs.c_str()), 0);
        EXPECT_EQ(KvSetProfilerOption(h, "PCSData", pcs.c_str()), 0);
        EXPECT_EQ(KvSetProfilerOption(h, "RefProfile", path.c_str()), 0);
        std::vector<char> out(KV_PROFILER_OPTION_BUFFER + 16, 'x');
        const long r = KvGetProfilerOption(h, "CalcBestMatch", out.data());
        if (want.size() < KV_PROFILER_OPTION_BUFFER)
        {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(std::string(out.data()), want);
        }
        else
        {
            EXPECT_EQ(r, 6);
            EXPECT_EQ(std::string(out.data()), want.substr(0, KV_PROFILER_OPTION_BUFFER - 1));
            EXPECT_EQ(out[KV_PROFILER_OPTION_BUFFER], 'x');
        }
        KvFreeKvProfilerRef(h);
    }
}

} // namespace file_QuillTestchartColorsTest
