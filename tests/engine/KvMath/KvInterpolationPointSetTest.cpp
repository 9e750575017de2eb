/*
 * Checks how support points are chosen for scattered-data interpolation and how a point set then
 * uses them. A finder receives the samples as matrix columns, searches for a target and leaves an
 * ordered list of column numbers. The point set loads those samples into its interpolation, which
 * weighs their values, and the combined variant interpolates the residuals of a model and adds the
 * model back. The order of the numbers is part of what is tested, as it follows from the search
 * and is not sorted by distance. The last tests compare one thread with four, bit for bit, and
 * check which parts report themselves as thread-safe.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <typeinfo>
#include <vector>

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvHyperSquarePointInterpolation.h"
#include "KvMath/KvInterpolationPointSet.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoLutTrafo.h"
#include "KvTrafoTestKit.h"
#include "TestSupport.h"

namespace file_KvInterpolationPointSetTest
{

namespace
{
KvVector Vec(std::initializer_list<double> values)
{
    std::vector<double> v(values);
    return KvVector(static_cast<int>(v.size()), 0, v.data());
}

// An inner list is one channel and a column is one sample, so {{0, 1}, {3, 2}} holds the samples
// (0, 3) and (1, 2). The first list sets the width, and a longer one would write past it.
KvMatrix Rows(std::initializer_list<std::initializer_list<double>> rows, unsigned long type = 0)
{
    int h = static_cast<int>(rows.size());
    int w = static_cast<int>(rows.begin()->size());
    KvMatrix m(h, w, type);
    int r = 0;
    for (auto row : rows)
    {
        int c = 0;
        for (double x : row)
            m(r, c++) = x;
        ++r;
    }
    return m;
}

std::vector<int> Ids(const KvFindInterpolationPoints& finder)
{
    KvArray<int> a = finder.GetPointIDs();
    return std::vector<int>(a.begin(), a.end());
}

std::vector<int> Search(KvFindInterpolationPoints& finder, const KvVector& target)
{
    finder.FindInterpolationPoints(target);
    return Ids(finder);
}

// The one-channel samples 0, 2, 5, 7.
const KvMatrix& Line()
{
    static const KvMatrix m = Rows({{0, 2, 5, 7}});
    return m;
}
} // namespace

TEST(KvInterpolationPointSetTest, SectorFinderTakesTheNearestSampleOnEachSide)
{
    // Each channel splits the space into a side above and a side below the target, so n channels
    // make 2^n sectors. Bit c of the sector number is set for the lower side of channel c. For
    // target 4, sample 5 (id 2) takes sector 0 and sample 2 (id 1) takes sector 1.
    KvFindNextSectorPoints sector(1e-6);
    sector.SetSrcPointSet(Line());
    EXPECT_EQ(Search(sector, Vec({4})), (std::vector<int>{2, 1}));
    EXPECT_EQ(sector.GetSectorIDs()[0], 2);
    EXPECT_EQ(sector.GetSectorDistances()[1], 2.0);
    EXPECT_EQ(sector.GetSectorIDs().GetCount(), 2);
    // An exact hit fills both sectors with the same sample but is listed once.
    EXPECT_EQ(Search(sector, Vec({5})), (std::vector<int>{2}));
    EXPECT_EQ(sector.GetSectorIDs()[0], 2);
    EXPECT_EQ(sector.GetSectorIDs()[1], 2);
    EXPECT_EQ(Search(sector, Vec({8})), (std::vector<int>{3}));
    // Nothing lies above 8, and an empty sector holds -1.
    EXPECT_EQ(sector.GetSectorIDs()[0], -1);
    // A candidate list restricts and orders the search.
    KvArray<int> candidates(1, 0);
    candidates.AddBack(3);
    sector.FindSectorPoints(Vec({4}), &candidates);
    EXPECT_EQ(Ids(sector), (std::vector<int>{3, 0}));

    // Two channels: an undecided first channel competes on both of its sides; the
    // nearer sample (by the sum of absolute differences) keeps the sector, the earlier
    // one on a tie.
    KvFindNextSectorPoints plane(1e-6);
    plane.SetSrcPointSet(Rows({{0, 1, -1, 2}, {3, 1, -1, -2}}));
    // Sector 0 goes to (1, 1) with distance 2 over (0, 3) with distance 3. (0, 3) still gets
    // sector 1, as its first channel equals the target's. (2, -2) takes sector 2 and (-1, -1)
    // sector 3.
    EXPECT_EQ(Search(plane, Vec({0, 0})), (std::vector<int>{1, 0, 3, 2}));
    const KvArray<int>& s = plane.GetSectorIDs();
    EXPECT_EQ((std::vector<int>{s[0], s[1], s[2], s[3]}), (std::vector<int>{1, 0, 3, 2}));
    // (0, 3) takes sectors 0 and 1; (1, 2) ties in sector 0, (1, 1) wins it.
    plane.SetSrcPointSet(Rows({{0, 1}, {3, 2}}));
    EXPECT_EQ(Search(plane, Vec({0, 0})), (std::vector<int>{0}));
    plane.SetSrcPointSet(Rows({{0, 1}, {3, 1}}));
    EXPECT_EQ(Search(plane, Vec({0, 0})), (std::vector<int>{1, 0}));
    // (2, 0) ties with (1, 1) in sector 0 and takes sector 2; (-2, 0) takes 1 and 3:
    // listed once, at its first sector.
    plane.SetSrcPointSet(Rows({{1, 2, -2}, {1, 0, 0}}));
    EXPECT_EQ(Search(plane, Vec({0, 0})), (std::vector<int>{0, 2, 1}));

    // Four samples have the numbers 0 to 3, so 4 is out of range.
    candidates.AddBack(4);
    EXPECT_EQ(ErrorOf([&] { sector.FindSectorPoints(Vec({4}), &candidates); }), 7u);
    EXPECT_EQ(ErrorOf([&] { sector.FindInterpolationPoints(Vec({1, 2})); }), 23u);

    // The tolerance bounds: a difference of exactly the tolerance above is decided,
    // exactly the tolerance below is not; a distance equal to it is no hit.
    KvFindNextSectorPoints coarse(1.0);
    coarse.SetSrcPointSet(Rows({{0, 3}}));
    // 3 is exactly 1.0 above 2 and therefore counts as above, leaving the lower side to 0.
    EXPECT_EQ(Search(coarse, Vec({2})), (std::vector<int>{1, 0}));
    coarse.SetSrcPointSet(Rows({{1, 5}}));
    // 1 is exactly 1.0 below 2 and stays undecided. It competes on both sides and beats 5 above,
    // with distance 1 against 3.
    EXPECT_EQ(Search(coarse, Vec({2})), (std::vector<int>{0}));
    coarse.SetSrcPointSet(Rows({{3, 0.5}}));
    // 3 lies at exactly the tolerance. As a hit it would be listed alone, without 0.5.
    EXPECT_EQ(Search(coarse, Vec({2})), (std::vector<int>{0, 1}));
    KvFindNextSectorPoints wide(1e-6);
    // 21 channels would mean 2^21, or 2,097,152, sectors.
    wide.SetSrcPointSet(KvMatrix(21, 1));
    EXPECT_EQ(ErrorOf([&] { wide.FindInterpolationPoints(KvVector(21, 0)); }), 3u);
    KvFindNextSectorPoints empty(1e-6);
    EXPECT_TRUE(Search(empty, Vec({1})).empty());
}

TEST(KvInterpolationPointSetTest, HullFinderDropsShadowedSamples)
{
    // Seen from the target, a sample hides what lies beyond the plane through it at right angles
    // to the line of sight. On one channel that leaves the nearest sample on each side: for target
    // 4, sample 2 hides 0 and sample 5 hides 7.
    KvFindConvexHullPoints hull(1e-6);
    hull.SetSrcPointSet(Line());
    EXPECT_EQ(Search(hull, Vec({4})), (std::vector<int>{1, 2}));
    EXPECT_EQ(Search(hull, Vec({8})), (std::vector<int>{3}));
    EXPECT_EQ(Search(hull, Vec({7})), (std::vector<int>{3}));

    // Around the origin: (2, 0) lies behind (1, 0); (0, 1) and (-1, 0) shadow nothing;
    // (1, 1) lies on the plane edges of (1, 0) and (0, 1), so it stays.
    hull.SetSrcPointSet(Rows({{2, 1, 0, -1, 1}, {0, 0, 1, 0, 1}}));
    EXPECT_EQ(Search(hull, Vec({0, 0})), (std::vector<int>{1, 2, 3, 4}));
    // A removed candidate's place is taken by the last one: (1, 0) removes (3, 0), whose
    // place (-3, 0) takes.
    hull.SetSrcPointSet(Rows({{3, 0, -3, 1}, {0, 3, 0, 0}}));
    EXPECT_EQ(Search(hull, Vec({0, 0})), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(ErrorOf([&] { hull.FindInterpolationPoints(Vec({0})); }), 23u);

    // Tolerance 0: a sample exactly on a candidate's plane, or a candidate exactly on
    // the sample's, is kept.
    KvFindConvexHullPoints exact(0);
    // The two samples are tested in both orders, because each then plays the part of the candidate
    // and of the newly arriving sample in turn.
    exact.SetSrcPointSet(Rows({{1, 1}, {0, 1}}));
    EXPECT_EQ(Search(exact, Vec({0, 0})), (std::vector<int>{0, 1}));
    exact.SetSrcPointSet(Rows({{1, 1}, {1, 0}}));
    EXPECT_EQ(Search(exact, Vec({0, 0})), (std::vector<int>{0, 1}));

    // At most 100 samples are kept.
    KvMatrix ring(2, 150);
    // No point of a circle lies beyond the tangent at another, so seen from the centre none is
    // hidden and all 150 would qualify. Only the cap brings the result down to 100.
    for (int i = 0; i < 150; ++i)
    {
        ring(0, i) = std::cos(i * 2 * M_PI / 150);
        ring(1, i) = std::sin(i * 2 * M_PI / 150);
    }
    hull.SetSrcPointSet(ring);
    EXPECT_EQ(Search(hull, Vec({0, 0})).size(), 100u);
}

TEST(KvInterpolationPointSetTest, AutoFinderFillsEmptySectorsFromTheHull)
{
    KvAutoFindPoints finder(1e-6);
    finder.SetSrcPointSet(Line());
    finder.SetDstPointSet(Rows({{10, 20, 50, 70}}));
    EXPECT_EQ(Search(finder, Vec({4})), (std::vector<int>{2, 1}));
    // The upper sector is empty, but the hull offers only sample 3, which is already listed and
    // must not appear twice.
    EXPECT_EQ(Search(finder, Vec({8})), (std::vector<int>{3}));

    // Two channels, target beyond the samples: the sector search fills only the two
    // sectors below in the first channel ((1, 1) and (0.9, 0.2)); the hull, (1, 0),
    // (1, 1), (0.9, 0.2), adds (1, 0).
    finder.SetSrcPointSet(Rows({{0, 1, 0, 1, 0.9}, {0, 0, 1, 1, 0.2}}));
    // By summed absolute differences (1, 1) is 1.5 away and wins over (0, 1). Below in both
    // channels, (0.9, 0.2) wins with 1.4 over the 1.5 of (1, 0), which therefore comes in only
    // through the hull, at the end of the list.
    EXPECT_EQ(Search(finder, Vec({2, 0.5})), (std::vector<int>{3, 4, 1}));
    KvMatrix chosen = finder.GetSrcPoints();
    // The columns follow the order of the list: samples 3, 4 and 1.
    EXPECT_EQ(chosen.Width(), 3);
    EXPECT_EQ(chosen(0, 1), 0.9);
    EXPECT_EQ(chosen(1, 2), 0.0);
}

TEST(KvInterpolationPointSetTest, NearestFinderKeepsTheNClosestInSlotOrder)
{
    // The arguments are the number of samples, the least and the greatest distance, where 0
    // switches a distance bound off. The first samples fill the slots, and later ones replace the
    // farthest held. For target 4, samples 0 and 2 start at distances 4 and 2, then 5 at distance
    // 1 takes the first slot, which gives {2, 1}.
    KvFindNearestPoints nearest(2, 0, 0);
    nearest.SetSrcPointSet(Line());
    EXPECT_EQ(Search(nearest, Vec({4})), (std::vector<int>{2, 1}));
    KvFindNearestPoints bounded(2, 1.5, 0);
    bounded.SetSrcPointSet(Line());
    EXPECT_EQ(Search(bounded, Vec({4})), (std::vector<int>{3, 1}));
    KvFindNearestPoints capped(3, 0, 3.5);
    capped.SetSrcPointSet(Line());
    EXPECT_EQ(Search(capped, Vec({4})), (std::vector<int>{1, 2, 3}));
    KvFindNearestPoints many(9, 0, 0);
    many.SetSrcPointSet(Line());
    EXPECT_EQ(Search(many, Vec({100})), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ErrorOf([&] { many.FindInterpolationPoints(Vec({1, 1})); }), 23u);

    // Replacement goes to the first slot holding the largest distance; a sample as far
    // as the worst held one does not replace it.
    KvFindNearestPoints three(3, 0, 0);
    three.SetSrcPointSet(Rows({{0, 10, 1, 9, 2, 8, 1}}));
    // The distances are 5, 5, 4, 4, 3, 3, 4. The slots start as 0, 1, 2, then 3 replaces 0, 4
    // replaces 1 and 5 replaces 3. Sample 6 ties with the worst held distance, 4, and is left out.
    EXPECT_EQ(Search(three, Vec({5})), (std::vector<int>{5, 4, 2}));
    struct Case
    {
        double target;
        int n;
        double minDistance, maxDistance;
        std::vector<int> ids;
    } cases[] = {
        {4.6, 4, 0, 0, {8, 5, 11, 10}},
        {4.6, 4, 0.5, 4.2, {10, 5, 11, 4}},
        {4.6, 3, 0.6, 0, {0, 4, 3}},
        {2.2, 5, 0, 3, {1, 3, 5, 7, 10}},
        {4.6, 1, 1.5, 0, {3}},
        {4.6, 0, 0, 0, {}},
        {4.6, -1, 0, 0, {}},
        {9.5, 3, 0, 0, {0, 6, 2}},
        {4.6, 2, 0.0005, 0, {8, 10}},
        {4.6001, 1, 0, 0.0005, {}},
    };
    // In the first row the slots start as 0, 1, 2, 3 with distances 2.4, 3.6, 4.4 and 1.6. Samples
    // 4 and 5 replace 2 and 1, sample 8 replaces 0, 10 replaces 3 and 11 replaces 4, which gives
    // {8, 5, 11, 10}. A count of 0 or less finds nothing and is no error.
    for (const Case& c : cases)
    {
        KvFindNearestPoints finder(c.n, c.minDistance, c.maxDistance);
        finder.SetSrcPointSet(Rows({{7, 1, 9, 3, 6, 4, 8, 2, 5, 0, 4.1, 5.1}}));
        EXPECT_EQ(Search(finder, Vec({c.target})), c.ids) << c.target << " n " << c.n;
    }
    // Small bounds must still count as bounds and not as switched off: 4.6001 is 0.0001 away, too
    // near for this finder and just within reach of the next one.
    KvFindNearestPoints tiny(1, 0.0005, 0);
    tiny.SetSrcPointSet(Rows({{4.6001, 5}}));
    EXPECT_EQ(Search(tiny, Vec({4.6})), (std::vector<int>{1}));
    KvFindNearestPoints close(2, 0, 0.0005);
    close.SetSrcPointSet(Rows({{4.6001, 5}}));
    EXPECT_EQ(Search(close, Vec({4.6})), (std::vector<int>{0}));

    KvFindNearestPointsWeightBlack black(1, 0, 0);
    // The black difference of 50 counts in full, 2500, while the first channel's difference of 10
    // shrinks to 6 and adds 36. Colours without a fourth channel get the plain distance, as the 3,
    // 4, 5 triangle below shows.
    EXPECT_NEAR(black.Distance(Vec({10, 0, 0, 50}), Vec({20, 0, 0, 100})), std::sqrt(36.0 + 2500.0),
                1e-12);
    EXPECT_NEAR(black.Distance(Vec({10, 0, 0, 50}), Vec({20, 0, 0, 100})), 50.36, 0.005);
    EXPECT_DOUBLE_EQ(black.Distance(Vec({0, 0, 0}), Vec({3, 4, 0})), 5.0);
    // Under much black the chromatic channels count less.
    black.SetSrcPointSet(Rows({{30, 0}, {0, 0}, {0, 0}, {100, 60}}));
    // With plain distances sample 1 would win, 30 against the square root of 900 + 100, about
    // 31.6. Sample 0 is chosen because its chromatic difference of 30 is scaled down.
    EXPECT_EQ(Search(black, Vec({0, 0, 0, 90})), (std::vector<int>{0}));
}

TEST(KvInterpolationPointSetTest, BorderFinderKeepsSamplesOnTheTargetsBorders)
{
    KvFindBorderPoints border(Vec({0, 0}), Vec({100, 100}));
    border.SetSrcPointSet(Rows({{0, 10, 0, 50}, {20, 20, 100, 100}}));
    // A target on a border admits only samples on that same border. Here the first channel is at
    // its lower end 0, which keeps samples 0 and 2. A target on no border, as in the next line,
    // admits them all, and one in a corner must be matched in both channels.
    EXPECT_EQ(Search(border, Vec({0, 50})), (std::vector<int>{0, 2}));
    EXPECT_EQ(Search(border, Vec({50, 50})), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Search(border, Vec({50, 100})), (std::vector<int>{2, 3}));
    EXPECT_EQ(Search(border, Vec({0, 100})), (std::vector<int>{2}));
    EXPECT_FALSE(border.CheckBorder(Vec({100, 50}), Vec({99, 50})));
    // A wrong dimension gives 7 here, where the other finders give 23.
    EXPECT_EQ(ErrorOf([&] { border.FindInterpolationPoints(Vec({0})); }), 7u);
}

TEST(KvInterpolationPointSetTest, PointSetInterpolatesTheChosenSamples)
{
    // The last argument, true, hands the references of the new objects over to the set. With
    // false, as further down, the set takes references of its own next to the caller's.
    KvInterpolationPointSet set(new KvShepardInterpolation(2, 0), new KvFindNextSectorPoints(1e-6),
                                true);
    set.Init(Rows({{0, 2, 5, 7}}, 'GRAY'), Rows({{0, 20, 50, 7}}, 'Lab '));
    EXPECT_EQ(set.GetSrcDim(), 1);
    EXPECT_EQ(set.GetDstType(0), static_cast<unsigned long>('Lab '));
    // Target 4: samples 2 and 5 at distances 2 and 1: weights 0.2 and 0.8.
    KvVector y = set.Transform(Vec({4}));
    EXPECT_NEAR(y[0], 0.2 * 20 + 0.8 * 50, 1e-12);
    // Only the two chosen samples are loaded into the interpolation, not all four.
    EXPECT_EQ(set.GetInterpolation()->GetSrcPoints().Width(), 2);
    set.SetDstPoints(Rows({{1, 2, 3, 4}}));
    // New values go with the old sample positions, so the weights stay as they were.
    EXPECT_NEAR(set.Transform(Vec({4}))[0], 0.2 * 2 + 0.8 * 3, 1e-12);

    // Combined: model x + 1 plus the Shepard-interpolated residuals.
    KvCombinedInterpolationPointSet combined(new KvShepardInterpolation(2, 0),
                                             new KvFindNearestPoints(2, 0, 0),
                                             new KitTrafo(1, 1, 1), true);
    combined.Init(Rows({{0, 10, 20}}), Rows({{1, 12, 30}}));
    // The model predicts 1, 11 and 21, so the residuals are 0, 1 and 9. Target 5 lies midway
    // between 0 and 10, both weights are 0.5, and the result is 6 + 0.5 = 6.5.
    EXPECT_NEAR(combined.Transform(Vec({5}))[0], 6 + 0.5 * 0 + 0.5 * 1, 1e-12);

    KvSmartPtr<KvShepardInterpolation> shepard(new KvShepardInterpolation(2, 0), true);
    KvSmartPtr<KvFindNearestPoints> finder(new KvFindNearestPoints(2, 0, 0), true);
    {
        KvInterpolationPointSet shared(shepard.Get(), finder.Get(), false);
        EXPECT_EQ(shepard->RefCount(), 2);
    }
    EXPECT_EQ(shepard->RefCount(), 1);
    EXPECT_EQ(ErrorOf([&] { KvInterpolationPointSet bad(shepard.Get(), nullptr, false); }), 3u);
    EXPECT_EQ(ErrorOf([&] { KvInterpolationPointSet bad(nullptr, finder.Get(), false); }), 3u);
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      KvCombinedInterpolationPointSet bad(new KvShepardInterpolation(2, 0), nullptr,
                                                          new KitTrafo(1, 1, 0), true);
                  }),
              3u);
    // The refused constructors must have given back any reference they took, or the counts would
    // stay above 1.
    EXPECT_EQ(shepard->RefCount(), 1);
    EXPECT_EQ(finder->RefCount(), 1);
}

namespace
{
// 60 samples spread over the unit cube (a fixed low-discrepancy sequence) with a smooth
// colour each.
void Scattered(KvMatrix& src, KvMatrix& dst)
{
    src = KvMatrix(3, 60, 'RGB ');
    dst = KvMatrix(3, 60, 'Lab ');
    for (int j = 0; j < 60; ++j)
    {
        // Taking fractional parts spreads the samples without a random generator, so the same
        // points arise in each run.
        const double u = std::fmod(0.5 + j * 0.6180339887, 1.0);
        const double v = std::fmod(0.2 + j * 0.4142135623, 1.0);
        const double w = std::fmod(0.7 + j * 0.7320508075, 1.0);
        src(0, j) = u;
        src(1, j) = v;
        src(2, j) = w;
        dst(0, j) = 100.0 * (1.0 - 0.6 * u - 0.3 * v * v);
        dst(1, j) = 80.0 * (u - v) * (1.0 - w);
        dst(2, j) = 60.0 * (v - w * u);
    }
}

// y = x + 1 on three channels, safe on several threads.
class PlusOne : public KvTrafo
{
public:
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetDstType(unsigned long) const override { return 'Lab '; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector y(3, 'Lab ');
        for (int c = 0; c < 3; ++c)
            y[c] = x[c] + 1.0;
        return y;
    }
    bool IsThreadSafe() const override { return true; }
};

std::vector<double> TableOf(KvTrafo* source, int threads)
{
    // The thread count holds for as long as pin lives, so it must be declared before the table is
    // computed.
    PinnedThreads pin(threads);
    KvTrafoLutTrafo lut(0);
    lut.InitWithTrafo(source, KvArray<int>(3, 5), KvTrafoLutTrafo::kComplete);
    return KitTableValues(lut);
}
} // namespace

// The scattered-data interpolation sampled into a table on one and on four threads gives
// the same bits; each thread finds, loads and weighs its own support points, and reads
// its own iteration record.
TEST(KvInterpolationPointSetTest, ScatteredDataIsTheSameOnOneAndOnFourThreads)
{
    KvMatrix src, dst;
    Scattered(src, dst);
    // The test keeps its own pointer to this interpolation because the second half reads the
    // iteration record from it after each transform.
    KvSmartPtr<KvGeneralInterpolation> general(new KvGeneralInterpolation(0.01, 100), true);
    KvSmartPtr<KvAutoFindPoints> finder(new KvAutoFindPoints(0.1), true);
    KvSmartPtr<KvInterpolationPointSet> set(
        new KvInterpolationPointSet(general.Get(), finder.Get(), false), true);
    set->Init(src, dst);
    KvSmartPtr<KvCombinedInterpolationPointSet> combined(
        new KvCombinedInterpolationPointSet(new KvGeneralInterpolation(0.01, 100),
                                            new KvAutoFindPoints(0.1), new PlusOne(), true),
        true);
    combined->Init(src, dst);
    for (KvTrafo* t : {static_cast<KvTrafo*>(set.Get()), static_cast<KvTrafo*>(combined.Get())})
    {
        // Without this the table might be computed on a single thread in both runs, and the
        // comparison would prove nothing.
        ASSERT_TRUE(t->IsThreadSafe());
        const std::vector<double> one = TableOf(t, 1);
        ASSERT_EQ(one.size(), 125u * 3u);
        // Compared by bits, since a tolerance could hide a result that depends on how the work was
        // divided.
        EXPECT_TRUE(KitSameBits(one, TableOf(t, 4)));
    }

    // The miss after each weight calculation, on one thread and per thread on four.
    const long count = 200;
    auto misses = [&](int threads)
    {
        PinnedThreads pin(threads);
        std::vector<double> out(static_cast<size_t>(count) * 4);
        KvParallelFor(
            count, 1,
            [&](long begin, long end)
            {
                for (long k = begin; k < end; ++k)
                {
                    // The colour depends on k alone, so it does not matter which thread handles it
                    // or how the range is split.
                    const KvVector x(3, 'RGB ', std::fmod(k * 0.37, 1.0), std::fmod(k * 0.71, 1.0),
                                     std::fmod(k * 0.13, 1.0));
                    const KvVector y = set->Transform(x);
                    for (int c = 0; c < 3; ++c)
                        out[4 * k + c] = y[c];
                    // The record belongs to the thread that ran Transform, so it has to be read
                    // here, before the next colour. The factor 1000 packs the iteration count and
                    // the remaining miss into one number. Index k writes just the entries 4k to 4k
                    // + 3, so the threads never share an element.
                    out[4 * k + 3] = general->GetDelta() + 1000.0 * general->GetIter();
                }
            },
            nullptr);
        return out;
    };
    const std::vector<double> one = misses(1);
    double iterations = 0.0;
    for (long k = 0; k < count; ++k)
        iterations += one[4 * k + 3];
    // Two runs that recorded nothing would also agree, so the record must first be shown to hold
    // something.
    EXPECT_GT(iterations, 0.0);
    EXPECT_TRUE(KitSameBits(one, misses(4)));
}

// A point set is safe on several threads exactly when it is of its own class and its
// finder and interpolation are; each part answers for its own class only.
TEST(KvInterpolationPointSetTest, SafeOnSeveralThreadsOnlyWithSafeParts)
{
    // These classes change nothing, yet they have to answer false: a derived class may add state
    // that its base knows nothing about, so the answer may not be inherited.
    class OwnFinder : public KvAutoFindPoints
    {
    public:
        OwnFinder() : KvAutoFindPoints(0.1) {}
    };
    class OwnInterpolation : public KvGeneralInterpolation
    {
    public:
        OwnInterpolation() : KvGeneralInterpolation(0.1, 10) {}
    };
    class OwnSet : public KvInterpolationPointSet
    {
    public:
        OwnSet()
            : KvInterpolationPointSet(new KvShepardInterpolation(2, 0),
                                      new KvFindNextSectorPoints(0.1), true)
        {
        }
    };
    const KvVector lo(3, 0, 0.0, 0.0, 0.0), hi(3, 0, 1.0, 1.0, 1.0);
    struct Finder
    {
        KvFindInterpolationPoints* finder;
        bool safe;
    };
    for (const Finder& f :
         {Finder{new KvFindNextSectorPoints(0.1), true},
          Finder{new KvFindConvexHullPoints(0.1), true},
          Finder{new KvFindNearestPoints(4, 0, 0), true},
          Finder{new KvFindNearestPointsWeightBlack(4, 0, 0), true},
          Finder{new KvFindBorderPoints(lo, hi), true}, Finder{new KvAutoFindPoints(0.1), true},
          Finder{new OwnFinder(), false}})
    {
        // held frees the object at the end of the pass. The set below is built with false and
        // holds a reference of its own for its shorter life.
        KvSmartPtr<KvFindInterpolationPoints> held(f.finder, true);
        EXPECT_EQ(f.finder->IsThreadSafe(), f.safe) << typeid(*f.finder).name();
        KvSmartPtr<KvShepardInterpolation> shepard(new KvShepardInterpolation(2, 0), true);
        KvInterpolationPointSet set(shepard.Get(), f.finder, false);
        EXPECT_EQ(set.IsThreadSafe(), f.safe) << typeid(*f.finder).name();
    }
    struct Interpolation
    {
        KvPointInterpolation* interpolation;
        bool safe;
    };
    for (const Interpolation& i :
         {Interpolation{new KvShepardInterpolation(2, 0), true},
          Interpolation{new KvSmoothInterpolation(0.5), true},
          Interpolation{new KvLinearPointExtrapolation(), true},
          Interpolation{new KvLinearPointInterpolation(), true},
          Interpolation{new KvGeneralInterpolation(0.1, 10), true},
          Interpolation{new KvGeneralExtrapolation(0.1, 10), true},
          Interpolation{new OwnInterpolation(), false},
          Interpolation{new KvHyperSquareTrafoPointInterpolation(), false}})
    {
        KvSmartPtr<KvPointInterpolation> held(i.interpolation, true);
        EXPECT_EQ(i.interpolation->IsThreadSafe(), i.safe) << typeid(*i.interpolation).name();
        KvSmartPtr<KvAutoFindPoints> finder(new KvAutoFindPoints(0.1), true);
        KvInterpolationPointSet set(i.interpolation, finder.Get(), false);
        EXPECT_EQ(set.IsThreadSafe(), i.safe) << typeid(*i.interpolation).name();
    }
    EXPECT_FALSE(OwnSet().IsThreadSafe());
    // The combined set: also its model.
    KvCombinedInterpolationPointSet safeModel(new KvShepardInterpolation(2, 0),
                                              new KvAutoFindPoints(0.1), new PlusOne(), true);
    EXPECT_TRUE(safeModel.IsThreadSafe());
    // The finder and the interpolation are the same kinds as above, so the model alone makes the
    // difference.
    KvCombinedInterpolationPointSet unsafeModel(
        new KvShepardInterpolation(2, 0), new KvAutoFindPoints(0.1), new KitTrafo(3, 3, 1), true);
    EXPECT_FALSE(unsafeModel.IsThreadSafe());
    // The corner cube of the device models.
    EXPECT_TRUE(KvHyperSquareDataTrafo(KvHyperSquareWeights::kTriangleLinearForBlack,
                                       KvMatrix(3, 8, 'Lab '))
                    .IsThreadSafe());
}

} // namespace file_KvInterpolationPointSetTest
