// Grey balance from measurements of a printed chart: curves for the C, M and Y (or R, G
// and B) channels that turn a neutral device ramp into the device values that print
// neutral greys. Curves 0, 1 and 2 of the linearization are written; further channels
// keep their curves.
//
//   KvGrayBalance          balances each grey step in a*b* against a neutral that runs
//                          from the measured paper to the measured CMY black
//   KvOptimizeGrayBalance  the same, applied as a correction of the existing curves
//                          (the chart was printed through them)
//   KvCIEGrayBalance       neutral targets in XYZ with perceptual black/white
//                          compression, device values by inverse interpolation
#pragma once

#include "KvColor/Separation/KvColorLinearization.h"

class KvGrayBalance : public KvCalcColorLinearization
{
public:
    KvGrayBalance(const KvMatrix& device, const KvMatrix& measured);

    // Curves 0..2 into lin (null: nothing). Device data of fewer than three channels, or
    // measured data of another patch count, is error 3.
    void CalcCurves(KvColorLinearization* lin) override;
    void CalcLinearizationCurve(int channel, const KvVector& x, const KvVector& y,
                                KvColorLinearization* lin) override;

    // The first three device channels ('RGB ' or 'CMY ') and the measured colours of the
    // patches whose further channels are all exactly 0, in chart order.
    void ExtractSamples(KvMatrix& samples, KvMatrix& measured) const;
    // Appends the cyan, magenta, yellow, red, green and blue solids of the corner table
    // that the samples lack (no sample within 0.1 device units).
    static void AddCorners(KvMatrix& samples, KvMatrix& measured);
    // The model's colour of its source type's white resp. of the overprint of the first
    // three channels (further channels at white); a null model is error 3.
    KvVector GetMeasWhite(KvTrafo* model) const;
    KvVector GetMeasBlack(KvTrafo* model) const;
    // The same interpolated from paired data.
    KvVector GetMeasWhite(const KvMatrix& device, const KvMatrix& measured) const;
    KvVector GetMeasBlack(const KvMatrix& device, const KvMatrix& measured) const;
    // The data interpolated at the colour (point interpolation of the pairs).
    static KvVector InterpolateColor(const KvMatrix& device, const KvMatrix& measured,
                                     const KvVector& colour);
    // Moves device (in and out) so that the model prints the a*b* of target, the sum of
    // the three channels kept; returns the Delta-ab left.
    static double BalanceRefColor(const KvVector& target, KvVector& device, KvTrafo* model);

    // What the last CalcCurves left: the number of grey steps searched, those whose
    // balance search stayed more than kMissedBalance Delta-ab away from its neutral, and
    // the largest such rest. No step balanced fails the calculation with error 28 (the
    // curves would mean nothing); some steps missed record a warning (code 76, the
    // engine's last error, not thrown), the curves being approximate there. Data
    // without a single patch whose channels from index 3 on are 0 is error 59: the
    // corner table alone is no printer.
    static constexpr double kMissedBalance = 0.5;
    static constexpr double kMidGreyLow = 0.3, kMidGreyHigh = 0.7;
    bool HasMidGrey() const { return fMidGrey; }
    int GetSteps() const { return fSteps; }
    int GetMissedSteps() const { return fMissedSteps; }
    double GetWorstBalanceError() const { return fWorstBalanceError; }

protected:
    // lin set to the device type (when its type differs) with at least as many curves as
    // the device has channels. A calculation that corrects the curves refuses (10, naming
    // both types, lin unchanged) curves of another type that are not all the identity.
    void PrepareLinearization(KvColorLinearization* lin) const;
    // Samples, table corners, measured colours as Lab.
    void LabSamples(KvMatrix& samples, KvMatrix& lab) const;
    void NoteStep(double error);
    void ResetReport();
    // The error or warning above, once every step is searched.
    void Report() const;

    int fSteps = 0;
    int fMissedSteps = 0;
    double fWorstBalanceError = 0.0;
    // Whether the last LabSamples found a mid grey: three inks together, each within
    // kMidGreyLow..kMidGreyHigh of its range. Without one the middle of the curves rests
    // on interpolation between the light greys, the solids and the table corners (a
    // press chart without mid greys balanced up to Delta-ab 5.3 off neutral): the curves
    // come back with a warning (code 76).
    mutable bool fMidGrey = true;
    // Whether the calculation corrects the curves it is given (an adjustment) rather than
    // replacing them: curves of another device type than the data's are then refused.
    bool fCorrectsCurves = false;
};

// The grey balance measured through existing curves, composed into them: each sample of
// a curve becomes old(correction(x)).
class KvOptimizeGrayBalance : public KvGrayBalance
{
public:
    KvOptimizeGrayBalance(const KvMatrix& device, const KvMatrix& measured);
    // An existing curve without samples (identity, gamma or a coded curve) becomes a
    // sampled curve of 256 samples.
    void CalcLinearizationCurve(int channel, const KvVector& x, const KvVector& y,
                                KvColorLinearization* lin) override;
};

// Neutral targets between the measured paper and the measured CMY black, found by
// inverse interpolation of the data; refinement 0 refines each step with an inverse of
// the fitted model that keeps the separation.
class KvCIEGrayBalance : public KvGrayBalance
{
public:
    KvCIEGrayBalance(const KvMatrix& device, const KvMatrix& measured, long refinement);
    void CalcCurves(KvColorLinearization* lin) override;
    void CalcLinearizationCurve(int channel, const KvVector& x, const KvVector& y,
                                KvColorLinearization* lin) override;

private:
    long fRefinement;
};
