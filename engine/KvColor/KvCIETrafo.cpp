/*
 * Moves a colour from its current type to a requested one by applying single-step rules until the
 * type tag on the vector matches, so the tag serves as both the state and the loop condition.
 * ConvertStep picks a step from the current type and the final target, Convert repeats it, and the
 * transform, matrix and free functions go through Convert. The rules read the white emission, the
 * reference XYZ, the observer and the CIECAM02 parameters, which the setters check before storing.
 * The Lcs conversion caches the reference XYZ and must be re-initialised whenever that changes.
 * Colour temperature comes from a search through a table of isotherms.
 */
#include "KvColor/KvCIETrafo.h"

#include <cfloat>
#include <cmath>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvSystem/KvSpinLock.h"

namespace
{
// A conversion arrives in at most five steps; the limit only stops a cycling rule set.
constexpr int kMaxCIEConvertSteps = 100;

// The thirteen colorimetric types that reach each other through XYZ.
bool IsCIEGroup(unsigned long type)
{
    // For spectral and temperature sources, membership here means "go to XYZ first". That relies
    // on the kXYZ case of ConvertStep having a rule for each other member, so a type added here
    // needs one there too, or its conversions end in the no-route error.
    switch (type)
    {
    case kJCh:
    case kJab:
    case kLCh:
    case kLChu:
    case kLab:
    case kLabX:
    case kLcs:
    case kLcsh:
    case kLuv:
    case kXYZ:
    case kXYZN:
    case kYuv:
    case kYxy:
        return true;
    default:
        return false;
    }
}

// kDens is the spectral density, reached through remission; kDENS is the CMYK estimate and is
// deliberately not in this set.
bool IsSpectrumType(unsigned long type)
{
    return type == kEmis || type == kRefl || type == kTran || type == kDens;
}

// The caller passes its own line, so the error points at the failed check and not at this helper.
[[noreturn]] void ThrowWrongType(int line)
{
    throw KvError(kWrongDataType, nullptr, __FILE__, line);
}

// The same values under another type.
KvVector WithType(const KvVector& c, unsigned long type)
{
    KvVector result(c);
    result.SetType(type);
    return result;
}
} // namespace

// --- KvColorTypeTrafo --------------------------------------------------------

KvColorTypeTrafo::KvColorTypeTrafo() = default;

KvColorTypeTrafo::~KvColorTypeTrafo() = default;

int KvColorTypeTrafo::GetSrcDim() const
{
    return KvColorType::GetDim(GetSrcType());
}

int KvColorTypeTrafo::GetDstDim(int srcDim) const
{
    // When source and destination types are both 0, no type fixes the channel count, so the answer
    // is left to the base class.
    const unsigned long dstType = GetDstType(GetSrcType());
    if (dstType == 0)
        return KvTrafo::GetDstDim(srcDim);
    return KvColorType::GetDim(dstType);
}

// --- KvCIETrafo: construction and settings -----------------------------------

KvCIETrafo::KvCIETrafo(unsigned long srcType, unsigned long dstType)
    : fWhite(D50Emission()), fObserver(Observer2Deg()), fSrcType(srcType), fDstType(dstType),
      fLcs(nullptr)
{
    // fWhite and fObserver are already set by the initialiser list. fCAMParams stays empty, which
    // makes the CIECAM02 formulas use their default viewing conditions.
    fRefXYZ = KvSpectralConversion::Emission2XYZ(fWhite, fObserver);
}

// The Lcs cache is not shared: each transform deletes its own, so copying the pointer would delete
// it twice. The copy builds one from the copied reference XYZ when it first needs it.
KvCIETrafo::KvCIETrafo(const KvCIETrafo& other)
    : KvColorTypeTrafo(), fWhite(other.fWhite), fRefXYZ(other.fRefXYZ),
      fObserver(other.fObserver), fSrcType(other.fSrcType), fDstType(other.fDstType),
      fCAMParams(other.fCAMParams), fLcs(nullptr)
{
    // The base is default-constructed above, so the name has to be carried over by hand.
    SetName(other.GetName());
}

KvCIETrafo::~KvCIETrafo()
{
    delete fLcs;
}

unsigned long KvCIETrafo::GetSrcType() const
{
    return fSrcType;
}

unsigned long KvCIETrafo::GetDstType(unsigned long srcType) const
{
    return fDstType != 0 ? fDstType : srcType;
}

void KvCIETrafo::SetSrcType(unsigned long type)
{
    fSrcType = type;
}

void KvCIETrafo::SetDstType(unsigned long type)
{
    fDstType = type;
}

KvVector KvCIETrafo::Transform(const KvVector& in)
{
    // A destination type of 0 means "same as the source"; a transform that takes any
    // source then leaves the colour in its own type.
    unsigned long type = GetDstType(GetSrcType());
    if (type == 0)
        type = in.GetType();
    return Convert(type, in);
}

void KvCIETrafo::SetWhiteBase(const KvVector& emission, double scale)
{
    if (emission.GetType() != kEmis)
        ThrowWrongType(__LINE__);
    // A scale of zero or less keeps the emission at its own level.
    KvVector white =
        scale > 0.0 ? KvSpectralConversion::ScaleEmission(emission, fObserver, scale) : emission;
    white.SetType(kEmis);
    const KvVector xyz = KvSpectralConversion::Emission2XYZ(white, fObserver);
    CheckWhite(xyz, __LINE__);
    // SetRefXYZ without derivation keeps the emission it finds in fWhite, so the new one has to be
    // in place first. If that call throws, the old emission goes back, and emission and reference
    // XYZ remain a matching pair.
    const KvVector previous = fWhite;
    fWhite = white;
    try
    {
        SetRefXYZ(xyz, false);
    }
    catch (...)
    {
        fWhite = previous;
        throw;
    }
}

// Every white-relative formula divides by the white's X, Y and Z: a white with a zero,
// negative or non-finite channel would turn every later colour into inf or NaN.
void KvCIETrafo::CheckWhite(const KvVector& xyz, int line)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::isfinite(xyz[i]) && xyz[i] > 0.0))
            throw KvError(22, "the reference white needs positive X, Y and Z", __FILE__, line);
}

// The setters change fields without a lock, so none may run while another thread converts through
// the same transform. With deriveEmission false only the reference XYZ moves and the emission
// stays, so spectral and XYZ-based rules may then work with different whites.
void KvCIETrafo::SetRefXYZ(const KvVector& xyz, bool deriveEmission)
{
    if (xyz.GetType() != kXYZ)
        ThrowWrongType(__LINE__);
    // Has to come before CheckWhite, which reads three channels.
    if (xyz.GetDim() < 3)
        throw KvError(7, nullptr, __FILE__, __LINE__);
    CheckWhite(xyz, __LINE__);
    // Everything that can fail comes before the first change, so a rejected white
    // leaves the transform as it was.
    KvVector white = deriveEmission ? KvSpectralConversion::XYZ2Emission(xyz, fObserver) : fWhite;
    if (fLcs)
        fLcs->InitWhite(xyz);
    fWhite = white;
    fRefXYZ = xyz;
}

void KvCIETrafo::SetObserver(const KvMatrix& observer)
{
    if (observer.Height() != 3 || observer.Width() != kKvSpectrumDim)
        throw KvError(kArgErr, "the observer must be a 3 x 36 matrix", __FILE__, __LINE__);
    // The emission is kept and seen through the new observer, so a reference XYZ set separately
    // through SetRefXYZ is replaced here.
    const KvVector xyz = KvSpectralConversion::Emission2XYZ(fWhite, observer);
    CheckWhite(xyz, __LINE__);
    fObserver = observer;
    fRefXYZ = xyz;
    if (fLcs)
        fLcs->InitWhite(fRefXYZ);
}

void KvCIETrafo::SetCIECAM02Param(const KvVector& params)
{
    // The ranges in which the model is defined: a positive adapting luminance and
    // background, and the surround factors between the dark and the average surround
    // (F 0.8 .. 1, c 0.525 .. 0.69, Nc 0.8 .. 1). Outside them the model gives NaN,
    // infinities or a lightness that runs backwards.
    static const char* const kMessages[] = {
        "CIECAM02: the adapting luminance La must be positive",
        "CIECAM02: the background Yb must be positive",
        "CIECAM02: the degree-of-adaptation factor F must be within 0.8 .. 1",
        "CIECAM02: the impact of surround c must be within 0.525 .. 0.69",
        "CIECAM02: the chromatic induction factor Nc must be within 0.8 .. 1"};
    static const double kMin[] = {0.0, 0.0, 0.8, 0.525, 0.8};
    static const double kMax[] = {HUGE_VAL, HUGE_VAL, 1.0, 0.69, 1.0};
    // Only the values present are tested, since missing ones take defaults. La and Yb use open
    // bounds, so 0 and infinity fail, while the surround factors may sit on their limits: F = 0.8
    // passes. A NaN fails every comparison and is rejected as well.
    for (int i = 0; i < params.GetDim() && i < 5; ++i)
    {
        const double v = params[i];
        const bool ok = i < 2 ? v > kMin[i] && v < kMax[i] : v >= kMin[i] && v <= kMax[i];
        if (!ok) throw KvError(kArgErr, kMessages[i], __FILE__, __LINE__);
    }
    fCAMParams = params;
}

KvLcsConversion& KvCIETrafo::LcsConversion() const
{
    // Made on first use by a const conversion; publishing it with a compare-and-swap
    // keeps two threads converting through one transform from leaking or tearing it.
    KvLcsConversion* lcs = __atomic_load_n(&fLcs, __ATOMIC_ACQUIRE);
    // Once the cache exists, a call costs a single atomic load.
    if (!lcs)
    {
        KvLcsConversion* made = new KvLcsConversion(fRefXYZ);
        KvLcsConversion* expected = nullptr;
        // When another thread has published first, the exchange fails and writes that thread's
        // pointer into expected. The loser deletes its own object and uses the published one, so
        // every caller shares the instance that the setters later update.
        if (__atomic_compare_exchange_n(&fLcs, &expected, made, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE))
            lcs = made;
        else
        {
            delete made;
            lcs = expected;
        }
    }
    return *lcs;
}

KvVector KvCIETrafo::XYZ2Lcs(const KvVector& xyz) const
{
    return LcsConversion().XYZ2Lcs(xyz);
}

KvVector KvCIETrafo::Lcs2XYZ(const KvVector& lcs) const
{
    return LcsConversion().Lcs2XYZ(lcs);
}

// --- KvCIETrafo: conversion --------------------------------------------------

KvVector KvCIETrafo::Convert(unsigned long type, const KvVector& colour) const
{
    if (colour.GetType() == type)
        return colour;
    KvVector c(colour);
    // The tag is tested before each step, so a colour stops as soon as it arrives. For example,
    // LCh to Jab runs LCh, Lab, XYZ, JCh, Jab: four steps, with the fifth pass returning.
    for (int step = 0; step < kMaxCIEConvertSteps; ++step)
    {
        if (c.GetType() == type)
            return c;
        if (!ConvertStep(type, c)) break;
    }
    // Reached when no rule applied or the limit ran out. The message names the type of the
    // original colour, because c may already have moved part of the way, for instance from Lab to
    // XYZ.
    if (c.GetType() != type)
        throw KvError(kWrongDataType,
                      KvString::printf("no conversion of a colour typed '%s' to '%s'",
                                       KvColorType::GetName(colour.GetType()).c_str(),
                                       KvColorType::GetName(type).c_str())
                          .c_str(),
                      __FILE__, __LINE__);
    return c;
}

// Branches on the current type first and looks at the final target only where the ways part.
// Cartesian and polar partners convert directly, which avoids a detour through XYZ and the white;
// other CIE targets go by way of XYZ. A true answer means only that c moved, not that the target
// can be reached.
bool KvCIETrafo::ConvertStep(unsigned long type, KvVector& c) const
{
    using Base = KvCIEBaseConversion;
    using Spectral = KvSpectralConversion;

    switch (c.GetType())
    {
    case kJCh:
        c = type == kJab ? Base::JCh2Jab(c) : Base::CIECAM02ToXYZ(c, fRefXYZ, fCAMParams);
        return true;
    // The appearance model works on the polar form, so Jab has this single way out, whatever the
    // target.
    case kJab:
        c = Base::Jab2JCh(c);
        return true;
    case kLCh:
        c = Base::LCh2Lab(c);
        return true;
    case kLChu:
        c = Base::LChuv2Luv(c);
        return true;
    case kLab:
        if (type == kLabX)
        {
            // The fourth channel is filled with 0, and the kLabX case drops it again, so a value
            // held there is lost in any conversion away from LabX.
            KvVector x(4, kLabX, c[0], c[1], c[2], 0.0);
            c = x;
        }
        else if (type == kLCh)
            c = Base::Lab2LCh(c);
        else
            c = Base::Lab2XYZ(c, fRefXYZ);
        return true;
    case kLabX:
    {
        KvVector lab(3, kLab, c[0], c[1], c[2]);
        c = lab;
        return true;
    }
    case kLcs:
        c = type == kLcsh ? Base::Lcs2LcsH(c) : Lcs2XYZ(c);
        return true;
    case kLcsh:
        c = Base::LcsH2Lcs(c);
        return true;
    case kLuv:
        c = type == kLChu ? Base::Luv2LChuv(c) : Base::Luv2XYZ(c, fRefXYZ);
        return true;
    case kXYZN:
        c = Base::XYZNorm2XYZ(c, fRefXYZ);
        return true;
    case kYuv:
        c = Base::Yuv2XYZ(c);
        return true;
    case kYxy:
        c = Base::Yxy2XYZ(c);
        return true;
    case kXYZ:
        // Targets that lie behind another type share its step: LCh and LabX first become Lab, and
        // the next pass finishes from there.
        switch (type)
        {
        case kLab:
        case kLabX:
        case kLCh:
            c = Base::XYZ2Lab(c, fRefXYZ);
            return true;
        case kLuv:
        case kLChu:
            c = Base::XYZ2Luv(c, fRefXYZ);
            return true;
        case kLcs:
        case kLcsh:
            c = XYZ2Lcs(c);
            return true;
        case kJCh:
        case kJab:
            c = Base::XYZToCIECAM02(c, fRefXYZ, fCAMParams);
            return true;
        case kXYZN:
            c = Base::XYZ2XYZNorm(c, fRefXYZ);
            return true;
        case kYxy:
            c = Base::XYZ2Yxy(c);
            return true;
        case kYuv:
            c = Base::XYZ2Yuv(c);
            return true;
        case kDENS:
            c = Base::XYZ2DensityCMYK(c, fRefXYZ);
            return true;
        // XYZ gives only an emission. The kEmis case then relates it to the white emission to
        // reach remission, transmission or density.
        case kEmis:
        case kRefl:
        case kTran:
        case kDens:
            c = Spectral::XYZ2Emission(c, fObserver);
            return true;
        case kKelv:
        {
            KvVector kelvin(1, kKelv, Spectral::XYZ2Temperature(c, fObserver));
            c = kelvin;
            return true;
        }
        default:
            return false;
        }
    // Density has one exit, because the kRefl case holds the rules for the remaining targets.
    case kDens:
        c = Spectral::Density2Remission(c);
        return true;
    case kEmis:
        // Temperature is read from XYZ, so a kKelv target takes the same step as the CIE types.
        if (IsCIEGroup(type) || type == kKelv)
            c = Spectral::Emission2XYZ(c, fObserver);
        else if (type == kRefl || type == kDens || type == kDENS)
            c = Spectral::Emission2Remission(c, fWhite);
        else if (type == kTran)
            c = Spectral::Emission2Transmission(c, fWhite);
        else
            return false;
        return true;
    case kKelv:
        // Unreachable targets are refused before a daylight spectrum is built from the single
        // channel.
        if (!IsCIEGroup(type) && type != kDENS && !IsSpectrumType(type))
            return false;
        c = Spectral::DaylightEmission(c[0], fObserver);
        return true;
    case kRefl:
        if (IsCIEGroup(type) || type == kKelv)
            c = Spectral::Remission2XYZ(c, fWhite, fObserver);
        else if (type == kDENS)
            c = Spectral::Remission2DensityCMYK(c);
        else if (type == kDens)
            c = Spectral::Remission2Density(c);
        else if (type == kEmis)
            c = Spectral::Remission2Emission(c, fWhite);
        else if (type == kTran)
            c = WithType(c, kTran);
        else
            return false;
        return true;
    case kTran:
        if (IsCIEGroup(type) || type == kKelv)
            c = Spectral::Remission2XYZ(c, fWhite, fObserver);
        else if (type == kDENS || type == kDens || type == kRefl)
            c = WithType(c, kRefl);
        else if (type == kEmis)
            c = Spectral::Transmission2Emission(c, fWhite);
        else
            return false;
        return true;
    default:
        return false;
    }
}

KvMatrix KvCIETrafo::ConvertMatrix(unsigned long type, const KvMatrix& colours) const
{
    const int width = colours.Width();
    if (width < 1)
        return KvMatrix(0, 0, type);
    // The row count is known only once a column has been converted: Lab to LabX gives 4 rows, a
    // temperature target 1. An error in any column abandons the whole matrix.
    const KvVector first = Convert(type, colours.GetColVector(0));
    KvMatrix result(first.GetDim(), width, first.GetType());
    result.SetColVector(0, first);
    for (int i = 1; i < width; ++i)
        result.SetColVector(i, Convert(type, colours.GetColVector(i)));
    return result;
}

// --- the shared default transform --------------------------------------------

KvCIETrafo& DefaultCIEConversion()
{
    // Both statics have constant initial values, so they are ready even if another file's static
    // constructor calls this. The reference is not const: a setter called through it alters the
    // result of every later KvCIEConversion.
    static KvCIETrafo* published = nullptr;
    static int lockCounter = 0;
    return KvBuildOnce(published, lockCounter,
                       []
                       {
                           return new KvCIETrafo(0, 0);
                       });
}

KvVector KvCIEConversion(unsigned long type, const KvVector& colour)
{
    // Returning early also avoids building the shared transform when nothing has to be converted.
    if (colour.GetType() == type)
        return colour;
    return DefaultCIEConversion().Convert(type, colour);
}

KvMatrix KvCIEConversionMatrix(unsigned long type, const KvMatrix& colours)
{
    if (colours.GetType() == type)
        return colours;
    return DefaultCIEConversion().ConvertMatrix(type, colours);
}

// --- colour temperature ------------------------------------------------------

namespace
{
// Robertson's isotherms: reciprocal temperature r (1/K) and, for each isotherm, the
// CIE 1960 chromaticity (u, v) of its point on the Planckian locus and its slope t.
// The first reciprocal temperature is the smallest normalised double instead of 0,
// so that its reciprocal stays finite.
constexpr int kIsothermCount = 31;

// Entry i belongs to uvt[i], so the two tables must keep the same order and length. Values ascend,
// so temperature falls along the table: entry 1 is 100000 K and entry 30 about 1667 K.
constexpr double rt[kIsothermCount] = {
    DBL_MIN, 10e-6,  20e-6,  30e-6,  40e-6,  50e-6,  60e-6,  70e-6,  80e-6,  90e-6,  100e-6,
    125e-6,  150e-6, 175e-6, 200e-6, 225e-6, 250e-6, 275e-6, 300e-6, 325e-6, 350e-6, 375e-6,
    400e-6,  425e-6, 450e-6, 475e-6, 500e-6, 525e-6, 550e-6, 575e-6, 600e-6,
};

struct Isotherm
{
    double u, v, t;
};

constexpr Isotherm uvt[kIsothermCount] = {
    {0.18006, 0.26352, -0.24341}, {0.18066, 0.26589, -0.25479}, {0.18133, 0.26846, -0.26876},
    {0.18208, 0.27119, -0.28539}, {0.18293, 0.27407, -0.3047},  {0.18388, 0.27709, -0.32675},
    {0.18494, 0.28021, -0.35156}, {0.18611, 0.28342, -0.37915}, {0.1874, 0.28668, -0.40955},
    {0.1888, 0.28997, -0.44278},  {0.19032, 0.29326, -0.47888}, {0.19462, 0.30141, -0.58204},
    {0.19962, 0.30921, -0.70471}, {0.20525, 0.31647, -0.84901}, {0.21142, 0.32312, -1.0182},
    {0.21807, 0.32909, -1.2168},  {0.22511, 0.33439, -1.4512},  {0.23247, 0.33904, -1.7298},
    {0.2401, 0.34308, -2.0637},   {0.24792, 0.34655, -2.4681},  {0.25591, 0.34951, -2.9641},
    {0.264, 0.352, -3.5814},      {0.27218, 0.35407, -4.3633},  {0.28039, 0.35577, -5.3762},
    {0.28863, 0.35714, -6.7262},  {0.29685, 0.35823, -8.5955},  {0.30505, 0.35907, -11.324},
    {0.3132, 0.35968, -15.628},   {0.32129, 0.36011, -23.325},  {0.32931, 0.36038, -40.77},
    {0.33724, 0.36051, -116.45},
};
} // namespace

// Converts XYZ to CIE 1960 (u, v), walks the isotherms from hot to cool and interpolates where the
// colour changes sides. The result is in kelvin, with 0 meaning that no temperature was found; the
// observer has no influence.
double KvSpectralConversion::XYZ2Temperature(const KvVector& xyz, const KvMatrix& /*observer*/)
{
    const double X = xyz[0];
    const double Y = xyz[1];
    const double Z = xyz[2];
    if (std::fmin(X, std::fmin(Y, Z)) < 1e-20)
        return 0.0;
    const double denominator = X + 15.0 * Y + 3.0 * Z;
    const double u = 4.0 * X / denominator;
    const double v = 6.0 * Y / denominator;

    double previous = 0.0;
    for (int i = 0; i < kIsothermCount; ++i)
    {
        // Signed distance to isotherm i, up to a factor; 0 counts as positive.
        const double d = (v - uvt[i].v) - uvt[i].t * (u - uvt[i].u);
        // A colour exactly on isotherm i - 1 has previous = 0, which counts as positive; if d is
        // then negative, p becomes 0 and the result is that isotherm's own temperature.
        if (i > 0 && ((previous >= 0.0) != (d >= 0.0)))
        {
            // Dividing by the root turns both values into true distances in the (u, v) plane, so
            // isotherms of different slope can be compared. Their signs differ, so the divisor
            // below is not zero and p lies within 0..1. Reciprocal temperature is interpolated,
            // not temperature: halfway between 200e-6 and 225e-6 gives 212.5e-6, about 4706 K.
            const double dPrevious = previous / std::sqrt(1.0 + uvt[i - 1].t * uvt[i - 1].t);
            const double dCurrent = d / std::sqrt(1.0 + uvt[i].t * uvt[i].t);
            const double p = dPrevious / (dPrevious - dCurrent);
            return 1.0 / (rt[i - 1] + p * (rt[i] - rt[i - 1]));
        }
        previous = d;
    }
    // No neighbouring pair of isotherms encloses the colour.
    return 0.0;
}
