#include "KvColor/Separation/KvInvColorTrafo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/Model/KvInkModels.h"
#include "KvColor/Separation/KvCIESeparation.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/Separation/KvFiniteInput.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvKDVectorTree.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoLutTrafo.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"
#include "KvColor/KvColorValues.h"

namespace
{
// Whether the inverses count what their searches cost (KvInvColorTrafo::SetCounting).
std::atomic<bool> gCounting{false};
} // namespace

// --- KvInvTrafo --------------------------------------------------------------------------

KvInvTrafo::KvInvTrafo() = default;
KvInvTrafo::~KvInvTrafo() = default;

int KvInvTrafo::GetSrcDim() const
{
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

// The same type, dimension and values, bit for bit.
bool SameBits(const KvVector& a, const KvVector& b)
{
    const int n = a.GetDim();
    if (n != b.GetDim() || a.GetType() != b.GetType()) return false;
    const double* x = a.Buffer();
    const double* y = b.Buffer();
    for (int i = 0; i < n; ++i)
    {
        unsigned long long u, v;
        std::memcpy(&u, x + i, sizeof u);
        std::memcpy(&v, y + i, sizeof v);
        if (u != v) return false;
    }
    return true;
}
} // namespace

namespace
{
// A search from a start near its answer: its first step per unit of the start's error
// (one unit of colour difference takes a few percent of ink at most but in the deepest
// shadows), and its end in smallest steps. It shrinks its step only and is not
// followed by the fine search.
constexpr double kCoarseStepPerError = 4.0;
constexpr double kCoarseEndInMinSteps = 2.0;
// A target the search does not reach (outside the gamut or what the strategy's
// parameters give) ends its search in larger steps: its end grows with the best error
// found, by one unit per unit of colour difference, to at most this many times the end
// above. Near the least error the error changes with the square of the distance only.
constexpr double kFarEndErrorUnit = 1.0;
constexpr double kFarEndMaxFactor = 8.0;
// Gauss-Newton steps tried before that search; the size of the differences that measure
// the error vector's slopes, in smallest steps; the first step of the search after them:
// a share of their last step, at least a number of smallest steps.
constexpr int kNewtonSteps = 3;
constexpr double kSlopeInMinSteps = 2.0;
constexpr double kNewtonStartInMinSteps = 8.0;
constexpr double kNewtonStartPerLastStep = 0.5;

// Gauss-Newton steps on the error vector from p (error e, error vector diff): the
// slopes from one forward difference per parameter, then the step that makes the
// linearised error vector least, taken while it lowers the error and until the error
// reaches the limit. A start inside the gamut is usually answered here in a few
// measurements; elsewhere p ends at the best point seen. Returns the error of p.
double NewtonSteps(const KvInvColorTrafo& inverse, KvVector& p, KvVector& diff, double e,
                   double limit, double h, double maxStep, double& lastStep)
{
    lastStep = 0.0;
    const int n = p.GetDim();
    if (n < 1 || n > 4) return e;
    for (int step = 0; step < kNewtonSteps && e > limit; ++step)
    {
        const int m = diff.GetDim();
        double slope[4][8] = {};
        if (m < 1 || m > 8) return e;
        for (int j = 0; j < n; ++j)
        {
            KvVector q = p;
            q[j] += h;
            KvVector dq;
            inverse.CalcError(dq, q);
            // The parameter as the error function left it: at a bound the step may
            // have been cut or turned; there (a primary, the gamut's edge) no step is taken.
            const double moved = q[j] - p[j];
            if (dq.GetDim() != m || !(std::fabs(moved) > 0.25 * h)) return e;
            for (int i = 0; i < m; ++i)
                slope[j][i] = (dq[i] - diff[i]) / moved;
        }
        // Normal equations (J'J) d = -J'diff, with a damping of 1e-9 of the trace.
        double a[4][5] = {};
        double trace = 0.0;
        for (int j = 0; j < n; ++j)
        {
            for (int k = 0; k < n; ++k)
                for (int i = 0; i < m; ++i)
                    a[j][k] += slope[j][i] * slope[k][i];
            for (int i = 0; i < m; ++i)
                a[j][n] -= slope[j][i] * diff[i];
            trace += a[j][j];
        }
        if (!(trace > 0.0)) return e;
        for (int j = 0; j < n; ++j)
            a[j][j] += 1e-9 * trace;
        // Gaussian elimination with partial pivoting.
        for (int c = 0; c < n; ++c)
        {
            int pivot = c;
            for (int r = c + 1; r < n; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
            if (!(std::fabs(a[pivot][c]) > 1e-12 * trace)) return e;
            if (pivot != c)
                for (int k = 0; k <= n; ++k)
                    std::swap(a[c][k], a[pivot][k]);
            for (int r = c + 1; r < n; ++r)
            {
                const double f = a[r][c] / a[c][c];
                for (int k = c; k <= n; ++k)
                    a[r][k] -= f * a[c][k];
            }
        }
        double d[4] = {};
        double length = 0.0;
        for (int c = n - 1; c >= 0; --c)
        {
            double v = a[c][n];
            for (int k = c + 1; k < n; ++k)
                v -= a[c][k] * d[k];
            d[c] = v / a[c][c];
            length = std::max(length, std::fabs(d[c]));
        }
        if (!std::isfinite(length)) return e;
        const double scale = length > maxStep ? maxStep / length : 1.0;
        KvVector t = p;
        for (int j = 0; j < n; ++j)
            t[j] += scale * d[j];
        KvVector dt;
        const double et = inverse.CalcError(dt, t);
        if (!(et < e)) return e;
        double moved = 0.0;
        for (int j = 0; j < n; ++j)
            moved = std::max(moved, std::fabs(t[j] - p[j]));
        lastStep = moved;
        p = t;
        diff = dt;
        e = et;
    }
    return e;
}
} // namespace

KvInvColorTrafo::KvInvColorTrafo() : fMaxError(gInvColorDefaultErrLimit) {}
KvInvColorTrafo::~KvInvColorTrafo() = default;

bool KvInvColorTrafo::PartsAreThreadSafe() const
{
    const KvTrafo* model = GetRefTrafo();
    return model != nullptr && model->IsThreadSafe() &&
           (fAdjustColorTrafo.Get() == nullptr || fAdjustColorTrafo->IsThreadSafe());
}

void KvInvColorTrafo::SetMaxError(double e)
{
    fMaxError = e < 0.0 ? gInvColorDefaultErrLimit : e;
}

double KvInvColorTrafo::GetMinDelta() const
{
    if (fMinDelta > 0.0) return fMinDelta;
    return 0.001 * KvColorType::GetRange(GetDstType(0));
}

double KvInvColorTrafo::GetMaxDelta() const
{
    if (fMaxDelta.Get() > 0.0) return fMaxDelta.Get();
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
    const KvVector given = fPureAdjustment ? x : KvVector();
    x = AdjustColor(x);
    // The model sees the colour adjusted once more. An adjustment without history that
    // left the colour as it was gives the same colour again.
    if (pcs.GetDim() == 0)
        pcs = CalcDCStoPCS(fPureAdjustment && SameBits(x, given) ? x : AdjustColor(x));
    return ErrorOfAdjusted(diff, pcs, x);
}

double KvInvColorTrafo::ErrorOfAdjusted(KvVector& diff, KvVector& pcs, const KvVector& x) const
{
    if (gCounting.load(std::memory_order_relaxed)) fEvaluations.fetch_add(1, std::memory_order_relaxed);
    const KvVector& target = fTargetColor.Get();
    if (pcs.GetType() != target.GetType()) pcs = KvColorConversion(target.GetType(), pcs);
    diff = fDifference.Difference(target, pcs);
    double e = fDifference.DifferenceToDelta(diff);

    const int n = x.GetDim();
    if (fRespectInkWeight > 0.0 && n >= 4)
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += x[i];
        double p =
            fRespectInkWeight * (0.002 * sum + 0.001 * std::max({x[0], x[1], x[2]}) - 0.001 * x[3]);
        if (fRespectInkThreshold > 0.0)
        {
            const KvVector ref = GetRefVector();
            const KvVector& g4 = ref.GetDim() >= 4 ? ref : x;
            const double g = std::min({g4[0], g4[1], g4[2], g4[3]});
            if (g <= fRespectInkThreshold)
                p = 0.0;
            else
                p *= std::min(1.0,
                              (g - fRespectInkThreshold) / std::min(fRespectInkThreshold, 10.0));
        }
        AppendValue(diff, p);
        e = std::max(e, p);
    }

    const double refFactor = fRefVectorFactor.Get();
    if (refFactor > 0.0)
    {
        const KvVector ref = GetRefVector();
        if (ref.GetDim() == n)
        {
            double d2 = 0.0;
            for (int i = 0; i < n; ++i)
                d2 += (x[i] - ref[i]) * (x[i] - ref[i]);
            const double d = refFactor * std::sqrt(d2);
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
    // A NaN or infinite target would steer the search to meaningless device values (the
    // error stays NaN, so no stopping rule fires); so would a value that overflows in the
    // conversion.
    KvRequireFinite(c, "the target colour", __FILE__, __LINE__);
    unsigned long type = GetSrcType();
    KvVector t = KvColorConversion(type, c);
    if (KvColorType::IsCIESpace(type))
    {
        unsigned long measured = fDifference.BestColorSpace(type);
        if (measured == 0) measured = KvSig("Lab ");
        if (measured != type) t = KvColorConversion(measured, t);
    }
    KvRequireFinite(t, "the converted target colour", __FILE__, __LINE__);
    fTargetColor.Get() = t;
}

void KvInvColorTrafo::SetCounting(bool on) { gCounting.store(on, std::memory_order_relaxed); }

void KvInvColorTrafo::ResetCounts()
{
    fEvaluations.store(0, std::memory_order_relaxed);
    fStartAnswers.store(0, std::memory_order_relaxed);
}

KvVector KvInvColorTrafo::CalcStartColor()
{
    const KvVector& s = fStartColor.Get().GetDim() > 0 ? fStartColor.Get() : fTargetColor.Get();
    return AdjustColor(KvColorConversion(GetDstType(0), s));
}

KvVector KvInvColorTrafo::DoOptimize(const KvVector& start)
{
    KvVector r = start;
    KvVector diff;
    if (fStartIsAnswer.Get())
    {
        if (gCounting.load(std::memory_order_relaxed))
            fStartAnswers.fetch_add(1, std::memory_order_relaxed);
        fError.Get() = CalcError(diff, r);
        return r;
    }
    KvMinimizeHookePlus minimizer;

    if (fBlackPointPCS.GetDim() > 0)
    {
        const unsigned long lab = KvSig("Lab ");
        const KvVector t = KvColorConversion(lab, fTargetColor.Get());
        const KvVector b = KvColorConversion(lab, fBlackPointPCS);
        const double dL = t[0] - b[0];
        const double dC = std::hypot(t[1] - b[1], t[2] - b[2]);
        if (dL <= 0.0 && dL + dC < 1.0)
        {
            r = fBlackPointDCS;
            fError.Get() = CalcError(diff, r);
            return r;
        }
    }

    fError.Get() = CalcError(diff, r);
    minimizer.SetMinDelta(GetMinDelta());
    minimizer.SetErrorLimit(fMaxError);
    // Within one search the target and the reference stay: with an adjustment without
    // history a point tried again gives what it gave.
    minimizer.SetRepeatable(fPureAdjustment);
    const bool coarse = fError.Get() > fMaxError && (gInvColorFlags & 1);
    if (coarse)
    {
        // Coarse search: large steps that shrink fast. From a start near its answer the
        // first step is no larger than the start's error calls for, the step only
        // shrinks, and the search ends a few smallest steps short: that search is the
        // whole search.
        minimizer.SetRho(GetRho() * GetRho());
        if (fNearStart)
        {
            // Inside the gamut a few Gauss-Newton steps usually find the answer; where
            // they moved the point, the search goes on with smaller steps.
            double lastStep = 0.0;
            if (fNewtonSteps)
            {
                fError.Get() = NewtonSteps(*this, r, diff, fError.Get(), fMaxError,
                                           kSlopeInMinSteps * GetMinDelta(), GetMaxDelta(),
                                           lastStep);
                if (fError.Get() <= fMaxError) return r;
            }
            minimizer.SetMinDelta(kCoarseEndInMinSteps * GetMinDelta());
            minimizer.SetEndPerError(kFarEndErrorUnit, kFarEndMaxFactor);
            double first = std::min(GetMaxDelta(), kCoarseStepPerError * fError.Get());
            if (lastStep > 0.0)
                first = std::min(first, std::max(kNewtonStartInMinSteps * GetMinDelta(),
                                                  kNewtonStartPerLastStep * lastStep));
            minimizer.SetMaxDelta(first);
            minimizer.SetShrinkOnly(true);
        }
        else
            minimizer.SetMaxDelta(GetMaxDelta());
        fError.Get() = minimizer.MinimizeError(this, r);
        if (fNearStart) return r;
        minimizer.SetMinDelta(GetMinDelta());
    }
    if (fError.Get() > fMaxError)
    {
        minimizer.SetRho(GetRho());
        minimizer.SetMaxDelta(std::min(0.5 * GetMaxDelta(), 5.0 * fError.Get()));
        fError.Get() = minimizer.MinimizeError(this, r);
    }
    return r;
}

KvVector KvInvColorTrafo::Transform(const KvVector& target)
{
    SetTargetColor(target);
    const KvVector start = CalcStartColor();
    fLastResult.Get() = AdjustColor(DoOptimize(start));
    return fLastResult.Get();
}

// --- KvParametricInvColorTrafo -----------------------------------------------------------

namespace
{
const unsigned long kTypeCMY = KvSig("CMY ");
const unsigned long kTypeCMYK = KvSig("CMYK");
const unsigned long kTypeRGB = KvSig("RGB ");

// v limited into two bounds given in either order.
double LimitInto(double v, double a, double b)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// The first three values of p as a 'CMY ' colour.
KvVector AsCMYVector(const KvVector& p)
{
    return KvVector(3, kTypeCMY, p[0], p[1], p[2]);
}

double Min3(const KvVector& v)
{
    return std::min({v[0], v[1], v[2]});
}

// Hands the held reference to the caller.
template <class T> T* Handover(KvSmartPtr<T>& p)
{
    T* object = p.Get();
    object->NewRef();
    p.Set(nullptr, false);
    return object;
}
} // namespace

KvParametricInvColorTrafo::KvParametricInvColorTrafo() = default;
KvParametricInvColorTrafo::~KvParametricInvColorTrafo() = default;

bool KvParametricInvColorTrafo::PartsAreThreadSafe() const
{
    return fCIESeparation.Get() == nullptr && KvInvColorTrafo::PartsAreThreadSafe();
}

void KvParametricInvColorTrafo::SetRefTrafo(KvTrafo* model, bool adopt)
{
    KvInvColorTrafo::SetRefTrafo(model, adopt);
    fCIESeparation.Set(nullptr, true);
    if (GetRefTrafo())
    {
        const unsigned long type = GetDstType(0);
        const KvVector white = GetWhite(type);
        const KvVector black = GetBlack(type, 1);
        KvVector mid = white;
        for (int i = 0; i < mid.GetDim(); ++i)
            mid[i] = 0.5 * (white[i] + black[i]);
        SetRefVector(mid);
        if (GetRefTrafo()->GetSrcDim() >= 5)
        {
            fCIESeparation.Set(new KvCIESeparation(0), true);
            fCIESeparation->Setup(GetRefTrafo());
        }
    }
    SetMaxDelta(0.0);
}

void KvParametricInvColorTrafo::SetRefVector(const KvVector& r)
{
    // The strategies build their device values from the reference: a NaN in it would
    // become a NaN ink whatever the search finds.
    KvRequireFinite(r, "the reference colour", __FILE__, __LINE__);
    KvInvColorTrafo::SetRefVector(r);
    RefDevice() = KvColorConversion(GetDstType(0), r);
    AdjustedRef() = AdjustColor(RefDevice());
}

KvVector KvParametricInvColorTrafo::AdjustParam(const KvVector& p) const
{
    KvVector r = p;
    const double hi = RefDevice().GetType() == kTypeRGB ? 255.0 : 100.0;
    for (int i = 0; i < r.GetDim(); ++i)
        r[i] = std::clamp(r[i], 0.0, hi);
    return r;
}

double KvParametricInvColorTrafo::CalcError(KvVector& diff, KvVector& p) const
{
    p = AdjustParam(p);
    const KvVector c = Param2Color(p);
    KvVector a = AdjustColor(c);
    // The squared distance is weighed against the plain step: clipping that moves the
    // colour by less than that is not worth a jump of the search point.
    if (a.DistanceSqr(c) > 0.5 * GetMinDelta()) p = Color2Param(a);
    if (GetPureAdjustment() && SameBits(a, c))
    {
        // The adjustment left the colour as it was, and without history it would leave
        // it so again: the model takes it as it is.
        KvVector pcs = CalcDCStoPCS(a);
        return ErrorOfAdjusted(diff, pcs, a);
    }
    return KvInvColorTrafo::CalcError(diff, a);
}

KvVector KvParametricInvColorTrafo::CalcStartColor()
{
    if (fCIESeparation && GetRefVector().GetType() != AdjustedRef().GetType())
    {
        // The reference came in another colour space: the extra inks are proposed by the
        // CIE separation, keeping a larger reference amount within a margin above it.
        const KvVector s = fCIESeparation->Transform(GetTargetColor());
        const int n = std::min(s.GetDim(), RefDevice().GetDim());
        for (int i = 4; i < n; ++i)
        {
            const double si = s[i];
            if (RefDevice()[i] > si)
                AdjustedRef()[i] =
                    std::min(RefDevice()[i], 1.3 * si + 20.0 - 0.005 * si * si);
            else
                AdjustedRef()[i] = si;
        }
    }
    const KvVector start = GetStartColor().GetDim() > 0
                               ? GetStartColor()
                               : Param2Color(Color2Param(AdjustedRef()));
    return AdjustColor(KvColorConversion(GetDstType(0), start));
}

KvVector KvParametricInvColorTrafo::Transform(const KvVector& target)
{
    SetTargetColor(target);
    const KvVector start = CalcStartColor();
    KvVector p = Color2Param(start);
    p = DoOptimize(p);
    const KvVector c = AdjustColor(Param2Color(p));
    SetLastResult(c);
    return c;
}

// --- KvInvColorTrafoSeparation ------------------------------------------------------------

KvInvColorTrafoSeparation::KvInvColorTrafoSeparation(KvColorSeparationBase* separation, bool adopt)
{
    fSeparation.Set(separation, adopt);
}
KvInvColorTrafoSeparation::~KvInvColorTrafoSeparation() = default;

bool KvInvColorTrafoSeparation::IsThreadSafe() const
{
    return IsExactly<KvInvColorTrafoSeparation>() && PartsAreThreadSafe() &&
           (fSeparation.Get() == nullptr || fSeparation->IsThreadSafe());
}

KvVector KvInvColorTrafoSeparation::Param2Color(const KvVector& p) const
{
    const KvVector cmy = AsCMYVector(p);
    const KvVector cmyk =
        fSeparation ? fSeparation->Convert(kTypeCMYK, cmy) : KvColorConversion(kTypeCMYK, cmy);
    if (RefDevice().GetDim() > 3)
    {
        KvVector r = RefDevice();
        for (int i = 0; i < 4 && i < r.GetDim(); ++i)
            r[i] = cmyk[i];
        return r;
    }
    return cmyk;
}

KvVector KvInvColorTrafoSeparation::Color2Param(const KvVector& c) const
{
    KvVector v = c;
    if (v.GetDim() > 4)
    {
        v = KvVector(4, kTypeCMYK, c[0], c[1], c[2], c[3]);
    }
    return fSeparation ? fSeparation->Convert(kTypeCMY, v) : KvColorConversion(kTypeCMY, v);
}

double KvInvColorTrafoSeparation::CalcError(KvVector& diff, KvVector& p) const
{
    for (int i = 0; i < p.GetDim(); ++i)
        p[i] = std::clamp(p[i], 0.0, 100.0);
    KvVector c = Param2Color(p);
    return KvInvColorTrafo::CalcError(diff, c);
}

// --- KvInvColorTrafoBlackAmount ----------------------------------------------------------

KvInvColorTrafoBlackAmount::KvInvColorTrafoBlackAmount()
    : fBlackModel(new KvColorSeparationBase(0, kTypeCMYK), true)
{
}
KvInvColorTrafoBlackAmount::~KvInvColorTrafoBlackAmount() = default;

void KvInvColorTrafoBlackAmount::SetBlackRange(double low, double high)
{
    fBlackRangeLow.Get() = low;
    fBlackRangeHigh.Get() = high;
}

KvVector KvInvColorTrafoBlackAmount::Param2Color(const KvVector& p) const
{
    KvVector r = AdjustedRef();
    for (int i = 0; i < 3; ++i)
        r[i] = p[i];
    if (r.GetDim() >= 4)
    {
        const KvVector cmy = AsCMYVector(p);
        const double k =
            LimitInto(fBlackModel->MaxK(cmy) * r[3] / 100.0, fBlackRangeLow.Get(), fBlackRangeHigh.Get());
        const KvVector cmyk = fBlackModel->CalcCMY2CMYK(cmy, k);
        for (int i = 0; i < 4; ++i)
            r[i] = cmyk[i];
    }
    return r;
}

KvVector KvInvColorTrafoBlackAmount::Color2Param(const KvVector& c) const
{
    return fBlackModel->Convert(kTypeCMY, c);
}

// --- KvInvColorTrafoKeepSeparation -------------------------------------------------------

KvInvColorTrafoKeepSeparation::KvInvColorTrafoKeepSeparation(int mode) : fMode(mode) {}
KvInvColorTrafoKeepSeparation::~KvInvColorTrafoKeepSeparation() = default;

void KvInvColorTrafoKeepSeparation::SetColorBalance(double grey, double black)
{
    const double sum = grey + black;
    fColorBalance.Get() = sum == 0.0 ? 0.0 : black / sum;
}

void KvInvColorTrafoKeepSeparation::SetRefVector(const KvVector& r)
{
    KvParametricInvColorTrafo::SetRefVector(r);
    const KvVector& a = AdjustedRef();
    if (a.GetDim() < 3) return;
    double g;
    if (fMode == 0)
        g = Min3(a);
    else if (fMode == 1)
        g = std::min((a[0] + a[1] + a[2]) / 3.0, 2.0 * Min3(a));
    else
        throw KvError(3, nullptr, __FILE__, __LINE__);
    const double k = a.GetDim() >= 4 ? a[3] : g;
    SetColorBalance(g, k);
}

KvVector KvInvColorTrafoKeepSeparation::Color2Param(const KvVector& c) const
{
    if (c.GetDim() < 3) return c;
    if (c.GetDim() == 3) return KvVector(3, kTypeCMY, c[0], c[1], c[2]);
    if (fMode != 0 && fMode != 1) throw KvError(3, nullptr, __FILE__, __LINE__);
    return KvVector(3, kTypeCMY, (c[0] + c[3]) / 2.0, (c[1] + c[3]) / 2.0, (c[2] + c[3]) / 2.0);
}

KvVector KvInvColorTrafoKeepSeparation::Param2Color(const KvVector& p) const
{
    KvVector r = AdjustedRef();
    if (r.GetDim() <= 3)
    {
        for (int i = 0; i < r.GetDim(); ++i)
            r[i] = p[i];
        return r;
    }
    const double b = fColorBalance.Get();
    const double mn = p.Min();
    double k;
    if (fMode == 0)
        k = 2.0 * b * mn;
    else if (fMode == 1)
        k = std::min({2.0 * b * p.Average(), (b + 1.0) * mn, 4.0 * b * mn});
    else
        throw KvError(3, nullptr, __FILE__, __LINE__);
    for (int i = 0; i < 3; ++i)
        r[i] = 2.0 * p[i] - k;
    r[3] = k;
    return r;
}

// --- KvInvColorTrafoNoBlack / OptimizeBlack / OptimizeCMY --------------------------------

KvInvColorTrafoNoBlack::KvInvColorTrafoNoBlack() = default;
KvInvColorTrafoNoBlack::~KvInvColorTrafoNoBlack() = default;

KvVector KvInvColorTrafoNoBlack::Param2Color(const KvVector& p) const
{
    KvVector r = AdjustedRef();
    for (int i = 0; i < 3; ++i)
        r[i] = p[i];
    if (r.GetDim() >= 4) r[3] = 0.0;
    return r;
}

KvVector KvInvColorTrafoNoBlack::Color2Param(const KvVector& c) const
{
    return KvVector(3, kTypeCMY, c[0], c[1], c[2]);
}

KvInvColorTrafoOptimizeBlack::KvInvColorTrafoOptimizeBlack() = default;
KvInvColorTrafoOptimizeBlack::~KvInvColorTrafoOptimizeBlack() = default;

KvVector KvInvColorTrafoOptimizeBlack::Param2Color(const KvVector& p) const
{
    KvVector r = KvColorConversion(GetDstType(0), GetRefVector());
    if (r.GetDim() >= 4) r[3] = p[0];
    return r;
}

KvVector KvInvColorTrafoOptimizeBlack::Color2Param(const KvVector& c) const
{
    KvVector p(1);
    p[0] = c[3];
    return p;
}

KvInvColorTrafoOptimizeCMY::KvInvColorTrafoOptimizeCMY() = default;
KvInvColorTrafoOptimizeCMY::~KvInvColorTrafoOptimizeCMY() = default;

KvVector KvInvColorTrafoOptimizeCMY::Param2Color(const KvVector& p) const
{
    KvVector r = AdjustedRef();
    for (int i = 0; i < 3; ++i)
        r[i] = p[i];
    return r;
}

KvVector KvInvColorTrafoOptimizeCMY::Color2Param(const KvVector& c) const
{
    return KvVector(3, kTypeCMY, c[0], c[1], c[2]);
}

// --- KvInvColorTrafoOptimizeCMYK ---------------------------------------------------------

KvInvColorTrafoOptimizeCMYK::KvInvColorTrafoOptimizeCMYK() = default;
KvInvColorTrafoOptimizeCMYK::~KvInvColorTrafoOptimizeCMYK() = default;

void KvInvColorTrafoOptimizeCMYK::SetRefVector(const KvVector& r)
{
    KvParametricInvColorTrafo::SetRefVector(r);
    // The black share needs a black channel; three-channel devices never read it.
    fColorBalance.Get() = RefDevice().GetDim() >= 4
                        ? KvCMYKBalanceTrafo::ColorToBalance(RefDevice(), -1.0)
                        : 0.0;
}

KvVector KvInvColorTrafoOptimizeCMYK::Color2Param(const KvVector& c) const
{
    const KvVector& R = RefDevice();
    if (R.GetDim() <= 3) return c;
    const double d3 = c[3] - R[3];
    KvVector p(3, kTypeCMY);
    for (int i = 0; i < 3; ++i)
        p[i] = c[i] - R[i] + d3;
    return p;
}

KvVector KvInvColorTrafoOptimizeCMYK::Param2Color(const KvVector& p) const
{
    const KvVector& R = RefDevice();
    if (R.GetDim() <= 3) return p;
    KvVector v = R;
    for (int i = 0; i < 3; ++i)
        v[i] = R[i] + p[i];
    const double m = LimitInto(Min3(v) - Min3(R), -R[3], 100.0 - R[3]);
    const double s = m * fColorBalance.Get();
    for (int i = 0; i < 3; ++i)
        v[i] -= s;
    v[3] = R[3] + s;
    return v;
}

KvVector KvInvColorTrafoOptimizeCMYK::AdjustParam(const KvVector& p) const
{
    const KvVector& R = RefDevice();
    if (R.GetDim() <= 3) return KvParametricInvColorTrafo::AdjustParam(p);
    const double e = fColorBalance.Get() * R[3];
    KvVector r = p;
    for (int i = 0; i < 3; ++i)
        r[i] = LimitInto(r[i], -R[i] - e, 100.0 - R[i] + e);
    return r;
}

// --- KvInvColorTrafoPreferBlack ----------------------------------------------------------

KvInvColorTrafoPreferBlack::KvInvColorTrafoPreferBlack(double preferLow, double preferHigh,
                                                       double blackLow, double blackHigh)
    : fBlackModel(new KvColorSeparationBase(0, kTypeCMYK), true), fPreferBlackLow(preferLow),
      fPreferBlackHigh(preferHigh), fBlackRangeLow(blackLow), fBlackRangeHigh(blackHigh)
{
}
KvInvColorTrafoPreferBlack::~KvInvColorTrafoPreferBlack() = default;

void KvInvColorTrafoPreferBlack::SetPreferBlackRange(double low, double high)
{
    fPreferBlackLow = low;
    fPreferBlackHigh = high;
}

void KvInvColorTrafoPreferBlack::SetBlackRange(double low, double high)
{
    fBlackRangeLow.Get() = low;
    fBlackRangeHigh.Get() = high;
}

void KvInvColorTrafoPreferBlack::SetRefVector(const KvVector& r)
{
    KvVector d = KvColorConversion(GetDstType(0), r);
    if (d.GetDim() >= 4)
    {
        // The grey the CMY already hold counts as black towards the preferred minimum.
        const double lo = std::min(Min3(d) + d[3], fPreferBlackLow);
        d[3] = LimitInto(d[3], lo, fPreferBlackHigh);
    }
    KvParametricInvColorTrafo::SetRefVector(d);
}

KvVector KvInvColorTrafoPreferBlack::Param2Color(const KvVector& p) const
{
    KvVector r = AdjustedRef();
    const KvVector ref = GetRefVector();
    if (ref.GetDim() >= 4 && r.GetDim() >= 4)
    {
        const KvVector cmy = AsCMYVector(p);
        double k = LimitInto(ref[3], fBlackModel->MinK(cmy), fBlackModel->MaxK(cmy));
        k = LimitInto(k, fBlackRangeLow.Get(), fBlackRangeHigh.Get());
        const KvVector cmyk = fBlackModel->CalcCMY2CMYK(cmy, k);
        for (int i = 0; i < 4; ++i)
            r[i] = cmyk[i];
    }
    return r;
}

KvVector KvInvColorTrafoPreferBlack::Color2Param(const KvVector& c) const
{
    return fBlackModel->Convert(kTypeCMY, c);
}

// --- KvInvColorTrafoBalanceColorants -----------------------------------------------------

KvInvColorTrafoBalanceColorants::KvInvColorTrafoBalanceColorants(bool ignoreBounds)
    : fIgnoreBounds(ignoreBounds)
{
}
KvInvColorTrafoBalanceColorants::~KvInvColorTrafoBalanceColorants() = default;

KvVector KvInvColorTrafoBalanceColorants::AdjustParam(const KvVector& p) const
{
    const KvVector& r = AdjustedRef();
    const double m = KvColorType::GetMaxValue(r.GetType(), 0);
    KvVector q = p;
    if (fIgnoreBounds)
    {
        for (int i = 0; i < q.GetDim(); ++i)
            q[i] = std::clamp(q[i], -m, 2.0 * m);
        return q;
    }
    const double S = r.Sum();
    for (int i = 0; i < q.GetDim(); ++i)
        q[i] = std::clamp(q[i], 0.0, m);
    q[0] = LimitInto(LimitInto(q[0], S - m - q[1], S - q[1]), 0.0, m);
    q[1] = LimitInto(LimitInto(q[1], S - m - q[0], S - q[0]), 0.0, m);
    return q;
}

double KvInvColorTrafoBalanceColorants::CalcError(KvVector& diff, KvVector& p) const
{
    p = AdjustParam(p);
    KvVector c = Param2Color(p);
    return KvInvColorTrafo::CalcError(diff, c);
}

KvVector KvInvColorTrafoBalanceColorants::AdjustColor(const KvVector& c) const
{
    if (!fIgnoreBounds) return KvParametricInvColorTrafo::AdjustColor(c);
    KvTrafo* t = GetAdjustColorTrafo();
    return t ? t->Transform(c) : c;
}

KvVector KvInvColorTrafoBalanceColorants::Param2Color(const KvVector& p) const
{
    const KvVector& a = AdjustedRef();
    KvVector r = a;
    r[0] = p[0];
    r[1] = p[1];
    r[2] = a[0] + a[1] + a[2] - p[0] - p[1];
    return r;
}

KvVector KvInvColorTrafoBalanceColorants::Color2Param(const KvVector& c) const
{
    return KvVector(2, 0, c[0], c[1]);
}

// --- KvInvColorTrafoChannels -------------------------------------------------------------

KvInvColorTrafoChannels::KvInvColorTrafoChannels() = default;
KvInvColorTrafoChannels::~KvInvColorTrafoChannels() = default;

void KvInvColorTrafoChannels::ClearVariableChannels()
{
    fVariableChannels.Clear();
}

void KvInvColorTrafoChannels::AddVariableChannel(int channel)
{
    if (fVariableChannels.Find(channel) < 0) fVariableChannels.AddBack(channel);
}

void KvInvColorTrafoChannels::SetVariableChannels(const KvArray<int>& channels)
{
    ClearVariableChannels();
    for (int i = 0; i < channels.GetCount(); ++i)
        AddVariableChannel(channels[i]);
}

KvVector KvInvColorTrafoChannels::Param2Color(const KvVector& p) const
{
    KvVector r = AdjustedRef();
    for (int i = 0; i < fVariableChannels.GetCount(); ++i)
        r[fVariableChannels[i]] = p[i];
    return r;
}

KvVector KvInvColorTrafoChannels::Color2Param(const KvVector& c) const
{
    KvVector p(fVariableChannels.GetCount());
    for (int i = 0; i < fVariableChannels.GetCount(); ++i)
        p[i] = c[fVariableChannels[i]];
    return p;
}

// --- KvFindNextColorTrafo ----------------------------------------------------------------

KvFindNextColorTrafo::KvFindNextColorTrafo() = default;
KvFindNextColorTrafo::~KvFindNextColorTrafo() = default;

bool KvFindNextColorTrafo::IsThreadSafe() const
{
    // The tree keeps each thread's search apart; the border grid is the last part built.
    return IsExactly<KvFindNextColorTrafo>() && fTree.Get() != nullptr && HasBorder();
}

void KvFindNextColorTrafo::Clear()
{
    fGridPoints = 0;
    fBorderPoints = 0;
    fUsedGridPoints.Get() = 0;
    fGridDCS = KvMatrix();
    fGridPCS = KvMatrix();
    fBorderDCS = KvMatrix();
    fBorderPCS = KvMatrix();
    fTree.Set(nullptr, true);
    fTreeType = 0;
    fSearchRadius = 0.0;
}

namespace
{
// The modelled colours of the columns of dcs, typed with the model's destination type.
KvMatrix ModelColours(KvTrafo* model, const KvMatrix& dcs)
{
    KvMatrix pcs = model->TransformMatrix(dcs, nullptr);
    if (pcs.GetType() == 0) pcs.SetType(model->GetDstType(model->GetSrcType()));
    return pcs;
}
} // namespace

void KvFindNextColorTrafo::Init(KvTrafo* model, int gridType, int borderGridType)
{
    Clear();
    InitKDTree(model, gridType);
    InitBorder(model, borderGridType);
    if (model)
    {
        const unsigned long src = model->GetSrcType();
        const KvVector white = model->Transform(GetWhite(src));
        const KvVector black = model->Transform(GetBlack(src, 0));
        fSearchRadius = 2.0 * fDifference.Delta(white, black) / (fGridPoints + 1);
    }
}

void KvFindNextColorTrafo::InitKDTree(KvTrafo* model, int gridType)
{
    if (!model) return;
    const unsigned long src = model->GetSrcType();
    fGridPoints = KvLink::GetGridSize(model->GetSrcDim(), gridType);
    fGridDCS = KvGetColorGrid(src, fGridPoints);
    const KvMatrix pcs = ModelColours(model, fGridDCS);
    fTreeType = KvColorType::GetCartesianSystem(pcs.GetType(), KvSig("Lab "));
    fGridPCS = KvColorConversionMatrix(fTreeType, pcs);
    if (!fTree) fTree.Set(new KvKDVectorTree, true);
    fTree->SetData(fGridPCS);
}

void KvFindNextColorTrafo::InitBorder(KvTrafo* model, int borderGridType)
{
    if (!model) return;
    fBorderPoints = KvLink::GetGridSize(model->GetSrcDim(), borderGridType);
    fBorderDCS = KvGetSurface(model->GetSrcType(), fBorderPoints);
    fBorderPCS = ModelColours(model, fBorderDCS);
}

int KvFindNextColorTrafo::GetSrcDim() const
{
    return fBorderPCS.Height();
}

int KvFindNextColorTrafo::GetDstDim(int) const
{
    return fBorderDCS.Height();
}

unsigned long KvFindNextColorTrafo::GetSrcType() const
{
    return fBorderPCS.GetType();
}

unsigned long KvFindNextColorTrafo::GetDstType(unsigned long) const
{
    return fBorderDCS.GetType();
}

KvVector KvFindNextColorTrafo::Transform(const KvVector& target)
{
    if (!fTree) throw KvError(20, nullptr, __FILE__, __LINE__);
    KvVector t = KvColorConversion(fTreeType, target);
    fTree->SearchNext(t);
    const int col = fTree->GetProcessedIDs()[0];
    KvVector r = fGridDCS.GetColVector(col);
    fUsedGridPoints.Get() = fGridPoints;

    const unsigned long type = r.GetType();
    if (KvColorType::IsDeviceSpace(type) && r.GetDim() > 0 &&
        (r.Min() <= KvColorType::GetMinValue(type, 0) ||
         r.Max() >= KvColorType::GetMaxValue(type, 0)))
    {
        KvVector nearest = fGridPCS.GetColVector(col);
        nearest.SetType(fTreeType);
        const double d = fDifference.Delta(t, nearest);
        if (d > fSearchRadius)
        {
            int best = -1;
            double bestD = d;
            for (int i = 0; i < fBorderPCS.Width(); ++i)
            {
                const double e = fDifference.Delta(t, fBorderPCS.GetColVector(i));
                if (e < bestD)
                {
                    bestD = e;
                    best = i;
                }
            }
            if (best >= 0)
            {
                r = fBorderDCS.GetColVector(best);
                fUsedGridPoints.Get() = fBorderPoints;
            }
        }
    }
    return r;
}

// --- KvInvColorTrafoEx -------------------------------------------------------------------

KvInvColorTrafoEx::KvInvColorTrafoEx() = default;
KvInvColorTrafoEx::~KvInvColorTrafoEx() = default;

bool KvInvColorTrafoEx::IsThreadSafe() const
{
    return IsExactly<KvInvColorTrafoEx>() && PartsAreThreadSafe() && fFinder.IsThreadSafe();
}

void KvInvColorTrafoEx::SetRefTrafo(KvTrafo* model, bool adopt)
{
    fFinder.Clear();
    KvInvColorTrafo::SetRefTrafo(model, adopt);
}

void KvInvColorTrafoEx::CalcStartPointGrid(int gridType)
{
    if (GetColorDifference() >= 0) fFinder.SetColorDifference(GetColorDifference());
    fFinder.Init(GetRefTrafo(), gridType, kGridSmall);
}

KvVector KvInvColorTrafoEx::CalcStartColor()
{
    if (GetStartColor().GetDim() > 0)
    {
        SetMaxDelta(0.0);
        return AdjustColor(KvColorConversion(GetDstType(0), GetStartColor()));
    }
    if (!fFinder.HasBorder()) CalcStartPointGrid(kGridDefault);

    KvVector t = GetTargetColor();
    if (KvColorType::IsColorSpace(fFinder.GetSrcType()))
        t = KvColorConversion(fFinder.GetSrcType(), t);
    const KvVector r = fFinder.Transform(t);
    if (r.GetDim() == 0)
    {
        SetMaxDelta(0.0);
        return KvInvColorTrafo::CalcStartColor();
    }
    const int points = fFinder.GetUsedGridPoints();
    // The first step spans most of a grid cell: the minimum lies within one cell of the
    // nearest grid colour.
    if (points >= 3) SetMaxDelta(0.75 * KvColorType::GetRange(GetDstType(0)) / (points - 1));
    return r;
}

// --- KvIterateDCSData --------------------------------------------------------------------

KvIterateDCSData::KvIterateDCSData(eKvColorDifference mode, double tolerance)
    : fDifference(mode), fTolerance(tolerance)
{
}

KvMatrix KvIterateDCSData::OptimizeDCSData(KvTrafo* model, const KvMatrix& dcs,
                                           const KvMatrix& measured, const KvMatrix& target,
                                           KvMatrix* aims, KvProgress* progress)
{
    if (!model) throw KvError(3, nullptr, __FILE__, __LINE__);
    const int patches = dcs.Width();
    if (measured.Width() != patches || target.Width() != patches)
        throw KvError(23, nullptr, __FILE__, __LINE__);
    const unsigned long lab = KvSig("Lab ");
    KvMatrix result = dcs;
    KvColorDifference difference(KvColorDifference::kDeltaAuto);

    KvInvColorTrafoKeepSeparation inverse(1);
    inverse.SetRefTrafo(model, false);
    inverse.SetColorDifference(fDifference);
    const double limit = inverse.GetMaxError();
    if (aims) *aims = KvColorConversionMatrix(lab, target);

    KvLoopProgress report(progress, patches - 1);
    for (int i = 0; i < patches; ++i)
    {
        const KvVector T = KvColorConversion(lab, target.GetColVector(i));
        const KvVector M = KvColorConversion(lab, measured.GetColVector(i));
        const KvVector d = dcs.GetColVector(i);
        const double e = difference.Delta(T, M);
        if (e > limit && e > fTolerance)
        {
            const KvVector P = KvColorConversion(lab, model->Transform(d));
            const double e2 = difference.Delta(T, P);
            inverse.SetRefVector(d);
            double f = e / (e + e2);
            KvVector v(3, lab);
            do
            {
                for (int c = 0; c < 3; ++c)
                    v[c] = P[c] + f * (T[c] - M[c]);
                const KvVector found = inverse.Transform(v);
                if (inverse.GetError() < 1.0)
                {
                    result.SetColVector(i, found);
                    break;
                }
                f *= 0.5;
            } while (f > 0.1);
            if (aims) aims->SetColVector(i, v);
        }
        report.Reached(i);
    }
    if (progress) progress->DoProgress(1.0);
    return result;
}

// --- KvSetLabXRefColorTrafo --------------------------------------------------------------

KvSetLabXRefColorTrafo::KvSetLabXRefColorTrafo() = default;
KvSetLabXRefColorTrafo::~KvSetLabXRefColorTrafo() = default;

KvVector KvSetLabXRefColorTrafo::Transform(const KvVector& c)
{
    KvTrafo* target = GetRefTrafo();
    KvRefTrafo* inverse = dynamic_cast<KvRefTrafo*>(target);
    if (inverse)
    {
        KvVector v = GetRefVector();
        if (c.GetType() == KvSig("LabX") && v.GetDim() >= 4 && c.GetDim() >= 4) v[3] = c[3];
        inverse->SetRefVector(v);
    }
    return c;
}

// --- KvInvColorTrafoCIESeparation --------------------------------------------------------

KvInvColorTrafoCIESeparation::KvInvColorTrafoCIESeparation() : fCIESep(new KvCIESeparation(0), true)
{
}
KvInvColorTrafoCIESeparation::~KvInvColorTrafoCIESeparation() = default;

void KvInvColorTrafoCIESeparation::SetSeparation(KvColorSeparationBase* separation, bool adopt)
{
    fSeparation.Set(separation, adopt);
}

void KvInvColorTrafoCIESeparation::Setup()
{
    fSeparationInverse.Set(nullptr, true);
    if (fSeparation)
    {
        KvInvColorTrafoBuilder builder(GetColorDifference(), fSeparation.Get(), nullptr, false);
        fSeparationInverse.Set(builder.TrafoToInvSepTrafo(GetRefTrafo()), true);
    }
    fCIESep->Setup(GetRefTrafo());
}

KvVector KvInvColorTrafoCIESeparation::AdjustColor(const KvVector& c) const
{
    if (fUpperBounds.GetDim() < 3) return KvInvColorTrafoOptimizeCMY::AdjustColor(c);
    KvVector r = c;
    for (int i = 0; i < 3; ++i)
        r[i] = std::clamp(r[i], fLowerBounds[i], std::max(fLowerBounds[i], fUpperBounds[i]));
    return KvInvColorTrafoOptimizeCMY::AdjustColor(r);
}

KvVector KvInvColorTrafoCIESeparation::Transform(const KvVector& target)
{
    // Refused before the CIE separation and the separation inverse see it.
    KvRequireFinite(target, "the target colour", __FILE__, __LINE__);
    fUpperBounds = KvVector();
    KvVector c = fCIESep->Transform(target);
    if (!fSeparationInverse)
    {
        SetRefVector(c);
        return KvInvColorTrafoOptimizeCMY::Transform(target);
    }
    const KvVector s = fSeparationInverse->Transform(target);
    if (c.GetDim() >= 5 && c.Max(4) > 1.0)
    {
        // Extra inks in use: the black of the separation, the CMY searched below what the
        // separation alone needs.
        c[3] = s[3];
        KvVector upper = s;
        for (int i = 0; i < upper.GetDim(); ++i)
            upper[i] += 10.0;
        ClipKvColor(upper);
        KvVector lower(upper.GetDim(), upper.GetType());
        lower.Fill(0.0);
        fLowerBounds = lower;
        fUpperBounds = upper;
        SetRefVector(c);
        return KvInvColorTrafoOptimizeCMY::Transform(target);
    }
    if (GetAdjustColorTrafo())
    {
        SetRefVector(s);
        return KvInvColorTrafoOptimizeCMY::Transform(target);
    }
    SetLastResult(s);
    return s;
}

// --- KvInvColorTrafoBuilder --------------------------------------------------------------

KvInvColorTrafoBuilder::KvInvColorTrafoBuilder(eKvColorDifference mode,
                                               KvColorSeparationBase* separation,
                                               KvMultiColorGeneration* multiColor, bool adopt)
    : fColorDifference(mode)
{
    fSeparation.Set(separation, adopt);
    fMultiColor.Set(multiColor, adopt);
}

KvInvColorTrafoBuilder::~KvInvColorTrafoBuilder() = default;

KvInvColorTrafoEx* KvInvColorTrafoBuilder::NewInvTrafoBase(KvTrafo* model)
{
    if (!model) return nullptr;
    KvSmartPtr<KvInvColorTrafoEx> inverse(new KvInvColorTrafoEx, true);
    inverse->SetRefTrafo(model, false);
    if (fColorDifference >= 0) inverse->SetColorDifference(fColorDifference);
    const unsigned long src = model->GetSrcType();
    const unsigned long dst = model->GetDstType(src);
    if (KvColorType::IsDeviceSpace(src) && KvColorType::IsCIESpace(dst))
    {
        const KvVector black = GetBlack(src, 0);
        inverse->SetBlackPoint(model->Transform(black), black);
    }
    return Handover(inverse);
}

KvTrafoList* KvInvColorTrafoBuilder::TrafoToInvTrafoBase(KvTrafo* model)
{
    if (!model) return nullptr;
    const unsigned long src = model->GetSrcType();
    const unsigned long dst = model->GetDstType(src);
    unsigned long w = dst;
    if (KvColorType::IsCIESpace(dst))
    {
        const KvColorDifference metric(fColorDifference >= 0 ? fColorDifference
                                                             : KvColorDifference::kDeltaAuto);
        w = metric.BestColorSpace(dst);
        if (w == 0) w = KvSig("Lab ");
    }

    // The search runs on a baked table of the model, not on the model itself.
    KvSmartPtr<KvTrafoList> forward(new KvTrafoList, true);
    forward->AddBack(model, false);
    forward->AddBack(new KvDefaultColorTrafo(dst, w), true);
    KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo, true);
    link->Build(forward.Get(), kGridDefault, 0, nullptr);

    KvSmartPtr<KvTrafoList> result(new KvTrafoList, true);
    KvInvColorTrafoEx* inverse = NewInvTrafoBase(link.Get());
    result->AddBack(inverse, true);
    if (inverse->GetSrcType() != dst) result->AddFront(new KvDefaultColorTrafo(dst, w), true);
    if (result->GetDstType(dst) != src) result->AddBack(new KvDefaultColorTrafo(src, src), true);
    return Handover(result);
}

KvTrafoList* KvInvColorTrafoBuilder::TrafoToInvSepTrafo(KvTrafo* model)
{
    if (!model) return nullptr;
    const int n = model->GetSrcDim();
    if (n <= 3 && !fSeparation) return TrafoToInvTrafoBase(model);
    const unsigned long src = model->GetSrcType();
    const bool withMultiColor = fMultiColor && (n >= 5 || (n == 4 && !fSeparation));
    if (withMultiColor && fMultiColor->GetDstType(0) != src) fMultiColor->SetupByTrafo(model);

    KvSmartPtr<KvTrafoList> chain(new KvTrafoList, true);
    chain->AddBack(new KvDefaultColorTrafo(KvSig("CMY "), KvSig("CMY ")), true);
    chain->AddBack(fSeparation.Get(), false);
    if (withMultiColor) chain->AddBack(fMultiColor.Get(), false);
    chain->AddBack(new KvDefaultColorTrafo(0, src), true);
    chain->AddBack(model, false);

    KvTrafoList* result = TrafoToInvTrafoBase(chain.Get());
    // The CMY the inverse finds go the same way to device values.
    result->AddBack(fSeparation.Get(), false);
    if (withMultiColor) result->AddBack(fMultiColor.Get(), false);
    result->AddBack(new KvDefaultColorTrafo(0, src), true);
    return result;
}

KvTrafo* KvInvColorTrafoBuilder::New(KvTrafo* model)
{
    if (!model) return nullptr;
    const int n = model->GetSrcDim();
    if (n <= 3)
    {
        if (fSeparation && fSeparation->GetDstDim(fSeparation->GetSrcDim()) == 3)
            return TrafoToInvSepTrafo(model);
        return TrafoToInvTrafoBase(model);
    }
    if (n == 4 && fSeparation) return TrafoToInvSepTrafo(model);
    if (fMultiColor && fMultiColor->GetMethod() >= kMultiColorStandard)
        return TrafoToInvSepTrafo(model);
    return TrafoToInvPrecalcMCTrafo(model);
}

KvTrafoList* KvInvColorTrafoBuilder::NewLabX(KvTrafo* model)
{
    if (!model) return nullptr;
    KvSmartPtr<KvSetLabXRefColorTrafo> labX(new KvSetLabXRefColorTrafo, true);
    KvInvColorTrafoOptimizeCMY* inverse = new KvInvColorTrafoOptimizeCMY;
    KvSmartPtr<KvTrafoList> result(new KvTrafoList, true);
    result->AddBack(labX.Get(), false);
    result->AddBack(inverse, true);
    inverse->SetRefTrafo(model, false);
    if (fColorDifference >= 0) inverse->SetColorDifference(fColorDifference);
    labX->SetRefTrafo(inverse, false);
    labX->SetRefVector(GetWhite(model->GetSrcType()));
    return Handover(result);
}

KvTrafoList* KvInvColorTrafoBuilder::TrafoToInvPrecalcMCTrafo(KvTrafo* model)
{
    const unsigned long dst = model->GetDstType(model->GetSrcType());
    const KvColorDifference metric(fColorDifference >= 0 ? fColorDifference
                                                         : KvColorDifference::kDeltaAuto);
    unsigned long w = metric.BestColorSpace(dst);
    if (w == 0) w = KvSig("Lab ");
    KvSmartPtr<KvTrafoList> forward(new KvTrafoList, true);
    forward->AddBack(model, false);
    forward->AddBack(new KvDefaultColorTrafo(dst, w), true);

    // A fitted ink model stands in for the device model: the search evaluates it often.
    KvSmartPtr<KvFastInkTrafo> fast(new KvFastInkTrafo, true);
    fast->Init(forward.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, 0, nullptr);

    KvSmartPtr<KvInvColorTrafoCIESeparation> inverse(new KvInvColorTrafoCIESeparation, true);
    inverse->SetRefTrafo(fast.Get(), false);
    if (fColorDifference >= 0) inverse->SetColorDifference(fColorDifference);
    inverse->SetSeparation(fSeparation.Get(), false);
    inverse->Setup();
    KvSmartPtr<KvTrafoList> result(new KvTrafoList, true);
    result->AddBack(inverse.Get(), false);
    return Handover(result);
}

// --- Smooth links --------------------------------------------------------------------------

namespace
{
// Nodes of a table of h points per channel over n channels that the refinement visits on
// one level (nodes at full black are left out on finer levels).
// Levels of more nodes refine on several threads, in slices of this many nodes.
constexpr long kParallelRefineNodes = 64;
constexpr long kRefineNodesPerSlice = 8;

long RefinedNodeCount(int n, int h, bool skipFullBlack)
{
    long total = 1;
    for (int i = 0; i < n; ++i)
        total *= h;
    if (skipFullBlack) total -= total / h;
    return total;
}

// Whether node i of an n-input grid of h points per input lies on the grid of half as
// many intervals: every grid index even.
bool OnCoarserGrid(long i, int h, int n)
{
    for (int k = 0; k < n; ++k, i /= h)
        if ((i % h) % 2 != 0) return false;
    return true;
}

// A copy of the first level's table holding the exact answers at its nodes: the table
// itself when it sampled the inverse directly, else the samples of the start model,
// each placed at the node of its position. Null when the samples do not lie one on
// each node (the levels then start from the table's values).
KvTrafoLutTrafo* NewExactAnswers(const KvTrafoLutTrafo& table, bool deviceSrc,
                                 const KvMatrix& grid, const KvMatrix& results)
{
    KvSmartPtr<KvTrafoLutTrafo> exact(new KvTrafoLutTrafo(table), true);
    if (deviceSrc)
    {
        const long nodes = table.GetLutSize();
        const int n = table.GetSrcDim();
        const KvArray<int>& points = table.GetGridPoints();
        if (grid.Width() != nodes || results.Width() != nodes || grid.Height() != n ||
            results.Height() != table.GetDstDim(0) || points.GetCount() != n)
            return nullptr;
        const KvVector first = table.GetLutSrcVector(0);
        const KvVector last = table.GetLutSrcVector(nodes - 1);
        std::vector<unsigned char> placed(static_cast<size_t>(nodes), 0);
        for (long c = 0; c < nodes; ++c)
        {
            long node = 0;
            for (int k = 0; k < n; ++k)
            {
                const double span = last[k] - first[k];
                if (!(span > 0.0) || points[k] < 2) return nullptr;
                const double t = (grid.Value(k, c) - first[k]) / span * (points[k] - 1);
                const long index = std::lround(t);
                if (!(std::fabs(t - index) < 1e-6) || index < 0 || index >= points[k])
                    return nullptr;
                node = node * points[k] + index;
            }
            const KvVector at = table.GetLutSrcVector(node);
            for (int k = 0; k < n; ++k)
                if (!(std::fabs(at[k] - grid.Value(k, c)) <= 1e-9 * (last[k] - first[k])))
                    return nullptr;
            if (placed[static_cast<size_t>(node)] != 0) return nullptr;
            placed[static_cast<size_t>(node)] = 1;
            exact->SetLutDstVector(node, results.GetColVector(static_cast<int>(c)));
        }
    }
    return Handover(exact);
}
} // namespace

KvLinkGenericTrafo* NewTrafoToSmoothLink(KvTrafo* chain, KvInvColorTrafo* inverse, int gridType,
                                         KvProgress* progress)
{
    if (!chain || !inverse) return nullptr;
    const int n = chain->GetSrcDim();
    const unsigned long src = chain->GetSrcType();
    const unsigned long dst = chain->GetDstType(src);
    const double range = KvColorType::GetRange(dst);
    const bool deviceSrc = KvColorType::IsDeviceSpace(src);

    const double savedMinDelta = inverse->GetMinDelta();
    const double savedMaxDelta = inverse->GetMaxDelta();
    double e0 = inverse->GetMaxError();

    const int g = KvLink::GetGridSize(n, gridType);
    int gs = std::min(g, KvLink::GetGridSize(n, kGridSmall));
    if (deviceSrc) gs = std::min(gs, 5);
    const int gf = std::max(KvLink::GetGridSize(n, kGridLarge), g);
    int gr = g;
    if (g < KvLink::GetGridSize(n, kGridDefault))
    {
        inverse->SetMinDelta(0.004 * range);
        inverse->SetMaxError(0.5);
        e0 = 0.5;
    }
    if (gridType == kGridKeep)
    {
        gs = gf;
        gr = 0;
    }

    // Restores the inverse's settings however the build ends.
    struct Restore
    {
        KvInvColorTrafo* inverse;
        double minDelta, maxDelta;
        bool newton;
        ~Restore()
        {
            inverse->SetMaxError(-1.0);
            inverse->SetMinDelta(minDelta);
            inverse->SetMaxDelta(maxDelta);
            inverse->SetStartColor(KvVector());
            inverse->SetStartIsAnswer(false);
            inverse->SetNewtonSteps(newton);
        }
    } restore{inverse, savedMinDelta, savedMaxDelta, inverse->GetNewtonSteps()};
    inverse->SetNewtonSteps(true);

    KvSmartPtr<KvTrafoList> input(new KvTrafoList, true);
    KvSmartPtr<KvTrafoList> core(new KvTrafoList, true);
    KvSmartPtr<KvTrafoList> output(new KvTrafoList, true);
    KvLink::SeparateLinearization(chain, input.Get(), core.Get(), output.Get(), kGridKeep);

    // The smooth start model.
    KvSmartPtr<KvTrafo> start;
    KvMatrix grid, results;
    if (!deviceSrc)
        start.Set(core.Get(), false);
    else
    {
        grid = KvGetColorGrid(src, gs);
        KvSubProgress sampling(progress, 0.0, 0.2);
        results = core->TransformMatrix(grid, progress ? &sampling : nullptr);
        const long method = chain->GetDstDim(n) == n ? 0x204 : 0xA03;
        start.Set(NewColorInterpolationTrafo(grid, results, method, 0, nullptr), true);
    }

    KvArray<int> points;
    for (int i = 0; i < n; ++i)
        points.AddBack(gs);
    const bool skipBlack = n >= 4;

    // Counting pass: the refined nodes are the progress total.
    long total = 0;
    for (int h = gs;; h = 2 * h - 1)
    {
        if (h <= gr) total += RefinedNodeCount(n, h, skipBlack && h > gs);
        if (h >= gf) break;
    }

    KvSmartPtr<KvTrafoLutTrafo> table(new KvTrafoLutTrafo(2), true);
    table->InitInLutBounds(KvColorType::GetMinValues(src, 0), KvColorType::GetMaxValues(src, 0));
    table->InitWithTrafo(start.Get(), points, KvTrafoLutTrafo::kComplete);
    if (src == KvSig("RGB "))
    {
        // Black and white exactly.
        inverse->SetStartColor(KvVector());
        const long last = table->GetLutSize() - 1;
        table->SetLutDstVector(0, core->Transform(table->GetLutSrcVector(0)));
        table->SetLutDstVector(last, core->Transform(table->GetLutSrcVector(last)));
    }

    // The answers of the searches of the level being refined, on its grid: the first
    // level's are the samples of the start model, and the nodes a finer level shares
    // with the coarser one have theirs from that level. Those nodes are not searched
    // again.
    KvSmartPtr<KvTrafoLutTrafo> exact(
        gs <= gr ? NewExactAnswers(*table, deviceSrc, grid, results) : nullptr, true);

    // One node of a level: its table value moved towards the exact inverse. It reads and
    // writes only its own node (and the inverse's per-thread search state), so a level
    // may be cut into slices. Its value and its known answer are read from from and
    // answers (the table and the exact answers, or copies of them as the level began).
    // False for a node that is skipped.
    auto refine = [&](long i, int h, KvTrafoLutTrafo& from, KvTrafoLutTrafo* answers) -> bool
    {
        const KvVector v = table->GetLutSrcVector(i);
        if (skipBlack && h > gs && v[3] > 99.0) return false;
        KvVector w = from.GetLutDstVector(i);
        w.SetType(dst);
        ClipKvColor(w);
        // A node whose answer is known takes it without a search; the others search
        // from the table's value.
        const bool known = exact.Get() != nullptr && (h == gs || OnCoarserGrid(i, h, n));
        if (known)
        {
            KvVector answer = answers->GetLutDstVector(i);
            answer.SetType(dst);
            ClipKvColor(answer);
            inverse->SetStartColor(answer);
        }
        else
            inverse->SetStartColor(w);
        inverse->SetStartIsAnswer(known);
        const KvVector x = core->Transform(v);
        if (exact.Get() != nullptr) exact->SetLutDstVector(i, x);
        KvVector diff, pcs1, pcs2;
        KvVector wc = w, xc = x;
        const double e1 = inverse->CalcColorError(diff, pcs1, wc);
        const double e2 = inverse->CalcColorError(diff, pcs2, xc);
        if (e1 > e0 && e2 < e1)
        {
            double d = 0.0;
            for (int c = 0; c < w.GetDim() && c < x.GetDim(); ++c)
                d = std::max(d, std::fabs(w[c] - x[c]));
            d /= range;
            if (d > 0.0)
            {
                // Move towards the exact inverse by what it gains in colour per
                // device change; dark colours less, where black hides it.
                double t = 0.1 * (e1 - e2) / d;
                if (n >= 4) t *= 2.0 - 0.01 * v[3];
                t = std::clamp(t, 0.0, 1.0);
                for (int c = 0; c < w.GetDim() && c < x.GetDim(); ++c)
                    w[c] = (1.0 - t) * w[c] + t * x[c];
            }
        }
        table->SetLutDstVector(i, w);
        return true;
    };

    KvSubProgress refining(progress, 0.2, 1.0);
    long visited = 0;
    for (int h = gs;; h = 2 * h - 1)
    {
        if (h <= gr)
        {
            inverse->SetMaxDelta(range / h);
            const long nodes = table->GetLutSize();
            const long count = RefinedNodeCount(n, h, skipBlack && h > gs);
            // The first node on the calling thread: what the chain builds on first use is
            // built before other threads read it.
            long first = 0;
            if (nodes > kParallelRefineNodes && KvParallelThreadCount() > 1)
            {
                for (; first < nodes; ++first)
                    if (refine(first, h, *table, exact.Get()))
                    {
                        ++first;
                        break;
                    }
            }
            if (first > 0 && first < nodes && core->IsThreadSafe())
            {
                KvSubProgress level(progress ? &refining : nullptr,
                                    total > 0 ? static_cast<double>(visited) / total : 0.0,
                                    total > 0 ? static_cast<double>(visited + count) / total : 1.0);
                // Each node moves from its value as the level began, read from a copy
                // (as are the known answers, which the nodes overwrite): a slice may run
                // again (KvSliceRuns::kAgain).
                KvTrafoLutTrafo from(*table);
                KvSmartPtr<KvTrafoLutTrafo> answers(exact.Get() != nullptr ? new KvTrafoLutTrafo(*exact) : nullptr,
                                                    true);
                KvParallelFor(
                    nodes - first, kRefineNodesPerSlice,
                    [&](long begin, long end)
                    {
                        for (long i = first + begin; i < first + end; ++i)
                            refine(i, h, from, answers.Get());
                    },
                    progress ? &level : nullptr, KvSliceRuns::kAgain);
                visited += count;
            }
            else
            {
                if (first > 0) ++visited;
                for (long i = first; i < nodes; ++i)
                {
                    if (!refine(i, h, *table, exact.Get())) continue;
                    ++visited;
                    if (progress && visited % 10 == 0 && total > 0)
                        refining.DoProgress(static_cast<double>(visited) / total);
                }
            }
        }
        if (h >= gf) break;
        table->UpScaleLUT(1.0, 0);
        if (exact.Get() != nullptr)
        {
            if (2 * h - 1 <= gr)
                exact->UpScaleLUT(1.0, 0);
            else
                exact.Set(nullptr, false);
        }
    }

    KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo, true);
    link->Build(input->Size() > 0 ? input.Get() : nullptr, table.Get(),
                output->Size() > 0 ? output.Get() : nullptr, src, dst, gf, 0, nullptr);
    if (progress) progress->DoProgress(1.0);
    return Handover(link);
}
