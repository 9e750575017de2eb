/*
 * Turns a background colour plus an amount of one spot ink into the resulting Lab colour or into
 * device values. The constructors do the heavy work: the ink on paper is sampled as a Lab
 * gradient, which the device classes convert column by column into device values. Transform then
 * reads these gradients through a spline when the background is paper, and uses an ink mix or an
 * inverse search for other backgrounds. The device constructors read what their base class has
 * built, so that order is fixed.
 */
#include "KvColor/Separation/KvSpotColorTrafo.h"

#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvColor/Separation/KvSpotColorOptimizer.h"
#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvMath/KvSpline.h"
#include "KvTools/KvDebug.h"

namespace
{
constexpr int kGradientSteps = 101;

KvVector Background(const KvVector& labx)
{
    return KvVector(3, 'Lab ', labx[0], labx[1], labx[2]);
}

// The limit applies to the squared distance, about 0.32 Lab units: Lab 99.8, 0.2, 0 gives 0.08 and
// counts as paper, while 99.6, 0, 0 gives 0.16 and does not.
bool OnPaper(const KvVector& lab)
{
    return lab.DistanceSqr(KvVector(3, 'Lab ', 100.0, 0.0, 0.0)) < 0.1;
}

bool IsCIEOrSpectral(unsigned long type)
{
    return KvColorType::IsCIESpace(type) || KvColorType::IsSpectralSpace(type);
}

// The full tone of the current set, or an empty vector when it has no tone value 100.
KvVector FullToneOrEmpty(const KvSpotColor& spot)
{
    for (int i = 0; i < spot.GetColorCount(-1); ++i)
        if (spot.GetIndexedToneValue(i, -1) == 100.0) return spot.GetIndexedColor(i, -1);
    return KvVector();
}
} // namespace

// --- KvLabXToLabTrafo ----------------------------------------------------------------------

KvLabXToLabTrafo::KvLabXToLabTrafo(const KvSpotColor& spot, KvTrafo* dstToCIE, KvTrafo* cieToDst,
                                   KvTrafo* adjust, bool adopt)
    : fSpot(spot)
{
    fDstToCIE.Set(dstToCIE, adopt);
    fCIEToDst.Set(cieToDst, adopt);
    fAdjust.Set(adjust, adopt);
    InitSpotColor();
}

KvLabXToLabTrafo::~KvLabXToLabTrafo() = default;

// InitSpotColor and the device constructor both ask here, so the Lab and the device gradient start
// from the same colour.
KvVector KvLabXToLabTrafo::SpotValue() const
{
    if (fSpot.GetConversion() == 4)
    {
        const KvVector dst = fSpot.GetDstColor();
        if (dst.GetDim() > 0) return dst;
    }
    return fSpot.GetColor(-1);
}

void KvLabXToLabTrafo::InitSpotColor()
{
    const KvVector s = SpotValue();
    const KvVector full = FullToneOrEmpty(fSpot);
    // The tone curve has to exist first, because both gradient builders test it to choose between
    // measured steps and the ink model.
    if (fSpot.GetColorCount(-1) >= 2 && IsCIEOrSpectral(full.GetType()))
        fToneValueTrafo.Set(CalcToneValueTrafo(fSpot, fAdjust.Get()), true);
    else
        fToneValueTrafo.Set(nullptr, false);

    const KvVector paper = fDstToCIE->Transform(GetWhite(fDstToCIE->GetSrcType()));
    fMix.SetWhiteBase(paper);
    fCIEGradient = KvMatrix();
    const unsigned long type = s.GetType();
    if (KvColorType::IsDeviceSpace(type))
    {
        // The gradient and mixing code addresses the ink as colour 0, so it has to be the first
        // one added to fMix.
        const int ink = fMix.AddColor(fDstToCIE->Transform(s));
        fMix.SetOpacity(ink, fSpot.GetOpacity());
        fMix.SetCurveType(ink, 4);
        DCSSpotColorToCIEGradient(s);
    }
    else if (IsCIEOrSpectral(type))
    {
        const int ink = fMix.AddColor(s);
        fMix.SetOpacity(ink, fSpot.GetOpacity());
        fMix.SetCurveType(ink, 4);
        CalcCIEGradient();
    }
    if (fCIEGradient.Width() == 0) return;

    // Amount 0 lands on the destination's paper.
    KvSmartPtr<KvXYZTrafoBase> rendering(KvXYZTrafoBase::New(27, 0), true);
    // The source white is the gradient's own column 0, so it must be read before the gradient is
    // overwritten below; all columns are then moved from that white to the paper.
    rendering->SetSrcWhite(KvColorConversion('XYZ ', fCIEGradient.GetColVector(0)));
    rendering->SetDstWhite(KvColorConversion('XYZ ', paper));
    const KvMatrix xyz = KvColorConversionMatrix('XYZ ', fCIEGradient);
    fCIEGradient = KvColorConversionMatrix('Lab ', rendering->TransformMatrix(xyz, nullptr));
}

void KvLabXToLabTrafo::CalcCIEGradient()
{
    fCIEGradient.SetSize(3, kGradientSteps);
    fCIEGradient.SetType('Lab ');
    for (int i = 0; i < kGradientSteps; ++i)
    {
        // The two sources take different units: for i = 50 the ink model gets the fraction 0.5 and
        // the tone curve the percentage 50.
        const KvVector c = fToneValueTrafo.IsNull()
                               ? fMix.ChannelAmountToColor(0, i / 100.0)
                               : fToneValueTrafo->Transform(KvVector(1, 'GRAY', double(i)));
        fCIEGradient.SetColVector(i, KvColorConversion('Lab ', c));
    }
}

void KvLabXToLabTrafo::DCSSpotColorToCIEGradient(const KvVector& deviceValues)
{
    const KvVector full = KvColorConversion('Lab ', fDstToCIE->Transform(deviceValues));
    KvVector measuredFull;
    if (!fToneValueTrafo.IsNull())
        measuredFull =
            KvColorConversion('Lab ', fToneValueTrafo->Transform(KvVector(1, 'GRAY', 100.0)));
    fCIEGradient.SetSize(3, kGradientSteps);
    fCIEGradient.SetType('Lab ');
    for (int i = 0; i < kGradientSteps; ++i)
    {
        const double x = i / 100.0;
        KvVector c;
        if (!fToneValueTrafo.IsNull())
        {
            // The measured tone curve, its full tone moved onto the destination's colour.
            c = KvColorConversion('Lab ',
                                  fToneValueTrafo->Transform(KvVector(1, 'GRAY', 100.0 * x)));
            // The shift grows with the amount, from nothing at 0 to the whole difference at 100.
            // If the destination's full tone has L 50 and the measured one L 54, the step at 50 %
            // is lowered by 2 and the last by 4.
            c += x * (full - measuredFull);
        }
        else
            c = KvColorConversion('Lab ', fMix.ChannelAmountToColor(0, x));
        fCIEGradient.SetColVector(i, c);
    }
}

KvVector KvLabXToLabTrafo::TransformSpot2Remission(double amount)
{
    const int width = fCIEGradient.Width();
    KvVector colour;
    // Close to full tone the last column is returned as stored, so the solid does not pass through
    // the spline; a single column leaves nothing to interpolate.
    if (amount > 99.9 || width <= 1)
        colour = fCIEGradient.GetColVector(width - 1);
    else
    {
        colour = KvSmoothSpline(fCIEGradient).f(amount / 100.0);
        colour.SetType('Lab ');
    }
    return KvColorConversion('refl', colour);
}

KvVector KvLabXToLabTrafo::Transform(const KvVector& labx)
{
    if (labx.GetDim() < 4) throw KvError(23, nullptr, __FILE__, __LINE__);
    const KvVector background = Background(labx);
    const double amount = labx[3];
    if (amount <= 0) return background;
    const KvVector spot = TransformSpot2Remission(amount);
    if (OnPaper(background)) return KvColorConversion('Lab ', spot);
    const KvVector mixed =
        fMix.MixColorSubstractive(KvColorConversion('refl', background), 0, amount / 100.0, spot);
    return KvColorConversion('Lab ', mixed);
}

// --- KvLabXToDCSBaseTrafo ------------------------------------------------------------------

KvLabXToDCSBaseTrafo::KvLabXToDCSBaseTrafo(const KvSpotColor& spot, KvTrafo* dstToCIE,
                                           KvTrafo* cieToDst, KvTrafo* adjust, bool adopt)
    : KvLabXToLabTrafo(spot, dstToCIE, cieToDst, adjust, adopt)
{
    const KvVector s = SpotValue();
    if (KvColorType::IsDeviceSpace(s.GetType()))
        CIEGradientToDCSGradient_with_DCSSpotColor(s);
    else if (IsCIEOrSpectral(s.GetType()))
        CIEGradientToDCSGradient();
}

KvLabXToDCSBaseTrafo::~KvLabXToDCSBaseTrafo() = default;

void KvLabXToDCSBaseTrafo::CIEGradientToDCSGradient()
{
    const unsigned long type = fDstToCIE->GetSrcType();
    const int count = fCIEGradient.Width();
    fDCSGradient.SetSize(KvColorType::GetDim(type), count);
    fDCSGradient.SetType(type);
    if (count == 0) return;
    // Column 0 is set to device white instead of being inverted, so it carries no ink whatever
    // fCIEToDst answers for the paper colour.
    fDCSGradient.SetColVector(0, GetWhite(type));
    for (int i = 1; i < count; ++i)
        fDCSGradient.SetColVector(
            i, fCIEToDst->Transform(KvColorConversion('Lab ', fCIEGradient.GetColVector(i))));
}

// Searches device values for the inner Lab steps, starting on the straight line from white to s
// and varying the main channels of s, so that a tint is made of the same inks as the full tone.
void KvLabXToDCSBaseTrafo::CIEGradientToDCSGradient_with_DCSSpotColor(const KvVector& s)
{
    KvSmartPtr<KvInvColorTrafoChannels> inverse(new KvInvColorTrafoChannels(), true);
    fGradientChannels.Clear();
    const int n = s.GetDim();
    if (s.GetType() == 'RGB ')
    {
        for (int i = 0; i < n; ++i)
            if (s[i] < 255) fGradientChannels.AddBack(i);
    }
    else
    {
        // The largest and the second-largest channel except black, each when inked.
        int largest = -1;
        // The strict comparison keeps the lower index on a tie. For CMYK 20, 80, 60, 10 the
        // largest is 1 and the second 2; black joins below, so 1, 2 and 3 vary and channel 0 does
        // not.
        for (int i = 0; i < n; ++i)
            if (i != 3 && (largest < 0 || s[i] > s[largest])) largest = i;
        int second = -1;
        for (int i = 0; i < n; ++i)
            if (i != 3 && i != largest && (second < 0 || s[i] > s[second])) second = i;
        if (largest >= 0 && s[largest] > 0) fGradientChannels.AddBack(largest);
        if (second >= 0 && s[second] > 0) fGradientChannels.AddBack(second);
        if (n > 3 && s[3] > 0) fGradientChannels.AddBack(3);
    }
    for (int i = 0; i < fGradientChannels.GetCount(); ++i)
        inverse->AddVariableChannel(fGradientChannels[i]);
    inverse->SetRefTrafo(fDstToCIE.Get(), false);
    inverse->SetMaxDelta(10);

    const int count = fCIEGradient.Width();
    fDCSGradient.SetSize(n, count);
    fDCSGradient.SetType(s.GetType());
    if (count == 0) return;
    const KvVector white = GetWhite(s.GetType());
    fDCSGradient.SetColVector(0, white);
    fDCSGradient.SetColVector(count - 1, s);
    for (int h = 1; h + 1 < count; ++h)
    {
        // For h = 25 of 101 columns t is 0.25, so a channel with 0 in white and 80 in s starts its
        // search at 20.
        const double t = double(h) / (count - 1);
        const KvVector start = (1 - t) * white + t * s;
        inverse->SetRefVector(start);
        inverse->SetStartColor(start);
        fDCSGradient.SetColVector(
            h, inverse->Transform(KvColorConversion('Lab ', fCIEGradient.GetColVector(h))));
    }
}

// Needs at least two columns to interpolate; Transform checks the width before it calls this.
KvVector KvLabXToDCSBaseTrafo::GradientAt(double amount) const
{
    KvVector v = KvSmoothSpline(fDCSGradient).f(amount / 100.0);
    v.SetType(fDCSGradient.GetType());
    return v;
}

// --- KvLabXToDCSOverprintTrafo -------------------------------------------------------------

KvLabXToDCSOverprintTrafo::KvLabXToDCSOverprintTrafo(const KvSpotColor& spot, KvTrafo* dstToCIE,
                                                     KvTrafo* cieToDst, KvTrafo* adjust,
                                                     bool adopt)
    : KvLabXToDCSBaseTrafo(spot, dstToCIE, cieToDst, adjust, adopt)
{
    if (KvGlobalData::GetInt("SpotColorWorkflowOption", 1, true) & 1)
        CalcOverprintTrafo();
    else
        KvError::TraceText("Spot colour over a background is not converted: the setting "
                           "\"SpotColorWorkflowOption\" has bit 0 cleared");
}

KvLabXToDCSOverprintTrafo::~KvLabXToDCSOverprintTrafo() = default;

void KvLabXToDCSOverprintTrafo::CalcOverprintTrafo()
{
    KvVector full;
    if (fDCSGradient.Width() > 0) full = fDCSGradient.GetColVector(fDCSGradient.Width() - 1);
    // In RGB a low value means much ink. As CMY the search for the largest channel works alike for
    // both, and the indexes still fit because C, M and Y lie where R, G and B do.
    if (full.GetType() == 'RGB ') full = KvColorConversion('CMY ', full);
    KvArray<int> channels;
    KvVector rest = full;
    while (channels.GetCount() < 3 && rest.GetDim() > 0)
    {
        const int i = rest.MaxIndex(-1, -1);
        // Each channel found is zeroed in the copy, so the next pass finds the next largest. A
        // full tone of 0, 70, 40, 0.5 yields channels 1 and 2 and stops at 0.5.
        if (!(rest[i] > 1)) break;
        channels.AddBack(i);
        rest[i] = 0;
    }
    if (channels.GetCount() == 0)
    {
        KvDebugWriteImpl(0, "Unexpected spot color in CalcOverprintTrafo()");
        // The spot is dropped over backgrounds; the caller learns it on the error channel.
        KvError::TraceText("Spot colour over a background is not converted: its full tone has "
                           "no channel above 1");
        fOverprint.Set(nullptr, false);
        return;
    }
    const int option = fSpot.GetOption();
    // These options fill the set up to three channels, as many as Lab has coordinates. Black is
    // taken first, then the lowest free index: channel 1 alone in CMYK becomes 1, 3, 0.
    if (option == 0 || option == 1 || option == 5)
    {
        if (full.GetDim() >= 4 && channels.GetCount() <= 2 && channels.Find(3) < 0)
            channels.AddBack(3);
        for (int i = 0; i < full.GetDim() && channels.GetCount() < 3; ++i)
            if (channels.Find(i) < 0) channels.AddBack(i);
    }
    if (fOverprint.IsNull()) fOverprint.Set(new KvOptimizeOverprintInvColorTrafo(), true);
    fOverprint->SetRefTrafo(fDstToCIE.Get(), false);
    fOverprint->SetMinDelta(1.0);
    fOverprint->SetMaxDelta(10.0);
    fOverprint->SetVariableChannels(channels);
}

KvVector KvLabXToDCSOverprintTrafo::Transform(const KvVector& labx)
{
    if (labx.GetDim() < 4) throw KvError(23, nullptr, __FILE__, __LINE__);
    const unsigned long type = fDCSGradient.GetType();
    const double amount = labx[3];
    if (amount <= 0) return GetWhite(type);
    const KvVector background = Background(labx);
    const int width = fDCSGradient.Width();
    if (OnPaper(background))
    {
        if (std::fabs(100 - amount) < 0.1 && width > 0) return fDCSGradient.GetColVector(width - 1);
        if (width >= 2) return GradientAt(amount);
    }
    if (!fOverprint.IsNull())
    {
        const KvVector backgroundDevice = fCIEToDst->Transform(background);
        const KvVector start = width < 2 ? fDCSGradient.GetColVector(0) * (amount / 100.0)
                                         : GradientAt(amount);
        // The qualified call gets the Lab colour the print should reach; an unqualified one would
        // dispatch back to this method and recurse without end.
        const KvVector target = KvLabXToLabTrafo::Transform(labx);
        // Background, reference and start belong to this one colour, and fOverprint keeps them
        // between calls, so all three must be renewed before its Transform.
        fOverprint->fBackground = backgroundDevice;
        fOverprint->SetRefVector(start);
        fOverprint->SetStartColor(start);
        return fOverprint->Transform(target);
    }
    return GetWhite(type);
}

// --- KvLinearizeLabXTrafo ------------------------------------------------------------------

KvLinearizeLabXTrafo::KvLinearizeLabXTrafo(const KvCurveLinearization& curve) : fCurve(curve)
{
    SetProperty(kPropChannelWise, 1);
}

KvLinearizeLabXTrafo::~KvLinearizeLabXTrafo() = default;

KvVector KvLinearizeLabXTrafo::Transform(const KvVector& labx)
{
    KvVector r = labx;
    // The curve works on fractions: amount 50 goes in as 0.5, and an answer of 0.6 comes back as
    // 60. Shorter vectors without an amount pass unchanged.
    if (r.GetDim() > 3) r[3] = 100.0 * fCurve.Linearize(r[3] / 100.0);
    return r;
}
