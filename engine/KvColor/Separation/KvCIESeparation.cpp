/*
 * Converts CIE colours into ink amounts of a device by one of three strategies, chosen by number
 * in a thin wrapper at the end. Setup has to run first: it asks the device model for the colours
 * of solids and mixtures, keeps them as matching columns of device and Lab values, and derives
 * white, black and linearization curves. Transform then needs no model, only this stored state.
 * One strategy interpolates between the stored colours, one multiplies lightness, chroma and hue
 * shares, and one solves linear mixtures starting from white. Each passes its result through the
 * curves last.
 */
#include "KvColor/Separation/KvCIESeparation.h"

#include <algorithm>
#include <cmath>

#include "Kaleidon/Model/KvTrafoSearch.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvFiniteInput.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Gamut/KvGamut.h"
#include "KvCore/KvError.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvTrafoList.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
[[noreturn]] void ThrowArg(int line)
{
    // The line comes from the caller, so the error points at the failed check and not at this
    // helper.
    throw KvError(3, nullptr, __FILE__, line);
}

// Hue distance in degrees, folded to at most 180.
double HueDistance(double h1, double h2)
{
    // Both hues must lie within the same turn of 0 to 360. For 350 and 10 the difference is 340,
    // which folds to 20; unfolded, neighbours on either side of 0 would count as far apart.
    const double d = std::fabs(h1 - h2);
    return std::min(d, 360.0 - d);
}

// The model's colour of the solid of one channel.
KvVector Solid(KvTrafo* model, unsigned long type, int channel)
{
    return model->Transform(GetPrimaryColor(type, channel));
}
} // namespace

// --- KvCIESeparationBase ---------------------------------------------------------------

KvCIESeparationBase::KvCIESeparationBase() = default;
KvCIESeparationBase::~KvCIESeparationBase() = default;

// The source type is ignored. The answer comes from the stored device colours, so it is meaningful
// only after Setup has stored some.
unsigned long KvCIESeparationBase::GetDstType(unsigned long) const
{
    return fDeviceColors.GetType();
}

void KvCIESeparationBase::Init()
{
    // AddColor only appends, so a repeated Setup would mix the colours of two models if these were
    // not emptied here.
    fLabColors = KvMatrix();
    fDeviceColors = KvMatrix();
    fBlackChannel = 3;
}

void KvCIESeparationBase::Setup(KvTrafo* deviceModel)
{
    Init();
    // A null model leaves the colour lists empty, which makes RequireSetup throw in a later
    // Transform.
    if (deviceModel == nullptr) return;
    const unsigned long t = deviceModel->GetSrcType();
    int c = -1, m = -1, y = -1, k = -1;
    GetTrafoToPrimaries(deviceModel, c, m, y, k);
    // Black is treated specially only when it sits at index 3. With -1 the comparisons against a
    // channel index never match, so no channel is skipped as black.
    fBlackChannel = k == 3 ? 3 : -1;
    fWhite = deviceModel->Transform(::GetWhite(t));
    fBlack = deviceModel->Transform(::GetBlack(t, 1));
    // Type 0 makes Linearized pass values through, so curves of a former model cannot act before
    // CalcLinearization has built new ones.
    fLinearization.SetType(0);
    fLinearization.SetDim(0);
}

// Builds the curves by sending test patches through the model and comparing patch values with the
// resulting colours under the given difference formula, then smooths them. The curves are cleared
// first, so a null model ends with no linearization.
void KvCIESeparationBase::CalcLinearization(KvTrafo* deviceModel, eKvColorDifference difference)
{
    fLinearization.SetType(0);
    fLinearization.SetDim(0);
    if (deviceModel == nullptr) return;
    const KvMatrix patches = KvCalcLinearizationPatches(deviceModel->GetSrcType(), 0);
    const KvMatrix measured = deviceModel->TransformMatrix(patches, nullptr);
    KvCalcColorLinearization calc(patches, measured);
    calc.SetColorDifference(difference);
    calc.CalcCurves(&fLinearization);
    KvCalcColorLinearization::Smooth(&fLinearization, 0.5);
}

void KvCIESeparationBase::AddColor(const KvVector& device, const KvVector& cie)
{
    const KvVector lab = KvColorConversion(kLab, cie);
    const int n = fDeviceColors.Width();
    // The first colour fixes the number of components for both matrices; a later one that differs
    // raises error 23 before anything is changed.
    if (n > 0 && (device.GetDim() != fDeviceColors.Height() || lab.GetDim() != fLabColors.Height()))
        throw KvError(23, nullptr, __FILE__, __LINE__);
    // The matrices are rebuilt one column wider on each call. Both grow together, because column i
    // of one describes the same sample as column i of the other.
    KvMatrix dev(device.GetDim(), n + 1, n == 0 ? device.GetType() : fDeviceColors.GetType());
    KvMatrix labs(lab.GetDim(), n + 1, n == 0 ? lab.GetType() : fLabColors.GetType());
    for (int i = 0; i < n; ++i)
    {
        dev.SetColVector(i, fDeviceColors.GetColVector(i));
        labs.SetColVector(i, fLabColors.GetColVector(i));
    }
    dev.SetColVector(n, device);
    labs.SetColVector(n, lab);
    fDeviceColors = dev;
    fLabColors = labs;
}

void KvCIESeparationBase::RequireSetup() const
{
    // The width test is the one that catches a Setup with a null model, since white and black may
    // still hold values from an earlier model.
    if (fDeviceColors.Width() == 0 || fWhite.GetDim() == 0 || fBlack.GetDim() == 0)
        ThrowArg(__LINE__);
}

KvVector KvCIESeparationBase::Linearized(const KvVector& result) const
{
    const unsigned long type = fLinearization.GetSrcType();
    // Missing curves, or curves for another colour type or channel count, are no error: the
    // amounts are returned as they are.
    if (type == 0 || type != result.GetType() || fLinearization.GetDim() != result.GetDim())
        return result;
    return fLinearization.Linearize(result);
}

// Black rises linearly from 0 at white to 100 at black and is damped by chroma. With black at 10,
// white at 90 and lightness 50 it is 50; a squared chroma of 2000 halves that to 25. fBlack and
// fWhite must already be in a space whose first component is lightness on the same scale as the
// argument.
double KvCIESeparationBase::BlackShare(double lightness, double chromaSqr) const
{
    const double lBlack = fBlack[0], lWhite = fWhite[0];
    double k = 0.0;
    if (lightness < lBlack)
        k = 100.0;
    else if (lightness < lWhite)
        k = (lightness - lWhite) * 100.0 / (lBlack - lWhite);
    return k * 2000.0 / (chromaSqr + 2000.0);
}

// --- KvCIESeparation1 ------------------------------------------------------------------

KvCIESeparation1::KvCIESeparation1() = default;
KvCIESeparation1::~KvCIESeparation1() = default;

void KvCIESeparation1::Setup(KvTrafo* deviceModel)
{
    KvCIESeparationBase::Setup(deviceModel);
    if (deviceModel == nullptr) return;
    const unsigned long t = deviceModel->GetSrcType();
    const int n = KvColorType::GetDim(t);
    if (n < 4) ThrowArg(__LINE__);
    auto store = [&](const KvVector& device) { AddColor(device, deviceModel->Transform(device)); };
    // The primaries must be stored first and in channel order, because Transform reads column i as
    // the solid of channel i.
    for (int i = 0; i < n; ++i)
        store(GetPrimaryColor(t, i));
    store(::GetWhite(t));
    // Stores the three two-ink overprints of the first three channels, each leaving out channel i.
    for (int i = 0; i < 3; ++i)
        store(GetPrimaryColor(t, (i + 1) % 3) + GetPrimaryColor(t, (i + 2) % 3));
    store(::GetBlack(t, 0));

    KvGamut gamut;
    gamut.SetGamutPoints(fLabColors, KvVector(), KvVector());
    for (int i = 3; i < n; ++i)
    {
        if (i == fBlackChannel) continue;
        const KvVector primary = GetPrimaryColor(t, i);
        const int j = GetTrafoToContraryPrimary(deviceModel, deviceModel->Transform(primary));
        const KvVector p1 = GetPrimaryColor(t, (j + 1) % 3);
        const KvVector p2 = GetPrimaryColor(t, (j + 2) % 3);
        for (const KvVector& mixture : {primary + p1, primary + p2, primary + p1 + p2})
        {
            const KvVector cie = deviceModel->Transform(mixture);
            // A mixture is kept only if it lies more than 10 outside the gamut of everything
            // stored so far. The gamut is recalculated after each addition, so an accepted mixture
            // can make a later one superfluous and the order of the candidates matters.
            if (gamut.CalcBorderDistance(cie, KvVector(), nullptr) <= 10.0) continue;
            AddColor(mixture, cie);
            gamut.SetGamutPoints(fLabColors, KvVector(), KvVector());
        }
    }
    CalcLinearization(deviceModel, KvColorDifference::kDeltaE76);
}

KvVector KvCIESeparation1::Transform(const KvVector& cie)
{
    RequireSetup();
    KvRequireFinite(cie, "the colour to separate", __FILE__, __LINE__);
    KvSmoothInterpolation interpolation(20.0);
    interpolation.Init(fLabColors, fDeviceColors);
    KvVector r = interpolation.Transform(KvColorConversion(fLabColors.GetType(), cie));
    // Linearized compares this type with that of the curves and would skip them if it differed.
    r.SetType(fDeviceColors.GetType());
    const int n = r.GetDim();

    const double chroma = KvColorConversion(kLCh, cie)[1];
    for (int i = 3; i < n; ++i)
    {
        if (i == fBlackChannel) continue;
        const double ci = KvColorConversion(kLCh, fLabColors.GetColVector(i))[1];
        const double ratio = ci <= 0.0 ? 0.0 : chroma / ci;
        // Caps an extra ink by the chroma of the colour relative to the ink's solid. Chroma 40
        // against 80 gives a ratio of 0.5 and a cap of 45 percent; below a ratio of about 0.09 the
        // cap is 0, which keeps extra inks out of near-neutral colours.
        const double t = std::clamp(1.1 * ratio - 0.1, 0.0, 1.0);
        r[i] = std::min(r[i], 100.0 * t);
    }

    // Only the leading extra ink keeps its amount above the runner-up.
    double leader = std::min({r[0], r[1], r[2]});
    double runnerUp = leader;
    for (int i = 3; i < n; ++i)
    {
        if (i == fBlackChannel) continue;
        if (r[i] > leader)
        {
            runnerUp = leader;
            leader = r[i];
        }
        else if (r[i] > runnerUp)
        {
            runnerUp = r[i];
        }
    }
    const double top = r.Max();
    for (int i = 3; i < n; ++i)
    {
        if (i == fBlackChannel) continue;
        double v = std::max(0.0, r[i] - runnerUp);
        // Stretches what is left after the subtraction. With a CMY minimum of 10, extra inks at 60
        // and 40 and a top of 60, the runner-up is 40: the first ink gets 20 * 60 / 20 = 60 and
        // the second 0. If runnerUp equals top, all extra inks are already 0 and the division by
        // zero is avoided.
        if (runnerUp < top) v *= top / (top - runnerUp);
        r[i] = v;
    }
    return Linearized(r);
}

// --- KvCIESeparation2 ------------------------------------------------------------------

KvCIESeparation2::KvCIESeparation2() = default;
KvCIESeparation2::~KvCIESeparation2() = default;

void KvCIESeparation2::Init()
{
    KvCIESeparationBase::Init();
    fMaxChroma = KvVector();
    // Entry i names the channel of stored column i, so this list has to be emptied together with
    // the colours.
    fChannels.Clear();
}

void KvCIESeparation2::Setup(KvTrafo* deviceModel)
{
    KvCIESeparationBase::Setup(deviceModel);
    if (deviceModel == nullptr) return;
    const unsigned long t = deviceModel->GetSrcType();
    const int n = KvColorType::GetDim(t);

    KvTrafoList chain;
    // The chain owns the converter created here but only borrows the device model, which stays
    // with the caller. The gamut computed from it is what CMY alone can reach.
    chain.AddBack(new KvDefaultColorTrafo(kCMY, t), true);
    chain.AddBack(deviceModel, false);
    KvGamut gamut;
    gamut.CalcGamutPoints(&chain, 11, 0);

    fMaxChroma = KvVector(n);
    fMaxChroma.Fill(0.0);
    for (int i = 0; i < n; ++i)
    {
        const KvVector primary = GetPrimaryColor(t, i);
        const KvVector x = deviceModel->Transform(primary);
        // The highest chroma CMY reaches at the hue of this ink; Transform weakens an ink that
        // stays below it.
        fMaxChroma[i] = KvColorConversion(kLcsh, gamut.GetHueMaxColor(x, 0.0))[1];
        // An extra ink whose solid lies inside the CMY gamut adds nothing and is not
        // stored; each stored colour remembers its channel.
        if (i < 4 || i == fBlackChannel || gamut.CalcBorderDistance(x, KvVector(), nullptr) > 0.0)
        {
            AddColor(primary, x);
            // Columns and channels drift apart once an ink is left out: without channel 4, column
            // 4 belongs to channel 5.
            fChannels.AddBack(i);
        }
    }
    CalcLinearization(deviceModel, KvColorDifference::kDeltaLcs);
}

KvVector KvCIESeparation2::Transform(const KvVector& cie)
{
    RequireSetup();
    KvRequireFinite(cie, "the colour to separate", __FILE__, __LINE__);
    const unsigned long deviceType = fDeviceColors.GetType();
    KvVector a = ::GetWhite(deviceType);
    // White and black are converted in place, so Transform changes the object and calls on one
    // object must not overlap. BlackShare below relies on this conversion.
    fWhite = KvColorConversion(kLcsh, fWhite);
    fBlack = KvColorConversion(kLcsh, fBlack);
    const KvVector v = KvColorConversion(kLcsh, cie);
    const double lv = v[0], cv = v[1], hv = v[2];
    const double lWhite = fWhite[0], cWhite = fWhite[1], lBlack = fBlack[0];

    if (fBlackChannel >= 0) a[fBlackChannel] = BlackShare(lv, cv * cv);

    const KvMatrix stored = KvColorConversionMatrix(kLcsh, fLabColors);
    const int count = stored.Width();
    for (int i = 0; i < count; ++i)
    {
        const int channel = fChannels[i];
        if (channel == fBlackChannel) continue;
        const double lp = stored.Value(0, i), cp = stored.Value(1, i), hp = stored.Value(2, i);

        double lr;
        // The lightness share is 1 at the ink's own lightness and falls linearly to 0 at black and
        // at white. With black 10, ink 50 and white 90, both 30 and 70 give 0.5. Colours as dark
        // as black or darker get no ink.
        if (lv < lp && lv > lBlack)
            lr = (lv - lBlack) / (lp - lBlack);
        else if (lv >= lp && lv < lWhite)
            lr = (lWhite - lv) / (lWhite - lp);
        else if (lv == lp && lv > lBlack)
            lr = 1.0;
        else
            continue;
        if (lr <= 0.0) continue;
        lr = std::min(lr, 1.0);

        if (!(cv > 0.0 && cp > 0.0)) continue;
        double cr = cv / cp;

        // The hue share falls towards the neighbouring primaries; a colour nearer in hue
        // to another primary gets none of this one.
        double hf = 1.0;
        bool nearerToOther = false;
        for (int j = 0; j < count && hf > 0.0; ++j)
        {
            if (j == i || fChannels[j] == fBlackChannel) continue;
            const double hq = stored.Value(2, j);
            const double dij = HueDistance(hp, hq);
            const double dvi = HueDistance(hv, hp);
            const double dvj = HueDistance(hv, hq);
            // When the hue lies between both inks, they share it: inks at 0 and 60 with a colour
            // at 15 give the first 45 / 60 = 0.75. Only outside that span does being nearer to the
            // other ink rule this one out. The smallest share over all neighbours counts.
            if (dij > dvi && dij > dvj)
                hf = std::min(hf, dvj / dij);
            else if (dvj < dvi)
            {
                nearerToOther = true;
                break;
            }
        }
        if (nearerToOther || hf <= 0.0) continue;
        hf = std::min(hf, 1.0);

        // The first three channels serve as hue neighbours but are set to 0, so only black and the
        // extra inks receive an amount.
        if (channel < 3)
        {
            a[channel] = 0.0;
            continue;
        }
        const double maxChroma = fMaxChroma[channel];
        if (cp < maxChroma)
        {
            lr *= cp / maxChroma;
            cr *= cp / maxChroma;
            cr = std::min(cr, 1.0);
        }
        // Sets how strongly the lightness share is bent upwards: at 1 a share of 0.5 stays 0.5, at
        // 3 it becomes 0.75. An ink as light as white takes the upper limit, which also avoids
        // dividing by zero.
        const double e =
            lWhite == lp
                ? 3.0
                : std::clamp(4.0 * std::fabs(cWhite - cp) / std::fabs(lWhite - lp) - 1.0, 1.0, 3.0);
        const double share =
            (2.0 * cr / (cr + 1.0)) * (lr * e / ((e - 1.0) * lr + 1.0)) * (2.0 * hf - hf * hf);
        // The chroma factor exceeds 1 for colours more chromatic than the ink, hence the limit
        // before the power.
        const double nShare = std::min(1.0, share);
        // Suppresses small amounts while keeping 0 and 1 fixed: 0.2 falls to 0, 0.5 becomes about
        // 0.47.
        a[channel] = 100.0 * std::clamp(nShare - std::pow(1.0 - nShare, 5), 0.0, 1.0);
    }
    return Linearized(a);
}

// --- KvCIESeparation3 ------------------------------------------------------------------

KvCIESeparation3::KvCIESeparation3() = default;
KvCIESeparation3::~KvCIESeparation3() = default;

void KvCIESeparation3::Setup(KvTrafo* deviceModel)
{
    KvCIESeparationBase::Setup(deviceModel);
    if (deviceModel == nullptr) return;
    const unsigned long t = deviceModel->GetSrcType();
    const int n = KvColorType::GetDim(t);
    // No ink is left out here, so column and channel index are the same and Transform needs no
    // channel list.
    for (int i = 0; i < n; ++i)
        AddColor(GetPrimaryColor(t, i), Solid(deviceModel, t, i));
    CalcLinearization(deviceModel, KvColorDifference::kDeltaLcs);
}

KvVector KvCIESeparation3::Transform(const KvVector& cie)
{
    RequireSetup();
    KvRequireFinite(cie, "the colour to separate", __FILE__, __LINE__);
    KvVector a = ::GetWhite(fDeviceColors.GetType());
    fWhite = KvColorConversion(kLcs, fWhite);
    fBlack = KvColorConversion(kLcs, fBlack);
    const KvVector x = KvColorConversion(kLcs, cie);

    if (fBlackChannel >= 0) a[fBlackChannel] = BlackShare(x[0], x[1] * x[1] + x[2] * x[2]);

    const KvMatrix stored = KvColorConversionMatrix(kLcs, fLabColors);
    const int count = stored.Width();
    const KvVector toBlack = fBlack - fWhite;
    const KvVector offset = x - fWhite;
    for (int i = 0; i < count && i < a.GetDim(); ++i)
    {
        if (i == fBlackChannel) continue;
        const KvVector p = stored.GetColVector(i) - fWhite;
        double f = 1.0;
        for (int j = 0; j < count && f > 0.0; ++j)
        {
            if (j == i || j == fBlackChannel) continue;
            const KvVector q = stored.GetColVector(j) - fWhite;
            KvMatrix m(3, 3);
            for (int r = 0; r < 3; ++r)
            {
                m.Value(r, 0) = p[r];
                m.Value(r, 1) = q[r];
                m.Value(r, 2) = toBlack[r];
            }
            // Splits the colour's offset from white into parts of this ink, a partner ink and
            // black. A colour halfway to the solid gives 0.5, 0 and 0.
            const KvVector s = (!m) * offset;
            // Only partners with a non-negative part count, and the smallest part of this ink
            // wins. A negative part ends the search and is clamped to 0 afterwards.
            if (s[1] >= 0.0 && s[0] <= f) f = s[0];
        }
        double t = std::clamp(f, 0.0, 1.0);
        // Extra inks start later and join the linear share at one half.
        if (i >= 3 && t < 0.5)
        {
            const double u = 2.0 * t;
            // A linear share of 0.25 becomes 0.125 and 0.1 becomes 0, while 0.5 stays 0.5, so
            // there is no jump at the joint.
            t = 0.5 * std::clamp(-1.2 * u * u * u + 2.4 * u * u - 0.2, 0.0, 1.0);
        }
        a[i] = 100.0 * t;
    }
    a.Limit(0.0, 100.0);
    return Linearized(a);
}

// --- KvCIESeparation --------------------------------------------------------------------

KvCIESeparation::KvCIESeparation(int type)
{
    // Any number other than 1 and 3 selects the second strategy, so an unknown type is not an
    // error. The smart pointer takes ownership.
    if (type == 1)
        fSeparation.Set(new KvCIESeparation1(), true);
    else if (type == 3)
        fSeparation.Set(new KvCIESeparation3(), true);
    else
        fSeparation.Set(new KvCIESeparation2(), true);
}

KvCIESeparation::~KvCIESeparation() = default;

void KvCIESeparation::Setup(KvTrafo* deviceModel)
{
    fSeparation->Setup(deviceModel);
}

unsigned long KvCIESeparation::GetDstType(unsigned long srcType) const
{
    return fSeparation->GetDstType(srcType);
}

KvVector KvCIESeparation::Transform(const KvVector& cie)
{
    return fSeparation->Transform(cie);
}
