// Merging charts: patches appended in pairs, channels united by name, measurements
// brought to one type, per-patch entries, and the merges that cannot keep device values
// and measurements paired.
#include <gtest/gtest.h>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/Charts/KvChartFormatSupport.h"

namespace file_KvMergeChartTest
{

using namespace chartformat;

namespace
{
// Signatures have four characters, so shorter names are filled up with a blank, as in "Lab " here
// and "XYZ " and "DCS " below.
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");

// Labels patch i with three entries made from the prefix: for "a" and i = 2 the ID is "a2", the
// name "name a2" and the location "Aa2". Different prefixes on the two sides of a merge let a test
// see which chart an entry came from.
KvColorChart Chart(const KvMatrix& device, const KvMatrix& measured, const char* prefix)
{
    KvColorChart chart(device, measured, nullptr);
    // Either matrix may be empty, as in the measurements-only case, so the wider one gives the
    // patch count.
    const int n = std::max(device.Width(), measured.Width());
    for (int i = 0; i < n; ++i)
    {
        const std::string id = std::string(prefix) + std::to_string(i);
        chart.SetIndexedInfo(KvColorChart::kSampleID, i, KvString(id.c_str()));
        chart.SetIndexedInfo(KvColorChart::kSampleName, i, KvString(("name " + id).c_str()));
        chart.SetIndexedInfo(KvColorChart::kSampleLoc, i, KvString(("A" + id).c_str()));
    }
    return chart;
}
} // namespace

TEST(KvMergeChart, SharedPatchesStayPairedWithTheirOwnMeasurements)
{
    // The other chart prints two of the same device values and measured them otherwise:
    // every device column keeps the measurement it came with.
    KvColorChart chart = Chart(Columns(kCMYK, {{100, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 0, 0}}),
                               Columns(kLab, {{55, -37, -50}, {48, 74, -3}, {95, 0, -2}}), "a");
    // The device values repeat patches 0 and 1 above, but every Lab value is off by one, so a
    // dropped or swapped column would show.
    const KvColorChart other = Chart(Columns(kCMYK, {{100, 0, 0, 0}, {0, 100, 0, 0}}),
                                     Columns(kLab, {{56, -36, -49}, {47, 75, -4}}), "b");
    chart.MergeChart(other, 0);
    const KvMatrix device = chart.GetMatrix(kCMYK);
    const KvMatrix lab = chart.GetMatrix(kLab);
    // The count stays at 2 because the other chart's columns are appended to the matrices of the
    // same kind, not added as matrices of their own.
    ASSERT_EQ(chart.GetMatrixCount(), 2);
    ASSERT_EQ(device.Width(), 5);
    ASSERT_EQ(lab.Width(), 5);
    // Column 3 is the other chart's patch 0 behind three own patches. Its device values equal
    // those of column 0 while the Lab columns differ (L is 55 against 56), so equal patches are
    // neither joined nor averaged.
    EXPECT_EQ(device.GetColVector(3), device.GetColVector(0));
    EXPECT_EQ(lab.GetColVector(0), KvVector(3, kLab, 55.0, -37.0, -50.0));
    EXPECT_EQ(lab.GetColVector(3), KvVector(3, kLab, 56.0, -36.0, -49.0));
    EXPECT_EQ(lab.GetColVector(4), KvVector(3, kLab, 47.0, 75.0, -4.0));
    // The appended patches take the other chart's identifiers, names and locations.
    EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleID, 2, "")), "a2");
    EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleID, 3, "")), "b0");
    EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleName, 4, "")), "name b1");
    EXPECT_EQ(Str(chart.GetIndexedInfo(KvColorChart::kSampleLoc, 4, "")), "Ab1");
    // The other chart is unchanged.
    EXPECT_EQ(other.GetMatrix(kCMYK).Width(), 2);
}

TEST(KvMergeChart, ChannelsUnitedByName)
{
    // No channel names are set on this chart; the names Cyan and Black checked below follow from
    // its CMYK type.
    KvColorChart cmyk = Chart(Columns(kCMYK, {{100, 0, 0, 0}, {0, 0, 0, 100}}), KvMatrix(), "c");
    KvColorChart spots(Columns(KvSig("2CLR"), {{100, 0}, {30, 70}}), KvMatrix(), nullptr);
    // SPOT_ID counts channels from 1, while GetChannelNames counts from 0 and lists this chart's
    // four inks first, so SPOT_ID/1 ends up as names[4].
    spots.SetInfo("SPOT_ID/1", "Orange");
    spots.SetInfo("SPOT_ID/2", "Green");
    // The second argument 1 lets the channel sets differ and unites them by name. With 0, a chart
    // of another channel count is refused with code 23, as the last case of the refusal test
    // shows.
    cmyk.MergeChart(spots, 1);
    // "DCS " fetches the device matrix without naming its exact type, which the merge may have
    // changed.
    const KvMatrix m = cmyk.GetMatrix(KvSig("DCS "));
    EXPECT_EQ(m.GetType(), static_cast<unsigned long>(KvSig("6CLR")));
    // Four channels and two new names give six. Own patches get 0 in the two new channels, and the
    // other chart's values move there: {30, 70} becomes {0, 0, 0, 0, 30, 70}.
    EXPECT_EQ(m, Columns(KvSig("6CLR"), {{100, 0, 0, 0, 0, 0},
                                         {0, 0, 0, 100, 0, 0},
                                         {0, 0, 0, 0, 100, 0},
                                         {0, 0, 0, 0, 30, 70}}));
    const KvArray<KvString> names = cmyk.GetChannelNames();
    ASSERT_EQ(names.GetCount(), 6);
    EXPECT_EQ(Str(names[0]), "Cyan");
    EXPECT_EQ(Str(names[3]), "Black");
    EXPECT_EQ(Str(names[4]), "Orange");
    EXPECT_EQ(Str(names[5]), "Green");

    // The same names in another order: the other chart's rows follow this chart's.
    KvColorChart left(Columns(KvSig("2CLR"), {{10, 20}}), KvMatrix(), nullptr);
    left.SetInfo("SPOT_ID/1", "Orange");
    left.SetInfo("SPOT_ID/2", "Green");
    KvColorChart right(Columns(KvSig("2CLR"), {{70, 30}}), KvMatrix(), nullptr);
    right.SetInfo("SPOT_ID/1", "Green");
    right.SetInfo("SPOT_ID/2", "Orange");
    // The right chart stores Green first, so its {70, 30} must arrive as {30, 70}. Both names are
    // already present, so no channel is added.
    left.MergeChart(right, 1);
    EXPECT_EQ(left.GetMatrix(KvSig("DCS ")), Columns(KvSig("2CLR"), {{10, 20}, {30, 70}}));

    // Three process names at their places keep CMYK for four channels; other names
    // make a numbered ink type.
    KvColorChart cmy(Columns(KvSig("3CLR"), {{1, 2, 3}}), KvMatrix(), nullptr);
    cmy.SetInfo("SPOT_ID/1", "Cyan");
    cmy.SetInfo("SPOT_ID/2", "Copper");
    cmy.SetInfo("SPOT_ID/3", "Gold");
    KvColorChart black(Columns(KvSig("1CLR"), {{50}}), KvMatrix(), nullptr);
    black.SetInfo("SPOT_ID/1", "Silver");
    cmy.MergeChart(black, 1);
    EXPECT_EQ(cmy.GetMatrix(KvSig("DCS ")).GetType(), static_cast<unsigned long>(kCMYK));
    // The names are those of cmy, but Cyan stands third instead of first; that order alone turns
    // the result from CMYK into 4CLR.
    KvColorChart odd(Columns(KvSig("3CLR"), {{1, 2, 3}}), KvMatrix(), nullptr);
    odd.SetInfo("SPOT_ID/1", "Gold");
    odd.SetInfo("SPOT_ID/2", "Copper");
    odd.SetInfo("SPOT_ID/3", "Cyan");
    odd.MergeChart(black, 1);
    EXPECT_EQ(odd.GetMatrix(KvSig("DCS ")).GetType(), static_cast<unsigned long>(KvSig("4CLR")));
    // Three and five spot inks: numbered ink types.
    KvColorChart two(Columns(KvSig("2CLR"), {{1, 2}}), KvMatrix(), nullptr);
    two.SetInfo("SPOT_ID/1", "Orange");
    two.SetInfo("SPOT_ID/2", "Green");
    // A merge changes the chart it is called on, so the copy leaves the original at two inks for
    // the merge with metals.
    KvColorChart three = two;
    three.MergeChart(black, 1);
    EXPECT_EQ(three.GetMatrix(KvSig("DCS ")).GetType(), static_cast<unsigned long>(KvSig("3CLR")));
    KvColorChart metals(Columns(KvSig("3CLR"), {{4, 5, 6}}), KvMatrix(), nullptr);
    metals.SetInfo("SPOT_ID/1", "Gold");
    metals.SetInfo("SPOT_ID/2", "Silver");
    metals.SetInfo("SPOT_ID/3", "Copper");
    two.MergeChart(metals, 1);
    // No name is shared, so 2 + 3 channels stand side by side and each patch is 0 in the other
    // chart's inks.
    EXPECT_EQ(two.GetMatrix(KvSig("DCS ")),
              Columns(KvSig("5CLR"), {{1, 2, 0, 0, 0}, {0, 0, 4, 5, 6}}));
}

TEST(KvMergeChart, MeasurementsOfOneType)
{
    // Lab and XYZ: both become Lab.
    const KvMatrix xyz = Columns(KvSig("XYZ "), {{41.24, 21.26, 1.93}});
    KvColorChart lab = Chart(Columns(kCMYK, {{0, 0, 0, 0}}), Columns(kLab, {{95, 0, -2}}), "l");
    lab.MergeChart(Chart(Columns(kCMYK, {{0, 100, 100, 0}}), xyz, "x"), 0);
    ASSERT_EQ(lab.GetMatrixCount(), 2);
    // "CIE " fetches the measurements whatever their type, so the next check can tell that the
    // merge settled on Lab.
    const KvMatrix merged = lab.GetMatrix(KvSig("CIE "));
    EXPECT_EQ(merged.GetType(), kLab);
    ASSERT_EQ(merged.Width(), 2);
    // The expected value comes from the library's own conversion: the test checks that the merge
    // converts in the same way, not that the conversion itself is right.
    const KvVector expected = KvColorConversion(kLab, xyz.GetColVector(0));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(merged(c, 1), expected[c], 1e-9);

    // Measurements only: identifiers and names come along, locations do not.
    KvColorChart a = Chart(KvMatrix(), Columns(kLab, {{50, 0, 0}}), "m");
    a.MergeChart(Chart(KvMatrix(), Columns(kLab, {{60, 1, 2}, {70, 3, 4}}), "n"), 0);
    EXPECT_EQ(a.GetMatrix(kLab), Columns(kLab, {{50, 0, 0}, {60, 1, 2}, {70, 3, 4}}));
    EXPECT_EQ(Str(a.GetIndexedInfo(KvColorChart::kSampleID, 2, "")), "n1");
    EXPECT_EQ(Str(a.GetIndexedInfo(KvColorChart::kSampleName, 1, "")), "name n0");
    // The last argument is what comes back when there is no entry. Patch n0 had the location "An0"
    // in its own chart, so "-" shows that it was not taken over.
    EXPECT_EQ(Str(a.GetIndexedInfo(KvColorChart::kSampleLoc, 1, "-")), "-");
    EXPECT_EQ(Str(a.GetIndexedInfo(KvColorChart::kSampleLoc, 0, "-")), "Am0");

    // Device values only on both sides.
    KvColorChart d1(Columns(kCMYK, {{1, 2, 3, 4}}), KvMatrix(), nullptr);
    d1.MergeChart(KvColorChart(Columns(kCMYK, {{5, 6, 7, 8}}), KvMatrix(), nullptr), 0);
    EXPECT_EQ(d1.GetMatrix(kCMYK), Columns(kCMYK, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
}

TEST(KvMergeChart, WhatCannotBePairedIsRefused)
{
    const KvMatrix cmyk = Columns(kCMYK, {{100, 0, 0, 0}, {0, 0, 0, 0}});
    const KvMatrix lab = Columns(kLab, {{55, -37, -50}, {95, 0, -2}});
    const struct
    {
        const char* what;
        KvColorChart into;
        KvColorChart other;
        // Code 7 is expected only where measurements alone go into a chart without matrices; the
        // other cases give 23.
        unsigned long code;
    } cases[] = {
        {"measurements into a chart without matrices", KvColorChart(),
         KvColorChart(KvMatrix(), Columns(kLab, {{1, 2, 3}}), nullptr), 7},
        {"other without measurements", KvColorChart(cmyk, lab, nullptr),
         KvColorChart(cmyk, KvMatrix(), nullptr), 23},
        {"this without measurements", KvColorChart(cmyk, KvMatrix(), nullptr),
         KvColorChart(cmyk, lab, nullptr), 23},
        {"other without device values", KvColorChart(cmyk, lab, nullptr),
         KvColorChart(KvMatrix(), lab, nullptr), 23},
        {"one patch without measurements", KvColorChart(cmyk, lab, nullptr),
         KvColorChart(Columns(kCMYK, {{1, 2, 3, 4}}), KvMatrix(), nullptr), 23},
        {"one patch without device values", KvColorChart(cmyk, lab, nullptr),
         KvColorChart(KvMatrix(), Columns(kLab, {{1, 2, 3}}), nullptr), 23},
        {"this without device values", KvColorChart(KvMatrix(), lab, nullptr),
         KvColorChart(cmyk, lab, nullptr), 23},
        {"device values into an empty chart", KvColorChart(),
         KvColorChart(cmyk, KvMatrix(), nullptr), 23},
        {"other measured in part", KvColorChart(cmyk, lab, nullptr),
         KvColorChart(cmyk, Columns(kLab, {{1, 2, 3}}), nullptr), 23},
        {"this measured in part", KvColorChart(cmyk, Columns(kLab, {{1, 2, 3}}), nullptr),
         KvColorChart(cmyk, lab, nullptr), 23},
        {"device values of another channel count", KvColorChart(cmyk, KvMatrix(), nullptr),
         KvColorChart(Columns(KvSig("RGB "), {{1, 2, 3}}), KvMatrix(), nullptr), 23},
    };
    for (const auto& c : cases)
    {
        // The table is const and c.into serves as the reference afterwards, so the merge works on
        // a copy.
        KvColorChart into = c.into;
        EXPECT_EQ(ErrorOf([&] { into.MergeChart(c.other, 0); }), c.code) << c.what;
        // A refused merge must leave the matrices as they were; columns appended before the
        // refusal would show here.
        EXPECT_EQ(into.GetMatrices(), c.into.GetMatrices()) << c.what;
    }
    // An empty other chart changes nothing.
    KvColorChart chart(cmyk, lab, nullptr);
    chart.MergeChart(KvColorChart(), 0);
    EXPECT_EQ(chart.GetMatrix(kCMYK), cmyk);
    EXPECT_EQ(chart.GetMatrix(kLab), lab);
}

} // namespace file_KvMergeChartTest
