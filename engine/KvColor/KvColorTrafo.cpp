/*
 * Converts colours between device, multicolour, CIE, density and norm spaces.
 * KvColorTrafo::Convert answers simple cases directly and otherwise loops: each pass looks at the
 * colour's current type and the target, applies one step and reads the type back, until the two
 * agree. Device colours reach the CIE side through RGB and a fixed RGB model scaled to the
 * object's reference white, while ink colours meet in CMY and CMYK. The small norm converters only
 * rescale channels by their type's range. The free conversion functions run on one shared default
 * object.
 */
#include "KvColor/KvColorTrafo.h"

#include <algorithm>
#include <typeinfo>
#include <cmath>

#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvTrafoList.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSpinLock.h"
#include "KvColor/KvSignatureNames.h"
#include "KvCore/KvErrorCodes.h"

namespace
{
// A route takes at most a handful of steps; the limit only stops a cycling rule set.
constexpr int kMaxConvertSteps = 100;

constexpr unsigned long k2CLR = KvSig("2CLR");
constexpr unsigned long k3CLR = KvSig("3CLR");
constexpr unsigned long kOTHRClass = KvSig("OTHR");

[[noreturn]] void ThrowWrongDataType(int line)
{
    throw KvError(kWrongDataType, nullptr, __FILE__, line);
}

KvVector Retyped(const KvVector& c, unsigned long type)
{
    KvVector result(c);
    result.SetType(type);
    return result;
}

// The fixed RGB model: linear R, G, B (0..1) to D50 XYZ, and its inverse. The D50
// white is taken as the model's own row sums, computed exactly as a colour is, so
// that full RGB lands exactly on the reference white after scaling.
struct RGBModel
{
    // The matrices serve the two public accessors; fwd and inv hold the same numbers row by row
    // for Mul3.
    KvMatrix forward;
    KvMatrix inverse;
    double fwd[9];
    double inv[9];
    double white[3];
};

constexpr double kRGBNorm2D50XYZ[9] = {
    42.65, 36.95, 16.82, //
    22.61, 68.66, 8.73,  //
    1.16,  9.51,  71.82,
};

// out must not overlap in, because out[0] is written before the later rows read in.
inline void Mul3(const double* m, const double* in, double* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[3 * r] * in[0] + m[3 * r + 1] * in[1] + m[3 * r + 2] * in[2];
}

RGBModel MakeRGBModel()
{
    RGBModel m;
    m.forward = KvMatrix(3, 3);
    for (int i = 0; i < 9; ++i)
    {
        m.fwd[i] = kRGBNorm2D50XYZ[i];
        m.forward.Value(i / 3, i % 3) = kRGBNorm2D50XYZ[i];
    }
    m.inverse = m.forward.Inv(true);
    for (int i = 0; i < 9; ++i)
        m.inv[i] = m.inverse.Value(i / 3, i % 3);
    const double one[3] = {1.0, 1.0, 1.0};
    Mul3(m.fwd, one, m.white);
    return m;
}

const RGBModel& TheRGBModel()
{
    static RGBModel* published = nullptr;
    static int lockCounter = 0;
    return KvBuildOnce(published, lockCounter,
                       []
                       {
                           return new RGBModel(MakeRGBModel());
                       });
}

// A single ink of amount percent printed over result[j]: both absorb.
inline void Overprint(double& result, double amount)
{
    // The light left by the earlier inks is multiplied by what this ink lets through, so the order
    // of inks does not matter: 50 over 50 gives 100 - 50 * 0.5 = 75.
    result = 100.0 - (100.0 - result) * (1.0 - amount / 100.0);
}

// The colour type named by a text written by Save: the display name of a known type,
// or the four characters of a code. A name that reads back as another code is
// passed over in favour of one that reproduces the text exactly.
unsigned long TypeFromText(const KvString& text)
{
    if (text.length() == 0 || text == KvColorType::GetName(0))
        return 0;
    const unsigned long named = KvColorType::GetType(text);
    if (named != 0 && KvColorType::GetName(named) == text)
        return named;
    const unsigned long sig = text.ToSig();
    if (KvColorType::GetName(sig) == text)
        return sig;
    return named != 0 ? named : sig;
}
} // namespace

// --- KvColorTrafo: construction ----------------------------------------------

KvColorTrafo::KvColorTrafo(unsigned long srcType, unsigned long dstType)
    : KvCIETrafo(srcType, dstType)
{
}

KvColorTrafo::KvColorTrafo(const KvColorTrafo& other) : KvCIETrafo(other)
{
    for (int i = 0; i < kMCColorCount; ++i)
        fMCColors[i] = other.fMCColors[i];
}

KvColorTrafo::~KvColorTrafo() = default;

void KvColorTrafo::SetMCColor(int index, const KvVector& colour)
{
    // A bad index or an untyped colour is ignored without an error. The ink is stored as CMYK,
    // since MultiColor2CMYK and MultiColor2CMY read its four values directly, and it is converted
    // by the shared default object, not by this one.
    if (index < 0 || index >= kMCColorCount || colour.GetType() == 0)
        return;
    fMCColors[index] = KvColorConversion(kCMYK, colour);
}

namespace
{
const KvVector& EmptyColor()
{
    static const KvNeverDestroyed<KvVector> empty;
    return *empty;
}
const bool kEmptyColorBeforeFork = KvRegisterForkStatic([] { (void)EmptyColor(); });
} // namespace

const KvVector& KvColorTrafo::GetMCColor(int index) const
{
    if (index < 0 || index >= kMCColorCount) return EmptyColor();
    return fMCColors[index];
}

// --- KvColorTrafo: the step loop ---------------------------------------------

KvVector KvColorTrafo::Convert(unsigned long type, const KvVector& colour) const
{
    // Type 0 asks for the destination type, or for the source type if that is 0 too. If no target
    // comes out, the colour is returned as it came.
    unsigned long target = type;
    if (target == 0)
        target = fDstType != 0 ? fDstType : fSrcType;
    if (target == 0 || colour.GetType() == target)
        return colour;

    // The steps baked links take per colour, as the step loop below takes them, without
    // its class tests: device RGB to XYZ through the RGB model (when the model answers
    // in XYZ), and one CIE space to another.
    const unsigned long from = colour.GetType();
    if (from == kRGB && target == kXYZ)
    {
        KvVector xyz = RGB2XYZ(colour);
        if (xyz.GetType() == kXYZ)
            return xyz;
    }
    else if ((from == kXYZ || from == kLab) && (target == kXYZ || target == kLab))
        return KvCIETrafo::Convert(target, colour);

    KvVector c(colour);
    if (KvColorType::GetColorSpaceClass(c.GetType()) == 0)
        c.SetType(fSrcType);
    unsigned long J = c.GetType();
    const unsigned long H = target;

    // To and from norm spaces only the channel ranges are applied, with no colour steps between.
    // Any2Norm picks its type by the channel count, so the result need not carry the type H.
    if (KvColorType::IsNormColorSpace(J))
        return Norm2Any(c, H);
    if (KvColorType::IsNormColorSpace(H))
        return Any2Norm(c);

    // Each step must return a typed colour, as the new type picks the next step. CMYK to Lab runs
    // CMYK2CMY, CMY2RGB, RGB2XYZ and then the CIE conversion, which takes XYZ to Lab.
    for (int step = 0; J != H && step < kMaxConvertSteps; ++step)
    {
        if (KvColorType::IsCIESpace(J))
        {
            if (H == kDENS || KvColorType::IsCIESpace(H))
                c = KvCIETrafo::Convert(H, c);
            else
                c = XYZ2RGB(KvCIETrafo::Convert(kXYZ, c));
        }
        else if (J == k1CLR)
        {
            // A single ink without a defined colour is taken as gray of the same amount.
            if (fMCColors[0].GetType() != 0)
                c = MultiColor2CMY(c);
            else
                c.SetType(kGRAY);
        }
        else if (KvColorType::IsMultiColorSpace(J))
        {
            if (KvColorType::IsMultiColorSpace(H))
                c = MultiColor2MultiColor(c, H);
            else if (H == kCMYK)
                c = MultiColor2CMYK(c);
            else
                c = MultiColor2CMY(c);
        }
        else if (J == kCMY)
        {
            // The targets of one to three inks come before the general multicolour test: 1CLR
            // takes the weighted gray, 2CLR keeps C and M and drops Y, 3CLR keeps all three
            // values.
            if (H == k1CLR)
                c = Retyped(CMY2Gray(c), k1CLR);
            else if (H == k2CLR)
            {
                KvVector cm(2, k2CLR, c[0], c[1]);
                c = cm;
            }
            else if (H == k3CLR)
                c.SetType(k3CLR);
            else if (H == kCMYK)
                c = CMY2CMYK(c);
            else if (H == kGRAY)
                c = CMY2Gray(c);
            else if (KvColorType::IsMultiColorSpace(H))
                c = MultiColor2MultiColor(c, H);
            else
                c = CMY2RGB(c);
        }
        else if (J == kCMYK)
        {
            if (KvColorType::IsMultiColorSpace(H))
                c = CMYK2MultiColor(c, H);
            else
                c = CMYK2CMY(c);
        }
        else if (J == kDENS)
        {
            // Densities 0..2 map onto ink 0..100; only C, M, Y go on.
            KvVector cmy(3, kCMY);
            // Density 1.2 becomes 60, and 2 or more becomes 100. A fourth density value is not
            // used.
            for (int i = 0; i < 3; ++i)
                cmy[i] = std::clamp(c[i] * 50.0, 0.0, 100.0);
            c = cmy;
        }
        else if (J == kGRAY)
            c = Gray2CMY(c);
        else if (J == kHLS)
            c = HLS2RGB(c);
        else if (J == kHSV)
            c = HSV2RGB(c);
        else if (J == kRGB)
        {
            if (H == kHLS)
                c = RGB2HLS(c);
            else if (H == kHSV)
                c = RGB2HSV(c);
            else if (KvColorType::IsDeviceSpace(H))
                c = RGB2CMY(c);
            else
                c = RGB2XYZ(c);
        }
        else
            ThrowWrongDataType(__LINE__);
        J = c.GetType();
    }
    // Reached only when the step limit ended the loop, because a type without a rule throws inside
    // it.
    if (J != H)
        ThrowWrongDataType(__LINE__);
    return c;
}

// --- KvColorTrafo: steps -----------------------------------------------------

KvVector KvColorTrafo::RGB2XYZ(const KvVector& rgb) const
{
    const RGBModel& model = TheRGBModel();
    double lin[3];
    for (int i = 0; i < 3; ++i)
    {
        const double x = rgb[i] / 255.0;
        // Squaring is the model's transfer curve; negative values stay linear, so their sign
        // survives and XYZ2RGB can undo them. R = G = B = 127.5 gives 0.25 in each channel, and so
        // a quarter of the reference white.
        lin[i] = x > 0.0 ? x * x : x;
    }
    double d50[3];
    Mul3(model.fwd, lin, d50);
    // From the D50 white to the reference white, channel by channel.
    KvVector xyz(3, kXYZ);
    for (int i = 0; i < 3; ++i)
        xyz.Value(i) = d50[i] / model.white[i] * fRefXYZ[i];
    return xyz;
}

KvVector KvColorTrafo::XYZ2RGB(const KvVector& xyz) const
{
    // Undoes RGB2XYZ in reverse order and needs a reference white without zeros. The result is not
    // clamped, so colours outside the RGB range come out below 0 or above 255.
    const RGBModel& model = TheRGBModel();
    double d50[3];
    for (int i = 0; i < 3; ++i)
        d50[i] = xyz[i] / fRefXYZ[i] * model.white[i];
    double lin[3];
    Mul3(model.inv, d50, lin);
    KvVector rgb(3, kRGB);
    for (int i = 0; i < 3; ++i)
        rgb.Value(i) = (lin[i] > 0.0 ? std::sqrt(lin[i]) : lin[i]) * 255.0;
    return rgb;
}

KvVector KvColorTrafo::RGB2CMY(const KvVector& rgb) const
{
    // The complement, unclamped: 51 gives 80 percent ink, and CMY2RGB turns 80 back into 51.
    return KvVector(3, kCMY, 100.0 - 100.0 * rgb[0] / 255.0, 100.0 - 100.0 * rgb[1] / 255.0,
                    100.0 - 100.0 * rgb[2] / 255.0);
}

KvVector KvColorTrafo::CMY2RGB(const KvVector& cmy) const
{
    return KvVector(3, kRGB, 255.0 - 255.0 * cmy[0] / 100.0, 255.0 - 255.0 * cmy[1] / 100.0,
                    255.0 - 255.0 * cmy[2] / 100.0);
}

KvVector KvColorTrafo::CMY2Gray(const KvVector& cmy) const
{
    // The weights add up to 8, so equal inks keep their amount and Gray2CMY restores them; 40, 20,
    // 80 gives 280 / 8 = 35.
    return KvVector(1, kGRAY, (3.0 * cmy[0] + 4.0 * cmy[1] + cmy[2]) / 8.0);
}

KvVector KvColorTrafo::Gray2CMY(const KvVector& gray) const
{
    const double g = gray[0];
    return KvVector(3, kCMY, g, g, g);
}

KvVector KvColorTrafo::CMY2CMYK(const KvVector& cmy) const
{
    // The plain minimum model at the global factor: what a KvColorSeparationBase
    // built for this call would give, without building one per colour.
    const double f = gSeparationDefaultFactor;
    // All of the grey goes into black. With f = 0.5, (70, 40, 40) gives black 40 / 0.5 = 80; then
    // b = 40 and d = 0.6, so the inks are (50, 0, 0). A factor outside 0 < f < 1 throws.
    return KvColorSeparationBase::MinimumCMY2CMYK(cmy, KvColorSeparationBase::MinimumMaxK(cmy, f),
                                                  f);
}

KvVector KvColorTrafo::CMYK2CMY(const KvVector& cmyk) const
{
    // The factor is read at call time, so the way back matches only if it has not changed since
    // the separation. At f = 0.5, (50, 0, 0, 80) returns to 50 * 0.6 + 40 = 70, 40, 40.
    return KvColorSeparationBase::MinimumCMYK2CMY(cmyk, gSeparationDefaultFactor);
}

KvVector KvColorTrafo::CMYK2MultiColor(const KvVector& cmyk, unsigned long type) const
{
    KvVector r(cmyk);
    r.SetType(type);
    r.SetDim(KvColorType::GetDim(type));
    for (int i = 4; i < r.GetDim(); ++i)
        r.Value(i) = 0.0;
    return r;
}

KvVector KvColorTrafo::MultiColor2MultiColor(const KvVector& colour, unsigned long type) const
{
    // Channels are matched by position only, with no mixing, so inks beyond the target's count are
    // dropped.
    KvVector r(colour);
    r.SetType(type);
    r.SetDim(KvColorType::GetDim(type)); // new channels are 0
    return r;
}

KvVector KvColorTrafo::MultiColor2CMYK(const KvVector& colour) const
{
    // Starts from blank paper and prints the inks one after another. A defined ink colour is
    // scaled by the amount: 50 of an ink stored as (0, 80, 100, 0) prints 40 magenta and 50
    // yellow. Without one, the first four channels are C, M, Y and K, indices 4 to 6 print as
    // pairs of C, M and Y, and a later channel counts as black.
    double r[4] = {0.0, 0.0, 0.0, 0.0};
    const int n = colour.GetDim();
    for (int i = 0; i < n; ++i)
    {
        const double v = colour.Value(i);
        if (i < kMCColorCount && fMCColors[i].GetDim() > 3)
        {
            const KvVector& p = fMCColors[i];
            for (int j = 0; j < 4; ++j)
                Overprint(r[j], v * p.Value(j) / 100.0);
            continue;
        }
        switch (i)
        {
        case 0:
        case 1:
        case 2:
        case 3:
            Overprint(r[i], v);
            break;
        case 4: // red
            Overprint(r[1], v);
            Overprint(r[2], v);
            break;
        case 5: // green
            Overprint(r[0], v);
            Overprint(r[2], v);
            break;
        case 6: // blue
            Overprint(r[0], v);
            Overprint(r[1], v);
            break;
        default:
            Overprint(r[3], v);
            break;
        }
    }
    return KvVector(4, kCMYK, r[0], r[1], r[2], r[3]);
}

KvVector KvColorTrafo::MultiColor2CMY(const KvVector& colour) const
{
    double r[3] = {0.0, 0.0, 0.0};
    const int n = colour.GetDim();
    for (int i = 0; i < n; ++i)
    {
        const double v = colour.Value(i);
        if (i < kMCColorCount && fMCColors[i].GetDim() > 3)
        {
            // The ink's black folded into each of its three inks.
            const KvVector& p = fMCColors[i];
            for (int j = 0; j < 3; ++j)
            {
                // Black darkens each ink like a second layer: black 50 and cyan 40 give 100 - 50 *
                // 60 / 100 = 70.
                const double pj = 100.0 - (100.0 - p.Value(3)) * (100.0 - p.Value(j)) / 100.0;
                Overprint(r[j], v * pj / 100.0);
            }
            continue;
        }
        switch (i)
        {
        case 0:
        case 1:
        case 2:
            Overprint(r[i], v);
            break;
        case 4:
            Overprint(r[1], v);
            Overprint(r[2], v);
            break;
        case 5:
            Overprint(r[0], v);
            Overprint(r[2], v);
            break;
        case 6:
            Overprint(r[0], v);
            Overprint(r[1], v);
            break;
        default: // black and every further ink darken all three
            for (double& x : r)
                Overprint(x, v);
            break;
        }
    }
    return KvVector(4, kCMYK, r[0], r[1], r[2], 0.0);
}

// --- KvColorTrafo: HSV, HLS and norm spaces ----------------------------------

namespace
{
// Hue in degrees from r, g, b (0..1) with max - min = d > 0.
double HueOf(double r, double g, double b, double max, double d)
{
    // max must be one of r, g, b unchanged, because the sector is picked by equality. Red with
    // more blue than green comes out negative and is wrapped: (1, 0, 0.5) gives -30, so 330.
    double h;
    if (r == max)
        h = 60.0 * ((g - b) / d);
    else if (g == max)
        h = 60.0 * ((b - r) / d + 2.0);
    else
        h = 60.0 * ((r - g) / d + 4.0);
    if (h < 0.0)
        h += 360.0;
    return h;
}

// Shifts by one turn at most, which covers the hue plus or minus 120 that HLS2RGB passes for hues
// in 0..360.
double OneTurn(double h)
{
    if (h < 0.0)
        return h + 360.0;
    if (h >= 360.0)
        return h - 360.0;
    return h;
}
} // namespace

KvVector KvColorTrafo::RGB2HSV(const KvVector& rgb)
{
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double max = std::max(r, std::max(g, b));
    const double min = std::min(r, std::min(g, b));
    const double v = max;
    double h = 0.0, s = 0.0;
    if (v != 0.0)
    {
        const double d = max - min;
        s = d / v;
        if (s != 0.0)
            h = HueOf(r, g, b, max, d);
    }
    return KvVector(3, kHSV, h, 100.0 * s, 100.0 * v);
}

KvVector KvColorTrafo::HSV2RGB(const KvVector& hsv)
{
    const double s = hsv[1] / 100.0, v = hsv[2] / 100.0;
    double r, g, b;
    if (s == 0.0)
        r = g = b = v;
    else
    {
        // Hue 360 is hue 0, so it lands in the first sector.
        const double h = OneTurn(hsv[0]) / 60.0;
        // Only the sector number is cast, and only when it is in range (a hue beyond
        // one turn or not a number falls to the last case).
        const double sector = std::floor(h);
        const int i = sector >= 0.0 && sector <= 6.0 ? static_cast<int>(sector) : 6;
        const double f = h - sector;
        // p is the lowest channel, q the falling and t the rising one within the sector. Hue 90 at
        // full saturation and value is sector 1 with f = 0.5, so RGB (127.5, 255, 0).
        const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
        switch (i)
        {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    return KvVector(3, kRGB, 255.0 * r, 255.0 * g, 255.0 * b);
}

KvVector KvColorTrafo::RGB2HLS(const KvVector& rgb)
{
    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double max = std::max(r, std::max(g, b));
    const double min = std::min(r, std::min(g, b));
    const double l = (max + min) / 2.0;
    double h = 0.0, s = 0.0;
    if (max != min)
    {
        const double d = max - min;
        // The divisor is the largest spread possible at this lightness. (255, 127.5, 127.5) has l
        // = 0.75 and d = 0.5, so s = 0.5 / 0.5 = 1.
        s = l <= 0.5 ? d / (max + min) : d / (2.0 - max - min);
        h = HueOf(r, g, b, max, d);
    }
    return KvVector(3, kHLS, h, 100.0 * l, 100.0 * s);
}

double KvColorTrafo::HLSValue2RGB(double m1, double m2, double hue)
{
    // One channel over the hue circle: it rises from m1 to m2 until 60, holds until 180, falls
    // until 240 and rests at m1. HLS2RGB reads this curve three times, shifted by 120 degrees.
    const double h = OneTurn(hue);
    if (h < 60.0)
        return m1 + (m2 - m1) * h / 60.0;
    if (h < 180.0)
        return m2;
    if (h < 240.0)
        return m1 + (m2 - m1) * (240.0 - h) / 60.0;
    return m1;
}

KvVector KvColorTrafo::HLS2RGB(const KvVector& hls)
{
    const double H = hls[0], l = hls[1] / 100.0, s = hls[2] / 100.0;
    // m2 is the highest and m1 the lowest channel, and their mean is l. Hue 0 with l = 0.75 and s
    // = 1 gives m2 = 1 and m1 = 0.5, hence (255, 127.5, 127.5).
    const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double m1 = 2.0 * l - m2;
    if (s == 0.0)
        return KvVector(3, kRGB, 255.0 * l, 255.0 * l, 255.0 * l);
    return KvVector(3, kRGB, 255.0 * HLSValue2RGB(m1, m2, H + 120.0),
                    255.0 * HLSValue2RGB(m1, m2, H), 255.0 * HLSValue2RGB(m1, m2, H - 120.0));
}

KvVector KvColorTrafo::Any2Norm(const KvVector& colour)
{
    const int n = colour.GetDim();
    const unsigned long type = colour.GetType();
    KvVector r(colour);
    // Types that are already norm or not a colour space keep their values and change only their
    // label. Nothing is clamped, so a value outside its range lands outside 0..1.
    if (!KvColorType::IsNormColorSpace(type) && KvColorType::IsColorSpace(type))
    {
        for (int i = 0; i < n; ++i)
        {
            double lo = 0.0, hi = 0.0;
            KvColorType::GetValueRange(type, i, lo, hi);
            r[i] = (colour.Value(i) - lo) / (hi - lo);
        }
    }
    r.SetType(KvColorType::Dim2NormSpace(n));
    return r;
}

KvVector KvColorTrafo::Norm2Any(const KvVector& colour, unsigned long type)
{
    if (type == kKvNormClass || !KvColorType::IsColorSpace(type))
        return Retyped(colour, type);
    const int dim = KvColorType::GetDim(type);
    const int n = colour.GetDim();
    KvVector r(dim, type, KvVector::Unfilled()); // every value set below
    for (int i = 0; i < dim; ++i)
    {
        double lo = 0.0, hi = 0.0;
        KvColorType::GetValueRange(type, i, lo, hi);
        // Channels the input lacks become 0 in the target's own units, not the low end of their
        // range; surplus input channels are dropped.
        r.Value(i) = i < n ? (hi - lo) * colour.Value(i) + lo : 0.0;
    }
    return r;
}

const KvMatrix& KvColorTrafo::RGBNorm2D50XYZ()
{
    return TheRGBModel().forward;
}

const KvMatrix& KvColorTrafo::D50XYZ2RGBNorm()
{
    return TheRGBModel().inverse;
}

// --- KvColorTrafo: persistence and properties ---------------------------------

void KvColorTrafo::Save(KvDataBase& db)
{
    KvTrafo::Save(db);
    db.SetString("SrcType", KvColorType::GetName(GetSrcType()));
    db.SetString("DstType", KvColorType::GetName(GetDstType(0)));
}

void KvColorTrafo::Load(KvDataBase& db)
{
    KvTrafo::Load(db);
    SetSrcType(TypeFromText(db.GetString("SrcType", KvString())));
    SetDstType(TypeFromText(db.GetString("DstType", KvString())));
}

int KvColorTrafo::GetProperty(int index)
{
    // -1 means undecided; the answer is stored on first request, and a value set earlier stays. A
    // norm type at either end makes the conversion channel-wise, because Convert then only applies
    // per-channel ranges.
    if (index == kPropChannelWise && KvTrafo::GetProperty(index) == -1)
    {
        const bool normIn = KvColorType::IsNormColorSpace(GetSrcType());
        SetProperty(index, normIn || KvColorType::IsNormColorSpace(GetDstType(0)) ? 1 : 0);
    }
    return KvTrafo::GetProperty(index);
}

// --- KvDefaultColorTrafo -----------------------------------------------------

KvDefaultColorTrafo::KvDefaultColorTrafo(unsigned long srcType, unsigned long dstType)
    : KvColorTrafo(srcType, dstType)
{
}

KvDefaultColorTrafo::~KvDefaultColorTrafo() = default;

bool KvDefaultColorTrafo::PassesUnchanged(const KvVector& in) const
{
    // Transform converts to GetDstType(GetSrcType()) (the colour's own type for 0), and
    // Convert returns a colour of the target type (or any colour for target 0) as it is.
    if (typeid(*this) != typeid(KvDefaultColorTrafo)) return false;
    const unsigned long type = GetDstType(GetSrcType());
    return type == 0 || in.GetType() == type;
}

int KvDefaultColorTrafo::GetProperty(int index)
{
    // Decided before the base class is asked, which then finds a value and leaves it. Only equal,
    // known types at both ends count as channel-wise.
    if (index == kPropChannelWise && KvTrafo::GetProperty(index) == -1)
    {
        const unsigned long src = GetSrcType();
        SetProperty(index, src != 0 && src == GetDstType(0) ? 1 : 0);
    }
    return KvColorTrafo::GetProperty(index);
}

// --- KvColor2NormTrafo, KvNorm2ColorTrafo ------------------------------------

KvColor2NormTrafo::KvColor2NormTrafo(unsigned long type) : fType(0), fNormType(0)
{
    // fType starts at 0, so type 0 returns at once in SetColorType and leaves the range vectors
    // unfilled.
    SetColorType(type);
}

KvColor2NormTrafo::~KvColor2NormTrafo() = default;

void KvColor2NormTrafo::SetColorType(unsigned long type)
{
    if (type == fType)
        return;
    const unsigned long normType = KvColorType::Color2NormSpace(type);
    // The lookups finish before the first member changes, so one that throws leaves type and
    // ranges matching each other.
    KvVector min = KvColorType::GetMinValues(type, KvColorType::kEncodingFloat);
    KvVector range = KvColorType::GetMaxValues(type, KvColorType::kEncodingFloat) - min;
    fType = type;
    fNormType = normType;
    fMin = min;
    fRange = range;
}

unsigned long KvColor2NormTrafo::GetSrcType() const
{
    return fType;
}

unsigned long KvColor2NormTrafo::GetDstType(unsigned long /*srcType*/) const
{
    return fNormType;
}

KvVector KvColor2NormTrafo::Transform(const KvVector& in)
{
    const int n = in.GetDim();
    KvVector r(n, fNormType, KvVector::Unfilled()); // every value set below
    // Read through const references: a shared buffer is never made private here, so
    // several threads may run this at once.
    const KvVector& minimum = fMin;
    const KvVector& range = fRange;
    // Each channel needs its own range entry, so the input must not have more channels than the
    // type; its own type is not checked. With minimum -100 and range 200, 50 becomes 0.75.
    for (int i = 0; i < n; ++i)
        r.Value(i) = (in.Value(i) - minimum[i]) / range[i];
    return r;
}

int KvColor2NormTrafo::GetProperty(int index)
{
    if (index == kPropChannelWise && KvTrafo::GetProperty(index) == -1)
        SetProperty(index, 1);
    return KvTrafo::GetProperty(index);
}

// Uses the ranges of the base class and swaps the two types, so it undoes KvColor2NormTrafo of the
// same type.
KvNorm2ColorTrafo::KvNorm2ColorTrafo(unsigned long type) : KvColor2NormTrafo(type) {}

KvNorm2ColorTrafo::~KvNorm2ColorTrafo() = default;

unsigned long KvNorm2ColorTrafo::GetSrcType() const
{
    return fNormType;
}

unsigned long KvNorm2ColorTrafo::GetDstType(unsigned long /*srcType*/) const
{
    return fType;
}

KvVector KvNorm2ColorTrafo::Transform(const KvVector& in)
{
    const int n = in.GetDim();
    KvVector r(n, fType);
    const KvVector& minimum = fMin;
    const KvVector& range = fRange;
    // With minimum -100 and range 200, 0.75 returns to 50.
    for (int i = 0; i < n; ++i)
        r.Value(i) = minimum[i] + in.Value(i) * range[i];
    return r;
}

// --- free functions ----------------------------------------------------------

KvColorTrafo& DefaultColorConversion()
{
    // All callers share this object, so a setting changed through the returned reference affects
    // later KvColorConversion calls, including the one in SetMCColor.
    static KvColorTrafo* published = nullptr;
    static int lockCounter = 0;
    return KvBuildOnce(published, lockCounter,
                       []() -> KvColorTrafo*
                       {
                           return new KvDefaultColorTrafo(0, 0);
                       });
}

KvVector KvColorConversion(unsigned long type, const KvVector& colour)
{
    if (colour.GetType() == type)
        return colour;
    return DefaultColorConversion().Convert(type, colour);
}

KvMatrix KvColorConversionMatrix(unsigned long type, const KvMatrix& colours)
{
    if (colours.GetType() == type)
        return colours;
    return DefaultColorConversion().ConvertMatrix(type, colours);
}

void KvColor2NormTrafoList(KvTrafoList* list)
{
    if (!list || list->Size() < 1)
        return;
    auto hasRange = [](unsigned long type) {
        const unsigned long cls = KvColorType::GetColorSpaceClass(type);
        return cls == kCIEClass || cls == kDCSClass || cls == kOTHRClass;
    };
    // Both end types are read before a converter is added, because a new first element can change
    // what the list reports as its source. Ends of another class get no converter.
    const unsigned long src = list->GetSrcType();
    const unsigned long dst = list->GetDstType(src);
    if (hasRange(src))
        list->AddFront(new KvNorm2ColorTrafo(src), true);
    if (hasRange(dst))
        list->AddBack(new KvColor2NormTrafo(dst), true);
}
