#include "KvColor/ICC/KvFilterICCProfile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <functional>
#include <utility>
#include <vector>

#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvColor/KvColors.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvLutSmoothing.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"

namespace file_KvFilterICCProfileTest
{

using manipfixtures::NewLink;
using manipfixtures::NewPrinter;
using manipfixtures::TagBytes;

namespace
{
const double kCode = 1.0 / 65535;

KvICCLutTag* Lut(KvICCProfile& p, icTagSignature sig)
{
    return dynamic_cast<KvICCLutTag*>(p.GetTag(sig, false));
}

double TableValue(KvICCProfile& p, icTagSignature sig, bool input, int channel, double x)
{
    KvICCLutTag* tag = Lut(p, sig);
    const unsigned long type = input ? tag->GetSrcType(&p) : tag->GetDstType(&p);
    KvSmartPtr<KvICCLutLinTrafo> t(
        input ? tag->GetLutInputTrafo(type) : tag->GetLutOutputTrafo(type), true);
    return t.Get() == nullptr ? x : t->GetCurve(channel).Linearize(x);
}

// Adds a fixed amount to every channel (in the values of the colour type).
class AddTrafo : public KvTrafo
{
public:
    explicit AddTrafo(double d) : fD(d) {}
    KvVector Transform(const KvVector& in) override
    {
        KvVector r(in);
        for (int i = 0; i < r.GetDim(); ++i)
            r[i] += fD;
        return r;
    }

private:
    double fD;
};

// Records the vectors handed to LutLutFilter and keeps every node.
class RecordingFilter : public KvFilterICCProfile
{
public:
    KvVector LutLutFilter(const KvVector& in, const KvVector& out) const override
    {
        ins.push_back(in);
        outs.push_back(out);
        return KvVector();
    }
    mutable std::vector<KvVector> ins, outs;
};
} // namespace

TEST(KvFilterICCProfile, WithoutTransformTablesStay)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
    const auto a2b0 = TagBytes(*p, 'A2B0');
    KvFilterICCProfile filter;
    filter.SetProfile(p.Get(), false);
    EXPECT_EQ(filter.GetProfile(), p.Get());
    // No transform: the nodes stay and the tables are rewritten with their own values.
    filter.FilterLutLut('A2B0', true, nullptr);
    filter.FilterLutCurves('A2B0', true);
    filter.FilterLutCurves('A2B0', false);
    EXPECT_EQ(TagBytes(*p, 'A2B0'), a2b0);
    // Missing tags and a filter without profile are skipped.
    filter.FilterLutLut('A2B5', true, nullptr);
    filter.FilterLutCurves('gamt', true);
    KvFilterICCProfile empty;
    empty.FilterLutLut('A2B0', true, nullptr);
    empty.FilterLutCurves('A2B0', false);
}

TEST(KvFilterICCProfile, NodesSeeTheTagsColourTypes)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK', 3);
    RecordingFilter filter;
    filter.SetProfile(p.Get(), false);
    filter.FilterLutLut('B2A1', false, nullptr);
    ASSERT_EQ(filter.ins.size(), 27u);
    // Node 0: Lab (0, -128, -128); the last node Lab (100, 128, 128); last input fastest.
    EXPECT_EQ(filter.ins[0].GetType(), 'Lab ');
    EXPECT_NEAR(filter.ins[0][1], -128.0, 1e-9);
    EXPECT_NEAR(filter.ins[1][2], 0.0, 1e-9);
    EXPECT_NEAR(filter.ins[26][0], 100.0, 1e-9);
    EXPECT_EQ(filter.outs[0].GetType(), 'CMYK');
    // The white node (L* 100, a* = b* = 0) carries no ink; PCS black carries 80 %.
    const KvVector& white = filter.outs[2 * 9 + 1 * 3 + 1];
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(white[c], 0.0, 1e-9);
    EXPECT_NEAR(filter.outs[1 * 3 + 1][3], 80.0, 100 * kCode);
}

TEST(KvFilterICCProfile, TransformOfTheNodesAndTheCurves)
{
    KvSmartPtr<KvICCProfile> p = NewLink('CMYK', 3);
    KvFilterICCProfile filter;
    filter.SetProfile(p.Get(), false);
    filter.SetTrafo(new AddTrafo(10.0), true);
    const KvVector node = Lut(*p, 'A2B0')->GetLutVector(40); // input (0.5, 0.5, 0.5, 0.5)
    filter.FilterLutLut('A2B0', true, nullptr);
    const KvVector moved = Lut(*p, 'A2B0')->GetLutVector(40);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(moved[c], node[c] + 0.10, kCode);

    // Input curves: new(x) = old(x + 10 %); output curves: new(y) = y + 10 %.
    filter.FilterLutCurves('A2B0', true);
    EXPECT_NEAR(TableValue(*p, 'A2B0', true, 2, 0.0), 0.1, 2 * kCode);
    EXPECT_NEAR(TableValue(*p, 'A2B0', true, 2, 0.3), 0.4, 2 * kCode);
    EXPECT_NEAR(TableValue(*p, 'A2B0', true, 2, 0.95), 1.0, 2 * kCode);
    filter.FilterLutCurves('A2B0', false);
    EXPECT_NEAR(TableValue(*p, 'A2B0', false, 1, 0.5), 0.6, 2 * kCode);

    // The default curve filter sends each channel alone: the others are 0.
    class Probe : public KvTrafo
    {
    public:
        KvVector Transform(const KvVector& in) override
        {
            KvVector r(in);
            r[0] = in[0] + 100.0 * in[1]; // would see channel 1 if it were not 0
            return r;
        }
    };
    filter.SetTrafo(new Probe(), true);
    const KvVector v = filter.LutCurvesFilter(KvVector(4, 'CMYK', 10, 20, 30, 40));
    EXPECT_DOUBLE_EQ(v[0], 10.0);
    EXPECT_DOUBLE_EQ(v[1], 20.0);
    filter.SetTrafo(nullptr, false);
    EXPECT_EQ(filter.LutLutFilter(v, v).GetDim(), 0);
    EXPECT_DOUBLE_EQ(filter.LutCurvesFilter(v)[3], 40.0);
}

TEST(KvFilterICCProfile, EightBitAndSingleChannelTables)
{
    // An 'mft1' table is filtered like an 'mft2' one.
    KvSmartPtr<KvICCProfile> p = NewLink('CMYK', 3);
    KvICCLutTag* lut8 = new KvICCLutTag('mft1', 'A2B1');
    lut8->NewLut8Data(4, 4, 3);
    lut8->InitLut('CMYK', 'CMYK');
    p->AddTag(lut8, true);
    KvFilterICCProfile filter;
    filter.SetProfile(p.Get(), false);
    filter.SetTrafo(new AddTrafo(10.0), true);
    const KvVector node = lut8->GetLutVector(0);
    filter.FilterLutLut('A2B1', false, nullptr);
    EXPECT_NEAR(lut8->GetLutVector(0)[2], node[2] + 0.1, 1.0 / 255);

    // One-channel tables ('GRAY', stored reversed) come back unchanged without a
    // transform.
    KvSmartPtr<KvICCProfile> gray = NewPrinter('GRAY', 3);
    const auto a2b0 = TagBytes(*gray, 'A2B0');
    const auto b2a0 = TagBytes(*gray, 'B2A0');
    KvFilterICCProfile plain;
    plain.SetProfile(gray.Get(), false);
    plain.FilterLutCurves('A2B0', true);
    plain.FilterLutCurves('B2A0', false);
    EXPECT_EQ(TagBytes(*gray, 'A2B0'), a2b0);
    EXPECT_EQ(TagBytes(*gray, 'B2A0'), b2a0);
}

TEST(KvFilterICCProfile, NodeProgressEndsAtOne)
{
    struct Recorder : KvProgress
    {
        void DoProgress(double f) override { reports.push_back(f); }
        std::vector<double> reports;
    } progress;
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK', 3);
    KvFilterICCProfile filter;
    filter.SetProfile(p.Get(), false);
    filter.FilterLutLut('B2A0', false, &progress);
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back(), 1.0);
}

TEST(KvFilterICCProfile, Version4TagsAreLeftAlone)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK', 3);
    KvICC4LutTag* v4 = new KvICC4LutTag('mAB ', 'A2B0');
    const unsigned char data[8] = {0};
    v4->SetData(data, sizeof data, KvGetEndian());
    p->AddTag(v4, true);
    const auto before = TagBytes(*p, 'A2B0');
    KvFilterICCProfile filter;
    filter.SetProfile(p.Get(), false);
    filter.SetTrafo(new AddTrafo(10.0), true);
    filter.FilterLutLut('A2B0', true, nullptr);
    filter.FilterLutCurves('A2B0', true);
    EXPECT_EQ(TagBytes(*p, 'A2B0'), before);
}

TEST(KvFilterICCProfile, TagChannelsMustMatchTheProfile)
{
    // An RGB header over a CMYK table (as a crafted file may have): a clear error
    // instead of reading past the colour's channels.
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK', 3);
    p->Header().colorSpace = 'RGB ';
    KvFilterICCProfile filter;
    filter.SetProfile(p.Get(), false);
    filter.SetTrafo(new AddTrafo(1.0), true);
    EXPECT_EQ(ErrorOf([&] { filter.FilterLutCurves('B2A0', false); }), 23u);
    EXPECT_EQ(ErrorOf([&] { filter.FilterLutCurves('A2B0', true); }), 23u);
    EXPECT_EQ(ErrorOf([&] { filter.FilterLutLut('B2A0', true, nullptr); }), 23u);
    // The Lab side still matches.
    EXPECT_EQ(ErrorOf([&] { filter.FilterLutCurves('B2A0', true); }), 0u);
}

TEST(KvBPCLCorrection, RaisesDarkLightness)
{
    KvBPCLCorrection t;
    EXPECT_EQ(t.GetAmount(), 0.0);
    const KvVector lab(3, 'Lab ', 10.0, 5.0, -5.0);
    EXPECT_NEAR(t.Transform(lab)[0], 10.0, 1e-12);
    t.SetAmount(1.0);
    // L (1 + a 10000 / (L^4 + 10000)): at L 10 the factor is 1 + a/2.
    EXPECT_NEAR(t.Transform(lab)[0], 15.0, 1e-9);
    EXPECT_NEAR(t.Transform(lab)[1], 5.0, 1e-9);
    EXPECT_NEAR(t.Transform(KvVector(3, 'Lab ', 0.0, 0, 0))[0], 0.0, 1e-12);
    EXPECT_NEAR(t.Transform(KvVector(3, 'Lab ', 1.0, 0, 0))[0], 1.0 + 10000.0 / 10001.0, 1e-12);
    t.SetAmount(0.5);
    EXPECT_NEAR(t.Transform(KvVector(3, 'Lab ', 20.0, 0, 0))[0],
                20.0 * (1.0 + 0.5 * 10000.0 / 170000.0), 1e-9);
    // Other colour types go through Lab and come back in their own type.
    const KvVector xyz = t.Transform(KvVector(3, 'XYZ ', 1.0, 1.0, 1.0));
    EXPECT_EQ(xyz.GetType(), 'XYZ ');
    EXPECT_GT(xyz[1], 1.0);
}

TEST(KvFilterICCProfile, TotalInkLimitOfOneTag)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
    const auto b2a1 = TagBytes(*p, 'B2A1');
    KvLimitTACLUT(p.Get(), 'B2A0', 250.0, nullptr);
    EXPECT_EQ(TagBytes(*p, 'B2A1'), b2a1);
    KvICCLutTag* tag = Lut(*p, 'B2A0');
    double most = 0.0;
    for (long i = 0; i < 125; ++i)
    {
        const KvVector v = tag->GetLutVector(i);
        most = std::max(most, 100.0 * (v[0] + v[1] + v[2] + v[3]));
    }
    EXPECT_LE(most, 250.0 + 4 * 100 * kCode);
    EXPECT_GT(most, 240.0);
    // Null profile, missing tag: nothing.
    KvLimitTACLUT(nullptr, 'B2A0', 250.0, nullptr);
    KvLimitTACLUT(p.Get(), 'B2A5', 250.0, nullptr);
    KvSmoothLUT(nullptr, 'B2A0', nullptr);
    KvSmoothLUT(p.Get(), 'B2A5', nullptr);
}

TEST(KvFilterICCProfile, BlackPointCorrectionReachesTheTarget)
{
    // Shadows that fill in: the black point lies above L* 0 and the tables give less
    // ink there than at L* 0 (77 % against 80 %).
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK', 5, true);
    const KvVector target = p->CalcDCSBlackPoint(0, nullptr);
    KvVector black;
    p->CalcDstBlackPointBPC(0, &black, true);
    ASSERT_LT(black.Sum(), target.Sum() - 1.0);
    const auto b2a1 = TagBytes(*p, 'B2A1');
    const auto b2a2 = TagBytes(*p, 'B2A2');

    KvCorrectForBlackPointAdobe(p.Get(), 0);
    p->CalcDstBlackPointBPC(0, &black, true);
    EXPECT_GE(black.Sum(), target.Sum());
    // Only the L* input curve of 'B2A0' changed, and only in the shadows.
    EXPECT_GT(TableValue(*p, 'B2A0', true, 0, 0.05), 0.053);
    EXPECT_NEAR(TableValue(*p, 'B2A0', true, 0, 0.0), 0.0, kCode);
    EXPECT_NEAR(TableValue(*p, 'B2A0', true, 0, 0.6), 0.6, 1e-3);
    EXPECT_NEAR(TableValue(*p, 'B2A0', true, 1, 0.05), 0.05, 2 * kCode);
    EXPECT_EQ(TagBytes(*p, 'B2A1'), b2a1);
    EXPECT_EQ(TagBytes(*p, 'B2A2'), b2a2);

    // Intents 1 and 3 change nothing; neither does a profile without the table.
    const auto b2a0 = TagBytes(*p, 'B2A0');
    KvCorrectForBlackPointAdobe(p.Get(), 1);
    KvCorrectForBlackPointAdobe(p.Get(), 3);
    EXPECT_EQ(TagBytes(*p, 'B2A1'), b2a1);
    EXPECT_EQ(TagBytes(*p, 'B2A0'), b2a0);
    p->DeleteTag('B2A2');
    KvCorrectForBlackPointAdobe(p.Get(), 2);
    KvCorrectForBlackPointAdobe(nullptr, 0);
}

TEST(KvFilterICCProfile, BlackPointCorrectionOfTheSaturationTable)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK', 5, true);
    const auto b2a0 = TagBytes(*p, 'B2A0');
    KvCorrectForBlackPointAdobe(p.Get(), 2);
    EXPECT_EQ(TagBytes(*p, 'B2A0'), b2a0);
    // The tries step the amount by 1/99; on this profile the 12th try reaches the
    // black, so the L* curve is L (1 + 12/99 x 10000 / (L^4 + 10000)). At table entry
    // 13 of 255 (L* 5.098): 0.056769.
    const double x = 13.0 / 255.0, l = 100.0 * x;
    const double want = x * (1.0 + 12.0 / 99.0 * 10000.0 / (l * l * l * l + 10000.0));
    EXPECT_NEAR(want, 0.056769, 1e-6);
    EXPECT_NEAR(TableValue(*p, 'B2A2', true, 0, x), want, 2 * kCode);
}

TEST(KvFilterICCProfile, SmoothingUsesTheAutomaticModeAtStrengthOne)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK', 5);
    KvSmartPtr<KvICCProfile> q = NewPrinter('CMYK', 5);
    for (KvICCProfile* r : {p.Get(), q.Get()})
    {
        KvICCLutTag* tag = Lut(*r, 'A2B1');
        KvVector v = tag->GetLutVector(200);
        v[0] = 1.0 - v[0];
        tag->SetLutVector(200, v);
    }
    KvSmoothLUT(p.Get(), 'A2B1', nullptr);
    KvSmartPtr<KvTrafoList> t(q->NewLutTrafo('A2B1'), true);
    SmoothLUTTrafos(t.Get(), 0, 1.0);
    EXPECT_EQ(TagBytes(*p, 'A2B1'), TagBytes(*q, 'A2B1'));
    EXPECT_NE(TagBytes(*p, 'A2B1'), TagBytes(*NewPrinter('CMYK', 5), 'A2B1'));
}

TEST(KvFilterICCProfile, BlackPointAlreadyReachedKeepsTheTag)
{
    // Without filled-in shadows the black point is L* 0: the first try succeeds.
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
    KvICCTag* before = p->GetTag('B2A2', false);
    const auto bytes = TagBytes(*p, 'B2A2');
    KvCorrectForBlackPointAdobe(p.Get(), 2);
    EXPECT_EQ(p->GetTag('B2A2', false), before);
    EXPECT_EQ(TagBytes(*p, 'B2A2'), bytes);
}

TEST(KvFilterICCProfile, ChannelOrder)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK', 3);
    const auto a2b0 = TagBytes(*p, 'A2B0');
    const auto b2a0 = TagBytes(*p, 'B2A0');
    // The identity order changes no table.
    KvChannelOrderTrafo identity;
    KvApplyChannelOrderToProfile(p.Get(), &identity);
    EXPECT_EQ(TagBytes(*p, 'A2B0'), a2b0);
    EXPECT_EQ(TagBytes(*p, 'B2A0'), b2a0);
    EXPECT_FALSE(identity.IsGatherMode());

    // Swapping C and M: each B2A node's device output is permuted, and each A2B node
    // takes the old table's value at the swapped input.
    const KvVector b2aNode = Lut(*p, 'B2A0')->GetLutVector(5);
    KvChannelOrderTrafo swap;
    swap.Connect(0, 1);
    swap.Connect(1, 0);
    const bool gather = swap.IsGatherMode();
    KvApplyChannelOrderToProfile(p.Get(), &swap);
    EXPECT_EQ(swap.IsGatherMode(), gather);
    const KvVector swapped = Lut(*p, 'B2A0')->GetLutVector(5);
    EXPECT_NEAR(swapped[0], b2aNode[1], kCode);
    EXPECT_NEAR(swapped[1], b2aNode[0], kCode);
    EXPECT_NEAR(swapped[3], b2aNode[3], kCode);
    // A2B node (C 0, M 1, Y 0, K 0) now holds the old node (C 1, M 0, Y 0, K 0).
    KvSmartPtr<KvICCProfile> fresh = NewPrinter('CMYK', 3);
    const KvVector old = Lut(*fresh, 'A2B0')->GetLutVector(2 * 27);
    const KvVector now = Lut(*p, 'A2B0')->GetLutVector(2 * 9);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(now[c], old[c], 2 * kCode);

    KvApplyChannelOrderToProfile(nullptr, &swap);
    KvApplyChannelOrderToProfile(p.Get(), nullptr);
}

namespace
{
// A printer profile whose device curves differ from channel to channel: the input
// curves of its A2B tables and the output curves of its B2A tables are powers of their
// own per channel.
KvSmartPtr<KvICCProfile> NewPrinterWithCurves()
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK', 5);
    for (int k = 0; k < 3; ++k)
        for (bool input : {true, false})
        {
            KvICCLutTag* tag = Lut(*p, input ? icTagSignature('A2B0' + k) : icTagSignature('B2A0' + k));
            const int n = input ? tag->GetInDim() : tag->GetOutDim();
            const int len = input ? tag->GetInLutLen() : tag->GetOutLutLen();
            std::vector<unsigned short> w(static_cast<size_t>(n));
            for (int e = 0; e < len; ++e)
            {
                for (int c = 0; c < n; ++c)
                    w[static_cast<size_t>(c)] = static_cast<unsigned short>(std::lround(
                        65535.0 * std::pow(e / (len - 1.0), (input ? 0.5 : 0.7) + 0.35 * c)));
                input ? tag->GetSetInWords(e, w.data(), true) : tag->GetSetOutWords(e, w.data(), true);
            }
        }
    return p;
}
} // namespace

// A reordered profile is the old one read through the order, curves and all: each A2B
// table at x gives the old table at the reordered x, each B2A table gives the old device
// values reordered. The curves move with the grid they shape; cycles, which are not their
// own inverses, fix the direction. The A2B order keeps black in place: the grid is
// interpolated over the first three channels by simplices and linearly in black, so a
// black moved elsewhere is interpolated otherwise between the nodes.
TEST(KvFilterICCProfile, ChannelOrderMovesTheCurvesWithTheGrid)
{
    const KvSmartPtr<KvICCProfile> given = NewPrinterWithCurves();
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> connect;
        bool a2b;
    };
    const Case cases[] = {{"cyan, magenta, yellow cycle", {{0, 1}, {1, 2}, {2, 0}}, true},
                          {"swap of cyan and yellow", {{0, 2}, {2, 0}}, true},
                          {"cycle through black", {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, false},
                          {"swap of cyan and black", {{0, 3}, {3, 0}}, false}};
    for (const Case& c : cases)
    {
        KvSmartPtr<KvICCProfile> p = NewPrinterWithCurves();
        KvChannelOrderTrafo order;
        for (const auto& [index, channel] : c.connect)
            order.Connect(index, channel);
        KvApplyChannelOrderToProfile(p.Get(), &order);
        double worst = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            const icTagSignature sig = c.a2b ? icTagSignature('A2B0' + k) : icTagSignature('B2A0' + k);
            KvSmartPtr<KvTrafoList> before(given->NewLutTrafo(sig), true);
            KvSmartPtr<KvTrafoList> after(p->NewLutTrafo(sig), true);
            ASSERT_FALSE(before.IsNull() || after.IsNull()) << c.name;
            if (c.a2b)
                for (double cmy : {7.0, 33.0, 61.0, 88.0})
                    for (double black : {0.0, 25.0, 70.0})
                    {
                        KvVector x(4, before->GetSrcType());
                        x[0] = cmy, x[1] = 100.0 - cmy, x[2] = 0.5 * cmy + 20.0, x[3] = black;
                        KvVector moved = order.Transform(x);
                        moved.SetType(x.GetType());
                        const KvVector want = before->Transform(moved), got = after->Transform(x);
                        for (int i = 0; i < 3; ++i)
                            worst = std::max(worst, std::fabs(got[i] - want[i]));
                    }
            else
                for (double l : {15.0, 45.0, 80.0})
                    for (double ab : {-40.0, 0.0, 30.0})
                    {
                        KvVector lab(3, before->GetSrcType());
                        lab[0] = l, lab[1] = ab, lab[2] = 10.0 - ab;
                        order.ToggleMode();
                        const KvVector want = order.Transform(before->Transform(lab));
                        order.ToggleMode();
                        const KvVector got = after->Transform(lab);
                        for (int i = 0; i < 4; ++i)
                            worst = std::max(worst, std::fabs(got[i] - want[i]));
                    }
        }
        EXPECT_LT(worst, 0.01) << c.name;
    }
}

namespace
{
// A smooth table in which every input counts differently: outputs of a CLUT node.
cmsInt32Number UnevenSampler(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo)
{
    const int inputs = *static_cast<int*>(cargo);
    const int outputs = inputs == 4 ? 3 : 4;
    for (int o = 0; o < outputs; ++o)
    {
        double v = 0.1 * o;
        for (int c = 0; c < inputs; ++c)
            v += in[c] / 65535.0 * (0.15 + 0.1 * ((c + 2 * o) % 5)) * (1.0 + 0.2 * c * in[0] / 65535.0);
        out[o] = static_cast<cmsUInt16Number>(std::lround(std::clamp(v / 1.6, 0.0, 1.0) * 65535.0));
    }
    return 1;
}

cmsStage* PowerCurves(int n, double first)
{
    std::vector<cmsToneCurve*> curves(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c)
        curves[static_cast<size_t>(c)] = cmsBuildGamma(nullptr, first + 0.4 * c);
    cmsStage* s = cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(n), curves.data());
    for (cmsToneCurve* c : curves)
        cmsFreeToneCurve(c);
    return s;
}

// A version 4 CMYK printer profile ('mAB ' A2B0, 'mBA ' B2A0) whose device curves differ
// from channel to channel and whose A2B grid has another number of points per input.
bool WriteVersion4Printer(const std::string& path)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    bool ok = cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ()) != 0;
    int inputs = 4;
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    cmsPipelineInsertStage(a2b, cmsAT_END, PowerCurves(4, 0.6));
    const cmsUInt32Number grid[4] = {3, 5, 4, 2};
    cmsStage* clut = cmsStageAllocCLut16bitGranular(nullptr, grid, 4, 3, nullptr);
    cmsStageSampleCLut16bit(clut, UnevenSampler, &inputs, 0);
    cmsPipelineInsertStage(a2b, cmsAT_END, clut);
    cmsPipelineInsertStage(a2b, cmsAT_END, PowerCurves(3, 1.0));
    ok = ok && cmsWriteTag(h, cmsSigAToB0Tag, a2b) != 0;
    cmsPipelineFree(a2b);
    int pcs = 3;
    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
    cmsPipelineInsertStage(b2a, cmsAT_END, PowerCurves(3, 1.0));
    cmsStage* back = cmsStageAllocCLut16bit(nullptr, 5, 3, 4, nullptr);
    cmsStageSampleCLut16bit(back, UnevenSampler, &pcs, 0);
    cmsPipelineInsertStage(b2a, cmsAT_END, back);
    cmsPipelineInsertStage(b2a, cmsAT_END, PowerCurves(4, 0.7));
    ok = ok && cmsWriteTag(h, cmsSigBToA0Tag, b2a) != 0;
    cmsPipelineFree(b2a);
    ok = ok && cmsSaveProfileToFile(h, path.c_str()) != 0;
    cmsCloseProfile(h);
    return ok;
}

// The chain of a version 4 table on normalised values, interpolated by simplices over
// every axis (a rule that treats every input alike).
KvSmartPtr<KvTrafoList> Version4Chain(KvICCProfile& p, icTagSignature sig)
{
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    auto* tag = dynamic_cast<KvICC4LutTag*>(p.GetTag(sig, false));
    if (tag != nullptr) tag->AddTrafos(chain.Get(), KvHyperSquareWeights::kTriangle);
    return chain;
}
} // namespace

// Version 4 tables move with the order as version 2 tables do, and as stored: the
// reordered A2B table at x is the old one at the reordered x, curves, uneven grid and
// all; the reordered B2A table gives the old device values reordered. An order that
// copies a channel is refused naming the table, and the profile keeps its tables.
TEST(KvFilterICCProfile, ChannelOrderMovesVersionFourTables)
{
    icctest::TempDir dir;
    const std::string path = dir.File("v4printer.icc");
    ASSERT_TRUE(WriteVersion4Printer(path));
    KvSmartPtr<KvICCProfile> given(new KvICCProfile(), true);
    given->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
    ASSERT_NE(dynamic_cast<KvICC4LutTag*>(given->GetTag('A2B0', false)), nullptr);
    ASSERT_NE(dynamic_cast<KvICC4LutTag*>(given->GetTag('B2A0', false)), nullptr);
    const auto a2bBytes = TagBytes(*given, 'A2B0'), b2aBytes = TagBytes(*given, 'B2A0');

    const std::vector<std::pair<int, int>> orders[] = {
        {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, {{0, 3}, {3, 0}}, {{1, 2}, {2, 1}}};
    for (const auto& connect : orders)
    {
        KvChannelOrderTrafo order;
        for (const auto& [index, channel] : connect)
            order.Connect(index, channel);
        KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
        *p = *given;
        KvApplyChannelOrderToProfile(p.Get(), &order);
        EXPECT_FALSE(order.IsGatherMode());
        KvSmartPtr<KvTrafoList> a2bBefore = Version4Chain(*given, 'A2B0');
        KvSmartPtr<KvTrafoList> a2bAfter = Version4Chain(*p, 'A2B0');
        KvSmartPtr<KvTrafoList> b2aBefore = Version4Chain(*given, 'B2A0');
        KvSmartPtr<KvTrafoList> b2aAfter = Version4Chain(*p, 'B2A0');
        double worst = 0.0;
        for (int k = 0; k < 5 * 5 * 5 * 5; ++k)
        {
            // Nodes and points between them on every input.
            KvVector x(4, 'nm04', (k % 5) / 4.0, (k / 5 % 5) * 0.23, (k / 25 % 5) * 0.17 + 0.1,
                       (k / 125) / 4.0);
            KvVector moved = order.Transform(x);
            const KvVector want = a2bBefore->Transform(moved), got = a2bAfter->Transform(x);
            for (int i = 0; i < 3; ++i)
                worst = std::max(worst, std::fabs(got[i] - want[i]));
        }
        for (int k = 0; k < 6 * 6 * 6; ++k)
        {
            KvVector lab(3, 'nm03', (k % 6) / 5.0, (k / 6 % 6) * 0.19, (k / 36) * 0.17 + 0.05);
            order.ToggleMode();
            const KvVector want = order.Transform(b2aBefore->Transform(lab));
            order.ToggleMode();
            const KvVector got = b2aAfter->Transform(lab);
            for (int i = 0; i < 4; ++i)
                worst = std::max(worst, std::fabs(got[i] - want[i]));
        }
        EXPECT_LT(worst, 1e-9) << connect.size() << " connections";
    }
    EXPECT_EQ(TagBytes(*given, 'A2B0'), a2bBytes);
    EXPECT_EQ(TagBytes(*given, 'B2A0'), b2aBytes);

    // Magenta copied onto cyan on the way out drops cyan: no table of inks follows it.
    KvChannelOrderTrafo copy;
    copy.Connect(0, 1);
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    *p = *given;
    try
    {
        KvApplyChannelOrderToProfile(p.Get(), &copy);
        ADD_FAILURE() << "an order that copies a channel was taken";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 3u);
        EXPECT_NE(std::string(e.what()).find("device channels of 'B2A0': the order does not "
                                             "name each channel once"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(TagBytes(*p, 'A2B0'), a2bBytes);
    EXPECT_EQ(TagBytes(*p, 'B2A0'), b2aBytes);
}

namespace
{
// Every tag's signature and bytes, in the order of the tag list.
std::vector<std::pair<unsigned long, std::vector<unsigned char>>> AllTagBytes(KvICCProfile& p)
{
    std::vector<std::pair<unsigned long, std::vector<unsigned char>>> all;
    for (int i = 0; i < p.GetTagCount(); ++i)
    {
        const icTagSignature sig = p.GetIndexedTag(i)->GetSignature();
        all.emplace_back(sig, TagBytes(p, sig));
    }
    return all;
}
} // namespace

// A copy of a profile shares its tags; every operation that changes tables works on the
// copy's own tags and leaves the profile it was copied from as it was. Making a tag the
// copy's own keeps its place in the tag list (the black-point search puts a table it
// starts again from at the end of the list, copy or not).
TEST(KvFilterICCProfile, ACopyIsFilteredAloneAndKeepsItsTagOrder)
{
    struct Case
    {
        const char* name;
        std::function<void(KvICCProfile*)> change;
        bool sameOrder = true;
    };
    const Case cases[] = {
        {"channel order",
         [](KvICCProfile* p)
         {
             KvChannelOrderTrafo swap;
             swap.Connect(0, 1);
             swap.Connect(1, 0);
             KvApplyChannelOrderToProfile(p, &swap);
         }},
        {"ink limit", [](KvICCProfile* p) { KvLimitTACLUT(p, 'B2A0', 250.0, nullptr); }},
        {"smoothing", [](KvICCProfile* p) { KvSmoothLUT(p, 'A2B1', nullptr); }},
        {"black point", [](KvICCProfile* p) { KvCorrectForBlackPointAdobe(p, 0); }, false},
        {"input and output curves",
         [](KvICCProfile* p)
         {
             KvFilterICCProfile filter;
             filter.SetProfile(p, false);
             filter.SetTrafo(new AddTrafo(5.0), true);
             filter.FilterLutCurves('B2A1', true);
             filter.FilterLutCurves('B2A1', false);
         }},
        {"grid", [](KvICCProfile* p)
         {
             KvFilterICCProfile filter;
             filter.SetProfile(p, false);
             filter.SetTrafo(new AddTrafo(5.0), true);
             filter.FilterLutLut('B2A2', true, nullptr);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KvSmartPtr<KvICCProfile> original = NewPrinter('CMYK', 5, true);
        // A node out of line, for the smoothing to pull back.
        KvICCLutTag* rough = Lut(*original, 'A2B1');
        KvVector node = rough->GetLutVector(200);
        node[0] = 1.0 - node[0];
        rough->SetLutVector(200, node);
        const auto before = AllTagBytes(*original);
        KvSmartPtr<KvICCProfile> copy(new KvICCProfile(*original), true);
        KvICCProfile assigned;
        assigned = *original;
        for (KvICCProfile* p : {copy.Get(), &assigned})
        {
            c.change(p);
            const auto after = AllTagBytes(*p);
            EXPECT_NE(after, before);
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; c.sameOrder && i < after.size(); ++i)
                EXPECT_EQ(after[i].first, before[i].first) << i;
        }
        EXPECT_TRUE(AllTagBytes(*original) == before);
    }
}

} // namespace file_KvFilterICCProfileTest
