#include "KvColor/Separation/KvAutoSeparation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCProfileFixtures.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvAutoSeparationTest
{

namespace
{
KvVector Five(double c, double m, double y, double k, double e)
{
    KvVector v(5);
    const double values[5] = {c, m, y, k, e};
    for (int i = 0; i < 5; ++i)
        v[i] = values[i];
    return v;
}

const unsigned long kLab = KvSig("Lab ");
const unsigned long kCMYK = KvSig("CMYK");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kXYZ = KvSig("XYZ ");

KvVector CMYK(double c, double m, double y, double k)
{
    return KvVector(4, kCMYK, c, m, y, k);
}

double Chroma(const KvVector& lab)
{
    return std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
}

KvVector LabOf(KvTrafo& model, const KvVector& device)
{
    return KvColorConversion(kLab, model.Transform(device));
}

void ExpectVector(const KvVector& expected, const KvVector& actual, double tol)
{
    ASSERT_EQ(expected.GetDim(), actual.GetDim());
    for (int i = 0; i < expected.GetDim(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tol) << i;
}

// The searches replaced by fixed rules, so that the TAC arithmetic of CalcBlackPoint
// shows on its own: the CMY optimisation lowers the sum by a set amount, balancing
// changes nothing.
class FixedSearches : public KvAutoSeparation
{
public:
    KvVector OptimizeCMY(const KvVector& colour) override
    {
        KvVector r(colour);
        for (int i = 0; i < 3; ++i)
            r[i] -= fLowerBy / 3.0;
        return r;
    }
    KvVector BalanceCMY(const KvVector& colour, const KvVector&) override { return colour; }
    double fLowerBy = 0.0;
};

// Collects the lines written to the error channel while it lives.
class ErrorChannel
{
public:
    ErrorChannel() : fPrevious(KvError::GetTraceTextHook())
    {
        Lines().clear();
        KvError::SetTraceTextHook([](const char* text) { Lines() += std::string(text) + "\n"; });
    }
    ~ErrorChannel() { KvError::SetTraceTextHook(fPrevious); }
    static std::string& Lines()
    {
        static std::string lines;
        return lines;
    }

private:
    KvError::TraceTextHook fPrevious;
};

// The analytic printer, failing (error 2) for every black strictly between 5 and 70.
class FailingMidBlack : public AnalyticCMYKModel
{
public:
    KvVector Transform(const KvVector& x) override
    {
        if (x.GetDim() >= 4 && x[3] > 5.0 && x[3] < 70.0)
            throw KvError(2, nullptr, __FILE__, __LINE__);
        return AnalyticCMYKModel::Transform(x);
    }
};

// CMYK to XYZ: the white (90, 100, 80) darkened by the ink sum, linearly down to the
// given share at 400 percent (the four-ink black).
class LightBlackPrinter : public KvTrafo
{
public:
    explicit LightBlackPrinter(double blackShare) : fBlackShare(blackShare) {}
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return kCMYK; }
    unsigned long GetDstType(unsigned long) const override { return kXYZ; }
    KvVector Transform(const KvVector& x) override
    {
        const double f = 1.0 - (1.0 - fBlackShare) * x.Sum() / 400.0;
        return KvVector(3, kXYZ, 90.0 * f, 100.0 * f, 80.0 * f);
    }

private:
    double fBlackShare;
};

// The analytic printer with its channels in the order cyan, magenta, black, yellow:
// channel 3 is no black.
class BlackOnChannelTwo : public AnalyticCMYKModel
{
public:
    KvVector Transform(const KvVector& x) override
    {
        KvVector y(x);
        y[2] = x[3];
        y[3] = x[2];
        return AnalyticCMYKModel::Transform(y);
    }
};
} // namespace

// The white adaptation behind the model: w of the way from the device white to D50;
// the automatic choice (within 0.5 of -100) takes w = f^2 with f = (black Y - 1) 5 /
// white Y limited to 0..1, the black being the four-ink solid: a black of Y 10 under a
// white of Y 100 gives f 0.45 and w 0.2025, a black of Y 30 the full D50, one of Y 1
// the device's own white.
TEST(KvAutoSeparation, WhiteAdaptation)
{
    const KvVector paper = CMYK(0, 0, 0, 0);
    struct Case
    {
        double blackShare;
        double adaptation;
        double w;
    };
    const Case cases[] = {{0.1, 0.0, 0.0},       {0.1, 1.0, 1.0},      {0.1, 0.5, 0.5},
                          {0.1, -100.0, 0.2025}, {0.1, -99.6, 0.2025}, {0.1, -100.4, 0.2025},
                          {0.1, -99.4, -99.4},   {0.3, -100.0, 1.0},   {0.01, -100.0, 0.0}};
    for (const Case& c : cases)
    {
        LightBlackPrinter model(c.blackShare);
        KvAutoSeparation auto_(&model, false, c.adaptation);
        const KvVector white = KvColorConversion(kXYZ, auto_.GetChain().Transform(paper));
        const double target[3] = {90.0 + c.w * (96.42 - 90.0), 100.0, 80.0 + c.w * (82.49 - 80.0)};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(target[i], white[i], 1e-2) << c.blackShare << " " << c.adaptation;
    }
}

TEST(KvAutoSeparation, ModeNames)
{
    const char* names[] = {"Auto",     "Lock",    "BalanceCMY", "AutoCMY",
                           "EqualCMY", "Profile", "AdobeBPC",   "AutoProfile"};
    for (int mode = 0; mode <= 7; ++mode)
    {
        EXPECT_STREQ(names[mode], KvAutoSeparation::Mode2Name(mode).c_str());
        if (mode > 0) { EXPECT_EQ(mode, KvAutoSeparation::Name2Mode(names[mode], 0)) << mode; }
    }
    for (int outside : {-1, 8, 100})
        EXPECT_STREQ("Auto", KvAutoSeparation::Mode2Name(outside).c_str());

    struct Case
    {
        const char* text;
        int defaultMode;
        int expected;
    };
    const Case cases[] = {
        {"AutoProfile", 0, 7},
        {"AutoProfile", 3, 7},
        {"100 100 100 100", 3, 3},
        {"Auto", 4, 4},
        {"autoprofile", 2, 2},
        {"EQUALCMY", 1, 1},
        {"Profile AutoCMY", 0, 5},
        {"x BalanceCMY y", 0, 2},
        {"", 6, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, KvAutoSeparation::Name2Mode(c.text, c.defaultMode)) << c.text;
}

TEST(KvAutoSeparation, LockEqualCMYAndProfileModes)
{
    AnalyticCMYKModel model;
    KvAutoSeparation auto_(&model, false, -100.0);

    // Lock: only the TAC limit of the black point.
    KvVector black = CMYK(60, 40, 50, 90);
    double tac = 400.0;
    auto_.CalcBlackPoint(black, tac, kBlackPointLock, 0.0);
    ExpectVector(CMYK(60, 40, 50, 90), black, 1e-12);
    EXPECT_DOUBLE_EQ(400.0, tac);

    // EqualCMY: C, M and Y become their mean.
    black = CMYK(60, 40, 50, 90);
    tac = 400.0;
    auto_.CalcBlackPoint(black, tac, kBlackPointEqualCMY, 0.0);
    ExpectVector(CMYK(50, 50, 50, 90), black, 1e-12);
    EXPECT_DOUBLE_EQ(400.0, tac);

    // Fewer than four channels: only the TAC limit (below three whatever the mode); the
    // black point limit clears a fifth channel.
    struct Case
    {
        KvVector given;
        double tac;
        KvVector expected;
    };
    const Case cases[] = {
        {KvVector(3, KvSig("CMY "), 90.0, 80.0, 70.0), 400.0,
         KvVector(3, KvSig("CMY "), 90.0, 80.0, 70.0)},
        {KvVector(2, 0, 30.0, 60.0), 400.0, KvVector(2, 0, 30.0, 60.0)},
        {Five(60, 40, 50, 90, 30), 400.0, Five(50, 50, 50, 90, 0)},
    };
    for (const Case& c : cases)
    {
        KvVector b = c.given;
        double t = c.tac;
        auto_.CalcBlackPoint(b, t, kBlackPointEqualCMY, 0.0);
        ExpectVector(c.expected, b, 1e-12);
        b = c.given;
        t = c.tac;
        const unsigned long expected = c.given.GetDim() < 3 ? 0u : 3u;
        EXPECT_EQ(expected, ErrorOf([&] { auto_.CalcBlackPoint(b, t, kBlackPointProfile, 0.0); }));
    }

    // The profile modes need a profile.
    for (int mode : {kBlackPointProfile, kBlackPointBPC})
    {
        KvVector b = CMYK(60, 40, 50, 90);
        double t = 400.0;
        EXPECT_EQ(3u, ErrorOf([&] { auto_.CalcBlackPoint(b, t, mode, 0.0); })) << mode;
    }
}

TEST(KvAutoSeparation, TACFollowsTheOptimisedSum)
{
    struct Case
    {
        double tac;
        double lowerBy;
        double tacChange;
        double expectedTAC;
    };
    // Black (80, 70, 70, 90), sum 310, through AutoCMY.
    const Case cases[] = {
        {320.0, 30.0, 0.0, 300.0},    // lowered by 30, never below 300
        {360.0, 30.0, 0.0, 330.0},    // lowered by the same 30
        {320.0, 10.0, 0.0, 310.0},    // 320 - 10
        {300.0, 30.0, 0.0, 300.0},    // at 300 the rule does not apply
        {320.0, 0.0, 0.0, 320.0},     // nothing saved
        {320.0, 30.0, 10.0, 310.0},   // max(280, 300) + 10
        {320.0, 30.0, 150.0, 400.0},  // limited to 400
        {320.0, 30.0, -250.0, 100.0}, // limited to 100
    };
    for (const Case& c : cases)
    {
        AnalyticCMYKModel model;
        FixedSearches auto_;
        auto_.SetTrafo(&model, false, -100.0);
        auto_.fLowerBy = c.lowerBy;
        KvVector black = CMYK(80, 70, 70, 90);
        double tac = c.tac;
        auto_.CalcBlackPoint(black, tac, kBlackPointAutoCMY, c.tacChange);
        EXPECT_DOUBLE_EQ(c.expectedTAC, tac) << c.tac << " " << c.lowerBy << " " << c.tacChange;
        if (c.tacChange != 0.0)
        {
            // Rescaled to the new total with the black kept.
            EXPECT_NEAR(c.expectedTAC, black.Sum(), 1e-9);
            EXPECT_DOUBLE_EQ(90.0, black[3]);
            EXPECT_NEAR(black[0] - black[1], 10.0 * (c.expectedTAC - 90.0) / 190.0, 1e-9);
        }
    }
}

TEST(KvAutoSeparation, ProfileBlackPoints)
{
    KvAutoSeparation auto_;
    KvSmartPtr<KvICCProfile> rgb = iccfixtures::NewMatrixTRCProfile();
    struct Case
    {
        double value;
        double expectedTAC;
    };
    for (const Case& c : {Case{0.0, 300.0}, Case{51.0, 240.0}, Case{255.0, 0.0}})
    {
        KvVector black(3, kRGB, c.value, c.value, c.value);
        double tac = 0.0;
        auto_.ProfileToBlackPoint(*rgb, black, tac, kBlackPointAuto, 0.0);
        EXPECT_DOUBLE_EQ(c.expectedTAC, tac) << c.value;
        ExpectVector(KvVector(3, kRGB, c.value, c.value, c.value), black, 0.0);
    }
    // Lock: only the TAC limit, whatever the profile.
    KvVector black = CMYK(60, 40, 50, 90);
    double tac = 200.0;
    auto_.ProfileToBlackPoint(*rgb, black, tac, kBlackPointLock, 0.0);
    EXPECT_NEAR(200.0, black.Sum(), 1e-9);
    EXPECT_DOUBLE_EQ(200.0, tac);
}

// Modes 5 and 6 take the black and the TAC from the profile: its device black (intent
// 0) or the device values of its black point for black point compensation (intent 1),
// with the device black's TAC, limited as a black point.
TEST(KvAutoSeparation, ProfileModesTakeTheProfilesBlack)
{
    KvSmartPtr<KvICCProfile> cmyk = iccfixtures::NewTaggedCMYKProfile({0, 1, 2}, 5);
    KvAutoSeparation auto_;

    double profileTAC = 0.0;
    KvVector expected = cmyk->CalcDCSBlackPoint(0, &profileTAC);
    double expectedTAC = profileTAC;
    KvColorSeparationBase::AdjustBlackPoint(expected, expectedTAC, false);
    KvVector black = CMYK(10, 10, 10, 10);
    double tac = 123.0;
    auto_.ProfileToBlackPoint(*cmyk, black, tac, kBlackPointProfile, 0.0);
    ExpectVector(expected, black, 1e-12);
    EXPECT_DOUBLE_EQ(expectedTAC, tac);

    KvVector bpc;
    cmyk->CalcDstBlackPointBPC(1, &bpc, true);
    expectedTAC = profileTAC;
    KvColorSeparationBase::AdjustBlackPoint(bpc, expectedTAC, false);
    ASSERT_GT(bpc.DistanceMax(expected), 0.01); // the two modes are told apart
    black = CMYK(10, 10, 10, 10);
    tac = 123.0;
    auto_.ProfileToBlackPoint(*cmyk, black, tac, kBlackPointBPC, 0.0);
    ExpectVector(bpc, black, 1e-12);
    EXPECT_DOUBLE_EQ(expectedTAC, tac);
}

// A failed search is written to the error channel and the caller can tell; the black
// it gave comes back limited to the TAC.
TEST(KvAutoSeparation, FailedSearchIsReported)
{
    AnalyticCMYKModel model;
    KvAutoSeparation auto_(&model, false, -100.0);
    ErrorChannel channel;
    KvVector black = CMYK(60, 40, 50, 90);
    double tac = 200.0;
    KvError error;
    EXPECT_FALSE(auto_.CalcBlackPointChecked(black, tac, kBlackPointProfile, 0.0, &error));
    EXPECT_EQ(3u, error.GetErr());
    EXPECT_NE(std::string::npos, ErrorChannel::Lines().find("Black point search failed"));
    EXPECT_NEAR(200.0, black.Sum(), 1e-9);
    EXPECT_DOUBLE_EQ(200.0, tac);

    black = CMYK(60, 40, 50, 90);
    tac = 400.0;
    EXPECT_TRUE(auto_.CalcBlackPointChecked(black, tac, kBlackPointEqualCMY, 0.0, nullptr));
    ExpectVector(CMYK(50, 50, 50, 90), black, 1e-12);
}

// When the heavy-black fit fails the search falls back to the CMY under black 75 and
// says so on the error channel; the fallback count tells the caller.
TEST(KvAutoSeparation, HeavyBlackFitFallsBack)
{
    FailingMidBlack model;
    KvAutoSeparation auto_(&model, false, 0.0);
    ErrorChannel channel;
    const KvVector result = auto_.DoBalanceCMY(CMYK(80, 70, 70, 90), KvVector());
    EXPECT_EQ(1, auto_.GetFitFallbacks());
    EXPECT_NE(std::string::npos, ErrorChannel::Lines().find("Heavy-black fit"));
    ASSERT_EQ(4, result.GetDim());
    EXPECT_DOUBLE_EQ(90.0, result[3]);
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(result[i], 0.0);
}

// On the analytic printer the searches find a darker, more neutral black within the
// given coverage.
TEST(KvAutoSeparation, SearchesOnTheAnalyticPrinter)
{
    AnalyticCMYKModel model;
    KvAutoSeparation auto_(&model, false, -100.0);

    const KvVector start = CMYK(100, 60, 80, 90);
    const KvVector balanced = auto_.BalanceCMY(start, KvVector());
    EXPECT_LT(Chroma(LabOf(model, balanced)), Chroma(LabOf(model, start)));
    EXPECT_LE(balanced.Sum(), start.Sum() + 1e-6);

    // ReduceCMY never gives more CMY than it got.
    for (const KvVector& c : {CMYK(100, 100, 100, 100), CMYK(40, 30, 30, 100), CMYK(0, 0, 0, 100)})
        EXPECT_LE(auto_.ReduceCMY(c).Sum(0, 2), c.Sum(0, 2) + 1e-9);

    // ReduceBlack keeps the black unless the search lowers it by more than 2.
    const KvVector onlyBlack = auto_.ReduceBlack(CMYK(0, 0, 0, 100));
    EXPECT_DOUBLE_EQ(100.0, onlyBlack[3]);

    // From the four-ink solid at a TAC of 320: the searching modes find a neutral black
    // at the full coverage, equal CMY stays a little coloured.
    struct Case
    {
        int mode;
        double maxChroma;
    };
    const Case cases[] = {{kBlackPointAuto, 0.5},
                          {kBlackPointBalanceCMY, 0.5},
                          {kBlackPointAutoCMY, 0.5},
                          {kBlackPointAutoProfile, 0.5},
                          {kBlackPointEqualCMY, 3.0}};
    auto_.SetMinTAC(300.0);
    for (const Case& c : cases)
    {
        KvVector black = CMYK(100, 100, 100, 100);
        double tac = 320.0;
        auto_.CalcBlackPoint(black, tac, c.mode, 0.0);
        EXPECT_DOUBLE_EQ(320.0, tac) << c.mode;
        EXPECT_NEAR(320.0, black.Sum(), 1e-6) << c.mode;
        const KvVector lab = LabOf(model, black);
        EXPECT_LT(lab[0], 6.0) << c.mode;
        EXPECT_LT(Chroma(lab), c.maxChroma) << c.mode;
    }
    EXPECT_EQ(0, auto_.GetFitFallbacks());
}

// The heavy-black balance (black above 75: CMY sampled over black 0 to 100, each sample
// searched from its neighbours' answers, then fitted) finds a neutral colour within 0.02 %
// of the answer of samples searched with the full first step of 10, and gives the same
// bits on any number of threads.
TEST(KvAutoSeparation, HeavyBlackBalanceIsNeutralAndTheSameOnAnyThreadCount)
{
    AnalyticCMYKModel model;
    KvAutoSeparation auto_(&model, false, -100.0);
    auto_.SetMinTAC(300.0);
    struct Case
    {
        KvVector start, expected;
    };
    const Case cases[] = {{CMYK(100, 100, 100, 100), CMYK(100, 100, 100, 100)},
                          {CMYK(100, 60, 80, 90), CMYK(82.541, 76.903, 80.556, 90)},
                          {CMYK(70, 90, 60, 80), CMYK(76.173, 69.537, 74.290, 80)}};
    const int saved = KvGetParallelThreads();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start[1]);
        KvSetParallelThreads(1);
        const KvVector once = auto_.DoBalanceCMY(c.start, KvVector());
        ExpectVector(c.expected, once, 0.02);
        EXPECT_LT(Chroma(LabOf(model, once)), 0.25);
        for (int threads : {2, 3, 6})
        {
            KvSetParallelThreads(threads);
            const KvVector again = auto_.DoBalanceCMY(c.start, KvVector());
            ASSERT_EQ(once.GetDim(), again.GetDim());
            for (int i = 0; i < once.GetDim(); ++i)
                EXPECT_EQ(once[i], again[i]) << threads << " threads, channel " << i;
        }
    }
    KvSetParallelThreads(saved);
    EXPECT_EQ(0, auto_.GetFitFallbacks());
}

namespace
{
// The analytic printer declared safe on several threads (its Transform writes nothing):
// the searches of the black point then measure their corners on the cores.
class ParallelCMYKModel : public AnalyticCMYKModel
{
public:
    bool IsThreadSafe() const override { return true; }
};
} // namespace

// The black point searches give the same bits with their corners measured on one, three
// and six threads as on a printer that keeps every search on the calling thread.
TEST(KvAutoSeparation, BlackPointSearchesTheSameOnAnyThreadCount)
{
    AnalyticCMYKModel serialModel;
    ParallelCMYKModel parallelModel;
    const int saved = KvGetParallelThreads();
    for (const int mode : {kBlackPointAuto, kBlackPointAutoCMY, kBlackPointBalanceCMY})
        for (const KvVector& start : {CMYK(100, 100, 100, 100), CMYK(100, 60, 80, 90)})
        {
            SCOPED_TRACE(testing::Message() << mode << " " << start[1]);
            KvSetParallelThreads(1);
            KvAutoSeparation reference(&serialModel, false, -100.0);
            reference.SetMinTAC(300.0);
            KvVector once = start;
            double onceTac = 320.0;
            reference.CalcBlackPoint(once, onceTac, mode, 0.0);
            for (const int threads : {1, 3, 6})
            {
                KvSetParallelThreads(threads);
                KvAutoSeparation auto_(&parallelModel, false, -100.0);
                auto_.SetMinTAC(300.0);
                KvVector again = start;
                double tac = 320.0;
                auto_.CalcBlackPoint(again, tac, mode, 0.0);
                EXPECT_EQ(onceTac, tac) << threads << " threads";
                ASSERT_EQ(once.GetDim(), again.GetDim());
                for (int i = 0; i < once.GetDim(); ++i)
                    EXPECT_EQ(once[i], again[i]) << threads << " threads, channel " << i;
            }
        }
    KvSetParallelThreads(saved);
}

// Mode 0 on a device whose channel 3 is no black also tries a CMY-only black (three
// equal parts of the TAC, balanced) and keeps it when it is darker and more neutral;
// "AutoProfile" does not try.
TEST(KvAutoSeparation, CMYOnlyBlackForDevicesWithoutBlackOnChannelThree)
{
    BlackOnChannelTwo model;
    KvAutoSeparation auto_(&model, false, -100.0);
    auto_.SetMinTAC(300.0);
    KvVector withTry = CMYK(100, 100, 100, 100);
    double tac = 320.0;
    auto_.CalcBlackPoint(withTry, tac, kBlackPointAuto, 0.0);
    EXPECT_LT(withTry[3], 1.0);
    EXPECT_NEAR(300.0, tac, 1e-9);
    EXPECT_EQ(300.0, auto_.GetMinTAC()); // restored after the try

    KvVector without = CMYK(100, 100, 100, 100);
    tac = 320.0;
    auto_.CalcBlackPoint(without, tac, kBlackPointAutoProfile, 0.0);
    const KvVector T = LabOf(model, without);
    const KvVector O = LabOf(model, withTry);
    EXPECT_GT(T[0] + 2.0 * Chroma(T), O[0] + 2.0 * Chroma(O));
}

// "Auto" is recognised in any letter case (the separation itself is asked for by its
// exact name); every other name comes back unchanged.
TEST(KvAutoSeparation, OptimizeMethodNames)
{
    AnalyticCMYKModel model;
    KvAutoSeparation auto_(&model, false, -100.0);
    const KvVector limits = CMYK(100, 100, 100, 100);
    for (const char* name : {"GCR", "MaxK", "UCRSmooth", "Automatic"})
        EXPECT_STREQ(name, auto_.OptimizeMethod(name, limits, 0.0, 100.0, 320.0).c_str());
    // The separation names themselves are exact.
    EXPECT_EQ(3u, ErrorOf([&] { KvColorSeparationBase::New("auto", limits, 0.0, 100.0, 320.0); }));
    for (const char* name : {"Auto", "auto", "AUTO"})
    {
        KvString answer;
        EXPECT_EQ(0u,
                  ErrorOf([&] { answer = auto_.OptimizeMethod(name, limits, 0.0, 100.0, 320.0); }));
        EXPECT_TRUE(answer == name || answer == "MaxK") << name << " " << answer.c_str();
    }
}

} // namespace file_KvAutoSeparationTest
