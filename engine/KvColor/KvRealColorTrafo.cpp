#include "KvColor/KvRealColorTrafo.h"

#include <algorithm>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/KvSpectral.h"
#include "KvMath/KvTriangle.h"

namespace
{
// The D50 white on the engine scale.
constexpr double kD50[3] = {96.42, 100.0, 82.49};

// Ten bisection steps over the shrink factor.
constexpr int kShrinkSteps = 10;
} // namespace

KvRealColorTrafo::KvRealColorTrafo()
{
    Init();
}

KvRealColorTrafo::~KvRealColorTrafo() = default;

void KvRealColorTrafo::Init()
{
    const int n = KvColorType::GetDim(kEmis);
    const KvVector d50 = D50Emission();
    const KvMatrix observer = Observer2Deg();
    KvMatrix locus(2, n + 1);
    int i = 0;
    for (int j = 0; j < n; ++j)
    {
        KvVector line = ZeroEmission();
        line(j) = d50(j);
        const KvVector Yxy =
            KvCIEBaseConversion::XYZ2Yxy(KvSpectralConversion::Emission2XYZ(line, observer));
        locus.Value(0, i) = Yxy(1);
        locus.Value(1, i) = Yxy(2);
        // A point is kept when the turn from the last kept corner through it to the
        // neutral point is clockwise; otherwise the next wavelength replaces it.
        if (i == 0 ||
            Kvccw(locus.Value(0, i - 1), locus.Value(1, i - 1), Yxy(1), Yxy(2), 0.33, 0.33) < 0)
            ++i;
    }
    locus.Value(0, i) = locus.Value(0, 0);
    locus.Value(1, i) = locus.Value(1, 0);

    KvMatrix closed(2, i + 1);
    for (int c = 0; c <= i; ++c)
    {
        closed.Value(0, c) = locus.Value(0, c);
        closed.Value(1, c) = locus.Value(1, c);
    }
    fLocus = closed;
}

bool KvRealColorTrafo::InsideLocus(double x, double y) const
{
    for (int k = 0; k + 1 < fLocus.Width(); ++k)
        if (Kvccw(fLocus.Value(0, k), fLocus.Value(1, k), fLocus.Value(0, k + 1),
                  fLocus.Value(1, k + 1), x, y) > 0)
            return false;
    return true;
}

bool KvRealColorTrafo::IsRealColor(const KvVector& colour) const
{
    const KvVector c = KvCIEConversion(kXYZ, colour);
    if (c.Min(0, 2) < 0.0) return false;
    KvVector Yxy = KvCIEBaseConversion::XYZ2Yxy(c);
    if (!InsideLocus(Yxy(1), Yxy(2))) return false;

    const KvVector complement(3, kXYZ, kD50[0] - c(0), kD50[1] - c(1), kD50[2] - c(2));
    if (complement.Min() < 0.0) return false;
    Yxy = KvCIEBaseConversion::XYZ2Yxy(complement);
    return InsideLocus(Yxy(1), Yxy(2));
}

KvVector KvRealColorTrafo::ShrinkToRealColor(const KvVector& colour) const
{
    if (IsRealColor(colour)) return colour;

    const KvVector lab = KvColorConversion(kLab, colour);
    const double Lc = std::clamp(lab(0), 15.0, 70.0);
    KvVector d(lab);
    d(0) = lab(0) - Lc;

    // lo stays unreal, hi stays real: at m = 1 the candidate is the grey of
    // lightness Lc, which lies inside the solid.
    double lo = 0.0;
    double hi = 1.0;
    for (int step = 0; step < kShrinkSteps; ++step)
    {
        const double m = (lo + hi) / 2.0;
        if (IsRealColor(lab - d * m))
            hi = m;
        else
            lo = m;
    }
    // The real end of the final bracket, so that the result passes IsRealColor.
    return KvColorConversion(colour.GetType(), lab - d * hi);
}

KvVector KvRealColorTrafo::Transform(const KvVector& in)
{
    return ShrinkToRealColor(in);
}
