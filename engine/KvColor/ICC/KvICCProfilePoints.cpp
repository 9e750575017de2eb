// What a profile answers about its own white and black, the colorants and tone curves
// of matrix/TRC profiles, and the RGB and gray models built from them.
#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileRole.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvCore/KvError.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
// Samples of a parametric TRC; fine enough that the inverse curve stays smooth.
constexpr int kParametricSamples = 32768;

// The XYZ tag of the signature, or null when the profile has none of an accepted type.
KvICCXYZTag* XYZTag(const KvICCProfile& profile, icTagSignature sig)
{
    return dynamic_cast<KvICCXYZTag*>(profile.GetTag(sig, true));
}

// A tag's XYZ (ICC scale, Y of the white 1) on the engine scale.
KvVector Scaled(KvICCXYZTag& tag)
{
    KvVector v = tag.GetColor();
    v *= 100.0;
    return v;
}

} // namespace

void KvICCProfile::GetColorants(KvVector& red, KvVector& green, KvVector& blue) const
{
    KvICCXYZTag* r = XYZTag(*this, 'rXYZ');
    KvICCXYZTag* g = XYZTag(*this, 'gXYZ');
    KvICCXYZTag* b = XYZTag(*this, 'bXYZ');
    if (r == nullptr || g == nullptr || b == nullptr)
        throw KvError(32, "colorant tag missing", __FILE__, __LINE__);
    // Read all three before any output changes.
    KvVector vr = Scaled(*r), vg = Scaled(*g), vb = Scaled(*b);
    red = vr;
    green = vg;
    blue = vb;
}

KvVector KvICCProfile::GetBlackPoint(bool compute) const
{
    if (KvICCXYZTag* tag = XYZTag(*this, 'bkpt')) return Scaled(*tag);
    if (compute) return CalcPCSBlackPoint(0, 3);
    return ZeroXYZ();
}

KvVector KvICCProfile::GetWhitePoint(bool displayD50) const
{
    if (displayD50 && GetDeviceClass() == 'mntr') return D50XYZ();
    KvICCXYZTag* tag = XYZTag(*this, 'wtpt');
    // A tag without data has no white to give.
    unsigned long size = 0;
    if (tag == nullptr || tag->GetData(size, tag->GetDataOrder()) == nullptr) return D50XYZ();
    return Scaled(*tag);
}

KvVector KvICCProfile::GetAbsWhitePoint() const
{
    KvICCXYZTag* lumi = XYZTag(*this, 'lumi');
    if (lumi == nullptr) return GetWhitePoint(false);
    KvVector l = lumi->GetColor();
    if (l[0] > 0.0 && l[2] > 0.0) return l;
    // Only the luminance is given: the media white carries the chromaticity.
    KvVector w = GetWhitePoint(false);
    if (!(w[1] > 0.0)) throw KvError(31, "media white without luminance", __FILE__, __LINE__);
    w *= l[1] / w[1];
    return w;
}

void KvICCProfile::InitCurveLinearizationFromTag(KvCurveLinearization& curve,
                                                 unsigned long sig) const
{
    KvICCTag* tag = GetTag(static_cast<icTagSignature>(sig), true);
    // A curve that gives no tone curve (gamma 0, an unknown function type) is refused
    // here, naming the tag, instead of failing at the first colour or making every
    // value one.
    if (tag != nullptr) KvRefuseUnusableTag(*tag, nullptr);
    if (auto* curv = dynamic_cast<KvICCCurveTag*>(tag))
    {
        KvVector samples;
        curv->GetCurve(samples, 0.0, 1.0);
        curve.SetInterpolationCurve(samples);
        return;
    }
    if (auto* para = dynamic_cast<KvICCParametricCurveTag*>(tag))
    {
        int type = 0;
        KvVector params;
        para->GetParams(type, params);
        curve.CalcParametricCurve(type, params, kParametricSamples);
        return;
    }
    throw KvError(32, "tone curve tag missing", __FILE__, __LINE__);
}

void KvICCProfile::InitRGBTRCTrafo(KvColorLinearization& lin) const
{
    lin.SetDim(3);
    InitCurveLinearizationFromTag(lin.GetCurve(0), 'rTRC');
    InitCurveLinearizationFromTag(lin.GetCurve(1), 'gTRC');
    InitCurveLinearizationFromTag(lin.GetCurve(2), 'bTRC');
}

void KvICCProfile::InitGrayTRCTrafo(KvColorLinearization& lin) const
{
    lin.SetDim(1);
    InitCurveLinearizationFromTag(lin.GetCurve(0), 'kTRC');
}

void KvICCProfile::InitColorantsTrafo(KvRGBXYZMatrixTrafo& model, int intent) const
{
    KvVector r, g, b;
    GetColorants(r, g, b);
    // Colorants that make no invertible matrix would give no number at every colour.
    KvRefuseUnusableColorants(r, g, b, nullptr);
    model.SetColorants(r, g, b);
    if (intent >= 17 && intent <= 19) model.SetBlack(GetBlackPoint(false));
    model.SetRGBClipping(true);
    model.SetXYZClipping(true);
}

KvColorLinearization* KvICCProfile::NewGrayTRCTrafo() const
{
    KvSmartPtr<KvColorLinearization> lin(new KvColorLinearization(), true);
    InitGrayTRCTrafo(*lin);
    lin->NewRef();
    return lin.Get();
}

KvGrayTRCTrafo* KvICCProfile::NewGrayPCSTrafo(bool toPCS) const
{
    KvSmartPtr<KvGrayTRCTrafo> t(new KvGrayTRCTrafo(), true);
    InitGrayTRCTrafo(*t->GetLin());
    t->SetSrcType(toPCS ? kGray : GetPCS());
    t->SetDstType(toPCS ? GetPCS() : kGray);
    t->NewRef();
    return t.Get();
}

KvTrafoList* KvICCProfile::NewColorantsRGBToXYZ(int intent) const
{
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    list->AddBack(new KvDefaultColorTrafo(kRGB, kRGB), true);
    KvColorLinearization* trc = new KvColorLinearization(kRGB);
    list->AddBack(trc, true);
    InitRGBTRCTrafo(*trc);
    trc->SetProperty(KvTrafo::kPropChannelWise, 0);
    KvRGBXYZMatrixTrafo* model = new KvRGBXYZMatrixTrafo(0, 0);
    list->AddBack(model, true);
    InitColorantsTrafo(*model, intent);
    list->AddBack(new KvDefaultColorTrafo(0, kXYZ), true);
    list->NewRef();
    return list.Get();
}

KvTrafoList* KvICCProfile::NewColorantsXYZToRGB(int intent) const
{
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    list->AddBack(new KvDefaultColorTrafo(kXYZ, kXYZ), true);
    KvRGBXYZMatrixTrafo* model = new KvRGBXYZMatrixTrafo(0, 0);
    list->AddBack(model, true);
    InitColorantsTrafo(*model, intent);
    KvColorLinearization* trc = new KvColorLinearization(kRGB);
    list->AddBack(trc, true);
    InitRGBTRCTrafo(*trc);
    trc->Invert();
    trc->SetProperty(KvTrafo::kPropChannelWise, 0);
    list->AddBack(new KvDefaultColorTrafo(0, kRGB), true);
    list->NewRef();
    return list.Get();
}
