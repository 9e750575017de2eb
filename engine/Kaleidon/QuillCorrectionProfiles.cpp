// The correction profile kinds: "Adaptation", "ChromaCorrection" and "Correction" build
// abstract profiles that change colours in the connection space; "EditProfile"
// re-computes selected tables of a source profile from measurement data.
#include <cmath>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/QuillProfileManipulations.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillSource.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorMeasures.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorTrafoTools.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"

#include <cstdint>
#include <vector>

namespace
{
// The adaptation matrix from one white to another.
KvMatrix WhiteMatrix(const KvVector& from, const KvVector& to, int type)
{
    KvWhiteXYZTrafo t(from, to, type);
    return t.GetXYZMatrix();
}

// The white of a data set (the colour of largest X + Y + Z) in the set's colour type;
// the adaptation reads it as XYZ. A set without colours is error 7 (IndexError).
KvVector WhiteOf(const KvMatrix& colours)
{
    if (colours.Width() < 1) throw KvError(7, "a data set without colours", kSource, __LINE__);
    KvVector black, white;
    FindBlackWhite(colours, black, white);
    return white;
}

// The primary of an RGB colour with hue shift and chroma change (percent) in 'Lcsh',
// and the unchanged one, both as XYZ.
void Primaries(const KvVector& rgb, double hue, double chroma, KvVector& before, KvVector& after)
{
    const KvVector lcsh = KvColorConversion('Lcsh', rgb);
    KvVector moved = lcsh;
    moved[2] = moved[2] + hue;
    moved[1] = moved[1] * (1.0 + chroma * 0.01);
    before = KvColorConversion('XYZ ', lcsh);
    after = KvColorConversion('XYZ ', moved);
}

// A chroma change of a primary (percent) that leaves it some chroma: -100 would make it a
// grey, the white could then be mixed from it alone and the matrix would be singular (every
// colour to black, or its inverse to garbage). Error 3 naming the option.
void CheckChromaChange(const char* key, double chroma)
{
    if (1.0 + chroma * 0.01 > 0.0) return;
    throw KvError(3,
                  KvString::printf("%s: %g leaves the primary without chroma (a value above "
                                   "-100)",
                                   key, chroma)
                      .c_str(),
                  kSource, __LINE__);
}

// The volume of a 3 x 3 matrix's columns against that of their lengths: 1 for orthogonal
// columns, 0 for columns in one plane.
double ColumnVolume(const KvMatrix& m)
{
    const double det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                       m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                       m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    double lengths = 1.0;
    for (int c = 0; c < 3; ++c)
        lengths *= std::sqrt(m(0, c) * m(0, c) + m(1, c) * m(1, c) + m(2, c) * m(2, c));
    return lengths > 0.0 ? std::fabs(det) / lengths : 0.0;
}

// The least column volume a matrix of the correction is inverted at: below it the matrix
// is singular within the precision of its values, and its inverse is rounding noise.
constexpr double kLeastColumnVolume = 1e-9;

// A matrix about to be inverted: error 3 naming what it was made of when it is singular.
void CheckInvertible(const KvMatrix& m, const char* what)
{
    if (ColumnVolume(m) >= kLeastColumnVolume) return;
    throw KvError(3, KvString::printf("%s: a singular matrix, which has no inverse", what).c_str(),
                  kSource, __LINE__);
}

KvMatrix Columns(const KvVector& a, const KvVector& b, const KvVector& c)
{
    KvMatrix m(3, 3, 0);
    m.SetColVector(0, a);
    m.SetColVector(1, b);
    m.SetColVector(2, c);
    m.SetType(0);
    return m;
}

const char* const kCorrectedPrimaries =
    "CorrectionRedChroma, CorrectionGreenChroma, CorrectionBlueChroma: the corrected primaries";

// The least part of its luminance a primary keeps through a hue or chroma change, at the
// corrected white: 1 %. Below it the primary is black (red at a chroma change of -99.9 %
// left green 0.4 % and blue 0.5 % of their luminance, L* 2.4 and 0.4, and red almost the
// white itself); a luminance of 0 or below is beyond real colours (blue at +300 %).
constexpr double kLeastLuminanceKept = 0.01;

// The luminance each of three primaries carries when they are scaled to mix the white
// (their amounts times their Y), after the check that the matrix has an inverse.
void PrimaryLuminances(const KvVector& red, const KvVector& green, const KvVector& blue,
                       const KvVector& white, double amounts[3], double luminances[3])
{
    const KvMatrix m = Columns(KvColorConversion('XYZ ', red), KvColorConversion('XYZ ', green),
                               KvColorConversion('XYZ ', blue));
    CheckInvertible(m, kCorrectedPrimaries);
    const KvVector w = KvColorConversion('XYZ ', white);
    const KvMatrix inverse = m.Inv(true);
    for (int j = 0; j < 3; ++j)
    {
        amounts[j] = inverse(j, 0) * w[0] + inverse(j, 1) * w[1] + inverse(j, 2) * w[2];
        luminances[j] = amounts[j] * m(1, j);
    }
}

// The corrected primaries have to make the corrected white with a positive amount of each:
// turned far enough (a hue of 180), one of them would be taken away instead, and the
// correction would take that primary to black or beyond real colours. Each also keeps a
// part of the luminance the uncorrected primary has at the same white
// (kLeastLuminanceKept), so that a change of the white alone (a warm 2000 K white, where
// blue carries 0.7 % of the luminance) is never refused here.
void CheckMixesWhite(const KvVector& red, const KvVector& green, const KvVector& blue,
                     const KvVector& white, const KvVector& red0, const KvVector& green0,
                     const KvVector& blue0)
{
    static const char* const kNames[3] = {"red", "green", "blue"};
    double amounts[3], luminances[3], amounts0[3], luminances0[3];
    PrimaryLuminances(red, green, blue, white, amounts, luminances);
    for (int j = 0; j < 3; ++j)
    {
        if (amounts[j] > 0.0) continue;
        throw KvError(3,
                      KvString::printf("CorrectionRedHue, CorrectionGreenHue, CorrectionBlueHue, "
                                       "%s make the white only without a positive amount of %s "
                                       "(%.3g)",
                                       kCorrectedPrimaries, kNames[j], amounts[j])
                          .c_str(),
                      kSource, __LINE__);
    }
    PrimaryLuminances(red0, green0, blue0, white, amounts0, luminances0);
    for (int j = 0; j < 3; ++j)
    {
        const double kept = luminances0[j] > 0.0 ? luminances[j] / luminances0[j]
                                                 : (luminances[j] > 0.0 ? 1.0 : 0.0);
        if (kept >= kLeastLuminanceKept) continue;
        throw KvError(3,
                      KvString::printf("CorrectionRedHue, CorrectionGreenHue, CorrectionBlueHue, "
                                       "%s leave %s %.3g %% of its luminance at the corrected "
                                       "white (at least %g %%: below, the primary is black or "
                                       "beyond real colours)",
                                       kCorrectedPrimaries, kNames[j], kept * 100.0,
                                       kLeastLuminanceKept * 100.0)
                          .c_str(),
                      kSource, __LINE__);
    }
}

// The D50 white through the finished correction: a light the connection space holds, each
// of X, Y and Z at least 1 % of the white's own and at most 1.99997 (above, every light
// clips to one colour), as the matrix option's row asks of the matrix alone.
void CheckWhiteHeld(const KvMatrix& u)
{
    static constexpr double kWhite[3] = {0.9642, 1.0, 0.8249};
    static const char* const kNames[3] = {"X", "Y", "Z"};
    for (int r = 0; r < 3; ++r)
    {
        const double v = u(r, 0) * kWhite[0] + u(r, 1) * kWhite[1] + u(r, 2) * kWhite[2];
        if (v >= 0.01 * kWhite[r] && v <= 1.99997) continue;
        throw KvError(3,
                      KvString::printf("CorrectionXYZMatrix, CorrectionTemperature, "
                                       "CorrectionGreenPurple, CorrectionOptions: the correction "
                                       "takes the D50 white's %s to %.4g, outside %.4g to "
                                       "1.99997 (a light the connection space holds)",
                                       kNames[r], v, 0.01 * kWhite[r])
                          .c_str(),
                      kSource, __LINE__);
    }
}

// The model re-computes one side of a table (the input side for the input tables, the
// output side for the output tables and the grid): it has to take and give that side's
// channels, or it would read past a colour or fill the table with values of another
// kind. Tables the filter skips (missing, not 'mft1'/'mft2') are not checked.
void CheckModelFits(KvTrafo& model, KvICCProfile& profile, icTagSignature sig, bool inputSide)
{
    auto* tag = dynamic_cast<KvICCLutTag*>(profile.GetTag(sig, false));
    if (tag == nullptr || (tag->GetType() != 'mft1' && tag->GetType() != 'mft2')) return;
    const int channels = inputSide ? tag->GetInDim() : tag->GetOutDim();
    const int in = model.GetSrcDim();
    if ((in != 0 && in != channels) || model.GetDstDim(channels) != channels)
        throw KvError(23, "the correction data do not fit the channels of the table", kSource,
                      __LINE__);
}

// A profile holding its own copy of every tag of source: editing the copy leaves the
// source, and whoever else holds it, as it was. Tags that shared one element in the
// source share one element in the copy (written once).
KvICCProfile CopyWithOwnTags(const KvICCProfile& source)
{
    KvICCProfile copy(source);
    copy.DeleteAllTags();
    const int count = source.GetTagCount();
    // The copies by the source's positions, held here too: a repeated signature takes
    // an earlier copy out of the profile's list.
    std::vector<KvSmartPtr<KvICCTag>> copies;
    for (int i = 0; i < count; ++i)
    {
        KvICCTag* original = source.GetIndexedTag(i);
        KvSmartPtr<KvICCTag> dup(original->Duplicate(), true);
        for (int j = 0; j < i; ++j)
            if (original->SharesElement(*source.GetIndexedTag(j)) &&
                copies[static_cast<size_t>(j)]->GetType() == dup->GetType())
            {
                dup->ShareElement(*copies[static_cast<size_t>(j)]);
                break;
            }
        copy.AddTag(dup.Get(), false);
        copies.push_back(dup);
    }
    return copy;
}
// The model fitted to the data re-computes one side of each table an edit mode names
// (the input side for flag 1, the output side for the output tables and the grid): both
// sets have to hold the colours of that side, device values of its channel count for a
// device side, colours for the connection space (the measured set may be spectral). Data
// of another side would pass the channel counts at best and fill the table with values of
// another kind; refused before the fit, naming the set and the table.
void RefuseDataOfAnotherSide(const KvICCProfile& profile, const char* key, long flags,
                             icTagSignature sig, const KvMatrix& device, const KvMatrix& measured)
{
    if ((flags & 7) == 0) return;
    KvICCTag* given = profile.GetTag(sig, false);
    if (given == nullptr || (given->GetType() != 'mft1' && given->GetType() != 'mft2')) return;
    // Read from a copy: reading a table brings its data into host order, and the caller's
    // profile (and the tables sharing its data) stays as it was.
    KvSmartPtr<KvICCTag> copy(given->Duplicate(), true);
    auto* tag = dynamic_cast<KvICCLutTag*>(copy.Get());
    if (tag == nullptr) return;
    for (const bool input : {true, false})
    {
        if ((flags & (input ? 1 : 6)) == 0) continue;
        const unsigned long side = input ? tag->GetSrcType(&profile) : tag->GetDstType(&profile);
        const int channels = input ? tag->GetInDim() : tag->GetOutDim();
        const bool deviceSide = KvColorType::IsDeviceSpace(side);
        for (const bool isMeasured : {false, true})
        {
            const KvMatrix& m = isMeasured ? measured : device;
            if (m.Width() == 0) continue;
            const bool deviceSet = KvColorType::IsDeviceSpace(m.GetType());
            if (deviceSet == deviceSide && (m.Height() == channels || (isMeasured && !deviceSide)))
                continue;
            throw KvError(10,
                          KvString::printf(
                              "%s %ld: the table %s is re-computed on its %s side, %s of "
                              "'%s' (%d channels); the %s holds '%s' values of %d channels",
                              key, flags, KvString().FromSig(sig).c_str(),
                              input ? "input" : "output", deviceSide ? "device values" : "colours",
                              KvColorType::GetName(side).c_str(), channels,
                              isMeasured ? "measured set (PCSData)" : "device set (DCSData)",
                              KvColorType::GetName(m.GetType()).c_str(), m.Height())
                              .c_str(),
                          kSource, __LINE__);
        }
    }
}

} // namespace

void QuillProfiler::CalcAdaptationProfile(KvProgress*)
{
    // 1., 2.
    const int type = GetAdaptation("AdaptationType", 2);
    const KvVector src = WhiteOf(mDCSData);
    const KvVector dst = WhiteOf(mPCSData);

    // 3., 4. D50 -> source white by scaling, source -> destination white by the chosen
    // method, destination white -> D50 by scaling.
    const KvVector d50 = D50XYZ();
    const KvMatrix g = WhiteMatrix(d50, src, KvWhiteXYZTrafo::kAdaptXYZScaling);
    const KvMatrix f = WhiteMatrix(src, dst, type);
    const KvMatrix e = WhiteMatrix(dst, d50, KvWhiteXYZTrafo::kAdaptXYZScaling);
    KvMatrix m = (e * f) * g;

    // 5.
    KvICCProfileAbst profile;
    SetStandardTags(profile);
    profile.AddColorantTag('wtpt', d50);
    profile.FillXYZMatrix(m);
    mProfile = profile;
}

void QuillProfiler::CalcChromaCorrectionProfile(KvProgress*)
{
    // 1.
    const auto c = static_cast<std::int32_t>(GetIntegerOption("ChromaCompression", "0", false));
    const double s = c > 0 ? (100.0 + c) / 100.0 : 100.0 / (100.0 - c);

    // 2., 3.
    const int mode = static_cast<int>(GetIntegerOption("ChromaCompressionMode", "1", true));
    const unsigned long space =
        KvColorType::GetType(GetOption("ChromaCompressionSpace", "Lcs", true));
    KvSmartPtr<KvScaleChroma> scale(new KvScaleChroma(), true);
    scale->SetType(space);
    scale->SetMode(mode, true);
    scale->SetChromaScaling(s);

    // 4.
    KvICCProfileAbst profile;
    SetStandardTags(profile);
    int a2b0 = 0, a2b1 = 0, a2b2 = 0, b2a0 = 0, b2a1 = 0, b2a2 = 0, gamut = 0;
    GetGridSizes('Lab ', a2b0, a2b1, a2b2, b2a0, b2a1, b2a2, gamut);

    // 5. Lab in, the scaling in its own space, Lab out.
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(new KvDefaultColorTrafo('Lab ', 0), true);
    chain->AddBack(scale.Get(), false);
    chain->AddBack(new KvDefaultColorTrafo(0, 'Lab '), true);

    // 6.
    profile.AddColorantTag('wtpt', D50XYZ());
    profile.Fill(chain.Get(), a2b0, nullptr);
    mProfile = profile;
}

// The correction's matrix from its options alone (steps 1 to 7), with every check of
// them: run before the work as well, so that options that leave no white are refused
// before it begins.
KvMatrix QuillProfiler::CorrectionMatrix(bool storeDefaults)
{
    // 1.
    KvMatrix u(3, 3, 0);
    u.Unit();
    const long flags = GetIntegerOption("CorrectionOptions", "0", false);
    const KvString text = GetOption("CorrectionXYZMatrix", "", false);
    if (!text.isEmpty())
    {
        // Nine finite numbers, rows first, of a matrix with an inverse that keeps the white
        // a light (its row refuses any other text with 3 naming it).
        const KvVector values = KvOptionNumbers("CorrectionXYZMatrix", text, kOptCorrection);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                u(r, c) = values[3 * r + c];
    }

    // 2.
    auto value = [this, storeDefaults](const char* key)
    { return GetNumberOption(key, "0", storeDefaults); };
    const double temperature = value("CorrectionTemperature");
    const double greenPurple = value("CorrectionGreenPurple");
    const double redHue = value("CorrectionRedHue"), redChroma = value("CorrectionRedChroma");
    const double greenHue = value("CorrectionGreenHue");
    const double greenChroma = value("CorrectionGreenChroma");
    const double blueHue = value("CorrectionBlueHue"), blueChroma = value("CorrectionBlueChroma");

    // 3. The whites: 5000 K daylight and the corrected one.
    const KvMatrix observer = Observer2Deg();
    KvVector w0 = KvSpectralConversion::Temperatur2XYZ(5000.0, observer);
    KvVector w1 = KvSpectralConversion::Temperatur2XYZ(5000.0 + temperature, observer);
    const double k = 1.0 + greenPurple * 0.00016;
    w1[0] = w1[0] * k;
    w1[2] = w1[2] * k;
    w0 = KvColorConversion('XYZ ', w0);
    w1 = KvColorConversion('XYZ ', w1);

    // 4., 5. The primaries before and after, each set adding up to its white.
    CheckChromaChange("CorrectionRedChroma", redChroma);
    CheckChromaChange("CorrectionGreenChroma", greenChroma);
    CheckChromaChange("CorrectionBlueChroma", blueChroma);
    KvVector r0, g0, b0, r1, g1, b1;
    Primaries(RedRGB(), redHue, redChroma, r0, r1);
    Primaries(GreenRGB(), greenHue, greenChroma, g0, g1);
    Primaries(BlueRGB(), blueHue, blueChroma, b0, b1);
    Scale2White(r0, g0, b0, w0);
    CheckMixesWhite(r1, g1, b1, w1, r0, g0, b0);
    Scale2White(r1, g1, b1, w1);

    // 6., 7.
    const KvMatrix e = Columns(r0, g0, b0);
    const KvMatrix d = Columns(r1, g1, b1);
    CheckInvertible(e, "Correction: the primaries");
    CheckInvertible(d, kCorrectedPrimaries);
    u = (d * e.Inv(true)) * u;
    if ((flags & 1) != 0)
    {
        CheckInvertible(u, "CorrectionOptions 1: the correction (with CorrectionXYZMatrix)");
        u = u.Inv(true);
    }
    CheckWhiteHeld(u);
    return u;
}

void QuillProfiler::CalcCorrectionProfile(KvProgress*)
{
    KvMatrix u = CorrectionMatrix(true);

    // 8.
    KvICCProfileAbst profile;
    SetStandardTags(profile);
    profile.AddColorantTag('wtpt', D50XYZ());
    profile.FillXYZMatrix(u);
    mProfile = profile;
}

namespace
{
constexpr struct
{
    icTagSignature sig;
    const char* key;
} kEditedTables[] = {{'A2B0', "A2B0EditMode"}, {'A2B1', "A2B1EditMode"}, {'A2B2', "A2B2EditMode"},
                     {'B2A0', "B2A0EditMode"}, {'B2A1', "B2A1EditMode"}, {'B2A2', "B2A2EditMode"}};
} // namespace

void KvRefuseEditDataOfAnotherSide(QuillProfiler& profiler, const KvICCProfile& profile,
                                   const KvMatrix& device, const KvMatrix& measured)
{
    for (const auto& table : kEditedTables)
        RefuseDataOfAnotherSide(profile, table.key,
                                profiler.GetIntegerOption(table.key, "0", false), table.sig, device,
                                measured);
}

void QuillProfiler::CalcEditedProfile(KvProgress* progress)
{
    // 1. The edits go to a copy: a profile handed over as a handle stays as it was.
    KvSmartPtr<KvICCProfile> given(GetOptionProfile("SrcProfile"), true);
    if (given.IsNull())
        throw KvError(3, "EditProfile: no source profile (\"SrcProfile\")", kSource, 5212);
    // Edits its tables cannot take are refused before the model is fitted.
    KvRefuseEditsTheTablesCannotTake(*this, *given, true);
    if (mDCS2PCSTrafo == nullptr) KvRefuseEditDataOfAnotherSide(*this, *given, mDCSData, mPCSData);
    KvSmartPtr<KvICCProfile> source(new KvICCProfile(CopyWithOwnTags(*given)), true);

    // 2. The model: the one set, or a fit of the prepared data.
    KvSmartPtr<KvTrafo> model;
    if (mDCS2PCSTrafo != nullptr)
        model.Set(mDCS2PCSTrafo, false);
    else
    {
        KvMatrix d = mDCSData, p = mPCSData, scratch;
        ProcessDataOptions(d, p, scratch, nullptr);
        model.Set(NewColorInterpolationTrafo(d, p, 0x200, 0, progress), true);
        SetTargDataTag(*source, d, p, GetIntegerOption("SaveProfilerData", "0", false) & 12);
    }

    // 3., 4.
    KvFilterICCProfile filter;
    filter.SetProfile(source.Get(), false);
    filter.SetTrafo(model.Get(), false);
    for (const auto& table : kEditedTables)
    {
        const long flags = GetIntegerOption(table.key, "0", false);
        if ((flags & 1) != 0) CheckModelFits(*model, *source, table.sig, true);
        if ((flags & 6) != 0) CheckModelFits(*model, *source, table.sig, false);
        if ((flags & 1) != 0) filter.FilterLutCurves(table.sig, true);
        if ((flags & 2) != 0) filter.FilterLutCurves(table.sig, false);
        if ((flags & 4) != 0) filter.FilterLutLut(table.sig, true, nullptr);
    }

    // 5.
    mProfile = *source;
}
