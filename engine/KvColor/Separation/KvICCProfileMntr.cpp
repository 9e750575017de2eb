/*
 * Turns a fitted RGB display model into the tags of an ICC monitor profile. The model's primaries,
 * black and white are read as XYZ, adapted to D50 and stored as colorants, and the same adaptation
 * goes into the lookup tables, so one adaptation value has to be used throughout a profile. A2B1
 * and B2A1 keep the display's black, while A2B0 and B2A0 are built from matrix colorants without a
 * black offset and shift the perceptual black point from version 4 on. The header version must be
 * set before tags are added, because it is compared while they are built. B2A1 must be stored
 * before B2A0, which reuses its grid and output table.
 */
#include "KvColor/Separation/KvICCProfileMntr.h"

#include <cmath>

#include "Kaleidon/Model/KvLinearizeGridPoints.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvColor/Separation/KvMonitorCalibration.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{

// The major version sits in the top byte, so a plain comparison covers each 4.x value: 0x04200000
// passes, 0x02400000 does not. It switches the form of the 'lumi' tag and the black point steps of
// A2B0 and B2A0.
const unsigned long kVersion4Threshold = 0x04000000;

KvVector XYZOf(const KvColorTrafo& model, const KvVector& rgb)
{
    return model.Convert('XYZ ', rgb);
}

// The adaptation from white to D50 with the type.
KvWhiteXYZTrafo* NewAdaptation(const KvVector& white, int adaptation)
{
    // The caller owns the result; the uses here put it straight into a KvSmartPtr with true. The
    // D50 to D50 setup is only a starting state that Init replaces with the real white.
    KvWhiteXYZTrafo* t = new KvWhiteXYZTrafo(D50XYZ(), D50XYZ(), 0);
    t->Init(KvColorConversion('XYZ ', white), D50XYZ(), adaptation);
    return t;
}

// A copy of the model's tone curve, or three gamma-2.0 curves.
KvColorLinearization* NewToneCurves(const KvMonitorTrafo& model)
{
    KvColorLinearization* lin = new KvColorLinearization('RGB ');
    if (const KvColorLinearization* tone = model.GetCurveTrafo())
    {
        // The callers rescale, resample or invert what they get, so they need curves of their own;
        // doing that on the model's curves would change the model for the next table.
        lin->SetDim(tone->GetDim());
        for (int i = 0; i < tone->GetDim(); ++i)
            lin->GetCurve(i) = tone->GetCurve(i);
    }
    else
    {
        // Only the A2B tables reach this case, as the B2A ones ask for a tone curve first. There
        // the curves fill the input table and their inverse opens the grid chain, so the gamma
        // cancels out and only decides where the grid nodes lie.
        lin->SetDim(3);
        lin->SetCurves(2.0);
    }
    return lin;
}

KvMatrix Columns(const KvVector& r, const KvVector& g, const KvVector& b)
{
    KvMatrix m(3, 3, 'XYZ ');
    m.SetColVector(0, r);
    m.SetColVector(1, g);
    m.SetColVector(2, b);
    return m;
}

} // namespace

KvICCProfileMntr::KvICCProfileMntr()
{
    Header().deviceClass = 'mntr';
    Header().colorSpace = 'RGB ';
    Header().pcs = 'XYZ ';
}

KvICCProfileMntr::~KvICCProfileMntr() = default;

void KvICCProfileMntr::SetLumiTag(const KvVector& white)
{
    KvVector xyz = KvColorConversion('XYZ ', white);
    // Luminance alone is kept here; Y stays absolute, so a white of Y 250 is stored as 250.
    if (Header().version >= kVersion4Threshold) xyz[0] = xyz[2] = 0;
    KvICCXYZTag* tag = new KvICCXYZTag('lumi');
    tag->SetColor(xyz);
    AddTag(tag, true);
}

void KvICCProfileMntr::SetWhite(const KvVector& white, bool scaleTo100)
{
    KvVector xyz = KvColorConversion('XYZ ', white);
    // A white of Y 250 is multiplied by 0.4 and keeps its chromaticity. The test for 0 avoids a
    // division by zero and leaves such a white as it is.
    if (scaleTo100 && xyz[1] != 0) xyz *= 100 / xyz[1];
    AddColorantTag('wtpt', xyz);
}

void KvICCProfileMntr::SetBlack(const KvVector& black)
{
    AddColorantTag('bkpt', black);
}

void CalcD50Colorants(KvVector& red, KvVector& green, KvVector& blue, KvVector& black,
                      const KvVector& white, int adaptation)
{
    KvSmartPtr<KvWhiteXYZTrafo> adapt(NewAdaptation(white, adaptation), true);
    red = adapt->Transform(red);
    green = adapt->Transform(green);
    blue = adapt->Transform(blue);
    black = adapt->Transform(black);
    // Scaling follows the adaptation because its target is D50. Full red, green and blue together
    // then give exactly the D50 white, which the inverted colorant matrix takes back to equal full
    // RGB.
    Scale2White(red, green, blue, D50XYZ());
}

void KvICCProfileMntr::SetColors(const KvColorTrafo& model, int adaptation, bool d50White)
{
    KvVector r = XYZOf(model, RedRGB()), g = XYZOf(model, GreenRGB()),
             b = XYZOf(model, BlueRGB()), k = XYZOf(model, BlackRGB());
    const KvVector w = XYZOf(model, WhiteRGB());
    // The luminance tag needs the white as the model predicts it, before any scaling or
    // adaptation.
    SetLumiTag(w);
    CalcD50Colorants(r, g, b, k, w, adaptation);
    AddColorantTag('rXYZ', r);
    AddColorantTag('gXYZ', g);
    AddColorantTag('bXYZ', b);
    AddColorantTag('bkpt', k);
    SetWhite(d50White ? D50XYZ() : w, true);
    AddChromaticAdaptationTag(w, adaptation);
}

void KvICCProfileMntr::AddChromaticAdaptationTag(const KvVector& white, int adaptation)
{
    KvMatrix m(3, 3);
    // Type 0 writes the identity. For the other types the white is first brought to Y 100, so the
    // matrix describes a change of chromaticity and not the display's brightness.
    if (adaptation == 0)
    {
        for (int i = 0; i < 3; ++i)
            m(i, i) = 1;
    }
    else
    {
        KvVector w = KvColorConversion('XYZ ', white);
        if (w[1] != 0) w *= 100 / w[1];
        KvSmartPtr<KvWhiteXYZTrafo> adapt(NewAdaptation(w, adaptation), true);
        m = adapt->GetXYZMatrix();
    }
    KvChromaticAdaptationTag* tag = new KvChromaticAdaptationTag('chad');
    tag->SetMatrix(m);
    AddTag(tag, true);
}

void KvICCProfileMntr::FillLUTTags(KvMonitorTrafo& model, int grid, int adaptation)
{
    FillA2B1Tag(model, grid, adaptation);
    FillB2A1Tag(model, grid, adaptation);
    FillA2B0Tag(model, grid, adaptation);
    B2A1ToB2A0Tag(model, adaptation);
}

void KvICCProfileMntr::FillA2B1Tag(KvMonitorTrafo& model, int grid, int adaptation)
{
    KvSmartPtr<KvWhiteXYZTrafo> adapt(NewAdaptation(XYZOf(model, WhiteRGB()), adaptation), true);
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B1'), true);
    tag->NewLut16Data(3, 3, 256, 256, grid);
    tag->InitLut('RGB ', 'XYZ ');
    KvSmartPtr<KvColorLinearization> curves(NewToneCurves(model), true);
    // This has to come before both uses of the curves: the input table and the inverse in the grid
    // chain must stem from the same scaled curves, or they would no longer cancel.
    KvLinearizeGridPoints(grid, 'RGB ', 'XYZ ').ScaleLinearization2Grid(*curves);
    KvSmartPtr<KvTrafoList> in(new KvTrafoList(), true);
    in->AddBack(curves.Get(), false);
    KvColor2NormTrafoList(in.Get());
    tag->FillInLut(in.Get(), 'RGB ', 'XYZ ');
    // Inverting is done only after the input table is filled, since the list above refers to this
    // same object. A grid node holds an already curved value; the inverse recovers the device RGB,
    // which then runs through the model and the adaptation.
    curves->Invert();
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(new KvDefaultColorTrafo('RGB ', 'RGB '), true);
    chain->AddBack(curves.Get(), false);
    chain->AddBack(&model, false);
    chain->AddBack(adapt.Get(), false);
    chain->AddBack(new KvDefaultColorTrafo(0, 'XYZ '), true);
    KvColor2NormTrafoList(chain.Get());
    tag->FillLutLut(chain.Get(), nullptr);
    AddTag(tag.Get(), false);
}

void KvICCProfileMntr::FillB2A1Tag(KvMonitorTrafo& model, int grid, int adaptation)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'B2A1'), true);
    // The input table is indexed by linear light, where an inverse tone curve is steep near black.
    // With gamma 2.0 the first step of 256 entries already lands at about 0.063 of the device
    // range, that of 4096 entries at about 0.016.
    tag->NewLut16Data(3, 3, 4096, 256, grid);
    tag->InitLut('XYZ ', 'RGB ');
    KvSmartPtr<KvWhiteXYZTrafo> adapt(NewAdaptation(XYZOf(model, WhiteRGB()), adaptation), true);
    KvVector r = adapt->Transform(XYZOf(model, RedRGB()));
    KvVector g = adapt->Transform(XYZOf(model, GreenRGB()));
    KvVector b = adapt->Transform(XYZOf(model, BlueRGB()));
    const KvVector k = adapt->Transform(XYZOf(model, BlackRGB()));
    KvVector white = D50XYZ();
    // Black is taken off the primaries and the white alike, so the columns describe the light each
    // channel adds to black, and they are scaled to sum to D50 minus black.
    for (int i = 0; i < 3; ++i)
    {
        r[i] -= k[i];
        g[i] -= k[i];
        b[i] -= k[i];
        white[i] -= k[i];
    }
    Scale2White(r, g, b, white);
    // kk is black expressed as amounts of the three colorants. Enlarging each colorant by 1 + kk
    // adds exactly k to their sum, which brings it from D50 minus black back to the full D50.
    const KvVector kk = Columns(r, g, b).Inv() * k;
    r *= 1 + kk[0];
    g *= 1 + kk[1];
    b *= 1 + kk[2];
    KvMatrix m = Columns(r, g, b);
    // The division by 200 puts the colorants on the table's normalized XYZ scale, where Y 100 is
    // 0.5. The inverse therefore takes the encoded D50 white to (1, 1, 1).
    m *= 1.0 / 200;
    tag->FillMatrix(m.Inv());
    if (model.GetCurveTrafo() != nullptr)
    {
        KvSmartPtr<KvColorLinearization> curves(NewToneCurves(model), true);
        if (std::fabs(kk[0]) + std::fabs(kk[1]) + std::fabs(kk[2]) > 0)
            for (int c = 0; c < 3 && c < curves->GetDim(); ++c)
            {
                KvCurveLinearization& curve = curves->GetCurve(c);
                curve.ReSample(4096);
                KvVector s = curve.GetInterpolationCurve();
                for (int i = 0; i < s.GetDim(); ++i)
                    s[i] = (s[i] + kk[c]) / (kk[c] + 1);
                curve.SetInterpolationCurve(s);
            }
        curves->Invert();
        KvSmartPtr<KvTrafoList> in(new KvTrafoList(), true);
        in->AddBack(curves.Get(), false);
        KvColor2NormTrafoList(in.Get());
        tag->FillInLut(in.Get(), 'XYZ ', 'RGB ');
    }
    if (model.GetLinRGB2RGBTrafo() != nullptr)
    {
        KvSmartPtr<KvTrafoList> clut(new KvTrafoList(), true);
        clut->AddBack(model.GetLinRGB2RGBTrafo(), false);
        KvColor2NormTrafoList(clut.Get());
        tag->FillLutLut(clut.Get(), nullptr);
    }
    if (model.GetCalibrationTrafo() != nullptr)
    {
        KvSmartPtr<KvTrafoList> out(new KvTrafoList(), true);
        out->AddBack(model.GetCalibrationTrafo(), false);
        KvColor2NormTrafoList(out.Get());
        tag->FillOutLut(out.Get(), 'XYZ ', 'RGB ');
    }
    AddTag(tag.Get(), false);
}

void KvICCProfileMntr::FillA2B0Tag(KvMonitorTrafo& model, int grid, int adaptation)
{
    KvSmartPtr<KvRGBXYZMatrixTrafo> d50(new KvRGBXYZMatrixTrafo(0, 0), true);
    if (KvRGBXYZMatrixTrafo* mm = model.GetMatrixTrafo())
    {
        KvVector r = mm->Transform(RedRGB()), g = mm->Transform(GreenRGB()),
                 b = mm->Transform(BlueRGB()), k = mm->Transform(BlackRGB());
        const KvVector w = mm->Transform(WhiteRGB());
        // The black is passed because the function adapts four colours; the matrix below uses only
        // the three colorants.
        CalcD50Colorants(r, g, b, k, w, adaptation);
        d50->SetColorants(r, g, b);
    }
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(3, 3, 256, 256, grid);
    tag->InitLut('RGB ', 'XYZ ');
    KvSmartPtr<KvColorLinearization> curves(NewToneCurves(model), true);
    KvLinearizeGridPoints(grid, 'RGB ', 'XYZ ').ScaleLinearization2Grid(*curves);
    KvSmartPtr<KvTrafoList> in(new KvTrafoList(), true);
    in->AddBack(curves.Get(), false);
    KvColor2NormTrafoList(in.Get());
    tag->FillInLut(in.Get(), 'RGB ', 'XYZ ');
    curves->Invert();
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(curves.Get(), false);
    if (model.GetCalibrationTrafo() != nullptr) chain->AddBack(model.GetCalibrationTrafo(), false);
    if (model.GetRGB2LinRGBTrafo() != nullptr) chain->AddBack(model.GetRGB2LinRGBTrafo(), false);
    if (model.GetCurveTrafo() != nullptr) chain->AddBack(model.GetCurveTrafo(), false);
    chain->AddBack(d50.Get(), false);
    chain->AddBack(new KvDefaultColorTrafo(0, 'XYZ '), true);
    KvColor2NormTrafoList(chain.Get());
    tag->FillLutLut(chain.Get(), nullptr);
    // The grid yields XYZ with black at zero, so the output table decodes the values, moves zero
    // to the version 4 perceptual black point and encodes them again.
    if (Header().version >= kVersion4Threshold)
    {
        KvSmartPtr<KvTrafoList> out(new KvTrafoList(), true);
        out->AddBack(new KvNorm2ColorTrafo('XYZ '), true);
        out->AddBack(new KvZeroToICC4PerceptualBlackPointTrafo(), true);
        out->AddBack(new KvColor2NormTrafo('XYZ '), true);
        tag->FillOutLut(out.Get(), 'RGB ', 'XYZ ');
    }
    AddTag(tag.Get(), false);
}

void KvICCProfileMntr::B2A1ToB2A0Tag(KvMonitorTrafo& model, int adaptation)
{
    KvICCLutTag* b2a1 = dynamic_cast<KvICCLutTag*>(GetTag('B2A1', false));
    if (b2a1 == nullptr) throw KvError(32, "no B2A1 table to copy", "KvICCProfileMntr", 496);
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'B2A0'), true);
    tag->NewLut16Data(3, 3, 4096, 256, b2a1->GetGridSize());
    tag->InitLut('XYZ ', 'RGB ');
    // Without a matrix model m stays the identity and the tag's matrix is not filled, so the steps
    // below that use m and its inverse still work.
    KvMatrix m(3, 3);
    for (int i = 0; i < 3; ++i)
        m(i, i) = 1;
    if (KvRGBXYZMatrixTrafo* mm = model.GetMatrixTrafo())
    {
        KvVector r = mm->Transform(RedRGB()), g = mm->Transform(GreenRGB()),
                 b = mm->Transform(BlueRGB()), k = mm->Transform(BlackRGB());
        const KvVector w = mm->Transform(WhiteRGB());
        CalcD50Colorants(r, g, b, k, w, adaptation);
        m = Columns(r, g, b);
        m *= 1.0 / 200;
        m = m.Inv();
        tag->FillMatrix(m);
    }
    KvSmartPtr<KvTrafoList> in(new KvTrafoList(), true);
    if (Header().version >= kVersion4Threshold)
    {
        // The tag's matrix has already acted when the input table is reached. The list undoes it
        // to get back to XYZ, takes the perceptual black point to zero there and applies the
        // matrix again, before the inverse tone curves follow.
        in->AddBack(new KvMatrixTrafo(m.Inv()), true);
        in->AddBack(new KvNorm2ColorTrafo('XYZ '), true);
        in->AddBack(new KvICC4ToZeroPerceptualBlackPointTrafo(), true);
        in->AddBack(new KvColor2NormTrafo('XYZ '), true);
        in->AddBack(new KvMatrixTrafo(m), true);
    }
    if (model.GetCurveTrafo() != nullptr)
    {
        KvColorLinearization* curves = NewToneCurves(model);
        curves->Invert();
        KvSmartPtr<KvTrafoList> wrapped(new KvTrafoList(), true);
        wrapped->AddBack(curves, true);
        KvColor2NormTrafoList(wrapped.Get());
        in->AddBack(wrapped.Get(), false);
    }
    // With an older version and no tone curve the list is empty, and the input table stays as
    // InitLut left it.
    if (in->Size() > 0) tag->FillInLut(in.Get(), 'XYZ ', 'RGB ');
    KvSmartPtr<KvTrafo> lut(b2a1->GetLutLutTrafo(0), true);
    tag->FillLutLut(lut.Get(), nullptr);
    KvSmartPtr<KvTrafo> out(b2a1->GetLutOutputTrafo('RGB '), true);
    // B2A1 may have no output transform to hand on; the output table then also keeps its initial
    // state.
    if (!out.IsNull()) tag->FillOutLut(out.Get(), 'XYZ ', 'RGB ');
    AddTag(tag.Get(), false);
}

void KvICCProfileMntr::SetGammaTable(KvGamma& gamma)
{
    KvICCGammaTag* tag = new KvICCGammaTag('vcgt');
    tag->SetGammaTable(gamma);
    AddTag(tag, true);
}
