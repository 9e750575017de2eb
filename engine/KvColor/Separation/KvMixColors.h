// Ink mixing models: predicting the colour of a print from its ink amounts, given the
// colour of every ink printed solid and the colour of the substrate.
//
// KvMixInkTrafo mixes inks additively or subtractively (each ink, in print order,
// filters the colour below it, covers a share of it with its own colour and is
// corrected by a per-ink parameter); KvSubstractiveInkTrafo adds a print order and fits
// the opacities and parameters to measured overprints; KvMergeInk2ColorTrafo prints
// further inks over a process colour model.
#pragma once

#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvMinimize.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

class KvCurveLinearization;

class KvMixInkTrafo : public KvTrafo
{
public:
    // Tone models of ChannelAmountToColor.
    enum
    {
        kCurveAuto = 0,     // the tone table when there is one, else 3 (spectra) or 4
        kCurveLab = 1,      // linear between substrate and solid in Lab
        kCurveSqrtXYZ = 2,  // linear in the square root of XYZ, then squared
        kCurveYule = 3,     // Yule-Nielsen on reflectance spectra
        kCurveLcs = 4,      // linear in Lcs
        kCurveToneTable = 5 // the measured single-ink ramp
    };

    // One ink. Colours are stored as reflectance spectra ('refl').
    struct ColorInfo
    {
        KvVector colour;              // the ink printed solid on the substrate
        double opacity = 0.0;         // share of its own colour covering what lies below, 0..1
        double param = 0.0;           // correction term of the subtractive mix
        double yuleNielsen = 2.0;     // Yule-Nielsen factor n
        double curveCorrection = 0.0; // bends the amount: x + k (x - x^2)
        int mode = 0;                 // 1: the ink replaces the colour below it
        int curveType = 0;            // tone model (kCurve...)
        KvVector toneValues;          // amounts (percent) of a measured ramp, rising
        KvMatrix toneColours;         // the measured colours of that ramp, one column each
    };

    // No inks; the white base is a 'refl' spectrum of 36 ones.
    KvMixInkTrafo();
    ~KvMixInkTrafo() override;

    // The number of inks and their ink space.
    int GetSrcDim() const override;
    unsigned long GetSrcType() const override;
    // The subtractive mix in channel order (a reflectance spectrum).
    KvVector Transform(const KvVector& amounts) override;

    // A new ink of default fields with the colour; returns its index. A vector whose
    // type is not a colour type is error 3 and adds nothing.
    int AddColor(const KvVector& colour);
    // The same type test (error 3); the colour is stored as 'refl'.
    void SetColor(int ink, const KvVector& colour);
    void SetWhiteBase(const KvVector& colour);
    const KvVector& GetWhiteBase() const { return fWhite; }
    int GetInkCount() const { return fInks.GetCount(); }
    // The ink (error 7 for an index outside the inks).
    const ColorInfo& GetInk(int ink) const;

    // A negative ink sets the value on every ink.
    void SetOpacity(int ink, double opacity);
    void SetSubstractiveParam(int ink, double param);
    void SetCurveType(int ink, int type);
    void SetCurveCorrection(int ink, double k);
    void SetSubstractiveMode(int ink, int mode);
    // A negative ink answers the mean over all inks (0 without inks).
    double GetOpacity(int ink) const;
    double GetSubstractiveParam(int ink) const;
    double GetYuleNielsenGamma(int ink) const;
    double GetCurveCorrection(int ink) const;

    // Every field of other's ink into this ink; nothing for a null other; an ink outside
    // this model's inks is error 3.
    virtual void CopyColor(int ink, const KvMixInkTrafo* other, int otherInk);
    // Sum of the ink colours weighted by the amounts ('refl' when amounts and inks are
    // spectral, else 'XYZ ').
    virtual KvVector MixAdditive(const KvVector& amounts);
    // The inks one over the other, in the given order (empty: channel order); amounts
    // of 0.1 % or less leave the colour unchanged.
    virtual KvVector MixSubstractive(const KvVector& amounts);
    virtual KvVector MixSubstractive(const KvVector& amounts, const KvArray<int>& order);
    // The colour of one ink at an amount 0..1 printed on the white base.
    virtual KvVector ChannelAmountToColor(int ink, double amount);
    virtual KvVector MixColorsAdditive(const KvVector& a, const KvVector& b);
    // One ink colour over the colour below it, element by element in 'refl' (when either
    // is spectral) or 'XYZ ': below x ink / white, corrected by 0.1 x param x ((white -
    // below) + (result - ink)); an opacity > 0 first takes that share of the solid out of
    // the ink and adds it back at the end.
    virtual KvVector MixColorsSubstractive(const KvVector& below, const KvVector& ink,
                                           const KvVector& white, double opacity,
                                           const KvVector& inkSolid, double param);

    // The Yule-Nielsen tone of an ink: both colours as reflectance spectra ('refl'),
    // mixed as (1 - amount) paper^(1/n) + amount solid^(1/n), negative values limited
    // to 0, raised to the power n (signs kept). amount 0 gives the paper, 1 the solid.
    // An n that is not a positive number is error 3.
    static KvVector YuleNielsen(const KvVector& solid, const KvVector& paper, double amount,
                                double n);

protected:
    ColorInfo& Ink(int ink);
    // The amounts on 0..1; an untyped vector counts as percent of this model's inks.
    KvVector NormAmounts(const KvVector& amounts) const;
    // One ink over result at amount x, as the subtractive mix does it; wtype follows a
    // spectral ink colour.
    void OverprintInk(KvVector& result, unsigned long& wtype, int ink, double x);

    KvArray<ColorInfo> fInks;
    KvVector fWhite;
};

// The mixing model with a print order whose inks, opacities and parameters are fitted
// to measured overprints.
class KvSubstractiveInkTrafo : public KvMixInkTrafo
{
public:
    KvSubstractiveInkTrafo();
    ~KvSubstractiveInkTrafo() override;

    KV_DECLARE_CAST(KvSubstractiveInkTrafo, KvMixInkTrafo)

    // The subtractive mix in print order.
    KvVector Transform(const KvVector& amounts) override;

    // Device data: one channel per row in percent of an ink type, one patch per column;
    // measured: the colour of each patch. Opacities and parameters to 0, inks from the
    // data, then the print order and all parameters fitted. Data without patches, of
    // different patch counts or without an ink type: error 3.
    virtual void InitWithColors(const KvMatrix& device, const KvMatrix& measured);
    // One ink (amount 0..1) over a given colour; an empty inkColour means the ink's own
    // colour at that amount.
    virtual KvVector MixColorSubstractive(const KvVector& below, int ink, double amount,
                                          const KvVector& inkColour);

    // White base, ink colours and single-ink tone ramps from the data.
    void ColorsToInks(const KvMatrix& device, const KvMatrix& measured);
    // Tries the channel order, darkest ink first and lightest first; keeps the best
    // (earlier on a tie). Returns 0, or the number of inks when there are fewer than two.
    long OptimizeInkOrderAndAllParam(const KvMatrix& device, const KvMatrix& measured);
    // Fits every ink in the current order; the first ink printed gets the mean of the
    // others. Returns the sum of the squared per-ink errors.
    double OptimizeAllParam(const KvMatrix& device, const KvMatrix& measured);
    // Fits opacity and parameter of one ink (negative: all together) on the overprints of
    // solid inks that contain it and no ink printed after it; returns the fit's error (0
    // and nothing changed without such patches).
    double OptimizeParam(const KvMatrix& device, const KvMatrix& measured, int ink);
    // The identity order is stored as the empty order.
    void SetInkOrder(const KvArray<int>& order);
    const KvArray<int>& GetInkOrder() const { return fOrder; }

    // Opacity 0..1 of a spot ink printed over another ink, from the four measurements:
    // spot and other ink on paper, paper, spot over the other ink.
    static double CalcSpotColorOpacity(const KvVector& spotOnPaper, const KvVector& paper,
                                       const KvVector& inkOnPaper, const KvVector& spotOverInk);

protected:
    KvArray<int> fOrder;
};

// Error of one ink's (opacity, parameter) over a set of patches: per-patch Delta E 1976
// between measured and predicted colours; the result is their sum of squares. The trial
// point is clamped to opacity 0..1 and parameter -1..1 in place.
class KvCorrectionAndOpacityErrorTrafo : public KvErrorFunc
{
public:
    KvCorrectionAndOpacityErrorTrafo(KvSubstractiveInkTrafo* model, const KvMatrix& device,
                                     const KvMatrix& measured, int ink);
    ~KvCorrectionAndOpacityErrorTrafo() override;

    double CalcError(KvVector& errors, KvVector& params) const override;

private:
    KvSmartPtr<KvSubstractiveInkTrafo> fModel;
    KvMatrix fDevice;
    KvMatrix fMeasured;
    int fInk;
};

// Spot inks over a process colour model: the first channels go through the process
// transform, every further channel is overprinted subtractively in channel order. The
// inks cover every channel, the process channels included.
class KvMergeInk2ColorTrafo : public KvSubstractiveInkTrafo
{
public:
    KvMergeInk2ColorTrafo();
    ~KvMergeInk2ColorTrafo() override;

    // The process transform's destination (asked for source 0); without one KvTrafo's.
    int GetDstDim(int srcDim) const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& amounts) override;
    // Partial amounts go through the tone curve first, when there is one.
    KvVector ChannelAmountToColor(int ink, double amount) override;

    void SetTrafo(KvTrafo* trafo, bool adopt);
    KvTrafo* GetTrafo() const { return fProcess.Get(); }
    const KvCurveLinearization* GetToneCurve() const { return fCurve.Get(); }

    // Tone curve that gives ownChannel (negative: the first ink after the process
    // channels) the visual tone scale of refChannel of the reference (negative: black,
    // or the last channel of fewer than four) -- of the process transform when reference
    // is null, none (identity) without either. A channel outside the inks is error 3.
    void CalcLinearization(KvTrafo* reference, int refChannel, int ownChannel);

protected:
    KvSmartPtr<KvTrafo> fProcess;
    KvSmartPtr<KvCurveLinearization> fCurve;
};
