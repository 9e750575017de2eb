/*
 * Inverts a colour transform by numerical search: for a target colour it looks for the device
 * values whose forward result lies closest. Transform stores the target, derives an adjusted start
 * colour and passes it to DoOptimize, which hands this object to the minimizer and keeps the
 * remaining error in fError. CalcError measures against fTargetColor, so a target must be set
 * before it is called. Because target, error and last result are members, one object cannot serve
 * two searches at the same time.
 */
#include "KvColor/KvInvColorTrafo.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"

// --- KvInvTrafo --------------------------------------------------------------------------

KvInvTrafo::KvInvTrafo() = default;
KvInvTrafo::~KvInvTrafo() = default;

int KvInvTrafo::GetSrcDim() const
{
    // Source and destination swap roles here: the inverse takes in what the reference transform
    // puts out. Without a reference the answer is 0.
    KvTrafo* ref = GetRefTrafo();
    return ref ? ref->GetDstDim(ref->GetSrcDim()) : 0;
}

int KvInvTrafo::GetDstDim(int) const
{
    KvTrafo* ref = GetRefTrafo();
    return ref ? ref->GetSrcDim() : 0;
}

unsigned long KvInvTrafo::GetSrcType() const
{
    KvTrafo* ref = GetRefTrafo();
    return ref ? ref->GetDstType(ref->GetSrcType()) : 0;
}

unsigned long KvInvTrafo::GetDstType(unsigned long) const
{
    KvTrafo* ref = GetRefTrafo();
    return ref ? ref->GetSrcType() : 0;
}

KvVector KvInvTrafo::GetStartPt(const KvVector&)
{
    const int n = GetDstDim(0);
    KvVector r(n, GetDstType(0));
    for (int i = 0; i < n; ++i)
        r[i] = 0.0;
    return r;
}

// --- KvInvColorTrafo ---------------------------------------------------------------------

namespace
{
// One more component at the end of v.
void AppendValue(KvVector& v, double x)
{
    const int n = v.GetDim();
    v.SetDim(n + 1);
    v[n] = x;
}
} // namespace

KvInvColorTrafo::KvInvColorTrafo() : fMaxError(gInvColorDefaultErrLimit) {}
KvInvColorTrafo::~KvInvColorTrafo() = default;

void KvInvColorTrafo::SetMaxError(double e)
{
    // A negative limit restores the global default; 0 is kept and lets the search run for any
    // start error above 0.
    fMaxError = e < 0.0 ? gInvColorDefaultErrLimit : e;
}

double KvInvColorTrafo::GetMinDelta() const
{
    // Unset or non-positive means one thousandth of the device range, so a range of 100 gives 0.1.
    if (fMinDelta > 0.0) return fMinDelta;
    return 0.001 * KvColorType::GetRange(GetDstType(0));
}

double KvInvColorTrafo::GetMaxDelta() const
{
    if (fMaxDelta > 0.0) return fMaxDelta;
    return 0.5 * KvColorType::GetRange(GetDstType(0));
}

double KvInvColorTrafo::GetRho() const
{
    return fRho > 0.0 ? fRho : gInvColorDefaultRho;
}

void KvInvColorTrafo::SetAdjustColorTrafo(KvTrafo* t, bool adopt)
{
    fAdjustColorTrafo.Set(t, adopt);
}

void KvInvColorTrafo::SetColorDifference(eKvColorDifference mode)
{
    if (mode >= 0) fDifference.SetType(mode);
}

void KvInvColorTrafo::SetRespectInkRange(double weight, double threshold)
{
    fRespectInkWeight = weight;
    fRespectInkThreshold = threshold;
}

void KvInvColorTrafo::SetBlackPoint(const KvVector& pcs, const KvVector& dcs)
{
    fBlackPointPCS = pcs;
    fBlackPointDCS = dcs;
}

KvVector KvInvColorTrafo::CalcDCStoPCS(const KvVector& c) const
{
    KvTrafo* model = GetRefTrafo();
    if (!model) throw KvError(20, nullptr, __FILE__, __LINE__);
    return model->Transform(c);
}

KvVector KvInvColorTrafo::AdjustColor(const KvVector& c) const
{
    KvVector r = fAdjustColorTrafo ? fAdjustColorTrafo->Transform(c) : c;
    ClipKvColor(r, fMinDelta);
    return r;
}

double KvInvColorTrafo::CalcColorError(KvVector& diff, KvVector& pcs, KvVector& x) const
{
    // The adjusted colour is written back to the caller's vector, so x afterwards holds the values
    // the error belongs to.
    x = AdjustColor(x);
    // An empty pcs asks for the forward transform; a filled one is used as it is.
    if (pcs.GetDim() == 0) pcs = CalcDCStoPCS(AdjustColor(x));
    if (pcs.GetType() != fTargetColor.GetType())
        pcs = KvColorConversion(fTargetColor.GetType(), pcs);
    diff = fDifference.Difference(fTargetColor, pcs);
    double e = fDifference.DifferenceToDelta(diff);

    const int n = x.GetDim();
    if (fRespectInkWeight > 0.0 && n >= 4)
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += x[i];
        // Ink (50, 40, 30, 20) gives 0.28 + 0.05 - 0.02 = 0.31 before weighting. A unit of the
        // fourth component costs 0.001, a unit of the largest of the first three 0.003, which
        // favours the fourth.
        double p =
            fRespectInkWeight * (0.002 * sum + 0.001 * std::max({x[0], x[1], x[2]}) - 0.001 * x[3]);
        if (fRespectInkThreshold > 0.0)
        {
            const KvVector ref = GetRefVector();
            const KvVector& g4 = ref.GetDim() >= 4 ? ref : x;
            // The smallest of the first four components fades the penalty in: with threshold 20 it
            // is zero up to 20, half at 25 and full from 30.
            const double g = std::min({g4[0], g4[1], g4[2], g4[3]});
            if (g <= fRespectInkThreshold)
                p = 0.0;
            else
                p *= std::min(1.0,
                              (g - fRespectInkThreshold) / std::min(fRespectInkThreshold, 10.0));
        }
        AppendValue(diff, p);
        // The penalty changes the result only where it exceeds the colour error.
        e = std::max(e, p);
    }

    if (fRefVectorFactor > 0.0)
    {
        const KvVector ref = GetRefVector();
        if (ref.GetDim() == n)
        {
            double d2 = 0.0;
            for (int i = 0; i < n; ++i)
                d2 += (x[i] - ref[i]) * (x[i] - ref[i]);
            // Distance from the reference vector combines as a root of squares: error 3 and
            // distance 4 return 5.
            const double d = fRefVectorFactor * std::sqrt(d2);
            AppendValue(diff, d);
            return std::sqrt(e * e + d * d);
        }
    }
    return e;
}

double KvInvColorTrafo::CalcError(KvVector& diff, KvVector& x) const
{
    KvVector pcs;
    return CalcColorError(diff, pcs, x);
}

void KvInvColorTrafo::SetTargetColor(const KvVector& c)
{
    unsigned long type = GetSrcType();
    KvVector t = KvColorConversion(type, c);
    if (KvColorType::IsCIESpace(type))
    {
        // CIE targets are held in the space the difference formula measures in, Lab when it names
        // none; CalcColorError converts its colours to match.
        unsigned long measured = fDifference.BestColorSpace(type);
        if (measured == 0) measured = KvSig("Lab ");
        if (measured != type) t = KvColorConversion(measured, t);
    }
    fTargetColor = t;
}

KvVector KvInvColorTrafo::CalcStartColor()
{
    const KvVector& s = fStartColor.GetDim() > 0 ? fStartColor : fTargetColor;
    return AdjustColor(KvColorConversion(GetDstType(0), s));
}

KvVector KvInvColorTrafo::DoOptimize(const KvVector& start)
{
    KvVector r = start;
    KvVector diff;
    KvMinimizeHookePlus minimizer;

    if (fBlackPointPCS.GetDim() > 0)
    {
        const unsigned long lab = KvSig("Lab ");
        const KvVector t = KvColorConversion(lab, fTargetColor);
        const KvVector b = KvColorConversion(lab, fBlackPointPCS);
        const double dL = t[0] - b[0];
        const double dC = std::hypot(t[1] - b[1], t[2] - b[2]);
        // Targets no lighter than the black point take its device values without a search. The
        // chroma distance allowed grows with the darkness: 2 below black, a distance of 2.5 still
        // passes (-2 + 2.5 < 1).
        if (dL <= 0.0 && dL + dC < 1.0)
        {
            r = fBlackPointDCS;
            fError = CalcError(diff, r);
            return r;
        }
    }

    // This also adjusts r, so the search begins from a clipped colour.
    fError = CalcError(diff, r);
    minimizer.SetMinDelta(GetMinDelta());
    minimizer.SetErrorLimit(fMaxError);
    if (fError > fMaxError && (gInvColorFlags & 1))
    {
        // Coarse search: large steps that shrink fast.
        minimizer.SetRho(GetRho() * GetRho());
        minimizer.SetMaxDelta(GetMaxDelta());
        fError = minimizer.MinimizeError(this, r);
    }
    if (fError > fMaxError)
    {
        minimizer.SetRho(GetRho());
        // The step cap follows the error left over: with a maximum delta of 50 and error 2 it is
        // min(25, 10) = 10.
        minimizer.SetMaxDelta(std::min(0.5 * GetMaxDelta(), 5.0 * fError));
        fError = minimizer.MinimizeError(this, r);
    }
    return r;
}

KvVector KvInvColorTrafo::Transform(const KvVector& target)
{
    SetTargetColor(target);
    const KvVector start = CalcStartColor();
    fLastResult = AdjustColor(DoOptimize(start));
    return fLastResult;
}
