// Rendering transforms that move white and black points without compressing the
// gamut: chromatic adaptation, luminance scaling, the paper-relative blend, black
// point compensation, the exact linear black/white mapping with its two ICC version 4
// uses, the matching Lab lightness scalings and the custom renderings.
#include <algorithm>
#include <cmath>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvMathUtil.h"

// --- KvWhiteXYZTrafo -----------------------------------------------------------------

KvWhiteXYZTrafo::KvWhiteXYZTrafo(const KvVector& srcWhite, const KvVector& dstWhite,
                                 AdaptationType type)
    : KvXYZTrafoBase(0), fMatrix(3, 3), fSecondMatrix(), fAdaptationType(type)
{
    fMatrix.Fill(0.0);
    Init(srcWhite, dstWhite, type);
    CalcMatrix();
}

KvWhiteXYZTrafo::~KvWhiteXYZTrafo() = default;

void KvWhiteXYZTrafo::Init(const KvVector& srcWhite, const KvVector& dstWhite, AdaptationType type)
{
    fAdaptationType = type;
    SetSrcBlack(ZeroXYZ());
    SetDstBlack(ZeroXYZ());
    SetSrcWhite(srcWhite);
    SetDstWhite(dstWhite);
}

void KvWhiteXYZTrafo::SetSecondMatrix(const KvMatrix& cone)
{
    fSecondMatrix = cone;
    fNeedsSetup = true;
}

void KvWhiteXYZTrafo::CalcMatrix()
{
    KvMatrix cone;
    switch (fAdaptationType)
    {
    case kAdaptXYZScaling:
        cone = KvMatrix(3, 3);
        cone.Unit();
        break;
    case kAdaptVonKries:
        cone = XYZ2vonKries();
        break;
    case kAdaptBradford:
        cone = XYZ2Bradford();
        break;
    case kAdaptLMS:
        cone = XYZ2LMS();
        break;
    case kAdaptCAT02:
        cone = XYZ2CAT02();
        break;
    case kAdaptFixed:
        cone = KvMatrix(3, 3);
        cone.SetValues(3, 3, 1.14, -0.26, -0.18, -0.62, 1.14, 0.05, -0.02, 0.03, 1.0);
        break;
    case kAdaptSecondMatrix:
        cone = fSecondMatrix;
        break;
    default:
        throw KvError(kUnexpectedErr, "unknown adaptation type", __FILE__, __LINE__);
    }
    KvMatrix m = KvChromaticAdaptationMatrix(cone, fSrcWhite, fDstWhite);
    // A zero cone response of the source white divides by zero: every colour would
    // come out infinite or undefined.
    for (int r = 0; r < m.Height(); ++r)
        for (int c = 0; c < m.Width(); ++c)
            if (!std::isfinite(m.Value(r, c)))
                throw KvError(kDivZero, "source white with a zero cone response", __FILE__,
                              __LINE__);
    fMatrix = m;
}

void KvWhiteXYZTrafo::Setup()
{
    KvXYZTrafoBase::Setup();
    // Stay marked until the matrix is computed: after a failed CalcMatrix (invalid
    // adaptation type) every further use fails again instead of using a stale matrix.
    fNeedsSetup = true;
    CalcMatrix();
    fNeedsSetup = false;
}

KvVector KvWhiteXYZTrafo::Transform(const KvVector& in)
{
    KvVector c = KvCIEConversion(kXYZ, in);
    SetupIfNeeded();
    KvVector r = fMatrix * c;
    r.SetType(kXYZ);
    return r;
}

KvMatrix KvWhiteXYZTrafo::GetXYZMatrix()
{
    SetupIfNeeded();
    return fMatrix;
}

// --- KvWhiteYTrafo ---------------------------------------------------------------------

KvWhiteYTrafo::KvWhiteYTrafo(double factor) : KvXYZTrafoBase(0), fFactor(factor) {}

KvWhiteYTrafo::~KvWhiteYTrafo() = default;

void KvWhiteYTrafo::Setup()
{
    KvXYZTrafoBase::Setup();
    fFactor = fSrcWhite(1) > 0.0 ? fDstWhite(1) / fSrcWhite(1) : 1.0;
}

KvVector KvWhiteYTrafo::Transform(const KvVector& in)
{
    SetupIfNeeded();
    KvVector c = KvCIEConversion(kXYZ, in);
    for (int i = 0; i < 3; ++i)
        c(i) *= fFactor;
    return c;
}

// --- KvPaperXYZTrafo -------------------------------------------------------------------

KvPaperXYZTrafo::KvPaperXYZTrafo(int mode) : KvXYZTrafoBase(0), fMode(mode) {}

KvPaperXYZTrafo::~KvPaperXYZTrafo() = default;

double KvPaperXYZTrafo::RelativeWeight(int mode, const KvVector& l)
{
    const double lmax = std::max({l(0), l(1), l(2)});
    const double lmin = std::min({l(0), l(1), l(2)});
    if (mode == 0)
    {
        // Full weight for neutral colours and colours at full lightness; falling with
        // the channel spread at lower lightness.
        const double s = std::clamp(lmax - lmin, 0.0, 1.0);
        const double v = std::clamp(lmax, 0.0, 1.0);
        return 1.0 - (1.0 - (1.0 - s) * (1.0 - s)) * (1.0 - v * v);
    }
    if (mode == 1)
    {
        // Full weight for grey (all channels equal), none with one dominant channel.
        if (lmax <= 0.0) return 0.0;
        return std::clamp((l(0) + l(1) + l(2)) / lmax - 2.0, 0.0, 1.0);
    }
    throw KvError(kArgErr, "paper rendering mode must be 0 or 1", __FILE__, __LINE__);
}

KvVector KvPaperXYZTrafo::Transform(const KvVector& in)
{
    SetupIfNeeded();
    KvVector c = KvCIEConversion(kXYZ, in);
    const bool neutral = HasNeutralBlackOption();
    const KvVector& bs = neutral ? fNeutralSrcBlack : fSrcBlack;
    const KvVector& bd = neutral ? fNeutralDstBlack : fDstBlack;

    KvVector l(3, kXYZ);
    for (int i = 0; i < 3; ++i)
        l(i) = (c(i) - bs(i)) / (fSrcWhite(i) - bs(i));
    const double o = RelativeWeight(fMode, l);

    for (int i = 0; i < 3; ++i)
        c(i) = (1.0 - o) * c(i) + o * (bd(i) + l(i) * (fDstWhite(i) - bd(i)));
    c.SetType(kXYZ);
    return c;
}

// --- KvBlackCompensationTrafo ----------------------------------------------------------

KvBlackCompensationTrafo::KvBlackCompensationTrafo(long option) : KvXYZTrafoBase(option) {}

KvBlackCompensationTrafo::~KvBlackCompensationTrafo() = default;

KvVector KvBlackCompensationTrafo::Transform(const KvVector& in)
{
    KvVector c = KvCIEConversion(kXYZ, in);
    SetupIfNeeded();

    // Neutral blacks by luminance: the whites scaled to the blacks' Y.
    KvVector ns = fSrcWhite * (fSrcBlack(1) / fSrcWhite(1));
    ns.SetType(kXYZ);
    KvVector nd = fDstWhite * (fDstBlack(1) / fDstWhite(1));
    nd.SetType(kXYZ);

    const bool neutral = HasNeutralBlackOption();
    if (neutral) c = CompensateBlack(c, fSrcBlack, ns, fSrcWhite);
    for (int i = 0; i < 3; ++i)
        c(i) = nd(i) + (c(i) - ns(i)) / (fSrcWhite(i) - ns(i)) * (fDstWhite(i) - nd(i));
    if (neutral) c = CompensateBlack(c, nd, fDstBlack, fDstWhite);
    c.SetType(kXYZ);
    return c;
}

// --- KvXYZLinearBlackWhiteTrafo and its ICC version 4 uses ---------------------------

KvXYZLinearBlackWhiteTrafo::KvXYZLinearBlackWhiteTrafo(long option) : KvXYZTrafoBase(option) {}

KvXYZLinearBlackWhiteTrafo::~KvXYZLinearBlackWhiteTrafo() = default;

KvVector KvXYZLinearBlackWhiteTrafo::Transform(const KvVector& in)
{
    SetupIfNeeded();
    KvVector c = KvCIEConversion(kXYZ, in);
    for (int i = 0; i < 3; ++i)
        c(i) = InterpolateLinear(fSrcBlack(i), fDstBlack(i), fSrcWhite(i), fDstWhite(i), c(i));
    c.SetType(kXYZ);
    return c;
}

KvICC4ToZeroPerceptualBlackPointTrafo::KvICC4ToZeroPerceptualBlackPointTrafo()
    : KvXYZLinearBlackWhiteTrafo(0)
{
    Init(ICC4PerceptualBlackPointXYZ(), D50XYZ(), ZeroXYZ(), D50XYZ());
}

KvICC4ToZeroPerceptualBlackPointTrafo::~KvICC4ToZeroPerceptualBlackPointTrafo() = default;

KvZeroToICC4PerceptualBlackPointTrafo::KvZeroToICC4PerceptualBlackPointTrafo()
    : KvXYZLinearBlackWhiteTrafo(0)
{
    Init(ZeroXYZ(), D50XYZ(), ICC4PerceptualBlackPointXYZ(), D50XYZ());
}

KvZeroToICC4PerceptualBlackPointTrafo::~KvZeroToICC4PerceptualBlackPointTrafo() = default;

// --- Lab lightness scalings ------------------------------------------------------------

KvICC4ToZeroLScalingTrafo::KvICC4ToZeroLScalingTrafo() = default;

KvICC4ToZeroLScalingTrafo::~KvICC4ToZeroLScalingTrafo() = default;

unsigned long KvICC4ToZeroLScalingTrafo::GetSrcType() const
{
    return kLab;
}

unsigned long KvICC4ToZeroLScalingTrafo::GetDstType(unsigned long) const
{
    return kLab;
}

KvVector KvICC4ToZeroLScalingTrafo::Transform(const KvVector& in)
{
    KvVector lab = KvColorConversion(kLab, in);
    lab(0) = InterpolateLinear(kICC4BlackL, 0.0, 100.0, 100.0, lab(0));
    return lab;
}

KvZeroToICC4LScalingTrafo::KvZeroToICC4LScalingTrafo() = default;

KvZeroToICC4LScalingTrafo::~KvZeroToICC4LScalingTrafo() = default;

KvVector KvZeroToICC4LScalingTrafo::Transform(const KvVector& in)
{
    KvVector lab = KvColorConversion(kLab, in);
    lab(0) = InterpolateLinear(0.0, kICC4BlackL, 100.0, 100.0, lab(0));
    return lab;
}

// --- KvCustomRenderingXYZTrafo ---------------------------------------------------------

KvCustomRenderingXYZTrafo::KvCustomRenderingXYZTrafo(int code, long option)
    : KvXYZTrafoBase(option), fMode(-1), fCode(code),
      fWhiteTrafo(D50XYZ(), D50XYZ(), KvWhiteXYZTrafo::kAdaptXYZScaling)
{
}

KvCustomRenderingXYZTrafo::~KvCustomRenderingXYZTrafo() = default;

void KvCustomRenderingXYZTrafo::Setup()
{
    // The needs-setup flag stays set: the settings are read again for every colour.
    // Everything is read and checked before the first change, so that bad settings
    // leave the transform as it was.
    const KvString prefix = KvString::printf("CustomIntent%d", fCode - 21);
    const int mode = KvGlobalData::GetInt(prefix + "/mode", 0, true);
    if (mode != 0 && mode != 1)
        throw KvError(kArgErr, "custom rendering mode must be 0 or 1", __FILE__, __LINE__);
    // Mode 0 merges absolute and relative: the white moves the factor of the way; mode 1
    // scales the luminance of the source white by the factor.
    const KvString factorKey = prefix + "/factor";
    const double f = KvGlobalData::GetDouble(factorKey, mode == 0 ? 0.5 : 1.0, true);
    // A word ("nan", "inf") reads as 0 and an overflowing number as an infinity: neither
    // is a factor.
    const KvString text = KvGlobalData::GetString(factorKey, KvString(), false);
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+' || *p == '-') ++p;
    const bool digit =
        (*p >= '0' && *p <= '9') || ((*p == '.' || *p == ',') && p[1] >= '0' && p[1] <= '9');
    if (!digit || !std::isfinite(f))
        throw KvError(kArgErr, "custom rendering factor is not a finite number", __FILE__,
                      __LINE__);
    KvVector target = mode == 0 ? fSrcWhite + f * (fDstWhite - fSrcWhite) : f * fSrcWhite;
    target.SetType(kXYZ);
    fWhiteTrafo.Init(fSrcWhite, target, KvWhiteXYZTrafo::kAdaptXYZScaling);
    fMode = mode;
}

KvVector KvCustomRenderingXYZTrafo::Transform(const KvVector& in)
{
    KvVector c(in);
    if (fNeedsSetup) Setup();
    if (fMode > 1)
        throw KvError(kArgErr, "custom rendering mode must be 0 or 1", __FILE__, __LINE__);
    return fWhiteTrafo.Transform(c);
}
