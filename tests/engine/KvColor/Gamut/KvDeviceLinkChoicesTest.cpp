// The choices a device link makes from its channel counts, quality and options: the grid
// of its baked tables, the ink limit of the model it inverts, the reduced ink set of a
// multi-colour destination, the linearization cache, the smoothing pass per quality and
// per source. Small analytic devices keep each build within a few seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvTools/KvProgress.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvDeviceLinkChoicesTest
{

namespace
{
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLab = KvSig("Lab ");
const unsigned long k4CLR = KvSig("4CLR");
const unsigned long k5CLR = KvSig("5CLR");
const unsigned long k6CLR = KvSig("6CLR");

using E = KvColorException;

KvVector CMYK(double c, double m, double y, double k)
{
    return KvVector(4, kCMYK, c, m, y, k);
}

// CMYK and one or two extra inks: an orange that prints as half magenta and half yellow,
// a green that prints as half cyan and half yellow, on an analytic CMYK printer.
class ExtraInkModel : public KvTrafo
{
public:
    explicit ExtraInkModel(int channels, double gain = 1.6) : fChannels(channels), fPrinter(gain) {}
    int GetSrcDim() const override { return fChannels; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return fChannels == 5 ? k5CLR : k6CLR; }
    unsigned long GetDstType(unsigned long) const override { return kLab; }
    KvVector Transform(const KvVector& x) override
    {
        const double orange = x[4], green = fChannels > 5 ? x[5] : 0.0;
        return fPrinter.Transform(
            CMYK(x[0] + 0.5 * green, x[1] + 0.5 * orange, x[2] + 0.5 * (orange + green), x[3]));
    }

private:
    int fChannels;
    AnalyticCMYKModel fPrinter;
};

// The analytic CMYK printer under a four-ink type that is not CMYK.
class FourInkModel : public AnalyticCMYKModel
{
public:
    using AnalyticCMYKModel::AnalyticCMYKModel;
    unsigned long GetSrcType() const override { return k4CLR; }
};

// Lab to six inks, for the links that need the destination's own PCS-to-device side.
class LabToSix : public KvTrafo
{
public:
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 6; }
    unsigned long GetSrcType() const override { return kLab; }
    unsigned long GetDstType(unsigned long) const override { return k6CLR; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector r(6, k6CLR);
        r[3] = 100.0 - x[0];
        return r;
    }
};

KvTrafo* NewModel(unsigned long type, double gain)
{
    if (type == kCMYK) return new AnalyticCMYKModel(gain);
    if (type == kRGB) return new AnalyticRGBModel();
    if (type == k4CLR) return new FourInkModel(gain);
    return new ExtraInkModel(KvColorType::GetDim(type), gain);
}

// A link from the source type to the destination type between analytic devices.
void SetupLink(KvDeviceLinkTrafo& link, unsigned long srcType, unsigned long dstType, int quality,
               int mode = kProfileLinkKeepSeparation)
{
    link.SetLinkMode(mode);
    link.SetRendering(1, 0, 0.0);
    link.SetSrc2PCSTrafo(NewModel(srcType, 2.0), true);
    link.SetDstProfile(nullptr, NewModel(dstType, 1.6), true);
    link.SetInkLimit(CMYK(100, 100, 100, 100), 400.0, 1);
    link.SetOptions(quality, 0);
}

// The first baked table in list, looking into nested lists; null without one.
KvLinkGenericTrafo* FirstTable(KvTrafo* trafo)
{
    if (trafo == nullptr) return nullptr;
    if (auto* table = dynamic_cast<KvLinkGenericTrafo*>(trafo)) return table;
    if (auto* list = dynamic_cast<KvTrafoList*>(trafo))
        for (int i = 0; i < list->Size(); ++i)
            if (KvLinkGenericTrafo* table = FirstTable(list->GetTrafo(i))) return table;
    return nullptr;
}

// The destination model that the link's inverse inverts.
KvTrafoList* InvertedModel(const KvDeviceLinkTrafo& link)
{
    auto* inverse = dynamic_cast<KvRefTrafo*>(link.GetInverse());
    return inverse == nullptr ? nullptr : dynamic_cast<KvTrafoList*>(inverse->GetRefTrafo());
}

template <class T> T* FindIn(KvTrafoList* list)
{
    for (int i = 0; list != nullptr && i < list->Size(); ++i)
        if (auto* t = dynamic_cast<T*>(list->GetTrafo(i))) return t;
    return nullptr;
}
} // namespace

// Links of at most four channels on both sides bake on the large grid (17 points for four
// channels), any side of five or more channels on the default grid (11 points for four
// channels, 7 for five). A five-channel source is not baked at all.
TEST(KvDeviceLinkChoices, GridOfTheBakedTables)
{
    const struct
    {
        unsigned long src, dst;
        int pcsGrid, modelGrid; // grid points per channel; 0: not baked
    } cases[] = {
        {kCMYK, kCMYK, 17, 17},
        {k5CLR, kCMYK, 0, 11},
        {kCMYK, k5CLR, 11, 7},
    };
    for (const auto& c : cases)
    {
        KvDeviceLinkTrafo link;
        SetupLink(link, c.src, c.dst, 0);
        link.RebuildTrafo(nullptr);
        const int dims = KvColorType::GetDim(c.src) * 10 + KvColorType::GetDim(c.dst);
        KvLinkGenericTrafo* model = FirstTable(InvertedModel(link));
        ASSERT_NE(model, nullptr) << dims;
        EXPECT_EQ(model->GetLinkGridPoints(), c.modelGrid) << dims;
        // The chain holds the PCS path, baked or not, ahead of the inverse.
        KvLinkGenericTrafo* pcs = FirstTable(link.GetChain());
        if (c.pcsGrid == 0)
            EXPECT_EQ(pcs, nullptr) << dims;
        else
        {
            ASSERT_NE(pcs, nullptr) << dims;
            EXPECT_EQ(pcs->GetLinkGridPoints(), c.pcsGrid) << dims;
        }
        EXPECT_EQ(link.GetBakedTables(), c.pcsGrid == 0 ? 1 : 2) << dims;
    }
}

// The model the inverse searches is limited like the destination: its black per channel
// (85/75/75/65), its total of 300 and the shaping of dark colours that the option word
// asks for (bit 1: prefer black within the total, ink-limit options 5, else 3).
TEST(KvDeviceLinkChoices, InkLimitOfTheInvertedModel)
{
    const struct
    {
        long optionWord;
        long inkLimitOptions;
    } cases[] = {{0, 3}, {1, 3}, {2, 5}, {3, 5}};
    for (const auto& c : cases)
    {
        KvDeviceLinkTrafo link;
        SetupLink(link, kCMYK, kCMYK, -1);
        link.SetInkLimit(CMYK(85, 75, 75, 65), 300.0, 1);
        link.SetOptions(-1, c.optionWord);
        link.RebuildTrafo(nullptr);
        KvInkLimitTrafo* limit = FindIn<KvInkLimitTrafo>(InvertedModel(link));
        ASSERT_NE(limit, nullptr) << c.optionWord;
        EXPECT_EQ(limit->GetOptions(), c.inkLimitOptions) << c.optionWord;
        EXPECT_EQ(limit->GetBlack(), CMYK(85, 75, 75, 65)) << c.optionWord;
        EXPECT_DOUBLE_EQ(limit->GetTotalInk(), 300.0) << c.optionWord;
        EXPECT_EQ(limit->GetInkLimits().GetType(), kCMYK) << c.optionWord;
    }
}

// A destination of four or more inks other than CMYK with a generation of method 2 or more
// is inverted in the reduced ink set (CMYK here): its linearizations are those of CMYK, the
// link still ends in its own inks. Method 1, link modes 0 and 5 and a CMYK destination keep
// the full set.
TEST(KvDeviceLinkChoices, MultiColourDestinationIsReduced)
{
    const struct
    {
        int mode;
        int method; // 0: no generation
        unsigned long dst;
        unsigned long linearized;
    } cases[] = {
        {kProfileLinkKeepSeparation, 2, k6CLR, kCMYK},
        {kProfileLinkKeepSeparation, 1, k6CLR, k6CLR},
        {kProfileLinkKeepSeparation, 0, k6CLR, k6CLR},
        {kProfileLinkPCS, 2, k6CLR, k6CLR},
        {kProfileLinkDstTables, 2, k6CLR, k6CLR},
        {kProfileLinkKeepSeparation, 2, kCMYK, kCMYK},
        {kProfileLinkKeepSeparation, 2, k4CLR, kCMYK},
        {kProfileLinkKeepSeparation, 1, k4CLR, k4CLR},
    };
    for (const auto& c : cases)
    {
        KvDeviceLinkTrafo link;
        SetupLink(link, kCMYK, c.dst, -1, c.mode);
        if (c.dst == k6CLR) link.SetPCS2DstTrafo(new LabToSix(), true);
        if (c.method > 0) link.SetMultiColorGeneration(new KvMultiColorGeneration(c.method), true);
        link.RebuildTrafo(nullptr);
        ASSERT_NE(link.GetDstLinearization(), nullptr) << c.mode << " " << c.method;
        EXPECT_EQ(link.GetDstLinearization()->GetSrcType(), c.linearized)
            << c.mode << " " << c.method;
        EXPECT_EQ(link.GetDstType(kCMYK), c.dst) << c.mode << " " << c.method;
    }
}

// A six-ink destination reduced to CMYK and given no ink black: the black point is searched
// in the reduced ink set, on the model that takes it (the device's own model takes six
// inks and refused the four of that black). Without the reduction it is searched on the
// six inks. The black points are regression values of the search.
TEST(KvDeviceLinkChoices, BlackOfAReducedDestinationIsSearchedInTheReducedSet)
{
    const struct
    {
        int method;
        double cmyk[4];
    } cases[] = {{0, {96.835645, 94.839450, 95.089764, 100.0}},
                 {2, {96.834519, 94.835103, 95.095238, 100.0}}};
    for (const auto& c : cases)
    {
        const int method = c.method;
        KvDeviceLinkTrafo link;
        SetupLink(link, kCMYK, k6CLR, -1);
        link.SetPCS2DstTrafo(new LabToSix(), true);
        link.SetInkLimit(KvVector(3, kLab, 10, 0, 0), 0.0, 1);
        if (method > 0) link.SetMultiColorGeneration(new KvMultiColorGeneration(method), true);
        link.RebuildTrafo(nullptr);
        const KvVector black = link.GetDstDeviceBlack();
        EXPECT_EQ(black.GetType(), method > 0 ? kCMYK : k6CLR);
        EXPECT_NEAR(link.GetTotalInk(), black.Sum(), 1e-9);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(black[i], c.cmyk[i], 1e-4) << method << " channel " << i;
    }
}

// The linearizations are kept from one build to the next while both types stay; a
// generation set afterwards changes the destination type and so brings new ones.
TEST(KvDeviceLinkChoices, LinearizationsSurviveRebuilds)
{
    KvDeviceLinkTrafo link;
    SetupLink(link, kCMYK, k6CLR, -1);
    link.RebuildTrafo(nullptr);
    KvColorLinearization* src = link.GetSrcLinearization();
    KvColorLinearization* dst = link.GetDstLinearization();
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->GetSrcType(), k6CLR);
    link.RebuildTrafo(nullptr);
    EXPECT_EQ(link.GetSrcLinearization(), src);
    EXPECT_EQ(link.GetDstLinearization(), dst);
    link.SetMultiColorGeneration(new KvMultiColorGeneration(kMultiColorStandard), true);
    link.RebuildTrafo(nullptr);
    ASSERT_NE(link.GetDstLinearization(), nullptr);
    EXPECT_EQ(link.GetDstLinearization()->GetSrcType(), kCMYK);
    EXPECT_EQ(link.GetSrcLinearization()->GetSrcType(), kCMYK);
}

// Toward five or more inks "FullRGB" becomes "MaxRGB" in the first exception stage; toward
// CMYK it stays.
TEST(KvDeviceLinkChoices, FullRGBBecomesMaxRGBForMoreThanFourInks)
{
    for (unsigned long dst : {kCMYK, k5CLR})
    {
        KvDeviceLinkTrafo link;
        SetupLink(link, kCMYK, dst, -1);
        link.SetExceptions(E::kFullRGB, 0, 0.01, 100.0, KvString());
        link.RebuildTrafo(nullptr);
        KvTrafoList* chain = link.GetChain();
        ASSERT_NE(chain, nullptr);
        KvColorException* stageA = nullptr;
        for (int i = 0; i < chain->Size(); ++i)
            if (auto* e = dynamic_cast<KvColorException*>(chain->GetTrafo(i))) stageA = e;
        ASSERT_NE(stageA, nullptr) << KvColorType::GetDim(dst);
        const long want = dst == kCMYK ? E::kFullRGB : E::kMaxRGB;
        const long other = dst == kCMYK ? E::kMaxRGB : E::kFullRGB;
        EXPECT_NE(stageA->GetExceptions() & want, 0) << KvColorType::GetDim(dst);
        EXPECT_EQ(stageA->GetExceptions() & other, 0) << KvColorType::GetDim(dst);
    }
}

namespace
{
// Every fraction reported, in order; the first one above stop ends the build (as a user
// who cancels), so that the expensive smoothing passes show how they start.
class ProgressLog : public KvProgress
{
public:
    explicit ProgressLog(double stopAbove = 2.0) : fStop(stopAbove) {}
    void DoProgress(double fraction) override
    {
        fractions.push_back(fraction);
        if (fraction > fStop + 1e-12) throw KvError(56, "stopped", __FILE__, __LINE__);
    }
    bool Reported(double fraction) const
    {
        for (double f : fractions)
            if (std::fabs(f - fraction) < 1e-9) return true;
        return false;
    }
    std::vector<double> fractions;

private:
    double fStop;
};
} // namespace

// Quality above 0 smooths an RGB source. The two baked tables then report up to 0.05 and
// 0.1 and the smoothing takes 0.1..1: 0.2 of it for sampling its start model on 5 points
// per channel, the rest for refining the nodes of every level up to the grid of the
// quality, one report every 10 nodes. The grid is the default one for quality 1 (17
// points for three channels), the small one for quality 2 (9) and the mini one above (5),
// so the first refining report, 0.1 + 0.9 (0.2 + 0.8 x 10 / nodes), gives the nodes:
// 5^3 + 9^3 + 17^3 = 5767, 5^3 + 9^3 = 854 and 5^3 = 125.
TEST(KvDeviceLinkChoices, SmoothingLevelPerQuality)
{
    const struct
    {
        int quality;
        double nodes;
    } cases[] = {{1, 5767.0}, {2, 854.0}, {3, 125.0}};
    const double sampled = 0.1 + 0.9 * 0.2;
    // On one thread the refinement reports every 10 nodes (on more, per slice of the
    // cores' work): the first report gives the node count of the levels.
    PinnedThreads threads(1);
    for (const auto& c : cases)
    {
        KvDeviceLinkTrafo link;
        SetupLink(link, kRGB, kCMYK, c.quality);
        ProgressLog progress(sampled);
        EXPECT_EQ(ErrorOf([&] { link.RebuildTrafo(&progress); }), 56u) << c.quality;
        EXPECT_TRUE(progress.Reported(0.05)) << c.quality;
        EXPECT_TRUE(progress.Reported(0.1)) << c.quality;
        EXPECT_FALSE(progress.Reported(0.5)) << c.quality;
        EXPECT_NEAR(progress.fractions.back(), sampled + 0.9 * 0.8 * 10.0 / c.nodes, 1e-9)
            << c.quality;
    }
    // On four threads the refinement reports from the calling thread, never going back,
    // and a cancel in it ends the build with 56.
    threads.Set(4);
    KvDeviceLinkTrafo link;
    SetupLink(link, kRGB, kCMYK, 3);
    ProgressLog progress(sampled);
    EXPECT_EQ(ErrorOf([&] { link.RebuildTrafo(&progress); }), 56u);
    for (size_t i = 1; i < progress.fractions.size(); ++i)
        EXPECT_GE(progress.fractions[i], progress.fractions[i - 1]) << i;
    EXPECT_GT(progress.fractions.back(), sampled);
    EXPECT_LE(progress.fractions.back(), 1.0);
}

// Without smoothing the two tables take the whole progress (0..0.5 and 1); a source of five
// channels has only the model table and no smoothing; one of six channels is smoothed
// through a fit of the link on test colours, sampled in the progress range 0.1..0.75.
TEST(KvDeviceLinkChoices, SmoothingPathPerSource)
{
    {
        KvDeviceLinkTrafo link;
        SetupLink(link, kCMYK, kCMYK, 0);
        ProgressLog progress;
        link.RebuildTrafo(&progress);
        EXPECT_EQ(link.GetSmoothLevel(), KvDeviceLinkTrafo::kNoSmoothing);
        // The first table runs from 0 to 0.5, where the second starts: 0.5 is the end of
        // the one and the start of the other (reported at least twice), and each reports
        // between its ends.
        const std::vector<double>& f = progress.fractions;
        ASSERT_GE(f.size(), 6u);
        EXPECT_DOUBLE_EQ(f.front(), 0.0);
        EXPECT_DOUBLE_EQ(f.back(), 1.0);
        size_t half = 0;
        while (half < f.size() && std::fabs(f[half] - 0.5) > 1e-12)
            ++half;
        size_t after = half;
        while (after < f.size() && std::fabs(f[after] - 0.5) <= 1e-12)
            ++after;
        ASSERT_LT(after, f.size());
        EXPECT_GE(half, 2u); // 0, a report inside the first table, its end
        EXPECT_GE(after - half, 2u);
        EXPECT_GT(f[half - 1], 0.0);
        EXPECT_LT(f[half - 1], 0.5);
        EXPECT_GT(f[after], 0.5);
        EXPECT_LT(f[after], 1.0);
        for (size_t i = 1; i < f.size(); ++i)
            EXPECT_GE(f[i], f[i - 1]) << i;
    }
    {
        KvDeviceLinkTrafo link;
        SetupLink(link, k5CLR, kCMYK, 1);
        ProgressLog progress;
        link.RebuildTrafo(&progress);
        EXPECT_EQ(link.GetSmoothLevel(), KvDeviceLinkTrafo::kNoSmoothing);
        EXPECT_EQ(link.GetBakedTables(), 1);
        EXPECT_DOUBLE_EQ(progress.fractions.back(), 1.0);
    }
    {
        KvDeviceLinkTrafo link;
        SetupLink(link, k6CLR, kCMYK, 1);
        ProgressLog progress(0.1);
        EXPECT_EQ(ErrorOf([&] { link.RebuildTrafo(&progress); }), 56u);
        EXPECT_TRUE(progress.Reported(0.1));
        EXPECT_LT(progress.fractions.back(), 0.75 - 1e-9);
    }
}


// Prefer-black and optimise-CMY links put the black curve of the two devices (source black
// through the destination's black linearization) onto their reference colour: a black of
// 50 in the source becomes the destination's black of the same tone, 54.08 between these
// models, with next to no C, M and Y. Without it the search keeps K 50 and adds about 5 %
// of each.
TEST(KvDeviceLinkChoices, BlackCurveOnTheReference)
{
    for (int mode : {kProfileLinkPreferBlack, kProfileLinkOptimizeCMY})
    {
        KvDeviceLinkTrafo link;
        SetupLink(link, kCMYK, kCMYK, -1, mode);
        link.RebuildTrafo(nullptr);
        ASSERT_NE(link.GetBlackCurve(), nullptr) << mode;
        const KvVector out = link.Transform(CMYK(0, 0, 0, 50));
        EXPECT_NEAR(out[3], 54.0795, 1e-3) << mode;
        for (int i = 0; i < 3; ++i)
            EXPECT_LT(out[i], 0.5) << mode << " channel " << i;
    }
}

// A source of five or more inks gives only its CMYK part to the search: a 5CLR source's
// fifth ink reaches the destination only through the PCS colour. Without the cut the
// reference colour keeps the orange as if it were C, M, Y and K more
// (22.4/62.8/43.3/42.8).
TEST(KvDeviceLinkChoices, FiveInkSourceSearchesFromItsCMYKPart)
{
    KvDeviceLinkTrafo link;
    SetupLink(link, k5CLR, kCMYK, -1);
    link.RebuildTrafo(nullptr);
    KvVector in(5, k5CLR);
    const double inks[5] = {20, 30, 10, 40, 60};
    for (int i = 0; i < 5; ++i)
        in[i] = inks[i];
    const KvVector out = link.Transform(in);
    const double want[4] = {10.4373, 57.7898, 34.3570, 52.1863};
    ASSERT_EQ(out.GetDim(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[i], want[i], 1e-3) << "channel " << i;
}

} // namespace file_KvDeviceLinkChoicesTest
