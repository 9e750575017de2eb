// KvColorLutTrafo: a lookup table over the whole range of a source colour type whose
// nodes are fitted to scattered sample pairs (source colour -> measured colour). The fit
// starts from a scattered-data interpolation on a coarse grid, then repeats correction
// passes that are kept only while they lower the error, growing the grid step by step.
// Corner, border, edge and neutral samples get passes of their own; the nodes at those
// places can be shielded from the other samples.
#pragma once

#include <memory>
#include <vector>

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoLutTrafo.h"

class KvProgress;

class KvColorLutTrafo : public KvTrafoLutTrafo
{
public:
    // Bits of the optimisation mode beside the ones of KvHyperSquareTrafo.
    enum
    {
        kLutOptBoundToData = 0x10000,  // node values kept inside the data's channel range
        kLutOptWidenAndClip = 0x20000, // bounds widened; colours clipped to their type
        kLutOptTypeBounds = 0x40000,   // bounds start from the destination type's range
        kLutOptAllAtOnce = 0x80000,    // one pass over every sample, no corner/border passes
    };
    // Colour property bits (GetColorProperties) used by the selection and protection masks.
    enum
    {
        kPropCorner = 32,
        kPropBorder = 64,
        kPropNeutral = 128,
        kPropEdge = 512,
    };

    // An empty table for a source colour type: triangle-linear-for-black cells for a
    // device type, multilinear cells otherwise.
    explicit KvColorLutTrafo(unsigned long srcType);
    ~KvColorLutTrafo() override;

    // The grid always spans the whole value range of the source type.
    void InitLUTData(int srcDim, int dstDim, unsigned long srcType, unsigned long dstType,
                     const KvArray<int>& gridPoints, int mode) override;
    // The hypercube interpolation of the base; an input value that is not a finite
    // number is error 3 (the base would place it in a border cell).
    KvVector Transform(const KvVector& x) override;
    // When its nodes are only read (see KvTrafoLutTrafo::ReadsOnly).
    bool IsThreadSafe() const override { return IsExactly<KvColorLutTrafo>() && ReadsOnly(); }

    // Correction passes over all samples (columns of src and dst): with masks set by the
    // caller one pass; otherwise the automatic corner / border / neutral passes.
    void OptimizePoints(const KvMatrix& src, const KvMatrix& dst, long mode) override;
    void OptimizePoint(const KvVector& src, const KvVector& wanted) override;
    KvVector CalcCorrectionVector(const KvVector& current, const KvVector& wanted) override;
    void CorrectVector(int i, double weight, const KvVector& correction, long cell) override;
    double OptimizePointWeight(const KvVector& src, const KvVector& current,
                               const KvVector& wanted) const override;
    // The fit of one sample reads the nodes, the sample's colour properties and the
    // weight transform: on several threads when the table is thread-safe (each class
    // answers for itself there) and the weight transform is too.
    bool OptimizesInParallel() const override
    {
        return IsThreadSafe() && (fWeightTrafo.IsNull() || fWeightTrafo->IsThreadSafe());
    }

    // The starting fit on `grid` points per channel (<= 1: 3 for CIE, else 2).
    virtual void InitWithData(const KvMatrix& src, const KvMatrix& dst, int grid);
    virtual void SetOptimizeProperties(long srcSelect, long dstSelect, long protect);
    // Sample errors weighted by colour difference after this transform; null removes it.
    virtual void SetOptimizeWeightTrafo(KvTrafo* trafo, bool adopt);
    // Up to `iterations` guarded passes: a pass whose RMS error times factor exceeds the
    // previous error is undone and ends the call. A cancel from progress passes through.
    virtual void Optimize(const KvMatrix& src, const KvMatrix& dst, int iterations, double factor,
                          long mode, KvProgress* progress);
    // Grows the grid step by step to the size of gridType, fitting after each step.
    void UpscaleOptimized(const KvMatrix& src, const KvMatrix& dst, int gridType, long mode,
                          KvProgress* progress);

    // The grid size after cur on the way to target: 9/8 steps on odd sizes for a CIE
    // source, 5/4 steps otherwise, at least one point more, never beyond target.
    static int NextGridSize(int cur, int target, bool cie);
    // Root mean square of the distances between dst and this table's output for src.
    double RmsError(const KvMatrix& src, const KvMatrix& dst);

protected:
    bool SamplesInParallel() const override { return IsExactly<KvColorLutTrafo>(); }
    // Transform only refuses values that are not finite before the base's interpolation.
    bool InterpolatesStoredNodes() const override { return IsExactly<KvColorLutTrafo>(); }
    // A table that answers as its nodes do is fitted with a plain copy of its nodes to
    // undo a pass (OptimizeFrom).
    bool AnswersAsStoredNodes() const override { return IsExactly<KvColorLutTrafo>(); }

private:
    // Drops the lists the passes of a fit share (KvLutTrafo) once the fit has ended.
    struct FitListsRelease
    {
        KvColorLutTrafo& table;
        ~FitListsRelease() { table.ReleaseFitLists(); }
    };
    // The property bits (GetColorProperties) of every column of a set of samples, made
    // for the set they were made from (a copy of it, compared value for value).
    struct SampleBits
    {
        KvMatrix colours;
        std::vector<long> bits;
    };
    // The bits of the columns of colours: those kept in slot when it holds the same
    // values, else made anew and kept there. A fit passes the same samples many times;
    // copies of the table share the bits (never changed once made).
    static const std::vector<long>& BitsOf(std::shared_ptr<const SampleBits>& slot,
                                           const KvMatrix& colours);
    // The smallest and the largest value of each row of a set of samples, made for the set
    // they were made from (a copy of it, compared value for value).
    struct SampleBounds
    {
        KvMatrix colours;
        KvVector lower, upper;
    };
    // The bounds of colours: those kept in slot when it holds the same values, else made
    // anew and kept there. Every pass of a fit bounded to its data asks for them.
    static const SampleBounds& BoundsOf(std::shared_ptr<const SampleBounds>& slot,
                                        const KvMatrix& colours);
    // One correction pass over the samples the selection masks take (all without masks):
    // the others add nothing to it, so only the taken ones go to the fit, in their order.
    void FitSelected(const KvMatrix& src, const KvMatrix& dst, long mode);
    void OnePass(const KvMatrix& src, const KvMatrix& dst, long mode, long s, long d, long p);
    // Optimize with the RMS error of the table as it stands given; answers the error of
    // the table it leaves, NaN when a pass was undone (or there were no samples).
    double OptimizeFrom(const KvMatrix& src, const KvMatrix& dst, int iterations, double factor,
                        long mode, KvProgress* progress, double startError);

    unsigned long fLutSrcType;
    KvSmartPtr<KvTrafo> fWeightTrafo;
    KvVector fLowerBound;
    KvVector fUpperBound;
    long fSrcSelect = 0;
    long fDstSelect = 0;
    long fProtect = 0;
    std::shared_ptr<const SampleBits> fSrcBits;
    std::shared_ptr<const SampleBits> fDstBits;
    std::shared_ptr<const SampleBounds> fDstBounds;
};

// The whole fit in one call: start grid, then growth to the grid type's size. The caller
// owns the returned reference.
KvColorLutTrafo* NewDataToLUTTrafo(const KvMatrix& src, const KvMatrix& dst, int start,
                                   int gridType, long mode, KvProgress* progress);
