#include "Kaleidon/Model/KvColorLutTrafo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvMath/KvInterpolationPointSet.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvStatistic.h"
#include "KvTools/KvProgress.h"

namespace
{
constexpr double kPropTolerance = 1e-8;
// The error of this many samples or more is summed up from a parallel loop, in slices of
// about a 48th of the samples, kMinSamplesPerSlice to kMaxSamplesPerSlice: a chart of a
// thousand samples makes some forty slices, so that six threads end together.
constexpr int kParallelSamples = 256;
constexpr long kMinSamplesPerSlice = 16;
constexpr long kMaxSamplesPerSlice = 64;
// The property bits of this many samples or more are found on the cores, in slices of
// kBitsPerSlice samples.
constexpr long kParallelBits = 1024;
constexpr long kBitsPerSlice = 256;

bool SameValues(const KvMatrix& a, const KvMatrix& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.GetType() != b.GetType())
        return false;
    const size_t count = static_cast<size_t>(a.Width()) * static_cast<size_t>(a.Height());
    return count == 0 || std::memcmp(a.Buffer(), b.Buffer(), count * sizeof(double)) == 0;
}

int MethodFor(unsigned long srcType)
{
    return KvColorType::IsDeviceSpace(srcType) ? KvHyperSquareWeights::kTriangleLinearForBlack
                                               : KvHyperSquareWeights::kNeugebauer;
}

KvArray<int> Grid(int channels, int points)
{
    KvArray<int> g;
    for (int i = 0; i < channels; ++i)
        g.AddBack(points);
    return g;
}
} // namespace

KvColorLutTrafo::KvColorLutTrafo(unsigned long srcType)
    : KvTrafoLutTrafo(MethodFor(srcType)), fLutSrcType(srcType)
{
}

KvColorLutTrafo::~KvColorLutTrafo() = default;

KvVector KvColorLutTrafo::Transform(const KvVector& x)
{
    // The model fitted to measurements answers no colour for a value that is not a
    // finite number: the cell search would count a NaN as 0 and clip an infinity to the
    // border, a made-up colour.
    for (int i = 0; i < x.GetDim(); ++i)
        if (!std::isfinite(x.Value(i)))
            throw KvError(3, "data-fitted LUT of a value that is not a finite number", __FILE__,
                          __LINE__);
    return KvTrafoLutTrafo::Transform(x);
}

void KvColorLutTrafo::InitLUTData(int srcDim, int dstDim, unsigned long srcType,
                                  unsigned long dstType, const KvArray<int>& gridPoints, int mode)
{
    InitInLutBounds(KvColorType::GetMinValues(srcType, 0), KvColorType::GetMaxValues(srcType, 0));
    KvTrafoLutTrafo::InitLUTData(srcDim, dstDim, srcType, dstType, gridPoints, mode);
}

void KvColorLutTrafo::SetOptimizeProperties(long srcSelect, long dstSelect, long protect)
{
    fSrcSelect = srcSelect;
    fDstSelect = dstSelect;
    fProtect = protect;
}

void KvColorLutTrafo::SetOptimizeWeightTrafo(KvTrafo* trafo, bool adopt)
{
    fWeightTrafo.Set(trafo, adopt);
}

const std::vector<long>& KvColorLutTrafo::BitsOf(std::shared_ptr<const SampleBits>& slot,
                                                 const KvMatrix& colours)
{
    if (slot && SameValues(slot->colours, colours)) return slot->bits;
    auto made = std::make_shared<SampleBits>();
    // A copy of the values, not a share of the buffer: a matrix written through Value()
    // or Buffer() keeps the buffer it shares.
    const long width = colours.Width();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(colours.Height());
    made->colours = KvMatrix(colours.Height(), colours.Width(), colours.GetType());
    if (count > 0) std::memcpy(made->colours.Buffer(), colours.Buffer(), count * sizeof(double));
    made->bits.assign(static_cast<size_t>(width), 0);
    auto find = [&](long begin, long end)
    {
        for (long j = begin; j < end; ++j)
            made->bits[static_cast<size_t>(j)] =
                GetColorProperties(colours.GetColVector(static_cast<int>(j)), kPropTolerance);
    };
    if (width < kParallelBits || KvParallelThreadCount() <= 1)
        find(0, width);
    else
        KvParallelFor(width, kBitsPerSlice, find, nullptr, KvSliceRuns::kAgain);
    slot = std::move(made);
    return slot->bits;
}

const KvColorLutTrafo::SampleBounds&
KvColorLutTrafo::BoundsOf(std::shared_ptr<const SampleBounds>& slot, const KvMatrix& colours)
{
    if (slot && SameValues(slot->colours, colours)) return *slot;
    auto made = std::make_shared<SampleBounds>();
    const size_t count =
        static_cast<size_t>(colours.Width()) * static_cast<size_t>(colours.Height());
    made->colours = KvMatrix(colours.Height(), colours.Width(), colours.GetType());
    if (count > 0) std::memcpy(made->colours.Buffer(), colours.Buffer(), count * sizeof(double));
    made->lower = KvGetMatrixMin(colours);
    made->upper = KvGetMatrixMax(colours);
    slot = std::move(made);
    return *slot;
}

void KvColorLutTrafo::FitSelected(const KvMatrix& src, const KvMatrix& dst, long mode)
{
    // Samples without their measurements are the base's to refuse.
    if ((!fSrcSelect && !fDstSelect) || dst.Width() != src.Width())
    {
        KvTrafoLutTrafo::OptimizePoints(src, dst, mode);
        return;
    }
    // As OptimizePoint takes them (the bits of dst only when they decide).
    const std::vector<long>* srcBits = fSrcSelect ? &BitsOf(fSrcBits, src) : nullptr;
    const std::vector<long>* dstBits = fDstSelect ? &BitsOf(fDstBits, dst) : nullptr;
    std::vector<int> taken;
    for (int j = 0; j < src.Width(); ++j)
    {
        const size_t at = static_cast<size_t>(j);
        if ((srcBits && ((*srcBits)[at] & fSrcSelect)) ||
            (dstBits && ((*dstBits)[at] & fDstSelect)))
            taken.push_back(j);
    }
    if (taken.size() == static_cast<size_t>(src.Width()))
        KvTrafoLutTrafo::OptimizePoints(src, dst, mode);
    else if (taken.empty())
        fOptimizeFlags = mode; // a pass over samples none of which is taken
    else
        KvTrafoLutTrafo::OptimizePoints(KvKeepColVectors(src, taken), KvKeepColVectors(dst, taken),
                                        mode);
}

void KvColorLutTrafo::OnePass(const KvMatrix& src, const KvMatrix& dst, long mode, long s, long d,
                              long p)
{
    SetOptimizeProperties(s, d, p);
    FitSelected(src, dst, mode);
}

void KvColorLutTrafo::OptimizePoints(const KvMatrix& src, const KvMatrix& dst, long mode)
{
    if (src.Width() == 0) return;
    if (!(mode & (kLutOptBoundToData | kLutOptWidenAndClip)))
    {
        fLowerBound = KvVector();
        fUpperBound = KvVector();
    }
    else
    {
        if (mode & kLutOptTypeBounds)
        {
            fLowerBound = KvColorType::GetMinValues(dst.GetType(), 0);
            fUpperBound = KvColorType::GetMaxValues(dst.GetType(), 0);
        }
        else
        {
            const SampleBounds& bounds = BoundsOf(fDstBounds, dst);
            fLowerBound = bounds.lower;
            fUpperBound = bounds.upper;
        }
        if (mode & kLutOptWidenAndClip)
        {
            double x = (mode & kLutOptBoundToData) ? 0.025 : 0.05;
            KvVector widen = (fUpperBound - fLowerBound) * x;
            fLowerBound -= widen;
            fUpperBound += widen;
        }
    }
    mode |= kOptCollectWeighted;

    if ((mode & kLutOptAllAtOnce) && !fSrcSelect && !fDstSelect && !fProtect)
    {
        KvTrafoLutTrafo::OptimizePoints(src, dst, mode);
        return;
    }
    if (fSrcSelect || fDstSelect || fProtect)
    {
        FitSelected(src, dst, mode);
        return;
    }
    try
    {
        if (KvColorType::IsDeviceSpace(src.GetType()))
        {
            OnePass(src, dst, mode, kPropCorner, 0, 0);
            OnePass(src, dst, mode, 0, 0, kPropCorner);
            OnePass(src, dst, mode, kPropEdge | kPropNeutral, 0, kPropCorner);
        }
        else
        {
            long neutrals = 0;
            for (long bits : BitsOf(fSrcBits, src))
                if (bits & kPropNeutral) ++neutrals;
            OnePass(src, dst, mode, kPropBorder, 0, 0);
            if (neutrals >= 11)
            {
                OnePass(src, dst, mode, kPropNeutral, 0, kPropBorder);
                OnePass(src, dst, mode, 0, 0, kPropBorder | kPropNeutral);
            }
            else
                OnePass(src, dst, mode, 0, 0, kPropBorder);
        }
    }
    catch (...)
    {
        SetOptimizeProperties(0, 0, 0);
        throw;
    }
    SetOptimizeProperties(0, 0, 0);
}

void KvColorLutTrafo::OptimizePoint(const KvVector& src, const KvVector& wanted)
{
    if (fSrcSelect || fDstSelect)
    {
        bool take = (fSrcSelect && (GetColorProperties(src, kPropTolerance) & fSrcSelect)) ||
                    (fDstSelect && (GetColorProperties(wanted, kPropTolerance) & fDstSelect));
        if (!take) return;
    }
    KvTrafoLutTrafo::OptimizePoint(src, wanted);
}

KvVector KvColorLutTrafo::CalcCorrectionVector(const KvVector& current, const KvVector& wanted)
{
    if (!(fOptimizeFlags & kLutOptWidenAndClip)) return wanted - current;
    KvVector c = current;
    KvVector t = wanted;
    ClipKvColor(c);
    ClipKvColor(t);
    return t - c;
}

void KvColorLutTrafo::CorrectVector(int i, double weight, const KvVector& correction, long cell)
{
    int node = IndexToLutIndex(i, cell);
    if (fProtect && (GetColorProperties(GetLutSrcVector(node), kPropTolerance) & fProtect)) return;
    KvVector corr = correction;
    if ((fOptimizeFlags & (kLutOptBoundToData | kLutOptWidenAndClip)) &&
        fLowerBound.GetDim() == corr.GetDim() && fUpperBound.GetDim() == corr.GetDim())
    {
        KvVector old = GetLutDstVector(node);
        KvVector v = old + corr;
        v.Limit(fLowerBound, fUpperBound);
        corr = v - old;
    }
    KvTrafoLutTrafo::CorrectVector(i, weight, corr, cell);
}

double KvColorLutTrafo::OptimizePointWeight(const KvVector&, const KvVector& current,
                                            const KvVector& wanted) const
{
    if (fWeightTrafo.IsNull()) return 1.0;
    double dist = current.Distance(wanted);
    if (!(dist > 0.0)) return 1.0;
    KvColorDifference diff;
    return diff.Delta(fWeightTrafo->Transform(current), fWeightTrafo->Transform(wanted)) / dist;
}

double KvColorLutTrafo::RmsError(const KvMatrix& src, const KvMatrix& dst)
{
    int n = src.Width();
    if (n == 0) return 0.0;
    double sum = 0.0;
    if (n < kParallelSamples || KvParallelThreadCount() <= 1 || !IsThreadSafe())
    {
        for (int j = 0; j < n; ++j)
            sum += Transform(src.GetColVector(j)).DistanceSqr(dst.GetColVector(j));
        return std::sqrt(sum / n);
    }
    // The distances in slices, their sum in sample order as on one thread.
    std::vector<double> d(static_cast<size_t>(n));
    KvParallelFor(
        n, std::clamp(long(n) / 48, kMinSamplesPerSlice, kMaxSamplesPerSlice),
        [&](long begin, long end)
        {
            for (long j = begin; j < end; ++j)
            {
                const int c = static_cast<int>(j);
                d[static_cast<size_t>(j)] =
                    Transform(src.GetColVector(c)).DistanceSqr(dst.GetColVector(c));
            }
        },
        nullptr, KvSliceRuns::kAgain);
    for (int j = 0; j < n; ++j)
        sum += d[static_cast<size_t>(j)];
    return std::sqrt(sum / n);
}

void KvColorLutTrafo::Optimize(const KvMatrix& src, const KvMatrix& dst, int iterations,
                               double factor, long mode, KvProgress* progress)
{
    if (src.Width() == 0) return;
    const FitListsRelease release{*this};
    OptimizeFrom(src, dst, iterations, factor, mode, progress, RmsError(src, dst));
}

double KvColorLutTrafo::OptimizeFrom(const KvMatrix& src, const KvMatrix& dst, int iterations,
                                     double factor, long mode, KvProgress* progress,
                                     double startError)
{
    if (src.Width() == 0) return std::numeric_limits<double>::quiet_NaN();
    // A pass that gains too little is undone to the table sampled from the one before
    // it. A table that answers as its nodes do (AnswersAsStoredNodes) keeps a plain copy of
    // its nodes instead and samples the backup from that copy only when the pass is
    // undone: the same backup, made only when it is needed, and no loop over every node
    // before each pass. A table that may answer otherwise is sampled before every pass.
    // The copy is one object for every pass: its node storage is written over, not made
    // anew (and its pages faulted in) on the calling thread at each pass.
    const bool copyFirst = AnswersAsStoredNodes();
    KvColorLutTrafo backup(fLutSrcType);
    std::unique_ptr<KvColorLutTrafo> before;
    double e0 = startError;
    for (int i = 1; i <= iterations; ++i)
    {
        if (progress) progress->DoProgress(double(i) / (iterations + 1));
        if (copyFirst && before)
            *before = *this;
        else if (copyFirst)
            before = std::make_unique<KvColorLutTrafo>(*this);
        else
            backup.InitWithTrafo(this, GetGridPoints(), kComplete);
        OptimizePoints(src, dst, mode);
        double e = RmsError(src, dst);
        if (e * factor > e0)
        {
            if (before) backup.InitWithTrafo(before.get(), before->GetGridPoints(), kComplete);
            InitWithTrafo(&backup, backup.GetGridPoints(), kComplete);
            if (progress) progress->DoProgress(1.0);
            // The table is the one sampled back from the backup: its error is measured
            // anew by whoever needs it.
            return std::numeric_limits<double>::quiet_NaN();
        }
        e0 = e;
    }
    if (progress) progress->DoProgress(1.0);
    return e0;
}

int KvColorLutTrafo::NextGridSize(int cur, int target, bool cie)
{
    int g;
    if (cie)
    {
        g = cur * 9 / 8;
        if (g < cur + 1) g = cur + 1;
        if (g % 2 == 0) ++g;
    }
    else
    {
        g = cur * 5 / 4;
        if (g < cur + 1) g = cur + 1;
    }
    return g < target ? g : target;
}

void KvColorLutTrafo::UpscaleOptimized(const KvMatrix& src, const KvMatrix& dst, int gridType,
                                       long mode, KvProgress* progress)
{
    int n = GetSrcDim();
    int cur = GetGridPoints().GetCount() > 0 ? GetGridPoints()[0] : 0;
    int target = KvLink::GetGridSize(n, gridType);
    bool cie = KvColorType::IsCIESpace(fLutSrcType);
    KvSubProgress sub(progress, 0.0, 1.0);
    const FitListsRelease release{*this};
    while (cur < target)
    {
        cur = NextGridSize(cur, target, cie);

        KvColorLutTrafo temp(fLutSrcType);
        temp.InitWithTrafo(this, Grid(n, cur), kComplete);
        InitWithTrafo(&temp, Grid(n, cur), kComplete);
        sub.SetNextMax(double(cur) / target);
        if (src.Width() == 0) continue;
        // The second round starts from the error the first one measured on the table as
        // it left it; one loop over the samples fewer per grid step.
        const double e = OptimizeFrom(src, dst, 1, 1.0, mode, nullptr, RmsError(src, dst));
        OptimizeFrom(src, dst, 2, 1.1, mode, &sub, std::isnan(e) ? RmsError(src, dst) : e);
    }
    if (progress) progress->DoProgress(1.0);
}

void KvColorLutTrafo::InitWithData(const KvMatrix& src, const KvMatrix& dst, int grid)
{
    if (grid <= 1) grid = KvColorType::IsCIESpace(fLutSrcType) ? 3 : 2;
    KvInterpolationPointSet points(new KvGeneralInterpolation(0.1, 100), new KvAutoFindPoints(0.1),
                                   true);
    points.Init(src, dst);
    InitWithTrafo(&points, Grid(src.Height(), grid), kComplete);
    Optimize(src, dst, 1, 1.0, long(kLutOptBoundToData) | long(kOptClipShares), nullptr);
}

KvColorLutTrafo* NewDataToLUTTrafo(const KvMatrix& src, const KvMatrix& dst, int start,
                                   int gridType, long mode, KvProgress* progress)
{
    int grid = start >= 2 ? start : (gridType > 3 ? 3 : start);
    KvSmartPtr<KvColorLutTrafo> lut(new KvColorLutTrafo(src.GetType()), true);
    lut->InitWithData(src, dst, grid);
    lut->UpscaleOptimized(src, dst, gridType, mode, progress);
    KvColorLutTrafo* out = lut.Get();
    out->NewRef();
    return out;
}
