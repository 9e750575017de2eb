/*
 * Measures how far apart two colours are, under a mode held in the object. Difference dispatches
 * on that mode to a static per-mode function, which converts both inputs to the space it needs and
 * returns a signed vector, and DifferenceToDelta then collapses that vector to one number. Many of
 * the metrics share the small helpers at the top, which split a chromatic distance into chroma and
 * hue parts. Weights and correction terms are folded into the vector itself, so that its plain
 * length is already the final distance. The matrix methods apply the same path column by column.
 */
#include "KvColor/KvColorDifference.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvCore/KvSharedConstants.h"
#include "KvCore/KvString.h"
#include "KvSystem/KvForkLocks.h"

// Indexed by mode, so the order must match the enum in the header. A new mode needs an entry at
// the same position in all three tables, as NameToMode returns the array index itself as the mode.
const char* const gColorDifferenceNames[34] = {
    "Delta-Auto",       "Delta-Raw",          "DeltaE-76",        "Delta-LCh",
    "Delta-Luv",        "Delta-JCh",          "Delta-Jab",        "DeltaE-94",
    "DeltaE-2000",      "DeltaE-DIN99",       "DeltaE-DIN99d",    "DeltaE-94-Kuehni",
    "Delta-XYZ",        "Delta-ab",           "Delta-LC",         "Delta-Lh",
    "Delta-L",          "Delta-C",            "Delta-H",          "Delta-Lcsh",
    "Delta-OOGv1",      "Delta-Perceptual",   "Delta-Colorimetric", "Delta-Saturation",
    "Delta-Lcs",        "Delta-RGB",          "Delta-Density",    "Delta-CMC 1:1",
    "Delta-CMC 2:1",    "Delta-Sort",         "Delta-Test",       "Metamerism (D65/A)",
    "Delta-Lab-Weighted", "Delta-ISO20654",
};

// "Delta" stands twice, for modes 0 and 1. The search in NameToMode stops at the first hit, so
// mode 1 can't be reached through its short name, only by "Delta-Raw" or the number 1.
const char* const gColorDifferenceShortNames[34] = {
    "Delta",  "Delta",  "dE76",   "dLCh",   "dLuv",  "dJCh",   "dJab",   "dE94",
    "dE00",   "dE99",   "dE99d",  "dE94K",  "dXYZ",  "dab",    "dLC",    "dLh",
    "dL",     "dC",     "dH",     "dLcsh",  "dOOGv1", "dPerc", "dCol",   "dSat",
    "dLcs",   "dRGB",   "dDens",  "dCMC11", "dCMC21", "dSort", "dTest",  "dMetam",
    "dLabW",  "dISO20654",
};

// Four-character type codes packed into integers, with the trailing blank being part of the code.
// The two zeros are placeholders that BestColorSpace never hands out.
const unsigned long gColorDifferenceSpace[34] = {
    0,      0,      'Lab ', 'Lab ', 'Luv ', 'JCh ', 'Jab ', 'Lab ', 'Lab ', 'Lab ', 'XYZ ', 'XYZ ',
    'XYZ ', 'Lab ', 'Lab ', 'Lab ', 'Lab ', 'Lab ', 'Lab ', 'Lcs ', 'Lcs ', 'Lcs ', 'Lcs ', 'Lcs ',
    'Lcs ', 'RGB ', 'dens', 'Lab ', 'Lab ', 'XYZ ', 'Lcs ', 'refl', 'Lab ', 'XYZ ',
};

namespace
{
// The rotations of the DIN99 formulas, made at load.
const double cos16 = std::cos(16.0 * kRadPerDeg);
const double sin16 = std::sin(16.0 * kRadPerDeg);
const double cos50 = std::cos(50.0 * kRadPerDeg);
const double sin50 = std::sin(50.0 * kRadPerDeg);
// 25 to the seventh power. In DifferenceDeltaE2000 it is the point where C^7 / (C^7 + 25^7)
// reaches one half, and it keeps that denominator above zero for greys.
constexpr double k25Pow7 = 6103515625.0;

double Sqr(double x)
{
    return x * x;
}

// Builds a result of one to three channels with type 0, since weighted or polar differences are
// not coordinates of a colour space.
KvVector Vec(int dim, double v0, double v1 = 0.0, double v2 = 0.0)
{
    return KvVector(dim, 0, v0, v1, v2);
}

// Lightness, chroma and signed hue differences of two colours with cartesian chromatic
// coordinates (a, b). The hue difference is made non-negative from the other components
// and negated when colour 2 lies counter-clockwise of colour 1.
struct PolarDifference
{
    double dL;
    double dC;
    double dH;
};

// Sign of the cross product of the two chromatic vectors. For (1, 0) and (0, 1) the test is 1 > 0,
// colour 2 lies counter-clockwise, and the result is -1. Equal hues or a neutral colour give +1,
// never 0, so the factor can't wipe out a difference.
double HueSign(double a1, double b1, double a2, double b2)
{
    return a1 * b2 > b1 * a2 ? -1.0 : 1.0;
}

// Works without hue angles, so there is no wrap at 360 degrees to handle: hue is what remains of
// the squared chromatic distance once the chroma part is taken away.
PolarDifference Polar(double L1, double a1, double b1, double L2, double a2, double b2)
{
    PolarDifference d;
    d.dL = L1 - L2;
    d.dC = std::hypot(a1, b1) - std::hypot(a2, b2);
    double dH2 = Sqr(a1 - a2) + Sqr(b1 - b2) - Sqr(d.dC);
    // The remainder can fall slightly below zero by rounding when the hues are equal. Without fabs
    // the square root would then give NaN.
    d.dH = std::sqrt(std::fabs(dH2)) * HueSign(a1, b1, a2, b2);
    return d;
}

// Reads the first three channels as lightness and two cartesian chromatic axes, so the caller must
// already have converted both vectors to such a space.
PolarDifference PolarOf(const KvVector& v1, const KvVector& v2)
{
    return Polar(v1[0], v1[1], v1[2], v2[0], v2[1], v2[2]);
}

PolarDifference LabPolar(const KvVector& c1, const KvVector& c2)
{
    return PolarOf(KvColorConversion(kLab, c1), KvColorConversion(kLab, c2));
}

// Splits the distance of two points of the (c, s) plane into a chroma part dC >= 0 and a
// squared hue part dH2 so that dC^2 + dH2 is the squared distance.
void SplitChromaHue(double c1, double s1, double c2, double s2, double& dC, double& dH2)
{
    double C1 = std::hypot(c1, s1);
    double C2 = std::hypot(c2, s2);
    double dist2 = Sqr(c1 - c2) + Sqr(s1 - s2);
    // With equal chromas the whole distance is hue, and with one neutral colour it is all chroma.
    // Taking these cases here also keeps the divisions below away from a zero chroma.
    if (C1 == C2 || C1 <= 0.0 || C2 <= 0.0)
    {
        dC = std::fabs(C1 - C2);
        dH2 = std::fabs(dist2 - Sqr(dC));
        return;
    }
    // The larger chroma vector scaled down to the smaller chroma gives the hue part.
    double k1 = C2 < C1 ? C2 / C1 : 1.0;
    double k2 = C1 < C2 ? C1 / C2 : 1.0;
    // Both vectors now have the smaller chroma, so their distance is due to hue alone. For (10, 0)
    // and (0, 5) the first shrinks to (5, 0), giving h2 = 50 and d2 = 25.
    double h2 = Sqr(k1 * c1 - k2 * c2) + Sqr(k1 * s1 - k2 * s2);
    double d2 = Sqr(C1 - C2);
    double sum = d2 + h2;
    // The two parts don't add up to the true squared distance by themselves, so both are scaled by
    // one ratio. In the example 125 / 75 turns 25 and 50 into 41.7 and 83.3, which sum to 125
    // again.
    double r = sum != 0.0 ? dist2 / sum : 0.0;
    dC = std::sqrt(d2 * r);
    dH2 = h2 * r;
}

// Both colours in 'Lcs ', with c and s weighted for the gamut-mapping metrics.
void LcsPair(const KvVector& c1, const KvVector& c2, double wc, double ws, double l[2],
             double c[2], double s[2])
{
    KvVector v1 = KvColorConversion(kLcs, c1);
    KvVector v2 = KvColorConversion(kLcs, c2);
    l[0] = v1[0];
    // The weights go onto the axes before a chroma is formed, so unequal weights change hue
    // directions as well as lengths. With both at 1 the values are plain Lcs.
    c[0] = v1[1] * wc;
    s[0] = v1[2] * ws;
    l[1] = v2[0];
    c[1] = v2[1] * wc;
    s[1] = v2[2] * ws;
}

// XYZ with X replaced by fx X + fz Z.
KvVector ModifyX(const KvVector& xyz, double fx, double fz)
{
    KvVector v(xyz);
    v[0] = fx * xyz[0] + fz * xyz[2];
    return v;
}

// The default conversion under another white emission, for the metamerism index.
class IlluminantConversion
{
public:
    // The white is set once here and the object is used as const afterwards, so one instance can
    // serve repeated comparisons.
    explicit IlluminantConversion(const KvVector& emission)
    {
        fTrafo.SetWhiteBase(emission, 0.0);
    }
    KvVector Lab(const KvVector& c) const
    {
        return fTrafo.Convert(kLab, c);
    }

private:
    KvDefaultColorTrafo fTrafo;
};

// Built on the first call and kept for later ones, so the white setup isn't repeated per colour
// pair.
const IlluminantConversion& D65Conversion()
{
    static const KvNeverDestroyed<IlluminantConversion> conversion(D65Emission());
    return *conversion;
}
// The bool exists only to run the registration during static initialisation. The lambda discards
// the reference, as its sole purpose is to bring the static inside D65Conversion into being.
const bool kD65ConversionBeforeFork = KvRegisterForkStatic([] { (void)D65Conversion(); });

const IlluminantConversion& AConversion()
{
    static const KvNeverDestroyed<IlluminantConversion> conversion(AEmission());
    return *conversion;
}
const bool kAConversionBeforeFork = KvRegisterForkStatic([] { (void)AConversion(); });
} // namespace

// --- Public functions ------------------------------------------------------------------

KvVector Lab2Lab99(const KvVector& lab)
{
    KvVector v(lab);
    double L = lab[0];
    double a = lab[1];
    double b = lab[2];
    double e = a * cos16 + b * sin16;
    double f = 0.7 * (b * cos16 - a * sin16);
    double G = std::hypot(e, f);
    // Compresses chroma logarithmically. The quotient tends to 1 as G goes to 0, so 1 is used
    // there in place of 0 / 0.
    double k = G == 0.0 ? 1.0 : std::log(1.0 + 0.045 * G) / (0.045 * G);
    // The factor maps L = 100 back to 100, as ln(2.58) is about 0.948. Zero and negative lightness
    // pass unchanged, which keeps the logarithm away from arguments it can't take.
    v[0] = L > 0.0 ? 105.51 * std::log(1.0 + 0.0158 * L) : L;
    v[1] = k * e;
    v[2] = k * f;
    return v;
}

KvVector XYZ2Lab99d(const KvVector& colour, const KvVector& white)
{
    KvVector xyz = ModifyX(KvColorConversion(kXYZ, colour), 1.12, -0.12);
    // The white gets the same X change as the colour. Otherwise a colour equal to the white would
    // no longer come out neutral.
    KvVector w = ModifyX(KvColorConversion(kXYZ, white), 1.12, -0.12);
    KvVector v = KvCIEBaseConversion::XYZ2Lab(xyz, w);
    double L = v[0];
    double a = v[1];
    double b = v[2];
    double e = a * cos50 + b * sin50;
    double f = 1.14 * (b * cos50 - a * sin50);
    double G = std::hypot(e, f);
    double C = 22.5 * std::log(1.0 + 0.06 * G);
    // The axes were turned by 50 degrees before the b axis was stretched, and the angle is turned
    // back here. For a neutral colour atan2(0, 0) is 0 and C is 0, so both chromatic channels end
    // at 0.
    double h = std::atan2(f, e) + 50.0 * kRadPerDeg;
    v[0] = L > 0.0 ? 325.21943394896743 * std::log(1.0 + 0.0036 * L) : L;
    v[1] = C * std::cos(h);
    v[2] = C * std::sin(h);
    return v;
}

// --- KvColorDifference ------------------------------------------------------------------

KvColorDifference::~KvColorDifference() = default;

// The tries run from strict to loose, and the order matters: the numeric reading comes only after
// both name tables have failed, and the aliases come last.
eKvColorDifference KvColorDifference::NameToMode(const char* name)
{
    if (name == nullptr) return -1;
    for (int i = 0; i < kModeCount; ++i)
        if (std::strcmp(name, gColorDifferenceNames[i]) == 0) return i;
    for (int i = 0; i < kModeCount; ++i)
        if (std::strcmp(name, gColorDifferenceShortNames[i]) == 0) return i;
    long number = KvString(name).atol();
    // "0" and "34" are both rejected here. Text without a leading number converts to 0, so
    // accepting 0 would turn every unknown name into Delta-Auto and the aliases below would never
    // be tried.
    if (number >= 1 && number < kModeCount) return static_cast<eKvColorDifference>(number);
    if (std::strcmp(name, "Auto") == 0) return kDeltaAuto;
    if (std::strcmp(name, "dE2000") == 0) return kDeltaE2000;
    if (std::strcmp(name, "CIECAM02") == 0) return kDeltaJCh;
    if (std::strcmp(name, "Perceptual") == 0) return kDeltaPerceptual;
    return -1;
}

eKvColorDifference KvColorDifference::NameToMode(const KvString& name)
{
    return NameToMode(name.c_str());
}

unsigned long KvColorDifference::BestColorSpace(unsigned long type) const
{
    // The range test also guards the table access, because neither the constructor nor SetType
    // checks the mode.
    if (fType >= kDeltaE76 && fType < kModeCount) return gColorDifferenceSpace[fType];
    return type;
}

// An invalid mode, such as the -1 from NameToMode, is stored without complaint and first raises an
// error here.
KvVector KvColorDifference::Difference(const KvVector& c1, const KvVector& c2) const
{
    switch (fType)
    {
    case kDeltaAuto:
        return DifferenceAuto(c1, c2);
    case kDeltaRaw:
        return c1 - c2;
    case kDeltaE76:
        return DifferenceLab(c1, c2);
    case kDeltaLCh:
        return DifferenceLCh(c1, c2);
    case kDeltaLuv:
        return DifferenceLuv(c1, c2);
    case kDeltaJCh:
        return DifferenceJCh(c1, c2);
    case kDeltaJab:
        return DifferenceJab(c1, c2);
    case kDeltaE94:
        return DifferenceDeltaE94(c1, c2);
    case kDeltaE2000:
        return DifferenceDeltaE2000(c1, c2);
    case kDeltaE99:
        return DifferenceDeltaE99(c1, c2);
    case kDeltaE99d:
        return DifferenceDeltaE99d(c1, c2);
    case kDeltaE94Kuehni:
        return DifferenceDeltaE94Kuehni(c1, c2);
    case kDeltaXYZ:
        return DifferenceXYZ(c1, c2);
    case kDeltaab:
        return Differenceab(c1, c2);
    case kDeltaLC:
        return DifferenceLC(c1, c2);
    case kDeltaLh:
        return DifferenceLh(c1, c2);
    case kDeltaL:
        return DifferenceL(c1, c2);
    case kDeltaC:
        return DifferenceC(c1, c2);
    case kDeltaH:
        return DifferenceH(c1, c2);
    // Both modes share one function and give identical results, as that function ignores the mode
    // it is passed.
    case kDeltaLcsh:
    case kDeltaTest:
        return DifferenceLcsh(c1, c2, fType);
    case kDeltaOOGv1:
        return DifferenceOOGv1(c1, c2);
    case kDeltaPerceptual:
    case kDeltaColorimetric:
    case kDeltaSaturation:
        return DifferenceOOGv2(c1, c2, fType);
    case kDeltaLcs:
        return DifferenceLcs(c1, c2);
    case kDeltaRGB:
        return DifferenceRGB(c1, c2);
    case kDeltaDensity:
        return DifferenceDensityCMYK(c1, c2);
    case kDeltaCMC11:
        return DifferenceDeltaCMC(c1, c2, 1.0, 1.0);
    case kDeltaCMC21:
        return DifferenceDeltaCMC(c1, c2, 2.0, 1.0);
    case kDeltaSort:
        return DifferenceDeltaSort(c1, c2);
    case kMetamerism:
        return DifferenceMetamerism(c1, c2);
    case kDeltaLabWeighted:
        return DifferenceLabWeighted(c1, c2);
    case kDeltaISO20654:
        return DifferenceISO20654(c1, c2);
    default:
        throw KvError(kArgErr, "unknown colour difference mode", __FILE__, __LINE__);
    }
}

// Both steps are virtual calls, so a subclass that overrides either one changes Delta, and through
// it DeltaMatrix, as well.
double KvColorDifference::Delta(const KvVector& c1, const KvVector& c2) const
{
    return DifferenceToDelta(Difference(c1, c2));
}

double KvColorDifference::DifferenceToDelta(const KvVector& difference) const
{
    // The largest ink difference decides, not the sum over the inks: (0.1, -0.3, 0, 0) gives 0.3,
    // where the length would be about 0.316.
    if (fType == kDeltaDensity)
    {
        double largest = 0.0;
        for (int i = 0; i < difference.GetDim(); ++i)
            largest = std::max(largest, std::fabs(difference.Value(i)));
        return largest;
    }
    return difference.Length();
}

KvMatrix KvColorDifference::DifferenceMatrix(const KvMatrix& m1, const KvMatrix& m2) const
{
    // The first column is computed ahead of the loop because its result fixes the row count and
    // type of the matrix. Depending on the mode a difference can have one channel, as for Delta-L,
    // or four, as for density.
    KvVector first = Difference(m1.GetColVector(0), m2.GetColVector(0));
    int width = m1.Width();
    KvMatrix result(first.GetDim(), width, first.GetType());
    if (first.GetDim() == 0) return result;
    result.SetColVector(0, first);
    for (int i = 1; i < width; ++i)
        result.SetColVector(i, Difference(m1.GetColVector(i), m2.GetColVector(i)));
    return result;
}

KvVector KvColorDifference::DeltaMatrix(const KvMatrix& m1, const KvMatrix& m2) const
{
    // The width comes from m1 alone, so m2 needs at least as many columns. Zero columns simply
    // give an empty vector.
    int width = m1.Width();
    KvVector result(width, 0);
    for (int i = 0; i < width; ++i)
        result.Value(i) = Delta(m1.GetColVector(i), m2.GetColVector(i));
    return result;
}

// --- Per-mode differences ------------------------------------------------------------------

KvVector KvColorDifference::DifferenceAuto(const KvVector& c1, const KvVector& c2)
{
    // Only the type of colour 1 is tested. If it is a CIE space the comparison takes place in Lab,
    // whatever colour 2 is.
    if (KvColorType::IsCIESpace(c1.GetType())) return DifferenceLab(c1, c2);
    // The colour with fewer channels is converted to the type of the other, so a three-channel
    // colour 1 against a four-channel colour 2 is compared in four channels. With equal counts the
    // type of colour 1 wins.
    if (c1.GetDim() < c2.GetDim()) return KvColorConversion(c2.GetType(), c1) - c2;
    return c1 - KvColorConversion(c1.GetType(), c2);
}

KvVector KvColorDifference::DifferenceLab(const KvVector& c1, const KvVector& c2)
{
    return KvColorConversion(kLab, c1) - KvColorConversion(kLab, c2);
}

KvVector KvColorDifference::DifferenceLCh(const KvVector& c1, const KvVector& c2)
{
    PolarDifference d = LabPolar(c1, c2);
    return Vec(3, d.dL, d.dC, d.dH);
}

KvVector KvColorDifference::DifferenceLC(const KvVector& c1, const KvVector& c2)
{
    PolarDifference d = LabPolar(c1, c2);
    return Vec(2, d.dL, d.dC);
}

KvVector KvColorDifference::DifferenceLh(const KvVector& c1, const KvVector& c2)
{
    PolarDifference d = LabPolar(c1, c2);
    return Vec(2, d.dL, d.dH);
}

KvVector KvColorDifference::DifferenceL(const KvVector& c1, const KvVector& c2)
{
    return Vec(1, KvColorConversion(kLab, c1)[0] - KvColorConversion(kLab, c2)[0]);
}

KvVector KvColorDifference::DifferenceC(const KvVector& c1, const KvVector& c2)
{
    return Vec(1, LabPolar(c1, c2).dC);
}

KvVector KvColorDifference::DifferenceH(const KvVector& c1, const KvVector& c2)
{
    return Vec(1, LabPolar(c1, c2).dH);
}

KvVector KvColorDifference::Differenceab(const KvVector& c1, const KvVector& c2)
{
    KvVector l1 = KvColorConversion(kLab, c1);
    KvVector l2 = KvColorConversion(kLab, c2);
    return Vec(2, l1[1] - l2[1], l1[2] - l2[2]);
}

// CIE 1994 on two CIELAB colours, with the geometric mean of the chromas as weight.
static KvVector DeltaE94OfLab(const KvVector& l1, const KvVector& l2)
{
    double C1 = std::hypot(l1[1], l1[2]);
    double C2 = std::hypot(l2[1], l2[2]);
    double dL = l1[0] - l2[0];
    double dC = C1 - C2;
    double dE2 = Sqr(dL) + Sqr(l1[1] - l2[1]) + Sqr(l1[2] - l2[2]);
    double dH = std::sqrt(std::fabs(dE2 - Sqr(dL) - Sqr(dC))) * HueSign(l1[1], l1[2], l2[1], l2[2]);
    // The geometric mean makes the weights independent of the order of the colours. Chromas 20 and
    // 80 give 40, so chroma is divided by 2.8 and hue by 1.6. If either colour is neutral, the
    // mean is 0 and both divisors are 1.
    double Cm = std::sqrt(C1 * C2);
    return Vec(3, dL, dC / (1.0 + 0.045 * Cm), dH / (1.0 + 0.015 * Cm));
}

KvVector KvColorDifference::DifferenceDeltaE94(const KvVector& c1, const KvVector& c2)
{
    return DeltaE94OfLab(KvColorConversion(kLab, c1), KvColorConversion(kLab, c2));
}

KvVector KvColorDifference::DifferenceDeltaE94Kuehni(const KvVector& c1, const KvVector& c2)
{
    // The white passes through the same X change as both colours and is handed to XYZ2Lab
    // explicitly, so D50 white stays neutral in the modified space.
    KvVector white = ModifyX(D50XYZ(), 1.06, -0.1);
    KvVector x1 = ModifyX(KvColorConversion(kXYZ, c1), 1.06, -0.1);
    KvVector x2 = ModifyX(KvColorConversion(kXYZ, c2), 1.06, -0.1);
    return DeltaE94OfLab(KvCIEBaseConversion::XYZ2Lab(x1, white),
                         KvCIEBaseConversion::XYZ2Lab(x2, white));
}

KvVector KvColorDifference::DifferenceDeltaE2000(const KvVector& c1, const KvVector& c2)
{
    KvVector l1 = KvColorConversion(kLab, c1);
    KvVector l2 = KvColorConversion(kLab, c2);
    double L1 = l1[0], a1 = l1[1], b1 = l1[2];
    double L2 = l2[0], a2 = l2[1], b2 = l2[2];

    // 1. a' from the mean chroma.
    double Cbar = 0.5 * (std::hypot(a1, b1) + std::hypot(a2, b2));
    double Cbar7 = std::pow(Cbar, 7.0);
    // Stretches the a axis mostly for weak colours: G is 0.5 at chroma 0, about 0.146 at chroma
    // 25, and tends to 0 for strong chroma.
    double G = 0.5 * (1.0 - std::sqrt(Cbar7 / (Cbar7 + k25Pow7)));
    double a1p = (1.0 + G) * a1;
    double a2p = (1.0 + G) * a2;

    // 2. C' and h' in 0..2 pi.
    double C1p = std::hypot(a1p, b1);
    double C2p = std::hypot(a2p, b2);
    double h1p = std::atan2(b1, a1p);
    if (h1p < 0.0) h1p += 2.0 * kPi;
    double h2p = std::atan2(b2, a2p);
    if (h2p < 0.0) h2p += 2.0 * kPi;

    // 3. Mean hue and hue difference across the 0 / 2 pi seam.
    double Hbar = 0.5 * (h1p + h2p);
    // For 350 and 20 degrees the plain mean is 185, on the wrong side of the circle. The sum of
    // 370 is not below 360, so 180 is subtracted, giving 5. The difference of -330 becomes 30 in
    // the same way.
    if (std::fabs(h1p - h2p) > kPi) Hbar += (h1p + h2p < 2.0 * kPi) ? kPi : -kPi;
    double dhp = h2p - h1p;
    if (dhp > kPi)
        dhp -= 2.0 * kPi;
    else if (dhp < -kPi)
        dhp += 2.0 * kPi;

    // 4. Hue weighting.
    double T = 1.0 - 0.17 * std::cos(Hbar - 30.0 * kRadPerDeg) + 0.24 * std::cos(2.0 * Hbar) +
               0.32 * std::cos(3.0 * Hbar + 6.0 * kRadPerDeg) -
               0.20 * std::cos(4.0 * Hbar - 63.0 * kRadPerDeg);

    // 5. Weighting functions.
    double Lbar50 = Sqr(0.5 * (L1 + L2) - 50.0);
    double Cbarp = 0.5 * (C1p + C2p);
    double SL = 1.0 + 0.015 * Lbar50 / std::sqrt(20.0 + Lbar50);
    double SC = 1.0 + 0.045 * Cbarp;
    double SH = 1.0 + 0.015 * Cbarp * T;

    // 6. Weighted differences.
    double vL = (L1 - L2) / SL;
    double vC = (C1p - C2p) / SC;
    // dhp is colour 2 minus colour 1, hence the minus sign, which restores the direction used by
    // the other channels. If one colour is neutral the product of chromas is 0, so its meaningless
    // hue angle has no effect, neither through SH nor through the rotation term.
    double vH = -2.0 * std::sqrt(C1p * C2p) * std::sin(0.5 * dhp) / SH;

    // 7. The rotation term folded into the length.
    double dTheta = 30.0 * std::exp(-Sqr((Hbar * kDegPerRad - 275.0) / 25.0));
    double Cbarp7 = std::pow(Cbarp, 7.0);
    double RC = 2.0 * std::sqrt(Cbarp7 / (Cbarp7 + k25Pow7));
    double len2 = Sqr(vL) + Sqr(vC) + Sqr(vH);
    if (len2 > 0.0)
    {
        // The formula adds a mixed chroma-hue term to the squared length, which no single channel
        // can hold. Scaling all three by one factor gives the vector the right length while
        // keeping its direction. The channels are therefore no longer the bare weighted
        // differences.
        double f = std::sqrt(
            std::fabs((len2 - RC * std::sin(2.0 * dTheta * kRadPerDeg) * vC * vH) / len2));
        vL *= f;
        vC *= f;
        vH *= f;
    }
    return Vec(3, vL, vC, vH);
}

KvVector KvColorDifference::DifferenceDeltaE99(const KvVector& c1, const KvVector& c2)
{
    PolarDifference d = PolarOf(Lab2Lab99(KvColorConversion(kLab, c1)),
                                Lab2Lab99(KvColorConversion(kLab, c2)));
    return Vec(3, d.dL, d.dC, d.dH);
}

KvVector KvColorDifference::DifferenceDeltaE99d(const KvVector& c1, const KvVector& c2)
{
    KvVector white = D50XYZ();
    PolarDifference d = PolarOf(XYZ2Lab99d(c1, white), XYZ2Lab99d(c2, white));
    return Vec(3, d.dL, d.dC, d.dH);
}

KvVector KvColorDifference::DifferenceDeltaCMC(const KvVector& c1, const KvVector& c2, double l,
                                               double c)
{
    KvVector l1 = KvColorConversion(kLab, c1);
    KvVector l2 = KvColorConversion(kLab, c2);
    PolarDifference d = PolarOf(l1, l2);
    // From here on the weights depend on colour 1 alone, so swapping the colours generally changes
    // the size of the result, not just its signs.
    double L1 = l1[0];
    double C1 = std::hypot(l1[1], l1[2]);
    double h1 = std::atan2(l1[2], l1[1]) * kDegPerRad;
    // The hue window below is given in 0..360, so the negative half of the atan2 range has to be
    // shifted first.
    if (h1 < 0.0) h1 += 360.0;
    double T = (h1 >= 164.0 && h1 <= 345.0)
                   ? 0.56 + std::fabs(0.2 * std::cos((h1 + 168.0) * kRadPerDeg))
                   : 0.36 + std::fabs(0.4 * std::cos((h1 + 35.0) * kRadPerDeg));
    // The constant joins the curve almost without a step: at L1 = 16 the curve gives about 0.511
    // too.
    double SL = L1 < 16.0 ? 0.511 : 0.040975 * L1 / (1.0 + 0.01765 * L1);
    double SC = 0.0638 * C1 / (1.0 + 0.0131 * C1) + 0.638;
    double C14 = Sqr(Sqr(C1));
    // Blends the hue-dependent factor T in with growing chroma. F is 0 for a neutral reference,
    // where SH equals SC, and about 0.92 at chroma 10.
    double F = std::sqrt(C14 / (C14 + 1900.0));
    double SH = SC * (F * T + 1.0 - F);
    return Vec(3, d.dL / (l * SL), d.dC / (c * SC), d.dH / SH);
}

KvVector KvColorDifference::DifferenceXYZ(const KvVector& c1, const KvVector& c2)
{
    return KvColorConversion(kXYZ, c1) - KvColorConversion(kXYZ, c2);
}

KvVector KvColorDifference::DifferenceLuv(const KvVector& c1, const KvVector& c2)
{
    return KvColorConversion('Luv ', c1) - KvColorConversion('Luv ', c2);
}

KvVector KvColorDifference::DifferenceJCh(const KvVector& c1, const KvVector& c2)
{
    KvVector j1 = KvColorConversion('JCh ', c1);
    KvVector j2 = KvColorConversion('JCh ', c2);
    // The cartesian form is fetched as well, so that hue is derived from a distance and not from
    // subtracting two angles that may lie on either side of 0.
    KvVector p1 = KvColorConversion('Jab ', c1);
    KvVector p2 = KvColorConversion('Jab ', c2);
    double dL = j1[0] - j2[0];
    double dC = j1[1] - j2[1];
    double dH2 = Sqr(p1[1] - p2[1]) + Sqr(p1[2] - p2[2]) - Sqr(dC);
    double dH = std::sqrt(std::fabs(dH2)) * HueSign(p1[1], p1[2], p2[1], p2[2]);
    return Vec(3, dL, dC, dH);
}

KvVector KvColorDifference::DifferenceJab(const KvVector& c1, const KvVector& c2)
{
    return KvColorConversion('Jab ', c1) - KvColorConversion('Jab ', c2);
}

KvVector KvColorDifference::DifferenceLcs(const KvVector& c1, const KvVector& c2)
{
    return KvColorConversion(kLcs, c1) - KvColorConversion(kLcs, c2);
}

KvVector KvColorDifference::DifferenceLcsh(const KvVector& c1, const KvVector& c2,
                                           eKvColorDifference)
{
    double l[2], c[2], s[2];
    LcsPair(c1, c2, 1.0, 1.0, l, c, s);
    double dC = 0.0;
    double dH2 = 0.0;
    SplitChromaHue(c[0], s[0], c[1], s[1], dC, dH2);
    // SplitChromaHue returns dC without a sign, so the direction is put back here. The squares of
    // dC and the hue part still sum to the squared c, s distance, so Delta matches that of
    // Delta-Lcs up to rounding.
    if (std::hypot(c[0], s[0]) < std::hypot(c[1], s[1])) dC = -dC;
    return Vec(3, l[0] - l[1], dC, std::sqrt(dH2) * HueSign(c[0], s[0], c[1], s[1]));
}

KvVector KvColorDifference::DifferenceOOGv1(const KvVector& c1, const KvVector& c2)
{
    double l[2], c[2], s[2];
    LcsPair(c1, c2, 1.3, 0.95, l, c, s);
    double L1 = l[0], L2 = l[1];
    double C1 = std::hypot(c[0], s[0]);
    double C2 = std::hypot(c[1], s[1]);
    double dL = std::fabs(L1 - L2);

    // The lightness term compares both lightnesses with a point o on the way from the
    // more chromatic colour towards the middle grey.
    double o;
    double lightness;
    if (C1 > C2)
    {
        double t = std::min(0.01 * C1, 0.5);
        // Take lightness 80 and chroma 60 against lightness 60 and chroma 30. t is capped at 0.5,
        // o is 80 - 30 * 0.5 * 0.5 = 72.5, and the lightness term becomes 0.6 * 20 + 0.4 * (12.5 -
        // 7.5) = 14 instead of 20.
        o = L1 - (L1 - 50.0) * (1.0 - C2 / C1) * t;
        lightness = 0.6 * dL + 0.4 * (std::fabs(o - L2) - std::fabs(o - L1));
    }
    else if (C1 < C2)
    {
        double t = std::min(0.01 * C2, 0.5);
        o = L2 - (L2 - 50.0) * (1.0 - C1 / C2) * t;
        lightness = 0.6 * dL + 0.4 * (std::fabs(o - L1) - std::fabs(o - L2));
    }
    else
    {
        o = 0.5 * (L1 + L2);
        lightness = dL;
    }

    double Cg = std::sqrt(C1 * C2);
    // Darker reference points lower the chroma weight, with 0.2 as the floor.
    double u = std::max(0.2, o / 100.0);
    double w = 1.0 / (1.0 + 0.01 * Cg);
    if (Cg > 30.0)
    {
        w *= u;
    }
    else if (Cg > 10.0)
    {
        double x = (Cg - 10.0) / 20.0;
        // Smooth step that brings u in between mean chroma 10 and 30. It is 0 at 10 and 1 at 30,
        // so the weight meets both neighbouring cases without a jump.
        double sm = 3.0 * x * x - 2.0 * x * x * x;
        w *= 1.0 - sm + u * sm;
    }
    double E = std::fabs(C1 - C2);
    // Small chroma differences count almost in full and large ones approach the weight w. With w =
    // 0.5, E = 2 gives 1.5, while E = 98 gives about 50.
    double chroma = (w * E + 2.0) / (2.0 + E) * E;
    double dist2 = Sqr(c[0] - c[1]) + Sqr(s[0] - s[1]);
    double hue = std::sqrt(std::fabs(dist2 - E * E)) * HueSign(c[0], s[0], c[1], s[1]);
    return Vec(3, L1 < L2 ? -lightness : lightness, C1 < C2 ? -chroma : chroma, hue);
}

KvVector KvColorDifference::DifferenceOOGv2(const KvVector& c1, const KvVector& c2,
                                            eKvColorDifference mode)
{
    // Perceptual (and colorimetric) constants, or those of the saturation mapping.
    bool saturation = mode == kDeltaSaturation;
    // The offset sets how quickly the chroma weight takes hold, kCLo and kCHi bound its
    // chroma-dependent factor, and kCLLo is the floor of its lightness-dependent factor.
    double kCOffs = saturation ? 6.0 : 2.0;
    double kCLo = saturation ? 0.5 : 0.25;
    double kCHi = saturation ? 1.0 : 0.65;
    double kCLRange = saturation ? -0.0004 : -0.0003;
    double kCLLo = saturation ? 0.25 : 0.0;

    double l[2], c[2], s[2];
    LcsPair(c1, c2, 1.3, 0.95, l, c, s);
    double L1 = l[0], L2 = l[1];
    double C1 = std::hypot(c[0], s[0]);
    double C2 = std::hypot(c[1], s[1]);
    double dC = 0.0;
    double dH2 = 0.0;
    SplitChromaHue(c[0], s[0], c[1], s[1], dC, dH2);

    // Mean lightness that leans towards the more chromatic colour. Chromas 0 and 3 give weights 1
    // and 10 out of 11. The added ones make it the plain mean for two neutral colours and keep the
    // divisor at 2 or more.
    double Lm = ((C2 * C2 + 1.0) * L2 + (C1 * C1 + 1.0) * L1) / (C1 * C1 + C2 * C2 + 2.0);
    double Cmin = std::min(C1, C2);
    // Falls from 1 for a neutral colour towards 0, moving the second factor of w from kCHi down to
    // kCLo as the smaller chroma grows.
    double wC = std::exp(-0.0005 * Cmin * Cmin);
    double wL = std::exp(std::min(0.01 * (Cmin + Lm), 1.0) * Sqr(100.0 - Lm) * kCLRange);
    double w = ((1.0 - kCLLo) * wL + kCLLo) * (kCLo + (kCHi - kCLo) * wC);
    // The same kind of transition as in DifferenceOOGv1: the factor is near 1 for small dC and
    // nears w for large dC. As dC is not negative, the divisor can't drop below kCOffs.
    double chroma = dC * (w * dC + kCOffs) / (kCOffs + dC);
    return Vec(3, L1 - L2, C1 < C2 ? -chroma : chroma,
               std::sqrt(dH2) * HueSign(c[0], s[0], c[1], s[1]));
}

KvVector KvColorDifference::DifferenceRGB(const KvVector& c1, const KvVector& c2)
{
    return KvColorConversion('RGB ', c1) - KvColorConversion('RGB ', c2);
}

// Compares 10^-D and not the densities, so a step between dark inks counts less: densities 1 and 2
// differ by 0.1 - 0.01 = 0.09, densities 0 and 1 by 0.9. A positive channel means colour 1 is the
// less dense one.
KvVector KvColorDifference::DifferenceDensityCMYK(const KvVector& c1, const KvVector& c2)
{
    KvVector d1 = KvColorConversion('DENS', c1);
    KvVector d2 = KvColorConversion('DENS', c2);
    KvVector r(4, 0);
    for (int i = 0; i < 4; ++i)
        r.Value(i) = std::pow(10.0, -d1[i]) - std::pow(10.0, -d2[i]);
    return r;
}

// Adds the spread between the largest and smallest channel difference to the distance, so an
// uneven difference ranks above an even one of the same length. The single channel has no sign,
// unlike in most other modes.
KvVector KvColorDifference::DifferenceDeltaSort(const KvVector& c1, const KvVector& c2)
{
    KvVector d = DifferenceXYZ(c1, c2);
    return KvVector(1, d.GetType(), d.Length() + d.Max() - d.Min());
}

// Takes the Lab difference under each of the two whites and subtracts one from the other. A pair
// that differs by the same amount under both gives zero, even if the two colours are far apart.
KvVector KvColorDifference::DifferenceMetamerism(const KvVector& c1, const KvVector& c2)
{
    const IlluminantConversion& d65 = D65Conversion();
    const IlluminantConversion& a = AConversion();
    KvVector underD65 = d65.Lab(c1) - d65.Lab(c2);
    KvVector underA = a.Lab(c1) - a.Lab(c2);
    return underD65 - underA;
}

KvVector KvColorDifference::DifferenceLabWeighted(const KvVector& c1, const KvVector& c2)
{
    KvVector l1 = KvColorConversion(kLab, c1);
    KvVector l2 = KvColorConversion(kLab, c2);
    double da = l1[1] - l2[1];
    double db = l1[2] - l2[2];
    // The weight grows with the difference and keeps its sign: 0.2 becomes 0.12, 1 stays 1, and 3
    // becomes 6. Lightness is left unweighted.
    return Vec(3, l1[0] - l2[0], 0.5 * (std::fabs(da) + 1.0) * da,
               0.5 * (std::fabs(db) + 1.0) * db);
}

// Puts X, Y and Z each through the lightness function, as a percentage of the D50 white, so a
// channel that equals the white enters as 100. The result keeps the XYZ type although its channels
// are lightness differences.
KvVector KvColorDifference::DifferenceISO20654(const KvVector& c1, const KvVector& c2)
{
    KvVector white = D50XYZ();
    KvVector x1 = KvColorConversion(kXYZ, c1);
    KvVector x2 = KvColorConversion(kXYZ, c2);
    KvVector r(3, x1.GetType());
    for (int i = 0; i < 3; ++i)
        r.Value(i) = KvCIEBaseConversion::Y2L(100.0 * x1[i] / white[i]) -
                     KvCIEBaseConversion::Y2L(100.0 * x2[i] / white[i]);
    return r;
}
