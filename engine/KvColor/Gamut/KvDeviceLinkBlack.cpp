// The device link's linearizations and black points, and the clip transform of its
// inverse.
#include <algorithm>

#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/Gamut/KvGamutMapping.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/Separation/KvAutoSeparation.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvGrayBalance.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvCore/KvError.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{
// The tone curves of one side from its linearization patches through its model; three
// channels are grey-balanced in CIE terms. A colour space side (Lab, XYZ) has no inks to
// balance or linearize: its curves stay the identity (a Lab side's a and b patches are all
// neutral, and the grey balance refused every link from Lab).
void CalcSideCurves(const KvMatrix& device, const KvMatrix& measured, KvColorLinearization* lin)
{
    if (KvColorType::GetColorSpaceClass(device.GetType()) == kCIE) return;
    if (device.Height() == 3)
    {
        KvCIEGrayBalance(device, measured, 0).CalcCurves(lin);
        return;
    }
    KvCalcColorLinearization(device, measured).CalcCurves(lin);
}

} // namespace

// --- linearizations --------------------------------------------------------------------------

void KvDeviceLinkTrafo::CalcLinearizations(KvTrafo* sourceToPCS, KvTrafo* destinationToPCS)
{
    // Both models are sampled below, so neither side can be left out: a null one is error 3 before
    // any curve is made.
    if (sourceToPCS == nullptr || destinationToPCS == nullptr)
        throw KvError(3, nullptr, __FILE__, __LINE__);
    const unsigned long t = sourceToPCS->GetSrcType();
    const unsigned long u = destinationToPCS->GetSrcType();
    // These whites and blacks are device values of each side's own type. They serve the grey axis
    // branch below, which runs from white to black; the four-ink branch reads the curves alone.
    const KvVector srcWhite = GetWhite(t), srcBlack = GetBlack(t, 2);
    const KvVector dstWhite = GetWhite(u), dstBlack = GetBlack(u, 2);

    KvSmartPtr<KvColorLinearization> srcLin(new KvColorLinearization(t), true);
    KvSmartPtr<KvColorLinearization> dstLin(new KvColorLinearization(u), true);

    // No print is needed here: the linearization patches of the type go through the model, and its
    // answers stand for the measurements. The destination side does the same with its own patches
    // and model.
    const KvMatrix srcDevice = KvCalcLinearizationPatches(t, 0);
    const KvMatrix srcMeasured = sourceToPCS->TransformMatrix(srcDevice, nullptr);
    CalcSideCurves(srcDevice, srcMeasured, srcLin.Get());

    const KvMatrix dstDevice = KvCalcLinearizationPatches(u, 0);
    const KvMatrix dstMeasured = destinationToPCS->TransformMatrix(dstDevice, nullptr);
    const bool relative =
        KvIsRelativeWhiteRendering(GetRendering1()) && KvIsRelativeBlackRendering(GetRendering1());
    // Each side gets curves of its own when the first rendering is relative at white and black,
    // when the types differ, or for RGB. What is left is two equal non-RGB types under a rendering
    // that is not relative at both ends; there the destination has to follow the source.
    if (relative || t != u || t == kRGB)
        CalcSideCurves(dstDevice, dstMeasured, dstLin.Get());
    else
    {
        // The destination matched to the source's tone response.
        KvSmartPtr<KvColorLinearization> match(new KvColorLinearization(t), true);
        // The destination's patches are compared with the source's, so the curves in match hold
        // the tone difference between the two sides.
        KvCalcRefColorLinearization(dstDevice, dstMeasured, srcDevice, srcMeasured)
            .CalcCurves(match.Get());
        dstLin.Set(new KvColorLinearization(t), true);
        // The source's curves go in first and the match second, so the two sides differ by the
        // match alone.
        dstLin->ApplyLinearization(srcLin.Get());
        dstLin->ApplyLinearization(match.Get());
    }

    // Three-channel sides are averaged over channels 0 to 2, before the smoothing; sides with
    // another channel count keep a separate curve per channel.
    for (KvColorLinearization* lin : {srcLin.Get(), dstLin.Get()})
        if (lin->GetDim() == 3) KvCalcColorLinearization::AverageChannels(lin, 0, 2);
    // Smoothing comes before the black curve is derived, because the four-ink branch below reads
    // channel 3 of both sides.
    KvCalcColorLinearization::Smooth(srcLin.Get(), 0.5);
    KvCalcColorLinearization::Smooth(dstLin.Get(), 0.5);

    KvSmartPtr<KvCurveLinearization> curve(new KvCurveLinearization(), true);
    if (srcLin->GetDim() >= 4 && dstLin->GetDim() >= 4)
    {
        // Eleven support points 0, 0.1, ... 1 of the black channel: the source's curve is undone,
        // then the destination's is applied. At i = 3, x is 0.3 and y is the destination's value
        // for the ink the source reaches at 0.3; with equal curves y equals x and the black curve
        // is the identity.
        KvVector x(11), y(11);
        for (int i = 0; i <= 10; ++i)
        {
            x[i] = i / 10.0;
            y[i] = dstLin->GetCurve(3).Linearize(srcLin->GetCurve(3).DeLinearize(x[i]));
        }
        curve->CalcSmoothCurve(x, y, 0, 256);
    }
    else
    {
        // The source grey axis through the gamut compression, in lightness, onto the
        // destination grey axis.
        const int r = relative ? GetRendering1() : 28;
        // The compression runs with the link's first rendering only if that is relative at white
        // and black; otherwise rendering 28 is used, whatever the link is set to.
        KvSmartPtr<KvCompressionTrafo> compression(new KvCompressionTrafo(), true);
        compression->InitTrafo(sourceToPCS, destinationToPCS, r, srcBlack, dstBlack);
        KvTrafoList srcPath(sourceToPCS, compression.Get(), nullptr, nullptr, nullptr, nullptr, false);
        srcPath.AddBack(new KvDefaultColorTrafo(0, kLab), true);
        curve->CalcSmoothCurve(&srcPath, srcWhite, srcBlack, 0, 256);
        KvTrafoList dstPath(destinationToPCS, nullptr, nullptr, nullptr, nullptr, nullptr, false);
        dstPath.AddBack(new KvDefaultColorTrafo(0, kLab), true);
        // This curve describes the destination's grey axis in lightness. Inverted and applied
        // after the source's curve, it leads from lightness back to the destination, so the result
        // maps a source grey position to a destination one.
        KvCurveLinearization second;
        second.CalcSmoothCurve(&dstPath, dstWhite, dstBlack, 0, 256);
        second.Invert();
        curve->ApplyLinearization(second, 0);
    }

    // The members are set once all three curves are complete, so an error further up leaves the
    // earlier ones in place.
    fSrcLinearization = srcLin;
    fDstLinearization = dstLin;
    fBlackCurve = curve;
    if (t == u && KvColorType::IsInkSpace(t))
    {
        // The same order as for the black curve, here for all channels: undo the source's curve,
        // then apply the destination's. It needs equal ink types, since the channels are paired by
        // index.
        KvSmartPtr<KvColorLinearization> transfer(new KvColorLinearization(srcLin->GetSrcType()),
                                                  true);
        transfer->ApplyLinearization(srcLin.Get());
        transfer->Invert();
        transfer->ApplyLinearization(dstLin.Get());
        fToneValueTransfer = transfer;
    }
}

// --- black points -----------------------------------------------------------------------------

KvVector KvDeviceLinkTrafo::TrafoToBlackPoint(KvTrafo* trafo, const KvVector& black)
{
    // A build without a destination model passes null and gets an empty black.
    if (trafo == nullptr) return KvVector();
    const unsigned long type = trafo->GetSrcType();
    KvVector result;
    // A black already in the model's type is taken as it is. One given in a colour space is
    // converted, except for RGB models; whatever remains gets the standard black of the type.
    if (black.GetType() == type && black.GetDim() > 0)
        result = black;
    else if (type != kRGB && KvColorType::IsColorSpace(black.GetType()))
        result = KvColorConversion(type, black);
    else
        result = GetBlack(type, 1);
    // In the other link modes the CMY part of a black of four or more inks is balanced on the
    // model; the three modes named here keep the black as it was given.
    const int mode = GetLinkMode();
    if (result.GetDim() >= 4 && mode != kProfileLinkPCS && mode != kProfileLinkDstTables &&
        mode != kProfileLinkSeparation)
        result = KvAutoSeparation(trafo, false, -100.0).BalanceCMY(result, KvVector());
    return result;
}

// --- clip transform ----------------------------------------------------------------------------

KvDLClipColorTrafo::KvDLClipColorTrafo() = default;

KvDLClipColorTrafo::~KvDLClipColorTrafo() = default;

void KvDLClipColorTrafo::SetInkLimit(KvInkLimitTrafo* inkLimit) { fInkLimit.Set(inkLimit, false); }

void KvDLClipColorTrafo::SetBlackCurve(KvCurveLinearization* curve)
{
    fBlackCurve.Set(curve, false);
}

void KvDLClipColorTrafo::SetException(KvColorException* exception)
{
    fException.Set(exception, false);
}

// Runs once per source colour, ahead of the search, and leaves in fSource what Transform needs for
// the candidates of that search. Transform without a fresh call here would use the limits of the
// colour before.
void KvDLClipColorTrafo::SetRefVector(const KvVector& source)
{
    KvRefTrafo::SetRefVector(source);
    Source& s = fSource.Get();
    s.dim = source.GetDim();
    if (fException.Get() != nullptr) fException->SetRefVector(source);
    s.blackMaximum = 100.0;
    if (source.GetDim() >= 4)
    {
        // The source's black counts fully (0.75 + 0.25) and each other ink by a quarter. For 40,
        // 30, 30, 60 this is 0.75 * 60 + 0.25 * 160 = 85 percent. The black curve works on 0 to 1,
        // hence the scaling around it.
        s.blackMaximum = std::min(100.0, 0.75 * source[3] + 0.25 * source.Sum());
        if (fBlackCurve.Get() != nullptr)
            s.blackMaximum = 100.0 * fBlackCurve->Linearize(s.blackMaximum * 0.01);
    }
    if (s.blackMaximum < 100.0 && fInkLimit.Get() != nullptr)
    {
        // The cap is raised to the black ink of the ink limit's own black if that is higher: a cap
        // of 85 with a black holding 95 becomes 95, so the darkest black stays reachable.
        const KvVector black = fInkLimit->GetBlack();
        if (black.GetDim() >= 4) s.blackMaximum = std::max(s.blackMaximum, black[3]);
    }
}

KvVector KvDLClipColorTrafo::Transform(const KvVector& x)
{
    // The order matters: exceptions first, then the black limit, then the ink limit, so that
    // whatever the first two add still goes through the total ink.
    KvVector r = x;
    if (fException.Get() != nullptr) r = fException->Transform(r);
    // With a limit of 80, the colour 10, 20, 30, 95 has an excess of 15 and becomes 25, 35, 45,
    // 80. A limit of 100 or more switches the step off, and a negative one counts as 0.
    if (r.GetDim() >= 4 && r[3] > fBlackLimit && fBlackLimit < 100.0)
    {
        // The black the search asks for beyond the limit is grey made of the other inks.
        const double excess = r[3] - std::max(fBlackLimit, 0.0);
        for (int i = 0; i < 3; ++i)
            r[i] = std::min(r[i] + excess, 100.0);
        r[3] -= excess;
    }
    if (fInkLimit.Get() != nullptr)
    {
        const Source& s = fSource.Get();
        // Unlike the limit above, this cap cuts black without giving it to the other inks. It
        // needs a source of four or more channels, as only such a source sets a cap, and it is
        // applied only together with an ink limit.
        if (r.GetDim() >= 4 && s.dim >= 4) r[3] = std::min(r[3], s.blackMaximum);
        r = fInkLimit->Transform(r);
    }
    return r;
}

bool KvDLClipColorTrafo::IsThreadSafe() const
{
    // A derived class may hold state of its own, so the answer is given for exactly this class and
    // then depends on the exception and the ink limit it calls.
    return IsExactly<KvDLClipColorTrafo>() &&
           (fException.Get() == nullptr || fException->IsThreadSafe()) &&
           (fInkLimit.Get() == nullptr || fInkLimit->IsThreadSafe());
}
