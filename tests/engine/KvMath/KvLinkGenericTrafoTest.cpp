/*
 * Tests a colour link that stands in for a transform: a grid of 16-bit codes is built from a core
 * transform and colours are then interpolated in it. A synthetic smooth transform serves as the
 * reference, so a test can compare the link with the exact result, with a second link built in
 * another way, or with the bytes of its written record. The build options recur throughout: 2
 * fills the grid at once, 1 leaves nodes to be computed on demand, and 0 defers to the global
 * setting "LinkDefaultOptions". Later tests write records, break or handcraft them and read them
 * back, and the last ones compare results for different thread counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvData/KvGlobalData.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvMath/KvVector.h"
#include "KvTrafoTestKit.h"
#include "TestSupport.h"

namespace file_KvLinkGenericTrafoTest
{

namespace
{
// Signatures have four characters, so the three-letter names carry a trailing blank that belongs
// to the value.
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kLab = KvSig("Lab ");

// A smooth, non-channel-wise transform between two colour types, computed on values
// normalised to 0..1 by the types' nominal ranges.
class SmoothTrafo : public KvTrafo
{
public:
    SmoothTrafo(unsigned long src, unsigned long dst) : fSrc(src), fDst(dst) {}
    int GetSrcDim() const override { return KvColorType::GetDim(fSrc); }
    unsigned long GetSrcType() const override { return fSrc; }
    int GetDstDim(int) const override { return KvColorType::GetDim(fDst); }
    unsigned long GetDstType(unsigned long) const override { return fDst; }
    // Input channels are scaled to 0..1, mixed, and scaled out to the destination range. Because
    // several inputs feed an output channel, separate curves per channel could not reproduce this
    // transform; it takes a real grid.
    KvVector Transform(const KvVector& x) override
    {
        ++fCalls;
        KvVector lo = KvColorType::GetMinValues(fSrc, 0), hi = KvColorType::GetMaxValues(fSrc, 0);
        KvVector dlo = KvColorType::GetMinValues(fDst, 0), dhi = KvColorType::GetMaxValues(fDst, 0);
        int n = GetSrcDim(), m = GetDstDim(0);
        std::vector<double> u(n);
        for (int i = 0; i < n; ++i)
            u[i] = (x.Buffer()[i] - lo.Buffer()[i]) / (hi.Buffer()[i] - lo.Buffer()[i]);
        KvVector y(m, fDst);
        for (int k = 0; k < m; ++k)
        {
            // The indices wrap, so there may be more outputs than inputs: for RGB to CMYK, k = 3
            // uses u[0] and u[1] again, and the phase k keeps it different from channel 0. For
            // inputs in 0..1 the sine is scaled by at most 0.35, so v stays within 0.15..0.85 and
            // the result never reaches the ends of the destination range.
            double a = u[k % n], b = u[(k + 1) % n];
            double v = 0.5 + 0.35 * std::sin(2.0 * a + 0.7 * b + k) * (1.0 - 0.3 * u[n - 1]);
            y.Value(k) = dlo.Buffer()[k] + v * (dhi.Buffer()[k] - dlo.Buffer()[k]);
        }
        return y;
    }
    // Counts Transform calls, which shows whether a build computed nodes at once or put them off,
    // and whether a node was computed twice.
    long fCalls = 0;

private:
    unsigned long fSrc, fDst;
};

// Sets "LinkDefaultOptions" for one test and puts 0 back.
struct DefaultOptions
{
    // The setting is global, so an object of this type has to exist before the Build that should
    // see it, and that Build has to pass options 0. The destructor also runs when an assertion
    // leaves the test early, so later tests get 0 again.
    explicit DefaultOptions(int value) { KvGlobalData::SetInt("LinkDefaultOptions", value); }
    ~DefaultOptions() { KvGlobalData::SetInt("LinkDefaultOptions", 0); }
};

// Takes channel values as fractions of the type's nominal range: 0.5 on a channel running from 0
// to 100 gives 50. It handles up to four channels; for a type with three, d is ignored.
KvVector Colour(unsigned long type, double a, double b, double c, double d = 0.0)
{
    KvVector lo = KvColorType::GetMinValues(type, 0), hi = KvColorType::GetMaxValues(type, 0);
    double u[4] = {a, b, c, d};
    KvVector x(lo.GetDim(), type);
    for (int i = 0; i < lo.GetDim(); ++i)
        x.Value(i) = lo.Buffer()[i] + u[i] * (hi.Buffer()[i] - lo.Buffer()[i]);
    return x;
}

// Serialises the link and copies the bytes out, since the buffer is local and gone on return.
// Comparing two such vectors compares everything the links write, which leaves out the match mode.
std::vector<unsigned char> RecordOf(const KvLinkGenericTrafo& link)
{
    KvBuffer buffer;
    link.Write(buffer);
    unsigned long size = 0;
    auto* data = static_cast<unsigned char*>(buffer.GetBuffer(&size));
    return std::vector<unsigned char>(data, data + size);
}

// ---------------------------------------------------------------------------------------

TEST(KvLinkGenericTrafo, BuildFromOneTransformFollowsIt)
{
    KvSmartPtr<SmoothTrafo> trafo(new SmoothTrafo(kRGB, kCMYK), true);
    KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo(), true);
    // Grid size 0 lets the link choose, which gives 17 points for RGB input. Options 0 with the
    // global setting at 0 fills the grid at once, so afterwards no transform is held for missing
    // nodes.
    link->Build(trafo.Get(), 0, 0, nullptr);
    EXPECT_EQ(link->GetLinkGridPoints(), 17);
    EXPECT_FALSE(link->GetUseInCurves());
    EXPECT_FALSE(link->GetUseOutCurves());
    EXPECT_TRUE(link->IsCalculated());
    EXPECT_EQ(link->GetLutTrafo(), nullptr);
    EXPECT_EQ(link->GetSrcType(), kRGB);
    EXPECT_EQ(link->GetDstType(0), kCMYK);
    EXPECT_EQ(link->GetSrcDim(), 3);
    EXPECT_EQ(link->GetDstDim(0), 4);
    EXPECT_EQ(link->GetProperty(KvTrafo::kPropBakedTable), 1);

    KvVector x = Colour(kRGB, 0.3, 0.61, 0.95);
    KvVector want = trafo->Transform(x), got = link->Transform(x);
    EXPECT_EQ(got.GetType(), kCMYK);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got.Buffer()[k], want.Buffer()[k], 0.3) << k; // CMYK in percent
    // A node colour comes back to the 16-bit code.
    KvVector node = Colour(kRGB, 1.0, 0.0, 1.0);
    KvVector atNode = link->Transform(node), exact = trafo->Transform(node);
    // The colour has channels at 0 or full scale only, so it sits on a grid corner and
    // interpolation adds no error. What remains is the rounding of the stored code, and one 16-bit
    // step in percent is 100 / 65535, about 0.0015.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(atNode.Buffer()[k], exact.Buffer()[k], 100.0 / 65535) << k;

    // Error 23 stands for a wrong dimension, here four channels into a link with three inputs, and
    // error 3 for a missing core. The explicit ranges come in the order source, source,
    // destination, destination; the last call gives a destination range of 3 where the core
    // delivers 4 channels.
    EXPECT_EQ(ErrorOf([&] { link->Transform(KvVector(4, kCMYK)); }), 23u);
    EXPECT_EQ(ErrorOf([&] { link->Build(nullptr, 0, 0, nullptr); }), 3u);
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      link->Build(nullptr, nullptr, nullptr, KvVector(3), KvVector(3), KvVector(4),
                                  KvVector(4), 9, 0, nullptr);
                  }),
              3u);
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      link->Build(nullptr, trafo.Get(), nullptr, KvVector(3), KvVector(3),
                                  KvVector(3), KvVector(4), 9, 0, nullptr);
                  }),
              23u);
}

TEST(KvLinkGenericTrafo, MatchModesSetThePrecisionOfOneColour)
{
    KvSmartPtr<SmoothTrafo> trafo(new SmoothTrafo(kRGB, kRGB), true);
    KvLinkGenericTrafo link;
    link.Build(trafo.Get(), 17, 0, nullptr);
    KvVector x = Colour(kRGB, 0.31, 0.52, 0.77);
    KvVector y16 = link.Transform(x);
    link.SetMatchMode(7); // anything but 8 and 816 is 16 bit
    EXPECT_EQ(link.Transform(x).GetString(), y16.GetString());
    link.SetMatchMode(8);
    KvVector y8 = link.Transform(x);
    link.SetMatchMode(816);
    KvVector y816 = link.Transform(x);
    KvVector lo = KvColorType::GetMinValues(kRGB, 1), hi = KvColorType::GetMaxValues(kRGB, 1);
    for (int k = 0; k < 3; ++k)
    {
        // 8-bit results lie on the code grid of the destination.
        double code = (y8.Buffer()[k] - lo.Buffer()[k]) / (hi.Buffer()[k] - lo.Buffer()[k]) * 255;
        // A value on the 8-bit grid gives a whole number here, such as 131.0. The tolerance of
        // 1e-9 covers floating-point noise but no real offset from the grid.
        EXPECT_NEAR(code, std::round(code), 1e-9) << k;
        // 8-bit input, 16-bit output: close to the 16-bit result, not on the 8-bit grid.
        EXPECT_NEAR(y816.Buffer()[k], y16.Buffer()[k], 0.02 * (hi.Buffer()[k] - lo.Buffer()[k]));
    }
}

TEST(KvLinkGenericTrafo, LazyGridCompletesThroughPlanesAndReleasesTheTransforms)
{
    DefaultOptions lazy(1);
    KvSmartPtr<SmoothTrafo> trafo(new SmoothTrafo(kRGB, kCMYK), true);
    KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo(), true);
    link->Build(trafo.Get(), 9, 0, nullptr);
    EXPECT_FALSE(link->IsCalculated());
    EXPECT_NE(link->GetLutTrafo(), nullptr);
    // A lazy build must not evaluate the transform at all. That is why the link still holds it:
    // the missing nodes are computed from it later.
    EXPECT_EQ(trafo->fCalls, 0);

    // One pixel per node position touches every cell and computes every node once.
    std::vector<unsigned short> pixels;
    // GridPosition turns a grid index into the 16-bit code of that node, so the 9 * 9 * 9 = 729
    // pixels walk through the nodes with blue running fastest.
    for (int r = 0; r < 9; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 9; ++b)
                for (int v : {r, g, b})
                    pixels.push_back(link->GridPosition(v));
    std::vector<unsigned short> out(729 * 4);
    link->Match16(729, 1, pixels.data(), out.data(), 0, 0, nullptr);
    EXPECT_TRUE(link->IsCalculated());
    EXPECT_EQ(link->GetLutTrafo(), nullptr);
    // 729 calls for 729 nodes means that a node shared by neighbouring cells was computed once and
    // then found again. The count has to be checked before the full build below, which uses the
    // same transform and raises it.
    EXPECT_EQ(trafo->fCalls, 729);

    // The same build with a complete grid gives the same codes.
    KvSmartPtr<KvLinkGenericTrafo> full(new KvLinkGenericTrafo(), true);
    // An explicit 2 wins over the global setting, which is still 1 at this point.
    full->Build(trafo.Get(), 9, 2, nullptr);
    std::vector<unsigned short> fullOut(729 * 4);
    full->Match16(729, 1, pixels.data(), fullOut.data(), 0, 0, nullptr);
    EXPECT_EQ(out, fullOut);
}

TEST(KvLinkGenericTrafo, TwoThreadsConvertThroughOneLazyLink)
{
    KvSmartPtr<SmoothTrafo> trafo(new SmoothTrafo(kCMYK, kLab), true);
    KvSmartPtr<KvLinkGenericTrafo> lazy(new KvLinkGenericTrafo(), true);
    lazy->Build(trafo.Get(), 9, 1, nullptr);
    KvSmartPtr<KvLinkGenericTrafo> full(new KvLinkGenericTrafo(), true);
    full->Build(trafo.Get(), 9, 2, nullptr);

    std::vector<unsigned short> pixels;
    // A fixed seed makes the pixels the same on every run. The upper 16 bits of the state are used
    // because the low bits of such a generator repeat after short periods.
    unsigned s = 1;
    for (int p = 0; p < 20000 * 4; ++p)
    {
        s = s * 1103515245u + 12345u;
        pixels.push_back(static_cast<unsigned short>(s >> 16));
    }
    std::vector<unsigned short> want(20000 * 3);
    // The reference comes from a link whose grid was complete before any conversion, so it does
    // not depend on the order in which nodes get computed.
    full->Match16(20000, 1, pixels.data(), want.data(), 0, 0, nullptr);
    std::vector<unsigned short> a(want.size()), b(want.size());
    // Both threads convert the same pixels, so they ask for the same missing nodes at about the
    // same time. The input is only read and the outputs are separate, which leaves the link's grid
    // as the shared state under test.
    std::thread one([&] { lazy->Match16(20000, 1, pixels.data(), a.data(), 0, 0, nullptr); });
    std::thread two([&] { lazy->Match16(20000, 1, pixels.data(), b.data(), 0, 0, nullptr); });
    one.join();
    two.join();
    // The results may be read only after both joins. Equality is exact: a node read half written
    // or computed differently would show up as a different code.
    EXPECT_EQ(a, want);
    EXPECT_EQ(b, want);
}

TEST(KvLinkGenericTrafo, BuildFromAnotherLinkCopiesOrResamples)
{
    KvSmartPtr<SmoothTrafo> trafo(new SmoothTrafo(kRGB, kCMYK), true);
    KvSmartPtr<KvLinkGenericTrafo> link2(new KvLinkGenericTrafo(), true);
    link2->Build(trafo.Get(), 33, 2, nullptr);
    link2->SetMatchMode(8);

    KvSmartPtr<KvLinkGenericTrafo> copy(new KvLinkGenericTrafo(), true);
    // With the source's own grid size, 33, the link is copied rather than sampled again, so the
    // records agree byte for byte. The match mode is not part of the record and needs its own
    // check.
    copy->Build(link2.Get(), 33, 0, nullptr);
    EXPECT_EQ(RecordOf(*copy), RecordOf(*link2));
    EXPECT_EQ(copy->GetMatchMode(), 8);

    KvSmartPtr<KvLinkGenericTrafo> small(new KvLinkGenericTrafo(), true);
    small->Build(link2.Get(), 9, 0, nullptr);
    EXPECT_EQ(small->GetLinkGridPoints(), 9);
    // Nodes of 9 points lie on nodes of 33 points: copied exactly.
    unsigned short a[4], b[4];
    // The last channel runs fastest. Node (2, 3, 8) of the 9-point grid is index 2 * 81 + 3 * 9 +
    // 8 = 197. Nine points have 8 intervals and 33 have 32, so indices scale by 4 to (8, 12, 32),
    // which is 8 * 1089 + 12 * 33 + 32 = 9140.
    small->GetLutDstData(2 * 81 + 3 * 9 + 8, a);
    link2->GetLutDstData(8 * 1089 + 12 * 33 + 32, b);
    EXPECT_EQ(std::vector<unsigned short>(a, a + 4), std::vector<unsigned short>(b, b + 4));

    KvSmartPtr<KvLinkGenericTrafo> policy(new KvLinkGenericTrafo(), true);
    // Size 0 applies the link's own choice of 17 points, even though the source link has 33.
    policy->Build(link2.Get(), 0, 0, nullptr);
    EXPECT_EQ(policy->GetLinkGridPoints(), 17);
}

TEST(KvLinkGenericTrafo, FittingWorksBehindTheInputAndInFrontOfTheOutputCurves)
{
    SmoothTrafo inCurves(kRGB, kRGB), core(kRGB, kLab), outCurves(kLab, kLab);
    // Builds the same link afresh on each call, so the three links compared below start with equal
    // grids and differ only by the fitting applied to them.
    auto build = [&](KvTrafo* in, KvTrafo* out)
    {
        KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo, true);
        link->Build(in, &core, out, kRGB, kLab, 9, 2, nullptr);
        return link;
    };
    auto fitted = build(&inCurves, &outCurves);
    KvColorLinearization* inLin = fitted->GetInLinearization();
    KvColorLinearization* outLin = fitted->GetOutLinearization();
    ASSERT_NE(inLin, nullptr);
    ASSERT_NE(outLin, nullptr);
    EXPECT_EQ(inLin->GetDim(), 3);
    EXPECT_EQ(outLin->GetDim(), 3);
    // The curve sets are sampled from the parts: the input curve of red at full scale.
    EXPECT_NEAR(inLin->GetCurve(0).GetInterpolationCurve()[255],
                inCurves.Transform(Colour(kRGB, 1, 0, 0))[0] / 255.0, 1e-12);

    KvVector src = Colour(kRGB, 0.3, 0.55, 0.8);
    KvVector wanted = Colour(kLab, 0.6, 0.45, 0.52);
    fitted->OptimizePoint(src, wanted);
    auto byHand = build(&inCurves, &outCurves);
    // Fitting on a link with curves means: send the source through the input curves, take the
    // wanted colour back through the output curves, then fit the bare grid. The qualified call
    // bypasses the link's own OptimizePoint, so the two conversions are done here by hand.
    byHand->KvHyperSquareTrafo::OptimizePoint(inLin->Linearize(src), outLin->DeLinearize(wanted));
    auto plain = build(&inCurves, &outCurves);
    // The same fit without the conversions. It has to give another grid, otherwise the equality
    // with byHand would also hold for a link that ignored its curves.
    plain->KvHyperSquareTrafo::OptimizePoint(src, wanted);
    bool differsFromPlain = false;
    for (long node = 0; node < fitted->GetLutSize(); ++node)
    {
        KvVector a = fitted->GetLutDstVector(node), b = byHand->GetLutDstVector(node);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(a[k], b[k]) << node;
        KvVector c = plain->GetLutDstVector(node);
        for (int k = 0; k < 3; ++k)
            differsFromPlain = differsFromPlain || a[k] != c[k];
    }
    EXPECT_TRUE(differsFromPlain);

    // A copy of the link keeps its curves and so its curve sets; a link read from a
    // record has none.
    KvSmartPtr<KvLinkGenericTrafo> copy(new KvLinkGenericTrafo, true);
    copy->Build(fitted.Get(), 9, 0, nullptr);
    // The pointers themselves are compared: the copy shares the curve sets of its source instead
    // of sampling new ones.
    EXPECT_EQ(copy->GetInLinearization(), inLin);
    EXPECT_EQ(copy->GetOutLinearization(), outLin);
    std::vector<unsigned char> bytes = RecordOf(*fitted);
    KvBuffer record(bytes.data(), static_cast<unsigned long>(bytes.size()));
    // Reading replaces the whole link, including curve sets it held before; the record has nothing
    // to rebuild them from.
    copy->Read(record);
    EXPECT_EQ(copy->GetInLinearization(), nullptr);
    EXPECT_EQ(copy->GetOutLinearization(), nullptr);

    // Without curve parts there are no curve sets, and a range-setting build drops them.
    auto bare = build(nullptr, nullptr);
    EXPECT_EQ(bare->GetInLinearization(), nullptr);
    EXPECT_EQ(bare->GetOutLinearization(), nullptr);
    // The link is reused on purpose: it had curve sets, and rebuilding it without curve parts must
    // not leave the old ones behind.
    fitted->Build(nullptr, &core, nullptr, kRGB, kLab, 9, 2, nullptr);
    EXPECT_EQ(fitted->GetInLinearization(), nullptr);

    // A curve part that changes the colour type is error 3.
    SmoothTrafo changing(kRGB, kLab);
    KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo, true);
    EXPECT_EQ(ErrorOf([&] { link->Build(&changing, &core, nullptr, kRGB, kLab, 9, 2, nullptr); }),
              3u);
}

TEST(KvLinkGenericTrafo, Link16RecordRoundTrip)
{
    KvSmartPtr<SmoothTrafo> trafo(new SmoothTrafo(kCMYK, kLab), true);
    KvLinkGenericTrafo link;
    link.Build(trafo.Get(), 0, 0, nullptr);
    link.SetMatchMode(8);
    std::vector<unsigned char> record = RecordOf(link);
    // Marks are four letters followed by four zero bytes, so memcmp is used; a string comparison
    // would stop at the first zero. The core record starts right behind the 8-byte start mark.
    EXPECT_EQ(std::memcmp(record.data(), "BEGT\0\0\0\0", 8), 0);
    EXPECT_EQ(std::memcmp(record.data() + 8, "BNGL", 4), 0);
    EXPECT_EQ(std::memcmp(record.data() + record.size() - 8, "EEGT\0\0\0\0", 8), 0);

    KvLinkGenericTrafo back;
    KvBuffer buffer(record.data(), static_cast<unsigned long>(record.size()));
    back.Read(buffer);
    // The link was set to mode 8, yet the link read back is in mode 16, because the record does
    // not carry the mode.
    EXPECT_EQ(back.GetMatchMode(), 16);
    EXPECT_EQ(back.GetSrcType(), kCMYK);
    EXPECT_EQ(back.GetDstType(0), kLab);
    EXPECT_EQ(back.GetLinkGridPoints(), link.GetLinkGridPoints());
    // Sizes are in bytes: three Lab codes of 2 bytes for each node, and below a table of 4096
    // bytes for each of the three output channels.
    EXPECT_EQ(std::memcmp(back.GetGrid(), link.GetGrid(), link.GetNodeCount() * 3 * 2), 0);
    EXPECT_EQ(std::memcmp(back.GetOutByteCurves(), link.GetOutByteCurves(), 3 * 4096), 0);
    EXPECT_EQ(RecordOf(back), record);
    // Value ranges come from the colour types: Lab a* in 16-bit codes ends at 127.99609375.
    EXPECT_DOUBLE_EQ(back.GetDstUpper16().Buffer()[1], 127.99609375);
    // The two depths end at different values. Starting from -128, 255 steps of 1 reach 127, while
    // 65535 steps of 1/256 reach 127 + 255/256 = 127.99609375.
    EXPECT_DOUBLE_EQ(back.GetDstUpper8().Buffer()[1], 127.0);
    KvVector x = Colour(kCMYK, 0.2, 0.4, 0.6, 0.8);
    // Both links must use the same precision before their results are compared; the link read back
    // is already at 16.
    link.SetMatchMode(16);
    KvVector y1 = link.Transform(x), y2 = back.Transform(x);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(y1.Buffer()[k], y2.Buffer()[k]);

    std::vector<unsigned char> bad = record;
    // The end mark fills the last 8 bytes, so this overwrites its first letter.
    bad[bad.size() - 8] = 'X';
    KvLinkGenericTrafo other;
    KvBuffer badBuffer(bad.data(), static_cast<unsigned long>(bad.size()));
    EXPECT_EQ(ErrorOf([&] { other.Read(badBuffer); }), 19u);
    bad = record;
    // The start mark is case-sensitive, unlike the keywords in the range blocks, which may be in
    // lower case.
    bad[0] = 'b';
    KvBuffer badStart(bad.data(), static_cast<unsigned long>(bad.size()));
    EXPECT_EQ(ErrorOf([&] { other.Read(badStart); }), 19u);
}

// The record of a link split into its binary head (the start mark and the core record,
// up to and including "ENGL") and the text that follows (four range blocks and the
// end mark).
std::vector<unsigned char> HeadOf(const std::vector<unsigned char>& record)
{
    // The pattern includes the zeros and the "DIM" of the first range block, so four grid bytes
    // that happen to spell "ENGL" do not end the search. Adding 8 then keeps the mark and its
    // zeros and leaves "DIM" to the text. The argument has to be a complete record as a link
    // writes it.
    static const unsigned char kEnd[11] = {'E', 'N', 'G', 'L', 0, 0, 0, 0, 'D', 'I', 'M'};
    auto at = std::search(record.begin(), record.end(), kEnd, kEnd + 11);
    return std::vector<unsigned char>(record.begin(), at + 8);
}

// One range block as the writer prints it, with the words given as text.
std::string Block(const std::string& dim, const std::string& type,
                  const std::vector<std::string>& values)
{
    // The dimension and the type are passed as text so that a caller can also write malformed
    // ones, such as "4x".
    std::string text = "DIM " + dim + "\nTYPE " + type + "\nBEGIN_DATA\n";
    for (const std::string& v : values)
        text += v + "\t";
    return text + "\nEND_DATA\n";
}

std::vector<unsigned char> Record(const std::vector<unsigned char>& head, const std::string& text)
{
    std::vector<unsigned char> record = head;
    record.insert(record.end(), text.begin(), text.end());
    record.insert(record.end(), {'E', 'E', 'G', 'T', 0, 0, 0, 0});
    return record;
}

unsigned long ReadError(KvLinkGenericTrafo& link, const std::vector<unsigned char>& record)
{
    KvBuffer buffer(record.data(), static_cast<unsigned long>(record.size()));
    return ErrorOf([&] { link.Read(buffer); });
}

TEST(KvLinkGenericTrafo, FailedReadLeavesTheLinkAsItWas)
{
    KvSmartPtr<SmoothTrafo> rgb(new SmoothTrafo(kRGB, kRGB), true);
    KvSmartPtr<SmoothTrafo> cmykLab(new SmoothTrafo(kCMYK, kLab), true);
    KvLinkGenericTrafo other;
    other.Build(cmykLab.Get(), 9, 2, nullptr);
    const std::vector<unsigned char> record = RecordOf(other);
    // The length of the head is also the offset of the first range block, which lets the cuts
    // below land in chosen blocks.
    const size_t firstDim = HeadOf(record).size();
    const KvVector x = Colour(kRGB, 0.3, 0.61, 0.95);

    // A record cut inside its core, 5 bytes into its first range block, inside the
    // second and the fourth block, and one with a wrong end mark.
    std::vector<unsigned char> badEnd = record;
    badEnd[badEnd.size() - 8] = 'X';
    const std::vector<std::vector<unsigned char>> broken = {
        {record.begin(), record.begin() + 100},
        {record.begin(), record.begin() + firstDim + 5},
        {record.begin(), record.begin() + firstDim + 60},
        {record.begin(), record.end() - 20},
        badEnd,
    };
    for (size_t i = 0; i < broken.size(); ++i)
    {
        // Each case gets a new link, so damage done by one failed read cannot hide in the next
        // case. The link is RGB to RGB while the record is CMYK to Lab, so anything taken over
        // from the record would change types, dimensions or bytes.
        KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo(), true);
        link->Build(rgb.Get(), 9, 2, nullptr);
        const std::vector<unsigned char> before = RecordOf(*link);
        const KvVector y = link->Transform(x);
        EXPECT_EQ(ReadError(*link, broken[i]), 19u) << i;
        EXPECT_EQ(link->GetSrcType(), kRGB) << i;
        EXPECT_EQ(link->GetDstType(0), kRGB) << i;
        EXPECT_EQ(link->GetInDim(), 3) << i;
        EXPECT_EQ(RecordOf(*link), before) << i;
        EXPECT_EQ(link->Transform(x).GetString(), y.GetString()) << i;
        std::vector<unsigned char> pixel8 = {10, 200, 77}, out8(3);
        // No result is checked here. The call runs the 8-bit path after the failed read, which
        // would go wrong if dimensions and tables no longer belonged together.
        link->Match8(1, 1, pixel8.data(), out8.data(), 0, 0, nullptr);
    }

    // A lazy link keeps its transform and its missing nodes through a failed read,
    // then reads a sound record.
    KvSmartPtr<KvLinkGenericTrafo> lazy(new KvLinkGenericTrafo(), true);
    lazy->Build(rgb.Get(), 9, 1, nullptr);
    KvTrafo* held = lazy->GetLutTrafo();
    ASSERT_NE(held, nullptr);
    // This record breaks off in its first range block, when the whole core has already been read.
    // The link may therefore take over the new grid only after the rest has been read as well.
    EXPECT_EQ(ReadError(*lazy, broken[1]), 19u);
    EXPECT_EQ(lazy->GetLutTrafo(), held);
    EXPECT_FALSE(lazy->IsCalculated());
    KvSmartPtr<KvLinkGenericTrafo> full(new KvLinkGenericTrafo(), true);
    full->Build(rgb.Get(), 9, 2, nullptr);
    // The nodes needed for this colour are computed after the failure, so agreement with the full
    // link shows that the held transform is still the right one.
    EXPECT_EQ(lazy->Transform(x).GetString(), full->Transform(x).GetString());
    EXPECT_EQ(ReadError(*lazy, record), 0u);
    // The record brings a complete grid, so the transform held for missing nodes is let go.
    EXPECT_EQ(lazy->GetLutTrafo(), nullptr);
    EXPECT_EQ(lazy->GetSrcType(), kCMYK);
    EXPECT_EQ(RecordOf(*lazy), record);
}

TEST(KvLinkGenericTrafo, RangeBlockOfAnotherDimensionIsRefusedBeforeItsValues)
{
    KvSmartPtr<SmoothTrafo> trafo(new SmoothTrafo(kCMYK, kLab), true);
    KvLinkGenericTrafo source;
    // Two grid points keep the head small: 2^4 = 16 nodes with 3 codes each.
    source.Build(trafo.Get(), 2, 2, nullptr);
    const std::vector<unsigned char> head = HeadOf(RecordOf(source));
    // Four blocks that each declare 2^24 values: refused at the first BEGIN_DATA, so
    // the reader neither allocates them nor reads on into the next block.
    const std::string huge = Block("16777216", "0", {"0", "1"});
    const std::vector<unsigned char> record = Record(head, huge + huge + huge + huge);
    KvLinkGenericTrafo link;
    KvBuffer buffer(record.data(), static_cast<unsigned long>(record.size()));
    EXPECT_EQ(ErrorOf([&] { link.Read(buffer); }), 19u);
    // The read position shows how far the reader went: it must stop within the first of the four
    // blocks.
    EXPECT_LE(buffer.GetPosition(), static_cast<long long>(head.size() + huge.size()));
    EXPECT_EQ(link.GetInDim(), 0);
    // The same four blocks behind the smallest core (no channels, 2 grid points): a
    // record of 276 bytes, refused right after the first BEGIN_DATA.
    std::vector<unsigned char> tiny = {'B', 'E', 'G', 'T', 0, 0, 0, 0,
                                       'B', 'N', 'G', 'L', 0, 0, 0, 0};
    // Writes eight 64-bit fields with the lowest byte first. With the marks around them the core
    // comes to 8 + 8 + 64 + 8 = 88 bytes, four text blocks of 45 bytes add 180 and the end mark 8,
    // which makes 276.
    for (long long field : {2, 0, 0, 0, 0, 4096, 4096, 0})
        for (int i = 0; i < 8; ++i)
            tiny.push_back(static_cast<unsigned char>(field >> (8 * i)));
    tiny.insert(tiny.end(), {'E', 'N', 'G', 'L', 0, 0, 0, 0});
    const std::vector<unsigned char> small = Record(tiny, huge + huge + huge + huge);
    ASSERT_EQ(small.size(), 276u);
    KvBuffer smallBuffer(small.data(), static_cast<unsigned long>(small.size()));
    EXPECT_EQ(ErrorOf([&] { link.Read(smallBuffer); }), 19u);
    // "DIM 16777216", "TYPE 0" and "BEGIN_DATA" with their line ends take 13 + 7 + 11 = 31 bytes,
    // so the reader stops before the first value.
    EXPECT_EQ(smallBuffer.GetPosition(), static_cast<long long>(tiny.size() + 31));

    // A destination block where a source block belongs and the other way round; the
    // blocks in their places read.
    const std::string cmyk = Block(" 4", "1129142603", {"0", "0", "0", "0"});
    const std::string lab = Block(" 3", "1281450528", {"0", "-128", "-128"});
    EXPECT_EQ(ReadError(link, Record(head, cmyk + cmyk + cmyk + cmyk)), 19u);
    EXPECT_EQ(ReadError(link, Record(head, lab + cmyk + lab + lab)), 19u);
    // The blocks come in the order source lower, source upper, destination lower, destination
    // upper. Lower and upper hold the same numbers here and the record still reads, because blocks
    // with a known type get their range from the type; untyped blocks like these would be refused.
    EXPECT_EQ(ReadError(link, Record(head, cmyk + cmyk + lab + lab)), 0u);
}

TEST(KvLinkGenericTrafo, RangeBlocksThatGiveNoSoundRangesAreRefused)
{
    KvSmartPtr<SmoothTrafo> trafo(new SmoothTrafo(kCMYK, kLab), true);
    KvLinkGenericTrafo source;
    source.Build(trafo.Get(), 2, 2, nullptr);
    const std::vector<unsigned char> head = HeadOf(RecordOf(source));
    const std::vector<std::string> lo4 = {"0", "0", "0", "0"}, hi4 = {"1", "1", "1", "1"};
    const std::vector<std::string> lo3 = {"0", "-128", "-128"}, hi3 = {"100", "128", "128"};
    // Untyped ranges (type 0) are taken as stored.
    auto untyped = [&](std::vector<std::string> srcLo, std::vector<std::string> dstHi)
    {
        return Block(" 4", "0", srcLo) + Block(" 4", "0", hi4) + Block(" 3", "0", lo3) +
               Block(" 3", "0", dstHi);
    };
    // Varies the type and one value of the first block. Though a typed block does not take its
    // range from the numbers, they still have to parse as finite values.
    auto typed = [&](const std::string& srcType, const std::string& value)
    {
        return Block(" 4", srcType, {"0", value, "0", "0"}) + Block(" 4", "0", hi4) +
               Block(" 3", "1281450528", lo3) + Block(" 3", "0", hi3);
    };
    // One record text with the error it must give, 0 for a record that reads. In the refused cases
    // the bounds either leave a range of zero width, such as lower 1 against upper 1, or are not
    // finite, with 1e999 too large for a double, or the text does not parse to its end.
    struct Case
    {
        const char* name;
        std::string text;
        unsigned long error;
    } cases[] = {
        {"untyped", untyped(lo4, hi3), 0},
        {"typed", typed("1129142603", "0.5"), 0},
        {"keywords in lower case, a comment line",
         "# ranges\ndim 4 type 0 begin_data 0 0 0 0 end_data\n" + Block(" 4", "0", hi4) +
             Block(" 3", "0", lo3) + Block(" 3", "0", hi3),
         0},
        {"lower equals upper on a source channel", untyped({"0", "0", "1", "0"}, hi3), 19},
        {"lower equals upper on a destination channel", untyped(lo4, {"100", "-128", "128"}), 19},
        {"nan bound", untyped({"0", "nan", "0", "0"}, hi3), 19},
        {"inf bound", untyped(lo4, {"100", "inf", "128"}), 19},
        {"-inf bound", untyped({"-inf", "0", "0", "0"}, hi3), 19},
        {"bound beyond double", untyped(lo4, {"1e999", "128", "128"}), 19},
        {"non-numeric value", untyped({"0", "abc", "0", "0"}, hi3), 19},
        {"value with trailing text", untyped({"0", "0.5x", "0", "0"}, hi3), 19},
        {"nan in a typed block", typed("1129142603", "nan"), 19},
        {"non-numeric TYPE", typed("abc", "0"), 19},
        {"TYPE with trailing text", typed("1129142603abc", "0"), 19},
        {"non-numeric DIM",
         Block("4x", "0", lo4) + Block(" 4", "0", hi4) + Block(" 3", "0", lo3) +
             Block(" 3", "0", hi3),
         19},
    };
    for (const Case& c : cases)
    {
        KvLinkGenericTrafo link;
        EXPECT_EQ(ReadError(link, Record(head, c.text)), c.error) << c.name;
        if (c.error != 0) continue;
        KvVector y = link.Transform(KvVector(4, link.GetSrcType(), 0.25, 0.5, 0.75, 0.5));
        // Scaling by a range of zero width or with an infinite bound would show up here as nan or
        // inf.
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isfinite(y[k])) << c.name << " " << k;
    }
}
} // namespace

namespace
{
// Curves whose first channel also follows the second: a curve set that mixes channels.
class MixingCurves : public KvColorLinearization
{
public:
    MixingCurves() : KvColorLinearization(KvSig("RGB ")) {}
    KvVector Linearize(const KvVector& c) const override
    {
        // Runs the ordinary curves first and then averages the first two channels. The first
        // output at a grid point thus changes with the second input, and a table holding one value
        // per grid point of a channel would be wrong.
        KvVector r = KvColorLinearization::Linearize(c);
        r.Value(0) = 0.5 * (r.Value(0) + r.Value(1));
        return r;
    }
};

// The grid of a link built at once next to the grid of a lazy link whose nodes are
// computed one by one through the whole core.
void ExpectEagerGridAsLazy(KvTrafo* core, int grid)
{
    KvSmartPtr<KvLinkGenericTrafo> eager(new KvLinkGenericTrafo(), true);
    eager->Build(nullptr, core, nullptr, kRGB, kCMYK, grid, 2, nullptr);
    KvSmartPtr<KvLinkGenericTrafo> lazy(new KvLinkGenericTrafo(), true);
    lazy->Build(nullptr, core, nullptr, kRGB, kCMYK, grid, 1, nullptr);
    // Without missing nodes both links would have been filled the same way and the comparison
    // would prove nothing.
    ASSERT_FALSE(lazy->IsCalculated());
    // Asking for a node computes it if it is missing, so this loop completes the grid one node at
    // a time.
    for (unsigned long node = 0; node < lazy->GetNodeCount(); ++node)
        lazy->GetLutDstVector(static_cast<long>(node));
    ASSERT_TRUE(lazy->IsCalculated());
    const std::vector<unsigned short> a(eager->GetGrid(), eager->GetGrid() + eager->GetNodeCount() * 4);
    const std::vector<unsigned short> b(lazy->GetGrid(), lazy->GetGrid() + lazy->GetNodeCount() * 4);
    EXPECT_EQ(a, b);
}
} // namespace

// Filling the grid at once takes the core's leading curve sets once per grid point;
// every node must still be what the core gives it, and a curve set that mixes
// channels must not be taken so.
TEST(KvLinkGenericTrafo, GridBuiltAtOnceMatchesNodesBuiltOneByOne)
{
    KvSmartPtr<KvColorLinearization> curves(new KvColorLinearization(kRGB), true);
    // The three channels get different curves, so a mix-up of channels changes the grid.
    curves->GetCurve(0).SetCurve(2.2);
    curves->GetCurve(1).SetCurve(1.8);
    curves->GetCurve(2).SetCurve(0.6);
    KvSmartPtr<MixingCurves> mixing(new MixingCurves(), true);
    mixing->GetCurve(0).SetCurve(2.2);
    mixing->GetCurve(1).SetCurve(0.5);
    for (KvTrafo* lead : {static_cast<KvTrafo*>(curves.Get()), static_cast<KvTrafo*>(mixing.Get())})
    {
        KvSmartPtr<KvTrafoList> core(new KvTrafoList(), true);
        core->AddBack(new KvDefaultColorTrafo(kRGB, kRGB), true);
        // The curve set stays with its own smart pointer, hence false here, while the transforms
        // created in place are passed with true. It also stands behind another transform, so the
        // leading part of the chain is more than this one set.
        core->AddBack(lead, false);
        core->AddBack(new KvColor2NormTrafo(kRGB), true);
        core->AddBack(new KvNorm2ColorTrafo(kRGB), true);
        core->AddBack(new SmoothTrafo(kRGB, kCMYK), true);
        // The two sizes space their nodes differently on the 16-bit scale: 65535 / 5 = 13107 is
        // whole for 6 points, 65535 / 8 = 8191.875 is not for 9.
        ExpectEagerGridAsLazy(core.Get(), 9);
        ExpectEagerGridAsLazy(core.Get(), 6);
    }
    // A core of one transform that is no chain.
    KvSmartPtr<SmoothTrafo> smooth(new SmoothTrafo(kRGB, kCMYK), true);
    ExpectEagerGridAsLazy(smooth.Get(), 5);
}

TEST(KvLinkGenericTrafo, LargeImagesGiveTheSameBytesOnOneAndOnFourThreads)
{
    // Pins the engine's thread count for the test and puts the setting back.
    struct Threads
    {
        // Reads the setting when the object is created, before the loops change it.
        int saved = KvGetParallelThreads();
        ~Threads() { KvSetParallelThreads(saved); }
    } threads;

    // That is 1,055,744 pixels, or 16 slices of 65536 and a shorter last one of 7168.
    const long width = 1031, height = 1024; // above a megapixel, not a multiple of a slice
    const long pixels = width * height;
    unsigned s = 7;
    auto noise = [&] {
        s = s * 1103515245u + 12345u;
        return s >> 8;
    };
    // CMYK -> CMYK through the black kernel in 16 bits, with an extra input value a
    // pixel; RGB -> CMYK through the three-input kernel in 8 bits, with two extra output
    // values a pixel.
    for (auto [src, dst] : {std::pair(kCMYK, kCMYK), std::pair(kRGB, kCMYK)})
    {
        KvSmartPtr<SmoothTrafo> trafo(new SmoothTrafo(src, dst), true);
        KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo(), true);
        link->Build(trafo.Get(), 17, 2, nullptr);
        const int n = KvColorType::GetDim(src), m = KvColorType::GetDim(dst);
        const bool sixteen = src == kCMYK;
        // Only the buffers of the depth in use are filled. The others stay empty, so the
        // comparison of the unused depth further down holds trivially.
        std::vector<unsigned short> in16(sixteen ? pixels * (n + 1) : 0);
        std::vector<unsigned char> in8(sixteen ? 0 : pixels * n);
        for (auto& v : in16)
            v = static_cast<unsigned short>(noise());
        for (auto& v : in8)
            v = static_cast<unsigned char>(noise());

        std::vector<unsigned short> out16[2];
        std::vector<unsigned char> out8[2];
        for (int run : {0, 1})
        {
            KvSetParallelThreads(run == 0 ? 1 : 4);
            if (sixteen)
            {
                // Clearing the output makes it visible if a conversion writes into the extra
                // values between the pixels.
                out16[run].assign(pixels * m, 0);
                link->Match16(width, height, in16.data(), out16[run].data(), 1, 0, nullptr);
            }
            else
            {
                out8[run].assign(pixels * (m + 2), 0);
                link->Match8(width, height, in8.data(), out8[run].data(), 0, 2, nullptr);
            }
        }
        EXPECT_TRUE(out16[0] == out16[1]);
        EXPECT_TRUE(out8[0] == out8[1]);
        // Pixels at the slice borders are the link's; the extra values stay untouched.
        for (long p : {0L, 65535L, 65536L, pixels / 2, pixels - 1})
        {
            if (sixteen)
            {
                unsigned short one[8] = {}, res[8] = {};
                // The stride includes the extra value: CMYK pixel p starts at p * 5, of which four
                // values are copied.
                std::copy_n(&in16[p * (n + 1)], n, one);
                link->Match16(1, 1, one, res, 0, 0, nullptr);
                for (int k = 0; k < m; ++k)
                    EXPECT_EQ(out16[1][p * m + k], res[k]) << p;
            }
            else
            {
                unsigned char one[8] = {}, res[8] = {};
                std::copy_n(&in8[p * n], n, one);
                link->Match8(1, 1, one, res, 0, 0, nullptr);
                for (int k = 0; k < m; ++k)
                    EXPECT_EQ(out8[1][p * (m + 2) + k], res[k]) << p;
                EXPECT_EQ(out8[1][p * (m + 2) + m], 0);
                EXPECT_EQ(out8[1][p * (m + 2) + m + 1], 0);
            }
        }
    }
}

// The grid of a link built at once is filled on several threads when the core may run
// there, and comes out the same bit for bit.
TEST(KvLinkGenericTrafo, GridIsFilledOnSeveralThreadsOnlyThroughAThreadSafeCore)
{
    for (bool safe : {false, true})
    {
        KvSmartPtr<KitThreadNotingTrafo> core(new KitThreadNotingTrafo(3, 4, safe), true);
        std::vector<unsigned char> records[2];
        for (int run : {0, 1})
        {
            const PinnedThreads threads(run == 0 ? 1 : 4);
            // Clears the threads noted so far, so the count below belongs to this build alone.
            core->Forget();
            KvLinkGenericTrafo link;
            link.Build(nullptr, core.Get(), nullptr, kRGB, kCMYK, 17, 2, nullptr);
            ASSERT_EQ(link.GetNodeCount(), 17ul * 17 * 17);
            records[run] = RecordOf(link);
            // With four threads allowed and a core that may run on them, at least two must have
            // taken part. In the other three combinations the core must have seen a single thread.
            if (run == 1 && safe)
                EXPECT_GE(core->ThreadCount(), 2u);
            else
                EXPECT_EQ(core->ThreadCount(), 1u) << "safe " << safe << ", run " << run;
        }
        EXPECT_TRUE(records[0] == records[1]) << "safe " << safe;
    }
}

} // namespace file_KvLinkGenericTrafoTest
