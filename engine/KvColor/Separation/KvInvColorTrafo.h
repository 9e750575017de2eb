// Inverse colour transforms: the way back from a colour to the device values that
// print it. KvInvTrafo is the inverse of its reference transform (dimensions and types
// swapped); KvInvColorTrafo inverts a forward device model numerically, searching for
// each target the device colour whose modelled colour is closest to it.
#pragma once

#include <atomic>

#include "KvColor/KvColorDifference.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMinimize.h"
#include "KvMath/KvPerThread.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvVector.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"

class KvCIESeparation;
class KvColorSeparationBase;
class KvKDVectorTree;
class KvLinkGenericTrafo;
class KvMultiColorGeneration;
class KvProgress;
class KvTrafoList;

// The inverse of the reference transform; without a reference every dimension and
// type is 0. It answers "KvInvTrafo" and then defers to KvTrafo: asking an inverse
// for "KvRefTrafo" answers no, although it derives from it.
class KvInvTrafo : public KvRefTrafo
{
public:
    KvInvTrafo();
    ~KvInvTrafo() override;
    KV_DECLARE_CAST(KvInvTrafo, KvTrafo)

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;

    // GetDstDim(0) zeros of type GetDstType(0).
    virtual KvVector GetStartPt(const KvVector& target);
};

// Numeric inverse of a forward device model (device values -> colour) by pattern
// search over the colour difference to the target, with optional ink and
// reference-vector penalties and a shortcut for targets at or below the device black.
class KvInvColorTrafo : public KvInvTrafo, public KvErrorFunc
{
public:
    KvInvColorTrafo();
    ~KvInvColorTrafo() override;
    KV_DECLARE_CAST(KvInvColorTrafo, KvInvTrafo)

    virtual double GetError() const { return fError.Get(); }
    virtual KvVector GetTargetColor() const { return fTargetColor.Get(); }
    virtual KvVector GetLastResult() const { return fLastResult.Get(); }
    // The error of x (adjusted in place); pcs is the model colour of x, computed when
    // it comes in empty; diff receives the difference components and penalties.
    virtual double CalcColorError(KvVector& diff, KvVector& pcs, KvVector& x) const;
    // The reference transform applied to c.
    virtual KvVector CalcDCStoPCS(const KvVector& c) const;
    // CalcColorError with an empty pcs; the minimiser's error function.
    double CalcError(KvVector& diff, KvVector& x) const override;
    virtual double GetMaxError() const { return fMaxError; }
    // A negative value restores gInvColorDefaultErrLimit.
    virtual void SetMaxError(double e);
    virtual void SetMinDelta(double d) { fMinDelta = d; }
    // The raw value when above 0, else 0.001 of the device type's value range.
    virtual double GetMinDelta() const;
    virtual void SetMaxDelta(double d) { fMaxDelta.Get() = d; }
    // The raw value when above 0, else 0.5 of the device type's value range.
    virtual double GetMaxDelta() const;
    virtual void SetRho(double rho) { fRho = rho; }
    // The raw value when above 0, else gInvColorDefaultRho.
    virtual double GetRho() const;
    virtual void SetAdjustColorTrafo(KvTrafo* t, bool adopt);
    // c through the adjustment transform (when set), then clipped to its type's range
    // with the raw minimum step as snapping distance.
    virtual KvVector AdjustColor(const KvVector& c) const;
    // Stores c converted to the model's colour type and, for CIE types, further to the
    // type in which the metric measures.
    virtual void SetTargetColor(const KvVector& c);
    // The start colour if set, else the target, as a device colour, adjusted.
    virtual KvVector CalcStartColor();
    // The search from start; sets the error.
    virtual KvVector DoOptimize(const KvVector& start);
    KvVector Transform(const KvVector& target) override;

    // A negative mode is ignored.
    void SetColorDifference(eKvColorDifference mode);
    // Ink penalty weight and grey threshold (each off while 0 or less).
    void SetRespectInkRange(double weight, double threshold);
    // Kept per thread: a search of a parallel loop may weigh its reference by its own factor.
    void SetRefVectorFactor(double f) { fRefVectorFactor.Get() = f; }
    double GetRefVectorFactor() const { return fRefVectorFactor.Get(); }
    // Fixed start colour of the following searches; an empty vector removes it.
    void SetStartColor(const KvVector& c) { fStartColor.Get() = c; }
    // The modelled colour of the device's full black and its device values; the
    // search is skipped for targets at or below that black.
    void SetBlackPoint(const KvVector& pcs, const KvVector& dcs);
    const KvVector& GetStartColor() const { return fStartColor.Get(); }
    eKvColorDifference GetColorDifference() const { return fDifference.GetType(); }
    // The adjustment transform keeps no history (the same colour in, the same colour
    // out, whenever it is asked): an adjustment that left a colour unchanged is then not
    // repeated on it, and every search and its result stay the same, value for value.
    // Off by default.
    void SetPureAdjustment(bool on) { fPureAdjustment = on; }
    bool GetPureAdjustment() const { return fPureAdjustment; }
    // The start of every search lies near its answer (a coarse table's value, the source
    // colour of a link between like devices): one search with steps that only shrink,
    // from the size the start's error calls for down to a few smallest steps (more of
    // them while the best error stays above one unit of colour difference: a target out
    // of reach), and no fine search after it. Off by default.
    void SetNearStart(bool on) { fNearStart = on; }
    bool GetNearStart() const { return fNearStart; }
    // With a near start, up to three Gauss-Newton steps on the error vector come first
    // (the slopes from forward differences of two smallest steps; none at a parameter's
    // bound). A start inside the gamut is usually answered by them; after one that
    // moved, the search starts with a step of at most half their last one (at least
    // eight smallest steps). The smooth links' refinement, whose starts are table
    // values, turns it on; for starts whose search is already short (a coarser grid's
    // answer) it costs more than it saves. Off by default.
    void SetNewtonSteps(bool on) { fNewtonSteps = on; }
    bool GetNewtonSteps() const { return fNewtonSteps; }
    // The following searches of the calling thread take their start colour as their
    // answer: its error is measured and nothing is searched (for a caller that has the
    // answer from an earlier search of the same target). Kept per thread, as the start
    // colour is. Off by default.
    void SetStartIsAnswer(bool on) { fStartIsAnswer.Get() = on; }
    bool GetStartIsAnswer() const { return fStartIsAnswer.Get(); }
    // What the searches cost since construction or the last ResetCounts, summed over all
    // threads: errors measured, and searches that took their start as their answer. For
    // inspection; the counts change no result. Counted only while SetCounting(true) is in
    // force (process-wide): a count is a write that all threads of a loop share.
    static void SetCounting(bool on);
    long GetErrorEvaluations() const { return fEvaluations.load(std::memory_order_relaxed); }
    long GetStartsTakenAsAnswer() const { return fStartAnswers.load(std::memory_order_relaxed); }
    void ResetCounts();

    // Target, start colour, step, error and last result of a search are kept per
    // thread: safe while the model and the adjustment transform are.
    bool IsThreadSafe() const override { return IsExactly<KvInvColorTrafo>() && PartsAreThreadSafe(); }
    // Where Transform may run on several threads: the error of a point reads the target,
    // the reference and its factor, which a search sets before it starts, and writes
    // only the counts; the model and the adjustment then carry nothing from one call to
    // the next that a parallel loop could tell apart. One error is a model transform.
    bool MeasuresInParallel() const override { return IsThreadSafe(); }

protected:
    void SetLastResult(const KvVector& c) { fLastResult.Get() = c; }
    // The error of x, a colour the adjustment keeps as it is, with pcs its model colour:
    // the rest of CalcColorError after the adjustment.
    double ErrorOfAdjusted(KvVector& diff, KvVector& pcs, const KvVector& x) const;
    KvTrafo* GetAdjustColorTrafo() const { return fAdjustColorTrafo.Get(); }
    // The model and the adjustment transform may run on several threads at once.
    virtual bool PartsAreThreadSafe() const;

private:
    KvColorDifference fDifference;
    KvSmartPtr<KvTrafo> fAdjustColorTrafo;
    double fRespectInkWeight = 0.0;
    double fRespectInkThreshold = 0.0;
    KvPerThread<KvVector> fTargetColor;
    KvPerThread<KvVector> fLastResult;
    KvPerThread<double> fError{0.0};
    double fMaxError;
    KvPerThread<KvVector> fStartColor;
    KvPerThread<bool> fStartIsAnswer{false};
    KvPerThread<double> fMaxDelta{0.0};
    double fMinDelta = 0.0;
    double fRho = 0.0;
    KvPerThread<double> fRefVectorFactor{0.0};
    KvVector fBlackPointPCS;
    KvVector fBlackPointDCS;
    bool fPureAdjustment = false;
    bool fNearStart = false;
    bool fNewtonSteps = false;
    mutable std::atomic<long> fEvaluations{0};
    std::atomic<long> fStartAnswers{0};
};

// --- Parametric inverses -------------------------------------------------------------------
// The search runs on a small parameter vector that a fixed rule (the strategy) turns into
// device values; channels the parameters do not set come from the adjusted reference
// colour. Callers set the reference vector (usually the source colour of a link) before
// each Transform.
class KvParametricInvColorTrafo : public KvInvColorTrafo
{
public:
    KvParametricInvColorTrafo();
    ~KvParametricInvColorTrafo() override;
    KV_DECLARE_CAST(KvParametricInvColorTrafo, KvInvColorTrafo)

    virtual KvVector Param2Color(const KvVector& p) const = 0;
    virtual KvVector Color2Param(const KvVector& c) const = 0;
    // p limited to 0..255 for an 'RGB ' device, else to 0..100.
    virtual KvVector AdjustParam(const KvVector& p) const;

    // Sets the model, resets the reference to the device's mid colour (half way between
    // white and the four-ink black), builds a CIE separation for devices of five or
    // more channels and sets the step to automatic.
    void SetRefTrafo(KvTrafo* model, bool adopt) override;
    void SetRefVector(const KvVector& r) override;
    // The error of the device colour of p; when clipping moves that colour far (squared
    // distance above half the smallest step), p is pulled back onto the clipped colour.
    double CalcError(KvVector& diff, KvVector& p) const override;
    KvVector CalcStartColor() override;
    KvVector Transform(const KvVector& target) override;

    const KvVector& GetRefDeviceColor() const { return fRefDeviceColor.Get(); }
    const KvVector& GetAdjustedRefColor() const { return fAdjustedRefColor.Get(); }

protected:
    // Without a CIE separation (devices of up to four channels) the reference colours
    // are the only per-call state, kept per thread.
    bool PartsAreThreadSafe() const override;

    // The device colour of the reference and its adjusted form, per thread.
    KvVector& RefDevice() { return fRefDeviceColor.Get(); }
    const KvVector& RefDevice() const { return fRefDeviceColor.Get(); }
    KvVector& AdjustedRef() { return fAdjustedRefColor.Get(); }
    const KvVector& AdjustedRef() const { return fAdjustedRefColor.Get(); }

    KvSmartPtr<KvCIESeparation> fCIESeparation;

private:
    KvPerThread<KvVector> fRefDeviceColor;
    KvPerThread<KvVector> fAdjustedRefColor;
};

// CMY searched; the black (and CMYK) from the separation, or from the plain colour
// conversion without one.
class KvInvColorTrafoSeparation : public KvParametricInvColorTrafo
{
public:
    KvInvColorTrafoSeparation(KvColorSeparationBase* separation, bool adopt);
    ~KvInvColorTrafoSeparation() override;
    KV_DECLARE_CAST(KvInvColorTrafoSeparation, KvParametricInvColorTrafo)
    bool IsThreadSafe() const override;

    KvVector Param2Color(const KvVector& p) const override;
    KvVector Color2Param(const KvVector& c) const override;
    // p limited to 0..100 in place; no pull-back.
    double CalcError(KvVector& diff, KvVector& p) const override;

private:
    KvSmartPtr<KvColorSeparationBase> fSeparation;
};

// CMY searched; the black is the reference's black as a share of the largest black the
// CMY allows, limited into the black range.
class KvInvColorTrafoBlackAmount : public KvParametricInvColorTrafo
{
public:
    KvInvColorTrafoBlackAmount();
    ~KvInvColorTrafoBlackAmount() override;
    KV_DECLARE_CAST(KvInvColorTrafoBlackAmount, KvParametricInvColorTrafo)
    bool IsThreadSafe() const override { return IsExactly<KvInvColorTrafoBlackAmount>() && PartsAreThreadSafe(); }

    // Bounds in either order.
    virtual void SetBlackRange(double low, double high);
    KvVector Param2Color(const KvVector& p) const override;
    KvVector Color2Param(const KvVector& c) const override;

private:
    KvSmartPtr<KvColorSeparationBase> fBlackModel;
    // Set per colour by the link's reference transform: per thread.
    KvPerThread<double> fBlackRangeLow{0.0};
    KvPerThread<double> fBlackRangeHigh{100.0};
};

// Keeps the black share of the reference's grey component. Mode 0 takes the grey as the
// smallest of C, M, Y; mode 1 as min(average, 2 min). Other modes are error 3. A device of
// one or two channels has no grey component: its channels are searched as they are.
class KvInvColorTrafoKeepSeparation : public KvParametricInvColorTrafo
{
public:
    explicit KvInvColorTrafoKeepSeparation(int mode);
    ~KvInvColorTrafoKeepSeparation() override;
    KV_DECLARE_CAST(KvInvColorTrafoKeepSeparation, KvParametricInvColorTrafo)
    bool IsThreadSafe() const override { return IsExactly<KvInvColorTrafoKeepSeparation>() && PartsAreThreadSafe(); }

    // Balance k / (g + k), 0 when g + k is 0.
    virtual void SetColorBalance(double grey, double black);
    double GetColorBalance() const { return fColorBalance.Get(); }
    void SetRefVector(const KvVector& r) override;
    KvVector Param2Color(const KvVector& p) const override;
    KvVector Color2Param(const KvVector& c) const override;

private:
    KvPerThread<double> fColorBalance{0.0};
    int fMode;
};

// CMY searched, black 0.
class KvInvColorTrafoNoBlack : public KvParametricInvColorTrafo
{
public:
    KvInvColorTrafoNoBlack();
    ~KvInvColorTrafoNoBlack() override;
    KV_DECLARE_CAST(KvInvColorTrafoNoBlack, KvParametricInvColorTrafo)
    bool IsThreadSafe() const override { return IsExactly<KvInvColorTrafoNoBlack>() && PartsAreThreadSafe(); }

    KvVector Param2Color(const KvVector& p) const override;
    KvVector Color2Param(const KvVector& c) const override;
};

// Only the black searched; every other channel from the reference.
class KvInvColorTrafoOptimizeBlack : public KvParametricInvColorTrafo
{
public:
    KvInvColorTrafoOptimizeBlack();
    ~KvInvColorTrafoOptimizeBlack() override;
    KV_DECLARE_CAST(KvInvColorTrafoOptimizeBlack, KvParametricInvColorTrafo)
    bool IsThreadSafe() const override { return IsExactly<KvInvColorTrafoOptimizeBlack>() && PartsAreThreadSafe(); }

    KvVector Param2Color(const KvVector& p) const override;
    // Error 7 for a colour of fewer than four channels.
    KvVector Color2Param(const KvVector& c) const override;
};

// CMY searched; black and further channels from the reference.
class KvInvColorTrafoOptimizeCMY : public KvParametricInvColorTrafo
{
public:
    KvInvColorTrafoOptimizeCMY();
    ~KvInvColorTrafoOptimizeCMY() override;
    KV_DECLARE_CAST(KvInvColorTrafoOptimizeCMY, KvParametricInvColorTrafo)
    bool IsThreadSafe() const override { return IsExactly<KvInvColorTrafoOptimizeCMY>() && PartsAreThreadSafe(); }

    KvVector Param2Color(const KvVector& p) const override;
    KvVector Color2Param(const KvVector& c) const override;
};

// Offsets of C, M, Y from the reference device colour; a common grey change moves into
// black by the reference's black share.
class KvInvColorTrafoOptimizeCMYK : public KvParametricInvColorTrafo
{
public:
    KvInvColorTrafoOptimizeCMYK();
    ~KvInvColorTrafoOptimizeCMYK() override;
    KV_DECLARE_CAST(KvInvColorTrafoOptimizeCMYK, KvParametricInvColorTrafo)
    bool IsThreadSafe() const override { return IsExactly<KvInvColorTrafoOptimizeCMYK>() && PartsAreThreadSafe(); }

    double GetColorBalance() const { return fColorBalance.Get(); }
    void SetRefVector(const KvVector& r) override;
    KvVector AdjustParam(const KvVector& p) const override;
    KvVector Param2Color(const KvVector& p) const override;
    KvVector Color2Param(const KvVector& c) const override;

private:
    KvPerThread<double> fColorBalance{0.0};
};

// CMY searched; keeps the reference's black, raised towards a preferred minimum and
// kept within what the CMY allows and the black range.
class KvInvColorTrafoPreferBlack : public KvParametricInvColorTrafo
{
public:
    KvInvColorTrafoPreferBlack(double preferLow, double preferHigh, double blackLow,
                               double blackHigh);
    ~KvInvColorTrafoPreferBlack() override;
    KV_DECLARE_CAST(KvInvColorTrafoPreferBlack, KvParametricInvColorTrafo)
    bool IsThreadSafe() const override { return IsExactly<KvInvColorTrafoPreferBlack>() && PartsAreThreadSafe(); }

    virtual void SetPreferBlackRange(double low, double high);
    virtual void SetBlackRange(double low, double high);
    void SetRefVector(const KvVector& r) override;
    KvVector Param2Color(const KvVector& p) const override;
    KvVector Color2Param(const KvVector& c) const override;

private:
    KvSmartPtr<KvColorSeparationBase> fBlackModel;
    double fPreferBlackLow;
    double fPreferBlackHigh;
    // Set per colour by the link's reference transform: per thread.
    KvPerThread<double> fBlackRangeLow;
    KvPerThread<double> fBlackRangeHigh;
};

// Channels 0 and 1 searched; channel 2 keeps the sum of the first three channels of the
// reference.
class KvInvColorTrafoBalanceColorants : public KvParametricInvColorTrafo
{
public:
    explicit KvInvColorTrafoBalanceColorants(bool ignoreBounds);
    ~KvInvColorTrafoBalanceColorants() override;
    KV_DECLARE_CAST(KvInvColorTrafoBalanceColorants, KvParametricInvColorTrafo)
    bool IsThreadSafe() const override { return IsExactly<KvInvColorTrafoBalanceColorants>() && PartsAreThreadSafe(); }

    virtual void SetIgnoreBounds(bool ignore) { fIgnoreBounds = ignore; }
    KvVector AdjustParam(const KvVector& p) const override;
    // p adjusted in place; no pull-back.
    double CalcError(KvVector& diff, KvVector& p) const override;
    // With ignoreBounds only the adjustment transform, no clipping.
    KvVector AdjustColor(const KvVector& c) const override;
    KvVector Param2Color(const KvVector& p) const override;
    KvVector Color2Param(const KvVector& c) const override;

private:
    bool fIgnoreBounds;
};

// The listed channels searched; every other channel from the reference.
class KvInvColorTrafoChannels : public KvParametricInvColorTrafo
{
public:
    KvInvColorTrafoChannels();
    ~KvInvColorTrafoChannels() override;
    KV_DECLARE_CAST(KvInvColorTrafoChannels, KvParametricInvColorTrafo)
    bool IsThreadSafe() const override { return IsExactly<KvInvColorTrafoChannels>() && PartsAreThreadSafe(); }

    void ClearVariableChannels();
    // Appends the channel unless it is listed already.
    void AddVariableChannel(int channel);
    void SetVariableChannels(const KvArray<int>& channels);
    const KvArray<int>& GetVariableChannels() const { return fVariableChannels; }
    KvVector Param2Color(const KvVector& p) const override;
    KvVector Color2Param(const KvVector& c) const override;

private:
    KvArray<int> fVariableChannels;
};

// --- Start points --------------------------------------------------------------------------
// The nearest known device colour of a target: a k-d tree over the modelled colours of a
// regular device grid, and, for targets far outside whose nearest grid colour lies on the
// border of the device range, the modelled colours of a grid on the device cube's faces.
class KvFindNextColorTrafo : public KvTrafo
{
public:
    KvFindNextColorTrafo();
    ~KvFindNextColorTrafo() override;
    KV_DECLARE_CAST(KvFindNextColorTrafo, KvTrafo)
    // Once initialised.
    bool IsThreadSafe() const override;

    // Clear, tree and surface; the search radius is twice the difference between the
    // modelled white and full black over (grid points + 1).
    virtual void Init(KvTrafo* model, int gridType, int borderGridType);
    virtual void InitKDTree(KvTrafo* model, int gridType);
    virtual void InitBorder(KvTrafo* model, int borderGridType);
    void Clear();

    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // The start colour for target; error 20 before Init.
    KvVector Transform(const KvVector& target) override;

    void SetColorDifference(eKvColorDifference mode) { fDifference.SetType(mode); }
    int GetGridPoints() const { return fGridPoints; }
    int GetBorderPoints() const { return fBorderPoints; }
    int GetUsedGridPoints() const { return fUsedGridPoints.Get(); }
    double GetSearchRadius() const { return fSearchRadius; }
    bool HasBorder() const { return fBorderPCS.Width() > 0; }

private:
    KvMatrix fGridDCS;
    KvMatrix fGridPCS; // the tree's points
    unsigned long fTreeType = 0;
    KvMatrix fBorderDCS;
    KvMatrix fBorderPCS;
    int fGridPoints = 0;
    int fBorderPoints = 0;
    KvPerThread<int> fUsedGridPoints{0};
    KvSmartPtr<KvKDVectorTree> fTree;
    KvColorDifference fDifference;
    double fSearchRadius = 0.0;
};

// The inverse that starts each search at the nearest modelled grid colour, with a first
// step of the grid spacing.
class KvInvColorTrafoEx : public KvInvColorTrafo
{
public:
    KvInvColorTrafoEx();
    ~KvInvColorTrafoEx() override;
    KV_DECLARE_CAST(KvInvColorTrafoEx, KvInvColorTrafo)
    // Once the start-point grid is built (at the first search).
    bool IsThreadSafe() const override;

    // Drops the start-point grid; it is rebuilt at the next search.
    void SetRefTrafo(KvTrafo* model, bool adopt) override;
    virtual void CalcStartPointGrid(int gridType);
    KvVector CalcStartColor() override;

    const KvFindNextColorTrafo& GetFinder() const { return fFinder; }

private:
    KvFindNextColorTrafo fFinder;
};

// Corrects device values so that the printed result meets its targets.
class KvIterateDCSData
{
public:
    KvIterateDCSData(eKvColorDifference mode, double tolerance);

    // One corrected column per patch of dcs (printed device values) from measured (what
    // they gave) and target (what they should give). aims, when given, receives the Lab
    // each patch's inverse was asked for. A null model is error 3.
    KvMatrix OptimizeDCSData(KvTrafo* model, const KvMatrix& dcs, const KvMatrix& measured,
                             const KvMatrix& target, KvMatrix* aims, KvProgress* progress);

private:
    eKvColorDifference fDifference;
    double fTolerance;
};

// Hands the fourth value of a 'LabX' colour to the following inverse as its reference
// black; the colour passes unchanged.
class KvSetLabXRefColorTrafo : public KvRefTrafo
{
public:
    KvSetLabXRefColorTrafo();
    ~KvSetLabXRefColorTrafo() override;

    KvVector Transform(const KvVector& c) override;
};

// --- Builder -----------------------------------------------------------------------------------

// The multi-colour inverse: a CIE separation proposes the full device colour, the CMY are
// then searched (bounded near the separation's own CMY result while extra inks are used).
class KvInvColorTrafoCIESeparation : public KvInvColorTrafoOptimizeCMY
{
public:
    KvInvColorTrafoCIESeparation();
    ~KvInvColorTrafoCIESeparation() override;
    KV_DECLARE_CAST(KvInvColorTrafoCIESeparation, KvInvColorTrafoOptimizeCMY)

    virtual void SetSeparation(KvColorSeparationBase* separation, bool adopt);
    // Call after the model and the separation are set.
    virtual void Setup();
    KvVector Transform(const KvVector& target) override;
    KvVector AdjustColor(const KvVector& c) const override;

    KvTrafo* GetSeparationInverse() const { return fSeparationInverse.Get(); }

private:
    KvVector fLowerBounds;
    KvVector fUpperBounds;
    KvSmartPtr<KvCIESeparation> fCIESep;
    KvSmartPtr<KvColorSeparationBase> fSeparation;
    KvSmartPtr<KvTrafo> fSeparationInverse;
};

// Makes the right inverse of a forward device model (device values -> colour) from the
// device's channel count, the separation and the multi-colour generation. Every result
// is a new object owned by the caller; a null model gives null.
class KvInvColorTrafoBuilder
{
public:
    // A negative mode leaves the inverses' own metric.
    KvInvColorTrafoBuilder(eKvColorDifference mode, KvColorSeparationBase* separation,
                           KvMultiColorGeneration* multiColor, bool adopt);
    KvInvColorTrafoBuilder(const KvInvColorTrafoBuilder&) = delete;
    KvInvColorTrafoBuilder& operator=(const KvInvColorTrafoBuilder&) = delete;
    virtual ~KvInvColorTrafoBuilder();

    virtual KvInvColorTrafoEx* NewInvTrafoBase(KvTrafo* model);
    virtual KvTrafoList* TrafoToInvTrafoBase(KvTrafo* model);
    virtual KvTrafoList* TrafoToInvSepTrafo(KvTrafo* model);
    virtual KvTrafo* New(KvTrafo* model);
    virtual KvTrafoList* NewLabX(KvTrafo* model);
    virtual KvTrafoList* TrafoToInvPrecalcMCTrafo(KvTrafo* model);

private:
    eKvColorDifference fColorDifference;
    KvSmartPtr<KvColorSeparationBase> fSeparation;
    KvSmartPtr<KvMultiColorGeneration> fMultiColor;
};

// Bakes a link chain that ends in inverse into a smooth 16-bit link: a smooth coarse
// model, refined level by level towards the exact inverse where that pays in colour
// accuracy, upsampled to the final grid. Null chain or inverse gives null.
KvLinkGenericTrafo* NewTrafoToSmoothLink(KvTrafo* chain, KvInvColorTrafo* inverse, int gridType,
                                         KvProgress* progress);
