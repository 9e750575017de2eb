/*
 * Finds the black point of a printing device, the ink mix and total ink for its darkest neutral,
 * by searching a device model. SetTrafo puts the model, with an optional white adaptation, into
 * fChain, and the searches judge candidate inks by the Lab colour that chain gives, so a model has
 * to be set first. CalcBlackPoint picks the search by mode, and TrafoToBlackPoint and
 * ProfileToBlackPoint load the chain before calling it. The reducing steps lower black or CMY
 * while the balancing steps pull the mix to a target a and b, both minding the shared fMinTAC. The
 * same chain also rates separations by how far their gamut leaves the gray axis.
 */
#include "KvColor/Separation/KvAutoSeparation.h"

#include <algorithm>
#include <cmath>

#include "Kaleidon/Model/KvTrafoSearch.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Gamut/KvGamut.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvColor/Separation/KvFiniteInput.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvMinSqrTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
// The position in this table is the mode number, so the order has to match the mode constants.
constexpr const char* kModeNames[] = {"Auto",     "Lock",    "BalanceCMY", "AutoCMY",
                                      "EqualCMY", "Profile", "AdobeBPC",   "AutoProfile"};

// Distance from the neutral axis of a Lab colour: a 3 and b 4 give 5.
double Chroma(const KvVector& lab)
{
    return std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
}

// Step sizes of the balance searches (device %): the smallest, the first of a search from
// a free start and the first of a heavy-black sample started from its neighbours' answers.
constexpr double kBalanceMinDelta = 0.25;
constexpr double kBalanceMaxDelta = 10.0;
constexpr double kSampleMaxDelta = 5.0 * kBalanceMinDelta;

// Target of the dark searches: the colour's lightness raised by half a unit, neutral.
KvVector NeutralAbove(KvVector lab)
{
    lab[0] += 0.5;
    lab[1] = 0.0;
    lab[2] = 0.0;
    return lab;
}

// Each channel of v moved by offset and limited to [-20, 120].
KvVector Band(const KvVector& v, double offset)
{
    // The limits may leave 0..100: 95 moved by 10 becomes 105, and 115 stops at 120. The balance
    // search clips its answer afterwards.
    KvVector r(v);
    for (int i = 0; i < r.GetDim(); ++i)
        r[i] = std::clamp(v[i] + offset, -20.0, 120.0);
    return r;
}

// An ink limiter at 400 whose black point is c and whose total is c's sum.
KvInkLimitTrafo* NewLimiter(const KvVector& c)
{
    // The caller takes ownership; both uses hand the limiter to a search that adopts it.
    auto* limit = new KvInkLimitTrafo(400.0, KvVector());
    limit->SetBlack(c);
    limit->SetTotalInk(c.Sum());
    return limit;
}

// The minimum TAC lowered for one try and restored however the try ends.
class MinTACScope
{
public:
    MinTACScope(KvAutoSeparation& owner, double tac) : fOwner(owner), fSaved(owner.GetMinTAC())
    {
        owner.SetMinTAC(tac);
    }
    ~MinTACScope() { fOwner.SetMinTAC(fSaved); }

private:
    KvAutoSeparation& fOwner;
    double fSaved;
};
} // namespace

KvAutoSeparation::KvAutoSeparation() : fMinTAC(0.0), fFitFallbacks(0)
{
    fChain.Set(new KvTrafoList(), true);
    SetTrafo(nullptr, false, 0.0);
}

KvAutoSeparation::KvAutoSeparation(KvTrafo* model, bool adopt, double whiteAdaptation)
    : fMinTAC(0.0), fFitFallbacks(0)
{
    fChain.Set(new KvTrafoList(), true);
    SetTrafo(model, adopt, whiteAdaptation);
}

KvAutoSeparation::~KvAutoSeparation() = default;

// Rebuilds the chain. A whiteAdaptation of 0 leaves the model's colours as they are, a value near
// -100 derives the amount from the model's black, and another value is the share of the way from
// the device white to D50.
void KvAutoSeparation::SetTrafo(KvTrafo* model, bool adopt, double whiteAdaptation)
{
    // Cleared before the null test, so a null model leaves an empty chain and not the previous
    // one.
    fChain->Clear();
    if (model == nullptr) return;
    fChain->AddBack(model, adopt);
    if (whiteAdaptation == 0.0) return;

    const unsigned long src = model->GetSrcType();
    const KvVector white = KvColorConversion(kXYZ, model->Transform(GetWhite(src)));
    double w = whiteAdaptation;
    if (std::fabs(100.0 + w) < 0.5)
    {
        // A deep black keeps the device's own white, a light one pulls it toward D50.
        const KvVector black = KvColorConversion(kXYZ, model->Transform(GetBlack(src, 1)));
        // With a white of Y 80, a black of Y 1 or less gives f 0, Y 9 gives 8 * 5 / 80 = 0.5 and Y
        // 17 or more gives 1. Squaring turns the 0.5 into an adaptation of 0.25, so blacks just
        // above the threshold pull the white only slightly.
        const double f = std::clamp((black[1] - 1.0) * 5.0 / white[1], 0.0, 1.0);
        w = f * f;
    }
    KvVector to = white + w * (D50XYZ() - white);
    to.SetType(kXYZ);
    fChain->AddBack(new KvWhiteXYZTrafo(white, to, KvWhiteXYZTrafo::kAdaptXYZScaling), true);
}

// The chain ends in XYZ with white adaptation and in the model's own type without it; converting
// here lets the searches compare Lab in both cases.
KvVector KvAutoSeparation::ChainLab(const KvVector& device) const
{
    return KvColorConversion(kLab, fChain->Transform(device));
}

KvVector KvAutoSeparation::ReduceBlack(const KvVector& c)
{
    if (c.GetDim() <= 2) return c;
    KvVector full(c);
    full[3] = 100.0;
    // The aim comes from full black under c's other inks, not from c's own black: if that reaches
    // L* 16, the search looks for a neutral of L* 16.5.
    const KvVector target = NeutralAbove(ChainLab(full));

    KvInvColorTrafoOptimizeBlack inverse;
    inverse.SetRefTrafo(fChain.Get(), false);
    inverse.SetColorDifference(KvColorDifference::kDeltaE76);
    inverse.SetRefVector(c);
    inverse.SetAdjustColorTrafo(NewLimiter(c), true);
    KvVector r = inverse.Transform(target);
    // A saving of 2 % black or less is not worth a change: 98.5 found for 100 goes back to 100,
    // while 90 stays.
    if (r[3] + 2.0 >= c[3]) r[3] = c[3];
    return r;
}

// With four or more channels the reduction starts from CMY 100 each, so its result does not depend
// on c's CMY. The given colour is kept when it already uses less CMY: a sum of 160 stays against a
// reduced sum of 210.
KvVector KvAutoSeparation::ReduceCMY(const KvVector& c)
{
    if (c.GetDim() < 4) return DoReduceCMY(c);
    KvVector full(c);
    for (int i = 0; i < 3; ++i)
        full[i] = 100.0;
    const KvVector r = DoReduceCMY(full);
    if (c.Sum(0, 2) < r.Sum(0, 2)) return c;
    return r;
}

KvVector KvAutoSeparation::DoReduceCMY(const KvVector& c)
{
    if (c.GetDim() < 3) return c;
    const double largest = c.Max(0, 2);
    // Without any CMY there is nothing to scale, and the factor below would divide by zero.
    if (largest <= 0.0) return c;

    // The darkest of c's CMY scaled to 0, 10, ... 100 percent at its largest.
    KvVector darkest(c);
    KvVector darkestLab = ChainLab(c);
    // The scan does not assume that more ink is darker. The ratios of the inks stay: for CMY 80 60
    // 60, step 5 has the factor 50 / 80 and tries 50 37.5 37.5. Only a strictly darker candidate
    // replaces the best, so on a tie the earlier one stays.
    for (int step = 0; step <= 10; ++step)
    {
        KvVector candidate(c);
        const double f = 10.0 * step / largest;
        for (int i = 0; i < 3; ++i)
            candidate[i] = c[i] * f;
        const KvVector lab = ChainLab(candidate);
        if (lab[0] < darkestLab[0])
        {
            darkest = candidate;
            darkestLab = lab;
        }
    }

    KvInvColorTrafoOptimizeCMY inverse;
    inverse.SetRefTrafo(fChain.Get(), false);
    inverse.SetColorDifference(KvColorDifference::kDeltaE76);
    inverse.SetRefVector(darkest);
    // The ink total is limited to that of the given c, even when the scan chose another scaling as
    // the start.
    inverse.SetAdjustColorTrafo(NewLimiter(c), true);
    KvVector r = inverse.Transform(NeutralAbove(darkestLab));
    ClipKvColor(r, 0.0);
    // Tested after clipping, since clipping can change the sum.
    if (r.Sum() < fMinTAC) r = KvColorSeparationBase::AdjustTAC(r, fMinTAC);
    return r;
}

// Repeats the balance while it still saves ink, five rounds at most. It ends when a round saves
// 0.5 or less, or when the total is within 0.5 of fMinTAC: 290, 280, 279.8 stops after the second
// round and returns its result.
KvVector KvAutoSeparation::BalanceCMY(const KvVector& c, const KvVector& target)
{
    KvVector r(c);
    for (int round = 0; round < 5; ++round)
    {
        const double before = r.Sum();
        r = DoBalanceCMY(r, target);
        if (r.Sum() + 0.5 >= before || r.Sum() <= fMinTAC + 0.5) break;
    }
    return r;
}

// One balance pass: search from equal CMY for the darkest colour at the target's a and b, refine
// it under heavy black, then settle the total ink.
KvVector KvAutoSeparation::DoBalanceCMY(const KvVector& p, const KvVector& target)
{
    if (p.GetDim() <= 2) return p;
    // A colour that starts below the minimum is held to its own total: p of 180 under a minimum of
    // 200 ends with 180 as its floor.
    const double tacFloor = std::min(p.Sum(), fMinTAC);
    const double avg = p.Average(0, 2);
    KvVector v(p);
    for (int i = 0; i < 3; ++i)
        v[i] = avg;

    KvInvColorTrafoBalanceColorants inverse(true);
    inverse.SetRefTrafo(fChain.Get(), false);
    inverse.SetMinDelta(kBalanceMinDelta);
    inverse.SetMaxDelta(kBalanceMaxDelta);
    inverse.SetRefVector(v);
    inverse.SetStartColor(v);
    inverse.SetColorDifference(KvColorDifference::kDeltaLabWeighted);
    KvSmartPtr<KvLimitTrafo> clamp;
    clamp.Set(new KvLimitTrafo(), true);

    KvVector e = target;
    // An empty vector means that no target was given: the default target comes next, then the
    // general black.
    if (e.GetDim() == 0) e = fDefaultTarget;
    if (e.GetDim() == 0) e = BlackLab();
    e = KvColorConversion(kLab, e);

    // Lightness of the darkest colour at the target's a and b.
    KvVector d(3, kLab, 0.0, 0.0, 0.0);
    // The search begins at L* 0 and feeds each reached colour back with a and b reset to the
    // target's. It ends when two reached colours lie less than 0.1 apart, or after eleven rounds.
    for (int i = 0; i < 11; ++i)
    {
        const KvVector previous = d;
        d[1] = e[1];
        d[2] = e[2];
        v = inverse.Transform(d);
        d = ChainLab(v);
        if ((d - previous).Length() < 0.1) break;
    }
    // The target's own lightness is dropped here; only its a and b steer the result. Callers
    // therefore cannot ask for a certain L* through the target.
    e[0] = d[0];
    v = inverse.Transform(e);

    if (v.GetDim() >= 4 && p[3] > 75.0)
    {
        // Heavy black: CMY fitted as a function of black over black 0, 10, ... 100.
        KvVector rv(v);
        try
        {
            KvVector lo(v.GetDim(), v.GetType());
            KvVector hi(v.GetDim(), v.GetType());
            for (int i = 0; i < hi.GetDim(); ++i)
                hi[i] = 100.0;
            inverse.SetAdjustColorTrafo(clamp.Get(), false);
            for (int i = 0; i < 3; ++i)
                rv[i] = avg;
            // The CMY sum of the free search is kept for the samples, so a sum of 180 gives the
            // sample at black 40 a total of 220. The samples then show how the mix changes with
            // black, not how the amount does.
            const double cmySum = v.Sum(0, 2);
            KvMatrix src(1, 11, kGRAY);
            KvMatrix samples(v.GetDim(), 11, v.GetType());
            for (int i = 0; i <= 10; ++i)
            {
                const double K = 10.0 * i;
                rv[3] = K;
                // Equal lower and upper limits pin the black to the sample's value while CMY may
                // move. The first sample has the whole 0..100 for CMY, later ones the band of 10
                // around the expected answer.
                lo[3] = K;
                hi[3] = K;
                clamp->SetLimits(lo, hi);
                inverse.SetRefVector(rv);
                inverse.SetStartColor(rv);
                inverse.SetRefVectorFactor(i == 0 ? 0.0 : 0.01);
                // From the second sample on, the search starts at its neighbour's answer or
                // at the one extrapolated from the two before, a few of the smallest steps
                // from its own: a first step of five smallest ones finds it with far fewer
                // tries.
                inverse.SetMaxDelta(i == 0 ? kBalanceMaxDelta : kSampleMaxDelta);
                rv = inverse.Transform(e);
                rv = KvColorSeparationBase::AdjustTAC(rv, cmySum + K);
                src.Value(0, i) = K;
                samples.SetColVector(i, rv);
                // Straight-line guess for the next sample: cyan 60 followed by 62 predicts 64. The
                // guessed black does not matter, as the next round sets it again in the start and
                // in both limits.
                if (i >= 2)
                {
                    KvVector next = 2.0 * rv - samples.GetColVector(i - 1);
                    next.SetType(rv.GetType());
                    rv = next;
                }
                lo = Band(rv, -10.0);
                hi = Band(rv, 10.0);
            }
            inverse.SetMaxDelta(kBalanceMaxDelta);
            KvMinSqrTrafo fit;
            fit.SetSrc2Param(new KvPolynomSrc2ParamTrafo(2, 0), true);
            fit.CalcTrafo(src, samples, KvMatrix(), nullptr);
            // Read at the black the free search found, which need not be p's black. The exact
            // black and total are then put back, since the fit only smooths the samples.
            KvVector fitted = fit.Transform(KvVector(1, kGRAY, v[3]));
            fitted.SetType(v.GetType());
            rv = fitted;
            rv[3] = v[3];
            rv = KvColorSeparationBase::AdjustTAC(rv, v.Sum());
            lo = Band(rv, -10.0);
            hi = Band(rv, 10.0);
            // The last search may move CMY by up to 10 around the fit but not the black.
            lo[3] = rv[3];
            hi[3] = rv[3];
            clamp->SetLimits(lo, hi);
            v = rv;
            inverse.SetRefVector(v);
            inverse.SetStartColor(v);
            v = inverse.Transform(e);
        }
        catch (const KvError& error)
        {
            // The fit failed: search the CMY under at most 75 black and keep the black.
            ++fFitFallbacks;
            KvError::TraceText(
                KvString::printf("Heavy-black fit of the black point failed, searching "
                                 "under black 75 instead: %s",
                                 error.what())
                    .c_str());
            // The clamp may still hold the black of the failed sample; this search
            // sets its own black.
            inverse.SetAdjustColorTrafo(nullptr, false);
            // A sample that failed may have left the small first step in place.
            inverse.SetMaxDelta(kBalanceMaxDelta);
            rv = v;
            rv[3] = std::min(v[3], 75.0);
            inverse.SetRefVector(rv);
            inverse.SetStartColor(rv);
            rv = inverse.Transform(e);
            rv[3] = v[3];
            ClipKvColor(v, 0.0);
        }
        // The deeper the black, the further the result may stray from the fitted start.
        const double limit = (v[3] - 75.0) * 0.5;
        // At black 95 the limit is 10: if the largest channel difference is 20, v goes half the
        // way back to rv. One factor for all channels keeps the direction of the difference.
        double m = 0.0;
        for (int i = 0; i < v.GetDim() && i < rv.GetDim(); ++i)
            m = std::max(m, std::fabs(v[i] - rv[i]));
        if (m > limit)
        {
            KvVector limited = rv + (limit / m) * (v - rv);
            limited.SetType(v.GetType());
            v = limited;
        }
    }
    ClipKvColor(v, 0.0);

    if (p.Sum() > v.Sum())
    {
        // Back to the given coverage when that keeps lightness and stays neutral.
        KvVector s = KvColorSeparationBase::AdjustTAC(v, p.Sum());
        ClipKvColor(s, 0.0);
        const KvVector Q = ChainLab(s);
        const KvVector R = ChainLab(v);
        const KvColorDifference dL(KvColorDifference::kDeltaL);
        const KvColorDifference dab(KvColorDifference::kDeltaab);
        // The fuller ink is taken only if its lightness error grows by less than 0.5 and its a and
        // b error stays under 1.1 times the leaner one's plus 0.25, so 1.0 allows up to 1.35.
        if (dL.Delta(e, Q) < dL.Delta(e, R) + 0.5 && dab.Delta(e, Q) < 1.1 * dab.Delta(e, R) + 0.25)
            v = s;
    }
    if (v.Sum() < fMinTAC) v = KvColorSeparationBase::AdjustTAC(v, tacFloor);
    return v;
}

// The black needed is found on bare paper, without CMY, and only ever lowers the given one: 100
// with a reduced black of 92 goes on as 92. The CMY are then optimised under that black.
KvVector KvAutoSeparation::OptimizeBlackPoint(const KvVector& p)
{
    if (p.GetDim() < 4) return OptimizeCMY(p);
    KvVector b = GetWhite(p.GetType() != 0 ? p.GetType() : fChain->GetSrcType());
    if (b.GetDim() != p.GetDim())
    {
        b = KvVector(p.GetDim(), p.GetType());
    }
    b[3] = p[3];
    b = ReduceBlack(b);
    KvVector r(p);
    r[3] = std::min(p[3], b[3]);
    return OptimizeCMY(r);
}

// The first balance supplies the mix that ReduceCMY shrinks or, with four channels, compares with
// its own reduction. The second one makes the outcome neutral again. The empty targets select the
// default target.
KvVector KvAutoSeparation::OptimizeCMY(const KvVector& p)
{
    return BalanceCMY(ReduceCMY(BalanceCMY(p, KvVector())), KvVector());
}

// Lowers black as OptimizeBlackPoint does, but balances toward the a and b of the given colour in
// place of the default target.
KvVector KvAutoSeparation::ReduceBlackPoint(const KvVector& p)
{
    if (p.GetDim() < 4) return BalanceCMY(ReduceCMY(p), fChain->Transform(p));
    KvVector b = GetWhite(p.GetType() != 0 ? p.GetType() : fChain->GetSrcType());
    if (b.GetDim() != p.GetDim()) b = KvVector(p.GetDim(), p.GetType());
    b[3] = p[3];
    b = ReduceBlack(b);
    KvVector r(p);
    r[3] = std::min(p[3], b[3]);
    // Taken before ReduceCMY changes the inks, as it records the colour to hold.
    const KvVector target = fChain->Transform(r);
    r = ReduceCMY(r);
    return BalanceCMY(r, target);
}

// Works in place on black and tac. Both are brought into line by AdjustBlackPoint before and after
// the search; the lock mode and colours of fewer than three channels get only the first of these.
void KvAutoSeparation::CalcBlackPoint(KvVector& black, double& tac, int mode, double tacChange)
{
    // Refused before anything is changed: a NaN would pass the optimisation and the TAC
    // rules untouched and come back as the black point.
    KvRequireFinite(black, "the black point", __FILE__, __LINE__);
    KvRequireFinite(tac, "the total ink", __FILE__, __LINE__);
    KvRequireFinite(tacChange, "the total ink change", __FILE__, __LINE__);
    KvColorSeparationBase::AdjustBlackPoint(black, tac, false);
    if (mode == kBlackPointLock || black.GetDim() < 3) return;
    // These two modes read their answer from a profile, which only ProfileToBlackPoint has. The
    // arguments are already adjusted when this is thrown.
    if (mode == kBlackPointProfile || mode == kBlackPointBPC)
        throw KvError(3, nullptr, __FILE__, __LINE__);
    if (black.GetDim() > 3)
    {
        // Inks beyond the fourth are zeroed in the working copy, so sums and searches see CMYK
        // alone. The caller's values for them survive, because only four channels are copied back.
        KvVector a(black);
        for (int i = 4; i < a.GetDim(); ++i)
            a[i] = 0.0;
        const double s = a.Sum();
        switch (mode)
        {
        case kBlackPointEqualCMY:
        {
            const double mean = a.Average(0, 2);
            for (int i = 0; i < 3; ++i)
                a[i] = mean;
            break;
        }
        case kBlackPointAutoCMY:
            a = OptimizeCMY(a);
            break;
        case kBlackPointBalanceCMY:
            a = BalanceCMY(a, KvVector());
            break;
        default:
            a = OptimizeBlackPoint(a);
            break;
        }
        // Ink saved by the search also lowers a total above 300, though not below 300: 340 with 20
        // saved becomes 320, with 60 saved 300.
        if (tac > 300.0 && a.Sum() < s) tac = std::max(300.0, tac - (s - a.Sum()));
        if (tacChange != 0.0)
        {
            // The change counts from the larger of the ink sum and the total: 310 and 300 with a
            // change of -30 give 280. With black 90 and CMY summing to 220, the CMY are then
            // scaled by 190 / 220.
            tac = std::clamp(std::max(a.Sum(), tac) + tacChange, 100.0, 400.0);
            // Rescaled to the new total with the black kept; nothing to scale without
            // any other ink.
            const double others = a.Sum() - a[3];
            if (others > 0.0)
            {
                const double f = (tac - a[3]) / others;
                for (int i = 0; i < a.GetDim(); ++i)
                    if (i != 3) a[i] *= f;
            }
            // Scaling the inks alike can shift the hue, so the mix is balanced once more.
            a = BalanceCMY(a, KvVector());
        }
        for (int i = 0; i < 4 && i < a.GetDim(); ++i)
            black[i] = a[i];

        if (mode == kBlackPointAuto)
        {
            int cyan, magenta, yellow, k;
            GetTrafoToPrimaries(fChain.Get(), cyan, magenta, yellow, k);
            if (k != 3)
            {
                // A device whose black is no real black: try a CMY-only black.
                KvVector u(black.GetDim(), black.GetType());
                for (int i = 0; i < 3; ++i)
                    u[i] = tac / 3.0;
                ClipKvColor(u, 0.0);
                {
                    // A CMY-only black may go down to 200 total ink even under a higher minimum.
                    // The inner block ends the scope, so the minimum is back before the
                    // comparison.
                    MinTACScope scope(*this, std::min(200.0, fMinTAC));
                    u = BalanceCMY(u, KvVector());
                }
                const KvVector T = ChainLab(black);
                const KvVector O = ChainLab(u);
                // The lower score wins, with chroma counting double: L* 14 with chroma 4 scores 22
                // and loses to L* 18 with chroma 1, which scores 20. On a tie the black with K
                // stays.
                if (T[0] + 2.0 * Chroma(T) > O[0] + 2.0 * Chroma(O)) black = u;
            }
        }
    }
    KvColorSeparationBase::AdjustBlackPoint(black, tac, false);
}

// Turns a KvError of the search into the answer false. The given values are saved first because
// CalcBlackPoint writes to its arguments before it can fail. They come back adjusted, or exactly
// as given if the adjustment fails too; error is written only on failure.
bool KvAutoSeparation::CalcBlackPointChecked(KvVector& black, double& tac, int mode,
                                             double tacChange, KvError* error)
{
    const KvVector givenBlack = black;
    const double givenTAC = tac;
    try
    {
        CalcBlackPoint(black, tac, mode, tacChange);
        return true;
    }
    catch (const KvError& failure)
    {
        KvError::TraceText(
            KvString::printf("Black point search failed, the given black is kept: %s",
                             failure.what())
                .c_str());
        if (error != nullptr) *error = failure;
        black = givenBlack;
        tac = givenTAC;
        try
        {
            KvColorSeparationBase::AdjustBlackPoint(black, tac, false);
        }
        catch (const KvError&)
        {
            black = givenBlack;
            tac = givenTAC;
        }
        return false;
    }
}

// In lock mode the model is not used and the chain stays as it was. Otherwise the chain refers to
// the model without owning it, so the model has to outlive any later use of this object's chain.
void KvAutoSeparation::TrafoToBlackPoint(KvTrafo* model, KvVector& black, double& tac, int mode,
                                         double tacChange)
{
    if (mode == kBlackPointLock)
    {
        KvColorSeparationBase::AdjustBlackPoint(black, tac, false);
        return;
    }
    // The -100 asks SetTrafo for the automatic white adaptation.
    SetTrafo(model, false, -100.0);
    CalcBlackPoint(black, tac, mode, tacChange);
}

void KvAutoSeparation::ProfileToBlackPoint(const KvICCProfile& profile, KvVector& black,
                                           double& tac, int mode, double tacChange)
{
    const unsigned long dcs = profile.GetDCS();
    if (mode == kBlackPointLock)
    {
        KvColorSeparationBase::AdjustBlackPoint(black, tac, false);
    }
    else if (mode == kBlackPointBPC)
    {
        profile.CalcDstBlackPointBPC(1, &black, true);
        // Only the total ink is taken from this call; the black stays the one found above.
        profile.CalcDCSBlackPoint(0, &tac);
        KvColorSeparationBase::AdjustBlackPoint(black, tac, false);
    }
    else if (mode == kBlackPointProfile)
    {
        black = profile.CalcDCSBlackPoint(0, &tac);
        KvColorSeparationBase::AdjustBlackPoint(black, tac, false);
    }
    else if (KvColorType::GetDim(dcs) >= 4)
    {
        if (mode == kBlackPointAutoProfile)
        {
            double t = 0.0;
            profile.CalcDCSBlackPoint(0, &t);
            // The smaller total wins, and a total of 0 or less means none was given: 320 against a
            // profile's 300 gives 300, and so does 0. The search that follows is the default one,
            // without the CMY-only trial of the automatic mode.
            tac = tac > 0.0 ? std::min(tac, t) : t;
        }
        SetTrafo(profile.NewDCS2PCSTrafo(3, -3, nullptr), true, -100.0);
        CalcBlackPoint(black, tac, mode, tacChange);
    }
    else if (dcs == kRGB && black.GetType() == kRGB)
    {
        // The black is left as given and only the ink is derived from its 0..255 values: 0 0 0
        // gives 300, and 51 51 51 gives 300 - 60 = 240.
        tac = 300.0 - black.Sum() * 100.0 / 255.0;
    }
    else
    {
        black = profile.CalcDCSBlackPoint(0, &tac);
        KvColorSeparationBase::AdjustBlackPoint(black, tac, false);
    }
}

// Compares the automatic separation with MaxK on the current chain, which has to be set. Any name
// other than Auto, in whatever case, comes back unchanged, and so does Auto unless MaxK is better.
KvString KvAutoSeparation::OptimizeMethod(const KvString& name, const KvVector& inkLimits,
                                          double blackStart, double blackWidth, double totalInk)
{
    if (name.cmpIgnoreCase("Auto") != 0) return name;
    // The separation names are exact, so the automatic one is asked for by its own
    // spelling whatever the caller wrote.
    KvSmartPtr<KvColorSeparationBase> automatic;
    automatic.Set(KvColorSeparationBase::New("Auto", inkLimits, blackStart, blackWidth, totalInk),
                  true);
    KvSmartPtr<KvColorSeparationBase> maxK;
    maxK.Set(KvColorSeparationBase::New("MaxK", inkLimits, blackStart, blackWidth, totalInk), true);
    if (IsBetterSeparation(automatic.Get(), maxK.Get())) return KvString("MaxK");
    return name;
}

// True when b stays closer to gray than a. Deviations are never negative, so an a at 0 cannot be
// beaten and b need not be computed; a tie is false.
bool KvAutoSeparation::IsBetterSeparation(KvColorSeparationBase* a, KvColorSeparationBase* b)
{
    const double da = SeparationToGrayDeviation(a);
    if (da <= 0.0) return false;
    return da > SeparationToGrayDeviation(b);
}

// Joins RGB to CMY, the separation, the device type, the model chain and Lab into one transform
// and measures its gamut. The separation and fChain are only lent to the local list, and a null
// separation counts as 0.
double KvAutoSeparation::SeparationToGrayDeviation(KvColorSeparationBase* separation)
{
    if (separation == nullptr) return 0.0;
    KvTrafoList chain;
    chain.AddBack(new KvDefaultColorTrafo(kRGB, kCMY), true);
    chain.AddBack(separation, false);
    chain.AddBack(new KvDefaultColorTrafo(0, fChain->GetSrcType()), true);
    chain.AddBack(fChain.Get(), false);
    chain.AddBack(new KvDefaultColorTrafo(0, kLab), true);
    const KvVector centre = chain.Transform(GrayRGB());
    KvGamut gamut;
    gamut.CalcGamutPoints(&chain, 5, 0);
    return CalcGamutGrayDeviation(gamut, centre);
}

double KvAutoSeparation::CalcGamutGrayDeviation(KvGamut& gamut, const KvVector& centre)
{
    const KvVector black = KvColorConversion(kLab, gamut.Black());
    const KvVector white = KvColorConversion(kLab, gamut.White());
    const KvVector c = KvColorConversion(kLab, centre);
    double sum = 0.0;
    // Nine points at 10 to 90 % of the line from the gamut's black to its white. Those with a
    // border distance above 1 add the chroma of their border point, so two of them with 3 and 4
    // give 7, and none gives 0.
    for (int h = 1; h <= 9; ++h)
    {
        KvVector p = black + (h / 10.0) * (white - black);
        p.SetType(kLab);
        KvVector border;
        const double d = gamut.CalcBorderDistance(p, c, &border);
        if (d > 1.0) sum += Chroma(KvColorConversion(kLab, border));
    }
    return sum;
}

// A number outside 1..7 is named Auto, like mode 0.
KvString KvAutoSeparation::Mode2Name(int mode)
{
    if (mode < 1 || mode > 7) return KvString(kModeNames[0]);
    return KvString(kModeNames[mode]);
}

int KvAutoSeparation::Name2Mode(const KvString& text, int defaultMode)
{
    // Looks for a name anywhere in the text, from the last to the first, because AutoProfile
    // contains Profile and has to be tried before it. Auto itself is not tried: a plain Auto gives
    // defaultMode.
    for (int mode = 7; mode >= 1; --mode)
        if (text.find(KvString(kModeNames[mode])) >= 0) return mode;
    return defaultMode;
}
