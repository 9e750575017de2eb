/*
 * Tests the search for device values that reproduce a target Lab colour, using a small CMYK-to-Lab
 * model so that targets can be made from known inks. The usual path is SetTrafo for the forward
 * model, SetMode for mask, metric, tolerances and search size, then Optimize with a target and a
 * start. Later tests cover the code around the search: the mapping of a spot colour's option to
 * settings, the tone value transform, the overprint inverse and the set-up from a profile. Some
 * settings are process-wide globals, so a test that changes one sets it back as soon as the
 * optimizer has read it.
 */
#include "KvColor/Separation/KvSpotColorOptimizer.h"

#include <gtest/gtest.h>

#include <functional>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvSpotColorsMgr.h"
#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvGlobalData.h"
#include "KvTools/KvDebug.h"
#include "SpotColorTestModels.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "TestSupport.h"

namespace file_KvSpotColorOptimizerTest
{

namespace
{
// The argument order fixes the channel numbers used below: c, m, y, k are 0 to 3, so bit 3 of a
// channel mask stands for black.
KvVector CMYK(double c, double m, double y, double k) { return KvVector(4, 'CMYK', c, m, y, k); }

// GoogleTest builds a new fixture for each TEST_F, so a mode set in one test cannot reach the
// next.
class SpotColorOptimizerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fModel.Set(new spottest::CMYKToLab(), true);
        fOptimizer.Set(new SpotColorOptimizer(), true);
        // The model stays with fModel, because Lab() and several tests go on using it directly.
        fOptimizer->SetTrafo(fModel.Get(), false);
    }
    // Uses the same model as the optimizer, so a target made here can be reached exactly by the
    // device values it came from.
    KvVector Lab(const KvVector& device) { return fModel->Transform(device); }

    KvSmartPtr<KvTrafo> fModel;
    // Declared after fModel and so destroyed before it: the optimizer never outlives the model it
    // was given.
    KvSmartPtr<SpotColorOptimizer> fOptimizer;
};
} // namespace

TEST_F(SpotColorOptimizerTest, ForwardTransformSetsTypesAndBlackChannel)
{
    // The types are those of the inverse direction, Lab in and CMYK out, although the transform
    // handed over runs from CMYK to Lab. The mask is still 0 here, so a search needs SetMode
    // first.
    EXPECT_EQ(fOptimizer->GetSrcType(), static_cast<unsigned long>('Lab '));
    EXPECT_EQ(fOptimizer->GetDstType(0), static_cast<unsigned long>('CMYK'));
    EXPECT_EQ(fOptimizer->GetBlackChannel(), 3);
    EXPECT_EQ(fOptimizer->GetActiveChannels(), 0);
    EXPECT_EQ(fOptimizer->GetMetric(), 2);
}

TEST_F(SpotColorOptimizerTest, DeltaOKFollowsBothTolerances)
{
    // A = 2, B = 0.1; reference 5 dE76 off the target: the candidate must stay below
    // 5 * 1.1 + 2 = 7.5 from the target and below 2 * 2 + 0.5 = 4.5 from the reference.
    fOptimizer->SetMode(-1, 2, 2, 0.1, 0, false, 0);
    // Both colours are neutral, so dE76 is just the difference in L and the limits can be checked
    // by hand.
    const KvVector target(3, 'Lab ', 50.0, 0.0, 0.0);
    const KvVector reference(3, 'Lab ', 55.0, 0.0, 0.0);
    // 1 from the target and 4 from the reference: below both limits.
    EXPECT_TRUE(fOptimizer->DeltaOK(target, reference, KvVector(3, 'Lab ', 51.0, 0.0, 0.0)));
    // Exactly 7.5 from the target, and the limit itself is not accepted. The distance of 2.5 from
    // the reference would pass, so this case tests the first limit alone; 57.4 in the next line is
    // just inside it.
    EXPECT_FALSE(fOptimizer->DeltaOK(target, reference, KvVector(3, 'Lab ', 57.5, 0.0, 0.0)));
    EXPECT_TRUE(fOptimizer->DeltaOK(target, reference, KvVector(3, 'Lab ', 57.4, 0.0, 0.0)));
    // Near the target on the other side, but 4.6 from the reference.
    EXPECT_FALSE(fOptimizer->DeltaOK(target, reference, KvVector(3, 'Lab ', 50.4, 0.0, 0.0)));
}

TEST_F(SpotColorOptimizerTest, CombinationsOfActiveChannels)
{
    // A mask of -1 has all bits set, so all four channels take part: 4 singles and 6 pairs. Of the
    // 4 triples, 0b0111 drops out, since it lacks black and spans exactly 2, which leaves 3. With
    // 0b0111 as the mask black is not active, the rule does not apply, and that same triple is
    // returned.
    struct Case
    {
        int size;
        long mask;
        int expected;
    } cases[] = {
        {1, -1, 4}, {2, -1, 6}, {2, 0b0101, 1},
        // Triples with black active: those holding black, or spanning more than 2.
        {3, -1, 3}, {3, 0b0111, 1},
    };
    for (const Case& c : cases)
    {
        // The method appends to the list it is given, so each case needs an empty one for its
        // count to be right.
        KvArray<long> list;
        fOptimizer->AppendActiveChannels(list, c.size, c.mask, 4);
        EXPECT_EQ(list.GetCount(), c.expected) << c.size << " " << c.mask;
    }
    KvArray<long> pairs;
    // Channels 0, 1 and 3 are active. The pairs come in the order 0-1, 0-3, 1-3, and each is
    // itself a mask with two bits set.
    fOptimizer->AppendActiveChannels(pairs, 2, 0b1011, 4);
    ASSERT_EQ(pairs.GetCount(), 3);
    EXPECT_EQ(pairs[0], 0b0011);
    EXPECT_EQ(pairs[1], 0b1001);
    EXPECT_EQ(pairs[2], 0b1010);
    KvArray<long> list;
    // Combinations hold at most three channels; a size of 4 is error 1.
    EXPECT_EQ(ErrorCode([&] { fOptimizer->AppendActiveChannels(list, 4, -1, 4); }), 1);
    // SetMode takes the size of 4 without complaint. The error appears only when Optimize starts
    // the search, so a caller has to expect it there.
    fOptimizer->SetMode(-1, 2, 0, 0.1, 4, false, 0);
    EXPECT_EQ(ErrorCode([&] { fOptimizer->Optimize(Lab(CMYK(0, 50, 0, 0)), CMYK(0, 0, 0, 0)); }),
              1);
}

TEST_F(SpotColorOptimizerTest, SingleChannelWinsForASolid)
{
    fOptimizer->SetMode(-1, 2, 2, 0.1, 0, false, 0);
    // The start is blank paper, so the full magenta has to be found by the search. The other
    // channels must be exactly 0, not merely small.
    const KvVector r = fOptimizer->Optimize(Lab(CMYK(0, 100, 0, 0)), CMYK(0, 0, 0, 0));
    EXPECT_NEAR(r[1], 100, 1e-9);
    EXPECT_DOUBLE_EQ(r[0], 0);
    EXPECT_DOUBLE_EQ(r[2], 0);
    EXPECT_DOUBLE_EQ(r[3], 0);
}

TEST_F(SpotColorOptimizerTest, ClipsSmallAndNearFullChannelsWithinTolerance)
{
    // In both cases below the start already matches the target, so a changed channel is the work
    // of the clipping and not of a move to a closer colour.
    fOptimizer->SetMode(-1, 2, 2, 0.1, 0, false, 0);
    // 3 % cyan is below the low clip of 5 % and costs less than the tolerance.
    KvVector r = fOptimizer->Optimize(Lab(CMYK(3, 60, 40, 0)), CMYK(3, 60, 40, 0));
    EXPECT_DOUBLE_EQ(r[0], 0);
    // The bound is loose because the remaining inks may shift to make up for the lost cyan.
    EXPECT_GT(r[1], 40);
    // 97 % magenta goes to full.
    r = fOptimizer->Optimize(Lab(CMYK(0, 97, 40, 0)), CMYK(0, 97, 40, 0));
    // 97 lies above the high clip of 95, the counterpart of the low clip of 5.
    EXPECT_DOUBLE_EQ(r[1], 100);
}

TEST_F(SpotColorOptimizerTest, SnapsWithinATenthOfAPercentWithoutTolerance)
{
    // With an absolute tolerance of 0 the 5 and 95 clips have nothing to spend. Only values within
    // 0.1 of an end are snapped: 0.05 goes to 0 and 99.95 to 100, while 30 stays about where it
    // was.
    fOptimizer->SetMode(-1, 2, 0, 0.1, 0, false, 0);
    const KvVector start = CMYK(0.05, 99.95, 30, 0);
    const KvVector r = fOptimizer->Optimize(Lab(start), start);
    EXPECT_DOUBLE_EQ(r[0], 0);
    EXPECT_DOUBLE_EQ(r[1], 100);
    EXPECT_NEAR(r[2], 30, 0.5);
}

TEST_F(SpotColorOptimizerTest, MinimumChannelValueRemovesAndOptimizesAgain)
{
    // The last argument is the minimum of 10, which cyan at 4 misses. Black is outside the mask,
    // so after cyan is removed only magenta and yellow can make up the difference.
    fOptimizer->SetMode(0b0111, 2, 0, 0.1, 0, false, 10);
    const KvVector start = CMYK(4, 60, 50, 0);
    const KvVector r = fOptimizer->Optimize(Lab(start), start);
    EXPECT_DOUBLE_EQ(r[0], 0);
    EXPECT_GT(r[1], 50);
    EXPECT_GT(r[2], 40);
    // The mask is the caller's again afterwards.
    EXPECT_EQ(fOptimizer->GetActiveChannels(), 0b0111);
}

TEST_F(SpotColorOptimizerTest, NoActiveChannelReturnsTheStart)
{
    // A combination search with no active channel falls back to the plain optimization,
    // which keeps the start.
    fOptimizer->SetMode(0, 2, 0, 0.1, 1, false, 0);
    // The target is far from this start, so getting the start back unchanged shows that no channel
    // was moved. The mask of 0 holds only because the absolute tolerance is 0; a positive one
    // would activate every channel.
    const KvVector start = CMYK(20, 30, 40, 10);
    const KvVector r = fOptimizer->Optimize(Lab(CMYK(50, 50, 50, 0)), start);
    EXPECT_EQ(r, start);
    // A start with three channels does not fit the four-channel destination, which is error 3.
    EXPECT_EQ(ErrorCode([&] { fOptimizer->Optimize1(Lab(start), KvVector(3, 'CMY ', 1.0, 2.0, 3.0)); }),
              3);
}

TEST_F(SpotColorOptimizerTest, SaveInfoWritesTheLog)
{
    // The switch is read in the constructor. It can therefore go back to 0 right after the object
    // is built, and this optimizer still writes its log.
    KvGlobalData::SetInt("SpotColorOptimizerSaveInfo", 1);
    SpotColorOptimizer optimizer;
    KvGlobalData::SetInt("SpotColorOptimizerSaveInfo", 0);
    optimizer.SetTrafo(fModel.Get(), false);
    optimizer.SetMode(-1, 2, 2, 0.1, 0, false, 0);
    optimizer.Optimize(Lab(CMYK(3, 60, 40, 0)), CMYK(3, 60, 40, 0));
    const KvString log = optimizer.GetLog();
    // A result of 0 means that the log begins with this line, values printed with one decimal. The
    // other searches accept any position.
    EXPECT_EQ(log.find("start 3.0 60.0 40.0 0.0 \n", 0, false), 0);
    EXPECT_GE(log.find("  --> ", 0, false), 0);
    EXPECT_GE(log.find("TEST: ", 0, false), 0);
    EXPECT_GE(log.find("OK\n", 0, false), 0);
    EXPECT_GE(log.find(", dE76: ", 0, false), 0);
    // The same text is also stored in the debug database under a fixed key.
    EXPECT_EQ(KvDebugDB1()->GetString("SpotColorOptimizer", ""), log);
}

TEST_F(SpotColorOptimizerTest, SpotEntryChoosesToleranceAndSearchByOption)
{
    KvSpotColor spot;
    const KvVector target = Lab(CMYK(0, 100, 0, 0));
    // Options 0 and 1 use the tighter tolerance of 1.3, the others 2. Option 3 tries single
    // channels, 4 goes up to two, and 5 compares unclipped colours instead of limiting the
    // channels.
    struct Case
    {
        int option;
        double tolerance;
        int maxChannels;
        bool unclipped;
    } cases[] = {{0, 1.3, 0, false}, {1, 1.3, 0, false}, {2, 2, 0, false},
                 {3, 2, 1, false},   {4, 2, 2, false},   {5, 2, 0, true}};
    // The spot has no option of its own during this loop, so the argument decides. Setting one
    // earlier would make all six cases run alike.
    for (const Case& c : cases)
    {
        CalcOptimizedDstValues(fOptimizer.Get(), &spot, target, 0, c.option, 0, fModel.Get(),
                               KvVector(), 0, nullptr);
        EXPECT_DOUBLE_EQ(fOptimizer->GetAbsTolerance(), c.tolerance) << c.option;
        EXPECT_EQ(fOptimizer->GetMaxChannels(), c.maxChannels) << c.option;
        EXPECT_EQ(fOptimizer->GetCompareUnclipped(), c.unclipped) << c.option;
        EXPECT_DOUBLE_EQ(fOptimizer->GetRelTolerance(), 0.1);
        EXPECT_EQ(fOptimizer->GetMetric(), 8);
    }
    // The spot's own option wins over the argument.
    spot.SetOption(3);
    // The argument 0 would leave the channel limit at 0, so a limit of 1 can only come from the
    // spot.
    const KvVector r = CalcOptimizedDstValues(fOptimizer.Get(), &spot, target, 0, 0, 0,
                                              fModel.Get(), KvVector(), 0, nullptr);
    EXPECT_EQ(fOptimizer->GetMaxChannels(), 1);
    EXPECT_NEAR(r[1], 100, 1e-9);
    // Kind 1 refines the destination colour with dE76 and no tolerance.
    spot.SetDstColor(CMYK(0, 90, 0, 0));
    CalcOptimizedDstValues(fOptimizer.Get(), &spot, target, 1, 0, 0, fModel.Get(), KvVector(), 0,
                           nullptr);
    // The optimizer is shared by all these calls. Kind 1 must replace the metric 8 and the
    // tolerance 2 left by the call before.
    EXPECT_EQ(fOptimizer->GetMetric(), 2);
    EXPECT_DOUBLE_EQ(fOptimizer->GetAbsTolerance(), 0);

    // Each call spoils one argument: no optimizer, no spot, a kind of 3, no forward transform. All
    // of them are error 3.
    EXPECT_EQ(ErrorCode([&] {
                  CalcOptimizedDstValues(nullptr, &spot, target, 0, 0, 0, fModel.Get(),
                                         KvVector(), 0, nullptr);
              }),
              3);
    EXPECT_EQ(ErrorCode([&] {
                  CalcOptimizedDstValues(fOptimizer.Get(), nullptr, target, 0, 0, 0,
                                         fModel.Get(), KvVector(), 0, nullptr);
              }),
              3);
    EXPECT_EQ(ErrorCode([&] {
                  CalcOptimizedDstValues(fOptimizer.Get(), &spot, target, 3, 0, 0, fModel.Get(),
                                         KvVector(), 0, nullptr);
              }),
              3);
    EXPECT_EQ(ErrorCode([&] {
                  CalcOptimizedDstValues(fOptimizer.Get(), &spot, target, 0, 0, 0, nullptr,
                                         KvVector(), 0, nullptr);
              }),
              3);
    EXPECT_EQ(ErrorCode([&] { fOptimizer->SetProfile(nullptr, 1); }), 3);
}

TEST(CalcToneValueTrafo, AddsPaperWhiteAtToneZero)
{
    // Steps run from 10 to 100 with none at 0, so the white expected at tone 0 has to be added by
    // the function. At 100 the formulas give L = 100 - 40 = 60 and a = 60.
    KvSpotColor spot;
    for (int t = 10; t <= 100; t += 10)
        spot.SetColorForToneValue(t, KvVector(3, 'Lab ', 100.0 - 0.4 * t, 0.6 * t, 0.2 * t), false,
                                  -1);
    KvSmartPtr<KvTrafo> tone(CalcToneValueTrafo(spot, nullptr), true);
    const KvVector at0 = KvColorConversion('Lab ', tone->Transform(KvVector(1, 'GRAY', 0.0)));
    const KvVector at100 = KvColorConversion('Lab ', tone->Transform(KvVector(1, 'GRAY', 100.0)));
    EXPECT_NEAR(at0[0], 100, 0.5);
    EXPECT_NEAR(at0[1], 0, 0.5);
    EXPECT_NEAR(at100[0], 60, 0.5);
    EXPECT_NEAR(at100[1], 60, 0.5);
    // Without a step at 100 the curve has no full tone to end on, which is error 9.
    KvSpotColor noFull;
    noFull.SetColorForToneValue(50, KvVector(3, 'Lab ', 80.0, 0.0, 0.0), false, -1);
    EXPECT_EQ(ErrorCode([&] { CalcToneValueTrafo(noFull, nullptr); }), 9);
}

TEST(KvOptimizeOverprintInvColorTrafo, ModelPrintsOverTheBackground)
{
    KvSmartPtr<KvTrafo> model(new spottest::CMYKToLab(), true);
    KvOptimizeOverprintInvColorTrafo inverse;
    inverse.SetRefTrafo(model.Get(), false);
    const KvVector spot = CMYK(0, 50, 0, 0);
    // With no background set, the result equals the plain model exactly.
    EXPECT_EQ(inverse.CalcDCStoPCS(spot), model->Transform(spot));
    inverse.fBackground = CMYK(40, 0, 0, 0);
    const KvVector over = inverse.CalcDCStoPCS(spot);
    // Spot and background use different channels, so the overprint of 40 cyan and 50 magenta is
    // simply both together.
    EXPECT_LT(over.Distance(model->Transform(CMYK(40, 50, 0, 0))), 1e-9);
    // The inverse finds the spot's values over the background.
    inverse.AddVariableChannel(1);
    // The start of 20 is well away from the answer of 50, so the inverse has to move. Magenta is
    // the only channel it may vary.
    inverse.SetRefVector(CMYK(0, 20, 0, 0));
    inverse.SetStartColor(CMYK(0, 20, 0, 0));
    const KvVector found = inverse.Transform(model->Transform(CMYK(40, 50, 0, 0)));
    EXPECT_NEAR(found[1], 50, 1.0);
    // The background's cyan must not show up here: the result holds only what the spot itself
    // prints.
    EXPECT_NEAR(found[0], 0, 1e-9);
}

TEST(SpotColorOptimizer, DefaultsAndClipSettings)
{
    SpotColorOptimizer optimizer;
    EXPECT_EQ(optimizer.GetActiveChannels(), 0);
    EXPECT_EQ(optimizer.GetMetric(), 2);
    EXPECT_DOUBLE_EQ(optimizer.GetAbsTolerance(), 0);
    EXPECT_DOUBLE_EQ(optimizer.GetRelTolerance(), 1);
    EXPECT_EQ(optimizer.GetMaxChannels(), 0);
    EXPECT_FALSE(optimizer.GetCompareUnclipped());
    EXPECT_DOUBLE_EQ(optimizer.GetMinChannelValue(), 0);
    EXPECT_EQ(optimizer.GetBlackChannel(), -1);
    // The values are the low and high clip for ordinary channels, followed by three for black, of
    // which index 2 is the low one.
    double clip[5];
    optimizer.GetClipThresholds(clip);
    const double defaults[5] = {5, 95, 10, 50, 95};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(clip[i], defaults[i]) << i;
    // The settings are read again before every optimization.
    KvGlobalData::SetDouble("SpotColorOptimizerBlackChannelClipLo", 12);
    // InitParams copies the setting into the optimizer, so the 12 survives although the global is
    // put back to 10 in the next statement.
    optimizer.InitParams();
    KvGlobalData::SetDouble("SpotColorOptimizerBlackChannelClipLo", 10);
    optimizer.GetClipThresholds(clip);
    EXPECT_DOUBLE_EQ(clip[2], 12);
    // An absolute tolerance makes every channel active; without one the mask stays.
    optimizer.SetMode(0b0011, 8, 1, 0.2, 2, true, 3);
    EXPECT_EQ(optimizer.GetActiveChannels(), -1);
    optimizer.SetMode(0b0011, 8, 0, 0.2, 2, true, 3);
    EXPECT_EQ(optimizer.GetActiveChannels(), 0b0011);
    EXPECT_DOUBLE_EQ(optimizer.GetMinChannelValue(), 3);
}

TEST(SpotColorOptimizer, ProfileOnlyKeepsTheStartOrInverts)
{
    // The cache is a singleton shared by the whole process. Clearing it before and after keeps
    // entries from passing between this test and others.
    KvSimpleTrafoCache::Instance()->Clear();
    auto profile = manipfixtures::NewPrinter('CMYK', 3);
    profile->AddDescriptionTag("Press", 0);
    SpotColorOptimizer optimizer;
    optimizer.SetProfile(profile.Get(), 1);
    EXPECT_EQ(optimizer.GetProfileDescription(), KvString("Press"));
    EXPECT_EQ(optimizer.GetForwardTrafo()->GetProperty(KvTrafo::kPropBakedTable), 1);
    const KvVector start(4, 'CMYK', 20.0, 30.0, 40.0, 10.0);
    const KvVector target = optimizer.GetForwardTrafo()->Transform(KvVector(4, 'CMYK', 50.0, 10.0, 10.0, 0.0));
    // No SetMode call was made, so the mask is 0 and a given start comes back as it is. Transform
    // has no start and inverts the target instead.
    EXPECT_EQ(optimizer.Optimize(target, start), start);
    const KvVector inverted = optimizer.Transform(target);
    ASSERT_EQ(inverted.GetDim(), 4);
    // Compared as colours, since different CMYK mixes can give the same Lab and the inks need not
    // be 50, 10, 10, 0 again.
    EXPECT_LT(KvColorDifference(2).Delta(optimizer.GetForwardTrafo()->Transform(inverted), target),
              2.0);
    // Removing the transform must also clear the description taken from the profile.
    optimizer.SetTrafo(nullptr, false);
    EXPECT_EQ(optimizer.GetProfileDescription(), KvString(""));
    KvSimpleTrafoCache::Instance()->Clear();
}

TEST_F(SpotColorOptimizerTest, OptimizeMatrixTakesStartsWhereGiven)
{
    fOptimizer->SetMode(0b0110, 2, 0, 0.1, 0, false, 0);
    KvMatrix targets(3, 2, 'Lab ');
    targets.SetColVector(0, Lab(CMYK(0, 50, 30, 0)));
    targets.SetColVector(1, Lab(CMYK(0, 20, 60, 0)));
    // One start for two targets: columns are matched by index, so column 1 has none.
    KvMatrix starts(4, 1, 'CMYK');
    starts.SetColVector(0, CMYK(0, 40, 40, 0));
    const KvMatrix r = fOptimizer->OptimizeMatrix(targets, starts);
    ASSERT_EQ(r.Width(), 2);
    ASSERT_EQ(r.Height(), 4);
    EXPECT_EQ(r.GetType(), static_cast<unsigned long>('CMYK'));
    // The first index is the channel and the second the colour. Magenta has to rise from 40 to 50
    // and yellow to fall from 40 to 30.
    EXPECT_NEAR(r(1, 0), 50, 1.0);
    EXPECT_NEAR(r(2, 0), 30, 1.0);
    // The second column has no start: the plain inverse gives it.
    EXPECT_EQ(r.GetColVector(1), fOptimizer->Optimize(targets.GetColVector(1), KvVector()));
}

} // namespace file_KvSpotColorOptimizerTest
