// Smoothing of measurement data: a new measured matrix in which each patch has been
// pulled toward what its neighbours or a device model fitted to the whole chart say it
// should be. The method is chosen at construction:
//   -1, 0  neighbourhood smoothing with Gaussian weights (off while the width is 0);
//   1      leave-one-out interpolation from the other patches (cube corners are kept);
//   2      residual correction: a patch moves by what its neighbours' model residuals
//          have in common, damped so that small corrections vanish;
//   3      model replacement: every patch becomes the fitted model's prediction.
// The inputs are never changed. Methods 2 and 3 fit a device model and can be
// cancelled through the progress.
#pragma once

class KvMatrix;
class KvProgress;
class KvVector;

enum eKvSmoothingMethod
{
    kKvSmoothingNeighbours = 0,
    kKvSmoothingByInterpolation = 1,
    kKvSmoothingByCorrection = 2,
    kKvSmoothingByModel = 3,
};

class KvSmoothing
{
public:
    // Width 0 (neighbourhood smoothing off) and a correction limit of 1000000.
    explicit KvSmoothing(int method);

    // The smoothed measurements of the method. A method outside -1..3 is error 3
    // (ArgErr) before anything is computed. Measured (any CIE or spectral type) and
    // device matrix must have the same width; a missing column is error 7.
    KvMatrix Smooth(const KvMatrix& measured, const KvMatrix& device, KvProgress* progress) const;

    KvMatrix SmoothMethod0(const KvMatrix& measured, const KvMatrix& device,
                           KvProgress* progress) const;
    KvMatrix SmoothByInterpolation(const KvMatrix& measured, const KvMatrix& device,
                                   KvProgress* progress) const;
    // Result in 'Lab ' for CIE and spectral input, else in the measured type.
    KvMatrix SmoothByCorrection(const KvMatrix& measured, const KvMatrix& device,
                                KvProgress* progress) const;
    // Result in the model's output type.
    KvMatrix SmoothByModel(const KvMatrix& measured, const KvMatrix& device,
                           KvProgress* progress) const;

    // Weighted mean of the columns with weights 1 / (|column| + 1), so that long
    // (outlying) columns count less. No columns: error 3.
    static KvVector CalcTypicalVector(const KvMatrix& columns);

    // The move residual correction makes from the neighbours' typical correction: cut to
    // twice the patch's own residual length, damped by 1 - exp(-|o|^2 / s2) and shortened
    // from length L to L - 1/L; a correction of length 1 or less becomes 0.
    static KvVector DampCorrection(const KvVector& correction, double residual, double s2);

    int GetMethod() const { return fMethod; }
    double GetSmoothingWidth() const { return fSmoothingWidth; }
    double GetMaxCorrection() const { return fMaxCorrection; }

protected:
    // The new value v of measurement m, moved back toward m so that it lies at most the
    // correction limit away from it.
    KvVector LimitMove(const KvVector& m, const KvVector& v) const;

    int fMethod;
    double fSmoothingWidth; // distance in device values at which a weight halves
    double fMaxCorrection;  // largest move of methods 0 and 1
};
