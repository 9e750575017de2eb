/*
 * Checks a list of measured colour charts and the base class of the steps that process them, using
 * small charts whose first L* tells which chart is which. The list tests follow ids, current
 * position, marks and per-chart caches through adding, removing, clearing and copying. Scope links
 * list and steps: the marked charts count, or all charts when none is marked. A recording step
 * notes what the driver hands over, and a step without processing of its own shows the base
 * behaviour. Each test builds its own lists, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvColor/MeasCo/MeasCoTool.h"
#include "KvTools/KvProgress.h"
#include "MeasCoTestSupport.h"
#include "TestSupport.h"

namespace file_MeasCoDataTest
{

using namespace measco;

namespace
{
// Signatures are four characters long, so the shorter names below carry a trailing space that
// belongs to the value.
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kXYZ = KvSig("XYZ ");

// A chart of n CMYK patches with Lab measurements whose L* is first, first + 1, ...
KvColorChart Patches(int n, double first = 50.0, const char* file = "/data/chart.txt")
{
    Columns device, lab;
    for (int i = 0; i < n; ++i)
    {
        // Only the first ink varies and it does not depend on first, so charts of equal size have
        // equal device values and differ only in L*.
        device.push_back({10.0 * i, 0, 0, 0});
        lab.push_back({first + i, 0, 0});
    }
    return Chart(Make(kCMYK, 4, device), Make(kLab, 3, lab), file);
}

// Chart i starts at L* 10 * i, so with the default two patches three charts hold 0 and 1, 10 and
// 11, 20 and 21. Reading element (0, 0) therefore identifies a chart even after others have been
// removed. All charts start out unmarked and the position ends on the last one.
MeasCoData ListOf(int count, int patches = 2)
{
    MeasCoData list;
    for (int i = 0; i < count; ++i)
        list.Append(Patches(patches, 10.0 * i), false);
    return list;
}

// Records what the driver hands it: the L* of each chart's first patch and the range of
// the parent progress each call reports into.
class RecordingStep : public MeasCoTool
{
public:
    KvString GetName() const override { return KvString("Record"); }
    void SetParam(const KvString&, const KvString&) override {}
    bool IsValid() const override { return true; }
    KvString GetError() const override { return fError; }
    KvColorChart ProcessChart(const KvColorChart& chart, KvDataBase*, KvProgress* progress) override
    {
        seen.push_back(chart.GetMatrix(kLab)(0, 0));
        // The step reports 0 and 1 on its own scale, and reading the parent right after each
        // report shows where that scale lands in the whole run. The reads must directly follow
        // their reports, since the parent keeps only its latest value.
        progress->DoProgress(0.0);
        starts.push_back(parent->last);
        progress->DoProgress(1.0);
        ends.push_back(parent->last);
        KvColorChart out(chart);
        // The tag goes on a copy, so a test can tell processed charts from passed-through ones and
        // can also check that the input stayed as it was.
        out.SetInfo(KvString("PROCESSED"), "yes");
        return out;
    }
    struct Parent : KvProgress
    {
        void DoProgress(double f) override { last = f; }
        // Starts outside the range 0 to 1, so a report that never reached the parent cannot pass
        // for a real 0.
        double last = -1.0;
    };
    // Not owned. It must be set before DoProcess and be the same object that is passed to it,
    // because ProcessChart reads it without a null check.
    Parent* parent = nullptr;
    std::vector<double> seen, starts, ends;
};

// A step that leaves ProcessChart to the base.
class BareStep : public MeasCoTool
{
public:
    KvString GetName() const override { return KvString("Bare"); }
    void SetParam(const KvString&, const KvString&) override {}
    bool IsValid() const override { return true; }
    KvString GetError() const override { return fError; }
};
} // namespace

TEST(MeasCoData, IdsAndPositionSurviveClearAndRemove)
{
    MeasCoData list = ListOf(3);
    EXPECT_EQ(list.GetID(0), 0);
    EXPECT_EQ(list.GetID(1), 1);
    EXPECT_EQ(list.GetID(2), 2);
    EXPECT_EQ(list.GetPos(), 2);
    // A negative index means the position, here 2, while an index past the end gives -1 instead of
    // an error.
    EXPECT_EQ(list.GetID(-1), 2);
    EXPECT_EQ(list.GetID(3), -1);
    list.SetName(KvString("session"));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetPos(), -1);
    EXPECT_EQ(list.GetName(), "");
    EXPECT_EQ(list.GetID(-1), -1);
    list.Append(Patches(1), false);
    EXPECT_EQ(list.GetID(0), 3); // ids are never reused
    EXPECT_EQ(list.GetPos(), 0);

    const struct
    {
        int index;
        int count, position;
        double firstL; // L* of the chart left at index 0
    } removals[] = {
        {0, 2, 1, 10.0}, // the first goes
        {5, 3, 1, 0.0},  // nothing goes, the position still moves back
        {-1, 2, 1, 0.0}, // the chart at the position goes
        {1, 2, 1, 0.0},
    };
    // Each row needs a fresh list of three with the position at 2. Removing index 0, for example,
    // leaves the charts starting at 10 and 20 and moves the position to 1.
    for (const auto& r : removals)
    {
        MeasCoData l = ListOf(3);
        l.Remove(r.index);
        EXPECT_EQ(l.GetCount(), r.count) << r.index;
        EXPECT_EQ(l.GetPos(), r.position) << r.index;
        EXPECT_EQ(l.GetCIEData(0)(0, 0), r.firstL) << r.index;
    }
    MeasCoData l = ListOf(3);
    l.Remove(-1);
    EXPECT_EQ(l.GetCIEData(1)(0, 0), 10.0); // chart 2 went
}

TEST(MeasCoData, MarksAndIndexErrors)
{
    MeasCoData list = ListOf(3);
    list.SetPos(0);
    // An index outside the list is ignored entirely: nothing gets marked and the position stays.
    list.Mark(5, true);
    list.Mark(3, true); // one past the end
    EXPECT_EQ(list.GetMarkedCount(), 0);
    EXPECT_EQ(list.GetPos(), 0);
    // Clearing a mark leaves the position alone, while setting one on a single chart moves the
    // position there.
    list.Mark(1, false);
    EXPECT_EQ(list.GetPos(), 0);
    list.Mark(1, true);
    EXPECT_EQ(list.GetPos(), 1);
    EXPECT_TRUE(list.IsMarked(1));
    // For Mark a negative index means every chart, not the position as in the getters, and the
    // position does not move.
    list.Mark(-1, true);
    EXPECT_EQ(list.GetMarkedCount(), 3);
    EXPECT_EQ(list.GetPos(), 1);
    list.Mark(-1, false);
    EXPECT_TRUE(list.NoneMarked());

    // Out of range, IsMarked, Chart and CacheDB raise error 7, whereas GetData returns one shared
    // empty object, which the address comparisons below confirm.
    EXPECT_EQ(ErrorOf([&] { list.IsMarked(7); }), 7u);
    EXPECT_EQ(ErrorOf([&] { list.Chart(7); }), 7u);
    EXPECT_EQ(ErrorOf([&] { list.CacheDB(3); }), 7u);
    EXPECT_EQ(list.GetData(7).GetMatrixCount(), 0);
    EXPECT_EQ(&list.GetData(3), &MeasCoData::EmptyData());
    EXPECT_EQ(&list.GetData(7), &MeasCoData::EmptyData());
    MeasCoData empty;
    EXPECT_EQ(empty.GetData(-1).GetMatrixCount(), 0);
    EXPECT_EQ(empty.GetID(-1), -1);
    EXPECT_EQ(empty.GetDeviceData(0).Width(), 0);
    // A negative index is the position.
    list.SetPos(2);
    EXPECT_EQ(list.GetData(-1).GetMatrix(kLab)(0, 0), 20.0);
    EXPECT_EQ(list.Chart(-1).GetMatrix(kLab)(0, 0), 20.0);
    list.SetPos(0);
    EXPECT_EQ(list.GetData(-1).GetMatrix(kLab)(0, 0), 0.0);
    EXPECT_EQ(list.GetID(-1), 0);
    // With the position itself at -1 a negative index has nothing to resolve to. GetData then
    // raises an error if the list holds charts, but returns empty data for an empty list.
    list.SetPos(-1);
    EXPECT_EQ(ErrorOf([&] { list.GetData(-1); }), 7u);
}

// GetMarked takes an index and returns the next one in scope, with -1 as the start. At the end it
// returns the index it was given, so a loop has to stop when the result no longer advances.
TEST(MeasCoData, IterationOverChartsInScope)
{
    MeasCoData list = ListOf(4);
    // None marked: every chart in turn, then the last stays.
    EXPECT_EQ(list.GetMarked(-1), 0);
    EXPECT_EQ(list.GetMarked(2), 3);
    EXPECT_EQ(list.GetMarked(3), 3);
    list.Mark(1, true);
    list.Mark(3, true);
    EXPECT_EQ(list.GetMarked(-1), 1);
    EXPECT_EQ(list.GetMarked(1), 3);
    EXPECT_EQ(list.GetMarked(3), 3);
    // An index past the end yields 0 even though chart 0 is not marked here.
    EXPECT_EQ(list.GetMarked(4), 0);
    list.Mark(2, true);
    EXPECT_EQ(list.GetMarked(1), 2);
}

// The flag chooses the scope: true looks at all charts whatever their marks, false at the marked
// ones or, if there are none, at all. Empty lists fail the checks tried here instead of passing
// trivially.
TEST(MeasCoData, ConsistencyOfChartsInScope)
{
    // Chart sizes: chart 0 counts like every other chart.
    MeasCoData sizes;
    sizes.Append(Patches(3), false);
    EXPECT_FALSE(sizes.SameChartSize(false)); // one chart
    sizes.Append(Patches(2), false);
    sizes.Append(Patches(2), false);
    EXPECT_FALSE(sizes.SameChartSize(false)); // chart 0 is larger
    EXPECT_FALSE(sizes.SameChartSize(true));
    sizes.Mark(1, true);
    sizes.Mark(2, true);
    EXPECT_TRUE(sizes.SameChartSize(false)); // only the two marked ones
    EXPECT_FALSE(sizes.SameChartSize(true));
    MeasCoData devicesOnly;
    devicesOnly.Append(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), KvMatrix()), false);
    devicesOnly.Append(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), KvMatrix()), false);
    EXPECT_FALSE(devicesOnly.SameChartSize(true)); // no CIE columns at all
    EXPECT_FALSE(devicesOnly.ContainsCIEData(true));
    EXPECT_TRUE(devicesOnly.ContainsDeviceData(true));
    EXPECT_TRUE(devicesOnly.ContainsDataType(kCMYK, true));
    // "CIE " and "DCS " name whole classes of data, so the CMYK columns match the second without
    // being of that type themselves.
    EXPECT_FALSE(devicesOnly.ContainsDataType(KvSig("CIE "), true));
    EXPECT_TRUE(devicesOnly.ContainsDataType(KvSig("DCS "), true));

    // Lab in one chart and XYZ in another are both CIE data.
    MeasCoData cie;
    cie.Append(Patches(1), false);
    EXPECT_TRUE(cie.ContainsDataType(kLab, true)); // chart 0 counts
    cie.Append(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), Make(kXYZ, 3, {{90, 95, 80}})), false);
    EXPECT_TRUE(cie.ConsistentCIEData(true));
    // One chart with the type is enough for ContainsDataType. ContainsCIEData and
    // ConsistentCIEData need every chart in scope, so the chart without CIE columns added next
    // turns both false.
    EXPECT_TRUE(cie.ContainsDataType(kXYZ, true));
    cie.Append(Chart(Make(kCMYK, 4, {{0, 0, 0, 0}}), KvMatrix()), false);
    EXPECT_FALSE(cie.ConsistentCIEData(true));
    EXPECT_FALSE(cie.ContainsCIEData(true));
    EXPECT_FALSE(MeasCoData().ContainsDeviceData(true));
    EXPECT_FALSE(MeasCoData().ConsistentCIEData(true));

    // Device values: equal within the tolerance, of one type.
    MeasCoData devices;
    devices.Append(Chart(Make(kCMYK, 4, {{10, 20, 30, 40}}), Make(kLab, 3, {{50, 0, 0}})), false);
    devices.Append(Chart(Make(kCMYK, 4, {{10.1, 20, 30, 40}}), Make(kLab, 3, {{51, 0, 0}})), false);
    // The first ink differs by 0.1, which a tolerance of 0.1 accepts and 0.05 rejects.
    EXPECT_TRUE(devices.SameDeviceData(true, 0.1));
    EXPECT_FALSE(devices.SameDeviceData(true, 0.05));
    EXPECT_TRUE(devices.SameDeviceDataType(true));
    devices.Append(Chart(Make(KvSig("CMY "), 3, {{10, 20, 30}}), Make(kLab, 3, {{51, 0, 0}})),
                   false);
    EXPECT_FALSE(devices.SameDeviceDataType(true));
    // A generous tolerance does not make up for differing types.
    EXPECT_FALSE(devices.SameDeviceData(true, 100.0));
    devices.Mark(0, true);
    devices.Mark(1, true);
    EXPECT_TRUE(devices.SameDeviceDataType(false));
    EXPECT_FALSE(MeasCoData().SameDeviceDataType(true));
}

TEST(MeasCoData, SetDataReplacesTheClassAndCopiesAreValues)
{
    MeasCoData list = ListOf(2);
    list.SetCIEData(0, Make(kXYZ, 3, {{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(list.GetCIEData(0).GetType(), kXYZ);
    EXPECT_EQ(list.GetData(0).GetMatrixCount(), 2); // the Lab matrix went
    list.SetDeviceData(1, Make(KvSig("RGB "), 3, {{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(list.GetDeviceData(1).GetType(), KvSig("RGB "));
    EXPECT_EQ(list.GetData(1).GetMatrixCount(), 2);

    list.CacheDB(0).SetString(KvString("k"), KvString("v"));
    MeasCoData copy;
    // Assigning to an existing list covers charts, caches and the id counter: later changes to the
    // copy do not reach the source, and its next chart gets id 2 after 0 and 1.
    copy = list;
    copy.Chart(0).SetInfo(KvString("X"), "1");
    copy.CacheDB(0).SetString(KvString("k"), KvString("w"));
    EXPECT_EQ(list.Chart(0).GetDB().GetString(KvString("X"), KvString("none")), "none");
    EXPECT_EQ(list.CacheDB(0).GetString(KvString("k"), KvString()), "v");
    EXPECT_EQ(copy.GetID(1), 1);
    copy.Append(Patches(1), false);
    EXPECT_EQ(copy.GetID(2), 2);
}

TEST(MeasCoTool, DriverProcessesTheMarkedChartsInTheirPlaces)
{
    MeasCoData list = ListOf(4);
    // Number the caches so the checks below can show that each one travels with its chart,
    // processed or not.
    for (int i = 0; i < 4; ++i)
        list.CacheDB(i).SetInt(KvString("n"), i);
    list.Mark(1, true);
    list.Mark(3, true);
    RecordingStep step;
    RecordingStep::Parent parent;
    step.parent = &parent;
    ASSERT_TRUE(step.CanProcess(list));
    const MeasCoData result = step.DoProcess(list, &parent);
    ASSERT_EQ(result.GetCount(), 4);
    EXPECT_EQ(step.seen, (std::vector<double>{10.0, 30.0}));
    // Progress is divided among the charts in scope, not the whole list: two of four are marked,
    // so chart 1 covers 0 to 0.5 and chart 3 covers 0.5 to 1.
    EXPECT_EQ(step.starts, (std::vector<double>{0.0, 0.5}));
    EXPECT_EQ(step.ends, (std::vector<double>{0.5, 1.0}));
    for (int i = 0; i < 4; ++i)
    {
        const bool processed = i == 1 || i == 3;
        EXPECT_EQ(result.IsMarked(i), processed) << i;
        EXPECT_EQ(result.GetData(i).GetDB().GetString(KvString("PROCESSED"), KvString("no")),
                  processed ? "yes" : "no")
            << i;
        EXPECT_EQ(result.GetCIEData(i)(0, 0), 10.0 * i) << i;
        EXPECT_EQ(result.CacheDB(i).GetInt(KvString("n"), -1), i) << i;
        EXPECT_EQ(result.GetID(i), i);
    }
    EXPECT_EQ(result.GetPos(), 3);
    // The input list is untouched.
    EXPECT_EQ(list.GetData(1).GetDB().GetString(KvString("PROCESSED"), KvString("no")), "no");

    // None marked: every chart is processed and comes back unmarked.
    MeasCoData none = ListOf(3);
    RecordingStep all;
    all.parent = &parent;
    const MeasCoData out = all.DoProcess(none, &parent);
    EXPECT_EQ(all.seen.size(), 3u);
    EXPECT_TRUE(out.NoneMarked());
    EXPECT_NEAR(all.ends[0], 1.0 / 3.0, 1e-12);
}

TEST(MeasCoTool, BaseOperations)
{
    BareStep step;
    MeasCoData list = ListOf(2);
    // The base ProcessChart raises error 1, and DoProcess lets it through to the caller.
    EXPECT_EQ(ErrorOf([&] { step.DoProcess(list, nullptr); }), 1u);
    // The cast is needed because the two-string SetParam declared in BareStep hides the base
    // overload that takes a message.
    EXPECT_EQ(
        ErrorOf([&] { static_cast<MeasCoTool&>(step).SetParam(KvMessage(1, 2, KvString("x"))); }),
        3u);
    EXPECT_EQ(step.GetParam(KvString("anything")), "");
    EXPECT_TRUE(step.CanProcess(list));
    EXPECT_FALSE(step.CanProcess(MeasCoData()));
    EXPECT_TRUE(step.CanProcessHasSameDCS(list));
    list.Append(Chart(Make(KvSig("RGB "), 3, {{0, 0, 0}}), Make(kLab, 3, {{50, 0, 0}})), false);
    EXPECT_FALSE(step.CanProcessHasSameDCS(list));
    list.Mark(0, true);
    list.Mark(1, true);
    EXPECT_TRUE(step.CanProcessHasSameDCS(list)); // the RGB chart is out of scope
    EXPECT_FALSE(step.CanProcessHasSameDCS(MeasCoData()));
}

// Path separators and control characters become underscores, and so does a dot at the very start.
// Later dots stay, so "../../etc/passwd" keeps three of its four dots but can no longer name
// another directory.
TEST(MeasCoTool, SafeNames)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"M1 - D50", "M1 - D50"},  {"../../etc/passwd", "_._.._etc_passwd"},
        {"a\\b", "a_b"},           {".hidden", "_hidden"},
        {"tab\there", "tab_here"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeasCoSafeName(KvString(c.in)), c.out) << c.in;
    // Long names are cut, never inside a character.
    std::string longName(199, 'a');
    // Adds two characters of two UTF-8 bytes each, 203 bytes in total. A cut after 200 bytes would
    // split the first of them, so the expected length of 199 leaves just the plain letters.
    longName += "\xC3\xA4\xC3\xA4";
    EXPECT_EQ(MeasCoSafeName(Str(longName)).length(), 199);
}

} // namespace file_MeasCoDataTest
