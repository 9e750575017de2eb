/*
 * Models an additive RGB device: a colorant matrix and a black, with optional tone curves, turn
 * RGB into XYZ and back. A model stores the colorants and the black; its editing methods change
 * them and end in Setup, which passes five reference patches to the strategy, and the strategy
 * derives the matrices that conversions use. The edits meet in the derived white, so their order
 * counts: SetColorants moves it, SetBlack keeps it, Scale2White sets it and scales the black
 * along. KvOptimizeColorants drives a model through these edits to fit measurements.
 */
#include "KvColor/KvAddRGBTrafo.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvRealColorTrafo.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvMath/KvSort.h"
#include "KvMath/KvStatistic.h"

namespace
{
KvVector RGB(double r, double g, double b)
{
    return KvVector(3, kRGB, r, g, b);
}

// Changes the type tag alone; the numbers are not converted. The strategies pass type 0 to run
// plain matrix algebra and tag the result afterwards.
KvVector Typed(KvVector v, unsigned long type)
{
    v.SetType(type);
    return v;
}

// Index of the device column nearest (Euclidean) to v; column 0 when none is found (a
// device matrix without columns or of another height than v).
int NearestColumn(const KvMatrix& m, const KvVector& v)
{
    return std::max(0, FindNextColVector(m, v));
}

// The matrix's type is put on the column so that a later conversion knows which colour space the
// numbers are in.
KvVector MeasuredColumn(const KvMatrix& measured, int col)
{
    KvVector v = measured.GetColVector(col);
    v.SetType(measured.GetType());
    return v;
}

void LimitAll(KvVector& v, double lo, double hi)
{
    // std::clamp one value at a time, storing only what changes: the values were just
    // written one by one, and reading them back in pairs stalls every colour.
    for (int i = 0; i < v.GetDim(); ++i)
    {
        // A NaN fails both comparisons and stays as it is.
        double& x = v.Value(i);
        if (x < lo)
            x = lo;
        else if (hi < x)
            x = hi;
    }
}

// One standard RGB space: XYZ of the three colorants and the tone-curve code.
struct StandardRGBSpace
{
    // On the scale where white has Y near 100: the Y values of type 1 add up to 32.03 + 60.21 +
    // 7.77 = 100.01. Init rescales them, so this rounding does not reach the model.
    double red[3];
    double green[3];
    double blue[3];
    // A positive value is a gamma exponent, a negative one a code of KvRGBXYZCurveTrafo.
    double curve;
};

// Types 1..5; type 0 takes its colorants from the default RGB conversion.
constexpr StandardRGBSpace kStandardSpaces[6] = {
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 2.0},
    {{65.03, 32.03, 0}, {17.80, 60.21, 6.78}, {13.59, 7.77, 75.71}, 1.8},
    {{60.97, 31.11, 1.95}, {20.53, 62.57, 6.09}, {14.92, 6.32, 74.46}, 2.2},
    {{43.61, 22.25, 1.39},
     {38.51, 71.69, 9.71},
     {14.31, 6.06, 71.41},
     KvRGBXYZCurveTrafo::kCurveSRGB},
    {{65.03, 32.03, 0},
     {17.80, 60.21, 6.78},
     {13.59, 7.77, 75.71},
     KvRGBXYZCurveTrafo::kCurveLStar},
    {{67.13, 30.33, 0}, {17.46, 66.38, 4.07}, {11.83, 3.29, 78.42}, 2.2},
};

// The XYZ of a white a model is scaled or adapted to. A white with a channel that is
// not a positive finite number (zero luminance, a NaN, a negative colour temperature's
// empty light) would turn every colour of the model into NaN or garbage: error 3.
KvVector CheckedWhiteXYZ(const KvVector& white)
{
    const KvVector w = KvColorConversion(kXYZ, white);
    // The size comes first because the loop below reads three channels.
    if (w.GetDim() != 3)
        throw KvError(kArgErr, "white XYZ not positive and finite", __FILE__, __LINE__);
    for (int i = 0; i < 3; ++i)
        if (!(std::isfinite(w[i]) && w[i] > 0.0))
            throw KvError(kArgErr, "white XYZ not positive and finite", __FILE__, __LINE__);
    return w;
}
} // namespace

// --- Free Scale2White -----------------------------------------------------------------

void Scale2White(KvVector& red, KvVector& green, KvVector& blue, const KvVector& white)
{
    // Kept because the arguments are overwritten at the end, where each result returns to its own
    // colour space.
    const unsigned long types[3] = {red.GetType(), green.GetType(), blue.GetType()};
    KvVector c[3] = {KvColorConversion(kXYZ, red), KvColorConversion(kXYZ, green),
                     KvColorConversion(kXYZ, blue)};
    const KvVector w = KvColorConversion(kXYZ, white);
    KvMatrix m(3, 3, kXYZ);
    for (int j = 0; j < 3; ++j)
        m.SetColVector(j, c[j]);
    // Solves m g = w for one factor per colorant. Colorants (40, 0, 0), (0, 50, 0), (0, 0, 60)
    // with white (80, 100, 60) give g = (2, 2, 1). Dependent colorants fail here, before the
    // arguments are assigned.
    const KvVector g = m.Inv(true) * w;
    for (int j = 0; j < 3; ++j)
    {
        c[j] *= g[j];
        c[j].SetType(kXYZ);
    }
    red = KvColorConversion(types[0], c[0]);
    green = KvColorConversion(types[1], c[1]);
    blue = KvColorConversion(types[2], c[2]);
}

// --- Strategies -----------------------------------------------------------------------

KvRGBXYZTrafo::KvRGBXYZTrafo() = default;
KvRGBXYZTrafo::~KvRGBXYZTrafo() = default;

KvRGBXYZMatrixOffsetTrafo::KvRGBXYZMatrixOffsetTrafo()
    : fRGB2XYZ(3, 3), fXYZ2RGB(3, 3), fBlack(ZeroXYZ()), fWhite(D50XYZ())
{
    fRGB2XYZ.Unit();
    fXYZ2RGB.Unit();
}

KvRGBXYZMatrixOffsetTrafo::~KvRGBXYZMatrixOffsetTrafo() = default;

// The white is computed rather than looked up, so a white patch among the columns has no
// influence. If two primaries land on the same column, the colorants become dependent and the
// inversion later fails.
void KvRGBXYZMatrixOffsetTrafo::PickReferences(const KvMatrix& device, const KvMatrix& measured,
                                               KvVector& R, KvVector& G, KvVector& B, KvVector& K)
{
    R = Typed(MeasuredColumn(measured, NearestColumn(device, RGB(255, 0, 0))), kXYZ);
    G = Typed(MeasuredColumn(measured, NearestColumn(device, RGB(0, 255, 0))), kXYZ);
    B = Typed(MeasuredColumn(measured, NearestColumn(device, RGB(0, 0, 255))), kXYZ);
    K = Typed(MeasuredColumn(measured, NearestColumn(device, RGB(0, 0, 0))), kXYZ);
    fBlack = K;
    // The three colorants contain the black three times, the white once, so two are taken off.
    // With Y values 22, 72, 8 and a black of 1 the white has 102 - 2 = 100.
    fWhite = R + G + B - K * 2.0;
}

// Dividing by 255 lets a channel at 255 contribute its whole colorant.
void KvRGBXYZMatrixOffsetTrafo::SetMatrices(const KvVector& R, const KvVector& G, const KvVector& B)
{
    KvMatrix m(3, 3);
    m.SetColVector(0, R / 255.0);
    m.SetColVector(1, G / 255.0);
    m.SetColVector(2, B / 255.0);
    // Inverted before either member is assigned, so a matrix without an inverse leaves the
    // previous pair, which still belong together.
    KvMatrix inverse = m.Inv(true);
    fRGB2XYZ = m;
    fXYZ2RGB = inverse;
}

void KvRGBXYZMatrixOffsetTrafo::Setup(const KvMatrix& device, const KvMatrix& measured)
{
    KvVector R, G, B, K;
    PickReferences(device, measured, R, G, B, K);
    // With the black removed, the three add up to fWhite - K by the way PickReferences forms
    // fWhite, so the scaling factors here are 1 apart from rounding.
    R -= K;
    G -= K;
    B -= K;
    ::Scale2White(R, G, B, fWhite - K);
    SetMatrices(R, G, B);
}

// RGB (255, 0, 0) selects the red column times 255 and adds the black, which restores the red
// colorant including its black.
KvVector KvRGBXYZMatrixOffsetTrafo::RGB2XYZ(const KvVector& rgb) const
{
    return Typed(fRGB2XYZ * Typed(rgb, 0) + Typed(fBlack, 0), kXYZ);
}

// Nothing is clipped: a colour outside the device's range comes back with channels below 0 or
// above 255. Limiting is left to the model.
KvVector KvRGBXYZMatrixOffsetTrafo::XYZ2RGB(const KvVector& xyz) const
{
    return Typed(fXYZ2RGB * (Typed(xyz, 0) - Typed(fBlack, 0)), kRGB);
}

KvMatrix KvRGBXYZMatrixOffsetTrafo::GetRGB2XYZMatrix() const
{
    KvMatrix copy(fRGB2XYZ);
    copy.Clone();
    return copy;
}

KvMatrix KvRGBXYZMatrixOffsetTrafo::GetXYZ2RGBMatrix() const
{
    KvMatrix copy(fXYZ2RGB);
    copy.Clone();
    return copy;
}

// The shifts are formed once for the starting references, both blacks zero and the white D50, so
// the object is consistent before its first Setup.
KvRGBXYZMatrixBPCTrafo::KvRGBXYZMatrixBPCTrafo() : fNeutralBlack(ZeroXYZ())
{
    SetShifts();
}

// Reads fNeutralBlack, fBlack and fWhite, so it has to run after all three are set.
void KvRGBXYZMatrixBPCTrafo::SetShifts()
{
    // References that cannot be converted keep the per-colour form and its errors.
    fShifts = false;
    // The flag is raised after both shifts exist. If the second one fails, neither is used, and
    // the two directions stay inverse to each other.
    try
    {
        fToBlack = KvXYZTrafoBase::BlackShiftOf(fNeutralBlack, fBlack, fWhite);
        fFromBlack = KvXYZTrafoBase::BlackShiftOf(fBlack, fNeutralBlack, fWhite);
        fShifts = true;
    }
    catch (const KvError&)
    {
    }
}

KvRGBXYZMatrixBPCTrafo::~KvRGBXYZMatrixBPCTrafo() = default;

// With a white of (90, 100, 110) and a black of (2, 1, 3) the sums are 300 and 6, so N is (1.8, 2,
// 2.2). Equal RGB values then land on the line from N to the white, and since both are multiples
// of the white, greys keep its chromaticity.
void KvRGBXYZMatrixBPCTrafo::Setup(const KvMatrix& device, const KvMatrix& measured)
{
    KvVector R, G, B, K;
    PickReferences(device, measured, R, G, B, K);
    // A black of the white's chromaticity with the measured black's X + Y + Z.
    const KvVector N = fWhite * (K.Sum() / fWhite.Sum());
    // Unlike in the base class, the scaling has work to do: less N, the colorants add up to fWhite
    // - N plus 2 (K - N), and that last part must vanish for RGB 255, 255, 255 to give the white.
    R -= N;
    G -= N;
    B -= N;
    ::Scale2White(R, G, B, fWhite - N);
    SetMatrices(R, G, B);
    fNeutralBlack = N;
    // Comes last, since it reads the new neutral black. Without it, conversions would go on using
    // the shifts of the previous references.
    SetShifts();
}

KvVector KvRGBXYZMatrixBPCTrafo::RGB2XYZ(const KvVector& rgb) const
{
    const int h = fRGB2XYZ.Height(), w = fRGB2XYZ.Width();
    if (w != rgb.GetDim() || fNeutralBlack.GetDim() != h)
    {
        // The vector algebra's own errors for mismatched sizes.
        const KvVector x = Typed(fRGB2XYZ * Typed(rgb, 0) + Typed(fNeutralBlack, 0), kXYZ);
        return KvXYZTrafoBase::CompensateBlack(x, fNeutralBlack, fBlack, fWhite);
    }
    // Runs per colour: matrix x rgb + neutral black formed in place, with the sums of
    // the vector algebra in the same order.
    KvVector x(h, kXYZ);
    for (int i = 0; i < h; ++i)
    {
        double s = 0.0;
        for (int j = 0; j < w; ++j)
            s += fRGB2XYZ.Value(i, j) * rgb.Value(j);
        x.Value(i) = s + fNeutralBlack.Value(i);
    }
    // Both forms move the colour from the neutral black to the measured one; they differ in
    // whether the shift was prepared beforehand.
    return fShifts ? KvXYZTrafoBase::CompensateBlack(x, fToBlack)
                   : KvXYZTrafoBase::CompensateBlack(x, fNeutralBlack, fBlack, fWhite);
}

// Undoes RGB2XYZ in reverse order: first the shift from the measured black to N, then the removal
// of N and the inverse matrix. The measured black therefore becomes N and then RGB (0, 0, 0).
KvVector KvRGBXYZMatrixBPCTrafo::XYZ2RGB(const KvVector& xyz) const
{
    const KvVector x =
        fShifts ? KvXYZTrafoBase::CompensateBlack(Typed(xyz, kXYZ), fFromBlack)
                : KvXYZTrafoBase::CompensateBlack(Typed(xyz, kXYZ), fBlack, fNeutralBlack, fWhite);
    return Typed(fXYZ2RGB * (Typed(x, 0) - Typed(fNeutralBlack, 0)), kRGB);
}

// --- KvRGBXYZBaseTrafo ------------------------------------------------------------------

KvRGBXYZBaseTrafo::KvRGBXYZBaseTrafo(unsigned long srcType, unsigned long dstType)
    : KvColorTrafo(srcType, dstType), fBlack(ZeroXYZ()), fRGBClipping(false), fXYZClipping(false)
{
    // The colorants of the engine's fixed RGB model.
    fRed = KvColorTrafo::RGB2XYZ(RGB(255, 0, 0));
    // The qualified base call is needed because this class's own RGB2XYZ throws while there is no
    // strategy, as is the case here.
    fGreen = KvColorTrafo::RGB2XYZ(RGB(0, 255, 0));
    fBlue = KvColorTrafo::RGB2XYZ(RGB(0, 0, 255));
    // Returns at once without a strategy; a derived constructor that installs one has to call
    // Setup again.
    Setup();
}

KvRGBXYZBaseTrafo::~KvRGBXYZBaseTrafo() = default;

KvVector KvRGBXYZBaseTrafo::Convert(unsigned long type, const KvVector& colour) const
{
    if (type == 0)
    {
        if (colour.GetType() == kRGB)
            type = kXYZ;
        else if (KvColorType::IsCIESpace(colour.GetType()))
            type = kRGB;
    }
    // A colour that is neither RGB nor a CIE space arrives here still with type 0, and the base
    // class decides what happens.
    return KvColorTrafo::Convert(type, colour);
}

KvVector KvRGBXYZBaseTrafo::Transform(const KvVector& in)
{
    if (GetDstType(GetSrcType()) == 0) return Convert(0, in);
    return KvColorTrafo::Transform(in);
}

// The test is for exact classes, so a class derived from these has to answer for itself;
// KvStandardRGBTrafo is not in the list.
bool KvRGBXYZBaseTrafo::IsThreadSafe() const
{
    return IsExactly<KvRGBXYZBaseTrafo>() || IsExactly<KvRGBXYZMatrixTrafo>() ||
           IsExactly<KvRGBXYZCurveTrafo>();
}

KvVector KvRGBXYZBaseTrafo::RGB2XYZ(const KvVector& rgb) const
{
    if (fStrategy.IsNull())
        throw KvError(kUndefProc, "RGB model without a conversion", __FILE__, __LINE__);
    KvVector c(rgb);
    // For a curve model these are the linear values, because KvRGBXYZCurveTrafo applies its curves
    // before calling this method.
    if (fRGBClipping) LimitAll(c, 0.0, 255.0);
    c = fStrategy->RGB2XYZ(c);
    if (fXYZClipping) LimitAll(c, 0.0, 200.0);
    c.SetType(kXYZ);
    return c;
}

KvVector KvRGBXYZBaseTrafo::XYZ2RGB(const KvVector& xyz) const
{
    if (fStrategy.IsNull())
        throw KvError(kUndefProc, "RGB model without a conversion", __FILE__, __LINE__);
    KvVector c(xyz);
    if (fXYZClipping) LimitAll(c, 0.0, 200.0);
    c = fStrategy->XYZ2RGB(c);
    // Happens before a curve model applies its inverse curves, so with clipping on they receive
    // inputs within 0..1.
    if (fRGBClipping) LimitAll(c, 0.0, 255.0);
    c.SetType(kRGB);
    return c;
}

void KvRGBXYZBaseTrafo::SetTrafo(KvRGBXYZTrafo* strategy, bool adopt)
{
    // Setup must follow at once: a new strategy knows nothing yet of this model's colorants and
    // would convert with its starting matrices.
    fStrategy.Set(strategy, adopt);
    Setup();
}

void KvRGBXYZBaseTrafo::GetXYZColorants(KvVector& red, KvVector& green, KvVector& blue) const
{
    red = fRed;
    green = fGreen;
    blue = fBlue;
}

KvVector KvRGBXYZBaseTrafo::GetXYZBlack() const
{
    return fBlack;
}

KvVector KvRGBXYZBaseTrafo::GetXYZWhite() const
{
    return Typed(fRed + fGreen + fBlue - fBlack * 2.0, kXYZ);
}

void KvRGBXYZBaseTrafo::SetColors(const KvMatrix& device, const KvMatrix& measured)
{
    const KvVector red = MeasuredColumn(measured, NearestColumn(device, RGB(255, 0, 0)));
    const KvVector green = MeasuredColumn(measured, NearestColumn(device, RGB(0, 255, 0)));
    const KvVector blue = MeasuredColumn(measured, NearestColumn(device, RGB(0, 0, 255)));
    const KvVector white = MeasuredColumn(measured, NearestColumn(device, RGB(255, 255, 255)));
    const KvVector black = MeasuredColumn(measured, NearestColumn(device, RGB(0, 0, 0)));
    // SetBlack keeps the white that the new colorants give, and Scale2White then replaces it. That
    // last step also multiplies the black by the ratio of the two white sums, so the stored black
    // equals the measured one just where the ratio is 1.
    SetColorants(red, green, blue);
    SetBlack(black);
    Scale2White(white);
}

void KvRGBXYZBaseTrafo::SetColors(KvColorTrafo& model)
{
    // The five colours are read before the first edit, so the result also holds when model is this
    // object, whose conversions change with every edit.
    const KvVector red = model.Convert(kXYZ, RGB(255, 0, 0));
    const KvVector green = model.Convert(kXYZ, RGB(0, 255, 0));
    const KvVector blue = model.Convert(kXYZ, RGB(0, 0, 255));
    const KvVector white = model.Convert(kXYZ, RGB(255, 255, 255));
    const KvVector black = model.Convert(kXYZ, RGB(0, 0, 0));
    SetColorants(red, green, blue);
    SetBlack(black);
    Scale2White(white);
}

void KvRGBXYZBaseTrafo::SetColorants(const KvVector& red, const KvVector& green,
                                     const KvVector& blue)
{
    // An RGB argument is converted with the matrices in force. These change no earlier than in
    // Setup below, so the three colorants are read through the same model.
    fRed = Convert(kXYZ, red);
    fGreen = Convert(kXYZ, green);
    fBlue = Convert(kXYZ, blue);
    Setup();
}

void KvRGBXYZBaseTrafo::SetBlack(const KvVector& black)
{
    // Taken before the colorants or fBlack change, because it is derived from them.
    const KvVector W = GetXYZWhite();
    const KvVector K = Typed(Convert(kXYZ, black), kXYZ);
    // The scaled parts add up to W - K. Adding K back to each gives a sum of W + 2 K, and
    // GetXYZWhite takes the 2 K off again, so the white is W as before.
    KvVector R = fRed - K, G = fGreen - K, B = fBlue - K;
    ::Scale2White(R, G, B, W - K);
    fRed = R + K;
    fGreen = G + K;
    fBlue = B + K;
    fBlack = K;
    Setup();
}

void KvRGBXYZBaseTrafo::Scale2White(const KvVector& white)
{
    // Both whites are fetched and tested before any member changes; a refused white leaves the
    // model as it was.
    const KvVector W = GetXYZWhite();
    const KvVector w = CheckedWhiteXYZ(white);
    // The black keeps its share of the white.
    const double share = w.Sum() / W.Sum();
    // A model white whose sum is zero makes the quotient infinite and is caught here.
    if (!std::isfinite(share))
        throw KvError(kArgErr, "the model's white has no X + Y + Z", __FILE__, __LINE__);
    // If the sum goes from 300 to 330, the share is 1.1 and a black with sum 3 becomes one with
    // sum 3.3. The colorants must be reduced by this new black, not the old one.
    fBlack *= share;
    KvVector R = fRed - fBlack, G = fGreen - fBlack, B = fBlue - fBlack;
    ::Scale2White(R, G, B, w - fBlack);
    fRed = R + fBlack;
    fGreen = G + fBlack;
    fBlue = B + fBlack;
    Setup();
}

void KvRGBXYZBaseTrafo::Scale2White(double temperature)
{
    if (!(std::isfinite(temperature) && temperature > 0.0))
        throw KvError(kArgErr, "colour temperature not positive and finite", __FILE__, __LINE__);
    Scale2White(KvSpectralConversion::Temperatur2XYZ(temperature, Observer2Deg()));
}

void KvRGBXYZBaseTrafo::SetWhiteRef(const KvVector& white, int adaptationType)
{
    // Checked before the colorants are adapted, so that a refused white changes nothing.
    CheckedWhiteXYZ(white);
    // Built from the current white before the colorants change, since GetXYZWhite would otherwise
    // return a mixture of old and adapted values.
    KvWhiteXYZTrafo adapt(GetXYZWhite(), white, adaptationType);
    fRed = adapt.Transform(fRed);
    fGreen = adapt.Transform(fGreen);
    fBlue = adapt.Transform(fBlue);
    fBlack = adapt.Transform(fBlack);
    // Closes whatever gap the adaptation leaves between the derived white and the requested one,
    // and runs Setup, which the assignments above do not.
    Scale2White(white);
}

void KvRGBXYZBaseTrafo::Setup()
{
    // The edits remain valid without a strategy: the colorants are kept and handed over when
    // SetTrafo installs one.
    if (fStrategy.IsNull()) return;
    // The strategies here search by nearest device colour, so the column order is free, but column
    // i of both matrices must be the same patch.
    KvMatrix device(3, 5, kRGB);
    device.SetColVector(0, RGB(0, 0, 0));
    device.SetColVector(1, RGB(255, 0, 0));
    device.SetColVector(2, RGB(0, 255, 0));
    device.SetColVector(3, RGB(0, 0, 255));
    device.SetColVector(4, RGB(255, 255, 255));
    KvMatrix measured(3, 5, kXYZ);
    measured.SetColVector(0, fBlack);
    measured.SetColVector(1, fRed);
    measured.SetColVector(2, fGreen);
    measured.SetColVector(3, fBlue);
    measured.SetColVector(4, GetXYZWhite());
    fStrategy->Setup(device, measured);
}

// --- KvRGBXYZMatrixTrafo ---------------------------------------------------------------

KvRGBXYZMatrixTrafo::KvRGBXYZMatrixTrafo(unsigned long srcType, unsigned long dstType)
    : KvRGBXYZBaseTrafo(srcType, dstType)
{
    // The base constructor ran its Setup without a strategy, hence the second call. The true hands
    // the reference to the new object over to fStrategy.
    fStrategy.Set(new KvRGBXYZMatrixBPCTrafo(), true);
    Setup();
}

KvRGBXYZMatrixTrafo::~KvRGBXYZMatrixTrafo() = default;

// --- KvRGBXYZCurveTrafo ----------------------------------------------------------------

KvRGBXYZCurveTrafo::KvRGBXYZCurveTrafo(unsigned long srcType, unsigned long dstType)
    : KvRGBXYZMatrixTrafo(srcType, dstType), fCurves(kRGB)
{
    fCurves.SetCurves(2.0);
}

KvRGBXYZCurveTrafo::~KvRGBXYZCurveTrafo() = default;

KvVector KvRGBXYZCurveTrafo::Convert(unsigned long type, const KvVector& colour) const
{
    return KvRGBXYZBaseTrafo::Convert(type, colour);
}

// With gamma 2.0 a channel at 127.5 is 0.5 of full scale, becomes 0.25 and enters the matrix as
// 63.75.
KvVector KvRGBXYZCurveTrafo::RGB2XYZ(const KvVector& rgb) const
{
    KvVector linear(rgb);
    for (int i = 0; i < 3; ++i)
        linear(i) = 255.0 * fCurves.GetCurve(i).Linearize(rgb(i) / 255.0);
    return KvRGBXYZBaseTrafo::RGB2XYZ(linear);
}

// Takes the same steps backwards: the matrix yields 63.75, and the inverse of gamma 2.0 turns it
// into 127.5.
KvVector KvRGBXYZCurveTrafo::XYZ2RGB(const KvVector& xyz) const
{
    KvVector rgb = KvRGBXYZBaseTrafo::XYZ2RGB(xyz);
    for (int i = 0; i < 3; ++i)
        rgb(i) = 255.0 * fCurves.GetCurve(i).DeLinearize(rgb(i) / 255.0);
    return rgb;
}

void KvRGBXYZCurveTrafo::SetGamma(double value)
{
    // The ends are excluded because 0 would need an infinite exponent and 1 an exponent of 0, a
    // curve without slope. A value of 0.25 gives exponent 2. Written as a negation, the test
    // refuses a NaN too.
    if (!(value > 0.0 && value < 1.0))
        throw KvError(kArgErr, "gamma half value outside (0, 1)", __FILE__, __LINE__);
    for (int i = 0; i < 3; ++i)
        fCurves.GetCurve(i).CalcGamma(value);
}

void KvRGBXYZCurveTrafo::SetGammaByGray50(const KvVector& grey)
{
    // The qualified call leaves out this class's inverse curves; otherwise the curves about to be
    // replaced would influence their own replacement.
    const KvVector rgb = KvRGBXYZBaseTrafo::XYZ2RGB(Convert(kXYZ, grey));
    // The three channels are tested before the first curve is touched, so a refused grey does not
    // leave the channels with mixed curves.
    for (int i = 0; i < 3; ++i)
    {
        const double value = rgb(i) / 255.0;
        if (!(value > 0.0 && value < 1.0))
            throw KvError(kArgErr, "grey outside the range of a gamma", __FILE__, __LINE__);
    }
    // The channels may get different exponents: linear values of 63.75 and 127.5 give 0.25 and
    // 0.5, hence exponents 2 and 1.
    for (int i = 0; i < 3; ++i)
        fCurves.GetCurve(i).CalcGamma(rgb(i) / 255.0);
}

void KvRGBXYZCurveTrafo::CalcCurves(KvMatrix& device, KvMatrix& measured)
{
    // The gamma fit needs black, full and a patch between: with fewer patches it would
    // take the linear values themselves as the curve (one patch's value becoming the
    // exponent, no patch the identity). The curves stay as they are.
    const int n = device.Width();
    if (n < 3 || device.Height() < 3 || measured.Width() != n)
        throw KvError(kArgErr, "tone curves need at least three patches", __FILE__, __LINE__);
    KvVector x[3] = {KvVector(n), KvVector(n), KvVector(n)};
    KvVector y[3] = {KvVector(n), KvVector(n), KvVector(n)};
    for (int c = 0; c < n; ++c)
    {
        KvVector xyz = measured.GetColVector(c);
        xyz.SetType(measured.GetType());
        // The base version is called so that the present curves stay out of the fit; what remains
        // between device and linear value is the tone curve itself.
        const KvVector linear = KvRGBXYZBaseTrafo::XYZ2RGB(Convert(kXYZ, xyz));
        for (int k = 0; k < 3; ++k)
        {
            x[k][c] = device(k, c) / 255.0;
            y[k][c] = linear(k) / 255.0;
        }
    }
    // The fit reads the inputs as a rising tone scale: order each channel's pairs by
    // device value. All curves are fitted before any is replaced.
    KvCurveLinearization fitted[3];
    for (int k = 0; k < 3; ++k)
    {
        // Sorting x moves the entries of y along with it, so each device value keeps its linear
        // value.
        KvSortRefVector(x[k], y[k]).Sort();
        fitted[k].CalcGammaCurve(x[k], y[k], 256);
    }
    for (int k = 0; k < 3; ++k)
        fCurves.GetCurve(k) = fitted[k];
}

void KvRGBXYZCurveTrafo::SetCurve(const KvCurveLinearization& curve)
{
    for (int i = 0; i < 3; ++i)
        fCurves.GetCurve(i) = curve;
}

void KvRGBXYZCurveTrafo::SetCurve(double code)
{
    // Zero, a NaN and negative numbers other than the two codes are refused. The exact comparison
    // works because callers pass the constants themselves.
    if (!(code > 0.0) && code != kCurveSRGB && code != kCurveLStar)
        throw KvError(kArgErr, "unknown tone curve", __FILE__, __LINE__);
    fCurves.SetCurves(code);
}

// --- KvStandardRGBTrafo ----------------------------------------------------------------

KvStandardRGBTrafo::KvStandardRGBTrafo(unsigned long srcType, unsigned long dstType, int type)
    : KvRGBXYZCurveTrafo(srcType, dstType)
{
    Init(type);
}

KvStandardRGBTrafo::~KvStandardRGBTrafo() = default;

void KvStandardRGBTrafo::Init(int type)
{
    if (type < 0 || type > 5)
        throw KvError(kArgErr, "standard RGB type outside 0..5", __FILE__, __LINE__);
    const StandardRGBSpace& space = kStandardSpaces[type];
    KvVector red, green, blue;
    if (type == 0)
    {
        // Goes through the default conversion, not through this model, so the result does not
        // depend on edits made before Init is called again.
        red = KvColorConversion(kXYZ, RGB(255, 0, 0));
        green = KvColorConversion(kXYZ, RGB(0, 255, 0));
        blue = KvColorConversion(kXYZ, RGB(0, 0, 255));
    }
    else
    {
        red = KvVector(3, kXYZ, space.red[0], space.red[1], space.red[2]);
        green = KvVector(3, kXYZ, space.green[0], space.green[1], space.green[2]);
        blue = KvVector(3, kXYZ, space.blue[0], space.blue[1], space.blue[2]);
    }
    // Clears a black left from earlier use first. The white is then the plain sum of the
    // colorants, and the scaling below multiplies a zero black, which stays zero.
    SetBlack(ZeroXYZ());
    SetColorants(red, green, blue);
    // Removes the rounding of the table: the Y sum of 100.01 for type 1 is brought to that of D50.
    Scale2White(D50XYZ());
    SetCurve(space.curve);
}

// --- KvOptimizeColorants ----------------------------------------------------------------

KvOptimizeColorants::KvOptimizeColorants() : fModel(nullptr) {}

KvOptimizeColorants::~KvOptimizeColorants() = default;

void KvOptimizeColorants::SetData(KvRGBXYZBaseTrafo& model, const KvMatrix& device,
                                  const KvMatrix& measured, bool zeroBlack)
{
    fModel = &model;
    fDevice = device;
    fMeasured = measured;
    // Both references are read while the model is still unfitted and stay fixed during the search,
    // which rewrites the model's colorants at every trial. The model must outlive its use here.
    fWhite = model.Convert(kXYZ, RGB(255, 255, 255));
    fBlack = zeroBlack ? ZeroXYZ() : model.Convert(kXYZ, RGB(0, 0, 0));
}

void KvOptimizeColorants::OptimizeColorants(KvRGBXYZBaseTrafo& model, const KvMatrix& device,
                                            const KvMatrix& measured, bool zeroBlack)
{
    KvMinimizeHookePlus minimizer;
    SetData(model, device, measured, zeroBlack);
    KvVector params = TrafoToParam();
    minimizer.MinimizeError(this, params);
    // The search leaves the model at whichever trial came last, so the parameters it settled on
    // are written back.
    ParamToTrafo(params);
}

KvVector KvOptimizeColorants::TrafoToParam() const
{
    if (fModel == nullptr) return KvVector();
    const KvVector c[3] = {fModel->Convert(kXYZ, RGB(255, 0, 0)),
                           fModel->Convert(kXYZ, RGB(0, 255, 0)),
                           fModel->Convert(kXYZ, RGB(0, 0, 255))};
    // Parameter 3 j + i is channel i of colorant j; green's Y is at 3 * 1 + 1 = 4. ParamToTrafo
    // reads the same layout.
    KvVector params(9);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            params(3 * j + i) = c[j](i);
    return params;
}

void KvOptimizeColorants::ParamToTrafo(const KvVector& params) const
{
    if (fModel == nullptr) return;
    const KvVector red(3, kXYZ, params[0], params[1], params[2]);
    const KvVector green(3, kXYZ, params[3], params[4], params[5]);
    const KvVector blue(3, kXYZ, params[6], params[7], params[8]);
    fModel->SetColorants(red, green, blue);
    // The reverse order of SetColors, on purpose for the outcome: Scale2White would rescale a
    // black set before it, while SetBlack keeps the white. Ending with SetBlack, the model has
    // exactly fWhite and fBlack.
    fModel->Scale2White(fWhite);
    fModel->SetBlack(fBlack);
}

double KvOptimizeColorants::CombineErrors(KvVector& errors)
{
    const int n = errors.GetDim();
    if (n == 0)
    {
        errors = KvVector(2, 0, 0.0, 0.0);
        return 0.0;
    }
    // Errors 1, 2, 3, 4, 20: 20 exceeds 4 + 3 and becomes 4. The mean is then 14 / 5 = 2.8, the
    // maximum 4, and the result 2.8 + 8 = 10.8. Sorting is what puts the largest error at n - 1.
    if (n >= 4)
    {
        KvSortVector(errors).Sort();
        // One outlier is damped to the second largest error.
        if (errors(n - 1) > errors(n - 2) + errors(n - 3)) errors(n - 1) = errors(n - 2);
    }
    const double mean = errors.Average();
    const double maximum = errors.Max();
    errors = KvVector(2, 0, mean, 2.0 * maximum);
    return mean + 2.0 * maximum;
}

double KvOptimizeColorants::CalcError(KvVector& errors, KvVector& params) const
{
    if (fModel == nullptr)
        throw KvError(kUndefProc, "colorant fit without a model", __FILE__, __LINE__);
    // Although the method is const, it rewrites the model's colorants through fModel; the model
    // shows the tried parameters afterwards.
    ParamToTrafo(params);
    KvCIETrafo cie;
    // Lab is taken relative to the fixed white for both colours, so errors of different trials can
    // be compared.
    cie.SetRefXYZ(fWhite, true);
    const KvColorDifference difference(KvColorDifference::kDeltaE76);
    const int n = fDevice.Width();
    errors = KvVector(n);
    // Column i of fDevice and of fMeasured must be the same patch, and fMeasured needs at least as
    // many columns.
    for (int i = 0; i < n; ++i)
    {
        KvVector measured = fMeasured.GetColVector(i);
        measured.SetType(fMeasured.GetType());
        KvVector device = fDevice.GetColVector(i);
        // Device columns are read as RGB whatever type the matrix carries; measured ones keep the
        // type of theirs.
        device.SetType(kRGB);
        const KvVector a = cie.Convert(kLab, measured);
        const KvVector b = cie.Convert(kLab, fModel->Convert(kXYZ, device));
        errors(i) = difference.Delta(a, b);
    }
    return CombineErrors(errors);
}

// --- AdjustColorants -------------------------------------------------------------------

void AdjustColorants(KvVector& red, KvVector& green, KvVector& blue, const KvVector& white)
{
    const unsigned long types[3] = {red.GetType(), green.GetType(), blue.GetType()};
    KvVector c[3] = {KvColorConversion(kXYZ, red), KvColorConversion(kXYZ, green),
                     KvColorConversion(kXYZ, blue)};
    const KvVector W = KvColorConversion(kXYZ, white);
    KvVector c0[3] = {c[0], c[1], c[2]};

    // The factors come from the colorants shrunk into the real colour solid; the
    // unshrunk colorants are scaled by them.
    const KvRealColorTrafo real;
    for (int j = 0; j < 3; ++j)
    {
        c[j] = real.ShrinkToRealColor(c[j]);
        // The largest channel ratio to the white. For c[j] = (48, 25, 2) and W = (96, 100, 82) it
        // is 0.5, so the unshrunk colorant is doubled. A maximum of 0 has no usable factor and
        // leaves the colorant unscaled.
        const double m = DivElems(c[j], W).Max();
        if (m != 0.0) c0[j] *= 1.0 / m;
    }

    // Raise each colorant where the three together would not reach the white.
    for (int i = 0; i < 3; ++i)
    {
        // Reads come from c0 and writes go to c, so raising one colorant does not affect the next.
        // With W = 100 and values 50, 30, 10 the gap is 10, and each colorant takes it in full:
        // 60, 40, 20.
        c[0](i) = std::max(c0[0](i), W(i) - c0[1](i) - c0[2](i));
        c[1](i) = std::max(c0[1](i), W(i) - c0[0](i) - c0[2](i));
        c[2](i) = std::max(c0[2](i), W(i) - c0[0](i) - c0[1](i));
    }
    // The tag must say XYZ before the conversions below, which start from the type of their input.
    for (KvVector& v : c)
        v.SetType(kXYZ);
    red = KvColorConversion(types[0], c[0]);
    green = KvColorConversion(types[1], c[1]);
    blue = KvColorConversion(types[2], c[2]);
}
