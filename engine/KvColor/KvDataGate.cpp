#include "KvColor/KvDataGate.h"
#include "KvMath/KvNumberText.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvColor/Charts/KvIT8Format.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvSharedConstants.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace
{
// Y of the lightness 100 + margin; for emitted light, the brightest display's luminance.
double MaxLightY(bool light = false)
{
    if (light) return kKvMaxDisplayLuminance;
    const double f = (100.0 + kKvLightnessMargin + 16.0) / 116.0;
    return 100.0 * f * f * f;
}

bool IsMeasuredType(unsigned long type)
{
    return KvColorType::IsCIESpace(type) || KvColorType::IsSpectralSpace(type) ||
           KvColorType::IsDensityColorSpace(type);
}

// Channels that carry a lightness (0..100) for the measured types that have one.
bool HasLightness(unsigned long type)
{
    switch (type)
    {
    case 'Lab ':
    case 'LabX':
    case 'Luv ':
    case 'LCh ':
    case 'LChu':
    case 'Lcs ':
    case 'Lcsh':
    case 'Jab ':
    case 'JCh ':
        return true;
    default:
        return false;
    }
}

// Chroma a measured colour may reach: the object colours of the optimal colour solid
// reach a* and b* of about -170..+140 under the daylight and incandescent whites, prints
// and fluorescent inks stay well inside them; 200 keeps every real colour and refuses
// the values of another scale (a* -3700, Lab of 0..255 or 0..65535 encodings).
constexpr double kChromaLimit = 200.0;
// CIELUV spreads the reds wider than CIELAB (optimal reds reach u* of about +220).
constexpr double kLuvChromaLimit = 250.0;
// X and Z against the white's: a surface colour reflects at most all the light at every
// wavelength, so its X and Z stay below the white's (D50 96.42 and 82.49; under A X
// reaches 109.85, under D65 Z 108.88). Twice the D50 white's at the lightness margin
// (X 247.2, Z 211.5) leaves room for brighteners and other whites, and refuses XYZ of
// another scale (x1000, 0..65535).
constexpr double kWhiteMultiple = 2.0;

// The range a measured channel must keep; false when the channel has none to keep
// beyond being finite. light: the set is emitted light, whose Y is a luminance.
bool MeasuredRange(unsigned long type, int channel, double& lo, double& hi, bool light = false)
{
    if (HasLightness(type) && channel == 0)
    {
        lo = 0.0;
        hi = 100.0 + kKvLightnessMargin;
        return true;
    }
    switch (type)
    {
    case 'Lab ':
    case 'Jab ':
    case 'Lcs ':
        lo = -kChromaLimit;
        hi = kChromaLimit;
        return true;
    case 'LabX': // L*, a*, b* and a fourth channel of its own, kept within its type's 0..100
        if (channel > 2)
        {
            KvColorType::GetValueRange(type, channel, lo, hi);
            return true;
        }
        lo = -kChromaLimit;
        hi = kChromaLimit;
        return true;
    case 'Luv ':
        lo = -kLuvChromaLimit;
        hi = kLuvChromaLimit;
        return true;
    case 'LCh ':
    case 'JCh ':
    case 'Lcsh':
    case 'LChu':
        // Chroma is never negative; the hue an angle of 0..360 degrees.
        lo = 0.0;
        hi = channel == 2 ? 360.0 : (type == 'LChu' ? kLuvChromaLimit : kChromaLimit);
        return true;
    case 'XYZ ':
    case 'XYZN':
    {
        const double scale = type == 'XYZN' ? 0.01 : 1.0;
        const double y = MaxLightY(light);
        lo = 0.0;
        hi = scale *
             (channel == 1 ? y : kWhiteMultiple * (channel == 0 ? kD50X : kD50Z) * y / 100.0);
        return true;
    }
    case 'Yxy ':
    case 'Yuv ':
        // Chromaticities of real colours: x, y (and u', v') within 0..1, x + y at most 1
        // (checked per patch below).
        lo = 0.0;
        hi = channel == 0 ? MaxLightY(light) : 1.0;
        return true;
    case 'DENS':
    case 'dens':
    case 'kelv':
    // Reflectance and transmittance: the type's 0..2 (a fraction of the light; paper with
    // optical brighteners reflects up to about 1.3 in the blue), so spectra in percent
    // are refused. Emission: the type's 0..2000, relative spectral power with 100 at
    // 560 nm (CIE A reaches 242 at 780 nm, the lines of fluorescent lamps some hundreds).
    case 'refl':
    case 'tran':
    case 'emis':
        KvColorType::GetValueRange(type, channel, lo, hi);
        return true;
    default:
        return false;
    }
}

thread_local bool tQuietGate = false;

[[noreturn]] void Refuse(const char* set, const KvString& what, int line)
{
    throw KvError(10, (KvString(set != nullptr ? set : "data set") + ": " + what).c_str(), __FILE__,
                  line, tQuietGate ? KvError::kNoTrace : 0);
}

KvString TypeText(unsigned long type)
{
    return KvString("'") + KvColorType::GetName(type) + "'";
}

// The field name the chart readers and their messages use (CGATS: "LAB_L", "XYZ_Y").
KvString Field(unsigned long type, int channel)
{
    KvString name = GetIT8ChannelName(type, channel, 0);
    return name.isEmpty() ? KvString::printf("channel %d", channel + 1) : name;
}

// Types whose values are chromaticities with a luminance (the white D50): Yxy, Yu'v',
// and CIELUV and its polar form, whose u* and v* are u' and v' scaled by L*. Their X
// and Z must be those of a real colour just as a set typed XYZ must, or the data only
// looks plausible in its own type (u' .30 with v' .60 is Z -8.8; x .05 with y .05 is Z
// 18 times Y). CIELAB keeps its a*, b* limits only: there a strong b* at a low L* gives
// a Z a little below 0 (L* 20, b* 45: Z -0.56), which those limits already keep small.
// Reflectance and transmittance spectra keep their type's 0..2 per wavelength, but the
// colour they make must keep the lightness margin a set typed XYZ keeps: a spectrum of 1.3
// to 1.96 everywhere is a paper of L* 129, which no brightener reaches.
bool DerivesXYZ(unsigned long type)
{
    switch (type)
    {
    case 'Yxy ':
    case 'Yuv ':
    case 'Luv ':
    case 'LChu':
    case 'refl':
    case 'tran':
        return true;
    default:
        return false;
    }
}

void CheckDerivedXYZ(const KvMatrix& data, const char* set, bool light)
{
    const unsigned long type = data.GetType();
    if (!DerivesXYZ(type) || data.Width() < 1) return;
    const KvMatrix xyz = KvColorConversionMatrix('XYZ ', data);
    if (xyz.Width() != data.Width() || xyz.Height() != 3) return;
    const bool spectral = type == 'refl' || type == 'tran';
    // Y is a channel of its own (or follows from L*) in the others.
    for (int c = 0; c < 3; c += spectral ? 1 : 2)
    {
        double lo = 0.0, hi = 0.0;
        MeasuredRange('XYZ ', c, lo, hi, light);
        const double slack = 1e-4 * (hi - lo);
        for (int i = 0; i < data.Width(); ++i)
        {
            const double v = xyz(c, i);
            if (!std::isfinite(v) || v < lo - slack || v > hi + slack)
            {
                KvString values;
                if (spectral)
                    values =
                        KvString::printf("a spectrum of %s to %s",
                                         KvExactNumberText(data.GetColVector(i).Min()).c_str(),
                                         KvExactNumberText(data.GetColVector(i).Max()).c_str());
                for (int k = 0; k < data.Height() && !spectral; ++k)
                    values += KvString::printf("%s%s %s", k > 0 ? ", " : "", Field(type, k).c_str(),
                                               KvExactNumberText(data(k, i)).c_str());
                Refuse(set,
                       KvString::printf("patch %d (%s): its %s %s is not within %g to %g of a "
                                        "real colour",
                                        i + 1, values.c_str(), Field('XYZ ', c).c_str(),
                                        KvRefusedNumberText(v, lo, hi).c_str(), lo, hi),
                       __LINE__);
            }
        }
    }
}

} // namespace

KvQuietDataGate::KvQuietDataGate(bool quiet) : fWasQuiet(tQuietGate)
{
    tQuietGate = fWasQuiet || quiet;
}

KvQuietDataGate::~KvQuietDataGate()
{
    tQuietGate = fWasQuiet;
}

KvDataRole KvDataRoleOfType(unsigned long type)
{
    return KvColorType::IsDeviceSpace(type) ? KvDataRole::Device : KvDataRole::Measured;
}

void KvCheckDataSet(const KvMatrix& data, KvDataRole role, const char* set,
                    const std::vector<KvString>* fields, double readScale)
{
    const unsigned long type = data.GetType();
    // A channel's field as the file spells it, where the reader says so.
    const auto field = [&](int c)
    {
        if (fields != nullptr && static_cast<size_t>(c) < fields->size() &&
            !(*fields)[static_cast<size_t>(c)].isEmpty())
            return (*fields)[static_cast<size_t>(c)];
        return Field(type, c);
    };
    const bool byType = role == KvDataRole::ByType;
    const bool light = role == KvDataRole::Light;
    if (byType) role = KvDataRoleOfType(type);
    const int dim = KvColorType::GetDim(type);
    if (type == 0 || dim < 1 || KvColorType::IsColorSpaceClass(type))
        Refuse(set, "its colour type " + TypeText(type) + " has no channels", __LINE__);
    if (dim != data.Height())
        Refuse(set,
               KvString::printf("typed %s of %d channels, it holds %d", TypeText(type).c_str(), dim,
                                data.Height()),
               __LINE__);
    // A chart's matrix of a norm type keeps its type's range 0..1.
    const bool device = role == KvDataRole::Device || (byType && !IsMeasuredType(type));
    if (device && !byType && !KvColorType::IsDeviceSpace(type))
        Refuse(set, "a device set typed " + TypeText(type) + ", which is no device type", __LINE__);
    // A colour temperature is of the CIE class but measures no patch: it is no measured set
    // (a chart may still carry one beside its measurements).
    if (!device && (!IsMeasuredType(type) || (!byType && type == 'kelv')))
        Refuse(set,
               "a measured set typed " + TypeText(type) +
                   (type == 'kelv' ? ", a colour temperature, which measures no patch"
                                   : ", which is no CIE, spectral or density type"),
               __LINE__);
    for (int c = 0; c < dim; ++c)
    {
        double lo = 0.0, hi = 0.0;
        bool ranged = true;
        if (device)
            KvColorType::GetValueRange(type, c, lo, hi);
        else
            ranged = MeasuredRange(type, c, lo, hi, light);
        // Rounding in a file or a conversion may pass an end by a hair (0.01 % of the
        // range: RGB 100.005 % read as 255.013).
        const double slack = std::isfinite(hi - lo) ? 1e-4 * (hi - lo) : 1e-4;
        for (int i = 0; i < data.Width(); ++i)
        {
            const double v = data(c, i);
            if (!std::isfinite(v))
                Refuse(set,
                       KvString::printf("patch %d, field %s: the value is no finite number", i + 1,
                                        field(c).c_str()),
                       __LINE__);
            if (ranged && (v < lo - slack || v > hi + slack) && readScale != 1.0 && readScale > 0.0)
            {
                const double written = v / readScale, wlo = lo / readScale, whi = hi / readScale;
                Refuse(set,
                       KvString::printf("patch %d, field %s: %s as written is not within %g to "
                                        "%g (read at %g times the written value, as %s, not "
                                        "within %g to %g of %s)",
                                        i + 1, field(c).c_str(),
                                        KvRefusedNumberText(written, wlo, whi).c_str(), wlo, whi,
                                        readScale, KvRefusedNumberText(v, lo, hi).c_str(), lo, hi,
                                        TypeText(type).c_str()),
                       __LINE__);
            }
            if (ranged && (v < lo - slack || v > hi + slack))
                Refuse(set,
                       KvString::printf("patch %d, field %s: %s is not within %g to %g of %s",
                                        i + 1, field(c).c_str(),
                                        KvRefusedNumberText(v, lo, hi).c_str(), lo, hi,
                                        TypeText(type).c_str()),
                       __LINE__);
        }
    }
    // The chromaticity of a real colour lies inside the spectral locus: x + y <= 1.
    if (type == 'Yxy ' && !device)
        for (int i = 0; i < data.Width(); ++i)
            if (data(1, i) + data(2, i) > 1.0 + 1e-4)
                Refuse(set,
                       KvString::printf("patch %d, fields %s and %s: %s + %s is above 1", i + 1,
                                        field(1).c_str(), field(2).c_str(),
                                        KvExactNumberText(data(1, i)).c_str(),
                                        KvExactNumberText(data(2, i)).c_str()),
                       __LINE__);
    // X and Z follow from Y over y (Yxy) or over v' (Yu'v'): a colour of some light at a
    // chromaticity of 0 there has no finite X and Z.
    if ((type == 'Yxy ' || type == 'Yuv ') && !device)
        for (int i = 0; i < data.Width(); ++i)
            if (data(0, i) > 0.0 && data(2, i) <= 0.0)
                Refuse(set,
                       KvString::printf("patch %d, field %s: %s with %s %s has no finite X and Z",
                                        i + 1, field(2).c_str(),
                                        KvExactNumberText(data(2, i)).c_str(), field(0).c_str(),
                                        KvExactNumberText(data(0, i)).c_str()),
                       __LINE__);
    if (!device) CheckDerivedXYZ(data, set, light);
}

void KvCheckPrintMeasurements(const KvMatrix& measured, const char* set)
{
    if (measured.GetType() == 'emis')
        Refuse(set,
               "typed 'emis', emission spectra: the light of a source, not the colour of a "
               "print",
               __LINE__);
}

void KvCheckLightBesideDisplay(const KvMatrix& device, const KvMatrix& measured, const char* set)
{
    const unsigned long type = device.GetType();
    if (measured.GetType() != 'emis' || type == 'RGB ' || type == 'HSV ' || type == 'HLS ') return;
    Refuse(set,
           KvString::printf("measured set typed 'emis', emission spectra: the light of a "
                            "source, not the colour of a print, beside device values typed '%s'",
                            KvColorType::GetName(type).c_str()),
           __LINE__);
}

void KvCheckInkColour(const KvMatrix& colour, const char* set)
{
    const unsigned long type = colour.GetType();
    const char* what = type == 'DENS' || type == 'dens' ? "densities, which give no colour"
                       : type == 'emis'                 ? "an emission spectrum, a light"
                       : type == 'tran'                 ? "a transmission spectrum, a film's"
                                                        : nullptr;
    if (what == nullptr) return;
    Refuse(set,
           KvString::printf("typed '%s', %s: an ink's colour is the colour of its print "
                            "(colorimetry or a remission spectrum)",
                            KvColorType::GetName(type).c_str(), what),
           __LINE__);
}

namespace
{
// The lightness of patch i as a number that orders like L*: L* itself, or Y.
bool Lightness(const KvMatrix& m, int i, double& light)
{
    const unsigned long type = m.GetType();
    if (HasLightness(type))
        light = m(0, i);
    else if (type == 'XYZ ' || type == 'XYZN')
        light = m(1, i);
    else if (type == 'Yxy ' || type == 'Yuv ')
        light = m(0, i);
    else
        return false;
    return true;
}

bool IsDensity(unsigned long type)
{
    return type == 'DENS' || type == 'dens';
}

// The paper, the solids and the ramps are found by what device values mean: no ink, or
// for additive devices every primary at its maximum. A polar device type (HSV, HLS)
// holds a hue, so "every channel at its maximum" is a saturated red there; its values
// are read in their Cartesian form (RGB), where the paper is white (HSV: V at its
// maximum and S 0; HLS: L at its maximum, whatever the hue).
bool IsPolarDevice(unsigned long type)
{
    return type == 'HSV ' || type == 'HLS ';
}

KvMatrix CartesianDevice(const KvMatrix& device)
{
    KvMatrix rgb = KvColorConversionMatrix('RGB ', device);
    if (rgb.Width() != device.Width() || rgb.Height() != 3) return KvMatrix();
    // Conversion rounding must not hide the paper: snap to the ends of 0..255.
    for (int i = 0; i < rgb.Width(); ++i)
        for (int c = 0; c < 3; ++c)
        {
            const double v = rgb(c, i);
            if (std::fabs(v) < 1e-6) rgb(c, i) = 0.0;
            if (std::fabs(v - 255.0) < 1e-6) rgb(c, i) = 255.0;
        }
    return rgb;
}

// How dark each patch of a measured set is, for the paper and ramp checks: -L* (Y read
// as L*; reflectance and transmittance spectra converted to L*a*b*, D50 and the 2 degree
// observer, as the engine's shared conversion does), or for densities the largest
// channel. Other types (emission, colour temperature) have no darkness to compare.
struct Darkness
{
    explicit Darkness(const KvMatrix& measured)
        : m(measured), type(measured.GetType()), density(IsDensity(type))
    {
        if (type == 'refl' || type == 'tran')
        {
            lab = KvColorConversionMatrix('Lab ', measured);
            spectral = lab.Width() == measured.Width() && lab.Height() >= 1;
        }
    }
    bool Usable() const
    {
        return density || spectral || HasLightness(type) || type == 'XYZ ' || type == 'XYZN' ||
               type == 'Yxy ' || type == 'Yuv ';
    }
    double operator()(int i) const
    {
        if (density)
        {
            double d = m(0, i);
            for (int c = 1; c < m.Height(); ++c)
                d = std::max(d, m(c, i));
            return d;
        }
        if (spectral) return -lab(0, i);
        double light = 0.0;
        Lightness(m, i, light);
        if (HasLightness(type)) return -light;
        const double y = std::max(0.0, type == 'XYZN' ? light : light / 100.0);
        const double f = y > 216.0 / 24389.0 ? std::cbrt(y) : (24389.0 / 27.0 * y + 16.0) / 116.0;
        return -(116.0 * f - 16.0);
    }
    // The field a message names for patch i (the densest filter for densities), its name
    // and the value patch k shows in it.
    int FieldOf(int i) const
    {
        int f = type == 'XYZ ' || type == 'XYZN' ? 1 : 0;
        if (density)
            for (int c = 1; c < m.Height(); ++c)
                if (m(c, i) > m(f, i)) f = c;
        return f;
    }
    double Value(int f, int k) const { return spectral ? lab(0, k) : m(f, k); }
    // The field with the value text of patch k as a message quotes them: "LAB_L 67.5". A
    // spectrum has no lightness field; its L* is said as computed, not named as a field
    // the file lacks.
    KvString Quote(int f, const KvString& number) const
    {
        return spectral ? "L* " + number + " computed from the spectrum"
                        : ::Field(type, f) + " " + number;
    }
    // What a message names as compared: "field LAB_L", or a spectrum's computed L*.
    KvString Subject(int f) const
    {
        return spectral ? KvString("L* computed from the spectrum") : "field " + ::Field(type, f);
    }

    const KvMatrix& m;
    unsigned long type;
    bool density;
    bool spectral = false;
    KvMatrix lab;
};

} // namespace

void KvCheckPaperLighterThanSolids(const KvMatrix& device, const KvMatrix& measured,
                                   const char* set)
{
    if (IsPolarDevice(device.GetType()))
        return KvCheckPaperLighterThanSolids(CartesianDevice(device), measured, set);
    const unsigned long type = device.GetType();
    const int dim = device.Height();
    if (!KvColorType::IsDeviceSpace(type) || dim < 1 || device.Width() != measured.Width()) return;
    const Darkness darkness(measured);
    if (!darkness.Usable()) return;
    const bool additive = KvColorType::GetCartesianSystem(type, 0) == 'RGB ';
    // The paper: no ink (RGB: every channel at its maximum).
    auto isLevel = [&](int i, int c, bool high)
    {
        double lo = 0.0, hi = 0.0;
        KvColorType::GetValueRange(type, c, lo, hi);
        return std::fabs(device(c, i) - (high ? hi : lo)) <= 1e-6 * (hi - lo);
    };
    // Every paper patch, not the first only: a chart may hold the paper more than once, and a
    // darker repeat of it is averaged into the paper the profile is built on.
    std::vector<int> papers;
    for (int i = 0; i < device.Width(); ++i)
    {
        bool all = true;
        for (int c = 0; c < dim && all; ++c)
            all = isLevel(i, c, additive);
        if (all) papers.push_back(i);
    }
    for (const int paper : papers)
    {
        const double paperDark = darkness(paper);
        for (int i = 0; i < device.Width(); ++i)
        {
            // A solid: one channel at full ink, the others at none.
            int inked = -1, count = 0;
            for (int c = 0; c < dim; ++c)
                if (!isLevel(i, c, additive))
                {
                    if (!isLevel(i, c, !additive)) count = dim + 1;
                    inked = c;
                    ++count;
                }
            if (count != 1) continue;
            if (darkness(i) <= paperDark)
            {
                const int f = darkness.FieldOf(paper);
                Refuse(set,
                       KvString::printf("the paper (patch %d, %s) is not lighter than the solid "
                                        "%s (patch %d, %s)",
                                        paper + 1,
                                        darkness
                                            .Quote(f, KvRefusedNumberText(darkness.Value(f, paper),
                                                                          darkness.Value(f, i),
                                                                          darkness.Value(f, i)))
                                            .c_str(),
                                        Field(type, inked).c_str(), i + 1,
                                        KvRefusedNumberText(darkness.Value(f, i),
                                                            darkness.Value(f, paper),
                                                            darkness.Value(f, paper))
                                            .c_str()),
                       __LINE__);
            }
        }
        // Lighter than its solids, a paper is still a white: it lies at least
        // kKvLeastWhiteAboveBlack L* above the darkest black there is (L* 0), as a white target
        // must lie above a kept black. Measurements on a scale of 0 to 1 (L* 0.92, Y 0.82) pass
        // every range and would give a chart of squashed tones.
        // (Within a millionth: a paper moved to L* 20 exactly comes back through XYZ.)
        if (!darkness.density && -paperDark < kKvLeastWhiteAboveBlack - 1e-6)
        {
            const int f = darkness.FieldOf(paper);
            Refuse(set,
                   KvString::printf(
                       "the paper (patch %d, %s) has a lightness of L* %.2f, "
                       "less than %g L*, which no paper is (measurements on a "
                       "scale of 0 to 1?)",
                       paper + 1,
                       darkness.Quote(f, KvString::printf("%g", darkness.Value(f, paper))).c_str(),
                       -paperDark, kKvLeastWhiteAboveBlack),
                   __LINE__);
        }
    }
}

void KvCheckDeviceSetHasPaper(const KvMatrix& device, const char* set, bool needInk)
{
    if (IsPolarDevice(device.GetType()))
        return KvCheckDeviceSetHasPaper(CartesianDevice(device), set, needInk);
    const unsigned long type = device.GetType();
    const int dim = device.Height();
    if (!KvColorType::IsDeviceSpace(type) || dim < 1 || device.Width() < 1) return;
    const bool additive = KvColorType::GetCartesianSystem(type, 0) == 'RGB ';
    bool paper = false, inked = false;
    for (int i = 0; i < device.Width(); ++i)
    {
        bool none = true;
        for (int c = 0; c < dim && none; ++c)
        {
            double lo = 0.0, hi = 0.0;
            KvColorType::GetValueRange(type, c, lo, hi);
            none = std::fabs(device(c, i) - (additive ? hi : lo)) <= 1e-6 * (hi - lo);
        }
        (none ? paper : inked) = true;
    }
    if (!paper)
        Refuse(set,
               KvString::printf("none of its %d patches is the paper (no ink in every channel), "
                                "which the step relies on",
                                device.Width()),
               __LINE__);
    if (!inked && needInk)
        Refuse(set,
               KvString::printf("all of its %d patches are the paper: it holds no ink to "
                                "characterise",
                                device.Width()),
               __LINE__);
}

void KvCheckRampsDarken(const KvMatrix& device, const KvMatrix& measured, const char* set)
{
    if (IsPolarDevice(device.GetType()))
        return KvCheckRampsDarken(CartesianDevice(device), measured, set);
    const unsigned long type = device.GetType();
    const int dim = device.Height();
    if (!KvColorType::IsDeviceSpace(type) || dim < 1 || device.Width() != measured.Width()) return;
    const Darkness darkness(measured);
    if (!darkness.Usable()) return;
    const bool density = darkness.density;
    const double tolerance = density ? kKvRampDensityTolerance : kKvRampTolerance;
    const bool additive = KvColorType::GetCartesianSystem(type, 0) == 'RGB ';
    std::vector<double> lo(static_cast<size_t>(dim)), hi(static_cast<size_t>(dim));
    for (int c = 0; c < dim; ++c)
        KvColorType::GetValueRange(type, c, lo[static_cast<size_t>(c)], hi[static_cast<size_t>(c)]);
    // The ink of channel c in patch i (0: none), and whether every other channel is at none.
    auto ink = [&](int i, int c)
    {
        const size_t k = static_cast<size_t>(c);
        return additive ? hi[k] - device(c, i) : device(c, i) - lo[k];
    };
    for (int c = 0; c < dim; ++c)
    {
        struct Step
        {
            double ink;
            int patch;
        };
        std::vector<Step> ramp;
        for (int i = 0; i < device.Width(); ++i)
        {
            bool alone = true;
            for (int o = 0; o < dim && alone; ++o)
                if (o != c)
                    alone = std::fabs(ink(i, o)) <=
                            1e-6 * (hi[static_cast<size_t>(o)] - lo[static_cast<size_t>(o)]);
            if (alone) ramp.push_back({ink(i, c), i});
        }
        std::stable_sort(ramp.begin(), ramp.end(),
                         [](const Step& a, const Step& b) { return a.ink < b.ink; });
        // The darkest patch of less ink than the one at hand.
        int darkest = -1;
        size_t below = 0;
        for (size_t k = 0; k < ramp.size(); ++k)
        {
            for (; below < k && ramp[below].ink < ramp[k].ink; ++below)
                if (darkest < 0 || darkness(ramp[below].patch) > darkness(darkest))
                    darkest = ramp[below].patch;
            const int i = ramp[k].patch;
            if (darkest >= 0 && darkness(i) < darkness(darkest) - tolerance)
            {
                // The field compared: the lightness channel, or the densest filter.
                const int f = darkness.FieldOf(darkest);
                Refuse(set,
                       KvString::printf(
                           "patch %d, %s: %s at %s %s is lighter than %s at "
                           "%s %s (patch %d): the %s ramp does not darken as its "
                           "ink increases",
                           i + 1, darkness.Subject(f).c_str(),
                           KvRefusedNumberText(darkness.Value(f, i), darkness.Value(f, darkest),
                                               darkness.Value(f, darkest))
                               .c_str(),
                           Field(type, c).c_str(), KvExactNumberText(device(c, i)).c_str(),
                           KvRefusedNumberText(darkness.Value(f, darkest), darkness.Value(f, i),
                                               darkness.Value(f, i))
                               .c_str(),
                           Field(type, c).c_str(), KvExactNumberText(device(c, darkest)).c_str(),
                           darkest + 1, Field(type, c).c_str()),
                       __LINE__);
            }
        }
    }
}

void KvCheckGreyInks(unsigned long type, const char* set)
{
    const int n = KvColorType::GetDim(type);
    if (!KvColorType::IsInkSpace(type) || n >= 3) return;
    Refuse(set,
           KvString::printf("a grey balance needs cyan, magenta and yellow; the chart has %d "
                            "ink%s (%s)",
                            n, n == 1 ? "" : "s", TypeText(type).c_str()),
           __LINE__);
}

void KvCheckGreyToBalance(const KvMatrix& device, const char* set, const std::vector<int>& inks)
{
    const unsigned long type = device.GetType();
    KvCheckGreyInks(type, set);
    if (!KvColorType::IsInkSpace(type) || device.Height() < 3) return;
    int channel[3] = {0, 1, 2};
    if (inks.size() >= 3)
        for (int c = 0; c < 3; ++c)
            channel[c] = inks[static_cast<size_t>(c)];
    for (int i = 0; i < device.Width(); ++i)
    {
        bool mixed = true;
        for (int c = 0; c < 3 && mixed; ++c)
        {
            double lo = 0.0, hi = 0.0;
            KvColorType::GetValueRange(type, channel[c], lo, hi);
            const double ink = (device(channel[c], i) - lo) / (hi - lo);
            mixed = ink > kKvGreyInk;
        }
        if (mixed) return;
    }
    Refuse(set,
           KvString::printf("no patch of the %d mixes %s, %s and %s: there is no grey to "
                            "balance",
                            device.Width(), Field(type, channel[0]).c_str(),
                            Field(type, channel[1]).c_str(), Field(type, channel[2]).c_str()),
           __LINE__);
}

namespace
{
// The least ink, as a part of the channel's range, that tells an ink apart in a patch of its
// own: the lightest tint of each ink every chart prints (10 %); a trace below it measures as
// the paper.
constexpr double kLoneTint = 0.1;
} // namespace

void KvCheckChannelsVary(const KvMatrix& device, const char* set, const std::vector<bool>* only)
{
    const unsigned long type = device.GetType();
    const int dim = device.Height();
    const int n = device.Width();
    if (!KvColorType::IsDeviceSpace(type) || dim < 1 || n < 1) return;
    KvString channels;
    int count = 0;
    for (int c = 0; c < dim; ++c)
    {
        if (only != nullptr &&
            !(static_cast<size_t>(c) < only->size() && (*only)[static_cast<size_t>(c)]))
            continue;
        double lo = 0.0, hi = 0.0;
        KvColorType::GetValueRange(type, c, lo, hi);
        double least = device(c, 0), most = device(c, 0);
        for (int i = 1; i < n; ++i)
        {
            least = std::min(least, device(c, i));
            most = std::max(most, device(c, i));
        }
        if (most - least > 1e-6 * (hi - lo)) continue;
        if (count++ > 0) channels += ", ";
        channels += KvString::printf("%s (%g)", Field(type, c).c_str(), least);
    }
    if (count == 0) return;
    Refuse(set,
           KvString::printf("%s %s one value only in every patch: the chart tells nothing of "
                            "how %s, nor characterises the device",
                            channels.c_str(), count == 1 ? "takes" : "each take",
                            count == 1 ? "that ink prints" : "those inks print"),
           __LINE__);
}

void KvCheckInksNotFractions(const KvMatrix& device, const char* set)
{
    // HSV and HLS hold the display's RGB in another form: their values on RGB's scale.
    if (IsPolarDevice(device.GetType()))
    {
        const KvMatrix rgb = CartesianDevice(device);
        if (rgb.Width() > 0) KvCheckInksNotFractions(rgb, set);
        return;
    }
    const unsigned long type = device.GetType();
    const int dim = device.Height();
    const int n = device.Width();
    if (!KvColorType::IsDeviceSpace(type) || dim < 1 || n < 1) return;
    const bool additive = KvColorType::GetCartesianSystem(type, 0) == 'RGB ';
    // Inks written as fractions of 1 (0 to 1 where the type holds 0 to 100 %) read as inks
    // of at most 1 %, and each ink would seem printed alone at 1 %: no chart characterises a
    // device with its every ink at a hundredth of its range or less. (The chart reader takes
    // inks written 0 to 255 back to percent; a scale of 0 to 1 it cannot tell from faint
    // inks.) RGB values written 0 to 1 on the scale of 0 to 255 are the same fault: the
    // paper (1 1 1) reads as black and every patch as nearly black.
    constexpr double kFractionShare = 0.01;
    double most = 0.0, share = 0.0, top = 0.0;
    for (int c = 0; c < dim; ++c)
    {
        double lo = 0.0, hi = 0.0;
        KvColorType::GetValueRange(type, c, lo, hi);
        top = std::max(top, hi);
        for (int i = 0; i < n; ++i)
        {
            const double ink = device(c, i) - lo;
            most = std::max(most, ink);
            share = std::max(share, ink / (hi - lo));
        }
    }
    if (most > 0.0 && share <= kFractionShare + 1e-9)
        Refuse(set,
               additive
                   ? KvString::printf("every %s value is at most %g (%g %% of its range): "
                                      "values written as fractions of 1 rather than 0 to "
                                      "%g? The chart cannot characterise the device",
                                      KvColorType::GetName(type).c_str(), most, 100.0 * share, top)
                   : KvString::printf("every ink value is at most %g (%g %% of its range): "
                                      "ink values written as fractions of 1 rather than 0 "
                                      "to 100 %%? The chart cannot characterise the device",
                                      most, 100.0 * share),
               __LINE__);
}

void KvCheckDeviceValuesDiffer(const KvMatrix& device, const char* set)
{
    const unsigned long type = device.GetType();
    const int dim = device.Height();
    const int n = device.Width();
    if (!KvColorType::IsDeviceSpace(type) || dim < 1 || n < 2) return;
    for (int c = 0; c < dim; ++c)
    {
        double lo = 0.0, hi = 0.0;
        KvColorType::GetValueRange(type, c, lo, hi);
        for (int i = 1; i < n; ++i)
            if (std::fabs(device(c, i) - device(c, 0)) > 1e-6 * (hi - lo)) return;
    }
    KvString values;
    for (int c = 0; c < dim; ++c)
        values +=
            KvString::printf("%s%s %g", c > 0 ? ", " : "", Field(type, c).c_str(), device(c, 0));
    Refuse(set,
           KvString::printf("every patch has the same device values (%s in all %d): the "
                            "measurements tell nothing of how the device prints",
                            values.c_str(), n),
           __LINE__);
}

void KvCheckWithinChartInks(const KvMatrix& chart, const char* chartSet, const KvMatrix& asked,
                            const char* askedSet)
{
    const unsigned long type = chart.GetType();
    const int dim = chart.Height();
    if (!KvColorType::IsDeviceSpace(type) || dim < 1 || chart.Width() < 1 || asked.Height() != dim)
        return;
    for (int c = 0; c < dim; ++c)
    {
        double lo = 0.0, hi = 0.0;
        KvColorType::GetValueRange(type, c, lo, hi);
        double least = chart(c, 0), most = chart(c, 0);
        for (int i = 1; i < chart.Width(); ++i)
        {
            least = std::min(least, chart(c, i));
            most = std::max(most, chart(c, i));
        }
        const double margin = kLoneTint * (hi - lo);
        for (int i = 0; i < asked.Width(); ++i)
        {
            const double v = asked(c, i);
            if (v >= least - margin && v <= most + margin) continue;
            Refuse(askedSet,
                   KvString::printf("patch %d asks for %s %s, beyond the %g to %g %s prints "
                                    "(by more than %g): its colour would be a guess past "
                                    "every measurement",
                                    i + 1, Field(type, c).c_str(),
                                    KvRefusedNumberText(v, least - margin, most + margin).c_str(),
                                    least, most, chartSet, margin),
                   __LINE__);
        }
    }
    // Each channel within reach of the chart is not enough: a chart of single-ink ramps
    // prints no overprint, and a patch of every ink at once would be a guess as well.
    if (dim < 2 || IsPolarDevice(type)) return;
    const bool additive = KvColorType::GetCartesianSystem(type, 0) == 'RGB ';
    std::vector<double> lo(static_cast<size_t>(dim)), hi(static_cast<size_t>(dim));
    double widest = 0.0;
    for (int c = 0; c < dim; ++c)
    {
        KvColorType::GetValueRange(type, c, lo[static_cast<size_t>(c)], hi[static_cast<size_t>(c)]);
        widest = std::max(widest, hi[static_cast<size_t>(c)] - lo[static_cast<size_t>(c)]);
    }
    // The colorant of channel c in a patch: an ink over its least, a light under its most.
    const auto total = [&](const KvMatrix& m, int i)
    {
        double sum = 0.0;
        for (int c = 0; c < dim; ++c)
            sum += additive ? hi[static_cast<size_t>(c)] - m(c, i)
                            : m(c, i) - lo[static_cast<size_t>(c)];
        return sum;
    };
    double printed = total(chart, 0);
    for (int i = 1; i < chart.Width(); ++i)
        printed = std::max(printed, total(chart, i));
    const double margin = kLoneTint * widest;
    for (int i = 0; i < asked.Width(); ++i)
    {
        const double sum = total(asked, i);
        if (sum <= printed + margin) continue;
        KvString values;
        for (int c = 0; c < dim; ++c)
            values +=
                KvString::printf("%s%s %g", c > 0 ? ", " : "", Field(type, c).c_str(), asked(c, i));
        Refuse(askedSet,
               KvString::printf("patch %d asks for %s, %g in all, beyond the most %s prints "
                                "in one patch, %g (by more than %g): its colour would be a "
                                "guess past every overprint measured",
                                i + 1, values.c_str(), sum, chartSet, printed, margin),
               __LINE__);
    }
}

void KvCheckChannelsVaryApart(const KvMatrix& device, const char* set, bool ramps)
{
    if (IsPolarDevice(device.GetType()))
        return KvCheckChannelsVaryApart(CartesianDevice(device), set, ramps);
    const unsigned long type = device.GetType();
    const int dim = device.Height();
    const int n = device.Width();
    if (!KvColorType::IsDeviceSpace(type) || dim < 1 || n < 1) return;
    const bool additive = KvColorType::GetCartesianSystem(type, 0) == 'RGB ';
    const auto k = [](int c) { return static_cast<size_t>(c); };
    std::vector<double> lo(k(dim)), hi(k(dim));
    for (int c = 0; c < dim; ++c)
        KvColorType::GetValueRange(type, c, lo[k(c)], hi[k(c)]);
    std::vector<bool> apart(k(dim), true);
    // Per channel: the most ink printed nearly alone, and the most printed in any patch.
    std::vector<double> loneMost(k(dim), 0.0), chartMost(k(dim), 0.0);
    // The ink of channel c in patch i (0: none).
    const auto ink = [&](int i, int c)
    { return additive ? hi[k(c)] - device(c, i) : device(c, i) - lo[k(c)]; };
    KvCheckInksNotFractions(device, set);
    for (int c = 0; c < dim; ++c)
    {
        const double range = hi[k(c)] - lo[k(c)];
        if (ramps)
        {
            // A tint of the channel (more than none, less than full) with no other ink: the
            // paper and the solid are the ends every curve pins, and tell nothing between.
            // A trace next to either end (a hundredth of a percent, 5 %) prints as the end
            // itself and pins nothing between either: the tint lies within the inner part
            // of the range, as every chart's ramp steps of 10 to 90 % do.
            bool tint = false;
            for (int i = 0; i < n && !tint; ++i)
            {
                const double v = ink(i, c);
                if (!(v > (kLoneTint - 1e-6) * range && v < (1.0 - kLoneTint + 1e-6) * range))
                    continue;
                bool alone = true;
                for (int o = 0; o < dim && alone; ++o)
                    alone = o == c || std::fabs(ink(i, o)) <= 1e-6 * (hi[k(o)] - lo[k(o)]);
                tint = alone;
            }
            apart[k(c)] = tint;
            continue;
        }
        // A channel is told apart from the others by a patch that prints it with every
        // other channel at most a fifth of it: a solid or a tint of the ink nearly alone,
        // as every chart that characterises a device holds.
        // Greys, balanced or not, and a grey nudged by a percent tell nothing of the kind.
        // (A channel that never varies is no fault of this kind: the steps that build a
        // device's tables refuse it through KvCheckChannelsVary.)
        double least = 0.0, most = 0.0;
        for (int i = 0; i < n; ++i)
        {
            least = i == 0 ? device(c, i) : std::min(least, device(c, i));
            most = i == 0 ? device(c, i) : std::max(most, device(c, i));
        }
        if (!(most - least > 1e-6 * range)) continue;
        // The ink printed nearly alone must be a real amount of it: a trace (0.01 %, 5 %)
        // measures as the paper and tells the ink apart from nothing. And it must reach
        // near the most of that ink the chart prints at all (within a tenth of the range):
        // the model carries the ink alone from its lone patches up to that amount along
        // the greys and mixes, so a 10 % tint among solid greys printed cyan 100 as a grey,
        // and a 30 % tint cyan at half strength. (Solids held back by an ink limit, 95 %
        // in every patch, reach the most the chart prints.)
        double inked = 0.0;
        for (int i = 0; i < n; ++i)
            inked = std::max(inked, ink(i, c));
        const double needed = std::max(kLoneTint * range, inked - kLoneTint * range);
        double lone = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double v = ink(i, c);
            if (!(v > lone)) continue;
            bool alone = true;
            for (int o = 0; o < dim && alone; ++o)
                alone = o == c || ink(i, o) / (hi[k(o)] - lo[k(o)]) <= 0.2 * v / range;
            if (alone) lone = v;
        }
        apart[k(c)] = lone > needed - 1e-6 * range;
        loneMost[k(c)] = lone;
        chartMost[k(c)] = inked;
    }
    KvString channels, amounts;
    int count = 0;
    for (int c = 0; c < dim; ++c)
        if (!apart[k(c)])
        {
            if (count++ > 0)
            {
                channels += ", ";
                amounts += ", ";
            }
            channels += Field(type, c);
            const KvString lone =
                loneMost[k(c)] > 0.0 ? KvString::printf("%g", loneMost[k(c)]) : KvString("none");
            amounts += KvString::printf("%s %s / %g", Field(type, c).c_str(), lone.c_str(),
                                        chartMost[k(c)]);
        }
    if (count == 0) return;
    Refuse(set,
           ramps ? KvString::printf("no ramp of %s (a tint of 10 to 90 %% of the range with no "
                                    "other ink): the curves "
                                    "follow each channel's ramp, and would be made of nothing",
                                    channels.c_str())
                 : KvString::printf("%s %s printed nearly alone in no patch (at least 10 %% "
                                    "of the range and within 10 %% of the range of the most "
                                    "the chart prints of it, with every other ink at most a "
                                    "fifth of it; most ink nearly alone / in the chart: %s): "
                                    "the chart cannot tell %s from the other inks, nor "
                                    "characterise the device",
                                    channels.c_str(), count == 1 ? "is" : "are each",
                                    amounts.c_str(), count == 1 ? "it" : "them"),
           __LINE__);
}

namespace
{
// What a measured set reads: colorimetry (CIE and spectral types, which convert into each
// other), densities (which convert into no colour), or neither.
enum class MeasuredKind
{
    None,
    Colorimetry,
    Densities,
};

MeasuredKind KindOf(unsigned long type)
{
    // Only densities: the spectral types count among the density colour spaces too, but a
    // reflectance or transmittance spectrum gives colorimetry.
    if (IsDensity(type)) return MeasuredKind::Densities;
    if (KvColorType::IsCIESpace(type) || KvColorType::IsSpectralSpace(type))
        return MeasuredKind::Colorimetry;
    return MeasuredKind::None;
}

const char* KindText(MeasuredKind kind)
{
    return kind == MeasuredKind::Colorimetry ? "colorimetry"
           : kind == MeasuredKind::Densities ? "densities"
                                             : "no measurement";
}
} // namespace

void KvCheckComparableMeasurements(const KvMatrix& first, const char* firstSet,
                                   const KvMatrix& second, const char* secondSet)
{
    const unsigned long a = first.GetType(), b = second.GetType();
    const MeasuredKind kindA = KindOf(a), kindB = KindOf(b);
    // Densities are compared channel by channel: only those of one type measure alike.
    if (kindA != MeasuredKind::None && kindA == kindB &&
        (kindA == MeasuredKind::Colorimetry || a == b))
        return;
    Refuse(secondSet,
           "typed " + TypeText(b) + " (" + KindText(kindB) + "), but " +
               (firstSet != nullptr ? firstSet : "the other set") + " is typed " + TypeText(a) +
               " (" + KindText(kindA) + "): the two cannot be compared",
           __LINE__);
}

void KvCheckColorimetricMeasurements(const KvMatrix& measured, const char* set)
{
    const unsigned long type = measured.GetType();
    if (KindOf(type) == MeasuredKind::Densities)
        Refuse(set, "typed " + TypeText(type) + ", densities, which give no colour to build on",
               __LINE__);
}

void KvCheckChartCharacterisesDevice(const KvMatrix& device, const KvMatrix& measured,
                                     const char* set)
{
    const KvString name = set != nullptr ? set : "chart";
    const KvString deviceSet = name + ": device set", measuredSet = name + ": measured set";
    KvCheckDataSet(device, KvDataRole::Device, deviceSet.c_str());
    KvCheckDataSet(measured, KvDataRole::Measured, measuredSet.c_str());
    KvCheckColorimetricMeasurements(measured, measuredSet.c_str());
    // A channel that never varies (two identical white patches) leaves the model nothing to
    // fit: it would print that ink as the paper. Nor is a channel that varies only with the
    // others (C, M and Y of one grey) or only as a faint tint alone: the model could only
    // follow it along the greys, and would print cyan as a grey.
    KvCheckChannelsVary(device, deviceSet.c_str());
    KvCheckChannelsVaryApart(device, deviceSet.c_str(), false);
    // The model is anchored to its paper, as a printer profile's chart is.
    KvCheckDeviceSetHasPaper(device, deviceSet.c_str());
    KvCheckPaperLighterThanSolids(device, measured, measuredSet.c_str());
}

bool KvWhiteTargetKeepsTones(const KvVector& black, const KvVector& paper, const KvVector& target)
{
    const KvVector blackXYZ = KvColorConversion('XYZ ', black);
    const KvVector paperXYZ = KvColorConversion('XYZ ', paper);
    const KvVector targetXYZ = KvColorConversion('XYZ ', target);
    if (blackXYZ.GetDim() < 3 || paperXYZ.GetDim() < 3 || targetXYZ.GetDim() < 3) return true;
    if (!(targetXYZ[1] > blackXYZ[1])) return false;
    const double blackL = KvColorConversion('Lab ', blackXYZ)[0];
    const double targetL = KvColorConversion('Lab ', targetXYZ)[0];
    return targetL - blackL >= kKvLeastWhiteAboveBlack || targetXYZ[1] >= paperXYZ[1];
}

namespace
{

// The Planckian locus in CIE 1960 u, v at a colour temperature in kelvin (Krystek's
// rational approximation, good to about 1e-4 from 1000 K to 15000 K and close above).
void PlanckianUV(double kelvin, double& u, double& v)
{
    const double t = kelvin;
    u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) /
        (1.0 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
    v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) /
        (1.0 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
}

// Distance from p to the segment from a to b, in the plane.
double SegmentDistance(double pu, double pv, double au, double av, double bu, double bv)
{
    const double du = bu - au;
    const double dv = bv - av;
    const double length2 = du * du + dv * dv;
    double t = length2 > 0.0 ? ((pu - au) * du + (pv - av) * dv) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(pu - (au + t * du), pv - (av + t * dv));
}

} // namespace

bool KvIsWhiteChromaticity(double x, double y)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !(y > 0.0)) return false;
    const double d = -2.0 * x + 12.0 * y + 3.0;
    if (!(d > 0.0)) return false;
    const double u = 4.0 * x / d;
    const double v = 6.0 * y / d;
    // The locus as a line through one point a mired (1e6 / kelvin) apart, from the most
    // to the least kelvin; the nearest segment gives the distance.
    const double mostMired = 1e6 / kKvWhiteLeastKelvin;
    double mired = 1e6 / kKvWhiteMostKelvin;
    double au = 0.0;
    double av = 0.0;
    PlanckianUV(kKvWhiteMostKelvin, au, av);
    double nearest = std::hypot(u - au, v - av);
    while (mired < mostMired)
    {
        mired = std::min(mired + 1.0, mostMired);
        double bu = 0.0;
        double bv = 0.0;
        PlanckianUV(1e6 / mired, bu, bv);
        nearest = std::min(nearest, SegmentDistance(u, v, au, av, bu, bv));
        au = bu;
        av = bv;
    }
    return nearest <= kKvWhiteMostDuv;
}

bool KvIsWhite(const KvVector& colour, double leastY)
{
    if (colour.GetDim() == 0 || !KvColorType::IsCIESpace(colour.GetType())) return false;
    for (int i = 0; i < colour.GetDim(); ++i)
        if (!std::isfinite(colour[i])) return false;
    // A stated colour temperature is held to the window itself: the black body lies on the
    // locus at every temperature, and 1400 K came within the distance of the 1500 K end.
    if (colour.GetType() == 'kelv' &&
        !(colour[0] >= kKvWhiteLeastKelvin && colour[0] <= kKvWhiteMostKelvin))
        return false;
    KvVector xyz;
    try
    {
        xyz = colour.GetType() == 'XYZ ' ? colour : KvColorConversion('XYZ ', colour);
    }
    catch (const KvError&)
    {
        return false;
    }
    if (xyz.GetDim() != 3) return false;
    const double sum = xyz[0] + xyz[1] + xyz[2];
    // Each of X, Y and Z above 0: no white has a negative Z.
    if (!std::isfinite(sum) || !(xyz[0] > 0.0) || !(xyz[1] > 0.0) || !(xyz[2] > 0.0) ||
        xyz[1] < leastY)
        return false;
    return KvIsWhiteChromaticity(xyz[0] / sum, xyz[1] / sum);
}

const char* KvWhiteWindowText()
{
    return "a chromaticity within 0.02 in CIE 1960 u, v of the black-body whites from 1500 K "
           "to 25000 K";
}

bool KvIsPaperWhiteAim(const KvVector& colour)
{
    if (!KvIsWhite(colour)) return false;
    KvVector lab;
    try
    {
        lab = KvColorConversion('Lab ', colour);
    }
    catch (const KvError&)
    {
        return false;
    }
    if (lab.GetDim() != 3 || !(lab[0] > 0.0)) return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(lab[i]) || lab[i] < KvColorType::GetMinValue('Lab ', i) ||
            lab[i] > KvColorType::GetMaxValue('Lab ', i))
            return false;
    return true;
}
