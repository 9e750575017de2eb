/*
 * Predicts the colour of an ink mix in two ways: by blending precomputed link grids, or by
 * multiplying what paper and solids leave unabsorbed. For the first, Init fits or is given one
 * model per channel subset and bakes each into a link, and Transform weights those links. A subset
 * without its own model goes through FilterMultiColor into the full model. Transform reads the
 * grid sizes again to find its cell widths, so changing them calls for a new Init. The second way
 * needs paper and inks set before Transform is called.
 */
#include "Kaleidon/Model/KvInkModels.h"

#include <algorithm>
#include <cmath>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvPatchData.h"
#include "KvCore/KvError.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvTools/KvProgress.h"

namespace
{
const unsigned long k5CLR = KvSig("5CLR");

// The data of a sub-model, repeated device values merged into their clipped average: with
// extra -1 the patches and channels of the ink type target, else those of C, M, Y, K and
// channel extra (the patches without ink in the other channels).
void SubModelData(const KvMatrix& device, const KvMatrix& measured, unsigned long target, int extra,
                  KvMatrix& d, KvMatrix& m)
{
    d = device;
    m = measured;
    if (extra < 0)
        KvExtractData(d, m, target);
    else
    {
        KvVector mask(device.Height());
        for (int r = 0; r < device.Height(); ++r)
            mask[r] = (r < 4 || r == extra) ? 0.0 : 1.0;
        KvFilterData(d, m, mask);
    }
    // Averaging has to come before removal: with the repeats gone first, a single reading per
    // device value would be left and its noise would go into the fit.
    AverageRedundantColVectors(d, m, 0.1, KvAverageData(0));
    RemoveRedundantColVectors(d, m, 0.1);
}

// Copies the first count values under a new colour type; x must hold at least that many, since
// nothing is checked here.
KvVector Head(const KvVector& x, int count, unsigned long type)
{
    KvVector v(count, type);
    for (int i = 0; i < count; ++i)
        v[i] = x[i];
    return v;
}

void AddScaled(KvVector& sum, const KvVector& v, double weight)
{
    // An empty sum is the valid start: the first vector added fixes its length and type, and later
    // ones are added over the shorter of the two lengths.
    if (sum.GetDim() == 0)
    {
        sum = KvVector(v.GetDim(), v.GetType());
        sum.Fill(0.0);
    }
    for (int i = 0; i < v.GetDim() && i < sum.GetDim(); ++i)
        sum[i] += weight * v[i];
}

// The full model behind the embedding of a 3-, 4- or 5-channel colour.
KvSmartPtr<KvTrafoList> Embedded(int n, int mode, KvTrafo* full)
{
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(new FilterMultiColor(n, mode), true);
    chain->AddBack(full, false);
    return chain;
}

KvTrafo* BuildLink(KvTrafo* trafo, int grid, long options, KvProgress* progress)
{
    KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo(), true);
    link->Build(trafo, grid, options, progress);
    KvTrafo* out = link.Get();
    // The local smart pointer drops its reference on return, so the link needs a second one to
    // survive. Callers take that reference over by wrapping the result with the flag true.
    out->NewRef();
    return out;
}

// An ink amount that is not a finite number mixes into no colour: without this test a
// NaN black gave an empty vector and an infinite one a colour made up from the clip.
void RequireFinite(const KvVector& x, const char* message, int line)
{
    for (int i = 0; i < x.GetDim(); ++i)
        if (!std::isfinite(x.Value(i))) throw KvError(3, message, __FILE__, line);
}
} // namespace

// --- KvFastInkTrafo ----------------------------------------------------------------------

KvFastInkTrafo::KvFastInkTrafo() = default;

KvFastInkTrafo::~KvFastInkTrafo() = default;

unsigned long KvFastInkTrafo::GetSrcType() const
{
    return fFull ? fFull->GetSrcType() : 0;
}

unsigned long KvFastInkTrafo::GetDstType(unsigned long srcType) const
{
    return fFull ? fFull->GetDstType(srcType) : 0;
}

// Works in three passes: look up a size for each type, lower the defaulted sizes to their smaller
// neighbour, then apply the limits of the channel count. A type other than 0 skips the second
// pass.
void KvFastInkTrafo::InitGridSizes(int n, int t3, int t4, int t5, int tn)
{
    fChannels = n;
    // The zero rule below looks at the arguments as the caller passed them.
    const int a4 = t4, a5 = t5, an = tn;
    if (n <= 3)
    {
        t4 = t3;
        tn = t3;
    }
    else if (n == 4)
        tn = t4;
    fGrid3 = KvLink::GetGridSize(3, t3);
    fGrid4 = KvLink::GetGridSize(4, t4);
    fGrid5 = KvLink::GetGridSize(5, t5);
    fGridN = KvLink::GetGridSize(n, tn);
    // A default type follows its smaller neighbour.
    if (a4 == 0) fGrid4 = std::min(fGrid3, fGrid4);
    // The order matters, as each size is compared with a neighbour that may just have been
    // lowered: looked-up sizes 9, 17 and 11 with default types all end at 9.
    if (a5 == 0) fGrid5 = std::min(fGrid4, fGrid5);
    if (an == 0) fGridN = std::min(fGrid5, fGridN);
    if (n <= 2) fGrid3 = 2;
    if (n <= 3)
    {
        fGrid4 = 2;
        fGrid5 = 2;
        // The neighbour rule may have pulled the full grid down to a size meant for more channels;
        // with three channels or fewer it must be at least as fine as the CMY grid.
        fGridN = std::max(fGridN, fGrid3);
    }
    else if (n <= 5)
        fGrid5 = 2;
    else
        fGridN = std::min(fGridN, KvLink::GetGridSize(n, kGridLarge));
}

// Fits a model to each channel subset and hands them all to the other Init, which builds the
// links. The smart pointers here keep the models alive during that call.
void KvFastInkTrafo::Init(const KvMatrix& device, const KvMatrix& measured, KvProgress* progress)
{
    const int n = device.Height();
    KvMatrix D = device;
    KvMatrix M = measured;
    KvSubProgress sub(progress, 0.0, 1.0);
    // Sizes chosen through InitGridSizes survive only if they were set for this same channel
    // count; otherwise the defaults replace them.
    if (n != fChannels) InitGridSizes(n, 0, 0, 0, 0);
    // The vertices go into the copies before any fit, so the full model and every sub-model taken
    // from D and M start from the same extended data.
    AddColorVertices(D, M);

    // Separate extra-ink links pay off only when their grid is finer than the full one. For five
    // channels fGrid5 is 2, because the full model already is CMYK plus that ink.
    const bool extraLinks = fGrid5 > fGridN;
    sub.SetNextMax(extraLinks ? 0.2 : 0.4);
    KvSmartPtr<KvTrafo> t0(NewColorInterpolationTrafo(D, M, kInterpDataLut, fGridN, &sub), true);
    KvSmartPtr<KvTrafo> t3, t4, t5[6];
    if (n >= 4)
    {
        KvMatrix d, m;
        SubModelData(D, M, kCMY, -1, d, m);
        sub.SetNextMax(extraLinks ? 0.25 : 0.6);
        t3.Set(NewColorInterpolationTrafo(d, m, kInterpDataLut, fGrid3, &sub), true);
        SubModelData(D, M, kCMYK, -1, d, m);
        sub.SetNextMax(extraLinks ? 0.3 : 0.9);
        t4.Set(NewColorInterpolationTrafo(d, m, kInterpDataLut, fGrid4, &sub), true);
    }
    // There are six slots in t5, for channels 4 to 9. Extra inks beyond them get no fit of their
    // own and are derived from the full model.
    const int e = std::min(n, 10);
    if (extraLinks && e >= 5)
        for (int c = 4; c < e; ++c)
        {
            KvMatrix d, m;
            SubModelData(D, M, 0, c, d, m);
            sub.SetNextMax(0.3 + (c - 3) * 0.6 / (n - 4));
            t5[c - 4].Set(NewColorInterpolationTrafo(d, m, kInterpDataLut, fGrid5, &sub), true);
        }
    sub.SetNextMax(1.0);
    Init(t0.Get(), t3.Get(), t4.Get(), t5[0].Get(), t5[1].Get(), t5[2].Get(), t5[3].Get(),
         t5[4].Get(), t5[5].Get(), 1, &sub);
}

void KvFastInkTrafo::Init(KvTrafo* t0, KvTrafo* t3, KvTrafo* t4, KvTrafo* t5a, KvTrafo* t5b,
                          KvTrafo* t5c, KvTrafo* t5d, KvTrafo* t5e, KvTrafo* t5f, long options,
                          KvProgress* progress)
{
    fFull.Set(nullptr, false);
    fCMY.Set(nullptr, false);
    fCMYK.Set(nullptr, false);
    fExtra.Clear();
    // The old links are already dropped at this point, so a null full model empties the object
    // instead of keeping its former state.
    if (t0 == nullptr) return;

    const int n = t0->GetSrcDim();
    if (n != fChannels) InitGridSizes(n, 0, 0, 0, 0);
    const bool extraLinks = n >= 5 && fGrid5 > fGridN;

    // Progress shares by the node count of each link.
    const double w3 = std::pow(fGrid3, 3.0);
    const double w4 = n >= 4 ? std::pow(fGrid4, 4.0) : 0.0;
    const double wn = std::pow(fGridN, static_cast<double>(n));
    const double w5 = extraLinks ? std::pow(fGrid5, 5.0) : 0.0;
    // With grids of 17, 9 and 9 for a four-channel device the total is 4913 + 6561 + 6561 = 18035
    // nodes, so the full link takes the first 36 % of the progress.
    const double total = w3 + w4 + wn + (n > 4 ? n - 4 : 0) * w5;
    double done = 0.0;
    KvSubProgress sub(progress, 0.0, 1.0);
    auto phase = [&](double work)
    {
        // Called before the work it stands for: the limit is moved to where the progress should be
        // once that link is built.
        done += work;
        sub.SetNextMax(total > 0.0 ? done / total : 1.0);
    };

    phase(wn);
    fFull.Set(BuildLink(t0, fGridN, options, &sub), true);

    phase(w3);
    // Three cases: a given CMY model, a device without black whose full model takes the colour
    // directly, or the full model behind an embedding. The temporary chain lives until the end of
    // the statement and so outlasts BuildLink.
    if (t3 != nullptr)
        fCMY.Set(BuildLink(t3, fGrid3, options, &sub), true);
    else if (n < 4)
        fCMY.Set(BuildLink(t0, fGrid3, options, &sub), true);
    else
        fCMY.Set(BuildLink(Embedded(n, 0, t0).Get(), fGrid3, options, &sub), true);

    if (n >= 4)
    {
        phase(w4);
        if (t4 != nullptr)
            fCMYK.Set(BuildLink(t4, fGrid4, options, &sub), true);
        else
            fCMYK.Set(BuildLink(Embedded(n, 3, t0).Get(), fGrid4, options, &sub), true);
    }

    if (extraLinks)
    {
        KvTrafo* given[6] = {t5a, t5b, t5c, t5d, t5e, t5f};
        for (int k = 0; k <= n - 5; ++k)
        {
            phase(w5);
            KvTrafo* model = k < 6 ? given[k] : nullptr;
            KvSmartPtr<KvTrafo> link;
            if (model != nullptr)
                link.Set(BuildLink(model, fGrid5, options, &sub), true);
            else
                link.Set(BuildLink(Embedded(n, k + 4, t0).Get(), fGrid5, options, &sub), true);
            // One link is added for each extra ink even when no model was given, because Transform
            // finds the link of channel 4 + j at index j.
            fExtra.AddBack(link);
        }
    }
}

// One or two channels go straight to the full link and three to the CMY link. Longer colours are
// split into weights for no extra ink, exactly one, and two or more, and the first share is
// divided again by black.
KvVector KvFastInkTrafo::Transform(const KvVector& x)
{
    RequireFinite(x, "ink amount that is not a finite number", __LINE__);
    const int m = x.GetDim();
    if (m <= 2) return fFull->Transform(x);
    if (m == 3) return fCMY->Transform(Head(x, 3, kCMY));

    const double s4 = 100.0 / (fGrid4 - 1);
    // The larger grid is the one that will serve a single extra ink: its own link if there is one,
    // else the full link. The cell width has to match that grid.
    const double s5 = 100.0 / (std::max(fGrid5, fGridN) - 1);
    // Black's and each extra ink's rise within their first grid cell.
    const double k = std::clamp(x[3] / s4, 0.0, 1.0);
    const int extras = m - 4;
    double e[KvTrafo::kMaxMatchChannels];
    double b[KvTrafo::kMaxMatchChannels];
    if (extras > KvTrafo::kMaxMatchChannels)
        throw KvError(3, "fast ink model: too many channels", __FILE__, __LINE__);
    double P = 1.0;
    for (int j = 0; j < extras; ++j)
    {
        e[j] = std::clamp(x[4 + j] / s5, 0.0, 1.0);
        P *= 1.0 - e[j];
    }
    double B = 0.0;
    for (int j = 0; j < extras; ++j)
    {
        double others = 1.0;
        for (int i = 0; i < extras; ++i)
            if (i != j) others *= 1.0 - e[i];
        // The share where ink j is present and the other extras are not. For two inks at e = 0.5,
        // P is 0.25, each b is 0.25 and 0.25 is left for the mix of both.
        b[j] = e[j] * others;
        B += b[j];
    }
    // a3, a4, the b values and r add up to 1, so the blend neither lightens nor darkens the
    // colour.
    const double a3 = (1.0 - k) * P;
    const double a4 = k * P;
    double r = 1.0 - a3 - a4 - B;
    // Rounding leaves a few ulps where no colour mixes two or more extra inks.
    if (r < 1e-12) r = 0.0;

    KvVector sum;
    if (a3 > 0.0) AddScaled(sum, fCMY->Transform(Head(x, 3, kCMY)), a3);
    if (a4 > 0.0)
    {
        KvVector v = Head(x, 4, kCMYK);
        // Inside the first cell black is held at the first node and the weight does the fading.
        // With 9 nodes s4 is 12.5, so black 5 gives 0.6 of CMY and 0.4 of CMYK at 12.5, which
        // again averages to 5.
        v[3] = std::max(x[3], s4);
        AddScaled(sum, fCMYK->Transform(v), a4);
    }
    if (r > 0.0)
    {
        KvVector y = x;
        for (int j = 0; j < extras; ++j)
            y[4 + j] = x[4 + j] * (1.0 - b[j]) / r;
        AddScaled(sum, fFull->Transform(y), r);
    }
    const bool extraLinks = fGrid5 > fGridN;
    for (int j = 0; j < extras; ++j)
    {
        if (!(b[j] > 0.0)) continue;
        if (extraLinks)
        {
            KvVector v = Head(x, 5, k5CLR);
            // The fifth input is the value of channel 4 + j, whichever ink that is, and it
            // overwrites the copy of channel 4 made by Head. Like black, it is held at the first
            // node or above.
            v[4] = std::max(x[4 + j], s5);
            AddScaled(sum, fExtra[j]->Transform(v), b[j]);
        }
        else
        {
            // Without links of their own, single extra inks are read from the full link with the
            // other extras at 0.
            KvVector v(m, x.GetType());
            v.Fill(0.0);
            for (int i = 0; i < 4; ++i)
                v[i] = x[i];
            v[4 + j] = std::max(x[4 + j], s5);
            AddScaled(sum, fFull->Transform(v), b[j]);
        }
    }
    // The sum took its type from whichever link was added first; the full link's type makes it the
    // same for every mix.
    sum.SetType(fFull->GetDstType(0));
    return sum;
}

// --- FilterMultiColor ----------------------------------------------------------------------

FilterMultiColor::FilterMultiColor(int n, int mode) : fChannels(n), fMode(mode) {}

FilterMultiColor::~FilterMultiColor() = default;

int FilterMultiColor::GetSrcDim() const
{
    return fMode < 3 ? 3 : (fMode == 3 ? 4 : 5);
}

int FilterMultiColor::GetDstDim(int) const
{
    return fChannels;
}

unsigned long FilterMultiColor::GetSrcType() const
{
    return fMode < 3 ? kCMY : (fMode == 3 ? kCMYK : k5CLR);
}

unsigned long FilterMultiColor::GetDstType(unsigned long) const
{
    return KvColorType::Dim2InkSpace(fChannels);
}

// Modes from 4 on put the fifth input at channel fMode, so mode 6 fills channels 0 to 3 and 6. The
// mode must therefore be below the channel count.
KvVector FilterMultiColor::Transform(const KvVector& x)
{
    KvVector out(fChannels, GetDstType(0));
    out.Fill(0.0);
    for (int i = 0; i < 3; ++i)
        out[i] = x[i];
    if (fMode >= 3) out[3] = x[3];
    if (fMode >= 4) out[fMode] = x[4];
    return out;
}

// --- KvSimpleInkTrafo ----------------------------------------------------------------------

KvSimpleInkTrafo::KvSimpleInkTrafo() = default;

KvSimpleInkTrafo::~KvSimpleInkTrafo() = default;

// The count of inks decides the type, even for a model set up from RGB data. Transform still takes
// RGB, since ColorToNormVector turns it into absorption.
unsigned long KvSimpleInkTrafo::GetSrcType() const
{
    return KvColorType::Dim2InkSpace(fInks.Width());
}

unsigned long KvSimpleInkTrafo::GetDstType(unsigned long) const
{
    return fInks.GetType();
}

void KvSimpleInkTrafo::Init()
{
    fWhite = KvVector();
    fInks = KvMatrix();
}

KvVector KvSimpleInkTrafo::ColorToNormVector(const KvVector& colour) const
{
    const unsigned long type = colour.GetType();
    if (KvColorType::IsInkSpace(type))
    {
        KvVector v = colour;
        for (int i = 0; i < v.GetDim(); ++i)
            v[i] *= 0.01;
        return v;
    }
    KvStandardRGBTrafo rgb(0, 0, 2);
    KvVector c = rgb.Convert(kRGB, colour);
    // The vector keeps the source type although it now holds RGB absorptions; NormVectorToColor
    // needs that type to find the way back. An RGB value of 51 becomes 0.8.
    KvVector v(3, type);
    for (int i = 0; i < 3; ++i)
        v[i] = std::clamp(1.0 - c[i] / 255.0, 0.0, 1.0);
    return v;
}

KvVector KvSimpleInkTrafo::NormVectorToColor(const KvVector& norm) const
{
    const unsigned long type = norm.GetType();
    if (KvColorType::IsInkSpace(type))
    {
        KvVector v = norm;
        for (int i = 0; i < v.GetDim(); ++i)
            v[i] *= 100.0;
        return v;
    }
    KvVector c(3, kRGB);
    for (int i = 0; i < 3; ++i)
        c[i] = 255.0 - 255.0 * norm[i];
    if (type == kRGB) return c;
    KvStandardRGBTrafo rgb(0, 0, 2);
    return rgb.Convert(type, c);
}

void KvSimpleInkTrafo::SetWhite(const KvVector& colour)
{
    fWhite = ColorToNormVector(colour);
    // Transform divides by 1 - w, and this limit keeps that divisor at 0.01 or more.
    fWhite.Limit(0.0, 0.99);
}

// Rebuilds the matrix with one more column, the ink's number being its column. The new colour sets
// the row count and type, so all inks should come in the same colour type.
void KvSimpleInkTrafo::AddInk(const KvVector& colour)
{
    KvVector v = ColorToNormVector(colour);
    const int w = fInks.Width();
    KvMatrix inks(v.GetDim(), w + 1, v.GetType());
    for (int c = 0; c < w; ++c)
        for (int r = 0; r < v.GetDim() && r < fInks.Height(); ++r)
            inks.Value(r, c) = fInks.Value(r, c);
    inks.SetColVector(w, v);
    fInks = inks;
}

void KvSimpleInkTrafo::RmvInk(int i)
{
    // Input channels are matched to inks by column, so the inks after the removed one move down by
    // one channel.
    fInks.RmvColVector(i);
}

namespace
{
// The solid of channel i as the device data hold it: for RGB the CMY primary, channel i
// at 0 and the others at 255.
KvVector SolidOf(unsigned long type, int i)
{
    if (type == kRGB)
    {
        KvVector v(3, kRGB, 255.0, 255.0, 255.0);
        v[i] = 0.0;
        return v;
    }
    return GetPrimaryColor(type, i);
}
} // namespace

void KvSimpleInkTrafo::SetUpByData(const KvMatrix& device, const KvMatrix& measured)
{
    Init();
    const unsigned long type = device.GetType();
    // The leading :: is needed because the member GetWhite, which takes no arguments, hides the
    // free function. The index found is used for both matrices, so their columns must belong to
    // the same patches.
    int j = FindNextColVector(device, ::GetWhite(type));
    if (j < 0) throw KvError(3, "simple ink model from data without patches", __FILE__, __LINE__);
    SetWhite(measured.GetColVector(j));
    for (int i = 0; i < device.Height(); ++i)
    {
        j = FindNextColVector(device, SolidOf(type, i));
        if (j < 0) throw KvError(3, "simple ink model: no patch for a solid", __FILE__, __LINE__);
        AddInk(measured.GetColVector(j));
    }
}

void KvSimpleInkTrafo::SetUpByTrafo(KvTrafo* trafo)
{
    Init();
    // Init has run by now, so a null trafo leaves a model without paper and inks.
    if (trafo == nullptr) return;
    const unsigned long type = trafo->GetSrcType();
    SetWhite(trafo->Transform(::GetWhite(type)));
    for (int i = 0; i < trafo->GetSrcDim(); ++i)
        AddInk(trafo->Transform(SolidOf(type, i)));
}

// Each output channel starts from the paper's 1 - w and is multiplied by one factor per ink. With
// w = 0.1, an ink of 0.6 at half coverage gives 0.9 * (1 - 0.5 * 0.5 / 0.9) = 0.65, so the result
// is 0.35, midway between paper and solid.
KvVector KvSimpleInkTrafo::Transform(const KvVector& x)
{
    RequireFinite(x, "ink amount that is not a finite number", __LINE__);
    const KvVector p = ColorToNormVector(x);
    const int channels = fInks.Height();
    // Fewer channels than inks are accepted, and the inks left over simply take no part.
    if (p.GetDim() > fInks.Width())
        throw KvError(7, "simple ink model: more channels than inks", __FILE__, __LINE__);
    KvVector out(channels, fInks.GetType());
    for (int i = 0; i < channels; ++i)
    {
        // Without a paper set, w is 0 and the inks mix on a perfect white.
        const double w = i < fWhite.GetDim() ? fWhite[i] : 0.0;
        double R = 1.0 - w;
        for (int j = 0; j < p.GetDim(); ++j)
            R *= 1.0 - p[j] * (fInks.Value(i, j) - w) / (1.0 - w);
        out[i] = 1.0 - std::clamp(R, 0.0, 1.0);
    }
    return NormVectorToColor(out);
}
