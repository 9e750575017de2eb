// Linearization handles of the C interface: the argument checks before any data is
// read, the curves of each calculation (checked against the calculators themselves and
// worked numbers) and the slope limits.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvGrayBalance.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVectorLinearization.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvLinearizationFunctionsTest
{

namespace
{
// A matrix handed out as a data set, counting the callback's calls.
struct Source
{
    KvMatrix m;
    int calls = 0;
    int failAt = -1;
    KvVectorDataSet set{};

    explicit Source(const KvMatrix& matrix) : m(matrix)
    {
        KvInitVectorDataSet(&set, static_cast<long>(m.GetType()), &Source::Patch, this);
    }
    static unsigned long Patch(int index, double* values, void* user)
    {
        Source* s = static_cast<Source*>(user);
        ++s->calls;
        if (index == s->failAt) return 1;
        for (int r = 0; r < s->m.Height(); ++r)
            values[r] = s->m(r, index);
        return 0;
    }
    int Count() const { return m.Width(); }
};

// Every ink darkens L* with the square root of its coverage: the tone of coverage v is
// sqrt(v), so a linearization maps tone t to device value t^2.
KvMatrix MeasureSqrt(const KvMatrix& device)
{
    KvMatrix lab(3, device.Width(), 'Lab ');
    for (int j = 0; j < device.Width(); ++j)
    {
        double L = 100.0;
        for (int r = 0; r < device.Height(); ++r)
            L -= 60.0 * std::sqrt(device(r, j) / 100.0);
        lab(0, j) = std::max(L, 0.0); // overprints end at black, not below it
    }
    return lab;
}

// Tone linear in coverage.
KvMatrix MeasureLinear(const KvMatrix& device)
{
    KvMatrix lab(3, device.Width(), 'Lab ');
    for (int j = 0; j < device.Width(); ++j)
    {
        double L = 100.0;
        for (int r = 0; r < device.Height(); ++r)
            L -= 0.6 * device(r, j);
        lab(0, j) = std::max(L, 0.0);
    }
    return lab;
}

KvColorLinearization* Lin(void* h)
{
    KvTrafo* t = KvKDNTrafo::GetTrafo(h, "KvColorLinearization");
    return t != nullptr ? static_cast<KvColorLinearization*>(t->Cast("KvColorLinearization"))
                        : nullptr;
}

struct LinHandle
{
    void* h = KvNewKvLinearizationRef();
    ~LinHandle() { KvFreeKvLinearizationRef(h); }
};

// A CMY grid at K = 0 printed by a press whose magenta prints 15 % too strong.
void GreyChart(KvMatrix& device, KvMatrix& measured)
{
    constexpr int n = 4;
    AnalyticCMYKModel printer;
    device = KvMatrix(4, n * n * n, 'CMYK');
    measured = KvMatrix(3, n * n * n, 'Lab ');
    int col = 0;
    for (int c = 0; c < n; ++c)
        for (int m = 0; m < n; ++m)
            for (int y = 0; y < n; ++y, ++col)
            {
                const double step = 100.0 / (n - 1);
                const KvVector d(4, 'CMYK', step * c, step * m, step * y, 0.0);
                device.SetColVector(col, d);
                measured.SetColVector(
                    col, printer.Transform(KvVector(4, 'CMYK', d[0], 1.15 * d[1], d[2], 0.0)));
            }
}

void ExpectSameCurves(const KvColorLinearization& a, const KvColorLinearization& b)
{
    ASSERT_EQ(a.GetDim(), b.GetDim());
    for (int c = 0; c < a.GetDim(); ++c)
        for (double x : {0.0, 0.1, 0.37, 0.5, 0.81, 1.0})
            EXPECT_EQ(a.GetCurve(c).Linearize(x), b.GetCurve(c).Linearize(x)) << c << " " << x;
}
} // namespace

TEST(KvLinearizationRef, ChecksComeBeforeAnyCallback)
{
    const KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    Source dcs(chart), pcs(MeasureSqrt(chart));
    LinHandle lin;
    ASSERT_NE(lin.h, nullptr);
    void* plain = KvNewKvTrafoRef();
    const int n = dcs.Count();
    EXPECT_EQ(KvCalcLinearization(lin.h, 1, &dcs.set, &pcs.set, nullptr), 3);
    EXPECT_EQ(KvCalcLinearization(lin.h, n, nullptr, &pcs.set, nullptr), 3);
    EXPECT_EQ(KvCalcLinearization(lin.h, n, &dcs.set, nullptr, nullptr), 3);
    EXPECT_EQ(KvCalcLinearization(plain, n, &dcs.set, &pcs.set, nullptr), 3);
    EXPECT_EQ(KvCalcLinearization(nullptr, n, &dcs.set, &pcs.set, nullptr), 3);
    EXPECT_EQ(KvCalcReferenceLinearization(lin.h, n, &dcs.set, &pcs.set, 0, &dcs.set, &pcs.set), 3);
    EXPECT_EQ(KvCalcReferenceLinearization(lin.h, n, &dcs.set, &pcs.set, 1, &dcs.set, &pcs.set), 3);
    EXPECT_EQ(KvCalcReferenceLinearization(lin.h, n, &dcs.set, &pcs.set, n, nullptr, &pcs.set), 3);
    EXPECT_EQ(KvCalcReferenceLinearization(lin.h, 0, &dcs.set, &pcs.set, n, &dcs.set, &pcs.set), 3);
    EXPECT_EQ(KvCalcGrayBalance(lin.h, 1, &dcs.set, &pcs.set), 3);
    EXPECT_EQ(KvCalcGrayBalance(plain, n, &dcs.set, &pcs.set), 3);
    EXPECT_EQ(KvAdjustGrayBalance(lin.h, -4, &dcs.set, &pcs.set), 3);
    EXPECT_EQ(KvAdjustGrayBalance(lin.h, n, &dcs.set, nullptr), 3);
    // A count below 0 is named as such, a count too small and a missing set by what is
    // missing, not as "no data" alone.
    const std::pair<std::function<long()>, std::string> named[] = {
        {[&] { return KvCalcLinearization(lin.h, -5, &dcs.set, &pcs.set, nullptr); },
         "KvCalcLinearization: a patch count (\"count\") of -5 is below 0"},
        {[&] { return KvCalcGrayBalance(lin.h, -5, &dcs.set, &pcs.set); },
         "KvCalcGrayBalance: a patch count (\"count\") of -5 is below 0"},
        {[&] {
             return KvCalcReferenceLinearization(lin.h, -5, &dcs.set, &pcs.set, n, &dcs.set,
                                                 &pcs.set);
         },
         "KvCalcReferenceLinearization: a patch count (\"count\") of -5 is below 0"},
        {[&] { return KvCalcLinearization(lin.h, 1, &dcs.set, &pcs.set, nullptr); },
         "KvCalcLinearization: no data (a patch count of 1; a curve needs at least 2)"},
        {[&] { return KvCalcGrayBalance(lin.h, n, nullptr, &pcs.set); },
         "KvCalcGrayBalance: no data (no device set)"},
        {[&] { return KvCalcLinearization(lin.h, n, &dcs.set, nullptr, nullptr); },
         "KvCalcLinearization: no data (no measured set)"},
    };
    for (const auto& [call, text] : named)
    {
        EXPECT_EQ(call(), 3) << text;
        EXPECT_NE(std::string(KvGetLastError().what()).find(text), std::string::npos)
            << KvGetLastError().what();
    }
    EXPECT_EQ(dcs.calls + pcs.calls, 0);
    EXPECT_EQ(KvGetLastError().GetErr(), 3ul);
    EXPECT_EQ(KvLimitSlope(nullptr, 0.5, 2), 3);
    EXPECT_EQ(KvLimitSlope(plain, 0.5, 2), 3);
    KvFreeKvTrafoRef(plain);

    // Two patches pass the checks: the sets are read, whatever the calculation makes of
    // so little data.
    KvCalcLinearization(lin.h, 2, &dcs.set, &pcs.set, nullptr);
    EXPECT_EQ(dcs.calls, 2);
    EXPECT_EQ(pcs.calls, 2);
    Source refDcs(chart), refPcs(MeasureSqrt(chart));
    KvCalcReferenceLinearization(lin.h, n, &dcs.set, &pcs.set, 2, &refDcs.set, &refPcs.set);
    EXPECT_EQ(refDcs.calls, 2);
    EXPECT_EQ(refPcs.calls, 2);

    // A failing data set: 23, the curves unchanged.
    KvFreeKvLinearizationRef(lin.h);
    lin.h = KvNewKvLinearizationRef();
    dcs.calls = 0;
    dcs.failAt = 7;
    EXPECT_EQ(KvCalcLinearization(lin.h, n, &dcs.set, &pcs.set, nullptr), 23);
    EXPECT_EQ(dcs.calls, 8);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(Lin(lin.h)->GetCurve(c).isUnit());
    KvFreeKvLinearizationRef(nullptr);
}

TEST(KvLinearizationRef, InkLimitedCurvesConvertThroughTheHandle)
{
    const KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    Source dcs(chart), pcs(MeasureSqrt(chart));
    LinHandle lin;
    ASSERT_EQ(KvCalcLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, nullptr), 0);
    EXPECT_EQ(dcs.calls, dcs.Count());
    EXPECT_EQ(pcs.calls, pcs.Count());
    EXPECT_EQ(KvGetTrafoSrcType(lin.h), static_cast<long>('CMYK'));
    EXPECT_EQ(KvGetTrafoDstDim(lin.h), 4);
    // Without limits every channel reaches 100, and tone t needs coverage t^2: a 50 %
    // tone is 25 % coverage.
    KvColorLinearization expected('CMYK');
    KvCalcInkLimitColorLinearization(chart, MeasureSqrt(chart), KvVector(4, 'CMYK', 100.0, 100.0, 100.0, 100.0))
        .CalcCurves(&expected);
    ExpectSameCurves(*Lin(lin.h), expected);
    const double in[4] = {50, 50, 50, 100};
    double out[4] = {};
    ASSERT_EQ(KvDoTrafo(lin.h, in, out), 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out[c], 25, 1.0) << c;
    EXPECT_NEAR(out[3], 100, 1e-6);

    // Cyan limited at 80: full cyan prints 80 %, half tone 0.25 x 80.
    double limits[4] = {80, 100, 100, 100};
    ASSERT_EQ(KvCalcLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, limits), 0);
    ASSERT_EQ(KvDoTrafo(lin.h, in, out), 0);
    EXPECT_NEAR(out[0], 20, 1.0);
    const double full[4] = {100, 100, 100, 100};
    ASSERT_EQ(KvDoTrafo(lin.h, full, out), 0);
    EXPECT_NEAR(out[0], 80, 0.1);
    EXPECT_NEAR(out[1], 100, 1e-6);
}

// Device values beyond 0..100 are clipped by every linearization: a calculated curve held
// its end values, while a new handle's identity passed -50, 150 and 1e300 through.
TEST(KvLinearizationRef, DeviceValuesOutsideTheRangeAreClippedAlike)
{
    const KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    Source dcs(chart), pcs(MeasureSqrt(chart));
    LinHandle identity, calculated;
    ASSERT_EQ(KvCalcLinearization(calculated.h, dcs.Count(), &dcs.set, &pcs.set, nullptr), 0);
    const struct
    {
        double in, at;
    } cases[] = {{-50, 0}, {-1e300, 0}, {150, 100}, {1e300, 100}, {100.5, 100}, {40, 40}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.in);
        const double in[4] = {c.in, c.in, 0, c.in};
        const double at[4] = {c.at, c.at, 0, c.at};
        for (void* h : {identity.h, calculated.h})
        {
            double out[4] = {}, inRange[4] = {};
            ASSERT_EQ(KvDoTrafo(h, in, out), 0);
            ASSERT_EQ(KvDoTrafo(h, at, inRange), 0);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(out[i], inRange[i]) << i;
        }
        double out[4] = {};
        ASSERT_EQ(KvDoTrafo(identity.h, in, out), 0);
        EXPECT_EQ(out[0], c.at);
    }
}

TEST(KvLinearizationRef, ReferenceLinearizationFollowsTheReference)
{
    const KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    Source dcs(chart), pcs(MeasureSqrt(chart)), refDcs(chart), refPcs(MeasureLinear(chart));
    LinHandle lin;
    ASSERT_EQ(KvCalcReferenceLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, refDcs.Count(),
                                           &refDcs.set, &refPcs.set),
              0);
    EXPECT_EQ(refPcs.calls, refPcs.Count());
    // The own device value printing the reference's tone at v is v^2.
    for (double v : {0.3, 0.5, 0.8})
        EXPECT_NEAR(Lin(lin.h)->GetCurve(1).Linearize(v), v * v, 0.01) << v;
}

TEST(KvLinearizationRef, GreyBalanceAndItsAdjustment)
{
    KvMatrix device, measured;
    GreyChart(device, measured);
    Source dcs(device), pcs(measured);
    LinHandle lin;
    ASSERT_EQ(KvCalcGrayBalance(lin.h, dcs.Count(), &dcs.set, &pcs.set), 0);
    KvColorLinearization expected('CMYK');
    KvGrayBalance(device, measured).CalcCurves(&expected);
    ExpectSameCurves(*Lin(lin.h), expected);
    // Magenta printed too strong: the balance takes some of it back.
    EXPECT_LT(Lin(lin.h)->GetCurve(1).Linearize(0.5), 0.5);

    // The adjustment composes the measured correction into the existing curves.
    ASSERT_EQ(KvAdjustGrayBalance(lin.h, dcs.Count(), &dcs.set, &pcs.set), 0);
    KvOptimizeGrayBalance(device, measured).CalcCurves(&expected);
    ExpectSameCurves(*Lin(lin.h), expected);

    // Data of another device type than the curves corrected: CMY data re-typed the handle
    // and dropped its black curve, RGB data carried the ink curves into RGB values, both
    // answered 0. Refused with 10 naming both types, the curves kept; a handle of
    // identity curves holds nothing to correct and takes them.
    KvMatrix cmy(3, device.Width(), 'CMY '), rgb(3, device.Width(), 'RGB ');
    for (int col = 0; col < device.Width(); ++col)
        for (int r = 0; r < 3; ++r)
        {
            cmy(r, col) = device(r, col);
            rgb(r, col) = 255.0 * (1.0 - device(r, col) / 100.0);
        }
    for (const KvMatrix* other : {&cmy, &rgb})
    {
        Source otherDcs(*other);
        const std::string name = other == &cmy ? "'CMY'" : "'RGB'";
        EXPECT_EQ(KvAdjustGrayBalance(lin.h, otherDcs.Count(), &otherDcs.set, &pcs.set), 10)
            << name;
        EXPECT_NE(std::string(KvGetLastError().what())
                      .find("curves of 'CMYK' device values, the data are " + name),
                  std::string::npos)
            << KvGetLastError().what();
        EXPECT_EQ(Lin(lin.h)->GetSrcType(), static_cast<unsigned long>('CMYK'));
        ExpectSameCurves(*Lin(lin.h), expected);
    }
    LinHandle fresh;
    Source cmyDcs(cmy);
    EXPECT_EQ(KvAdjustGrayBalance(fresh.h, cmyDcs.Count(), &cmyDcs.set, &pcs.set), 0)
        << KvGetLastError().what();
    EXPECT_EQ(Lin(fresh.h)->GetSrcType(), static_cast<unsigned long>('CMY '));
}

TEST(KvLinearizationRef, SlopeLimitsInMeanSteps)
{
    LinHandle lin;
    KvColorLinearization* l = Lin(lin.h);
    // Channel 0 flat over its first half; channel 1 left as the identity (no points).
    KvVector flat(5);
    const double values[5] = {0, 0, 0, 0.5, 1};
    for (int i = 0; i < 5; ++i)
        flat[i] = values[i];
    l->GetCurve(0).SetInterpolationCurve(flat);
    ASSERT_EQ(KvLimitSlope(lin.h, 0.4, 10), 0);
    // Mean step 0.25: every step at least 0.4 x 0.25 = 0.1.
    const KvVector s = l->GetCurve(0).GetInterpolationCurve();
    ASSERT_EQ(s.GetDim(), 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_GE(s[i] - s[i - 1], 0.1 - 1e-9) << i;
    EXPECT_EQ(s[4], 1.0);
    EXPECT_TRUE(l->GetCurve(1).isUnit());

    // A minimum above the maximum, or a bound that is no number: 3, the curve kept (a
    // minimum of 5 and a maximum of 0.1 used to map 50 % to 95 %).
    for (const auto& [lo, hi] : {std::pair{5.0, 0.1}, std::pair{std::nan(""), 10.0},
                                 std::pair{0.1, std::nan("")}, std::pair{0.1, HUGE_VAL}})
        EXPECT_EQ(KvLimitSlope(lin.h, lo, hi), 3) << lo << " " << hi;
    const KvVector kept = l->GetCurve(0).GetInterpolationCurve();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(kept[i], s[i]) << i;
    // Equal bounds are a slope of their own.
    EXPECT_EQ(KvLimitSlope(lin.h, 1, 1), 0);
}

// Bounds outside the meaningful range of a slope in mean steps: a least slope above 1
// or a greatest below 1 (or below 0) pushes the curve off its ends (3 and 4 mapped input
// 1 % to +199 %, -5 and -1 to -197 %); refused with 3 naming the bound, the curves kept.
// A limit of the ink-limited linearization outside its channel's range (1e300 gave an
// output of 1e300) is refused the same way before the curves are computed.
TEST(KvLinearizationRef, BoundsOutsideTheirRangeAreRefused)
{
    const KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    Source dcs(chart), pcs(MeasureSqrt(chart));
    LinHandle lin;
    ASSERT_EQ(KvCalcLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, nullptr), 0);
    const KvVector before = Lin(lin.h)->GetCurve(0).GetInterpolationCurve();
    for (const auto& [lo, hi] : {std::pair{3.0, 4.0}, std::pair{-5.0, -1.0}, std::pair{1.5, 2.0},
                                 std::pair{0.0, 0.5}, std::pair{-0.1, 10.0}})
    {
        EXPECT_EQ(KvLimitSlope(lin.h, lo, hi), 3) << lo << " " << hi;
        EXPECT_NE(std::string(KvGetLastError().what()).find("Slope"), std::string::npos)
            << KvGetLastError().what();
    }
    // A bound one step past its end is printed with the digits that show it is past (it
    // was printed as the end itself).
    const struct
    {
        double lo, hi;
        const char* named;
    } past[] = {
        {std::nextafter(1.0, 2.0), 2.0,
         "LinearizationMinSlope: 1.0000000000000002 is not a number from 0 to 1"},
        {0.5, std::nextafter(1.0, 0.0),
         "LinearizationMaxSlope: 0.9999999999999999 is not a number from 1 to 1000000"},
    };
    for (const auto& c : past)
    {
        EXPECT_EQ(KvLimitSlope(lin.h, c.lo, c.hi), 3);
        EXPECT_NE(std::string(KvGetLastError().what()).find(c.named), std::string::npos)
            << KvGetLastError().what();
    }
    const KvVector after = Lin(lin.h)->GetCurve(0).GetInterpolationCurve();
    ASSERT_EQ(after.GetDim(), before.GetDim());
    for (int i = 0; i < after.GetDim(); ++i)
        EXPECT_EQ(after[i], before[i]) << i;
    // The ends of the range still limit, and every curve stays within 0..1.
    ASSERT_EQ(KvLimitSlope(lin.h, 1, 1e6), 0);
    ASSERT_EQ(KvLimitSlope(lin.h, 0, 1), 0);
    for (int c = 0; c < 4; ++c)
    {
        const KvVector s = Lin(lin.h)->GetCurve(c).GetInterpolationCurve();
        for (int i = 0; i < s.GetDim(); ++i)
            EXPECT_TRUE(s[i] >= 0.0 && s[i] <= 1.0) << c << " " << i << " " << s[i];
    }

    // The refused value is printed as it is: 100.0001 read "100", as if within 0 to 100.
    const struct
    {
        double bad;
        const char* shown;
    } refused[] = {{1e300, "limit 2 is 1e+300, not within 0 to 100"},
                   {-1.0, "limit 2 is -1, not"},
                   {100.5, "limit 2 is 100.5, not"},
                   {100.0001, "limit 2 is 100.0001, not within 0 to 100"},
                   {100.00000000000001, "limit 2 is 100.00000000000001, not"},
                   {std::nan(""), "limit 2 is nan, not"}};
    for (const auto& [bad, shown] : refused)
    {
        double limits[4] = {100, bad, 100, 100};
        dcs.calls = 0;
        EXPECT_EQ(KvCalcLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, limits), 3) << bad;
        EXPECT_NE(std::string(KvGetLastError().what()).find(shown), std::string::npos)
            << KvGetLastError().what();
    }
    double limits[4] = {100, 0, 100, 100};
    EXPECT_EQ(KvCalcLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, limits), 0);
    // Limits each within their channel that leave no channel one 8-bit step (100/255 %)
    // would end every curve at paper: refused like the channel limits of an ink-limit link.
    for (const double least : {0.3, 0.001})
    {
        double none[4] = {least, least, least, least};
        EXPECT_EQ(KvCalcLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, none), 3) << least;
        EXPECT_NE(std::string(KvGetLastError().what()).find("leave no ink"), std::string::npos)
            << KvGetLastError().what();
    }
    double one[4] = {0.1, 0.1, 0.4, 0.1};
    EXPECT_EQ(KvCalcLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, one), 0);
    // A limit of 0 is automatic (the curve's own end), not a limit of nothing: all four,
    // or three beside one tiny limit, are taken (they were refused as leaving no ink).
    for (const std::vector<double>& automatic :
         {std::vector<double>{0, 0, 0, 0}, std::vector<double>{0, 0, 0, 0.2}})
    {
        std::vector<double> given = automatic;
        EXPECT_EQ(KvCalcLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, given.data()), 0)
            << KvGetLastError().what();
        // Each automatic channel keeps at least half its ink.
        for (int c = 0; c < 3; ++c)
            EXPECT_GE(Lin(lin.h)->GetCurve(c).Linearize(1.0), 0.5 - 1e-9) << c;
    }
}

// RGB values carry no ink, and the curves of RGB data end where the measurements do: limits
// below the full value were dropped with 0. They are refused naming the argument; none, or
// the full values, still give the curves.
TEST(KvLinearizationRef, RGBDataTakeNoInkLimits)
{
    const KvMatrix chart = KvCalcLinearizationPatches('RGB ', 0);
    KvMatrix lab(3, chart.Width(), 'Lab ');
    for (int j = 0; j < chart.Width(); ++j)
    {
        double L = 100.0;
        for (int r = 0; r < chart.Height(); ++r)
            L -= 30.0 * std::sqrt(1.0 - chart(r, j) / 255.0);
        lab(0, j) = std::max(L, 0.0);
    }
    Source dcs(chart), pcs(lab);
    LinHandle lin;
    double full[3] = {255, 255, 255};
    EXPECT_EQ(KvCalcLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, nullptr), 0)
        << KvGetLastError().what();
    EXPECT_EQ(KvCalcLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, full), 0)
        << KvGetLastError().what();
    for (const std::vector<double>& asked :
         {std::vector<double>{200, 255, 255}, std::vector<double>{255, 255, 0}})
    {
        std::vector<double> given = asked;
        EXPECT_EQ(KvCalcLinearization(lin.h, dcs.Count(), &dcs.set, &pcs.set, given.data()), 3);
        const std::string why = KvGetLastError().what();
        EXPECT_NE(why.find("KvCalcLinearization: maxValues: limit "), std::string::npos) << why;
        EXPECT_NE(why.find("'RGB' device data take no ink limits"), std::string::npos) << why;
    }
}

// Grey balance through the handle reports what it could not do: a chart without a patch
// at K = 0 is 59, greys that cannot all be balanced leave a warning (76) as the engine's
// last error while the call succeeds.
TEST(KvLinearizationRef, GreyBalanceFailuresAndWarningsReachTheCaller)
{
    KvMatrix device, measured;
    GreyChart(device, measured);
    KvMatrix inked = device;
    for (int col = 0; col < inked.Width(); ++col)
        inked(3, col) = 20;
    Source inkedDcs(inked), pcs(measured);
    LinHandle lin;
    EXPECT_EQ(KvCalcGrayBalance(lin.h, pcs.Count(), &inkedDcs.set, &pcs.set), 59);
    EXPECT_EQ(KvAdjustGrayBalance(lin.h, pcs.Count(), &inkedDcs.set, &pcs.set), 59);

    // A red cast of up to 75 in a* around a channel sum of 200 % (a* stays within the
    // range of real colours): balancing keeps the sum, so those greys stay red.
    for (int col = 0; col < measured.Width(); ++col)
    {
        const double sum = device.GetColVector(col).Sum();
        measured(1, col) += 75.0 * std::max(0.0, 1.0 - std::fabs(sum - 200.0) / 50.0);
    }
    Source dcs(device), cast(measured);
    KvSetLastError(KvError());
    ASSERT_EQ(KvCalcGrayBalance(lin.h, dcs.Count(), &dcs.set, &cast.set), 0);
    char text[1000];
    ASSERT_EQ(KvKaleidonGetInfo("Error", text, sizeof text), 0);
    EXPECT_NE(std::string(text).find("stay off neutral"), std::string::npos) << text;
    EXPECT_EQ(KvGetLastError().GetErr(), 76u);
}

// A data set whose colour type has no channels (0 is no colour type) leaves nothing to
// compute: 10, and the curves are those of before.
TEST(KvLinearizationRef, DataWithoutChannelsIsRefused)
{
    const KvMatrix chart = KvCalcLinearizationPatches('CMYK', 0);
    Source dcs(chart), pcs(MeasureSqrt(chart));
    const int n = dcs.Count();
    KvMatrix none(3, n, 0);
    Source typeless(none);
    typeless.set.colorType = 0;
    LinHandle lin;
    EXPECT_EQ(KvCalcLinearization(lin.h, n, &typeless.set, &pcs.set, nullptr), 10);
    EXPECT_NE(std::string(KvGetLastError().what())
                  .find("linearization: device set: typed 0x00000000, which is no colour type"),
              std::string::npos)
        << KvGetLastError().what();
    EXPECT_EQ(KvCalcLinearization(lin.h, n, &dcs.set, &typeless.set, nullptr), 10);
    EXPECT_NE(std::string(KvGetLastError().what()).find("measured set: typed 0x00000000"),
              std::string::npos)
        << KvGetLastError().what();
    EXPECT_EQ(KvCalcGrayBalance(lin.h, n, &dcs.set, &typeless.set), 10);
    EXPECT_EQ(KvCalcReferenceLinearization(lin.h, n, &dcs.set, &pcs.set, n, &dcs.set, &typeless.set),
              10);
    // Sets typed 'CMYK' and 'Lab ' without a callback were refused for a colour type
    // 'NoSpace' the caller never gave: the message names the missing callback.
    KvVectorDataSet noDevice, noMeasured;
    KvInitVectorDataSet(&noDevice, 'CMYK', nullptr, nullptr);
    KvInitVectorDataSet(&noMeasured, 'Lab ', nullptr, nullptr);
    const std::string missing = ": no callback for " + std::to_string(n) + " patches";
    EXPECT_EQ(KvCalcLinearization(lin.h, n, &noDevice, &pcs.set, nullptr), 10);
    EXPECT_NE(std::string(KvGetLastError().what()).find("linearization: device set" + missing),
              std::string::npos)
        << KvGetLastError().what();
    EXPECT_EQ(KvCalcGrayBalance(lin.h, n, &dcs.set, &noMeasured), 10);
    EXPECT_NE(std::string(KvGetLastError().what()).find("measured set" + missing),
              std::string::npos)
        << KvGetLastError().what();
    void* profiler = KvNewKvProfilerRef();
    typeless.set.colorType = static_cast<long>('junk');
    EXPECT_EQ(KvSetProfilerData(profiler, n, &dcs.set, &typeless.set), 10);
    EXPECT_NE(std::string(KvGetLastError().what())
                  .find("profiler data: measured set: typed 'junk', which is no colour type"),
              std::string::npos)
        << KvGetLastError().what();
    EXPECT_EQ(KvSetProfilerData(profiler, n, &noDevice, &noMeasured), 10);
    EXPECT_NE(std::string(KvGetLastError().what()).find("profiler data: device set" + missing),
              std::string::npos)
        << KvGetLastError().what();
    KvFreeKvProfilerRef(profiler);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(Lin(lin.h)->GetCurve(c).isUnit()) << c;
}

} // namespace file_KvLinearizationFunctionsTest
