/*
 * Turns CMY or CMYK tone values into the tones of an ink set with up to three extra inks, one for
 * each sector, where a sector is numbered by the weakest of the first three channels. Transform
 * converts the input to the device ink type, finds the sector, lets one of several formulas trade
 * part of the two stronger inks for the extra one, and then splits inks if a split is set. The
 * formulas share GetShares for their inputs and WriteShares for their result. SetupByTrafo must
 * assign the inks before it searches for good start and preservation values, because that search
 * runs through Transform itself.
 */
#include "KvColor/Separation/KvMultiColorGeneration.h"

#include <algorithm>
#include <cmath>

#include "Kaleidon/Model/KvTrafoSearch.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Gamut/KvGamut.h"
#include "KvColor/Separation/KvFiniteInput.h"
#include "KvColor/Separation/KvInkSplitTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvSystem/KvForkLocks.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
[[noreturn]] void ThrowArg(int line)
{
    // The caller passes its own line, so the error points at the failed check and not at this
    // helper.
    throw KvError(3, nullptr, __FILE__, line);
}

// Smooth tone curve through (x, y), 256 samples.
KvCurveLinearization SmoothCurve(std::initializer_list<double> x, std::initializer_list<double> y)
{
    KvVector vx(static_cast<int>(x.size())), vy(static_cast<int>(y.size()));
    int i = 0;
    for (double v : x)
        vx[i++] = v;
    i = 0;
    for (double v : y)
        vy[i++] = v;
    KvCurveLinearization curve;
    curve.CalcSmoothCurve(vx, vy, 1, 256);
    return curve;
}

// The three fixed curves of the test formula, made once.
struct TestCurves
{
    // Both l2 and l3 are almost saturated at half input (0.95), so the extra ink rises early,
    // while l4 stays near 0 up to 0.5 and climbs to 1 only towards the end.
    KvCurveLinearization l2 = SmoothCurve({0, 0.25, 0.5, 0.75, 1}, {0, 0.5, 0.95, 1, 1});
    KvCurveLinearization l3 = SmoothCurve({0, 0.25, 0.5, 0.75, 1}, {0, 0.5, 0.95, 0.98, 1});
    KvCurveLinearization l4 = SmoothCurve({0, 0.25, 0.5, 0.75, 1}, {0, 0, 0, 0.25, 1});
};

const TestCurves& GetTestCurves()
{
    // Built on the first call and never destroyed, so a reference to it stays valid even during
    // program exit.
    static const KvNeverDestroyed<TestCurves> curves;
    return *curves;
}
const bool kGetTestCurvesBeforeFork = KvRegisterForkStatic([] { (void)GetTestCurves(); });
} // namespace

// The inputs of one formula as fractions of 1: a and b are the two stronger inks, c the weakest,
// mn and mx the smaller and larger of a and b, d the black (0 without a black channel). A negative
// preserve means that no value is set.
struct KvMultiColorGeneration::Shares
{
    double a, b, c, mn, mx, d, start, preserve;
};

KvMultiColorGeneration::KvMultiColorGeneration(int mode)
    : fMode(0), fDstType(kCMY), fMCStart(-1.0), fPreservePrimaries(-1.0), fBlackChannel(-1),
      fToDevice(new KvNoKSeparation(0, kCMYK), true)
{
    Init();
    fMode = mode;
}

KvMultiColorGeneration::~KvMultiColorGeneration() = default;

void KvMultiColorGeneration::Init()
{
    fDstType = kCMY;
    fBlackChannel = -1;
    fMCChannels = KvArray<int>(3, -1);
    fMCStart = -1.0;
    fPreservePrimaries = -1.0;
    RefillSectors();
    fLinearization.Set(nullptr, false);
    fInkSplit.Set(nullptr, false);
}

// Both arrays are refilled together, so a call of either setter after SetupByTrafo discards the
// searched values of the start and of the preservation alike.
void KvMultiColorGeneration::RefillSectors()
{
    fStart = KvArray<double>(3, fMCStart);
    fPreservation = KvArray<double>(3, fPreservePrimaries);
}

void KvMultiColorGeneration::SetMCStart(double start)
{
    fMCStart = start;
    RefillSectors();
}

void KvMultiColorGeneration::SetPreservePrimaries(double preserve)
{
    fPreservePrimaries = preserve;
    RefillSectors();
}

void KvMultiColorGeneration::SetCustomTrafo(KvTrafo* trafo, bool adopt)
{
    fCustom.Set(trafo, adopt);
}

// A channel outside the current ink type widens the type to hold it: channel 3 with kCMY gives a
// type of four inks. A channel below 3 switches the sector off, since Transform uses extra inks
// from index 3 on.
void KvMultiColorGeneration::SetMultiColor(int sector, int channel)
{
    if (sector < 0 || sector > 2) ThrowArg(__LINE__);
    if (channel >= KvColorType::GetDim(fDstType)) fDstType = KvColorType::Dim2InkSpace(channel + 1);
    fMCChannels[sector] = channel;
}

unsigned long KvMultiColorGeneration::GetSrcType() const
{
    if (GetMethod() == kMultiColorCustom) return fCustom->GetSrcType();
    return fBlackChannel < 0 ? kCMY : kCMYK;
}

unsigned long KvMultiColorGeneration::GetDstType(unsigned long srcType) const
{
    if (GetMethod() == kMultiColorCustom) return fCustom->GetDstType(srcType);
    return fDstType;
}

KvVector KvMultiColorGeneration::ToType(unsigned long type, const KvVector& v) const
{
    return fToDevice->Convert(type, v);
}

KvVector KvMultiColorGeneration::Transform(const KvVector& in)
{
    // An infinite or NaN tone value would pick a sector and shares from garbage and come
    // out as a complete-looking set of inks.
    KvRequireFinite(in, "a tone value", __FILE__, __LINE__);
    const int method = GetMethod();
    if (method == kMultiColorCustom)
    {
        KvTrafo* custom = fCustom.operator->();
        return custom->Transform(ToType(custom->GetSrcType(), in));
    }
    KvVector v = ToType(fDstType, in);
    if (method != kMultiColorKeepCMYK)
    {
        KvColorLinearization* lin = fLinearization.Get();
        // DeLinearize and Linearize must run as a pair around the formula, hence one flag for
        // both. The curves are used only when their source type matches the ink type of v.
        const bool linearize =
            method != kMultiColorExtreme && lin != nullptr && v.GetType() == lin->GetSrcType();
        if (linearize) v = lin->DeLinearize(v);
        for (int i = 0; i < 3; ++i)
        {
            const int e = fMCChannels[i];
            const int j = (i + 1) % 3, k = (i + 2) % 3;
            // Both comparisons are strict, so at most one sector matches and a tie for the weakest
            // ink leaves the colour unchanged. For (80, 60, 20) the match is i = 2 with j = 0 and
            // k = 1.
            if (e >= 3 && v[j] > v[i] && v[k] > v[i])
            {
                v = CalcMultiColor(v, e, j, k, i);
                break;
            }
        }
        if (linearize) v = lin->Linearize(v);
    }
    if (fInkSplit) v = fInkSplit->Transform(v);
    return v;
}

KvVector KvMultiColorGeneration::CalcMultiColor(const KvVector& v, int extraChannel, int channelA,
                                                int channelB, int sector)
{
    switch (GetMethod())
    {
    case kMultiColorStandard:
        return CalcMultiColorStandard(v, extraChannel, channelA, channelB, sector);
    case kMultiColorExtreme:
        return CalcMultiColorExtreme(v, extraChannel, channelA, channelB, sector);
    case kMultiColorSubstitute:
        return CalcMultiColorSubstitute(v, extraChannel, channelA, channelB, sector);
    case kMultiColorKeepCMYK:
        return v;
    case kMultiColorTest:
        return CalcMultiColorTest(v, extraChannel, channelA, channelB, sector);
    default:
        ThrowArg(__LINE__);
    }
}

KvMultiColorGeneration::Shares KvMultiColorGeneration::GetShares(const KvVector& v, int channelA,
                                                                 int channelB, int sector,
                                                                 bool startDefault02) const
{
    if (sector < 0 || sector > 2) ThrowArg(__LINE__);
    Shares s;
    s.a = v[channelA] / 100.0;
    s.b = v[channelB] / 100.0;
    s.c = v[sector] / 100.0;
    s.mn = std::min(s.a, s.b);
    s.mx = std::max(s.a, s.b);
    s.d = fBlackChannel >= 0 ? v[fBlackChannel] / 100.0 : 0.0;
    // The set start is weighted by the colour. With 20 percent the base is 0.2 / 0.8 = 0.25; a = b
    // = c gives the full 0.25, a = 0.8, b = 0.6, c = 0.2 gives 0.25 * 0.4 * 0.8 * 0.6 = 0.048, and
    // a = b = 1, c = 0 gives 0. A start of 1 or more skips the division and keeps the extra ink
    // off for shares within 0..1.
    double start = fStart[sector] / 100.0;
    if (startDefault02)
    {
        if (start < 0.0) start = 0.2;
    }
    else
    {
        start = std::max(start, 0.0);
    }
    // The extra ink starts at once for a fully saturated secondary and later for colours
    // near grey.
    if (start < 1.0)
        start = start * (1.0 - (s.mx - s.c)) * (1.0 - (s.mx - s.mn)) * (1.0 - (s.mn - s.c)) /
                (1.0 - start);
    s.start = start;
    s.preserve = fPreservation[sector] / 100.0;
    return s;
}

namespace
{
// Takes shares of 1 and stores percent. The weakest ink and the black keep their values from v,
// which must already have a channel at index extra.
KvVector WriteShares(const KvVector& v, int extra, int channelA, int channelB, double a1, double b1,
                     double u)
{
    KvVector r = v;
    r[channelA] = 100.0 * a1;
    r[channelB] = 100.0 * b1;
    r[extra] = 100.0 * u;
    return r;
}
} // namespace

KvVector KvMultiColorGeneration::CalcMultiColorStandard(const KvVector& v, int extraChannel,
                                                        int channelA, int channelB, int sector)
{
    const Shares s = GetShares(v, channelA, channelB, sector, true);
    if (!(s.d < 1.0 && s.mn > s.c + s.start)) return v;
    // The fourth power lets black act late: d = 0.5 still leaves 94 percent of the effect, d = 1
    // none. For a = 0.8, b = 0.6, c = 0.2, d = 0 and start 0.048, t = 0.6 * 0.352 = 0.211.
    const double t = (1.0 - std::pow(s.d, 4)) * (s.mx - s.c) * (s.mn - s.start - s.c);
    // With shares within 0..1, t does not exceed the smaller ink; the limit at 0 keeps rounding or
    // larger inputs from making the root NaN.
    double a1 = std::sqrt(std::max(0.0, s.a * s.a - t * t));
    double b1 = std::sqrt(std::max(0.0, s.b * s.b - t * t));
    double u = 2.0 * t - t * t;
    const double largest = std::max({a1, b1, u});
    // Brings the strongest resulting ink halfway back to mx, the strongest original one. The
    // factor is applied only when it raises the inks.
    const double g = largest > 0.0 ? 0.5 * s.mx / largest + 0.5 : 1.0;
    if (g > 1.0)
    {
        a1 *= g;
        b1 *= g;
        u *= g;
    }
    // Above q the original primaries are blended back in. For a = b = 1, c = d = 0 the formula
    // removes both primaries; an unset preservation gives q = 0.5 and returns them to 50 percent,
    // 0 leaves them at 0 and 100 percent restores them fully.
    const double q = s.preserve < 0.0 ? 0.5 : 1.0 - s.preserve;
    if (s.mn > q)
    {
        const double w = s.mn - q;
        a1 = (1.0 - w) * a1 + w * s.a;
        b1 = (1.0 - w) * b1 + w * s.b;
    }
    return WriteShares(v, extraChannel, channelA, channelB, a1, b1, u);
}

KvVector KvMultiColorGeneration::CalcMultiColorExtreme(const KvVector& v, int extraChannel,
                                                       int channelA, int channelB, int sector)
{
    const Shares s = GetShares(v, channelA, channelB, sector, false);
    if (!(s.d < 1.0 && s.mn > s.c + s.start)) return v;
    const double g = (1.0 - std::pow(s.d, 4)) * (s.mn - s.start - s.c);
    const double t = (1.0 - s.c) * g;
    // The floor 2a - 1 limits the removal for strong inks: a = 0.8 never falls below 0.6, and a =
    // 1 stays at 1 before the scaling below.
    double a1 = std::max(s.a - t, 2.0 * s.a - 1.0);
    double b1 = std::max(s.b - t, 2.0 * s.b - 1.0);
    const double u = std::min(2.0 * g, 1.0);
    if (std::max(a1, b1) > 0.0)
    {
        // Limits the sum of both primaries to (2.5 - u) times the larger one. For a = b = 1, c = d
        // = 0 both are 1 and u = 1, so f = 1.5 / 2 and the result is 75, 75 and 100 percent.
        const double f = std::max(a1, b1) * (2.5 - u) / (a1 + b1);
        if (f < 1.0)
        {
            a1 *= f;
            b1 *= f;
        }
    }
    return WriteShares(v, extraChannel, channelA, channelB, a1, b1, u);
}

KvVector KvMultiColorGeneration::CalcMultiColorSubstitute(const KvVector& v, int extraChannel,
                                                          int channelA, int channelB, int sector)
{
    const Shares s = GetShares(v, channelA, channelB, sector, false);
    // Black plays no part in this formula, neither in the condition nor in the amounts.
    if (!(s.mn > s.c + s.start)) return v;
    const double B = std::min(s.mn - s.start - s.c, 1.0);
    // Since a is at least B, the exponent is at least 1 and no more than B is removed, so the ink
    // stays at or above 0. With a = 0.8, b = 0.6, c = 0.2 and start 0, B = 0.4 gives a1 = 0.8 -
    // 0.4^3 = 0.736 and b1 = 0.6 - 0.4^2 = 0.44.
    double a1 = s.a - std::pow(B, 5.0 * (s.a - B) + 1.0);
    double b1 = s.b - std::pow(B, 5.0 * (s.b - B) + 1.0);
    // The exponent stays positive because mx and mn both exceed c and 5c² - 4c + 1 has no real
    // root; u therefore stays within 0..1.
    const double u = 1.0 - std::pow(1.0 - B, 5.0 * s.mx * s.mn + 1.0 - 4.0 * s.c);
    // Unlike in the standard formula, an unset preservation counts as 0, so q is 1 and nothing is
    // blended back.
    const double q = 1.0 - std::max(s.preserve, 0.0);
    if (s.mn > q)
    {
        const double w = s.mn - q;
        a1 = (1.0 - w) * a1 + w * s.a;
        b1 = (1.0 - w) * b1 + w * s.b;
    }
    return WriteShares(v, extraChannel, channelA, channelB, a1, b1, u);
}

KvVector KvMultiColorGeneration::CalcMultiColorTest(const KvVector& v, int extraChannel,
                                                    int channelA, int channelB, int sector)
{
    const Shares s = GetShares(v, channelA, channelB, sector, true);
    // T is the threshold and also the level the primaries are lowered to. It grows with black, the
    // weakest ink and the start, and is at least c.
    const double T = 1.0 - (1.0 - std::pow(s.d, 4)) * (1.0 - s.c) * (1.0 - s.start);
    if (!(s.mn > T)) return v;
    const double q = s.preserve < 0.0 ? 0.5 : 1.0 - s.preserve;
    const KvCurveLinearization l1 =
        SmoothCurve({0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1}, {0, 0, 0, q, q, 1, 1, 1});
    const TestCurves& curves = GetTestCurves();
    // Passing mn > T implies mx > c, so the divisor is positive. Equal inks give r = 0.5; a = 1, b
    // = 0.5, c = 0 gives 0.25, and b then uses the mirrored 0.75.
    const double r = (s.b - s.a) * 0.5 / (s.mx - s.c) + 0.5;
    const double ra = l1.Linearize(r), rb = l1.Linearize(1.0 - r);
    const double q1 = curves.l2.Linearize((s.mn - T) / (1.0 - T));
    const double q2 = curves.l3.Linearize((s.mx - T) / (1.0 - T));
    const double q3 = curves.l4.Linearize(T);
    // A curve value of 0 leaves a primary as it is and 1 lowers it to T. The factor 1 - q3 fades
    // the extra ink out as T nears 1.
    return WriteShares(v, extraChannel, channelA, channelB, s.a - (s.a - T) * ra,
                       s.b - (s.b - T) * rb, (1.0 - q3) * q1 * q2);
}

// Measures the gamut of this object followed by the device model. The list owns neither, and the
// result depends on the current sector values.
double KvMultiColorGeneration::CalcGamutVolume(KvTrafo* deviceModel)
{
    KvTrafoList list;
    list.AddBack(this, false);
    list.AddBack(deviceModel, false);
    return KvGamut::TrafoToGamutVolume(&list, 0);
}

// Here values must be the member array fStart or fPreservation, since CalcGamutVolume sees a
// candidate only through it. Two halvings narrow 20..50 to a width of 7.5, each time dropping the
// end with the smaller volume; the better remaining end is stored, the upper one on a tie. If
// volume grows with the value, the tries are 20, 50, 35 and 42.5, and 50 is kept.
void KvMultiColorGeneration::BisectOnVolume(KvArray<double>& values, int sector,
                                            KvTrafo* deviceModel)
{
    double lo = 20.0, hi = 50.0;
    values[sector] = lo;
    double vLo = CalcGamutVolume(deviceModel);
    values[sector] = hi;
    double vHi = CalcGamutVolume(deviceModel);
    for (int step = 0; step < 2; ++step)
    {
        const double mid = (lo + hi) * 0.5;
        values[sector] = mid;
        const double vMid = CalcGamutVolume(deviceModel);
        if (vLo <= vHi)
        {
            lo = mid;
            vLo = vMid;
        }
        else
        {
            hi = mid;
            vHi = vMid;
        }
    }
    values[sector] = vLo <= vHi ? hi : lo;
}

void KvMultiColorGeneration::SetupByTrafo(KvTrafo* deviceModel)
{
    if (GetMethod() == kMultiColorCustom) return;
    fDstType = kCMY;
    fBlackChannel = -1;
    fMCChannels = KvArray<int>(3, -1);
    fInkSplit.Set(nullptr, false);
    RefillSectors();
    if (deviceModel == nullptr) return;

    const unsigned long deviceType = deviceModel->GetSrcType();
    const int n = KvColorType::GetDim(deviceType);
    // The first three channels must be cyan, magenta and yellow.
    if (n < 3) ThrowArg(__LINE__);
    fDstType = deviceType;
    fLinearization.Set(NewColorTrafoToLinearization(deviceModel, KvVector()), true);
    int c = -1, m = -1, y = -1, k = -1;
    GetTrafoToPrimaries(deviceModel, c, m, y, k);
    fBlackChannel = k;

    // The colours the CMY part of the device reaches.
    KvTrafoList cmyChain;
    cmyChain.AddBack(new KvDefaultColorTrafo(kCMY, deviceType), true);
    cmyChain.AddBack(deviceModel, false);
    KvGamut cmyGamut;
    cmyGamut.CalcGamutPoints(&cmyChain, 11, 0);

    if (fMode & kInkSplitting)
    {
        auto* split = new KvInkSplitTrafo();
        fInkSplit.Set(split, true);
        split->Init(n, n, true);
        split->SetMode(1);
        // Without a successful split the transform is dropped, so Transform skips that step and
        // the loop below considers every ink beyond the first three except black.
        if (split->AutoSplitChannels(deviceModel, 100, 100, 0) <= 0) fInkSplit.Set(nullptr, false);
    }

    KvInkSplitTrafo splitProbe;
    auto solidLCh = [&](int channel) {
        return KvColorConversion(kLCh,
                                 deviceModel->Transform(GetPrimaryColor(deviceType, channel)));
    };

    for (int i = 3; i < n; ++i)
    {
        if (i == fBlackChannel) continue;
        if (fInkSplit && fInkSplit->IsSplitted(i)) continue;
        const KvVector L = solidLCh(i);
        // A is the primary opposite to the ink's hue and thus its sector; B and E are the two
        // primaries it can replace. With A = 2 they are channels 0 and 1.
        const int A = GetTrafoToContraryPrimary(deviceModel, L);
        const int B = (A + 1) % 3, E = (A + 2) % 3;
        // Only an ink that reaches beyond the CMY gamut adds colours.
        if (cmyGamut.CalcBorderDistance(L, KvVector(), nullptr) <= 0.0) continue;
        // A lighter or darker variant of a primary is no extra ink.
        double q = splitProbe.CalcSplitQuality(deviceModel, B, i);
        // The second primary is probed only if the first has not already ruled the ink out.
        if (q < 0.8) q = std::max(q, splitProbe.CalcSplitQuality(deviceModel, E, i));
        if (q >= 0.8) continue;
        const int current = fMCChannels[A];
        // When two inks compete for a sector, the one with the higher chroma (L[1] in LCh) wins.
        if (current < 3 || L[1] > solidLCh(current)[1]) SetMultiColor(A, i);
    }

    const int method = GetMethod();
    if (method != kMultiColorStandard && method != kMultiColorSubstitute &&
        method != kMultiColorTest)
        return;
    // Only sectors with an extra ink and no set value are searched. Preservation comes first,
    // while an unset start still uses the formula's default; the start search then builds on the
    // preservation found. Each sector is tuned with the others held at their current values.
    for (int s = 0; s < 3; ++s)
        if (fMCChannels[s] >= 3 && fPreservation[s] < 0.0)
            BisectOnVolume(fPreservation, s, deviceModel);
    for (int s = 0; s < 3; ++s)
        if (fMCChannels[s] >= 3 && fStart[s] < 0.0) BisectOnVolume(fStart, s, deviceModel);
}
