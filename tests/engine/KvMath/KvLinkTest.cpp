/*
 * Checks how KvLink picks grid sizes and how SeparateLinearization splits a transform chain into
 * input curves, a core and output curves. Small stub transforms with known formulas or properties
 * are strung into KvTrafoList chains, so the expected grid or list contents can be worked out by
 * hand. Split tests look at which member landed in which list, and several also run a colour
 * through the input, core and output lists in that order and compare it with the unsplit chain.
 * Chains built with a final false share their members with the test; those built with true take
 * over the references handed to them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvLutTestKit.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVectorLinearization.h"
#include "TestSupport.h"

namespace file_KvLinkTest
{

namespace
{
// Signatures are four characters long, so the three-letter names are padded with a blank.
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kNorm3 = KvSig("nm03");
const unsigned long kXYZ = KvSig("XYZ ");

// ---------------------------------------------------------------------------------------
// Grid sizes

TEST(KvLink, GridTablesPerChannelCount)
{
    struct Row
    {
        // The key of the row; points[c - 1] is the expected number of grid points per axis for c
        // input channels.
        int gridType;
        int points[15];
    };
    // Sizes never grow along a row, because a table holds points to the power of channels nodes:
    // the default row gives 17^3 = 4913 nodes for three channels and 11^4 = 14641 for four.
    const Row rows[] = {
        {kGridMini, {17, 9, 5, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2}},
        {kGridSmall, {33, 17, 9, 6, 5, 4, 3, 3, 2, 2, 2, 2, 2, 2, 2}},
        {kGridDefault, {65, 33, 17, 11, 7, 5, 4, 3, 3, 2, 2, 2, 2, 2, 2}},
        {kGridMediumLarge, {65, 65, 25, 13, 7, 6, 5, 4, 3, 3, 2, 2, 2, 2, 2}},
        {kGridLarge, {65, 65, 33, 17, 9, 7, 5, 4, 3, 3, 2, 2, 2, 2, 2}},
        {kGridVeryLarge, {65, 65, 65, 25, 13, 9, 6, 5, 4, 3, 3, 3, 2, 2, 2}},
    };
    for (const Row& row : rows)
    {
        for (int channels = 1; channels <= 15; ++channels)
            EXPECT_EQ(KvLink::GetGridSize(channels, row.gridType), row.points[channels - 1])
                << "grid type " << row.gridType << ", " << channels << " channels";
        // Channel counts outside 1..15 use the nearest entry.
        EXPECT_EQ(KvLink::GetGridSize(0, row.gridType), row.points[0]);
        EXPECT_EQ(KvLink::GetGridSize(-4, row.gridType), row.points[0]);
        EXPECT_EQ(KvLink::GetGridSize(20, row.gridType), row.points[14]);
    }
    // A positive value that names no table is taken as the grid size itself, and kGridKeep comes
    // back unchanged for the caller to resolve. Other negative values, such as -7, raise error 3.
    EXPECT_EQ(KvLink::GetGridSize(3, 40), 40);
    EXPECT_EQ(KvLink::GetGridSize(3, kGridKeep), kGridKeep);
    EXPECT_EQ(ErrorOf([] { KvLink::GetGridSize(3, -7); }), 3u);
}

TEST(KvLink, BestGridSizeAndGridOrder)
{
    // Pairs of request and result. A size is rounded up to the next 2^k + 1 and capped at 65: 10
    // lies above 9 and gives 17, 34 gives 65, and 100 also gives 65. Sizes already of that form
    // stay, and zero and negative values pass through.
    const int cases[][2] = {{4, 5},   {10, 17}, {18, 33}, {100, 65}, {65, 65}, {34, 65},
                            {33, 33}, {17, 17}, {9, 9},   {6, 9},    {5, 5},   {3, 3},
                            {2, 2},   {1, 2},   {0, 0},   {-2, -2}};
    for (const auto& c : cases)
        EXPECT_EQ(KvLink::BestGridSize(c[0]), c[1]) << c[0];
    // An order n from 1 to 30 gives 2^n + 1 points, so 4 gives 17. Zero and negative orders are
    // returned as they are.
    EXPECT_EQ(KvLink::GridOrder2GridSize(4), 17);
    EXPECT_EQ(KvLink::GridOrder2GridSize(1), 3);
    EXPECT_EQ(KvLink::GridOrder2GridSize(6), 65);
    EXPECT_EQ(KvLink::GridOrder2GridSize(30), (1 << 30) + 1);
    EXPECT_EQ(KvLink::GridOrder2GridSize(0), 0);
    EXPECT_EQ(KvLink::GridOrder2GridSize(-3), -3);
    // 2^31 + 1 does not fit a 32-bit int, so order 31 is refused with error 3 while 30 is still
    // accepted.
    EXPECT_EQ(ErrorOf([] { KvLink::GridOrder2GridSize(31); }), 3u);
}

// A transform that only reports facts: its input dimension and properties 1 and 2.
class Tagged : public KvTrafo
{
public:
    Tagged(int srcDim, int gridPoints, int channelWise = -1, unsigned long type = 0)
        : fSrcDim(srcDim), fType(type)
    {
        // A value of -1 means the fact is not known. The channel-wise answer defaults to that, so
        // a test that needs this transform to count as curves must pass 1.
        SetProperty(kPropLutGridPoints, gridPoints);
        SetProperty(kPropChannelWise, channelWise);
    }
    int GetSrcDim() const override { return fSrcDim; }
    unsigned long GetSrcType() const override { return fType; }
    // With type 0 the transform has no colour type of its own and hands the incoming type on.
    unsigned long GetDstType(unsigned long t) const override { return fType ? fType : t; }

private:
    int fSrcDim;
    unsigned long fType;
};

// Builds a list that takes over the reference of each member. The caller owns the returned list
// and must put it in a smart pointer or in another chain.
KvTrafoList* Chain(std::initializer_list<KvTrafo*> members)
{
    auto* chain = new KvTrafoList;
    for (KvTrafo* t : members)
        chain->AddBack(t, true);
    return chain;
}

TEST(KvLink, TrafoBestGridSize)
{
    struct Case
    {
        // The two vectors run in parallel and must have the same length, at least one entry, since
        // the loop below indexes both and the trace reads the first grid.
        std::vector<int> memberDims;
        std::vector<int> memberGrids;
        int gridType;
        int want;
    };
    // With g the size for the grid type and n the first usable LUT grid, a g above n becomes g - g
    // mod (n - 1) + 1, and a g not above n gives n. The link's interval count is then a multiple
    // of the LUT's, so every LUT node falls on a link node. Grid type 0 gives the sizes of the
    // default row here: 17 for three channels, 11 for four.
    const Case cases[] = {
        {{3, 3}, {9, -1}, 0, 17},          // 16 intervals are a multiple of 8
        {{3, 3}, {9, -1}, 20, 17},         // 20 - 20 mod 8 + 1
        {{3, 3}, {9, -1}, 16, 17},         // 16 - 16 mod 8 + 1
        {{3}, {33}, 0, 33},                // the LUT's grid is finer
        {{3, 3}, {9, -1}, kGridKeep, 9},   // keep: the LUT's grid
        {{4, 4}, {-1, -1}, 0, 11},         // no LUT member
        {{3, 3, 3}, {2, 5, 9}, 20, 21},    // the walk stops at the first grid of 3 or more
        {{3, 3}, {3, 9}, 20, 21},          // a grid of 3 ends it too: 20 - 20 mod 2 + 1
        {{3, 4}, {-1, 33}, 0, 17},         // other input dimensions are not asked
        {{3, 4}, {-1, 33}, kGridKeep, -1}, // keep, grid unknown
        {{3, 3}, {4, -1}, kGridMini, 4},   // g = 5 above n = 4: 5 - 5 mod 3 + 1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "grid type " << c.gridType << ", first grid " << c.memberGrids[0]);
        KvSmartPtr<KvTrafoList> chain(new KvTrafoList, true);
        for (size_t i = 0; i < c.memberDims.size(); ++i)
            chain->AddBack(new Tagged(c.memberDims[i], c.memberGrids[i]), true);
        EXPECT_EQ(KvLink::TrafoBestGridSize(chain.Get(), c.gridType), c.want);
    }
    // A single transform and nested chains.
    KvSmartPtr<KvTrafo> lut(new Tagged(3, 9), true);
    EXPECT_EQ(KvLink::TrafoBestGridSize(lut.Get(), kGridKeep), 9);
    // The 33-point member sits two lists below the outer one. A search that did not descend into
    // nested chains would find no LUT and give 17.
    KvSmartPtr<KvTrafoList> outer(Chain({Chain({new Tagged(3, -1), Chain({new Tagged(3, 33)})})}),
                                  true);
    EXPECT_EQ(KvLink::TrafoBestGridSize(outer.Get(), 0), 33);
    EXPECT_EQ(KvLink::TrafoBestGridSize(nullptr, 0), 0);
}

// ---------------------------------------------------------------------------------------
// Linearization split

// Channel i to a + b x_i, type kept; its channel-wise property is left for the grid
// test to find.
class Curves : public KvTrafo
{
public:
    Curves(unsigned long type, double a, double b) : fType(type), fA(a), fB(b) {}
    int GetSrcDim() const override { return KvColorType::GetDim(fType); }
    unsigned long GetSrcType() const override { return fType; }
    unsigned long GetDstType(unsigned long) const override { return fType; }
    // Each output depends on its own input alone, so the split may move this transform into a
    // curve list although no property says so.
    KvVector Transform(const KvVector& in) override
    {
        KvVector out(in.GetDim(), fType);
        for (int i = 0; i < in.GetDim(); ++i)
            out[i] = fA + fB * in[i];
        return out;
    }

private:
    unsigned long fType;
    double fA, fB;
};

// Three channels mixed: out_i = in_i + 0.25 in_(i+1 mod 3), type kept.
class Mixer : public KvTrafo
{
public:
    explicit Mixer(unsigned long type) : fType(type) {}
    int GetSrcDim() const override { return 3; }
    unsigned long GetSrcType() const override { return fType; }
    unsigned long GetDstType(unsigned long) const override { return fType; }
    // Every output takes a quarter of its neighbour, far more than the channel-wise tolerance, so
    // this transform has to stay in the core.
    KvVector Transform(const KvVector& in) override
    {
        KvVector out(3, fType);
        for (int i = 0; i < 3; ++i)
            out[i] = in[i] + 0.25 * in[(i + 1) % 3];
        return out;
    }

private:
    unsigned long fType;
};

// A CMYK to Lab LUT of 3 points per input over 0..100.
KitMatrixLut* CmykToLab()
{
    // Four inputs with three points each make 3^4 = 81 nodes. The caller takes over the returned
    // object's reference.
    auto* lut = new KitMatrixLut(KvArray<int>(4, 3), 3, kCMYK, kLab);
    lut->InitInLutBounds(KvVector(4, kCMYK, 0.0, 0.0, 0.0, 0.0),
                         KvVector(4, kCMYK, 100.0, 100.0, 100.0, 100.0));
    lut->Fill(
        [](const KvVector& p)
        {
            // Zero ink gives Lab (100, 0, 0). The product of the first and last ink in b makes the
            // table more than a sum of per-channel curves.
            return KvVector(3, kLab, 100 - 0.3 * (p[0] + p[1] + p[2]) - 0.6 * p[3],
                            0.5 * (p[1] - p[0]), 0.4 * (p[2] - p[1]) + 0.01 * p[0] * p[3]);
        });
    return lut;
}

// Whether t is a default colour transform from `from` to `to`.
bool IsAdapter(KvTrafo* t, unsigned long from, unsigned long to)
{
    // The cast gives null for a null pointer or another class, so both count as no adapter. The
    // source type is tested as well, because the destination is asked for a given input type.
    auto* adapter = dynamic_cast<KvDefaultColorTrafo*>(t);
    return adapter != nullptr && adapter->GetSrcType() == from && adapter->GetDstType(from) == to;
}

void ExpectSameColour(const KvVector& a, const KvVector& b, double tol)
{
    // A failed ASSERT leaves this helper but not the calling test; it keeps the loop from indexing
    // past the shorter vector.
    ASSERT_EQ(a.GetDim(), b.GetDim());
    for (int i = 0; i < a.GetDim(); ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "channel " << i;
}

TEST(KvLinkSeparate, CurvesLutCurves)
{
    KvSmartPtr<KvTrafo> cmykCurves(new Curves(kCMYK, 2.0, 0.9), true);
    KvSmartPtr<KvTrafo> lut(CmykToLab(), true);
    KvSmartPtr<KvTrafo> labCurves(new Curves(kLab, 1.0, 0.95), true);
    // The final false leaves the smart pointers their own references, so the members can be
    // compared by address after the split.
    KvTrafoList chain(cmykCurves.Get(), lut.Get(), labCurves.Get(), nullptr, nullptr, nullptr,
                      false);
    KvTrafoList in, core, out;
    KvLink::SeparateLinearization(&chain, &in, &core, &out, kGridDefault);

    ASSERT_EQ(in.Size(), 1);
    EXPECT_EQ(in.GetTrafo(0), cmykCurves.Get());
    // The core starts with an adapter even where source and destination types agree, and so does a
    // non-empty output list. This is why both hold one entry more than the members they received.
    ASSERT_EQ(core.Size(), 2);
    EXPECT_TRUE(IsAdapter(core.GetTrafo(0), kCMYK, kCMYK));
    EXPECT_EQ(core.GetTrafo(1), lut.Get());
    ASSERT_EQ(out.Size(), 2);
    EXPECT_TRUE(IsAdapter(out.GetTrafo(0), kLab, kLab));
    EXPECT_EQ(out.GetTrafo(1), labCurves.Get());

    // The pieces in a row are the chain.
    KvVector cmyk(4, kCMYK, 10.0, 35.0, 60.0, 85.0);
    ExpectSameColour(out.Transform(core.Transform(in.Transform(cmyk))), chain.Transform(cmyk),
                     1e-9);

    // Without an output list the Lab curves stay in the core.
    KvLink::SeparateLinearization(&chain, &in, &core, nullptr, kGridDefault);
    EXPECT_EQ(in.Size(), 1);
    ASSERT_EQ(core.Size(), 3);
    EXPECT_EQ(core.GetTrafo(2), labCurves.Get());
}

TEST(KvLinkSeparate, ChannelWiseThroughout)
{
    KvTrafoList chain(new Curves(kRGB, 1.0, 0.5), new Curves(kRGB, 0.0, 2.0), nullptr, nullptr,
                      nullptr, nullptr, true);
    KvTrafoList in, core, out;
    KvLink::SeparateLinearization(&chain, &in, &core, &out, kGridDefault);
    // The input list is served first and takes both curves. The output list then stays empty,
    // without even an adapter, while the core still gets one so that it is a usable transform.
    EXPECT_EQ(in.Size(), 2);
    EXPECT_EQ(out.Size(), 0);
    ASSERT_GE(core.Size(), 1);
    for (int i = 0; i < core.Size(); ++i)
        EXPECT_TRUE(IsAdapter(core.GetTrafo(i), kRGB, kRGB)) << i;

    // Only a core list: the members stay, behind the source adapter.
    KvLink::SeparateLinearization(&chain, nullptr, &core, nullptr, kGridDefault);
    ASSERT_EQ(core.Size(), 3);
    EXPECT_TRUE(IsAdapter(core.GetTrafo(0), kRGB, kRGB));

    // Output curves only, no core: everything is curves, nothing is left over.
    KvLink::SeparateLinearization(&chain, nullptr, nullptr, &out, kGridDefault);
    ASSERT_EQ(out.Size(), 3);
    EXPECT_TRUE(IsAdapter(out.GetTrafo(0), kRGB, kRGB));
}

TEST(KvLinkSeparate, TypeChangingCurvesGetAdapters)
{
    // RGB to its norm space, a mixer there, and back: the adapters make every piece map
    // RGB to RGB.
    KvTrafoList chain(new KvColor2NormTrafo(kRGB), new Mixer(kNorm3), new KvNorm2ColorTrafo(kRGB),
                      nullptr, nullptr, nullptr, true);
    KvTrafoList in, core, out;
    KvLink::SeparateLinearization(&chain, &in, &core, &out, kGridDefault);
    // The input list holds the step to norm space and an adapter back to RGB. The core undoes that
    // adapter with its first entry, so the adapters at each joint cancel when the pieces run in a
    // row.
    ASSERT_EQ(in.Size(), 2);
    EXPECT_TRUE(IsAdapter(in.GetTrafo(1), kNorm3, kRGB));
    ASSERT_EQ(core.Size(), 3);
    EXPECT_TRUE(IsAdapter(core.GetTrafo(0), kRGB, kNorm3));
    EXPECT_TRUE(IsAdapter(core.GetTrafo(2), kNorm3, kRGB));
    ASSERT_EQ(out.Size(), 2);
    EXPECT_TRUE(IsAdapter(out.GetTrafo(0), kRGB, kNorm3));
    for (KvTrafoList* piece : {&in, &core, &out})
        EXPECT_EQ(piece->GetDstType(kRGB), kRGB);

    // Three different channel values, so that a mixed-up channel order or a lost mixer term would
    // show.
    KvVector rgb(3, kRGB, 20.0, 128.0, 240.0);
    ExpectSameColour(out.Transform(core.Transform(in.Transform(rgb))), chain.Transform(rgb), 1e-9);
}

TEST(KvLinkSeparate, InputCurvesWithAGridMustAlignWithTheLinkGrid)
{
    struct Case
    {
        // lutGrid is the grid the curves report, -1 for none; moved tells whether they are
        // expected in the input list.
        int lutGrid;
        int gridType;
        bool moved;
    };
    // For three channels the default link grid is 17 and the mini grid 5. Curves with n points
    // move when the link's intervals are a multiple of n - 1: 9 points fit since 16 mod 8 = 0, 7
    // points do not since 16 mod 6 = 4. Otherwise the kinks of the curves would fall between link
    // nodes.
    const Case cases[] = {
        {17, kGridDefault, true},
        {17, kGridMini, false}, // 17 > 5
        {9, kGridDefault, true},
        {7, kGridDefault, false}, // 16 intervals are no multiple of 6
        {33, kGridDefault, false},
        {2, kGridMini, true},
        {-1, kGridMini, true},
        {33, kGridKeep, true},
        {3, 2, true},  // a link grid of 2 asks nothing of the curves
        {5, 3, false}, // 5 > 3
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lutGrid << " in grid type " << c.gridType);
        // The stub claims to be channel-wise through its property, so the grid alone decides
        // whether it moves.
        KvTrafoList chain(new Tagged(3, c.lutGrid, 1, kRGB), new Mixer(kRGB), nullptr, nullptr,
                          nullptr, nullptr, true);
        KvTrafoList in, core;
        KvLink::SeparateLinearization(&chain, &in, &core, nullptr, c.gridType);
        EXPECT_EQ(in.Size(), c.moved ? 1 : 0);
        // The core holds its adapter and the mixer, plus the curves when they were not moved.
        EXPECT_EQ(core.Size(), c.moved ? 2 : 3);
    }
}

// out_0 = in_0 + k in_1, the other channels kept, type kept.
class CrossTalk : public KvTrafo
{
public:
    CrossTalk(unsigned long type, double k) : fType(type), fK(k) {}
    int GetSrcDim() const override { return 3; }
    unsigned long GetSrcType() const override { return fType; }
    unsigned long GetDstType(unsigned long) const override { return fType; }
    KvVector Transform(const KvVector& in) override
    {
        KvVector out = in;
        // Running channel 1 over its full range shifts channel 0 by k times that range, which
        // makes the size of the cross-talk exact.
        out[0] += fK * in[1];
        return out;
    }

private:
    unsigned long fType;
    double fK;
};

TEST(KvLinkSeparate, CurvesAreChannelWiseWithinATenthPercentOfTheRange)
{
    const double channelRange =
        KvColorType::GetMaxValue(kRGB, 1) - KvColorType::GetMinValue(kRGB, 1);
    const double tolerance = 0.001 * KvColorType::GetRange(kRGB);
    for (double factor : {0.95, 1.05})
    {
        // The factor is scaled so that the full swing of channel 1 moves channel 0 by 0.95 or 1.05
        // times the tolerance, just inside and just outside the limit. The transform sets no
        // channel-wise property, so the decision has to come from its colour values.
        KvTrafoList chain(new CrossTalk(kRGB, factor * tolerance / channelRange), new Mixer(kRGB),
                          nullptr, nullptr, nullptr, nullptr, true);
        KvTrafoList in, core;
        KvLink::SeparateLinearization(&chain, &in, &core, nullptr, kGridDefault);
        EXPECT_EQ(in.Size(), factor < 1 ? 1 : 0) << factor;
    }
}

TEST(KvLinkSeparate, XyzInputGetsTheSevenEighthsGammaCurves)
{
    // XYZ curves, a mixer in XYZ, then XYZ to Lab.
    KvSmartPtr<KvTrafo> xyzCurves(new Curves(kXYZ, 1.0, 0.98), true);
    KvTrafoList chain(xyzCurves.Get(), new Mixer(kXYZ), new KvDefaultColorTrafo(kXYZ, kLab),
                      nullptr, nullptr, nullptr, false);
    // The chain was built with false and holds its own references. Dropping the ones from new
    // leaves it the sole owner of the mixer and the Lab step; without this they would leak.
    chain.GetTrafo(1)->Delete();
    chain.GetTrafo(2)->Delete();
    KvTrafoList in, core, out;
    KvLink::SeparateLinearization(&chain, &in, &core, &out, kGridDefault);

    // The gamma curves follow the chain's own curves in the input list, and their inverse opens
    // the core ahead of the adapter, so the two cancel across the joint.
    ASSERT_EQ(in.Size(), 2);
    EXPECT_EQ(in.GetTrafo(0), xyzCurves.Get());
    auto* toGrid = dynamic_cast<KvColorLinearization*>(in.GetTrafo(1));
    ASSERT_NE(toGrid, nullptr);
    ASSERT_GE(core.Size(), 2);
    auto* fromGrid = dynamic_cast<KvColorLinearization*>(core.GetTrafo(0));
    ASSERT_NE(fromGrid, nullptr);
    EXPECT_TRUE(IsAdapter(core.GetTrafo(1), kXYZ, kXYZ));

    // The D50 white lands on 7/8 of the range (175) on every axis; the inverse in the
    // core brings it back.
    KvVector white(3, kXYZ, 96.42, 100.0, 82.49);
    // Each axis follows 200 (x / 200)^g, with g chosen so that its white value gives 175. For Y
    // this is g = ln(7/8) / ln(100 / 200) = 0.1926...
    KvVector onGrid = toGrid->Transform(white);
    EXPECT_EQ(onGrid.GetType(), kXYZ);
    ExpectSameColour(onGrid, KvVector(3, kXYZ, 175.0, 175.0, 175.0), 1e-9);
    ExpectSameColour(fromGrid->Transform(onGrid), white, 1e-9);
    // The gamma of X is ln(7/8) / ln(96.42 / 200): half the range goes to
    // 200 * 0.5^0.18302... = 176.2...
    double gammaX = -0.13353139262452263 / std::log(96.42 / 200.0);
    EXPECT_NEAR(toGrid->Transform(KvVector(3, kXYZ, 100.0, 100.0, 100.0))[0],
                200.0 * std::pow(0.5, gammaX), 1e-9);

    // The pieces in a row are still the chain.
    KvVector xyz(3, kXYZ, 40.0, 55.0, 30.0);
    ExpectSameColour(out.Transform(core.Transform(in.Transform(xyz))), chain.Transform(xyz), 1e-9);

    // Only two lists, XYZ output, or reflectance output: no gamma curves.
    auto countCurveSets = [](KvTrafoList& list)
    {
        int n = 0;
        // The comparison adds one for each member that is a KvColorLinearization, whether it is
        // the forward set or the inverse.
        for (int i = 0; i < list.Size(); ++i)
            n += dynamic_cast<KvColorLinearization*>(list.GetTrafo(i)) != nullptr;
        return n;
    };
    // The gamma curves need all three lists, so leaving out the output list is enough to suppress
    // them for the same chain.
    KvLink::SeparateLinearization(&chain, &in, &core, nullptr, kGridDefault);
    EXPECT_EQ(countCurveSets(in) + countCurveSets(core), 0);
    KvTrafoList xyzOnly(xyzCurves.Get(), new Mixer(kXYZ), nullptr, nullptr, nullptr, nullptr,
                        false);
    xyzOnly.GetTrafo(1)->Delete();
    KvLink::SeparateLinearization(&xyzOnly, &in, &core, &out, kGridDefault);
    EXPECT_EQ(countCurveSets(in) + countCurveSets(core), 0);
    KvTrafoList toRefl(new Mixer(kXYZ), new KvDefaultColorTrafo(kXYZ, KvSig("refl")), nullptr,
                       nullptr, nullptr, nullptr, true);
    KvLink::SeparateLinearization(&toRefl, &in, &core, &out, kGridDefault);
    EXPECT_EQ(countCurveSets(in) + countCurveSets(core), 0);
    // Lab input is left alone.
    KvTrafoList fromLab(new Mixer(kLab), new KvDefaultColorTrafo(kLab, kXYZ), nullptr, nullptr,
                        nullptr, nullptr, true);
    KvLink::SeparateLinearization(&fromLab, &in, &core, &out, kGridDefault);
    EXPECT_EQ(countCurveSets(in) + countCurveSets(core), 0);
}

TEST(KvLinkSeparate, NullTransformAndMissingCore)
{
    KvTrafoList in, core, out;
    // The lists start filled to show that a null transform still empties them instead of leaving
    // old members behind.
    in.AddBack(new Curves(kRGB, 0, 1), true);
    core.AddBack(new Curves(kRGB, 0, 1), true);
    out.AddBack(new Curves(kRGB, 0, 1), true);
    KvLink::SeparateLinearization(nullptr, &in, &core, &out, 0);
    EXPECT_EQ(in.Size() + core.Size() + out.Size(), 0);

    KvSmartPtr<KvTrafo> curves(new Curves(kRGB, 1.0, 0.5), true);
    KvTrafoList chain(curves.Get(), new Mixer(kRGB), nullptr, nullptr, nullptr, nullptr, false);
    chain.GetTrafo(1)->Delete(); // the chain holds the mixer's only reference
    // The curves go to the input list, but the mixer is not channel-wise and has no core to go to,
    // which raises error 3.
    EXPECT_EQ(ErrorOf([&] { KvLink::SeparateLinearization(&chain, &in, nullptr, &out, 0); }), 3u);
    ASSERT_EQ(in.Size(), 1); // the members taken before the failure stay
    EXPECT_EQ(in.GetTrafo(0), curves.Get());
}
} // namespace

} // namespace file_KvLinkTest
