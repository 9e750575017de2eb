// The parts of the ink split that look at a device model: the quality of a dark/light
// pair, the curves of a pair from balance searches, and the automatic choice of pairs.

#include <algorithm>
#include <cmath>

#include "Kaleidon/Model/KvTrafoSearch.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/Separation/KvInkSplitTrafo.h"
#include "KvCore/KvSharedConstants.h"
#include "KvData/KvArray.h"
#include "KvMath/KvCurve.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{
constexpr int kSplitSteps = 20; // samples 0..20 of a split curve

double Clamp(double x, double lo, double hi)
{
    return std::min(hi, std::max(lo, x));
}

// x_i = i / 20 for i = 0..20.
KvVector SplitSteps()
{
    KvVector x(kSplitSteps + 1, 0, 0.0);
    for (int i = 0; i <= kSplitSteps; ++i)
        x[i] = static_cast<double>(i) / kSplitSteps;
    return x;
}
} // namespace

// Without a dark channel the light ink is itself the ramp, from 0 to lightValue. With one, the
// light ink is held at lightValue and x moves the dark ink alone. A channel of -1 leaves that ink
// at its white value.
KvVector KvDoubleToSplitInkVectorFunc::f(double x) const
{
    KvVector v = GetWhite(type);
    if (darkChannel >= 0) v[darkChannel] = darkScale * x;
    if (lightChannel >= 0) v[lightChannel] = darkChannel < 0 ? lightValue * x : lightValue;
    return v;
}

// Compares the light solid L with P, the point that InterpolateNextPoint picks for it between
// white and the dark solid. The position places P between paper (0) and the dark solid (1); the
// quality falls from 1 as L moves away from P. With dW 30, dD 20 and dL 5 the position is 30 / 50
// = 0.6 and the quality 1 - 5 / 20 = 0.75.
double KvInkSplitTrafo::CalcSplitQuality(KvTrafo* model, int dark, int light, double* position)
{
    // Written before the early returns, so a rejected pair leaves the caller with 0 and not with
    // the value of an earlier call.
    if (position) *position = 0.0;
    if (model == nullptr || dark < 0 || dark == light) return 0.0;
    const unsigned long type = model->GetSrcType();
    const int n = KvColorType::GetDim(type);
    if (light < 0 || dark >= n || light >= n) return 0.0;

    KvTrafoList chain;
    chain.AddBack(model, false);
    chain.AddBack(new KvDefaultColorTrafo(0, kLab), true);
    const KvVector white = GetWhite(type);
    const KvVector darkSolid = GetPrimaryColor(type, dark);
    const KvVector W = chain.Transform(white);
    const KvVector D = chain.Transform(darkSolid);
    const KvVector L = chain.Transform(GetPrimaryColor(type, light));
    const KvVector P =
        chain.Transform(InterpolateNextPoint(&chain, L, white, darkSolid, KvVector(), KvVector()));

    const KvColorDifference de2000(KvColorDifference::kDeltaE2000);
    const double dW = de2000.Delta(P, W), dD = de2000.Delta(P, D), dL = de2000.Delta(P, L);
    if (position) *position = dW + dD > 0.0 ? dW / (dW + dD) : 0.0;
    // A light ink farther from P than paper or the dark solid is gets quality 0. The strict
    // comparisons also keep the divisor above 0.
    return dL < dW && dL < dD ? 1.0 - dL / std::min(dW, dD) : 0.0;
}

// A negative darkMax, lightMax or lightEnd is derived from the model, each in its own step; other
// values are used as given, in percent. The steps share path and balance, so the fields of path
// and the endpoints have to be set before each search.
void KvInkSplitTrafo::CalcSplitCurves(KvTrafo* model, int dark, int light, double darkMax,
                                      double lightMax, double lightEnd)
{
    if (model == nullptr) return;
    const unsigned long type = model->GetSrcType();
    const KvVector white = GetWhite(type);
    const KvVector paper = model->Transform(white);
    KvDoubleToSplitInkVectorFunc path(type, -1, 0.0, -1, 0.0);
    KvBalanceColorTrafo balance(model, path, KvColorDifference::kDeltaAuto);

    if (darkMax < 0)
    {
        // Where the dark ramp is 95 % of the way to its solid, plus 10.
        path.darkChannel = dark;
        path.darkScale = 100.0;
        balance.SetEndpoints(paper, model->Transform(GetPrimaryColor(type, dark)));
        darkMax = Clamp(balance.FindBalanceColor(0.95)[dark] + 10.0, 50.0, 100.0);
    }
    if (dark == light)
    {
        KvVector curve(kSplitSteps + 1, 0, 0.0);
        for (int i = 0; i <= kSplitSteps; ++i)
            curve[i] = Clamp(static_cast<double>(i) / kSplitSteps * darkMax / 100.0, 0.0, 1.0);
        fDstCurves->GetCurve(dark).SetInterpolationCurve(curve);
        return;
    }
    if (lightMax < 0)
    {
        path.darkChannel = -1;
        path.lightChannel = light;
        path.lightValue = 100.0;
        balance.SetEndpoints(paper, model->Transform(GetPrimaryColor(type, light)));
        lightMax = Clamp(balance.FindBalanceColor(0.9)[light] + 10.0, 50.0, 100.0);
    }
    if (lightEnd < 0)
    {
        double position = 0.0;
        CalcSplitQuality(model, dark, light, &position);
        // Ramps the light ink's share of the full tone with its position: 0 up to position 0.7, 25
        // at 0.8, and 50 from 0.9 on. A light ink close to the dark solid thus stays partly in the
        // shadows.
        lightEnd = Clamp((position - 0.7) * 50.0 / (0.9 - 0.7), 0.0, 50.0);
    }

    // From paper to the full tone: the dark ink at its maximum over the light ink's end.
    KvVector full = white;
    full[dark] = darkMax;
    full[light] = lightEnd;
    balance.SetEndpoints(paper, model->Transform(full));
    KvVector lightSolid = white;
    lightSolid[light] = lightMax;
    // b0 is the balance at which the dark ink starts. The cap of 0.7 leaves at least 0.3 of the
    // range for the change from light to dark, even when the light ink alone reaches further.
    const double b0 = std::min(0.7, balance.CalcBalance(model->Transform(lightSolid)));

    // The light amount over the balance: up to lightMax at b0, then down to lightEnd.
    KvCurveLinearization lightOverBalance;
    {
        const double lm = lightMax / 100.0, le = lightEnd / 100.0;
        KvVector x(6, 0, 0.0), y(6, 0, 0.0);
        // The descent ends halfway between b0 and 1, and the curve is level from there: with b0
        // 0.6 the light ink arrives at lightEnd at 0.8.
        const double xs[6] = {0.0, b0, b0, b0, 0.5 * b0 + 0.5, 1.0};
        const double ys[6] = {0.0, lm, lm, lm, le, le};
        for (int i = 0; i < 6; ++i)
        {
            x[i] = xs[i];
            y[i] = ys[i];
        }
        lightOverBalance.CalcSmoothCurve(x, y, 1, kCurveSamples);
    }

    KvVector darkSamples(kSplitSteps + 1, 0, 0.0), lightSamples(kSplitSteps + 1, 0, 0.0);
    for (int i = 0; i <= kSplitSteps; ++i)
    {
        const double x = static_cast<double>(i) / kSplitSteps;
        // The full tone scaled by x sets the balance to be matched at step x. The search below
        // then finds the ink amounts that give the same balance along the current path.
        const double b = balance.CalcBalance(model->Transform(x * full));
        path.lightChannel = light;
        if (b > b0)
        {
            path.darkChannel = dark;
            path.darkScale = x * darkMax;
            path.lightValue = 100.0 * lightOverBalance.Linearize(b);
        }
        else
        {
            // Up to b0 the light ink prints alone, so the dark channel is switched off and the
            // search runs along the light ramp up to lightMax.
            path.darkChannel = -1;
            path.lightValue = lightMax;
        }
        const KvVector point = balance.FindBalanceColor(b);
        darkSamples[i] = point[dark] / 100.0;
        lightSamples[i] = point[light] / 100.0;
    }
    lightSamples = AdjustMaximum(lightSamples, lightMax / 100.0);
    darkSamples = KvCurve::LimitDelta(darkSamples, 0.0, 1.0);

    if (!fDstCurves) fDstCurves.Set(new KvColorLinearization(fSplit.GetType()), true);
    // Takes the light ink out of the plain matrix, so that the unsplit form of the tone prints
    // with the dark ink alone.
    SetSolidChannel(dark);
    const KvVector steps = SplitSteps();
    fDstCurves->GetCurve(dark).CalcSmoothCurve(steps, darkSamples, 0, kCurveSamples);
    fDstCurves->GetCurve(light).CalcSmoothCurve(steps, lightSamples, 0, kCurveSamples);
}

// Pairs one of the first three channels with an extra one from index 4 on, leaving out black and
// inks already split. Candidates are all collected first and then applied one by one, each ink
// ending in at most one new pair. The result is the number of pairs applied. A channel the model
// lacks gets quality 0 and so is no candidate.
int KvInkSplitTrafo::AutoSplitChannels(KvTrafo* model, double darkMax, double lightMax,
                                       double lightEnd)
{
    if (model == nullptr) return 0;
    const int n = fSplit.Height();
    int c, m, y, k;
    GetTrafoToPrimaries(model, c, m, y, k);

    KvArray<SplitInfo> candidates;
    // With lightEnd 0 the light ink has to vanish at the full tone, so one beyond position 0.8,
    // nearly as dark as the solid, is refused. Any other lightEnd, a negative one included, lifts
    // this bound.
    auto acceptable = [&](double quality, double position)
    { return quality >= 0.01 && position >= 0.2 && (lightEnd != 0 || position <= 0.8); };
    for (int i = 0; i < 3 && i < n; ++i)
    {
        if (IsSplitted(i)) continue;
        for (int j = 4; j < n; ++j)
        {
            if (j == k || IsSplitted(j)) continue;
            double position = 0.0;
            double quality = CalcSplitQuality(model, i, j, &position);
            if (acceptable(quality, position))
            {
                candidates.AddBack(SplitInfo{i, j, quality});
                continue;
            }
            // The extra ink may be the darker of the two, so the pair is tried the other way round
            // once the first order fails.
            quality = CalcSplitQuality(model, j, i, &position);
            if (acceptable(quality, position)) candidates.AddBack(SplitInfo{j, i, quality});
        }
    }

    int count = 0;
    auto apply = [&](int index)
    {
        // A copy, because the loop below removes this very entry from candidates while the pair is
        // still being compared.
        const SplitInfo pair = candidates[index];
        // The smaller index is the process channel, whose source column feeds both inks: dark 1
        // with light 5 sets rows 1 and 5 of column 1. CalcSplitCurves has to follow, as it clears
        // the light row again in fPlain.
        const int s = std::min(pair.dark, pair.light);
        for (int row : {pair.dark, pair.light})
        {
            fSplit(row, s) = 1.0;
            fPlain(row, s) = 1.0;
        }
        CalcSplitCurves(model, pair.dark, pair.light, darkMax, lightMax, lightEnd);
        // Runs backwards so that a removal does not shift entries still to be visited. The applied
        // pair matches itself and goes too.
        for (int i = candidates.GetCount() - 1; i >= 0; --i)
        {
            const SplitInfo& other = candidates[i];
            if (other.dark == pair.dark || other.dark == pair.light || other.light == pair.dark ||
                other.light == pair.light)
                candidates.Remove(i);
        }
        ++count;
    };

    // A process channel with a single candidate takes it first.
    for (int ch = 0; ch < 3;)
    {
        int found = -1, hits = 0;
        for (int i = 0; i < candidates.GetCount(); ++i)
            if (candidates[i].dark == ch || candidates[i].light == ch)
            {
                found = i;
                ++hits;
            }
        if (hits == 1)
        {
            apply(found);
            // Starts over because the removal can leave an earlier channel with one choice. If
            // channel 0 could take 4 or 5 and channel 1 just 5, channel 1 takes 5 and channel 0
            // then gets 4. Each round removes at least one candidate, so the loop ends.
            ch = 0;
        }
        else
            ++ch;
    }
    // Then the best remaining pairs, at most three.
    for (int pass = 0; pass < 3 && !candidates.IsEmpty(); ++pass)
    {
        // On equal quality the pair found first wins.
        int best = 0;
        for (int i = 1; i < candidates.GetCount(); ++i)
            if (candidates[i].quality > candidates[best].quality) best = i;
        apply(best);
    }
    return count;
}
