// A profile's transforms per rendering intent: the intent code picks a LUT tag (or the
// matrix/TRC or gray model), absolute scaling or a rendering transform is added where
// the code asks for it, and the chain is either returned as it is (grid -3) or baked
// into a 16-bit link whose CIE side is always Lab.
#include "Kaleidon/Model/KvMergeClipTrafos.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvMath/KvCLUT.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvMath/KvVector.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
// Bit of the intent code that asks for out-of-gamut marking (PCS to DCS only).
constexpr int kMarkOOGFlag = 0x40;
// The intent code that stands for the rendering intent of the profile header.
constexpr int kHeaderIntent = 20;
// First header version whose perceptual PCS has the non-zero black.
constexpr unsigned int kFirstVersion4 = 0x04000000;

// Hands the one reference of a smart pointer to the caller.
template <class T> T* Release(KvSmartPtr<T>& p)
{
    T* t = p.Get();
    if (t != nullptr) t->NewRef();
    return t;
}

bool IsAToB(icTagSignature sig)
{
    return sig == 'A2B0' || sig == 'A2B1' || sig == 'A2B2';
}

// The tags whose PCS side carries the version 4 perceptual black.
bool IsPerceptualOrSaturation(icTagSignature sig)
{
    return sig == 'A2B0' || sig == 'A2B2' || sig == 'B2A0' || sig == 'B2A2';
}

double SquaredDistance(const KvVector& a, const KvVector& b)
{
    double d = 0.0;
    const int n = a.GetDim() < b.GetDim() ? a.GetDim() : b.GetDim();
    for (int i = 0; i < n; ++i)
        d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

// The intent code with the header's intent put in for code 20.
int ResolveIntent(const KvICCProfile& profile, int intent)
{
    return intent == kHeaderIntent ? static_cast<int>(profile.Header().renderingIntent) : intent;
}
} // namespace

// --- Tags --------------------------------------------------------------------------

int KvICCProfile::GetTagGridSize(icTagSignature sig) const
{
    KvICCTag* tag = GetTag(sig, true);
    if (auto* lut2 = dynamic_cast<KvICCLutTag*>(tag)) return lut2->GetGridSize();
    if (auto* lut4 = dynamic_cast<KvICC4LutTag*>(tag))
    {
        const KvCLUT clut = lut4->GetCLUT();
        int most = 0;
        for (int i = 0; i < clut.GetInDim(); ++i)
            if (clut.GetGridPoints(i) > most) most = clut.GetGridPoints(i);
        return most;
    }
    return 0;
}

icTagSignature KvICCProfile::GetDCS2PCSTag(int intent) const
{
    intent = ResolveIntent(*this, intent);
    icTagSignature sig = 'A2B1';
    if (intent == 0 || intent == 11)
        sig = 'A2B0';
    else if (intent == 2)
        sig = 'A2B2';
    return GetTag(sig, true) != nullptr ? sig : icTagSignature('A2B0');
}

icTagSignature KvICCProfile::GetPCS2DCSTag(int intent) const
{
    // Follows the A2B tags: the B2A tag of the intent whose A2B tag exists.
    switch (GetDCS2PCSTag(intent))
    {
    case 'A2B1':
        return 'B2A1';
    case 'A2B2':
        return 'B2A2';
    default:
        return 'B2A0';
    }
}

namespace
{
// One normalised channel turned end for end: light to ink and back.
KvTrafo* NewLightInkTurn()
{
    KvSmartPtr<KvVectorLinearization> turn(new KvVectorLinearization(), true);
    turn->SetDim(1);
    KvVector curve(2);
    curve[0] = 1.0;
    curve[1] = 0.0;
    turn->GetCurve(0).SetInterpolationCurve(curve);
    return Release(turn);
}
} // namespace

KvTrafoList* KvICCProfile::NewLutTrafo(icTagSignature sig) const
{
    const bool aToB = IsAToB(sig);
    const unsigned long in = aToB ? GetDCS() : GetPCS();
    const unsigned long out = aToB ? GetPCS() : GetDCS();

    // Device inputs of printers and ink spaces keep black linear between grid planes.
    int method = KvHyperSquareWeights::kNeugebauer;
    if (KvColorType::IsInkSpace(in) ||
        (KvColorType::IsDeviceSpace(in) && KvColorType::IsDeviceSpace(out)) ||
        (KvColorType::IsDeviceSpace(in) && GetDeviceClass() == 'prtr'))
        method = KvHyperSquareWeights::kTriangleLinearForBlack;
    else if (in == kXYZ)
        method = KvHyperSquareWeights::kTriangle;

    KvICCTag* tag = GetTag(sig, true);
    auto* lut2 = dynamic_cast<KvICCLutTag*>(tag);
    auto* lut4 = dynamic_cast<KvICC4LutTag*>(tag);
    if (lut2 == nullptr && lut4 == nullptr)
        throw KvError(32, "LUT tag missing", __FILE__, __LINE__);

    // An A2B or B2A tag's channel counts must be those of the spaces it connects; a
    // header whose space does not match the table would type values with the wrong
    // channel count. (Other LUT tags, such as 'gamt', have outputs of their own.)
    const bool deviceTable = aToB || sig == 'B2A0' || sig == 'B2A1' || sig == 'B2A2';
    const int tagIn = lut4 != nullptr ? lut4->GetInDim() : lut2->GetInDim();
    const int tagOut = lut4 != nullptr ? lut4->GetOutDim() : lut2->GetOutDim();
    const int inDim = KvColorType::GetDim(in);
    const int outDim = KvColorType::GetDim(out);
    if (deviceTable && ((inDim > 0 && inDim != tagIn) || (outDim > 0 && outDim != tagOut)))
        throw KvError(23, "LUT tag channels differ from the profile's spaces", __FILE__, __LINE__);

    const bool version4 = Header().version >= kFirstVersion4;
    const bool blackAdapters = version4 && IsPerceptualOrSaturation(sig);

    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    list->AddBack(new KvDefaultColorTrafo(in, in), true);
    if (blackAdapters && KvColorType::IsCIESpace(in))
    {
        list->AddBack(new KvZeroToICC4PerceptualBlackPointTrafo(), true);
        list->AddBack(new KvDefaultColorTrafo(0, in), true);
    }
    list->AddBack(new KvColor2NormTrafo(in), true);

    if (lut4 != nullptr)
    {
        KvSmartPtr<KvTrafoList> sub(new KvTrafoList(), true);
        lut4->AddTrafos(sub.Get(), method);
        if (in == kLab && out == kLab)
        {
            // Lab to Lab: the output always leaves through the version 4 adapter, so the
            // tag takes the version 4 encoding on its input as well. Judged by where the
            // white lands, a table that moves neutrals (a colour cast) could be read in
            // the other encoding and shift every colour the wrong way.
            list->AddBack(new KvAdaptICC4LabNorm(true), true);
        }
        else if (in == kLab)
        {
            // Whether the tag expects the version 4 Lab encoding: the one that brings
            // Lab white nearer the output type's white is taken.
            KvColor2NormTrafo labNorm(kLab);
            const KvVector white(3, kLab, 100.0, 0.0, 0.0);
            const KvVector w = labNorm.Transform(white);
            KvAdaptICC4LabNorm adapt(true);
            const KvVector a = adapt.Transform(w);
            KvDefaultColorTrafo toOut(kLab, out);
            KvColor2NormTrafo outNorm(out);
            const KvVector e = outNorm.Transform(toOut.Transform(white));
            const KvVector r1 = sub->Transform(w);
            const KvVector r2 = sub->Transform(a);
            if (SquaredDistance(e, r1) > SquaredDistance(e, r2))
                list->AddBack(new KvAdaptICC4LabNorm(true), true);
        }
        // A 'GRAY' table stores light (white at full) as 'mft2' does, and its values are
        // ink as those of 'mft2': the device side is turned as the 'mft2' curves turn it.
        if (in == kGray) list->AddBack(NewLightInkTurn(), true);
        list->AddList(sub.Get(), false);
        if (out == kGray) list->AddBack(NewLightInkTurn(), true);
        if (out == kLab) list->AddBack(new KvAdaptICC4LabNorm(false), true);
    }
    else
    {
        if (in == kXYZ) list->AddBack(lut2->GetLutMatrixTrafo(), true);
        const bool labToLab = in == kLab && out == kLab;
        list->AddBack(lut2->GetLutInputTrafo(labToLab ? 0 : in), true);
        list->AddBack(lut2->GetLutLutTrafo(method), true);
        list->AddBack(lut2->GetLutOutputTrafo(labToLab ? 0 : out), true);
    }

    list->AddBack(new KvNorm2ColorTrafo(out), true);
    if (blackAdapters && KvColorType::IsCIESpace(out))
    {
        list->AddBack(new KvICC4ToZeroPerceptualBlackPointTrafo(), true);
        list->AddBack(new KvDefaultColorTrafo(0, out), true);
    }
    return Release(list);
}

// --- Routes --------------------------------------------------------------------------

KvTrafo* KvICCProfile::NewDCS2PCSPercTrafo(int code) const
{
    if (GetTag('A2B0', true) != nullptr) return NewLutTrafo('A2B0');
    if (GetDCS() == kGray) return NewGrayPCSTrafo(true);
    if (GetDCS() == kRGB) return NewColorantsRGBToXYZ(code);
    throw KvError(32, "no device-to-PCS tag", __FILE__, __LINE__);
}

KvTrafo* KvICCProfile::NewPCS2DCSPercTrafo(int code) const
{
    if (GetTag('B2A0', true) != nullptr) return NewLutTrafo('B2A0');
    if (GetDCS() == kGray) return NewGrayPCSTrafo(false);
    if (GetDCS() == kRGB) return NewColorantsXYZToRGB(code);
    throw KvError(32, "no PCS-to-device tag", __FILE__, __LINE__);
}

KvTrafo* KvICCProfile::NewDCS2PCSRelTrafo(int code) const
{
    if (GetTag('A2B1', true) != nullptr) return NewLutTrafo('A2B1');
    return NewDCS2PCSPercTrafo(code);
}

KvTrafo* KvICCProfile::NewPCS2DCSRelTrafo(int code) const
{
    if (GetTag('B2A1', true) != nullptr) return NewLutTrafo('B2A1');
    return NewPCS2DCSPercTrafo(code);
}

KvTrafo* KvICCProfile::NewDCS2PCSSatTrafo(int code) const
{
    if (GetTag('A2B2', true) != nullptr) return NewLutTrafo('A2B2');
    return NewDCS2PCSPercTrafo(code);
}

KvTrafo* KvICCProfile::NewPCS2DCSSatTrafo(int code) const
{
    if (GetTag('B2A2', true) != nullptr) return NewLutTrafo('B2A2');
    return NewPCS2DCSPercTrafo(code);
}

KvTrafo* KvICCProfile::NewDCS2PCSAbsTrafo(int code) const
{
    KvSmartPtr<KvTrafo> t(NewDCS2PCSRelTrafo(code), true);
    // Abstract and device-link profiles have no media to scale to.
    if (!KvColorType::IsDeviceSpace(GetDCS()) || !KvColorType::IsCIESpace(GetPCS()))
        return Release(t);
    KvWhiteXYZTrafo* w = new KvWhiteXYZTrafo(D50XYZ(), D50XYZ(), KvWhiteXYZTrafo::kAdaptXYZScaling);
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    list->AddBack(t.Get(), false);
    list->AddBack(w, true);
    w->SetSrcWhite(D50XYZ());
    w->SetDstWhite(GetWhitePoint(true));
    list->AddBack(new KvDefaultColorTrafo(w->GetDstType(0), GetPCS()), true);
    return Release(list);
}

KvTrafo* KvICCProfile::NewPCS2DCSAbsTrafo(int code) const
{
    KvSmartPtr<KvTrafo> t(NewPCS2DCSRelTrafo(code), true);
    if (!KvColorType::IsDeviceSpace(GetDCS()) || !KvColorType::IsCIESpace(GetPCS()))
        return Release(t);
    KvWhiteXYZTrafo* w = new KvWhiteXYZTrafo(D50XYZ(), D50XYZ(), KvWhiteXYZTrafo::kAdaptXYZScaling);
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    list->AddBack(w, true);
    w->SetSrcWhite(GetWhitePoint(true));
    w->SetDstWhite(D50XYZ());
    list->AddBack(t.Get(), false);
    return Release(list);
}

KvTrafo* KvICCProfile::NewDCS2PCSOtherTrafo(int code) const
{
    if (!KvColorType::IsCIESpace(GetPCS())) return NewDCS2PCSPercTrafo(code);
    KvSmartPtr<KvXYZTrafoBase> r(KvXYZTrafoBase::New(code, KvXYZTrafoBase::kNeutralBlackOption),
                                 true);
    KvSmartPtr<KvTrafo> t;
    switch (code)
    {
    case 9:
        t.Set(NewDCS2PCSPercTrafo(code), true);
        r->Init(CalcSrcBlackPointBPC(0, nullptr, true), D50XYZ(), ZeroXYZ(), D50XYZ());
        break;
    case 10:
        t.Set(NewDCS2PCSRelTrafo(code), true);
        r->Init(CalcSrcBlackPointBPC(1, nullptr, true), D50XYZ(), ZeroXYZ(), D50XYZ());
        break;
    case 11:
        t.Set(NewDCS2PCSPercTrafo(code), true);
        r->Init(ZeroXYZ(), D50XYZ(), ZeroXYZ(), GetWhitePoint(true));
        break;
    case 12:
        t.Set(NewDCS2PCSRelTrafo(code), true);
        r->Init(ZeroXYZ(), D50XYZ(), ZeroXYZ(), GetWhitePoint(true));
        break;
    default:
        t.Set(NewDCS2PCSAbsTrafo(code), true);
        r->Init(CalcPCSBlackPoint(0, 3), GetWhitePoint(true), ZeroXYZ(), D50XYZ());
        break;
    }
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    list->AddBack(t.Get(), false);
    list->AddBack(r.Get(), false);
    list->AddBack(new KvDefaultColorTrafo(r->GetDstType(0), GetPCS()), true);
    return Release(list);
}

KvTrafo* KvICCProfile::NewPCS2DCSOtherTrafo(int code) const
{
    if (!KvColorType::IsCIESpace(GetPCS())) return NewPCS2DCSPercTrafo(code);
    KvSmartPtr<KvXYZTrafoBase> r(KvXYZTrafoBase::New(code, KvXYZTrafoBase::kNeutralBlackOption),
                                 true);
    KvSmartPtr<KvTrafo> t;
    switch (code)
    {
    case 9:
        t.Set(NewPCS2DCSPercTrafo(code), true);
        r->Init(ZeroXYZ(), D50XYZ(), CalcDstBlackPointBPC(0, nullptr, true), D50XYZ());
        break;
    case 10:
        t.Set(NewPCS2DCSRelTrafo(code), true);
        r->Init(ZeroXYZ(), D50XYZ(), CalcDstBlackPointBPC(1, nullptr, true), D50XYZ());
        break;
    case 11:
        t.Set(NewPCS2DCSPercTrafo(code), true);
        r->Init(ZeroXYZ(), GetWhitePoint(true), ZeroXYZ(), D50XYZ());
        break;
    case 12:
        t.Set(NewPCS2DCSRelTrafo(code), true);
        r->Init(ZeroXYZ(), GetWhitePoint(true), ZeroXYZ(), D50XYZ());
        break;
    default:
        t.Set(NewPCS2DCSAbsTrafo(code), true);
        r->Init(ZeroXYZ(), D50XYZ(), CalcPCSBlackPoint(0, 3), GetWhitePoint(true));
        break;
    }
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    list->AddBack(r.Get(), false);
    list->AddBack(t.Get(), false);
    return Release(list);
}

// --- Entry points ----------------------------------------------------------------------

namespace
{
// Caps the grid at the tag's own grid, reports it and bakes the chain unless the chain
// itself is asked for.
KvTrafo* FinishTrafo(const KvICCProfile& profile, KvSmartPtr<KvTrafo>& t, int intent, int grid,
                     int* usedGrid)
{
    if (grid == kGridKeep && usedGrid == nullptr) return Release(t);
    // Both directions measure the device-to-PCS tag of the intent.
    const int tagGrid = profile.GetTagGridSize(profile.GetDCS2PCSTag(intent));
    const int channels = KvColorType::GetDim(profile.GetDCS());
    if (tagGrid > 0 && KvLink::BestGridSize(tagGrid) < KvLink::GetGridSize(channels, grid))
        grid = tagGrid;
    if (usedGrid != nullptr) *usedGrid = grid == kGridKeep ? 0 : grid;
    if (grid == kGridKeep) return Release(t);

    // The link takes and gives Lab on its CIE side, whatever the profile's PCS.
    const unsigned long src = t->GetSrcType();
    const unsigned long dst = t->GetDstType(0);
    const int srcDim = t->GetSrcDim();
    const int dstDim = t->GetDstDim(srcDim);
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    if (KvColorType::IsCIESpace(src) && src != kLab && srcDim == 3)
        list->AddBack(new KvDefaultColorTrafo(kLab, src), true);
    list->AddBack(t.Get(), false);
    if (KvColorType::IsCIESpace(dst) && dst != kLab && dstDim == 3)
        list->AddBack(new KvDefaultColorTrafo(dst, kLab), true);
    KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo(), true);
    link->Build(list.Get(), grid, 0, nullptr);
    return Release(link);
}
} // namespace

KvTrafo* KvICCProfile::NewDCS2PCSTrafo(int intent, int grid, int* usedGrid) const
{
    const int i = ResolveIntent(*this, intent & ~kMarkOOGFlag);
    KvSmartPtr<KvTrafo> t;
    switch (i)
    {
    case 0:
        t.Set(NewDCS2PCSPercTrafo(0), true);
        break;
    case 1:
        t.Set(NewDCS2PCSRelTrafo(1), true);
        break;
    case 2:
        t.Set(NewDCS2PCSSatTrafo(2), true);
        break;
    case 3:
    case 19:
        t.Set(NewDCS2PCSAbsTrafo(i), true);
        break;
    default:
        t.Set(NewDCS2PCSOtherTrafo(i), true);
        break;
    }
    if (t.IsNull()) throw KvError(35, "no device-to-PCS transform", __FILE__, __LINE__);
    return FinishTrafo(*this, t, i, grid, usedGrid);
}

KvTrafo* KvICCProfile::NewPCS2DCSTrafo(int intent, int grid, int* usedGrid) const
{
    const int i = ResolveIntent(*this, intent & ~kMarkOOGFlag);
    KvSmartPtr<KvTrafo> t;
    switch (i)
    {
    case 0:
        t.Set(NewPCS2DCSPercTrafo(0), true);
        break;
    case 1:
        t.Set(NewPCS2DCSRelTrafo(1), true);
        break;
    case 2:
        t.Set(NewPCS2DCSSatTrafo(2), true);
        break;
    case 3:
    case 19:
        t.Set(NewPCS2DCSAbsTrafo(i), true);
        break;
    default:
        t.Set(NewPCS2DCSOtherTrafo(i), true);
        break;
    }
    if (t.IsNull()) throw KvError(35, "no PCS-to-device transform", __FILE__, __LINE__);
    if (intent & kMarkOOGFlag)
    {
        // The profile's own way back decides what lies outside the gamut.
        KvTrafo* back = NewDCS2PCSTrafo(i, kGridKeep, nullptr);
        KvTrafo* forward = t.Get();
        forward->NewRef();
        t.Set(new KvMarkOOGTrafo(forward, back, true), true);
    }
    return FinishTrafo(*this, t, i, grid, usedGrid);
}
