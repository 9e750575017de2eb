#include <gtest/gtest.h>

#include <string>

#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/MeasCoCombine.h"
#include "KvMath/KvStatistic.h"
#include "MeasCoTestSupport.h"
#include "TestSupport.h"

namespace file_MeasCoCombineTest
{

using namespace measco;

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kDCS = KvSig("DCS ");
const unsigned long kCIE = KvSig("CIE ");

KvMatrix Grey(int n, double l)
{
    KvMatrix m(3, n, kLab);
    m.Fill(0.0);
    for (int c = 0; c < n; ++c)
        m(0, c) = l;
    return m;
}

// Two unmarked charts: CMYK values alone and Lab values alone.
MeasCoData Halves(int devicePatches, int labPatches)
{
    const KvMatrix it8 = KvGetReference(31, nullptr);
    KvMatrix device(4, devicePatches, kCMYK);
    for (int c = 0; c < devicePatches; ++c)
        device.SetColVector(c, it8.GetColVector(c));
    MeasCoData list;
    KvColorChart values = Chart(device, KvMatrix(), "/data/values.txt");
    values.SetInfo(KvString("ORIGINATOR"), "values");
    KvColorChart lab = Chart(KvMatrix(), Grey(labPatches, 50), "/data/lab.txt");
    lab.SetInfo(KvString("ORIGINATOR"), "lab");
    lab.SetInfo(KvString("INSTRUMENTATION"), "i1");
    list.Append(values, false);
    list.Append(lab, false);
    return list;
}
} // namespace

TEST(MeasCoCombine, SettingsAndNames)
{
    const struct
    {
        const char* mode;
        const char* name;
    } cases[] = {{"0", "Link"}, {"1", "MergeCieDcs"}, {"2", "ChannelNameMerge"},
                 {"7", "Unknown Link Command"}, {"-1", "Unknown Link Command"}};
    for (const auto& c : cases)
    {
        MeasCoCombine step;
        step.SetParam(KvString("Mode"), KvString(c.mode));
        EXPECT_EQ(step.GetName(), c.name) << c.mode;
    }
    MeasCoCombine step;
    step.SetParam(KvString("Mode"), KvString("1"));
    step.SetParam(KvMessage(0, 0, KvString()));
    EXPECT_EQ(step.GetMode(), 1);
    EXPECT_EQ(ErrorOf([&] { step.SetParam(KvString("mode"), KvString("1")); }), 3u);
}

TEST(MeasCoCombine, JoinsDeviceValuesAndMeasurements)
{
    const MeasCoData list = Halves(1617, 1617);
    MeasCoCombine step;
    step.SetParam(KvString("Mode"), KvString("1"));
    ASSERT_TRUE(step.CanMerge(list));
    ASSERT_TRUE(step.CanProcess(list));
    const MeasCoData out = step.DoProcess(list, nullptr);
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_TRUE(out.IsMarked(0));
    const KvColorChart& joined = out.GetData(0);
    EXPECT_EQ(Name(joined), "MergeCieDcs.txt");
    EXPECT_EQ(joined.GetMatrix(kDCS).Width(), 1617);
    EXPECT_EQ(joined.GetMatrix(kCIE).Width(), 1617);
    // The first chart's entries stay, the second adds what is missing.
    EXPECT_EQ(joined.GetInfo(KvColorChart::kInfoOriginator, KvString()), "values");
    EXPECT_EQ(joined.GetInfo(KvColorChart::kInfoInstrumentation, KvString()), "i1");

    // Linking appends patches and cannot pair device values of one chart with the
    // measurements of another: mode 0, and mode 1 on charts of 1617 and 1600 patches,
    // refuse them rather than keep the device values alone.
    MeasCoCombine link;
    EXPECT_EQ(ErrorOf([&] { link.DoProcess(list, nullptr); }), 23u);
    const MeasCoData uneven = Halves(1617, 1600);
    EXPECT_FALSE(step.CanMerge(uneven));
    EXPECT_EQ(ErrorOf([&] { step.DoProcess(uneven, nullptr); }), 23u);
}

TEST(MeasCoCombine, LinkingKeepsEveryMeasurementPaired)
{
    // 3 CMYK patches with Lab, then 5 Lab patches alone: the measurements of the second
    // chart have no device values to stay beside, in every mode that links.
    MeasCoData list;
    list.Append(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}}), Grey(3, 90),
                      "/data/a.txt"),
                false);
    list.Append(Chart(KvMatrix(), Grey(5, 50), "/data/b.txt"), false);
    for (const char* mode : {"0", "2"})
    {
        MeasCoCombine step;
        step.SetParam(KvString("Mode"), KvString(mode));
        EXPECT_EQ(ErrorOf([&] { step.DoProcess(list, nullptr); }), 23u) << mode;
    }
    // Two charts of device values and measurements link into one of 3 + 3 pairs.
    MeasCoData pairs;
    pairs.Append(list.GetData(0), false);
    pairs.Append(list.GetData(0), false);
    MeasCoCombine step;
    const MeasCoData out = step.DoProcess(pairs, nullptr);
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_EQ(out.GetData(0).GetMatrix(kDCS).Width(), 6);
    EXPECT_EQ(out.GetData(0).GetMatrix(kCIE).Width(), 6);
}

TEST(MeasCoCombine, LinksTheChartsInScope)
{
    MeasCoData list;
    for (int i = 0; i < 4; ++i)
        list.Append(Chart(Make(kCMYK, 4, {{10.0 * i, 0, 0, 0}, {0, 10.0 * i, 0, 0}}),
                          Grey(2, 90 - i), KvString::printf("/data/%d.txt", i).c_str()),
                    false);
    list.Mark(1, true);
    list.Mark(3, true);
    list.SetPos(3);
    MeasCoCombine step;
    step.SetParam(KvString("Mode"), KvString("7"));
    ASSERT_TRUE(step.CanLink(list));
    const MeasCoData out = step.DoProcess(list, nullptr);
    ASSERT_EQ(out.GetCount(), 3);
    EXPECT_EQ(Name(out.GetData(0)), "/data/0.txt");
    EXPECT_EQ(Name(out.GetData(1)), "/data/2.txt");
    EXPECT_FALSE(out.IsMarked(0));
    EXPECT_FALSE(out.IsMarked(1));
    EXPECT_TRUE(out.IsMarked(2));
    const KvColorChart& combined = out.GetData(2);
    EXPECT_EQ(Name(combined), "Unknown Link Command.txt");
    const KvMatrix d = combined.GetMatrix(kDCS);
    const KvMatrix c = combined.GetMatrix(kCIE);
    ASSERT_EQ(d.Width(), 4);
    ASSERT_EQ(c.Width(), 4);
    EXPECT_EQ(d(0, 0), 10.0);
    EXPECT_EQ(d(0, 2), 30.0);
    EXPECT_EQ(c(0, 0), 89.0);
    EXPECT_EQ(c(0, 3), 87.0);

    // One chart: nothing to combine.
    MeasCoData one;
    one.Append(list.GetData(0), false);
    EXPECT_EQ(Name(step.DoProcess(one, nullptr).GetData(0)), "/data/0.txt");
    EXPECT_FALSE(step.CanProcess(one));
}

TEST(MeasCoCombine, ChannelNameMergeKeepsPairs)
{
    // Mode 2 merges through the chart merging: device values and measurements stay paired.
    MeasCoData list;
    for (int i = 0; i < 2; ++i)
        list.Append(Chart(Make(kCMYK, 4, {{10.0 * i, 0, 0, 0}, {0, 10.0 * i + 5, 0, 0}}),
                          Grey(2, 80 - i), KvString::printf("/data/n%d.txt", i).c_str()),
                    false);
    MeasCoCombine step;
    step.SetParam(KvString("Mode"), KvString("2"));
    const MeasCoData out = step.DoProcess(list, nullptr);
    ASSERT_EQ(out.GetCount(), 1);
    const KvColorChart& merged = out.GetData(0);
    EXPECT_EQ(Name(merged), "ChannelNameMerge.txt");
    const KvMatrix d = merged.GetMatrix(kDCS);
    const KvMatrix c = merged.GetMatrix(kCIE);
    ASSERT_EQ(d.Width(), c.Width());
    EXPECT_GE(d.Width(), 3);
    // A device-only chart with a Lab-only chart cannot stay paired: refused, not dropped.
    const MeasCoData halves = Halves(16, 16);
    EXPECT_EQ(ErrorOf([&] { step.DoProcess(halves, nullptr); }), 23u);
}

} // namespace file_MeasCoCombineTest
