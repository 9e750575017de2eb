/*
 * Checks small colour transforms, the search for a class within a chain and the measuring of a
 * curve. A test sends short vectors with results that can be worked out by hand through Transform
 * and compares the values; types and error codes are checked apart from them. SquareTrafo serves
 * where a non-linear transform or a findable class name is needed. Several tests change one object
 * step by step, so their expectations depend on the calls before.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "TestSupport.h"

namespace file_KvTrafoToolsTest
{

namespace
{
const unsigned long kCMY = 0x434D5920;  // 'CMY '
const unsigned long kCMYK = 0x434D594B; // 'CMYK'

std::vector<double> Values(const KvVector& v)
{
    return std::vector<double>(v.Buffer(), v.Buffer() + v.GetDim());
}

std::vector<int> Order(const KvChannelOrderTrafo& t)
{
    std::vector<int> order;
    for (int i = 0; i < t.GetCount(); ++i)
        order.push_back(t.GetEntry(i));
    return order;
}

// Squares every value.
class SquareTrafo : public KvTrafo
{
public:
    KV_DECLARE_CAST(SquareTrafo, KvTrafo)
    KvVector Transform(const KvVector& in) override
    {
        KvVector out(in);
        // Copies of long vectors can share a buffer, so Clone has to come before the writes;
        // otherwise squaring could change the caller's input too.
        out.Clone();
        for (int i = 0; i < out.GetDim(); ++i)
            out.Value(i) *= out.Value(i);
        return out;
    }
};
} // namespace

TEST(FindTrafoType, SearchesChainsDepthFirstInOrder)
{
    // The chain holds a and inner, and inner holds b and c. SquareTrafo is reached only by passing
    // a, going down into inner and passing b.
    KvSmartPtr<KvTrafo> a(new KvLimitTrafo(), true);
    KvSmartPtr<KvTrafo> b(new KvSetDimTypeTrafo(3, 0), true);
    KvSmartPtr<KvTrafo> c(new SquareTrafo(), true);
    KvSmartPtr<KvTrafoList> inner(new KvTrafoList(), true);
    inner->AddBack(b.Get(), false);
    inner->AddBack(c.Get(), false);
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(a.Get(), false);
    chain->AddBack(inner.Get(), false);

    EXPECT_EQ(FindTrafoType(chain.Get(), "SquareTrafo"), c.Get());
    EXPECT_EQ(FindTrafoType(chain.Get(), nullptr), nullptr);
    EXPECT_EQ(FindTrafoType(nullptr, "KvTrafo"), nullptr);
    EXPECT_EQ(FindTrafoType(chain.Get(), "KvTrafoList"), chain.Get());
    EXPECT_EQ(FindTrafoType(a.Get(), "SquareTrafo"), nullptr);
    // Every member answers "KvTrafo": the chain itself is the first.
    EXPECT_EQ(FindTrafoType(inner.Get(), "KvTrafo"), inner.Get());
    EXPECT_EQ(chain->RefCount(), 1) << "no reference added";
}

TEST(KvTrafoTools, CalcTrafoCurveMeasuresTheWayAlongTheOutputs)
{
    KvTrafo identity;
    EXPECT_EQ(
        Values(KvTrafoTools::CalcTrafoCurve(identity, KvVector(1, 0, 0.0), KvVector(1, 0, 1.0), 5)),
        (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    // Squares: T(p) = s², da = s², db = 1 - s².
    SquareTrafo square;
    // Each value is da / (da + db), with da the distance from the start's output and db the
    // distance to the end's. At s = 0.5 the square is 0.25, so the result is 0.25 / (0.25 + 0.75)
    // = 0.25.
    const KvVector curve =
        KvTrafoTools::CalcTrafoCurve(square, KvVector(1, 0, 0.0), KvVector(1, 0, 1.0), 3);
    EXPECT_EQ(Values(curve), (std::vector<double>{0, 0.25, 1}));
    EXPECT_EQ(curve.GetType(), 0u);
    // Distances are Euclidean over all channels: (0,0) to (3,4) along a line.
    const KvVector two = KvTrafoTools::CalcTrafoCurve(identity, KvVector(2, 0, 0.0, 0.0),
                                                      KvVector(2, 0, 3.0, 4.0), 3);
    EXPECT_EQ(Values(two), (std::vector<double>{0, 0.5, 1}));
    // Equal ends: every distance 0 gives 0.
    EXPECT_EQ(
        Values(KvTrafoTools::CalcTrafoCurve(identity, KvVector(1, 0, 2.0), KvVector(1, 0, 2.0), 2)),
        (std::vector<double>{0, 0}));
    EXPECT_EQ(KvTrafoTools::CalcTrafoCurve(identity, KvVector(1, 0, 0.0), KvVector(1, 0, 1.0), 0)
                  .GetDim(),
              0);
    // With n points s moves by 1 / (n - 1), which has no value for n = 1; the single point is the
    // start, at 0.
    EXPECT_EQ(
        Values(KvTrafoTools::CalcTrafoCurve(identity, KvVector(1, 0, 0.0), KvVector(1, 0, 1.0), 1)),
        std::vector<double>{0});
}

TEST(KvMatrixTrafo, MultipliesByItsMatrix)
{
    KvMatrix m(2, 3, kCMY);
    m.SetValues(2, 3, 1.0, 2.0, 3.0, 0.0, -1.0, 0.5);
    m.SetType(kCMY);
    KvMatrixTrafo t(m);
    EXPECT_EQ(t.GetSrcDim(), 3);
    EXPECT_EQ(t.GetDstDim(0), 2);
    EXPECT_EQ(t.GetSrcType(), 0u);
    EXPECT_EQ(t.GetDstType(0), kCMY);
    // The rows give 1*1 + 2*2 + 3*4 = 17 and 0*1 - 1*2 + 0.5*4 = 0. The input needs as many
    // channels as the matrix has columns, so 2 channels fail below.
    const KvVector out = t.Transform(KvVector(3, 0, 1.0, 2.0, 4.0));
    EXPECT_EQ(Values(out), (std::vector<double>{17, 0}));
    EXPECT_EQ(out.GetType(), kCMY);
    EXPECT_EQ(ErrorOf([&] { t.Transform(KvVector(2, 0, 1.0, 2.0)); }), 23u);

    // An empty matrix makes the transform pass the colour through, with no test against a width of
    // 0.
    t.SetMatrix(KvMatrix());
    EXPECT_EQ(Values(t.Transform(KvVector(2, kCMYK, 1.0, 2.0))), (std::vector<double>{1, 2}));
    EXPECT_EQ(t.GetMatrix().Width(), 0);
}

TEST(KvSetDimTypeTrafo, CutsOrPadsAndRetypes)
{
    KvSetDimTypeTrafo t(4, kCMYK);
    const KvVector padded = t.Transform(KvVector(3, kCMY, 0.1, 0.2, 0.3));
    EXPECT_EQ(Values(padded), (std::vector<double>{0.1, 0.2, 0.3, 0}));
    EXPECT_EQ(padded.GetType(), kCMYK);
    KvVector five(5, 0);
    five.SetValues(5, 1.0, 2.0, 3.0, 4.0, 5.0);
    EXPECT_EQ(Values(t.Transform(five)), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(t.GetDstDim(7), 4);
    EXPECT_EQ(t.GetDstType(kCMY), kCMYK);
    EXPECT_EQ(t.GetProperty(KvTrafo::kPropChannelWise), 1);
    EXPECT_EQ(t.GetProperty(0), -1);
}

TEST(KvChannelOrderTrafo, ConnectGrowsWithIdentityEntries)
{
    KvChannelOrderTrafo t;
    // The table grows to the larger of index and value, plus one, and new places get their own
    // index. Connect(5, 1) needs 6 entries; Connect(0, 7) then needs 8, which adds 6 and 7.
    t.Connect(5, 1);
    EXPECT_EQ(Order(t), (std::vector<int>{0, 1, 2, 3, 4, 1}));
    t.Connect(0, 7);
    EXPECT_EQ(Order(t), (std::vector<int>{7, 1, 2, 3, 4, 1, 6, 7}));
    t.Init();
    EXPECT_EQ(t.GetCount(), 0);
    EXPECT_EQ(ErrorOf([&] { t.Connect(-1, 0); }), 7u);
    // The value alone would call for a table of more than a billion entries, so it is refused like
    // the negative index.
    EXPECT_EQ(ErrorOf([&] { t.Connect(0, 1 << 30); }), 7u);
}

TEST(KvChannelOrderTrafo, OrdersFromTextScatterAndGather)
{
    struct Case
    {
        const char* text;
        std::vector<int> order;
        std::vector<double> in, scatter, gather;
    } cases[] = {
        {"2 1 0", {2, 1, 0}, {5, 6, 7}, {7, 6, 5}, {7, 6, 5}},
        {"1 0 2 3", {1, 0}, {5, 6, 7, 8}, {6, 5, 7, 8}, {6, 5, 7, 8}},
        {"0 1 2", {}, {5, 6, 7}, {5, 6, 7}, {5, 6, 7}},
        {"1 2 0", {1, 2, 0}, {5, 6, 7}, {7, 5, 6}, {6, 7, 5}},
        {"", {}, {5}, {5}, {5}},
        // Fewer entries than channels: the rest keep their values.
        {"1 0", {1, 0}, {5, 6, 7}, {6, 5, 7}, {6, 5, 7}},
    };
    for (const Case& c : cases)
    {
        KvChannelOrderTrafo t;
        // Trailing entries that map to themselves are dropped: "1 0 2 3" keeps {1, 0} and "0 1 2"
        // keeps none.
        t.InitByString(c.text);
        EXPECT_EQ(Order(t), c.order) << c.text;
        KvVector in(static_cast<int>(c.in.size()), kCMY, c.in.data());
        // A new object scatters, out[order[i]] = in[i]; after ToggleMode it gathers, out[i] =
        // in[order[i]]. Order 1 2 0 turns 5 6 7 into 7 5 6 and 6 7 5. The other orders are their
        // own inverse, so only this case tells the modes apart.
        const KvVector scattered = t.Transform(in);
        EXPECT_EQ(Values(scattered), c.scatter) << c.text;
        EXPECT_EQ(scattered.GetType(), kCMY);
        t.ToggleMode();
        EXPECT_TRUE(t.IsGatherMode());
        EXPECT_EQ(Values(t.Transform(in)), c.gather) << c.text;
    }
}

TEST(KvChannelOrderTrafo, EntriesOutsideTheColourFail)
{
    KvChannelOrderTrafo t;
    // Entry 3 lies outside a colour of 2 channels: scattering would write there and gathering
    // would read there. A negative entry already fails while the text is read.
    t.InitByString("3 0");
    EXPECT_EQ(ErrorOf([&] { t.Transform(KvVector(2, 0, 1.0, 2.0)); }), 7u);
    t.ToggleMode();
    EXPECT_EQ(ErrorOf([&] { t.Transform(KvVector(2, 0, 1.0, 2.0)); }), 7u);
    EXPECT_EQ(ErrorOf([&] { t.InitByString("0 -1"); }), 7u);
}

TEST(KvLimitTrafo, ClampsWhereALimitExists)
{
    KvLimitTrafo t;
    EXPECT_EQ(Values(t.Transform(KvVector(2, 0, -5.0, 5.0))), (std::vector<double>{-5, 5}));
    t.SetLimits(KvVector(2, 0, 0.0, 0.0), KvVector());
    EXPECT_EQ(Values(t.Transform(KvVector(3, 0, -1.0, 2.0, -3.0))),
              (std::vector<double>{0, 2, -3}));
    // The lower limit now exists for channel 0 alone, so the -3 in channel 2 is held only against
    // the upper limit 1 and stays.
    t.SetLimits(KvVector(1, 0, 0.0), KvVector(3, 0, 1.0, 1.0, 1.0));
    EXPECT_EQ(Values(t.Transform(KvVector(3, 0, -1.0, 2.0, -3.0))),
              (std::vector<double>{0, 1, -3}));
}

TEST(KvMergeTrafo, AnswersFromTheFirstTransformItHas)
{
    KvMergeTrafo none(nullptr, nullptr, false, 0.25);
    EXPECT_EQ(none.GetSrcDim(), 0);
    EXPECT_EQ(none.GetDstDim(3), 3);
    EXPECT_EQ(none.GetDstType(kCMY), kCMY);
    EXPECT_EQ(Values(none.Transform(KvVector(2, 0, 1.0, 2.0))), (std::vector<double>{1, 2}));
    EXPECT_EQ(none.CalcMergeFactor(KvVector()), 0.25);
    none.SetFactor(0.75);
    EXPECT_EQ(none.GetFactor(), 0.75);

    KvSmartPtr<KvTrafo> pad(new KvSetDimTypeTrafo(4, kCMYK), true);
    KvSmartPtr<KvTrafo> square(new SquareTrafo(), true);
    KvMergeTrafo merge(nullptr, square.Get(), false, 0.5);
    // With one transform present its result is used whole; the factor 0.5 does not scale it.
    EXPECT_EQ(Values(merge.Transform(KvVector(2, 0, 2.0, 3.0))), (std::vector<double>{4, 9}));
    merge.SetTrafo1(pad.Get(), false);
    EXPECT_EQ(merge.GetDstDim(3), 4);
    EXPECT_EQ(merge.GetDstType(kCMY), kCMYK);
    // With both set the first one answers alone: the squares 4 and 9 are not mixed in.
    EXPECT_EQ(Values(merge.Transform(KvVector(2, 0, 2.0, 3.0))), (std::vector<double>{2, 3, 0, 0}));
    EXPECT_EQ(merge.GetTrafo1(), pad.Get());
    EXPECT_EQ(merge.GetTrafo2(), square.Get());
    // One reference belongs to the smart pointer and one to merge: with false, the caller keeps
    // its own.
    EXPECT_EQ(pad->RefCount(), 2);
}

} // namespace file_KvTrafoToolsTest
