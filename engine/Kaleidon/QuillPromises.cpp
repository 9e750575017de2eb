#include "Kaleidon/QuillPromises.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvColor/Separation/KvInkSplitTrafo.h"
#include "Kaleidon/QuillLinkTexts.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvCLUT.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvTools/KvProgress.h"
#include "Kaleidon/Model/KvTrafoSearch.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
// The promises checked under the thread's innermost record (null: none is kept).
struct PromiseRecord
{
    std::vector<std::function<void(const KvICCProfile&)>> checks;
    // The channel limits of the ink promises among them.
    std::vector<KvVector> channelLimits;
    PromiseRecord* outer = nullptr;
    bool checkingAgain = false;
};
thread_local PromiseRecord* tRecord = nullptr;

double LimitOf(const KvVector& limits, int i);

void KeepPromise(std::function<void(const KvICCProfile&)> check)
{
    if (tRecord != nullptr && !tRecord->checkingAgain) tRecord->checks.push_back(std::move(check));
}
} // namespace

void QuillKeepPromise(std::function<void(const KvICCProfile&)> check)
{
    KeepPromise(std::move(check));
}

KvVector QuillKeptChannelLimits(int channels)
{
    if (tRecord == nullptr || tRecord->channelLimits.empty() || channels <= 0) return KvVector();
    KvVector least(channels);
    for (int c = 0; c < channels; ++c)
        least[c] = 100.0;
    for (const KvVector& limits : tRecord->channelLimits)
        for (int c = 0; c < channels; ++c)
            least[c] = std::min(least[c], LimitOf(limits, c));
    return least;
}

QuillPromiseRecord::QuillPromiseRecord()
{
    auto* record = new PromiseRecord;
    record->outer = tRecord;
    tRecord = record;
}

QuillPromiseRecord::~QuillPromiseRecord()
{
    PromiseRecord* record = tRecord;
    tRecord = record->outer;
    delete record;
}

namespace
{
thread_local QuillWalkProgress* tWalk = nullptr;
thread_local long tFailedWalkReports = 0;
} // namespace

QuillWalkProgress::QuillWalkProgress(KvProgressEx* parent) : fParent(parent), fOuter(tWalk)
{
    tWalk = this;
}

QuillWalkProgress::~QuillWalkProgress()
{
    tWalk = fOuter;
}

void QuillWalkProgress::Walked(long nodes)
{
    QuillWalkProgress* walk = tWalk;
    if (walk == nullptr || walk->fParent == nullptr) return;
    walk->fWalked += nodes;
    if (walk->fWalked < kWalkReport) return;
    walk->fWalked = 0;
    try
    {
        walk->fParent->DoProgressAgain();
    }
    catch (...)
    {
        ++tFailedWalkReports;
        throw;
    }
}

void QuillWalkProgress::WalkedEach(long nodes)
{
    QuillWalkProgress* walk = tWalk;
    if (walk == nullptr || walk->fParent == nullptr) return;
    while (nodes > 0)
    {
        // Up to the next report at most: Walked then reports where a single node would.
        const long step = std::min(nodes, kWalkReport - walk->fWalked);
        nodes -= step;
        Walked(step);
    }
}

long QuillWalkProgress::FailedReports()
{
    return tFailedWalkReports;
}

void QuillCheckPromisesAgain(const KvICCProfile& profile, const std::string& what)
{
    PromiseRecord* record = tRecord;
    if (record == nullptr) return;
    struct Again
    {
        PromiseRecord* record;
        explicit Again(PromiseRecord* r) : record(r) { record->checkingAgain = true; }
        ~Again() { record->checkingAgain = false; }
    } again(record);
    for (const auto& check : record->checks)
    {
        try
        {
            check(profile);
        }
        catch (const KvError& e)
        {
            if (e.GetErr() != 2 || e.GetMessage() == nullptr) throw;
            throw KvError(2, (std::string(e.GetMessage()) + "; broken by " + what).c_str(),
                          e.GetFile(), e.GetLine());
        }
    }
}

namespace
{
// The most points per channel a node walk visits, and the most nodes in all.
constexpr int kMostNodePoints = 33;
constexpr long kMostNodes = 1L << 21;
// The most nodes of a walk finer than the table itself: 17 points for four channels,
// 10 for five, 7 for six.
constexpr long kMostCurveWalkNodes = 1L << 17;
// Table nodes transformed at once by a walk of the nodes.
constexpr long kVisitBlock = 4096;

// A 16-bit table keeps a percentage to 100 / 65535; its curves and interpolation may
// add as much again per stage.
constexpr double kInkRounding = 0.01;

double LimitOf(const KvVector& limits, int i)
{
    if (limits.GetDim() == 0) return 100.0;
    if (i < limits.GetDim()) return limits[i];
    return limits.Max();
}

class KeptInkLimits : public KvColorTrafo
{
public:
    KeptInkLimits(KvInkLimitTrafo* limiter, const KvVector& limits, double total,
                  unsigned long type)
        : KvColorTrafo(type, type), fLimiter(limiter, false), fLimits(limits), fTotal(total)
    {
    }
    KvVector Transform(const KvVector& v) override
    {
        return QuillKeepInkLimits(fLimiter->Transform(v), fLimits, fTotal);
    }
    bool IsThreadSafe() const override { return fLimiter->IsThreadSafe(); }

private:
    KvSmartPtr<KvInkLimitTrafo> fLimiter;
    KvVector fLimits;
    double fTotal;
};
} // namespace

KvVector QuillKeepInkLimits(const KvVector& colour, const KvVector& limits, double total)
{
    const bool rgb = colour.GetType() == kRGB;
    KvVector p = rgb ? KvColorConversion(kCMY, colour) : colour;
    if (!KvColorType::IsInkSpace(p.GetType())) return colour;
    const int n = p.GetDim();
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        p[i] = std::clamp(p[i], 0.0, LimitOf(limits, i));
        sum += p[i];
    }
    if (sum > total)
    {
        if (n >= 4)
        {
            // The other inks give way first; black alone above the total is cut to it.
            const double k = std::min(p[3], total);
            const double rest = sum - p[3];
            const double scale = rest > 0.0 ? std::max(0.0, total - k) / rest : 0.0;
            for (int i = 0; i < n; ++i)
                if (i != 3) p[i] *= scale;
            p[3] = k;
        }
        else
        {
            const double scale = total / sum;
            for (int i = 0; i < n; ++i)
                p[i] *= scale;
        }
    }
    if (rgb) return KvColorConversion(kRGB, p);
    return p;
}

namespace
{
class KeepInkLimits : public KvColorTrafo
{
public:
    KeepInkLimits(unsigned long type, const KvVector& limits, double total)
        : KvColorTrafo(type, type), fType(type), fLimits(limits), fTotal(total)
    {
    }
    KvVector Transform(const KvVector& v) override
    {
        // The colour is of the type this step takes, whatever the step before declared.
        KvVector c(v);
        c.SetType(fType);
        return QuillKeepInkLimits(c, fLimits, fTotal);
    }
    bool IsThreadSafe() const override { return true; }

private:
    unsigned long fType;
    KvVector fLimits;
    double fTotal;
};
} // namespace

KvColorTrafo* QuillNewKeepInkLimits(unsigned long type, const KvVector& limits, double total)
{
    return new KeepInkLimits(type, limits, total);
}

KvColorTrafo* QuillNewKeptInkLimits(KvInkLimitTrafo* limiter, const KvVector& limits, double total,
                                    unsigned long type)
{
    return new KeptInkLimits(limiter, limits, total, type);
}

namespace
{
// A check run only to ask whether a table holds (QuillTableKeepsTotalBetweenNodes): what it
// finds is an answer, no error to trace or to leave as the last error. The slices of a
// walk on the cores check so too: they only note where a check failed.
struct ProbeBroken
{
};
thread_local bool tProbing = false;

struct Probing
{
    bool before = tProbing;
    Probing() { tProbing = true; }
    ~Probing() { tProbing = before; }
    Probing(const Probing&) = delete;
    Probing& operator=(const Probing&) = delete;
};

// Nodes (or cells) a slice of a walk on the cores takes.
constexpr long kWalkSlice = 1024;
// The most channels a walk on the cores keeps on the stack (every ink space has fewer).
constexpr int kMostQuickChannels = 16;
// Cells searched between the nodes on the cores at once (CheckTotalBetweenNodes).
constexpr long kSearchGroup = 48;

// The first of the items first .. count - 1 at which check throws (count: none), the items
// checked on the cores when shared, else on the calling thread. A check that fails in a
// slice is only noted there (a broken promise as a probe's answer): the caller runs it
// again to have its error. Each slice stops at its first failure; the slices after it
// in order may still run, so check must write nothing shared.
long FirstFailing(long first, long count, bool shared, const std::function<void(long)>& check)
{
    if (first >= count) return count;
    const long n = count - first;
    std::vector<long> failed(static_cast<size_t>((n + kWalkSlice - 1) / kWalkSlice), count);
    const auto body = [&](long begin, long end)
    {
        const Probing quiet;
        for (long k = begin; k < end; ++k)
        {
            try
            {
                check(first + k);
            }
            catch (...)
            {
                failed[static_cast<size_t>(begin / kWalkSlice)] = first + k;
                return;
            }
        }
    };
    if (shared)
        KvParallelFor(n, kWalkSlice, body, nullptr, KvSliceRuns::kAgain);
    else
        for (long begin = 0; begin < n; begin += kWalkSlice)
        {
            body(begin, std::min(n, begin + kWalkSlice));
            if (failed[static_cast<size_t>(begin / kWalkSlice)] < count) break;
        }
    for (long f : failed)
        if (f < count) return f;
    return count;
}

// Checks the items 0 .. count - 1 as a walk that calls check(item) for each in order
// would (with report, QuillWalkProgress::Walked(1) before each): the first check to throw
// throws from here, after the reports of the items up to it. The checks run on the cores
// when shared (see FirstFailing), the reports on the calling thread after them.
void CheckInOrder(long count, bool shared, const std::function<void(long)>& check, bool report)
{
    long from = 0;
    while (from < count)
    {
        const long failed = FirstFailing(from, count, shared, check);
        if (report) QuillWalkProgress::WalkedEach(std::min(failed + 1, count) - from);
        if (failed == count) return;
        // Its error, made on this thread; a check that holds now goes on from there.
        check(failed);
        from = failed + 1;
    }
}
} // namespace

namespace
{
// QuillVisitTableNodes; with shared, visit may run on any thread (it writes nothing
// shared) and the nodes of a block transformed at once are visited on the cores.
void VisitTableNodes(const KvICCProfile& profile, icTagSignature sig,
                     const std::function<void(const KvVector&, const KvVector&)>& visit,
                     int leastPoints, bool shared)
{
    KvSmartPtr<KvTrafoList> chain(profile.NewLutTrafo(sig), true);
    if (chain.IsNull())
        QuillBrokenPromise("a table", "the profile has no table to check", __LINE__);
    const unsigned long type = chain->GetSrcType();
    const int n = chain->GetSrcDim();
    if (n <= 0) QuillBrokenPromise("a table", "the table has no input channels", __LINE__);
    int g = std::clamp(profile.GetTagGridSize(sig), 2, kMostNodePoints);
    // Wide tables are walked on fewer points, never on fewer than their corners.
    while (g > 2 && std::pow(static_cast<double>(g), n) > static_cast<double>(kMostNodes))
        --g;
    const int own = g;
    if (leastPoints > g)
    {
        g = std::min(leastPoints, kMostNodePoints);
        while (g > own &&
               std::pow(static_cast<double>(g), n) > static_cast<double>(kMostCurveWalkNodes))
            --g;
    }
    // The nodes go through the chain a block at a time (on the cores when it may be
    // shared) and are then visited in order. A block whose transform fails is walked
    // node by node, so that the nodes before the failing one are visited first, as in a
    // walk of single nodes.
    long count = 1;
    for (int i = 0; i < n; ++i)
        count *= g;
    std::vector<int> index(static_cast<size_t>(n), 0);
    KvVector norm(n, type);
    // The g values of each channel as KvColorTrafo::Norm2Any gives them (the same
    // products and sums), looked up per node instead of made anew for every node.
    const bool scaled = type != kKvNormClass && KvColorType::IsColorSpace(type);
    const bool lookUp = !scaled || KvColorType::GetDim(type) == n;
    std::vector<double> values(lookUp ? static_cast<size_t>(n) * static_cast<size_t>(g) : 0);
    for (int i = 0; lookUp && i < n; ++i)
    {
        double lo = 0.0, hi = 0.0;
        if (scaled) KvColorType::GetValueRange(type, i, lo, hi);
        for (int j = 0; j < g; ++j)
        {
            const double v = static_cast<double>(j) / (g - 1);
            values[static_cast<size_t>(i) * static_cast<size_t>(g) + static_cast<size_t>(j)] =
                scaled ? (hi - lo) * v + lo : v;
        }
    }
    for (long first = 0; first < count; first += kVisitBlock)
    {
        const int width = static_cast<int>(std::min(kVisitBlock, count - first));
        KvMatrix inputs(n, width, type, KvMatrix::Unfilled());
        for (int k = 0; k < width; ++k)
        {
            if (lookUp)
                for (int i = 0; i < n; ++i)
                    inputs.Value(i, k) = values[static_cast<size_t>(i) * static_cast<size_t>(g) +
                                                static_cast<size_t>(index[static_cast<size_t>(i)])];
            else
            {
                for (int i = 0; i < n; ++i)
                    norm[i] = static_cast<double>(index[static_cast<size_t>(i)]) / (g - 1);
                inputs.SetColVector(k, KvColorTrafo::Norm2Any(norm, type));
            }
            for (int i = n - 1; i >= 0 && ++index[static_cast<size_t>(i)] == g; --i)
                index[static_cast<size_t>(i)] = 0;
        }
        KvMatrix outputs;
        bool transformed = true;
        try
        {
            outputs = chain->TransformMatrix(inputs, nullptr);
        }
        catch (const KvError&)
        {
            transformed = false;
        }
        if (transformed && shared)
            CheckInOrder(
                width, shared,
                [&](long k) {
                    visit(inputs.GetColVector(static_cast<int>(k)),
                          outputs.GetColVector(static_cast<int>(k)));
                },
                false);
        else
            for (int k = 0; k < width; ++k)
            {
                const KvVector in = inputs.GetColVector(k);
                visit(in, transformed ? outputs.GetColVector(k) : chain->Transform(in));
            }
        QuillWalkProgress::Walked(width);
    }
}
} // namespace

void QuillVisitTableNodes(const KvICCProfile& profile, icTagSignature sig,
                          const std::function<void(const KvVector&, const KvVector&)>& visit,
                          int leastPoints)
{
    VisitTableNodes(profile, sig, visit, leastPoints, false);
}

void QuillRefuseUnkeptChannelLimits(const char* limits, bool linearized, const char* type,
                                    const char* how)
{
    if (linearized || limits == nullptr || *limits == 0) return;
    const KvVector v = KvOptionNumbers("InkLimitChannel", KvString(limits));
    if (v.GetDim() == 0 || v.Min() >= 100.0) return;
    throw KvError(3,
                  KvString::printf("\"InkLimitChannel\" %s: \"%s\" profiles keep channel "
                                   "limits only through %s",
                                   limits, type, how)
                      .c_str(),
                  "KaleidonProfiler", __LINE__);
}

KvVector QuillLinkBlackLimits(const KvString& inkMax, unsigned long dstType)
{
    KvVector asked;
    asked.SetString(inkMax);
    return asked.GetDim() < 4 ? KvVector() : QuillLinkBlackLimits(asked[3], dstType);
}

KvVector QuillLinkBlackLimits(double black, unsigned long dstType)
{
    const int inks = KvColorType::GetDim(dstType);
    if (!KvColorType::IsInkSpace(dstType) || dstType == kRGB || inks < 4 || !(black < 100.0))
        return KvVector();
    KvVector limits(inks);
    for (int i = 0; i < inks; ++i)
        limits[i] = 100.0;
    limits[3] = std::max(black, 0.0);
    limits.SetType(dstType);
    return limits;
}

void QuillBrokenPromise(const char* name, const char* detail, int line)
{
    if (tProbing) throw ProbeBroken();
    throw KvError(2, KvString::printf("promise broken: %s: %s", name, detail).c_str(),
                  "KaleidonProfiler", line);
}

void QuillCheckSplitCurves(const KvInkSplitTrafo& split,
                           const std::vector<QuillInkSplitCurve>& records)
{
    static const char* const kName = "the ink-split link keeps the curves of its records";
    // The curves are the formula's samples; only rounding may pass a bound.
    constexpr double kTolerance = 1.0e-9;
    const KvColorLinearization* curves = split.GetDstCurves();
    const int channels = split.GetDstDim(0);
    // The record that shaped each channel last, and whether as its dark ink.
    std::vector<const QuillInkSplitCurve*> shaper(static_cast<size_t>(channels), nullptr);
    std::vector<bool> dark(static_cast<size_t>(channels), false);
    for (const QuillInkSplitCurve& r : records)
    {
        if (r.a < 0 || r.b < 0 || r.c < 0 || r.d < 0) continue;
        for (int ch : {r.dst, r.src})
            if (ch >= 0 && ch < channels)
            {
                shaper[static_cast<size_t>(ch)] = &r;
                dark[static_cast<size_t>(ch)] = ch == r.src;
            }
    }
    for (int ch = 0; ch < channels; ++ch)
    {
        const QuillInkSplitCurve* r = shaper[static_cast<size_t>(ch)];
        if (r == nullptr) continue;
        const KvString record =
            KvString::printf("record %d %d %g %g %g %g", r->src, r->dst, r->a, r->b, r->c, r->d);
        if (curves == nullptr)
            QuillBrokenPromise(kName, (record + ": the split holds no curves").c_str(), __LINE__);
        const KvVector y = curves->GetCurve(ch).GetInterpolationCurve();
        const int n = y.GetDim();
        if (n < 2)
            QuillBrokenPromise(kName,
                               KvString::printf("%s: %s has no curve", record.c_str(),
                                                KvColorType::ChannelText(0, ch).c_str())
                                   .c_str(),
                               __LINE__);
        const bool isDark = dark[static_cast<size_t>(ch)];
        // The light ink peaks at its maximum, or rises to its end where that lies above.
        const double most = (isDark ? r->b : std::max(r->c, r->d)) / 100.0;
        for (int i = 0; i < n; ++i)
        {
            const double in = 100.0 * i / (n - 1);
            if (!(y[i] >= -kTolerance && y[i] <= most + kTolerance))
                QuillBrokenPromise(kName,
                                   KvString::printf("%s: the %s ink of %s is %.4g at "
                                                    "input %.4g, outside 0 .. its maximum %g",
                                                    record.c_str(), isDark ? "dark" : "light",
                                                    KvColorType::ChannelText(0, ch).c_str(),
                                                    100.0 * y[i], in, 100.0 * most)
                                       .c_str(),
                                   __LINE__);
            if (isDark && i > 0 && !(y[i] >= y[i - 1] - kTolerance))
                QuillBrokenPromise(kName,
                                   KvString::printf("%s: the dark ink of %s falls from "
                                                    "%.4g to %.4g at input %.4g",
                                                    record.c_str(),
                                                    KvColorType::ChannelText(0, ch).c_str(),
                                                    100.0 * y[i - 1], 100.0 * y[i], in)
                                       .c_str(),
                                   __LINE__);
        }
        if (isDark && !(y[n - 1] >= most - 1.0e-6))
            QuillBrokenPromise(kName,
                               KvString::printf("%s: the dark ink of %s reaches %.4g at "
                                                "full input, not its maximum %g",
                                                record.c_str(),
                                                KvColorType::ChannelText(0, ch).c_str(),
                                                100.0 * y[n - 1], 100.0 * most)
                                   .c_str(),
                               __LINE__);
    }
}

namespace
{
// The walk between two entries of a table's curves: 16 steps, so that a curve entry is a
// walk point and a bend of the curves behind it shows within a sixteenth of an entry.
constexpr int kStepsPerCurveEntry = 16;

// For each output of the table's CLUT, the inputs it varies with at the nodes (bit i for
// input i; 0: with none), or an empty list when the table has a part that mixes channels
// (a matrix on ink inputs) or cannot be read so. An output that does not vary with an input
// from node to node does not between the nodes either: the interpolation in a cell
// (multilinear, or the simplex one) reproduces a function of the other inputs alone, and
// the curves before and after the CLUT act on one channel each. An output is then a
// function of the inputs it follows alone.
std::vector<unsigned long> OutputInputs(const KvICCProfile& profile, icTagSignature sig,
                                        int& entries)
{
    KvICCTag* tag = profile.GetTag(sig, false);
    auto* lut2 = dynamic_cast<KvICCLutTag*>(tag);
    auto* lut4 = dynamic_cast<KvICC4LutTag*>(tag);
    std::vector<unsigned long> none;
    KvArray<int> points;
    int in = 0, out = 0;
    std::function<KvVector(long)> node;
    KvCLUT clut;
    if (lut2 != nullptr)
    {
        in = lut2->GetInDim();
        out = lut2->GetOutDim();
        if (in <= 0 || out <= 0 || lut2->GetGridSize() < 2) return none;
        if (in == 3)
        {
            long m[9];
            lut2->GetFixedMatrix(m);
            for (int k = 0; k < 9; ++k)
                if (m[k] != (k % 4 == 0 ? 65536 : 0)) return none;
        }
        points.ReSize(in);
        for (int i = 0; i < in; ++i)
            points[i] = lut2->GetGridSize();
        entries = std::max(2, lut2->GetInLutLen());
        node = [lut2](long i) { return lut2->GetLutVector(i); };
    }
    else if (lut4 != nullptr)
    {
        in = lut4->GetInDim();
        out = lut4->GetOutDim();
        if (in <= 0 || out <= 0 || lut4->HasMatrix()) return none;
        clut = lut4->GetCLUT();
        if (clut.GetInDim() != in || clut.GetOutDim() != out) return none;
        points = clut.GetGridPoints();
        entries = 256;
        node = [&clut](long i)
        {
            KvVector v(clut.GetOutDim());
            clut.GetVector(static_cast<int>(i), v);
            return v;
        };
    }
    else
        return none;

    if (in > 16) return none;
    long nodes = 1;
    for (int i = 0; i < in; ++i)
    {
        if (points[i] < 2) return none;
        nodes *= points[i];
        if (nodes > kMostNodes) return none;
    }
    std::vector<KvVector> values(static_cast<size_t>(nodes));
    for (long k = 0; k < nodes; ++k)
        values[static_cast<size_t>(k)] = node(k);
    // Node order: the last input varies fastest.
    std::vector<long> stride(static_cast<size_t>(in), 1);
    for (int i = in - 2; i >= 0; --i)
        stride[static_cast<size_t>(i)] = stride[static_cast<size_t>(i + 1)] * points[i + 1];
    std::vector<unsigned long> follows(static_cast<size_t>(out), 0);
    for (long k = 0; k < nodes; ++k)
        for (int i = 0; i < in; ++i)
        {
            const long s = stride[static_cast<size_t>(i)];
            if ((k / s) % points[i] == points[i] - 1) continue;
            const KvVector& a = values[static_cast<size_t>(k)];
            const KvVector& b = values[static_cast<size_t>(k + s)];
            if (a.GetDim() < out || b.GetDim() < out) return none;
            for (int j = 0; j < out; ++j)
                if (a[j] != b[j]) follows[static_cast<size_t>(j)] |= 1UL << i;
        }
    return follows;
}
} // namespace

namespace
{
// The entries a table's curves are walked by when the table does not say (a version 4 table).
constexpr int kDefaultCurveEntries = 256;
// The most evaluations the walk along the grid lines takes (about 130,000 for four inputs on
// two points each: 4 x 8 lines of 4,081 points); a wider table is walked with fewer points
// between its curves' entries (5 inputs 12, 6 inputs 5), never fewer than the entries.
constexpr long kMostGridLineWalk = 1L << 18;

// Holds channel j of the output p, read at the input at, to its limit (finite, not below
// none, within the rounding of the ink values).
void HoldToLimit(const char* name, const KvVector& limits, const KvVector& p, int j,
                 const KvVector& at)
{
    const double limit = LimitOf(limits, j);
    if (!std::isfinite(p[j]) || p[j] < -kInkRounding || p[j] > limit + kInkRounding)
        QuillBrokenPromise(name,
                           KvString::printf("%s is %.3f at %s, its limit %.3f",
                                            KvColorType::ChannelText(p.GetType(), j).c_str(), p[j],
                                            at.GetString().c_str(), limit)
                               .c_str(),
                           __LINE__);
}

// The points a walk takes along a curve's whole range: as many between two of its entries
// as kMostGridLineWalk evaluations allow over lines grid lines, at most kStepsPerCurveEntry; a
// table whose lines do not fit even with their entries alone is not shown to keep its limits.
int WalkSteps(const char* name, int n, double lines, int entries)
{
    const double fit = (static_cast<double>(kMostGridLineWalk) / lines - 1.0) / (entries - 1);
    if (!(fit >= 1.0))
        QuillBrokenPromise(name,
                           KvString::printf("the table is not proven to keep them between its "
                                            "nodes: its %d inputs have %.0f grid lines of %d "
                                            "curve entries, more than the %ld evaluations the "
                                            "walk takes",
                                            n, lines, entries, kMostGridLineWalk)
                               .c_str(),
                           __LINE__);
    return static_cast<int>(std::min<double>(kStepsPerCurveEntry, std::floor(fit))) *
           (entries - 1);
}

// A table whose outputs cannot be told apart by the inputs they follow (a matrix mixes its
// inputs before the CLUT): its curves bend between the nodes of any coarse walk. Along each
// line of its grid (one input walked, the others at their grid points) the table reads as its
// curves read, so each input is walked there at every entry of its curves and
// kStepsPerCurveEntry - 1 points between; every channel is held to its limit and the total to
// total, the largest found along the edges of the table (a total of 319.17 between the 17
// points of the node walk, which found 318.75).
void WalkGridLines(const KvICCProfile& link, const KvVector& limits, double total,
                   const char* name, int entries)
{
    KvSmartPtr<KvTrafoList> chain(link.NewLutTrafo('A2B0'), true);
    if (chain.IsNull()) QuillBrokenPromise("a table", "the profile has no table to check", __LINE__);
    const unsigned long type = chain->GetSrcType();
    const int n = chain->GetSrcDim();
    const int g = std::clamp(link.GetTagGridSize('A2B0'), 2, kMostNodePoints);
    if (n <= 0) return;
    long others = 1;
    for (int i = 1; i < n; ++i)
        others *= g;
    const int steps = WalkSteps(name, n, static_cast<double>(n) * static_cast<double>(others),
                                entries);
    KvMatrix inputs(n, steps + 1, type, KvMatrix::Unfilled());
    KvVector norm(n, type);
    for (int i = 0; i < n; ++i)
        for (long line = 0; line < others; ++line)
        {
            // The other inputs at grid point (line's digits in base g).
            long rest = line;
            for (int c = 0; c < n; ++c)
            {
                if (c == i) continue;
                norm[c] = static_cast<double>(rest % g) / (g - 1);
                rest /= g;
            }
            for (int k = 0; k <= steps; ++k)
            {
                norm[i] = static_cast<double>(k) / steps;
                inputs.SetColVector(k, KvColorTrafo::Norm2Any(norm, type));
            }
            const KvMatrix outputs = chain->TransformMatrix(inputs, nullptr);
            for (int k = 0; k <= steps; ++k)
            {
                const KvVector out = outputs.GetColVector(k);
                const KvVector p = out.GetType() == kRGB ? KvColorConversion(kCMY, out) : out;
                double sum = 0.0;
                for (int j = 0; j < p.GetDim(); ++j)
                {
                    HoldToLimit(name, limits, p, j, inputs.GetColVector(k));
                    sum += p[j];
                }
                if (total >= 0.0 && sum > total + kInkRounding * p.GetDim())
                    QuillBrokenPromise(name,
                                       KvString::printf("the total is %.3f at %s, its limit %.3f",
                                                        sum,
                                                        inputs.GetColVector(k).GetString().c_str(),
                                                        total)
                                           .c_str(),
                                       __LINE__);
            }
        }
}

// The inputs in groups that no output shares: two inputs are in one group when an output
// follows both (or follows inputs joined so).
std::vector<unsigned long> InputGroups(const std::vector<unsigned long>& follows, int n)
{
    std::vector<unsigned long> groups;
    for (int i = 0; i < n; ++i)
        groups.push_back(1UL << i);
    for (unsigned long f : follows)
    {
        if (f == 0) continue;
        unsigned long joined = 0;
        std::vector<unsigned long> rest;
        for (unsigned long group : groups)
            if ((group & f) != 0)
                joined |= group;
            else
                rest.push_back(group);
        rest.push_back(joined);
        groups.swap(rest);
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

// The walk of a table whose outputs each follow a known set of inputs (OutputInputs). The
// inputs fall into groups no output shares, so the total is a sum of one share per group
// (the outputs that follow the group's inputs) and of the outputs that follow none: its
// largest over all inputs is the sum of the groups' largest shares, each taken wherever its
// own group peaks, however the others are set (an ink split's cyan copied into black and
// yellow into magenta peaks with both mid-range: 246.69 at 85.5 0 80.75 0, where a walk
// holding the other inputs at their grid points found 246.24). A group of one input is
// walked along its whole range at every entry of its curve and kStepsPerCurveEntry - 1
// points between; a group of several along its grid lines (one input walked, the group's
// others at their grid points), within kMostGridLineWalk evaluations in all, and on a
// lattice of its inputs together. Every channel is held to its limit on the way. Returns
// whether every group has one input.
bool WalkGroupShares(const KvICCProfile& link, const KvVector& limits, double total,
                     const char* name, int entries, const std::vector<unsigned long>& follows)
{
    KvSmartPtr<KvTrafoList> chain(link.NewLutTrafo('A2B0'), true);
    if (chain.IsNull()) QuillBrokenPromise("a table", "the profile has no table to check", __LINE__);
    const unsigned long type = chain->GetSrcType();
    const int n = chain->GetSrcDim();
    const int g = std::clamp(link.GetTagGridSize('A2B0'), 2, kMostNodePoints);
    if (n <= 0) return true;
    entries = std::max(entries, 2);
    const std::vector<unsigned long> groups = InputGroups(follows, n);
    bool single = true;
    double lines = 0.0;
    for (unsigned long group : groups)
    {
        const int members = std::popcount(group);
        single = single && members == 1;
        lines += members * std::pow(static_cast<double>(g), members - 1);
    }
    const int steps = WalkSteps(name, n, lines, entries);

    // The share of the outputs in mask at the walk's columns; the largest kept with where
    // (the inputs of the group at that column).
    const auto walk = [&](const KvMatrix& inputs, int columns, unsigned long mask, double& best,
                          KvVector& bestAt)
    {
        const KvMatrix outputs = chain->TransformMatrix(inputs, nullptr);
        for (int k = 0; k < columns; ++k)
        {
            const KvVector out = outputs.GetColVector(k);
            const KvVector p = out.GetType() == kRGB ? KvColorConversion(kCMY, out) : out;
            if (p.GetDim() != static_cast<int>(follows.size()))
                QuillBrokenPromise(name, "the table's outputs differ from its CLUT", __LINE__);
            double share = 0.0;
            for (int j = 0; j < p.GetDim(); ++j)
            {
                const unsigned long f = follows[static_cast<size_t>(j)];
                if (mask == 0 ? f != 0 : (f & mask) == 0) continue;
                HoldToLimit(name, limits, p, j, inputs.GetColVector(k));
                share += p[j];
            }
            if (share > best)
            {
                best = share;
                bestAt = KvColorTrafo::Any2Norm(inputs.GetColVector(k));
            }
        }
    };

    KvVector zero(n, type);
    for (int c = 0; c < n; ++c)
        zero[c] = 0.0;
    KvVector where = zero;
    double most = 0.0;
    {
        // The outputs that follow no input, once at the paper.
        KvMatrix paper(n, 1, type, KvMatrix::Unfilled());
        paper.SetColVector(0, KvColorTrafo::Norm2Any(zero, type));
        double best = -1.0e300;
        KvVector at = zero;
        walk(paper, 1, 0, best, at);
        most += best;
    }
    KvMatrix inputs(n, steps + 1, type, KvMatrix::Unfilled());
    for (unsigned long group : groups)
    {
        double best = -1.0e300;
        KvVector bestAt = zero;
        const int members = std::popcount(group);
        long others = 1;
        for (int m = 1; m < members; ++m)
            others *= g;
        for (int i = 0; i < n; ++i)
        {
            if ((group & (1UL << i)) == 0) continue;
            for (long line = 0; line < others; ++line)
            {
                // The group's other inputs at grid point (line's digits in base g), the
                // inputs outside the group at 0.
                KvVector norm = zero;
                long rest = line;
                for (int c = 0; c < n; ++c)
                {
                    if (c == i || (group & (1UL << c)) == 0) continue;
                    norm[c] = static_cast<double>(rest % g) / (g - 1);
                    rest /= g;
                }
                for (int k = 0; k <= steps; ++k)
                {
                    norm[i] = static_cast<double>(k) / steps;
                    inputs.SetColVector(k, KvColorTrafo::Norm2Any(norm, type));
                }
                walk(inputs, steps + 1, group, best, bestAt);
            }
        }
        if (members > 1)
        {
            // Its share may peak with several of its inputs inside their ranges at once
            // (cyan copied into black and yellow too, both at 91): the group's inputs are
            // walked together as well, on a lattice of the curves' entries (as many points
            // a channel as kMostGridLineWalk allows, 256 for two inputs).
            const int per = std::clamp(
                static_cast<int>(std::floor(
                    std::pow(static_cast<double>(kMostGridLineWalk), 1.0 / members) + 1e-9)),
                2, entries);
            long count = 1;
            for (int m = 0; m < members; ++m)
                count *= per;
            int filled = 0;
            for (long point = 0; point < count; ++point)
            {
                KvVector norm = zero;
                long rest = point;
                for (int c = 0; c < n; ++c)
                {
                    if ((group & (1UL << c)) == 0) continue;
                    norm[c] = static_cast<double>(rest % per) / (per - 1);
                    rest /= per;
                }
                inputs.SetColVector(filled++, KvColorTrafo::Norm2Any(norm, type));
                if (filled == steps + 1 || point + 1 == count)
                {
                    walk(inputs, filled, group, best, bestAt);
                    filled = 0;
                }
            }
        }
        most += best;
        for (int c = 0; c < n; ++c)
            if ((group & (1UL << c)) != 0 && c < bestAt.GetDim()) where[c] = bestAt[c];
    }
    if (total >= 0.0 && most > total + kInkRounding * static_cast<double>(follows.size()))
        QuillBrokenPromise(
            name,
            KvString::printf("the total is %.3f at %s, its limit %.3f", most,
                             KvColorTrafo::Norm2Any(where, type).GetString().c_str(), total)
                .c_str(),
            __LINE__);
    return single;
}
} // namespace

void QuillCheckInkPromise(const KvICCProfile& link, const KvVector& limits, double total,
                          const char* name, int leastPoints)
{
    KeepPromise([limits, total, kept = std::string(name), leastPoints](const KvICCProfile& p)
                { QuillCheckInkPromise(p, limits, total, kept.c_str(), leastPoints); });
    if (tRecord != nullptr && !tRecord->checkingAgain && limits.GetDim() > 0)
        tRecord->channelLimits.push_back(limits);
    int entries = 0;
    const std::vector<unsigned long> follows =
        leastPoints > 0 ? OutputInputs(link, 'A2B0', entries) : std::vector<unsigned long>();
    if (!follows.empty())
    {
        // Only where every output follows one input at most are the table's own nodes
        // enough besides the walk (its channels are then curves of one input each).
        if (WalkGroupShares(link, limits, total, name, entries, follows)) leastPoints = 0;
    }
    else if (leastPoints > 0)
        WalkGridLines(link, limits, total, name, entries > 1 ? entries : kDefaultCurveEntries);
    QuillVisitTableNodes(
        link, 'A2B0',
        [&](const KvVector& in, const KvVector& out)
        {
            const KvVector p = out.GetType() == kRGB ? KvColorConversion(kCMY, out) : out;
            double sum = 0.0;
            for (int i = 0; i < p.GetDim(); ++i)
            {
                const double limit = LimitOf(limits, i);
                if (!std::isfinite(p[i]) || p[i] < -kInkRounding || p[i] > limit + kInkRounding)
                    QuillBrokenPromise(
                        name,
                        KvString::printf("%s is %.3f at the node %s, its limit %.3f",
                                         KvColorType::ChannelText(p.GetType(), i).c_str(), p[i],
                                         in.GetString().c_str(), limit)
                            .c_str(),
                        __LINE__);
                sum += p[i];
            }
            if (total >= 0.0 && sum > total + kInkRounding * p.GetDim())
                QuillBrokenPromise(name,
                                   KvString::printf("the total is %.3f at the node %s, its limit "
                                                    "%.3f",
                                                    sum, in.GetString().c_str(), total)
                                       .c_str(),
                                   __LINE__);
        },
        leastPoints);
}

namespace
{
// Lab within its encoding (with the table's rounding).
bool LabInRange(const KvVector& lab)
{
    return lab.GetDim() >= 3 && std::isfinite(lab[0]) && std::isfinite(lab[1]) &&
           std::isfinite(lab[2]) && lab[0] >= -0.01 && lab[0] <= 100.01 && lab[1] >= -128.01 &&
           lab[1] <= 128.01 && lab[2] >= -128.01 && lab[2] <= 128.01;
}

// range: Lab within its encoding, else only finite (a perceptual table read through the
// engine's chain is moved to a zero black point, which may leave the encoding a little).
void CheckDeviceToLab(const KvICCProfile& profile, icTagSignature sig, bool range, double& lightest)
{
    // The nodes are visited on the cores: the lightest is kept as the largest L* any
    // visit saw (the same whatever the order).
    std::atomic<double> most(-1.0);
    VisitTableNodes(
        profile, sig,
        [&](const KvVector& in, const KvVector& out)
        {
            const KvVector lab = KvColorConversion('Lab ', out);
            const bool finite = lab.GetDim() >= 3 && std::isfinite(lab[0]) &&
                                std::isfinite(lab[1]) && std::isfinite(lab[2]);
            if (range ? !LabInRange(lab) : !finite)
                QuillBrokenPromise("the printer profile's tables are finite and encodable",
                                   KvString::printf("%s gives %s at %s",
                                                    KvString().FromSig(sig).c_str(),
                                                    lab.GetString().c_str(), in.GetString().c_str())
                                       .c_str(),
                                   __LINE__);
            double seen = most.load(std::memory_order_relaxed);
            while (lab[0] > seen &&
                   !most.compare_exchange_weak(seen, lab[0], std::memory_order_relaxed))
            {
            }
        },
        0, true);
    lightest = most.load();
}
} // namespace

namespace
{
// The grid of a table of either kind ('mft1'/'mft2', or 'mAB '/'mBA ' of version 4 files):
// its nodes (the first input slowest) as stored, from 0 to 1, and what the table does to
// them on the way out, in the normalised values of its output.
struct TableGrid
{
    int in = 0, out = 0;
    std::vector<int> points; // per input
    long nodes = 0;
    KvSmartPtr<KvTrafo> after; // null: the nodes are the output
    bool channelWise = true;   // 'after' is curves, each channel on its own
    // The values as stored: 'mft1'/'mft2' bytes or words (in the order the tag keeps them
    // in memory, KvICCGet16), or a version 4 grid.
    const unsigned char* raw = nullptr;
    int bytes = 0;
    KvCLUT clut;

    // The values of node k (0 .. nodes - 1) into v[0 .. out - 1].
    void Node(long k, double* v) const
    {
        if (raw != nullptr)
        {
            const unsigned char* q = raw + static_cast<size_t>(k) * out * bytes;
            for (int c = 0; c < out; ++c)
                v[c] = bytes == 1 ? q[c] / 255.0 : KvICCGet16(q + 2 * c) / 65535.0;
            return;
        }
        KvVector x(out, KvColorType::Dim2NormSpace(out));
        clut.GetVector(static_cast<int>(k), x);
        for (int c = 0; c < out; ++c)
            v[c] = x[c];
    }
};

// Reads the table sig into grid: false when the profile has no such tag. A tag of another
// kind, one without a grid or one whose outputs are not the channels of outSpace cannot be
// checked: that breaks the promise name (a table a check cannot read never passes it).
bool ReadTableGrid(const KvICCProfile& profile, icTagSignature sig, unsigned long outSpace,
                   TableGrid& grid, const char* name)
{
    KvICCTag* tag = profile.GetTag(sig, false);
    if (tag == nullptr) return false;
    const auto unreadable = [&](const char* why)
    {
        QuillBrokenPromise(name,
                           KvString::printf("%s ('%s') cannot be checked: %s",
                                            KvString().FromSig(sig).c_str(),
                                            KvString().FromSig(tag->GetType()).c_str(), why)
                               .c_str(),
                           __LINE__);
    };
    grid = TableGrid();
    if (auto* lut2 = dynamic_cast<KvICCLutTag*>(tag))
    {
        grid.raw = lut2->GetLutValues(grid.out, grid.nodes, grid.bytes);
        if (grid.raw == nullptr) unreadable("not a table of 8 or 16 bits");
        grid.in = lut2->GetInDim();
        grid.points.assign(static_cast<size_t>(std::max(grid.in, 0)), lut2->GetGridSize());
        grid.after.Set(lut2->GetLutOutputTrafo(outSpace), true);
    }
    else if (auto* lut4 = dynamic_cast<KvICC4LutTag*>(tag))
    {
        grid.clut = lut4->GetCLUT();
        const KvCLUT& clut = grid.clut;
        if (clut.GetInDim() == 0) unreadable("the table has no grid");
        grid.in = clut.GetInDim();
        grid.out = clut.GetOutDim();
        grid.nodes = clut.CalcTableSize();
        for (int i = 0; i < grid.in; ++i)
            grid.points.push_back(clut.GetGridPoints(i));
        // What follows the grid: the A curves of 'mBA '; M curves, matrix and B curves of
        // 'mAB '.
        KvSmartPtr<KvTrafoList> after(new KvTrafoList(), true);
        const bool aToB = tag->GetType() == 'mAB ';
        for (int kind : aToB ? std::vector<int>{KvICC4LutTag::kMCurves, KvICC4LutTag::kMatrix,
                                                KvICC4LutTag::kBCurves}
                             : std::vector<int>{KvICC4LutTag::kACurves})
        {
            if (lut4->GetElementOffset(kind) == 0) continue;
            if (kind == KvICC4LutTag::kMatrix)
            {
                grid.channelWise = false;
                after->AddBack(lut4->NewMatrixTrafo(), true);
            }
            else
                after->AddBack(lut4->NewCurveTrafo(kind), true);
        }
        if (after->Size() > 0) grid.after.Set(after.Get(), false);
    }
    else
        unreadable("not a table of a kind the check reads");
    if (grid.out != KvColorType::GetDim(outSpace))
        unreadable("its outputs are not the channels of the profile's space");
    for (int p : grid.points)
        if (p < 2) unreadable("a grid of fewer than two points");
    if (grid.in <= 0 || grid.in > 15) unreadable("no inputs, or more than a grid can hold");
    return true;
}

// The inks of a grid node's values through what follows the grid.
KvVector GridInks(const TableGrid& grid, const double* values, unsigned long space)
{
    KvVector x(grid.out, 'nm\0\0');
    for (int c = 0; c < grid.out; ++c)
        x[c] = values[c];
    if (!grid.after.IsNull()) x = grid.after->Transform(x);
    return KvColorTrafo::Norm2Any(x, space);
}

// The inks a table's output curves give, channel by channel (curves that act on each
// channel alone): channel c's ink at a stored value x (0..1), sampled at kFineCurveSamples
// points and straight between them. A curve of 256 entries, read straight between its
// entries, has every entry on a sample, so the samples are the curve.
constexpr int kFineCurveSamples = 255 * 16 + 1;
// The most regions the search for a cell's largest total splits (a cell whose total lies
// within the tolerance of its limit over a whole face could be split without end).
constexpr int kMostCellRegions = 1 << 13;
// How close to a cell's largest total the one a broken promise names is.
constexpr double kNamedTotalStep = 0.01;
// A reader of a 16-bit table mixes the grid in whole codes: what it hands the output
// curves may lie a code above the exact mix. Through a curve that rises steeply (a clip
// that jumps to full ink within one entry) that code is whole percents of ink, so the
// curves are read a code above the mix.
constexpr double kReaderRounding = 1.0 / 65535.0;
// How far a straight curve may stand above the line, as a share of a full value: the code a
// reader reads above a mix and a curve entry's rounding.
constexpr double kLiftSlack = 2.0 / 65535.0;

class InkCurves
{
public:
    InkCurves(KvTrafo& after, int out, unsigned long space) : fOut(out)
    {
        fY.assign(static_cast<size_t>(out), std::vector<double>(kFineCurveSamples));
        for (int s = 0; s < kFineCurveSamples; ++s)
        {
            KvVector x(out, 'nm\0\0');
            for (int c = 0; c < out; ++c)
                x[c] = s / (kFineCurveSamples - 1.0);
            const KvVector ink = KvColorTrafo::Norm2Any(after.Transform(x), space);
            for (int c = 0; c < out; ++c)
                fY[static_cast<size_t>(c)][static_cast<size_t>(s)] = ink[c];
        }
    }
    // The ink a reader may get for the mix x: the curve a code above it (the curves rise).
    double At(int c, double x) const
    {
        const double t = std::clamp(x + kReaderRounding, 0.0, 1.0) * (kFineCurveSamples - 1);
        const int s = std::min(static_cast<int>(t), kFineCurveSamples - 2);
        const std::vector<double>& y = fY[static_cast<size_t>(c)];
        return y[static_cast<size_t>(s)] +
               (t - s) * (y[static_cast<size_t>(s) + 1] - y[static_cast<size_t>(s)]);
    }
    double Total(const double* v) const
    {
        double sum = 0.0;
        for (int c = 0; c < fOut; ++c)
            sum += At(c, v[c]);
        return sum;
    }
    // The chord of channel c's curve over lo .. hi at x.
    double Chord(int c, double lo, double hi, double x) const
    {
        const double a = At(c, lo), b = At(c, hi);
        return hi > lo ? a + (x - lo) / (hi - lo) * (b - a) : a;
    }
    // The most the curve rises above that chord (the curve is straight between samples,
    // so the most lies on a sample, read a code below it; the last sample stands for
    // every mix above it).
    double AboveChord(int c, double lo, double hi) const
    {
        double most = 0.0;
        const double top = kFineCurveSamples - 1.0;
        const int first =
            static_cast<int>(std::ceil(std::clamp(lo + kReaderRounding, 0.0, 1.0) * top));
        const int last =
            static_cast<int>(std::floor(std::clamp(hi + kReaderRounding, 0.0, 1.0) * top));
        for (int s = first; s <= last; ++s)
        {
            const double x = std::clamp(s / top - kReaderRounding, lo, hi);
            most = std::max(most, fY[static_cast<size_t>(c)][static_cast<size_t>(s)] -
                                      Chord(c, lo, hi, x));
        }
        return most;
    }

    // The least f such that channel c's ink stays within max(unit x + slack, f) for every
    // mix x (unit: the ink of a full value); 0 for a straight curve. max(unit x + slack, f)
    // is convex, so a mix of a cell's corners gets at most the same mix of that bound at
    // its corners: a curve that lifts every inked value to a floor (0 stays 0) is bounded
    // by the corners' inks, each unused channel counted at its floor.
    double LiftedFloor(int c, double unit, double slack) const
    {
        const std::vector<double>& y = fY[static_cast<size_t>(c)];
        const double top = kFineCurveSamples - 1.0;
        // The points where the curve, as At reads it, bends: 0, each sample a code below
        // it and 1.
        double x0 = 0.0, y0 = At(c, 0.0), most = 0.0;
        for (int s = 1; s <= kFineCurveSamples; ++s)
        {
            const double x1 = s < kFineCurveSamples ? s / top - kReaderRounding : 1.0;
            if (!(x1 > x0)) continue;
            const double y1 = s < kFineCurveSamples ? y[static_cast<size_t>(s)] : y.back();
            const double g0 = y0 - unit * x0 - slack, g1 = y1 - unit * x1 - slack;
            if (g0 > 0.0) most = std::max(most, y0);
            if (g1 > 0.0) most = std::max(most, y1);
            // Where the curve crosses the line, it is on it.
            if ((g0 > 0.0) != (g1 > 0.0))
                most = std::max(most, unit * (x0 + g0 / (g0 - g1) * (x1 - x0)) + slack);
            x0 = x1;
            y0 = y1;
        }
        return most;
    }

    // Channel c's samples (kFineCurveSamples, straight between them).
    const std::vector<double>& Samples(int c) const { return fY[static_cast<size_t>(c)]; }

private:
    int fOut;
    std::vector<std::vector<double>> fY;
};

// The least and the most of one curve of InkCurves over a range of mixes lo .. hi (0 .. 1,
// straight between its samples, read where the mix lies): tables of the least and most
// over runs of 2^k samples answer each range at once.
class CurveRange
{
public:
    CurveRange(const InkCurves& curves, int c) : fY(curves.Samples(c))
    {
        fLeast.push_back(fY);
        fMost.push_back(fY);
        const size_t n = fY.size();
        for (size_t w = 1; 2 * w <= n; w *= 2)
        {
            std::vector<double> least(n - 2 * w + 1), most(n - 2 * w + 1);
            for (size_t i = 0; i < least.size(); ++i)
            {
                least[i] = std::min(fLeast.back()[i], fLeast.back()[i + w]);
                most[i] = std::max(fMost.back()[i], fMost.back()[i + w]);
            }
            fLeast.push_back(std::move(least));
            fMost.push_back(std::move(most));
        }
    }
    double At(double x) const
    {
        const int n = static_cast<int>(fY.size());
        const double t = std::clamp(x, 0.0, 1.0) * (n - 1);
        const int k = std::min(static_cast<int>(t), n - 2);
        return fY[static_cast<size_t>(k)] +
               (t - k) * (fY[static_cast<size_t>(k) + 1] - fY[static_cast<size_t>(k)]);
    }
    double Least(double lo, double hi) const { return Over(lo, hi, false); }
    double Most(double lo, double hi) const { return Over(lo, hi, true); }

private:
    double Over(double lo, double hi, bool most) const
    {
        const double a = At(lo), b = At(hi);
        double v = most ? std::max(a, b) : std::min(a, b);
        const int n = static_cast<int>(fY.size());
        const int first = static_cast<int>(std::ceil(std::clamp(lo, 0.0, 1.0) * (n - 1)));
        const int last = static_cast<int>(std::floor(std::clamp(hi, 0.0, 1.0) * (n - 1)));
        if (first > last) return v;
        const int k = std::bit_width(static_cast<unsigned>(last - first + 1)) - 1;
        const std::vector<double>& r = (most ? fMost : fLeast)[static_cast<size_t>(k)];
        const double p = r[static_cast<size_t>(first)],
                     q = r[static_cast<size_t>(last - (1 << k) + 1)];
        return most ? std::max({v, p, q}) : std::min({v, p, q});
    }

    const std::vector<double>& fY;
    std::vector<std::vector<double>> fLeast, fMost;
};

// Calls visit(the cell's first node, where each corner's values begin) for every cell of a
// grid of the given points an input, the last input fastest; node k's out values begin at
// k * out.
void VisitCells(const std::vector<int>& points, int out,
                const std::function<void(long, const std::vector<long>&)>& visit)
{
    const int in = static_cast<int>(points.size());
    std::vector<long> stride(static_cast<size_t>(in), 1);
    for (int i = in - 2; i >= 0; --i)
        stride[static_cast<size_t>(i)] =
            stride[static_cast<size_t>(i + 1)] * points[static_cast<size_t>(i + 1)];
    const int corners = 1 << in;
    std::vector<long> corner(static_cast<size_t>(corners), 0), at(corner.size());
    for (int k = 0; k < corners; ++k)
        for (int i = 0; i < in; ++i)
            if ((k >> i) & 1) corner[static_cast<size_t>(k)] += stride[static_cast<size_t>(i)];
    long cells = 1;
    for (int i = 0; i < in; ++i)
        cells *= points[static_cast<size_t>(i)] - 1;
    for (long cell = 0; cell < cells; ++cell)
    {
        long base = 0, rest = cell;
        for (int i = in - 1; i >= 0; --i)
        {
            const long along = points[static_cast<size_t>(i)] - 1;
            base += (rest % along) * stride[static_cast<size_t>(i)];
            rest /= along;
        }
        for (int k = 0; k < corners; ++k)
            at[static_cast<size_t>(k)] = (base + corner[static_cast<size_t>(k)]) * out;
        visit(base, at);
    }
}

// How a reader cuts a cell: multilinear over its box inputs, by simplices (the cube cut
// along its main diagonal, one simplex per order of the inputs) over the others. A value
// read inside the cell is a mix of the values at the corners of one region.
struct CellReader
{
    std::vector<int> box, simplex;
};

// The readers of a table of in inputs: multilinear (the engine's reading of tables from Lab),
// by simplices over every input (lcms2 and the engine's simplex rule up to three inputs, the
// links the engine bakes from a table), and for four inputs or more the engine's black rule
// (simplices over every input but the fourth, linear along it) and lcms2's (linear along
// each input but the last three, tetrahedra over those).
std::vector<CellReader> ReadersOf(int in)
{
    std::vector<int> all(static_cast<size_t>(in));
    for (int i = 0; i < in; ++i)
        all[static_cast<size_t>(i)] = i;
    std::vector<CellReader> readers{{all, {}}, {{}, all}};
    if (in >= 4)
    {
        CellReader black, lcms;
        for (int i = 0; i < in; ++i)
        {
            (i == 3 ? black.box : black.simplex).push_back(i);
            (i < in - 3 ? lcms.box : lcms.simplex).push_back(i);
        }
        readers.push_back(black);
        readers.push_back(lcms);
    }
    return readers;
}

// A region of a cell as one reader reads it: the product of a box (multilinear in its
// corners) and a point set of the simplex inputs, values v[b * points + p] for box corner
// b and point p. Until the order of the simplex inputs is fixed the point set stands for
// every simplex whose order begins with chain: the corners along the chain and every
// corner above its end (a point read in one of those simplices is a mix of them), and such
// a region is cut by the next input of the order; once the order is fixed it is one
// simplex, and it and the box are split at their midpoints (a value inside stays the same
// mix of the halves' corners).
struct CellRegion
{
    std::vector<std::vector<double>> v;
    int boxAxes = 0, points = 1;
    const CellReader* reader = nullptr;
    std::vector<int> chain; // simplex inputs in order, while the order is open
    bool open = false;
};

// The region of reader r over the whole cell whose simplex order begins with chain.
CellRegion ReaderRegion(const CellReader& r, const std::vector<int>& chain,
                        const std::vector<std::vector<double>>& cornerValues)
{
    CellRegion region;
    region.reader = &r;
    region.chain = chain;
    region.boxAxes = static_cast<int>(r.box.size());
    std::vector<int> rest;
    for (int a : r.simplex)
        if (std::find(chain.begin(), chain.end(), a) == chain.end()) rest.push_back(a);
    std::vector<int> masks;
    int end = 0;
    for (int a : chain)
    {
        masks.push_back(end);
        end |= 1 << a;
    }
    if (rest.size() <= 1)
    {
        masks.push_back(end);
        if (!rest.empty()) masks.push_back(end | 1 << rest[0]);
    }
    else
    {
        region.open = true;
        for (int s = 0; s < 1 << rest.size(); ++s)
        {
            int m = end;
            for (size_t k = 0; k < rest.size(); ++k)
                if ((s >> k) & 1) m |= 1 << rest[k];
            masks.push_back(m);
        }
    }
    region.points = static_cast<int>(masks.size());
    for (int b = 0; b < 1 << region.boxAxes; ++b)
    {
        int bits = 0;
        for (int k = 0; k < region.boxAxes; ++k)
            if ((b >> k) & 1) bits |= 1 << r.box[static_cast<size_t>(k)];
        for (int m : masks)
            region.v.push_back(cornerValues[static_cast<size_t>(bits | m)]);
    }
    return region;
}

// The largest total in one cell as its readers read it between its nodes (ReadersOf).
// Over a region each channel lies between its corners' least and largest value; its ink
// is at most the chord of its curve there plus how far the curve rises above the chord,
// and the sum of the chords, straight in the region's weights, is largest at a corner:
// a bound on every value read in the region. A region whose bound is within the limit is
// done; one whose corner or middle is above it breaks the promise; others are cut (an open
// order by its next input) or split (where the values differ most) until the bound and
// the largest total found meet. Answers the largest total found (above total + tolerance:
// a broken promise, then searched on to within kNamedTotalStep of the cell's largest).
// A region left when the search has split kMostCellRegions times is undecided: its bound
// is all that is known of it, and the largest such bound is answered in unproven (-1 when
// every region was decided). Each region taken counts kWalkRegionNodes walked; with regions
// not null the regions are only counted there (a search on the cores, whose walk is
// reported afterwards on the walk's own thread).
double LargestTotalInCell(const InkCurves& curves, int in, int out,
                          const std::vector<std::vector<double>>& cornerValues, double total,
                          double tolerance, double& unproven, long* regions = nullptr)
{
    unproven = -1.0;
    const std::vector<CellReader> readers = ReadersOf(in);
    std::vector<CellRegion> open;
    for (const CellReader& r : readers)
        open.push_back(ReaderRegion(r, {}, cornerValues));
    double worst = -1.0;
    std::vector<double> lo(static_cast<size_t>(out)), hi(static_cast<size_t>(out)),
        middle(static_cast<size_t>(out));
    int splits = 0;
    while (!open.empty())
    {
        if (regions != nullptr)
            ++*regions;
        else
            QuillWalkProgress::Walked(QuillWalkProgress::kWalkRegionNodes);
        CellRegion r = std::move(open.back());
        open.pop_back();
        const size_t n = r.v.size();
        std::fill(middle.begin(), middle.end(), 0.0);
        for (int c = 0; c < out; ++c)
        {
            const size_t cc = static_cast<size_t>(c);
            lo[cc] = hi[cc] = r.v[0][cc];
            for (const auto& p : r.v)
            {
                lo[cc] = std::min(lo[cc], p[cc]);
                hi[cc] = std::max(hi[cc], p[cc]);
                middle[cc] += p[cc] / static_cast<double>(n);
            }
        }
        // The middle of an open region is no value any one simplex reads.
        double found = r.open ? -1.0e300 : curves.Total(middle.data()), chords = -1e300,
               above = 0.0;
        for (const auto& p : r.v)
        {
            found = std::max(found, curves.Total(p.data()));
            double sum = 0.0;
            for (int c = 0; c < out; ++c)
                sum += curves.Chord(c, lo[static_cast<size_t>(c)], hi[static_cast<size_t>(c)],
                                    p[static_cast<size_t>(c)]);
            chords = std::max(chords, sum);
        }
        if (std::isnan(found)) return found;
        worst = std::max(worst, found);
        for (int c = 0; c < out; ++c)
            above += curves.AboveChord(c, lo[static_cast<size_t>(c)], hi[static_cast<size_t>(c)]);
        // Once the limit is broken the search goes on for the largest total, to name it.
        const double bound = chords + above;
        if (bound <= std::max(total + tolerance, worst + kNamedTotalStep) || bound - found <= 1e-3)
            continue;
        if (splits >= kMostCellRegions)
        {
            unproven = std::max(unproven, bound);
            continue;
        }
        ++splits;
        if (r.open)
        {
            for (int a : r.reader->simplex)
                if (std::find(r.chain.begin(), r.chain.end(), a) == r.chain.end())
                {
                    std::vector<int> chain = r.chain;
                    chain.push_back(a);
                    open.push_back(ReaderRegion(*r.reader, chain, cornerValues));
                }
            continue;
        }
        // Split where the values differ most: across a box input or along a simplex edge.
        const size_t points = static_cast<size_t>(r.points);
        const auto spread = [&](size_t a, size_t b)
        {
            double d = 0.0;
            for (int c = 0; c < out; ++c)
                d = std::max(d, std::fabs(r.v[a][static_cast<size_t>(c)] - r.v[b][static_cast<size_t>(c)]));
            return d;
        };
        const size_t boxes = n / points;
        double most = -1.0;
        int axis = -1;
        size_t ea = 0, eb = 1;
        for (int a = 0; a < r.boxAxes; ++a)
            for (size_t b = 0; b < boxes; ++b)
                if (((b >> a) & 1) == 0)
                    for (size_t p = 0; p < points; ++p)
                    {
                        const double d = spread(b * points + p, (b | size_t{1} << a) * points + p);
                        if (d > most) most = d, axis = a;
                    }
        for (size_t i = 0; i < points; ++i)
            for (size_t j = i + 1; j < points; ++j)
                for (size_t b = 0; b < boxes; ++b)
                {
                    const double d = spread(b * points + i, b * points + j);
                    if (d > most) most = d, axis = -1, ea = i, eb = j;
                }
        CellRegion first = r, second = r;
        const auto mid = [&](size_t a, size_t b)
        {
            std::vector<double> m(static_cast<size_t>(out));
            for (int c = 0; c < out; ++c)
                m[static_cast<size_t>(c)] =
                    0.5 * (r.v[a][static_cast<size_t>(c)] + r.v[b][static_cast<size_t>(c)]);
            return m;
        };
        for (size_t b = 0; b < boxes; ++b)
            for (size_t p = 0; p < points; ++p)
            {
                if (axis >= 0)
                {
                    if (((b >> axis) & 1) != 0) continue;
                    const size_t lower = b * points + p, upper = (b | size_t{1} << axis) * points + p;
                    const std::vector<double> m = mid(lower, upper);
                    first.v[upper] = m;
                    second.v[lower] = m;
                }
                else if (p == ea)
                {
                    const std::vector<double> m = mid(b * points + ea, b * points + eb);
                    first.v[b * points + eb] = m;
                    second.v[b * points + ea] = m;
                }
            }
        open.push_back(std::move(first));
        open.push_back(std::move(second));
    }
    return worst;
}

// The totals an image gets between the nodes of a table into ink whose output curves
// bend. A colour between the nodes is a mix of its cell's corners; through straight
// curves its total stays within its corners' totals, which the nodes' own check holds,
// but a bending curve (a soft clip lifting the upper values) can put a mix above every
// corner. Such curves rise, so a cell whose corners, each channel at its largest, stay
// within the total is kept; the others are searched for their largest total as the
// table's readers read it (LargestTotalInCell); a total above the limit breaks the
// promise.
void CheckTotalBetweenNodes(const KvICCProfile& profile, icTagSignature sig, unsigned long space,
                            double total, double tolerance, const char* name,
                            const QuillLinkCoverage* coverage = nullptr)
{
    TableGrid table;
    if (total < 0.0 || !ReadTableGrid(profile, sig, space, table, name)) return;
    if (table.after.IsNull()) return;
    const int out = table.out, in = table.in;
    if (!table.channelWise || in > 8)
    {
        // A matrix behind the grid mixes its channels: the corners' largest values say
        // nothing about the mixes, so the table is walked on the finest grid the walk
        // takes (so are tables of more inputs than the cells' corners are counted for).
        QuillVisitTableNodes(
            profile, sig,
            [&](const KvVector& at, const KvVector& ink)
            {
                if (!(ink.Sum() <= total + tolerance) &&
                    (coverage == nullptr || coverage->TotalCovers(at)))
                    QuillBrokenPromise(name,
                                       KvString::printf("%s gives a total of %.3f at %s, its "
                                                        "limit %.3f",
                                                        KvString().FromSig(sig).c_str(), ink.Sum(),
                                                        at.GetString().c_str(), total)
                                           .c_str(),
                                       __LINE__);
            },
            kMostNodePoints);
        return;
    }
    const auto through = [&](const double* v) { return GridInks(table, v, space).Sum(); };
    {
        // Straight curves: every point of a curve on the line through its ends.
        const unsigned long norm = 'nm\0\0';
        KvVector lo(out, norm), hi(out, norm);
        for (int c = 0; c < out; ++c)
            hi[c] = 1.0;
        const KvVector a = table.after->Transform(lo), b = table.after->Transform(hi);
        bool bends = false;
        for (int k = 1; k < 64 && !bends; ++k)
        {
            KvVector t(out, norm);
            for (int c = 0; c < out; ++c)
                t[c] = k / 64.0;
            const KvVector y = table.after->Transform(t);
            for (int c = 0; c < out; ++c)
                bends = bends || std::fabs(y[c] - (a[c] + k / 64.0 * (b[c] - a[c]))) > 1e-4;
        }
        if (!bends) return;
    }
    // The grid, first input slowest.
    std::vector<double> grid(static_cast<size_t>(table.nodes) * static_cast<size_t>(out));
    for (long k = 0; k < table.nodes; ++k)
        table.Node(k, &grid[static_cast<size_t>(k) * static_cast<size_t>(out)]);
    const std::vector<int>& points = table.points;
    std::vector<long> stride(static_cast<size_t>(in), 1);
    for (int i = in - 2; i >= 0; --i)
        stride[static_cast<size_t>(i)] =
            stride[static_cast<size_t>(i + 1)] * points[static_cast<size_t>(i + 1)];
    const int corners = 1 << in;
    std::vector<long> corner(static_cast<size_t>(corners), 0);
    for (int k = 0; k < corners; ++k)
        for (int i = 0; i < in; ++i)
            if ((k >> i) & 1) corner[static_cast<size_t>(k)] += stride[static_cast<size_t>(i)];
    std::vector<double> most(static_cast<size_t>(out));
    // Made at the first cell whose corners are not kept (or here, for the floors of
    // curves that lift an ink table's values).
    std::unique_ptr<InkCurves> searched;
    std::vector<double> lifted, units;
    if (KvColorType::IsInkSpace(space))
    {
        try
        {
            searched = std::make_unique<InkCurves>(*table.after, out, space);
            KvVector full(out, 'nm\0\0');
            for (int c = 0; c < out; ++c)
                full[c] = 1.0;
            const KvVector ink = KvColorTrafo::Norm2Any(full, space);
            for (int c = 0; c < out; ++c)
                units.push_back(ink[c]);
            for (int c = 0; c < out; ++c)
                lifted.push_back(searched->LiftedFloor(c, units[static_cast<size_t>(c)],
                                                       kLiftSlack * units[static_cast<size_t>(c)]));
        }
        catch (...)
        {
            searched.reset();
            lifted.clear();
        }
    }
    const auto broken = [&](long base, double sum)
    {
        QuillBrokenPromise(name,
                           KvString::printf("%s gives a total of %.3f between its nodes (the "
                                            "cell of node %ld), its limit %.3f",
                                            KvString().FromSig(sig).c_str(), sum, base, total)
                               .c_str(),
                           __LINE__);
    };
    // The cells, the last input fastest; cell c's first node.
    long cells = 1;
    for (int i = 0; i < in; ++i)
        cells *= points[static_cast<size_t>(i)] - 1;
    const auto baseOf = [&](long cell)
    {
        long base = 0;
        for (int i = in - 1; i >= 0; --i)
        {
            const long cellsAlong = points[static_cast<size_t>(i)] - 1;
            base += (cell % cellsAlong) * stride[static_cast<size_t>(i)];
            cell /= cellsAlong;
        }
        return base;
    };
    // Whether the cell's corners, each channel at its largest, leave the total (and no
    // corner exempts the cell): only such a cell is searched. largest: out values of
    // scratch.
    const auto cornersLeave = [&](long base, double* largest)
    {
        std::fill(largest, largest + out, 0.0);
        for (int k = 0; k < corners; ++k)
            for (int c = 0; c < out; ++c)
                largest[c] = std::max(
                    largest[c],
                    grid[static_cast<size_t>((base + corner[static_cast<size_t>(k)]) * out + c)]);
        // A corner above the total is a node of a colour the total does not cover (the
        // nodes' own check has held every other): its cell blends towards it on purpose,
        // and belongs to the region the record exempts (QuillLinkCoverage).
        bool exempt = false;
        if (coverage != nullptr && coverage->Exempts())
            for (int k = 0; k < corners && !exempt; ++k)
                exempt = !(through(&grid[static_cast<size_t>(base + corner[static_cast<size_t>(k)]) *
                                         static_cast<size_t>(out)]) <= total + tolerance);
        // The largest a reader may hand the curves: a code above the largest corner.
        for (int c = 0; c < out; ++c)
            largest[c] = std::min(largest[c] + kReaderRounding, 1.0);
        if (exempt || through(largest) <= total + tolerance) return false;
        // Curves that lift to floors: every mix within its corners' inks, each unused
        // channel counted at its floor (InkCurves::LiftedFloor).
        if (lifted.empty()) return true;
        for (int k = 0; k < corners; ++k)
        {
            double sum = 0.0;
            for (int c = 0; c < out; ++c)
            {
                const double v =
                    grid[static_cast<size_t>((base + corner[static_cast<size_t>(k)]) * out + c)];
                sum += std::max(units[static_cast<size_t>(c)] * v +
                                    kLiftSlack * units[static_cast<size_t>(c)],
                                lifted[static_cast<size_t>(c)]);
            }
            if (!(sum <= total + tolerance)) return true;
        }
        return false;
    };
    // The search of a cell's largest total (its reports as regions counts when not null).
    struct Searched
    {
        double worst = -1.0, unproven = -1.0;
        long regions = 0;
    };
    const auto search = [&](long base, long* regions)
    {
        Searched found;
        std::vector<std::vector<double>> values(static_cast<size_t>(corners));
        for (int k = 0; k < corners; ++k)
        {
            const auto at = grid.begin() + (base + corner[static_cast<size_t>(k)]) * out;
            values[static_cast<size_t>(k)].assign(at, at + out);
        }
        found.worst = LargestTotalInCell(*searched, in, out, values, total, tolerance,
                                         found.unproven, regions);
        return found;
    };
    const auto judge = [&](long base, const Searched& found)
    {
        if (!(found.worst <= total + tolerance)) broken(base, found.worst);
        // A search that ended on its budget has not shown the cell kept.
        if (found.unproven > total + tolerance)
            QuillBrokenPromise(
                name,
                KvString::printf("%s is not proven to keep it between its nodes: the "
                                 "search of the cell of node %ld ended after %d splits "
                                 "with totals of up to %.3f found and a bound of %.3f, "
                                 "its limit %.3f",
                                 KvString().FromSig(sig).c_str(), base, kMostCellRegions,
                                 found.worst, found.unproven, total)
                    .c_str(),
                __LINE__);
    };
    // With curves that may be shared, the cells' corners are judged on the cores, and the
    // cells to search are searched there too (their reports counted); the cells are then
    // walked in order on this thread as a walk cell by cell walks them: one report a cell,
    // the regions of a search as it took them, the first break found in order thrown.
    // Otherwise (and when the curves cannot even be sampled beforehand) every cell is
    // judged and searched here, in order.
    std::vector<unsigned char> marked(static_cast<size_t>(cells), 1);
    std::vector<long> toSearch;
    std::vector<Searched> results;
    bool quick = table.after->IsThreadSafe() && out <= kMostQuickChannels;
    if (quick)
    {
        KvParallelFor(
            cells, kWalkSlice,
            [&](long begin, long end)
            {
                double largest[kMostQuickChannels];
                for (long cell = begin; cell < end; ++cell)
                {
                    try
                    {
                        marked[static_cast<size_t>(cell)] =
                            cornersLeave(baseOf(cell), largest) ? 1 : 0;
                    }
                    catch (...)
                    {
                        marked[static_cast<size_t>(cell)] = 1;
                    }
                }
            },
            nullptr, KvSliceRuns::kAgain);
        for (long cell = 0; cell < cells; ++cell)
            if (marked[static_cast<size_t>(cell)] != 0) toSearch.push_back(cell);
        if (!toSearch.empty())
        {
            try
            {
                searched = std::make_unique<InkCurves>(*table.after, out, space);
            }
            catch (...)
            {
                quick = false;
                std::fill(marked.begin(), marked.end(), 1);
            }
        }
    }
    if (quick && !toSearch.empty())
    {
        // The cells to search go to the cores a group at a time, in order, each cell a
        // slice (searches differ widely in length); the group is then judged in order.
        // A break ends the walk within the group it is found in, as a walk cell by cell
        // ends there: no search of the cells after that group is begun.
        const size_t group = static_cast<size_t>(kSearchGroup);
        results.resize(std::min(toSearch.size(), group));
        std::vector<unsigned char> leaves(results.size(), 0);
        long from = 0;
        for (size_t first = 0; first < toSearch.size(); first += group)
        {
            const size_t count = std::min(group, toSearch.size() - first);
            KvParallelFor(
                static_cast<long>(count), 1,
                [&](long begin, long end)
                {
                    double largest[kMostQuickChannels];
                    for (long i = begin; i < end; ++i)
                    {
                        const size_t at = static_cast<size_t>(i);
                        const long base = baseOf(toSearch[first + at]);
                        leaves[at] = 0;
                        try
                        {
                            // A cell whose corners could not be read is judged again below.
                            if (!cornersLeave(base, largest)) continue;
                            long regions = 0;
                            results[at] = search(base, &regions);
                            results[at].regions = regions;
                            leaves[at] = 1;
                        }
                        catch (...)
                        {
                            leaves[at] = 0;
                        }
                    }
                },
                nullptr, KvSliceRuns::kAgain);
            for (size_t i = 0; i < count; ++i)
            {
                const long cell = toSearch[first + i];
                QuillWalkProgress::WalkedEach(cell + 1 - from);
                from = cell + 1;
                const long base = baseOf(cell);
                if (leaves[i] == 0)
                {
                    // Judged here as a walk cell by cell would (its error, if any, thrown).
                    if (cornersLeave(base, most.data())) judge(base, search(base, nullptr));
                    continue;
                }
                for (long r = 0; r < results[i].regions; ++r)
                    QuillWalkProgress::Walked(QuillWalkProgress::kWalkRegionNodes);
                judge(base, results[i]);
            }
        }
        QuillWalkProgress::WalkedEach(cells - from);
        return;
    }
    long from = 0;
    for (long cell = 0; cell < cells; ++cell)
    {
        if (marked[static_cast<size_t>(cell)] == 0) continue;
        QuillWalkProgress::WalkedEach(cell + 1 - from);
        from = cell + 1;
        const long base = baseOf(cell);
        if (cornersLeave(base, most.data()))
        {
            if (!searched) searched = std::make_unique<InkCurves>(*table.after, out, space);
            judge(base, search(base, nullptr));
        }
    }
    QuillWalkProgress::WalkedEach(cells - from);
}

// The inks of every node of a PCS-to-device table of the profile, through its output
// curves: the total at most total, black at most blackLimit (each when not negative).
void CheckInksAtNodes(const KvICCProfile& profile, icTagSignature sig, double total,
                      double blackLimit, int blackChannel)
{
    const char* name = "the printer profile keeps its ink limits";
    const unsigned long space = profile.GetDCS();
    TableGrid table;
    if (!ReadTableGrid(profile, sig, space, table, name)) return;
    const int n = table.out;
    if (table.in != 3)
        QuillBrokenPromise(name,
                           KvString::printf("%s has %d inputs, not the three of its PCS",
                                            KvString().FromSig(sig).c_str(), table.in)
                               .c_str(),
                           __LINE__);
    // The nodes on the cores when the curves may be shared, reported as a walk node by
    // node reports; the first node that breaks the limits (in order) names the break.
    const bool shared =
        n <= kMostQuickChannels && (table.after.IsNull() || table.after->IsThreadSafe());
    std::vector<double> wide(static_cast<size_t>(shared ? 0 : n));
    CheckInOrder(
        table.nodes, shared,
        [&](long node)
        {
            double quick[kMostQuickChannels];
            double* values = shared ? quick : wide.data();
            table.Node(node, values);
            const KvVector ink = GridInks(table, values, space);
            double sum = 0.0;
            for (int i = 0; i < ink.GetDim(); ++i)
                sum += ink[i];
            if (total >= 0.0 && !(sum <= total + kInkRounding * n))
                QuillBrokenPromise(name,
                                   KvString::printf("%s gives %s at node %ld, a total of %.3f, its "
                                                    "limit %.3f",
                                                    KvString().FromSig(sig).c_str(),
                                                    ink.GetString().c_str(), node, sum, total)
                                       .c_str(),
                                   __LINE__);
            if (blackLimit >= 0.0 && n >= 4 && blackChannel >= 0 && blackChannel < ink.GetDim() &&
                !(ink[blackChannel] <= blackLimit + kInkRounding))
                QuillBrokenPromise(
                    name,
                    KvString::printf("%s gives %s at node %ld, black above its "
                                     "limit %.3f on %s",
                                     KvString().FromSig(sig).c_str(), ink.GetString().c_str(), node,
                                     blackLimit,
                                     KvColorType::ChannelText(space, blackChannel, 3).c_str())
                        .c_str(),
                    __LINE__);
        },
        true);
    // Between the nodes the output curves may bend a mix of nodes above them all.
    CheckTotalBetweenNodes(profile, sig, space, total, kInkRounding * n, name);
}
} // namespace

namespace
{
// How much lighter (in L*) than its lightest node a PCS of Lab or XYZ reads between the
// nodes of the table sig as a reader mixes a cell's corners: through curves of each channel
// alone the lightness channel (L*, or Y) reads at most its curve's most over the corners'
// least to largest stored value, compared with the nodes in the same reading; through a
// matrix the table is walked on the finest grid the walks take, against lightest.
double LighterBetweenNodes(const KvICCProfile& profile, icTagSignature sig, double lightest,
                           const char* name)
{
    const unsigned long pcs = profile.GetPCS();
    TableGrid table;
    if ((pcs != 'Lab ' && pcs != 'XYZ ') || !ReadTableGrid(profile, sig, pcs, table, name) ||
        table.after.IsNull())
        return 0.0;
    const auto lightness = [pcs](double v)
    {
        return pcs == 'Lab '
                   ? v
                   : KvColorConversion('Lab ', KvVector(3, 'XYZ ', 0.9642 * v, v, 0.8249 * v))[0];
    };
    if (!table.channelWise || table.in > 8)
    {
        std::atomic<double> most(lightest);
        QuillVisitTableNodes(
            profile, sig,
            [&](const KvVector&, const KvVector& out)
            {
                const double l = KvColorConversion('Lab ', out)[0];
                double seen = most.load(std::memory_order_relaxed);
                while (l > seen && !most.compare_exchange_weak(seen, l, std::memory_order_relaxed))
                {
                }
            },
            kMostNodePoints);
        return most.load() - lightest;
    }
    const int out = table.out, c = pcs == 'Lab ' ? 0 : 1;
    const InkCurves curves(*table.after, out, pcs);
    const CurveRange range(curves, c);
    std::vector<double> grid(static_cast<size_t>(table.nodes) * static_cast<size_t>(out));
    double atNodes = -1e300, between = -1e300;
    for (long k = 0; k < table.nodes; ++k)
    {
        table.Node(k, &grid[static_cast<size_t>(k) * static_cast<size_t>(out)]);
        atNodes = std::max(atNodes, range.At(grid[static_cast<size_t>(k * out + c)]));
    }
    VisitCells(table.points, out,
               [&](long, const std::vector<long>& at)
               {
                   double lo = 1.0, hi = 0.0;
                   for (long k : at)
                   {
                       lo = std::min(lo, grid[static_cast<size_t>(k + c)]);
                       hi = std::max(hi, grid[static_cast<size_t>(k + c)]);
                   }
                   between = std::max(between, range.Most(lo, hi));
               });
    return between > atNodes ? lightness(between) - lightness(atNodes) : 0.0;
}
} // namespace

void QuillCheckPrinterPromise(const KvICCProfile& profile, double total, double blackLimit,
                              int blackChannel, bool paperInked)
{
    KeepPromise([total, blackLimit, blackChannel, paperInked](const KvICCProfile& p)
                { QuillCheckPrinterPromise(p, total, blackLimit, blackChannel, paperInked); });
    if (KvColorType::IsInkSpace(profile.GetDCS()) && (total >= 0.0 || blackLimit >= 0.0))
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
            CheckInksAtNodes(profile, sig, total, blackLimit, blackChannel);
    // Each PCS-to-device table sends the PCS white (the paper) to no ink: every channel
    // within kPaperDot of the device white. With the paper's nodes kept the fixtures' presses
    // give 0.00 on every grid; a grid of 16 without them printed 4.9 %, of 2 up to 36 %.
    // A dot the caller's clips print on the paper (no mode that keeps it) is asked for.
    const bool xyz = profile.GetPCS() == 'XYZ ';
    if (!paperInked && KvColorType::IsInkSpace(profile.GetDCS()) &&
        (profile.GetPCS() == 'Lab ' || xyz))
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            if (profile.GetTag(sig, false) == nullptr) continue;
            KvSmartPtr<KvTrafoList> b2a(profile.NewLutTrafo(sig), true);
            if (b2a.IsNull()) continue;
            const unsigned long space = profile.GetDCS();
            // The PCS white: L* 100, or D50 of Y 100.
            const KvVector ink = b2a->Transform(xyz ? KvVector(3, 'XYZ ', 96.42, 100.0, 82.49)
                                                    : KvVector(3, 'Lab ', 100.0, 0.0, 0.0));
            const KvVector white = GetWhite(space);
            const double range = KvColorType::GetRange(space);
            for (int i = 0; i < ink.GetDim() && i < white.GetDim(); ++i)
                if (!(100.0 * std::fabs(ink[i] - white[i]) / range <= kPaperDot))
                    QuillBrokenPromise("the printer profile's tables send the paper to no ink",
                                       KvString::printf("%s gives %s for the paper (%s 100)",
                                                        KvString().FromSig(sig).c_str(),
                                                        ink.GetString().c_str(), xyz ? "Y" : "L*")
                                           .c_str(),
                                       __LINE__);
        }
    if (profile.GetTag('A2B1', false) == nullptr) return;
    double lightest = -1.0, ignored = -1.0;
    CheckDeviceToLab(profile, 'A2B1', true, lightest);
    lightest += LighterBetweenNodes(profile, 'A2B1', lightest,
                                    "the paper is the printer profile's lightest colour");
    if (profile.GetTag('A2B0', false) != nullptr) CheckDeviceToLab(profile, 'A2B0', false, ignored);
    if (profile.GetTag('B2A1', false) != nullptr)
        VisitTableNodes(
            profile, 'B2A1',
            [&](const KvVector& in, const KvVector& out)
            {
                for (int i = 0; i < out.GetDim(); ++i)
                    if (!std::isfinite(out[i]))
                        QuillBrokenPromise("the printer profile's tables are finite and encodable",
                                           KvString::printf("B2A1 gives %s at %s",
                                                            out.GetString().c_str(),
                                                            in.GetString().c_str())
                                               .c_str(),
                                           __LINE__);
            },
            0, true);
    KvSmartPtr<KvTrafoList> chain(profile.NewLutTrafo('A2B1'), true);
    const KvVector paper =
        KvColorConversion('Lab ', chain->Transform(GetWhite(chain->GetSrcType())));
    if (!(paper[0] >= lightest - kPaperTolerance))
        QuillBrokenPromise("the paper is the printer profile's lightest colour",
                           KvString::printf("the paper has L* %.2f, a colour of the table "
                                            "(on or between its nodes) %.2f",
                                            paper[0], lightest)
                               .c_str(),
                           __LINE__);
}

namespace
{

// A table's grid as a 16-bit ICC reader interpolates it (lcms2 and the readers that follow
// it): multilinear along every input but the last three, tetrahedra over those (below three
// inputs multilinear). The engine reads a table of four inks the other way round, tetrahedra
// over the first three and linear along black; on a coarse grid the two readings lie
// several ΔE apart between the nodes, though they agree at them.
class StandardGridReading : public KvTrafo
{
public:
    explicit StandardGridReading(KvLutTrafo& lut) : fLut(lut) {}
    // Transform keeps what it writes in locals; it reads the table through its Transform
    // and its stored nodes, which the table's own Transform reads as well.
    bool IsThreadSafe() const override
    {
        return IsExactly<StandardGridReading>() && fLut.IsThreadSafe();
    }
    int GetSrcDim() const override { return fLut.GetSrcDim(); }
    int GetDstDim(int srcDim) const override { return fLut.GetDstDim(srcDim); }
    unsigned long GetSrcType() const override { return fLut.GetSrcType(); }
    unsigned long GetDstType(unsigned long srcType) const override
    {
        return fLut.GetDstType(srcType);
    }
    KvVector Transform(const KvVector& in) override
    {
        // The engine's value gives the result its type and size.
        KvVector out = fLut.Transform(in);
        const int n = in.GetDim();
        const KvArray<int>& grid = fLut.GetGridPoints();
        if (grid.GetCount() != n || n < 1) return out;
        std::vector<long> stride(static_cast<size_t>(n));
        std::vector<double> f(static_cast<size_t>(n), 0.0);
        long ref = 0, step = 1;
        for (int k = n - 1; k >= 0; --k)
        {
            stride[static_cast<size_t>(k)] = step;
            step *= grid[k];
        }
        for (int k = 0; k < n; ++k)
        {
            const int g = grid[k];
            if (g <= 1) continue;
            const double u = std::clamp(in[k], 0.0, 1.0) * (g - 1);
            const int i = std::min(static_cast<int>(std::floor(u)), g - 2);
            f[static_cast<size_t>(k)] = u - i;
            ref += i * stride[static_cast<size_t>(k)];
        }
        // The tetrahedron: the last three inputs by falling fraction, each corner along
        // that path weighted by the fall to the next.
        const int box = n >= 3 ? n - 3 : n;
        std::vector<int> axes;
        for (int k = box; k < n; ++k)
            axes.push_back(k);
        std::stable_sort(axes.begin(), axes.end(),
                         [&f](int a, int b)
                         { return f[static_cast<size_t>(a)] > f[static_cast<size_t>(b)]; });
        std::vector<std::pair<long, double>> path{{0, 1.0}};
        for (int a : axes)
        {
            const double fa = f[static_cast<size_t>(a)];
            path.back().second -= fa;
            path.emplace_back(path.back().first + stride[static_cast<size_t>(a)], fa);
        }
        std::vector<double> sum(static_cast<size_t>(out.GetDim()), 0.0);
        for (int b = 0; b < 1 << box; ++b)
        {
            double wb = 1.0;
            long offset = 0;
            for (int k = 0; k < box; ++k)
            {
                const bool up = ((b >> k) & 1) != 0;
                wb *= up ? f[static_cast<size_t>(k)] : 1.0 - f[static_cast<size_t>(k)];
                if (up) offset += stride[static_cast<size_t>(k)];
            }
            if (wb == 0.0) continue;
            for (const auto& [corner, w] : path)
            {
                if (w == 0.0) continue;
                const KvVector v = fLut.GetLutDstVector(ref + offset + corner);
                for (int c = 0; c < out.GetDim() && c < v.GetDim(); ++c)
                    sum[static_cast<size_t>(c)] += wb * w * v[c];
            }
        }
        for (int c = 0; c < out.GetDim(); ++c)
            out[c] = sum[static_cast<size_t>(c)];
        return out;
    }

private:
    KvLutTrafo& fLut;
};

// The mean difference of the data from what the absolute reading gives for their device
// values; a figure that is no number is far from the data.
double MeanFromData(KvTrafo& absolute, const KvMatrix& device, const KvMatrix& lab)
{
    const KvMatrix computed =
        KvColorConversionMatrix('Lab ', absolute.TransformMatrix(device, nullptr));
    const KvStatistic s = KvVectorStatistic(KvMatrixDifference(lab, computed));
    return std::isnan(s.GetAvg()) ? 1.0e9 : s.GetAvg();
}

// The figure of the saved colorimetric table (absolute, as the engine's own reading takes
// it: the relative table scaled to the media white) read the way a 16-bit ICC reader
// interpolates its grid; -1 for a table of another form.
double StandardReadingFigure(const KvICCProfile& profile, const KvMatrix& device,
                             const KvMatrix& lab)
{
    const icTagSignature sig = profile.GetTag('A2B1', true) != nullptr ? 'A2B1' : 'A2B0';
    if (profile.GetTag(sig, true) == nullptr) return -1.0;
    KvSmartPtr<KvTrafoList> chain(profile.NewLutTrafo(sig), true);
    KvSmartPtr<KvTrafoList> read(new KvTrafoList(), true);
    bool grid = false;
    for (int i = 0; i < chain->Size(); ++i)
    {
        KvTrafo* t = chain->GetTrafo(i);
        auto* lut = dynamic_cast<KvICCLutLutTrafo*>(t);
        if (lut != nullptr)
        {
            read->AddBack(new StandardGridReading(*lut), true);
            grid = true;
        }
        else
            read->AddBack(t, false);
    }
    if (!grid) return -1.0;
    if (KvColorType::IsDeviceSpace(profile.GetDCS()) && KvColorType::IsCIESpace(profile.GetPCS()))
    {
        auto* white = new KvWhiteXYZTrafo(D50XYZ(), D50XYZ(), KvWhiteXYZTrafo::kAdaptXYZScaling);
        read->AddBack(white, true);
        white->SetSrcWhite(D50XYZ());
        white->SetDstWhite(profile.GetWhitePoint(true));
        read->AddBack(new KvDefaultColorTrafo(white->GetDstType(0), profile.GetPCS()), true);
    }
    return MeanFromData(*read, device, lab);
}

} // namespace

double QuillFitFigure(const KvICCProfile& profile, const KvMatrix& device, const KvMatrix& lab)
{
    if (device.Width() == 0 || device.Width() != lab.Width()) return -1.0;
    // A builder that wrote no colorimetric table has nothing to hold to the data.
    if (profile.GetTag('A2B0', false) == nullptr && profile.GetTag('A2B1', false) == nullptr)
        return -1.0;
    KvSmartPtr<KvTrafo> absolute(profile.NewDCS2PCSTrafo(3, -3, nullptr), true);
    if (absolute.IsNull()) return -1.0;
    // The saved table follows the data as the engine reads it and as a standard reader
    // reads it: the figure is the farther of the two.
    return std::max(MeanFromData(*absolute, device, lab),
                    StandardReadingFigure(profile, device, lab));
}

void QuillCheckFitPromise(const KvICCProfile& profile, const KvMatrix& device, const KvMatrix& lab,
                          double bound)
{
    KeepPromise([device, lab, bound](const KvICCProfile& p)
                { QuillCheckFitPromise(p, device, lab, bound); });
    const double mean = QuillFitFigure(profile, device, lab);
    if (mean < 0.0) return;
    if (!(mean <= bound))
        QuillBrokenPromise("the printer profile follows its data",
                           KvString::printf("its colours lie %.2f apart from the data on average, "
                                            "more than %.1f",
                                            mean, bound)
                               .c_str(),
                           __LINE__);
}

void QuillCheckNamedColoursPromise(const KvICCProfile& profile, const KvMatrix& device,
                                   const KvMatrix& lab)
{
    static const char* const kName = "the named colours keep the colours they were made from";
    KeepPromise([device, lab](const KvICCProfile& p)
                { QuillCheckNamedColoursPromise(p, device, lab); });
    auto* tag = dynamic_cast<KvNamedColor2TypeTag*>(profile.GetTag('ncl2', false));
    if (tag == nullptr) QuillBrokenPromise(kName, "the profile has no 'ncl2' tag", __LINE__);
    KvColorChart held;
    tag->GetColors(held);
    // Each half against what the tag holds of it, channel by channel within the codes of
    // the tag's encoding (Lab lightness runs to 100 * 257 / 256 in its codes).
    const auto compare = [&](const KvMatrix& want, const KvMatrix& got, const char* half)
    {
        if (want.Width() == 0) return;
        const unsigned long type = want.GetType();
        if (got.Width() != want.Width() || got.Height() != want.Height())
            QuillBrokenPromise(kName,
                               KvString::printf("the tag holds %d %s of %d colours", got.Width(),
                                                half, want.Width())
                                   .c_str(),
                               __LINE__);
        KvVector lo = KvColorType::GetMinValues(type, 2), hi = KvColorType::GetMaxValues(type, 2);
        if (type == 'Lab ' && hi.GetDim() > 0) hi[0] *= 257.0 / 256.0;
        for (int j = 0; j < want.Width(); ++j)
            for (int c = 0; c < want.Height() && c < lo.GetDim(); ++c)
            {
                const double step = (hi[c] - lo[c]) / 65535.0;
                const double aim = std::clamp(want(c, j), lo[c], hi[c]);
                if (!(std::fabs(got(c, j) - aim) <= kNamedColourCodes * step + 1e-9))
                    QuillBrokenPromise(
                        kName,
                        KvString::printf("colour %d holds %s %.4f on channel %d where it was "
                                         "made with %.4f",
                                         j + 1, half, got(c, j), c + 1, want(c, j))
                            .c_str(),
                        __LINE__);
            }
    };
    compare(device, held.GetMatrix(device.GetType()), "device values");
    // The colours in the tag's own PCS, converted as the writer converts them: a tag of
    // XYZ codes read as Lab would move a colour by more than a Lab code from the very
    // values it holds.
    const KvMatrix colours = held.GetMatrix('CIE ');
    if (lab.Width() == 0) return;
    const unsigned long pcs = colours.Width() > 0 ? colours.GetType() : 'Lab ';
    const KvMatrix want = lab.GetType() == pcs ? lab : KvColorConversionMatrix(pcs, lab);
    compare(want, colours, pcs == 'XYZ ' ? "XYZ" : "Lab");
}

void QuillCheckRetonePromise(const KvICCProfile& profile, const KvMatrix& device,
                             const KvMatrix& lab)
{
    KeepPromise([device, lab](const KvICCProfile& p) { QuillCheckRetonePromise(p, device, lab); });
    if (device.Width() == 0 || device.Width() != lab.Width()) return;
    const unsigned long type = device.GetType();
    if (!KvColorType::IsInkSpace(type)) return;
    KvSmartPtr<KvTrafo> absolute(profile.NewDCS2PCSTrafo(3, -3, nullptr), true);
    if (absolute.IsNull())
        QuillBrokenPromise("the profile is re-toned to its data", "it has no colorimetric table",
                           __LINE__);
    const KvMatrix computed =
        KvColorConversionMatrix('Lab ', absolute->TransformMatrix(device, nullptr));
    KvColorLinearization want(type), got(type);
    KvCalcColorLinearization(device, KvColorConversionMatrix('Lab ', lab)).CalcCurves(&want);
    KvCalcColorLinearization(device, computed).CalcCurves(&got);
    const double range = KvColorType::GetRange(type);
    const KvVector white = GetWhite(type);
    for (int i = 0; i < KvColorType::GetDim(type); ++i)
        for (int t = 5; t <= 95; t += 5)
        {
            KvVector x = white;
            x[i] = t * range / 100.0;
            const double a = 100.0 * want.Transform(x)[i] / range;
            const double b = 100.0 * got.Transform(x)[i] / range;
            if (!(std::fabs(a - b) <= kRetoneTolerance))
                QuillBrokenPromise("the profile is re-toned to its data",
                                   KvString::printf("%s at %d %% has the tone %.2f, the "
                                                    "data %.2f (more than %.1f apart)",
                                                    KvColorType::ChannelText(type, i).c_str(), t, b,
                                                    a, kRetoneTolerance)
                                       .c_str(),
                                   __LINE__);
        }
}

QuillLinkCoverage::QuillLinkCoverage(const KvString& exceptionColours, unsigned long srcType,
                                     unsigned long dstType)
{
    if (exceptionColours.isEmpty()) return;
    KvSmartPtr<KvColorException> exceptions(new KvColorException(srcType, dstType), true);
    exceptions->SetExceptionColors(exceptionColours);
    for (int i = 0; i < exceptions->GetRanges().GetCount(); ++i)
        if (!exceptions->GetRanges()[i].useTAC)
        {
            mExceptions = exceptions;
            return;
        }
}

bool QuillLinkCoverage::TotalCovers(const KvVector& source) const
{
    if (mExceptions.IsNull()) return true;
    bool useInkLimit = true;
    mExceptions->CalcCustomMergeFactor(source, useInkLimit);
    return useInkLimit;
}

bool QuillLinkCoverage::Exempts() const
{
    return !mExceptions.IsNull();
}

QuillInkChannels QuillInkChannelsOf(KvTrafo* deviceToPCS)
{
    QuillInkChannels inks;
    if (deviceToPCS == nullptr) return inks;
    const unsigned long type = deviceToPCS->GetSrcType();
    if (!KvColorType::IsInkSpace(type) || type == 'RGB ' || KvColorType::GetDim(type) < 4)
        return inks;
    const int n = KvColorType::GetDim(type);
    int found[4] = {-1, -1, -1, -1};
    GetTrafoToInks(deviceToPCS, found[0], found[1], found[2], found[3]);
    std::vector<bool> taken(n, false);
    for (int c : found)
    {
        if (c < 0 || c >= n || taken[c])
        {
            inks.established = false;
            return inks;
        }
        taken[c] = true;
    }
    for (int i = 0; i < 4; ++i)
        inks.channel[i] = found[i];
    return inks;
}

KvString QuillInkChannelsText(const QuillInkChannels& inks)
{
    if (!inks.established)
        return "solids that do not show cyan, magenta, yellow and black each on a channel of "
               "its own";
    return KvString::printf("cyan, magenta, yellow and black on channels %d %d %d %d",
                            inks.channel[0] + 1, inks.channel[1] + 1, inks.channel[2] + 1,
                            inks.channel[3] + 1);
}

QuillInkChannels QuillInkChannelsOf(const KvICCProfile& profile)
{
    const unsigned long type = profile.GetDCS();
    if (!KvColorType::IsInkSpace(type) || type == 'RGB ' || KvColorType::GetDim(type) < 4)
        return QuillInkChannels();
    KvSmartPtr<KvTrafo> model(profile.NewDCS2PCSTrafo(1, -3, nullptr), true);
    return QuillInkChannelsOf(model.Get());
}

QuillInkChannels QuillInkChannelsOf(const KvChannelOrderTrafo& order)
{
    QuillInkChannels inks;
    for (int i = 0; i < 4 && i < order.GetCount(); ++i)
        inks.channel[i] = order.GetEntry(i);
    return inks;
}

namespace
{
// The full light of channel c of an 'RGB ' colour (its range's top).
double FullLight(unsigned long type, int c)
{
    double lo = 0.0, hi = 0.0;
    KvColorType::GetValueRange(type, c, lo, hi);
    return hi;
}

// What a device link keeps alone at each source colour: the promises of
// QuillCheckLinkPromise asked for, narrowed to the spaces where they hold. The check reads
// the link by it, and the step that clears the traces of the promised colours writes by it.
struct LinkKeeps
{
    enum Promise
    {
        kPrimary,
        kBlack,
        kPaper,
        kGrey,
        // The pure black of a destination with no black ink of its own (three inks, RGB,
        // grey): its darkest device value, every ink at full (no light for RGB).
        kDarkest,
        // A grey into a grey destination: its one channel, the grey's tone along the axis.
        kGreyTone
    };
    struct Kept
    {
        Promise promise;
        int channel; // the destination channel kept, -1: none
        const char* name;
    };

    unsigned long src, dst;
    bool purePrimaries, blackOnlyGreys, pureBlack, paper, fourInks, greySource, rgbSource;
    bool darkestBlack, greyTones;
    QuillInkChannels srcInks, dstInks;

    LinkKeeps(unsigned long srcType, unsigned long dstType, bool primaries, bool greys, bool black,
              bool paperKept, const QuillInkChannels& srcChannels,
              const QuillInkChannels& dstChannels)
        : src(srcType), dst(dstType), srcInks(srcChannels), dstInks(dstChannels)
    {
        const bool inkDst = KvColorType::IsInkSpace(dst);
        fourInks = inkDst && KvColorType::IsInkSpace(src) && KvColorType::GetDim(src) >= 4 &&
                   KvColorType::GetDim(dst) >= 4;
        // Cyan, magenta and yellow found by name on both sides are the same inks, whatever
        // the spaces (CMY into CMYK plus spots, or back); an 'RGB ' side holds them as light.
        purePrimaries = primaries && QuillLinkKeepsPurePrimaries(src, dst);
        // A grey source's every inked node is a grey, printed by the destination's black
        // alone; so is every node of an RGB source with its three channels equal.
        const bool blackDst = inkDst && KvColorType::GetDim(dst) >= 4 && dstInks.channel[3] >= 0;
        greySource = src == kGRAY && blackDst;
        rgbSource = src == kRGB && blackDst;
        blackOnlyGreys = greys && (fourInks || greySource || rgbSource);
        pureBlack = black && (fourInks || greySource || rgbSource);
        // Without a black ink the pure black is the destination's darkest (all three inks,
        // no light, grey 100); a grey destination prints the greys on its one channel, their
        // tone running one way with the source's. From a source with a black of its own.
        const bool ownBlack = src == kGRAY || src == kRGB ||
                              (KvColorType::IsInkSpace(src) && KvColorType::GetDim(src) >= 4 &&
                               srcInks.channel[3] >= 0);
        darkestBlack = black && ownBlack && (dst == kCMY || dst == kRGB || dst == kGRAY);
        greyTones = greys && ownBlack && dst == kGRAY;
        paper = paperKept && inkDst && KvColorType::IsInkSpace(src);
    }

    bool Any() const
    {
        return purePrimaries || blackOnlyGreys || pureBlack || paper || darkestBlack || greyTones;
    }

    // How dark the grey in is (0 the paper, 100 the black), -1: no grey of the source.
    double GreyDarkness(const KvVector& in) const
    {
        if (src == kGRAY) return in.GetDim() == 1 ? in[0] : -1.0;
        if (src == kRGB)
            return in.GetDim() == 3 && in[0] == in[1] && in[1] == in[2]
                       ? 100.0 * (FullLight(src, 0) - in[0]) / FullLight(src, 0)
                       : -1.0;
        const int k = srcInks.channel[3];
        if (k < 0 || k >= in.GetDim()) return -1.0;
        for (int i = 0; i < in.GetDim(); ++i)
            if (i != k && in[i] > 0) return -1.0;
        return in[k];
    }

    // The promises that cover the source colour in, in the order they are checked; count
    // answers how many.
    int At(const KvVector& in, Kept (&kept)[4]) const
    {
        int count = 0;
        int inks = 0, channel = -1;
        for (int i = 0; i < in.GetDim(); ++i)
            if (in[i] > 0)
            {
                ++inks;
                channel = i;
            }
        // The ink of the source channel, and the destination channel of that ink.
        const int ink = channel >= 0 ? srcInks.InkOf(channel) : -1;
        const int srcBlack = srcInks.channel[3], dstBlack = dstInks.channel[3];
        if (purePrimaries)
        {
            // An RGB primary: one channel below its full light, the other two at it.
            int primary = inks == 1 && ink >= 0 && ink < 3 ? ink : -1;
            if (src == kRGB)
            {
                int below = 0, at = -1;
                for (int i = 0; i < 3 && i < in.GetDim(); ++i)
                    if (in[i] < FullLight(src, i))
                    {
                        ++below;
                        at = i;
                    }
                primary = below == 1 ? srcInks.InkOf(at) : -1;
            }
            if (primary >= 0 && primary < 3)
                kept[count++] = {kPrimary, dstInks.channel[primary],
                                 "the device link keeps pure primaries"};
        }
        // A grey source's black is 100, an RGB source's no light on every channel.
        bool black = inks == 1 && ink == 3 && in[srcBlack] >= 100.0;
        if (greySource) black = inks == 1 && in[0] >= 100.0;
        if (rgbSource) black = in.GetDim() == 3 && in[0] <= 0.0 && in[1] <= 0.0 && in[2] <= 0.0;
        if (pureBlack && black)
            kept[count++] = {kBlack, dstBlack, "the device link keeps the pure black"};
        if (darkestBlack && GreyDarkness(in) >= 100.0)
            kept[count++] = {kDarkest, -1, "the device link keeps the pure black"};
        if (paper && inks == 0) kept[count++] = {kPaper, -1, "the device link keeps the paper"};
        const bool rgbGrey = rgbSource && in[0] == in[1] && in[1] == in[2];
        if (blackOnlyGreys && (rgbGrey || (inks == 1 && (greySource || ink == 3))))
            kept[count++] = {kGrey, dstBlack, "the device link keeps K-only greys"};
        if (greyTones && GreyDarkness(in) >= 0.0)
            kept[count++] = {kGreyTone, 0, "the device link keeps K-only greys"};
        return count;
    }

    // The ink (percent) out carries on channel c: the light an 'RGB ' destination leaves
    // out of full.
    double InkAt(const KvVector& out, int c) const
    {
        if (dst != kRGB) return out[c];
        const double full = FullLight(dst, c);
        return full > 0.0 ? 100.0 * (full - out[c]) / full : 0.0;
    }
};

// The last step of QuillClearPromisedTraces: the destination's colours of the source
// colour its recorder noted.
class ClearPromisedTraces : public KvRefTrafo
{
public:
    explicit ClearPromisedTraces(const LinkKeeps& keeps) : fKeeps(keeps)
    {
        SetProperty(kPropChannelWise, 0);
    }
    int GetSrcDim() const override { return KvColorType::GetDim(fKeeps.dst); }
    int GetDstDim(int) const override { return GetSrcDim(); }
    unsigned long GetSrcType() const override { return fKeeps.dst; }
    unsigned long GetDstType(unsigned long) const override { return fKeeps.dst; }
    KvVector Transform(const KvVector& v) override
    {
        KvVector out(v);
        const KvVector source = GetRefVector();
        if (source.GetDim() != KvColorType::GetDim(fKeeps.src)) return out;
        LinkKeeps::Kept kept[4];
        const int count = fKeeps.At(source, kept);
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < out.GetDim(); ++c)
                if (kept[k].promise != LinkKeeps::kDarkest &&
                    kept[k].promise != LinkKeeps::kGreyTone && c != kept[k].channel &&
                    fKeeps.InkAt(out, c) <= kPureTolerance)
                    out[c] = fKeeps.dst == kRGB ? FullLight(fKeeps.dst, c) : 0.0;
        return out;
    }
    // Every thread reads the source colour it noted (the base keeps one a thread).
    bool IsThreadSafe() const override { return true; }

private:
    LinkKeeps fKeeps;
};

// The first step of QuillClearPromisedTraces: passes the source colour on unchanged and
// notes it for the last step.
class NoteSource : public KvTrafo
{
public:
    NoteSource(unsigned long type, ClearPromisedTraces* clear) : fType(type), fClear(clear)
    {
        SetProperty(kPropChannelWise, 0);
    }
    int GetSrcDim() const override { return KvColorType::GetDim(fType); }
    int GetDstDim(int) const override { return GetSrcDim(); }
    unsigned long GetSrcType() const override { return fType; }
    unsigned long GetDstType(unsigned long) const override { return fType; }
    KvVector Transform(const KvVector& v) override
    {
        fClear->SetRefVector(v);
        return v;
    }
    bool IsThreadSafe() const override { return true; }

private:
    unsigned long fType;
    ClearPromisedTraces* fClear; // held by the same chain
};
} // namespace

bool QuillLinkKeepsPurePrimaries(unsigned long src, unsigned long dst)
{
    const auto holds = [](unsigned long t)
    { return t == kRGB || (KvColorType::IsInkSpace(t) && KvColorType::GetDim(t) >= 3); };
    return holds(src) && holds(dst);
}

void QuillRefusePurePrimariesBetween(unsigned long src, unsigned long dst, const char* key)
{
    if (QuillLinkKeepsPurePrimaries(src, dst)) return;
    const auto holdsNone = [](unsigned long t)
    { return !(t == kRGB || (KvColorType::IsInkSpace(t) && KvColorType::GetDim(t) >= 3)); };
    throw KvError(
        3,
        KvString::printf(
            "\"%s\" 0x20 (pure primaries) from the '%s' source (\"SrcProfile\") to the '%s' "
            "destination (\"DstProfile\"): %s",
            key, KvColorType::GetName(src).c_str(), KvColorType::GetName(dst).c_str(),
            holdsNone(src) ? "the source has no cyan, magenta and yellow of its own to keep alone"
                           : "the destination has no cyan, magenta and yellow to keep a source "
                             "primary alone on (it would be dropped or mixed)")
            .c_str(),
        "KaleidonProfiler", __LINE__);
}

bool QuillLinkSourceKeepsBlack(unsigned long src)
{
    return src == kGRAY || src == kRGB ||
           (KvColorType::IsInkSpace(src) && KvColorType::GetDim(src) >= 4);
}

void QuillRefuseBlackAloneFrom(unsigned long src, unsigned long dst, long bits, const char* key)
{
    if (bits == 0 || QuillLinkSourceKeepsBlack(src)) return;
    const bool greys = (bits & (0x4 | 0x8)) != 0;
    throw KvError(
        3,
        KvString::printf(
            "\"%s\" 0x%lx (%s) from the '%s' source (\"SrcProfile\") to the '%s' destination "
            "(\"DstProfile\"): the source has no black of its own (a black ink, a grey or RGB's "
            "darkest) to keep as the black ink alone",
            key, bits, greys ? "K-only greys" : "pure black", KvColorType::GetName(src).c_str(),
            KvColorType::GetName(dst).c_str())
            .c_str(),
        "KaleidonProfiler", __LINE__);
}

void QuillClearPromisedTraces(KvTrafoList& chain, bool purePrimaries, bool blackOnlyGreys,
                              const QuillInkChannels& srcInks, const QuillInkChannels& dstInks,
                              bool pureBlack, bool paperKept)
{
    const unsigned long src = chain.GetSrcType(), dst = chain.GetDstType(src);
    const LinkKeeps keeps(src, dst, purePrimaries, blackOnlyGreys, pureBlack, paperKept, srcInks,
                          dstInks);
    if (!keeps.Any()) return;
    auto* clear = new ClearPromisedTraces(keeps);
    chain.AddFront(new NoteSource(src, clear), true);
    chain.AddBack(clear, true);
}

void QuillCheckLinkPromise(const KvICCProfile& link, bool purePrimaries, bool blackOnlyGreys,
                           double total, bool fullBlackKept, const QuillLinkCoverage& coverage,
                           const QuillInkChannels& srcInks, const QuillInkChannels& dstInks,
                           bool pureBlack, bool paperKept)
{
    KeepPromise(
        [purePrimaries, blackOnlyGreys, total, fullBlackKept, coverage, srcInks, dstInks, pureBlack,
         paperKept](const KvICCProfile& p)
        {
            QuillCheckLinkPromise(p, purePrimaries, blackOnlyGreys, total, fullBlackKept, coverage,
                                  srcInks, dstInks, pureBlack, paperKept);
        });
    const unsigned long src = link.GetDCS(), dst = link.GetPCS();
    // Pure primaries between spaces where they mean nothing are refused before the work:
    // asked for here, they were not, and the link is not let through unread.
    if (purePrimaries && !QuillLinkKeepsPurePrimaries(src, dst))
        QuillBrokenPromise("the device link keeps pure primaries",
                           KvString::printf("a link from '%s' to '%s' has no pure primaries to "
                                            "keep",
                                            KvColorType::GetName(src).c_str(),
                                            KvColorType::GetName(dst).c_str())
                               .c_str(),
                           __LINE__);
    // So are K-only greys and the pure black from a source with no black of its own.
    for (const auto& [asked, name] :
         {std::pair<bool, const char*>{blackOnlyGreys, "the device link keeps K-only greys"},
          std::pair<bool, const char*>{pureBlack, "the device link keeps the pure black"}})
        if (asked && !QuillLinkSourceKeepsBlack(src))
            QuillBrokenPromise(name,
                               KvString::printf("a link from '%s' to '%s' has no source black "
                                                "to keep",
                                                KvColorType::GetName(src).c_str(),
                                                KvColorType::GetName(dst).c_str())
                                   .c_str(),
                               __LINE__);
    // An RGB side's paper is its full light, which the node walk below (no ink on every
    // channel) does not read: the paper itself is checked.
    const auto inkOrRgb = [](unsigned long t) { return t == kRGB || KvColorType::IsInkSpace(t); };
    if (paperKept && (src == kRGB || dst == kRGB) && inkOrRgb(src) && inkOrRgb(dst))
        QuillCheckPaperPromise(link, "the device link keeps the paper");
    const bool inkDst = KvColorType::IsInkSpace(dst);
    // An RGB destination keeps the pure primaries and the pure black (as light); its total
    // is no ink.
    if (!inkDst && dst != kRGB) return;
    const LinkKeeps keeps(src, dst, purePrimaries, blackOnlyGreys, pureBlack, paperKept, srcInks,
                          dstInks);
    fullBlackKept = fullBlackKept && keeps.fourInks;
    if (!inkDst) total = -1.0;
    const double fullBlack = total >= 0 ? std::min(100.0, total) : 100.0;
    // A total asked for is kept as a reader of the table sees it, within a rounding an ink
    // (as the ink-limit link's and the printer's).
    const double totalRounding = kInkRounding * KvColorType::GetDim(dst);
    if (!keeps.Any() && !fullBlackKept && total < 0) return;
    // Every ink of out but the one at keep (-1: none) is at 0.
    const auto alone = [&keeps](const KvVector& in, const KvVector& out, int keep, const char* kept)
    {
        for (int i = 0; i < out.GetDim(); ++i)
            if (i != keep && !(keeps.InkAt(out, i) <= kPureTolerance))
                QuillBrokenPromise(
                    kept,
                    KvString::printf("%s gives %s", in.GetString().c_str(), out.GetString().c_str())
                        .c_str(),
                    __LINE__);
    };
    // The greys into a grey destination: (how dark the source grey, the grey printed).
    std::vector<std::pair<double, double>> tones;
    QuillVisitTableNodes(
        link, 'A2B0',
        [&](const KvVector& in, const KvVector& out)
        {
            LinkKeeps::Kept kept[4];
            const int count = keeps.At(in, kept);
            for (int k = 0; k < count; ++k)
                if (kept[k].promise == LinkKeeps::kDarkest)
                {
                    for (int c = 0; c < out.GetDim(); ++c)
                        if (!(keeps.InkAt(out, c) >= 100.0 - kPureTolerance))
                            QuillBrokenPromise(
                                kept[k].name,
                                KvString::printf("%s gives %s, not the '%s' destination's "
                                                 "darkest (every ink at full, no light)",
                                                 in.GetString().c_str(), out.GetString().c_str(),
                                                 KvColorType::GetName(dst).c_str())
                                    .c_str(),
                                __LINE__);
                }
                else if (kept[k].promise == LinkKeeps::kGreyTone)
                    tones.emplace_back(keeps.GreyDarkness(in), out[0]);
                else if (kept[k].promise != LinkKeeps::kGrey)
                    alone(in, out, kept[k].channel, kept[k].name);
            const int srcBlack = srcInks.channel[3], dstBlack = dstInks.channel[3];
            if (fullBlackKept && in[srcBlack] >= 100.0 &&
                !(out[dstBlack] >= fullBlack - kPureTolerance))
                QuillBrokenPromise("the device link keeps the 100 % black",
                                   KvString::printf("%s gives %s, black below %.1f",
                                                    in.GetString().c_str(),
                                                    out.GetString().c_str(), fullBlack)
                                       .c_str(),
                                   __LINE__);
            for (int k = 0; k < count; ++k)
                if (kept[k].promise == LinkKeeps::kGrey)
                    alone(in, out, kept[k].channel, kept[k].name);
            if (total >= 0 && !(out.Sum() <= total + totalRounding) && coverage.TotalCovers(in))
                QuillBrokenPromise("the device link keeps the ink limit",
                                   KvString::printf("%s gives %s, more than %.1f in all",
                                                    in.GetString().c_str(), out.GetString().c_str(),
                                                    total)
                                       .c_str(),
                                   __LINE__);
        });
    // A darker source grey prints no lighter grey: the grey channel alone follows the
    // source's tone (at the nodes; between them the table runs straight along the axis).
    std::sort(tones.begin(), tones.end());
    for (size_t i = 1; i < tones.size(); ++i)
        if (tones[i].second < tones[i - 1].second - kPureTolerance)
            QuillBrokenPromise("the device link keeps K-only greys",
                               KvString::printf("a grey of %.1f %% prints %.2f, lighter than "
                                                "the %.2f of a grey of %.1f %% (the '%s' "
                                                "destination's grey turns back)",
                                                tones[i].first, tones[i].second,
                                                tones[i - 1].second, tones[i - 1].first,
                                                KvColorType::GetName(dst).c_str())
                                   .c_str(),
                               __LINE__);
    if (total >= 0)
        CheckTotalBetweenNodes(link, 'A2B0', dst, total, totalRounding,
                               "the device link keeps the ink limit", &coverage);
}

namespace
{
void CheckLeastBetweenNodes(const KvICCProfile& link, icTagSignature sig, unsigned long space,
                            const KvVector& least, bool keepsZero, const char* name,
                            const KvVector& most);

// Every channel of the link's table within least .. most (empty: 0 .. 100) at every node,
// and between them as a reader mixes a cell's corners.
void CheckCorrectedLinkRange(const KvICCProfile& link, const KvVector& most, const KvVector& least,
                             const char* type)
{
    const std::string name =
        std::string("the ") + type + " result keeps the channel range of the link it corrects";
    QuillVisitTableNodes(
        link, 'A2B0',
        [&](const KvVector& in, const KvVector& out)
        {
            for (int i = 0; i < out.GetDim(); ++i)
            {
                const double hi = i < most.GetDim() ? most[i] : 100.0;
                const double lo = i < least.GetDim() ? least[i] : 0.0;
                if (out[i] >= lo - kInkRounding && out[i] <= hi + kInkRounding) continue;
                QuillBrokenPromise(name.c_str(),
                                   KvString::printf("%s gives %s: %s %.2f, outside %.2f .. %.2f",
                                                    in.GetString().c_str(), out.GetString().c_str(),
                                                    KvColorType::ChannelText(0, i).c_str(), out[i],
                                                    lo, hi)
                                       .c_str(),
                                   __LINE__);
            }
        });
    CheckLeastBetweenNodes(link, 'A2B0', link.GetPCS(), least, false, name.c_str(), most);
}
} // namespace

double QuillCorrectedLinkTotal(const KvICCProfile* corrected, unsigned long dst)
{
    if (corrected == nullptr || !KvColorType::IsInkSpace(dst) ||
        corrected->GetTag('A2B0', false) == nullptr)
        return -1.0;
    double most = 0.0;
    QuillVisitTableNodes(*corrected, 'A2B0',
                         [&](const KvVector&, const KvVector& out)
                         { most = std::max(most, out.Sum()); });
    most = std::ceil(most * 100.0) / 100.0;
    return most > 0.0 && most < 100.0 * KvColorType::GetDim(dst) - 0.01 ? most : -1.0;
}

void QuillCorrectedLinkRange(const KvICCProfile* corrected, unsigned long dst, KvVector& most,
                             KvVector& least)
{
    most = KvVector();
    least = KvVector();
    if (corrected == nullptr || !KvColorType::IsInkSpace(dst) || dst == kRGB ||
        corrected->GetTag('A2B0', false) == nullptr)
        return;
    const int n = KvColorType::GetDim(dst);
    KvVector hi(n), lo(n);
    for (int i = 0; i < n; ++i)
    {
        hi[i] = 0.0;
        lo[i] = 100.0;
    }
    bool any = false;
    QuillVisitTableNodes(*corrected, 'A2B0',
                         [&](const KvVector&, const KvVector& out)
                         {
                             for (int i = 0; i < n && i < out.GetDim(); ++i)
                             {
                                 hi[i] = std::max(hi[i], out[i]);
                                 lo[i] = std::min(lo[i], out[i]);
                             }
                             any = true;
                         });
    if (!any) return;
    bool capped = false, lifted = false;
    for (int i = 0; i < n; ++i)
    {
        hi[i] = std::min(100.0, std::ceil(hi[i] * 100.0 - 1e-6) / 100.0);
        lo[i] = std::max(0.0, std::floor(lo[i] * 100.0 + 1e-6) / 100.0);
        capped = capped || hi[i] < 100.0;
        lifted = lifted || lo[i] > 0.0;
    }
    if (capped) most = hi;
    if (lifted) least = lo;
}

namespace
{
class KeepLeastOutput : public KvColorTrafo
{
public:
    KeepLeastOutput(unsigned long type, const KvVector& least, double total)
        : KvColorTrafo(type, type), fType(type), fLeast(least), fTotal(total)
    {
    }
    KvVector Transform(const KvVector& v) override
    {
        KvVector c(v);
        c.SetType(fType);
        const auto least = [&](int i) { return i < fLeast.GetDim() ? fLeast[i] : 0.0; };
        double sum = 0.0, above = 0.0;
        for (int i = 0; i < c.GetDim(); ++i)
        {
            c[i] = std::max(c[i], least(i));
            sum += c[i];
            above += c[i] - least(i);
        }
        // The lift must not carry the colour past the total: what lies above the least
        // values gives way, every channel by the same share.
        if (sum > fTotal && above > 0.0)
        {
            const double scale = std::max(0.0, above - (sum - fTotal)) / above;
            for (int i = 0; i < c.GetDim(); ++i)
                c[i] = least(i) + (c[i] - least(i)) * scale;
        }
        return c;
    }
    bool IsThreadSafe() const override { return true; }

private:
    unsigned long fType;
    KvVector fLeast;
    double fTotal;
};
} // namespace

KvColorTrafo* QuillNewKeepLeastOutput(unsigned long type, const KvVector& least, double total)
{
    return new KeepLeastOutput(type, least, total);
}

void QuillCheckCorrectedLinkRange(const KvICCProfile& link, const KvICCProfile* corrected,
                                  const char* type)
{
    KvVector most, least;
    QuillCorrectedLinkRange(corrected, link.GetPCS(), most, least);
    if (most.GetDim() == 0 && least.GetDim() == 0) return;
    KeepPromise([most, least, kept = std::string(type)](const KvICCProfile& p)
                { CheckCorrectedLinkRange(p, most, least, kept.c_str()); });
    CheckCorrectedLinkRange(link, most, least, type);
}

void QuillCheckCorrectedLinkTotal(const KvICCProfile& link, double total, const char* type)
{
    KeepPromise([total, type](const KvICCProfile& p)
                { QuillCheckCorrectedLinkTotal(p, total, type); });
    const unsigned long dst = link.GetPCS();
    if (!(total > 0.0) || !KvColorType::IsInkSpace(dst)) return;
    const std::string name =
        std::string("the ") + type + " result keeps the total of the link it corrects";
    const double rounding = kInkRounding * KvColorType::GetDim(dst);
    QuillVisitTableNodes(link, 'A2B0',
                         [&](const KvVector& in, const KvVector& out)
                         {
                             if (!(out.Sum() <= total + rounding))
                                 QuillBrokenPromise(
                                     name.c_str(),
                                     KvString::printf("%s gives %s, more than %.2f in all",
                                                      in.GetString().c_str(),
                                                      out.GetString().c_str(), total)
                                         .c_str(),
                                     __LINE__);
                         });
    CheckTotalBetweenNodes(link, 'A2B0', dst, total, rounding, name.c_str());
}

namespace
{
// Stores codes (of the table's precision) into a node of the grid or an entry of the
// output curves.
void StoreCodes(KvICCLutTag& tag, int bytes, int index, const std::vector<unsigned short>& codes,
                bool node)
{
    if (bytes != 1)
    {
        std::vector<unsigned short> words(codes);
        node ? tag.GetSetLutWords(index, words.data(), true)
             : tag.GetSetOutWords(index, words.data(), true);
        return;
    }
    std::vector<unsigned char> small(codes.size());
    for (size_t c = 0; c < codes.size(); ++c)
        small[c] = static_cast<unsigned char>(std::min<unsigned short>(codes[c], 255));
    node ? tag.GetSetLutBytes(index, small.data(), true) : tag.GetSetOutBytes(index, small.data(), true);
}

// The profile's own tag of a signature: a tag it shares (a copy of a profile shares its
// tags) is replaced by a duplicate at the same place in the tag list first.
KvICCTag* OwnedTag(KvICCProfile& profile, icTagSignature sig)
{
    KvICCTag* tag = profile.GetTag(sig, false);
    if (tag == nullptr || tag->RefCount() <= 1) return tag;
    KvSmartPtr<KvICCTag> own(tag->Duplicate(), true);
    std::vector<KvSmartPtr<KvICCTag>> tags;
    for (int i = 0; i < profile.GetTagCount(); ++i)
    {
        KvICCTag* t = profile.GetIndexedTag(i);
        tags.emplace_back(t == tag ? own.Get() : t, false);
    }
    profile.DeleteAllTags();
    for (const KvSmartPtr<KvICCTag>& t : tags)
        profile.AddTag(t.Get(), false);
    return own.Get();
}
} // namespace

namespace
{
// The inks p (percent) held to a total with every inked channel at least at its floor:
// the channels at 0 stay 0 and leave room for their floors (a mix with an inked node lifts
// them to it), the inked ones are held as any node is and then raised back to their
// floors, the ink above the floors giving way for it.
KvVector KeepTotalAboveFloor(KvVector p, const KvVector& floors, double total)
{
    const int n = p.GetDim();
    double reserve = 0.0;
    for (int c = 0; c < n; ++c)
        if (!(p[c] > kInkRounding))
        {
            p[c] = 0.0;
            reserve += floors[c];
        }
    KvVector held = QuillKeepInkLimits(p, KvVector(), std::max(0.0, total - reserve));
    double sum = 0.0, above = 0.0;
    for (int c = 0; c < n; ++c)
    {
        if (p[c] > 0.0) held[c] = std::max(held[c], floors[c]);
        sum += held[c];
        if (p[c] > 0.0) above += held[c] - floors[c];
    }
    const double excess = sum + reserve - total;
    if (excess > 0.0 && above > 0.0)
    {
        const double keep = std::max(0.0, 1.0 - excess / above);
        for (int c = 0; c < n; ++c)
            if (p[c] > 0.0) held[c] = floors[c] + (held[c] - floors[c]) * keep;
    }
    return held;
}
} // namespace

void QuillKeepTableTotal(KvICCProfile& profile, icTagSignature sig, double total,
                         const KvVector& floor, bool lift)
{
    const bool link = profile.GetDeviceClass() == 'link';
    const unsigned long space = link ? profile.GetPCS() : profile.GetDCS();
    // 'RGB ' is no ink space, yet its tables are held (as light); a one-channel 'GRAY'
    // table holds its total through its channel limit.
    const bool rgb = space == kRGB;
    if (total < 0.0 || !(KvColorType::IsInkSpace(space) || rgb) || space == kGRAY) return;
    auto* given = dynamic_cast<KvICCLutTag*>(profile.GetTag(sig, false));
    if (given == nullptr || (given->GetType() != 'mft1' && given->GetType() != 'mft2')) return;
    const int out = given->GetOutDim();
    if (out != KvColorType::GetDim(space) || total >= 100.0 * out) return;
    auto* tag = dynamic_cast<KvICCLutTag*>(OwnedTag(profile, sig));
    if (tag == nullptr) return;
    KvSmartPtr<KvICCLutLinTrafo> curves(tag->GetLutOutputTrafo(space), true);
    int values = 0, bytes = 0;
    long nodes = 0;
    if (tag->GetLutValues(values, nodes, bytes) == nullptr) return;
    const double top = bytes == 1 ? 255.0 : 65535.0;
    const int entries = tag->GetOutLutLen();
    // The floors of an ink table, each raised to the first entry of the curves at or above
    // it: the curves written below lift to it exactly, never past a value above it.
    const bool floored = floor.GetDim() > 0 && !rgb && entries >= 2;
    KvVector floors(out, space);
    for (int c = 0; c < out && floored; ++c)
    {
        const double asked = std::clamp(floor[std::min(c, floor.GetDim() - 1)], 0.0, 100.0);
        floors[c] =
            lift ? 100.0 * std::ceil(asked / 100.0 * (entries - 1) - 1e-9) / (entries - 1) : asked;
    }
    std::vector<unsigned short> codes(static_cast<size_t>(out));
    for (long node = 0; node < nodes; ++node)
    {
        QuillWalkProgress::Walked(1);
        KvVector v = tag->GetLutVector(node);
        if (!curves.IsNull()) v = curves->Transform(v);
        const KvVector ink =
            floored ? KeepTotalAboveFloor(KvColorTrafo::Norm2Any(v, space), floors, total)
                    : QuillKeepInkLimits(KvColorTrafo::Norm2Any(v, space), KvVector(), total);
        const KvVector kept = KvColorTrafo::Any2Norm(ink);
        // Rounded toward less ink (down, an 'RGB ' value up): the stored node never holds
        // more than the total.
        for (int c = 0; c < out; ++c)
        {
            const double code = std::clamp(kept[c], 0.0, 1.0) * top;
            codes[static_cast<size_t>(c)] =
                static_cast<unsigned short>(rgb ? std::ceil(code - 1e-9) : std::floor(code));
        }
        StoreCodes(*tag, bytes, static_cast<int>(node), codes, true);
    }
    // Straight curves, or ones that lift every inked value to its floor (0 stays 0).
    for (int e = 0; e < entries; ++e)
    {
        const double x = e / (entries - 1.0);
        for (int c = 0; c < out; ++c)
            codes[static_cast<size_t>(c)] = static_cast<unsigned short>(
                std::round(top * (floored && lift && e > 0 ? std::max(x, floors[c] / 100.0) : x)));
        StoreCodes(*tag, bytes, e, codes, false);
    }
}

void QuillZeroInkUnderFloor(KvICCProfile& profile, icTagSignature sig, const KvVector& floor)
{
    const unsigned long space =
        profile.GetDeviceClass() == 'link' ? profile.GetPCS() : profile.GetDCS();
    // Only a table that stores ink (code 0 is no ink at the nodes and at the curves' ends)
    // is edited: a table of light ('GRAY', 'RGB ') holds its paper at the top code, where a
    // 0 written here would be solid ink.
    if (floor.GetDim() == 0 || !KvColorType::IsInkSpace(space) || QuillTableStoresLight(space))
        return;
    auto* given = dynamic_cast<KvICCLutTag*>(profile.GetTag(sig, false));
    if (given == nullptr || (given->GetType() != 'mft1' && given->GetType() != 'mft2')) return;
    const int out = given->GetOutDim();
    if (out != KvColorType::GetDim(space)) return;
    auto* tag = dynamic_cast<KvICCLutTag*>(OwnedTag(profile, sig));
    if (tag == nullptr) return;
    KvSmartPtr<KvICCLutLinTrafo> curves(tag->GetLutOutputTrafo(space), true);
    int values = 0, bytes = 0;
    long nodes = 0;
    if (tag->GetLutValues(values, nodes, bytes) == nullptr) return;
    const double top = bytes == 1 ? 255.0 : 65535.0;
    std::vector<unsigned short> codes(static_cast<size_t>(out));
    // The least inked value of each channel over the nodes (0..1).
    std::vector<double> least(static_cast<size_t>(out), 1.0);
    for (long node = 0; node < nodes; ++node)
    {
        const KvVector stored = tag->GetLutVector(node);
        const KvVector v = curves.IsNull() ? stored : curves->Transform(stored);
        const KvVector ink = KvColorTrafo::Norm2Any(v, space);
        bool changed = false;
        for (int c = 0; c < out; ++c)
        {
            codes[static_cast<size_t>(c)] =
                static_cast<unsigned short>(std::lround(std::clamp(stored[c], 0.0, 1.0) * top));
            const double asked = floor[std::min(c, floor.GetDim() - 1)];
            if (codes[static_cast<size_t>(c)] > 0 && ink[c] < asked - kInkRounding)
            {
                codes[static_cast<size_t>(c)] = 0;
                changed = true;
            }
        }
        if (changed) StoreCodes(*tag, bytes, static_cast<int>(node), codes, true);
        for (int c = 0; c < out; ++c)
            if (codes[static_cast<size_t>(c)] > 0)
                least[static_cast<size_t>(c)] =
                    std::min(least[static_cast<size_t>(c)], codes[static_cast<size_t>(c)] / top);
    }
    // A reader hands the curves a trace of a neighbouring node's ink at a node it reads
    // through codes a half count off (a 16-bit input), which the curve's step from 0 to the
    // floor lifts a little: the step starts one entry later, where every inked node lies
    // above it (the nodes and the mixes of a cell read as before from there).
    const int entries = tag->GetOutLutLen();
    if (entries < 3) return;
    std::vector<unsigned short> first(static_cast<size_t>(out));
    if (bytes == 1)
    {
        std::vector<unsigned char> small(static_cast<size_t>(out));
        tag->GetSetOutBytes(1, small.data(), false);
        std::copy(small.begin(), small.end(), first.begin());
    }
    else
        tag->GetSetOutWords(1, first.data(), false);
    bool changed = false;
    for (int c = 0; c < out; ++c)
        if (least[static_cast<size_t>(c)] * (entries - 1) >= 2.0 &&
            first[static_cast<size_t>(c)] > 0)
        {
            first[static_cast<size_t>(c)] = 0;
            changed = true;
        }
    if (changed) StoreCodes(*tag, bytes, 1, first, false);
}

bool QuillTableKeepsTotalBetweenNodes(const KvICCProfile& profile, icTagSignature sig, double total,
                                      bool perInk)
{
    const bool link = profile.GetDeviceClass() == 'link';
    const unsigned long space = link ? profile.GetPCS() : profile.GetDCS();
    const Probing probing;
    const long failed = QuillWalkProgress::FailedReports();
    try
    {
        CheckTotalBetweenNodes(profile, sig, space, total,
                               link && !perInk ? kPureTolerance
                                               : kInkRounding * KvColorType::GetDim(space),
                               "the table keeps its total ink");
    }
    catch (const ProbeBroken&)
    {
        return false;
    }
    catch (const KvError&)
    {
        // A stop answered at a report is the caller's, not the table's.
        if (QuillWalkProgress::FailedReports() != failed) throw;
        return false;
    }
    return true;
}

bool QuillTableStoresLight(unsigned long space)
{
    return space == kRGB || space == kGRAY;
}

void QuillCheckPaperPromise(const KvICCProfile& link, const char* name)
{
    KeepPromise([kept = std::string(name)](const KvICCProfile& p)
                { QuillCheckPaperPromise(p, kept.c_str()); });
    KvSmartPtr<KvTrafoList> chain(link.NewLutTrafo('A2B0'), true);
    if (chain.IsNull()) QuillBrokenPromise("a table", "the link has no table to check", __LINE__);
    const unsigned long src = chain->GetSrcType();
    const KvVector paper = GetWhite(src);
    const KvVector out = chain->Transform(paper);
    const KvVector p = out.GetType() == kRGB ? KvColorConversion(kCMY, out) : out;
    for (int i = 0; i < p.GetDim(); ++i)
        if (!(std::fabs(p[i]) <= kPureTolerance))
            QuillBrokenPromise(name,
                               KvString::printf("no ink stays no ink: the paper %s gives %s",
                                                paper.GetString().c_str(), out.GetString().c_str())
                                   .c_str(),
                               __LINE__);
}

QuillPaperEnd QuillPaperEndOf(unsigned long space)
{
    if (space == kRGB)
        return {"ClipMaxInValues", "ClipMaxOutValues", true, 0x20 | 0x100, "0x20 or 0x100"};
    return {"ClipMinInValues", "ClipMinOutValues", false, 0x10 | 0x100, "0x10 or 0x100"};
}

namespace
{
// Whether the clip v of a paper end moves the paper.
bool MovesPaper(const KvVector& v, bool top)
{
    return v.GetDim() > 0 && (top ? v.Min() < 1.0 : v.Max() > 0.0);
}
} // namespace

bool QuillClipsMovePaper(const KvVector& minIn, const KvVector& maxIn, const KvVector& minOut,
                         const KvVector& maxOut, long outMode, unsigned long src, unsigned long dst)
{
    const QuillPaperEnd in = QuillPaperEndOf(src), out = QuillPaperEndOf(dst);
    if (MovesPaper(in.top ? maxIn : minIn, in.top)) return true;
    if ((outMode & out.keepBits) != 0) return false;
    return MovesPaper(out.top ? maxOut : minOut, out.top);
}

namespace
{
KvVector ClipOption(QuillProfiler& profiler, const char* key)
{
    if (profiler.GetOption(key, KvString(), false).isEmpty()) return KvVector();
    return profiler.GetNumbersOption(key, KvString(), false);
}
} // namespace

bool QuillClipsMovePaper(QuillProfiler& profiler, unsigned long src, unsigned long dst)
{
    return QuillClipsMovePaper(
        ClipOption(profiler, "ClipMinInValues"), ClipOption(profiler, "ClipMaxInValues"),
        ClipOption(profiler, "ClipMinOutValues"), ClipOption(profiler, "ClipMaxOutValues"),
        profiler.GetIntegerOption("ClipOutValuesMode", "0", false), src, dst);
}

void QuillRefuseClipsOfPaper(QuillProfiler& profiler, unsigned long src, unsigned long dst,
                             const char* kind, bool output)
{
    const QuillPaperEnd in = QuillPaperEndOf(src), out = QuillPaperEndOf(dst);
    const long mode = profiler.GetIntegerOption("ClipOutValuesMode", "0", false);
    const bool outputKept = !output || (mode & out.keepBits) != 0;
    for (const bool input : {true, false})
    {
        const QuillPaperEnd& end = input ? in : out;
        const char* key = input ? end.inKey : end.outKey;
        if ((!input && outputKept) || !MovesPaper(ClipOption(profiler, key), end.top)) continue;
        const KvString pin =
            input ? KvString("the input clip has no mode that keeps the paper end")
                  : KvString::printf("keep the paper end with \"ClipOutValuesMode\" %s",
                                     end.keepText);
        throw KvError(3,
                      KvString::printf("\"%s\" %s: the %s %s moves the paper, which the %s "
                                       "keeps (no ink stays no ink); %s",
                                       key, profiler.GetOption(key, KvString(), false).c_str(),
                                       end.top ? "most" : "least", input ? "input" : "output", kind,
                                       pin.c_str())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);
    }
}

void QuillKeepTableChannelLimits(KvICCProfile& profile, icTagSignature sig, const KvVector& limits)
{
    const bool link = profile.GetDeviceClass() == 'link';
    const unsigned long space = link ? profile.GetPCS() : profile.GetDCS();
    if (limits.GetDim() == 0 || !(KvColorType::IsInkSpace(space) || space == kRGB)) return;
    const bool light = QuillTableStoresLight(space);
    auto* given = dynamic_cast<KvICCLutTag*>(profile.GetTag(sig, false));
    if (given == nullptr || (given->GetType() != 'mft1' && given->GetType() != 'mft2')) return;
    const int out = given->GetOutDim();
    if (out != KvColorType::GetDim(space)) return;
    auto* tag = dynamic_cast<KvICCLutTag*>(OwnedTag(profile, sig));
    if (tag == nullptr) return;
    int values = 0, bytes = 0;
    long nodes = 0;
    if (tag->GetLutValues(values, nodes, bytes) == nullptr) return;
    const double top = bytes == 1 ? 255.0 : 65535.0;
    // A table of light ('RGB ', 'GRAY'): the least value of each channel instead.
    std::vector<unsigned short> most(static_cast<size_t>(out));
    for (int c = 0; c < out; ++c)
    {
        if (light)
        {
            const double least = 1.0 - std::clamp(LimitOf(limits, c), 0.0, 100.0) / 100.0;
            most[static_cast<size_t>(c)] =
                static_cast<unsigned short>(std::ceil(std::clamp(least, 0.0, 1.0) * top - 1e-9));
            continue;
        }
        KvVector ink(out, space);
        for (int i = 0; i < out; ++i)
            ink[i] = i == c ? std::clamp(LimitOf(limits, c), 0.0, 100.0) : 0.0;
        most[static_cast<size_t>(c)] = static_cast<unsigned short>(
            std::floor(std::clamp(KvColorTrafo::Any2Norm(ink)[c], 0.0, 1.0) * top));
    }
    std::vector<unsigned short> codes(static_cast<size_t>(out));
    std::vector<unsigned char> small(static_cast<size_t>(out));
    for (int e = 0; e < tag->GetOutLutLen(); ++e)
    {
        if (bytes == 1)
        {
            tag->GetSetOutBytes(e, small.data(), false);
            for (int c = 0; c < out; ++c)
                codes[static_cast<size_t>(c)] = small[static_cast<size_t>(c)];
        }
        else
            tag->GetSetOutWords(e, codes.data(), false);
        bool changed = false;
        for (int c = 0; c < out; ++c)
            if (light ? codes[static_cast<size_t>(c)] < most[static_cast<size_t>(c)]
                      : codes[static_cast<size_t>(c)] > most[static_cast<size_t>(c)])
            {
                codes[static_cast<size_t>(c)] = most[static_cast<size_t>(c)];
                changed = true;
            }
        if (changed) StoreCodes(*tag, bytes, e, codes, false);
    }
}

namespace
{
// How far below its end a channel's ramp must lie at the last step before it (31/32): five
// times the rounding of a stored ink value. A curve that reaches its end earlier prints the
// solid over a run of its inputs.
constexpr double kFlatTopTolerance = 5 * kInkRounding;

// Whether a ramp that ends at end rose to it over its last step from last (one of steps):
// a low end (a limit of 1 %) rises less there, a tenth of a straight ramp's rise counts.
bool RisesToItsEnd(double last, double end, int steps)
{
    return last < end - std::min(kFlatTopTolerance, 0.1 * end / steps);
}

// The flat top promised for channel c (negative: none), whether its input is cut.
double FlatTop(const QuillClippedTop& top, int c)
{
    return c < top.flat.GetDim() ? top.flat[c] : -1.0;
}
bool InputCut(const QuillClippedTop& top, int c)
{
    return c < top.inputCut.GetDim() && top.inputCut[c] > 0.0;
}

// asBuilt: the link as the curves made it, which rise to the end; after the edits, top says
// what each channel's top promises.
void CheckLinearization(const KvICCProfile& link, const KvVector& limits, bool asBuilt,
                        const QuillClippedTop& top, bool solids = false)
{
    const unsigned long type = link.GetDCS();
    if (!KvColorType::IsInkSpace(type) || link.GetPCS() != type) return;
    KvSmartPtr<KvTrafoList> chain(link.NewLutTrafo('A2B0'), true);
    if (chain.IsNull()) QuillBrokenPromise("a table", "the link has no table to check", __LINE__);
    const int n = KvColorType::GetDim(type);
    constexpr int kSteps = 32;
    for (int c = 0; c < n; ++c)
    {
        double last = 0.0, first = 0.0;
        const double flat = asBuilt ? -1.0 : FlatTop(top, c);
        const bool ended = asBuilt || !InputCut(top, c);
        bool reached = false;
        for (int k = 0; k <= kSteps; ++k)
        {
            KvVector in(n, type);
            in[c] = 100.0 * k / kSteps;
            const KvVector out = chain->Transform(in);
            if (k == 1) first = out[c];
            const bool pinned = !asBuilt && top.lastPinned && k == kSteps;
            if (flat >= 0.0 && ended && !pinned)
            {
                // A hard cut: flat exactly at the clip from where the ramp reaches it,
                // rising below it (above a floor the first step may sit on).
                if (reached && std::fabs(out[c] - flat) > kFlatTopTolerance)
                    QuillBrokenPromise(
                        "the linearization is cut flat at its clip",
                        KvString::printf("%s is %.2f at %.1f after it reached the clip %.2f",
                                         KvColorType::ChannelText(out.GetType(), c).c_str(), out[c],
                                         in[c], flat)
                            .c_str(),
                        __LINE__);
                if (!reached && k > 1 && last > first + kFlatTopTolerance &&
                    out[c] < flat - kFlatTopTolerance && !RisesToItsEnd(last, out[c], kSteps))
                    QuillBrokenPromise(
                        "the linearization rises below its clip",
                        KvString::printf("%s stays at %.2f from %.1f to %.1f, below the clip %.2f",
                                         KvColorType::ChannelText(out.GetType(), c).c_str(), out[c],
                                         100.0 * (k - 1) / kSteps, in[c], flat)
                            .c_str(),
                        __LINE__);
                reached = reached || out[c] >= flat - kFlatTopTolerance;
            }
            for (int i = 0; i < out.GetDim(); ++i)
            {
                const bool other = i != c || k == 0;
                if (!std::isfinite(out[i]) || out[i] < -kInkRounding ||
                    out[i] > 100.0 + kInkRounding || (other && out[i] > kPureTolerance))
                    QuillBrokenPromise("the linearization keeps paper and ink ranges",
                                       KvString::printf("%s gives %s", in.GetString().c_str(),
                                                        out.GetString().c_str())
                                           .c_str(),
                                       __LINE__);
                if (limits.GetDim() > 0 && !(out[i] <= LimitOf(limits, i) + kInkRounding))
                    QuillBrokenPromise(
                        "the linearization keeps its ink limits",
                        KvString::printf("%s is %.3f at %s, its limit %.3f",
                                         KvColorType::ChannelText(out.GetType(), i).c_str(), out[i],
                                         in.GetString().c_str(), LimitOf(limits, i))
                            .c_str(),
                        __LINE__);
            }
            if (out[c] < last - kPureTolerance)
                QuillBrokenPromise(
                    "the linearization rises",
                    KvString::printf("%s falls from %.2f to %.2f at %.1f",
                                     KvColorType::ChannelText(out.GetType(), c).c_str(), last,
                                     out[c], in[c])
                        .c_str(),
                    __LINE__);
            if (ended && !reached && !pinned && k == kSteps && out[c] > 0.0 &&
                !RisesToItsEnd(last, out[c], kSteps))
                QuillBrokenPromise(
                    "the linearization rises to its end",
                    KvString::printf("%s reaches %.2f by %.2f, its end %.2f at 100 (%g allowed)",
                                     KvColorType::ChannelText(out.GetType(), c).c_str(), last,
                                     100.0 * (kSteps - 1) / kSteps, out[c], kFlatTopTolerance)
                        .c_str(),
                    __LINE__);
            if (solids && k == kSteps &&
                !(std::fabs(out[c] - std::min(LimitOf(limits, c), 100.0)) <= kInkRounding))
                QuillBrokenPromise(
                    "the linearization prints its solids at their limits",
                    KvString::printf("%s is %.3f at 100, its limit %.3f",
                                     KvColorType::ChannelText(out.GetType(), c).c_str(), out[c],
                                     std::min(LimitOf(limits, c), 100.0))
                        .c_str(),
                    __LINE__);
            last = std::max(last, out[c]);
        }
    }
}
} // namespace

namespace
{
void CheckSplitLimitsReached(const KvICCProfile& link, const KvVector& limits,
                             const QuillClippedTop& top)
{
    KvSmartPtr<KvTrafoList> chain(link.NewLutTrafo('A2B0'), true);
    if (chain.IsNull()) QuillBrokenPromise("a table", "the link has no table to check", __LINE__);
    const unsigned long type = chain->GetSrcType();
    const int n = chain->GetSrcDim();
    constexpr int kSteps = 32;
    for (int c = 0; c < n; ++c)
    {
        KvVector last;
        for (int k = 0; k <= kSteps; ++k)
        {
            KvVector in(n, type);
            in[c] = 100.0 * k / kSteps;
            const KvVector out = chain->Transform(in);
            // A channel scaled into its limit touches it at one input (its top, or a light
            // ink's peak); at the limit over two steps running, the limit cut the curve.
            for (int i = 0; k > 0 && i < out.GetDim() && i < last.GetDim(); ++i)
            {
                const double limit = LimitOf(limits, i);
                const double flat = FlatTop(top, i);
                if (flat >= 0.0)
                {
                    // A flat top promised: at it, never above it.
                    if (out[i] > flat + kFlatTopTolerance && !(top.lastPinned && k == kSteps))
                        QuillBrokenPromise(
                            "the ink-split link is cut flat at its clip",
                            KvString::printf("%s is %.2f on the %s ramp at %.1f, above the "
                                             "clip %.2f",
                                             KvColorType::ChannelText(out.GetType(), i).c_str(),
                                             out[i], KvColorType::ChannelText(type, c).c_str(),
                                             in[c], flat)
                                .c_str(),
                            __LINE__);
                    continue;
                }
                if (limit < 100.0 && out[i] > 0.0 && out[i] >= limit - kFlatTopTolerance &&
                    !RisesToItsEnd(last[i], out[i], kSteps) &&
                    !RisesToItsEnd(out[i], last[i], kSteps))
                    QuillBrokenPromise(
                        "the ink-split link scales its outputs into their limits",
                        KvString::printf("%s stays at its limit %.2f on the %s ramp from "
                                         "%.1f to %.1f",
                                         KvColorType::ChannelText(out.GetType(), i).c_str(), limit,
                                         KvColorType::ChannelText(type, c).c_str(),
                                         100.0 * (k - 1) / kSteps, in[c])
                            .c_str(),
                        __LINE__);
            }
            last = out;
        }
    }
}
} // namespace

void QuillCheckSplitLimitsReached(const KvICCProfile& link, const KvVector& limits,
                                  const QuillClippedTop& top)
{
    if (limits.GetDim() == 0) return;
    // Checked again after the edits that follow the build (an output floor rebuilds the
    // table and the limits are held again last, which may cut the scaled curves), with the
    // top the clips promise.
    KeepPromise([limits, top](const KvICCProfile& p) { CheckSplitLimitsReached(p, limits, top); });
    CheckSplitLimitsReached(link, limits, QuillClippedTop());
}

void QuillCheckLinearizationPromise(const KvICCProfile& link, const KvVector& limits,
                                    const QuillClippedTop& top, bool solids)
{
    KeepPromise([limits, top](const KvICCProfile& p)
                { CheckLinearization(p, limits, false, top); });
    if (tRecord != nullptr && !tRecord->checkingAgain && limits.GetDim() > 0)
        tRecord->channelLimits.push_back(limits);
    CheckLinearization(link, limits, true, top, solids);
}

QuillClippedTop QuillClippedTopOf(const KvVector& maxOut, long mode, const KvVector& maxIn,
                                  const KvVector& limits, int channels)
{
    QuillClippedTop top;
    top.flat = KvVector(channels);
    top.inputCut = KvVector(channels);
    top.lastPinned = (mode & 0x20) != 0;
    const bool hard = (mode & 3) == 0;
    for (int c = 0; c < channels; ++c)
    {
        const double limit = std::min(100.0, LimitOf(limits, c));
        // The clipping curves repeat the last value given for the channels beyond it.
        const int m = maxOut.GetDim();
        const double most = m > 0 ? 100.0 * maxOut[std::min(c, m - 1)] : 100.0;
        top.flat[c] = m > 0 && hard && most < limit - kInkRounding ? std::max(most, 0.0)
                      : m > 0 && !hard && most > 100.0             ? limit
                                                                   : -1.0;
        const int i = maxIn.GetDim();
        top.inputCut[c] = i > 0 && maxIn[std::min(c, i - 1)] < 1.0 ? 1.0 : 0.0;
    }
    return top;
}

namespace
{
// The colours of a chart (the 'ncl2' tag of a named-colour profile) within the total.
void CheckChartTotal(KvNamedColor2TypeTag& tag, double total, const std::string& name)
{
    const unsigned long space = tag.GetDeviceType();
    if (!KvColorType::IsInkSpace(space) || space == kRGB) return;
    KvColorChart chart;
    tag.GetColors(chart);
    const KvMatrix device = chart.GetMatrix('DCS ');
    for (int j = 0; j < device.Width(); ++j)
    {
        double sum = 0.0;
        for (int i = 0; i < device.Height(); ++i)
            sum += device(i, j);
        if (!(sum <= total + kInkRounding * device.Height()))
            QuillBrokenPromise(name.c_str(),
                               KvString::printf("colour %d is %s, a total of %.3f, its limit %.3f",
                                                j + 1, device.GetColVector(j).GetString().c_str(),
                                                sum, total)
                                   .c_str(),
                               __LINE__);
    }
}
} // namespace

namespace
{
// One output curve as stored: its entries in codes of 0 .. top, and what the check calls it.
struct StoredCurve
{
    std::vector<double> entries;
    std::string what;
};

// The curves of a version 4 table that follow its grid (M and B of 'mAB ', A of 'mBA '),
// each as its entries; a parametric curve is sampled where a reader samples it.
void ReadVersionFourCurves(KvICC4LutTag& tag, std::vector<StoredCurve>& curves)
{
    const int out = tag.GetOutDim();
    const bool aToB = tag.GetType() == 'mAB ';
    const std::vector<std::pair<int, const char*>> kinds =
        aToB ? std::vector<std::pair<int, const char*>>{{KvICC4LutTag::kMCurves, "M"},
                                                        {KvICC4LutTag::kBCurves, "B"}}
             : std::vector<std::pair<int, const char*>>{{KvICC4LutTag::kACurves, "A"}};
    for (const auto& [kind, letter] : kinds)
    {
        unsigned char* at = tag.GetDataPtr(kind);
        if (at == nullptr) continue;
        KvArray<KvICCTag*> tags;
        tag.ReadCurveTags(at, out, tags);
        try
        {
            for (int c = 0; c < tags.GetCount(); ++c)
            {
                StoredCurve curve;
                curve.what = KvString::printf("the %s curve of channel %d", letter, c + 1).c_str();
                if (auto* table = dynamic_cast<KvICCCurveTag*>(tags[c]))
                {
                    KvVector v;
                    table->GetCurve(v, 0.0, 65535.0);
                    // No entry is the identity, one a power: both run one way.
                    if (v.GetDim() < 2) continue;
                    for (int e = 0; e < v.GetDim(); ++e)
                        curve.entries.push_back(v[e]);
                }
                else
                {
                    KvArray<KvICCTag*> one;
                    one.AddBack(tags[c]);
                    KvICCLinTrafo alone;
                    alone.SetTags(one);
                    constexpr int kSamples = 4096;
                    for (int e = 0; e < kSamples; ++e)
                    {
                        const double x = e / (kSamples - 1.0);
                        curve.entries.push_back(65535.0 *
                                                alone.Transform(KvVector(1, 'nm\0\0', x))[0]);
                    }
                }
                curves.push_back(std::move(curve));
            }
        }
        catch (...)
        {
            for (int c = 0; c < tags.GetCount(); ++c)
                tags[c]->Delete();
            throw;
        }
        for (int c = 0; c < tags.GetCount(); ++c)
            tags[c]->Delete();
    }
}
} // namespace

void QuillCheckOutputCurvesTurnNotBack(const KvICCProfile& link, const char* name)
{
    KvICCTag* any = link.GetTag('A2B0', false);
    std::vector<StoredCurve> curves;
    double top = 65535.0;
    if (auto* v4 = dynamic_cast<KvICC4LutTag*>(any))
        ReadVersionFourCurves(*v4, curves);
    else if (auto* tag = dynamic_cast<KvICCLutTag*>(any);
             tag != nullptr && (tag->GetType() == 'mft1' || tag->GetType() == 'mft2'))
    {
        int values = 0, bytes = 0;
        long nodes = 0;
        if (tag->GetLutValues(values, nodes, bytes) == nullptr) return;
        const int out = tag->GetOutDim(), entries = tag->GetOutLutLen();
        if (out <= 0 || entries < 2) return;
        top = bytes == 1 ? 255.0 : 65535.0;
        curves.resize(static_cast<size_t>(out));
        std::vector<unsigned short> words(static_cast<size_t>(out));
        std::vector<unsigned char> small(static_cast<size_t>(out));
        for (int e = 0; e < entries; ++e)
        {
            if (bytes == 1)
                tag->GetSetOutBytes(e, small.data(), false);
            else
                tag->GetSetOutWords(e, words.data(), false);
            for (int c = 0; c < out; ++c)
                curves[static_cast<size_t>(c)].entries.push_back(
                    bytes == 1 ? small[static_cast<size_t>(c)] : words[static_cast<size_t>(c)]);
        }
        for (int c = 0; c < out; ++c)
            curves[static_cast<size_t>(c)].what =
                KvString::printf("the output curve of channel %d", c + 1).c_str();
    }
    // A step against the curve's own direction of up to one rounding of an ink is no turn.
    const double slack = std::max(1.0, top * kInkRounding / 100.0);
    for (const StoredCurve& stored : curves)
    {
        const std::vector<double>& curve = stored.entries;
        const int entries = static_cast<int>(curve.size());
        if (entries < 2) continue;
        // Each curve runs one way from its first entry to its last; a flat one stays put.
        const double way = curve.back() > curve.front()   ? 1.0
                           : curve.back() < curve.front() ? -1.0
                                                          : 0.0;
        double reached = curve.front();
        for (int e = 1; e < entries; ++e)
        {
            const double v = curve[static_cast<size_t>(e)];
            const double back = way > 0.0   ? reached - v
                                : way < 0.0 ? v - reached
                                            : std::fabs(v - reached);
            if (back > slack)
                QuillBrokenPromise(
                    name,
                    KvString::printf("%s turns back at entry %d of %d: %.2f %% after %.2f %%",
                                     stored.what.c_str(), e, entries, 100.0 * v / top,
                                     100.0 * reached / top)
                        .c_str(),
                    __LINE__);
            if (way > 0.0 ? v > reached : way < 0.0 ? v < reached : false) reached = v;
        }
    }
}

namespace
{
// The least output between the nodes of the table sig (a link's, a printer's PCS-to-device
// table) as a reader reads it. Every value read inside a cell is a mix of the cell's
// corners, so through curves that act on each channel alone a channel reads no less than
// its curve's least over the corners' least to largest stored value (the nodes themselves
// are checked on their own); through a matrix
// (an 'mAB ' table with one) the table is walked on the finest grid the walks take. With
// keepsZero a channel at no ink at a corner exempts its cell for that channel: between no
// ink and the least output a reader reads every amount in between, which no curve keeps.
void CheckLeastBetweenNodes(const KvICCProfile& link, icTagSignature sig, unsigned long space,
                            const KvVector& least, bool keepsZero, const char* name,
                            const KvVector& most)
{
    TableGrid table;
    if (!ReadTableGrid(link, sig, space, table, name) || table.after.IsNull()) return;
    const std::string tableName = KvString().FromSig(sig).c_str();
    const int out = table.out, in = table.in;
    const auto floorOf = [&](int c)
    { return least.GetDim() > 0 ? least[std::min(c, least.GetDim() - 1)] : 0.0; };
    const auto below = [&](int c, double v)
    { return !(v >= floorOf(c) - kInkRounding) && !(keepsZero && v <= kInkRounding); };
    // The most of a channel, where asked (no more than 100 a channel without).
    const auto topOf = [&](int c) { return c < most.GetDim() ? most[c] : 100.0; };
    const auto above = [&](int c, double v)
    { return most.GetDim() > 0 && !(v <= topOf(c) + kInkRounding); };
    if (!table.channelWise || in > 8)
    {
        QuillVisitTableNodes(
            link, sig,
            [&](const KvVector& at, const KvVector& v)
            {
                for (int c = 0; c < v.GetDim() && c < out; ++c)
                    if (below(c, v[c]) || above(c, v[c]))
                        QuillBrokenPromise(name,
                                           KvString::printf("%s gives %s between the nodes, "
                                                            "channel %d %s %.3f",
                                                            at.GetString().c_str(),
                                                            v.GetString().c_str(), c + 1,
                                                            below(c, v[c]) ? "below" : "above",
                                                            below(c, v[c]) ? floorOf(c) : topOf(c))
                                               .c_str(),
                                           __LINE__);
            },
            kMostNodePoints);
        return;
    }
    const InkCurves curves(*table.after, out, space);
    std::vector<CurveRange> ranges;
    for (int c = 0; c < out; ++c)
        ranges.emplace_back(curves, c);
    std::vector<double> grid(static_cast<size_t>(table.nodes) * static_cast<size_t>(out));
    for (long k = 0; k < table.nodes; ++k)
        table.Node(k, &grid[static_cast<size_t>(k) * static_cast<size_t>(out)]);
    VisitCells(table.points, out,
               [&](long base, const std::vector<long>& at)
               {
                   for (int c = 0; c < out; ++c)
                   {
                       const CurveRange& range = ranges[static_cast<size_t>(c)];
                       double lo = 1.0, hi = 0.0;
                       bool none = false;
                       for (long k : at)
                       {
                           const double v = grid[static_cast<size_t>(k + c)];
                           lo = std::min(lo, v);
                           hi = std::max(hi, v);
                           none = none || (keepsZero && range.At(v) <= kInkRounding);
                       }
                       const double top = range.Most(lo, hi);
                       if (above(c, top))
                           QuillBrokenPromise(
                               name,
                               KvString::printf("%s reads %.3f on channel %d between its "
                                                "nodes (the cell of node %ld), above %.3f",
                                                tableName.c_str(), top, c + 1, base, topOf(c))
                                   .c_str(),
                               __LINE__);
                       if (none) continue;
                       const double read = range.Least(lo, hi);
                       if (below(c, read))
                           QuillBrokenPromise(
                               name,
                               KvString::printf("%s reads %.3f on channel %d between its "
                                                "nodes (the cell of node %ld), below %.3f",
                                                tableName.c_str(), read, c + 1, base, floorOf(c))
                                   .c_str(),
                               __LINE__);
                   }
               });
}
} // namespace

void QuillCheckDeclaredPromises(const KvICCProfile& result, unsigned promises,
                                const QuillAskedPromises& asked, const char* type)
{
    // An ink split's curves rise and fall by design (a light ink gives way to its full ink).
    if (result.GetDeviceClass() == 'link' && std::string(type) != "InkSplitDeviceLink")
        QuillCheckOutputCurvesTurnNotBack(
            result,
            (std::string("the ") + type + " result keeps its output curves one way").c_str());
    const std::string kind = std::string("the ") + type + " result";
    const bool link = result.GetDeviceClass() == 'link';
    const unsigned long out = link ? result.GetPCS() : result.GetDCS();
    const bool inks = KvColorType::IsInkSpace(out) && out != kRGB;
    if ((promises & kPromiseChannelLimits) != 0 && asked.channelLimits.GetDim() > 0)
        QuillCheckInkPromise(result, asked.channelLimits, -1.0,
                             (kind + " keeps its channel limits").c_str());
    if ((promises & (kPromiseInkTotal | kPromiseInkTotalWithClip)) != 0 && asked.total > 0.0)
    {
        // The colours an "IgnoreTAC" record exempts take the cells around its nodes along.
        const std::string name =
            kind + " keeps the total ink asked for" +
            (asked.coverage.Exempts() ? " outside its IgnoreTAC records and their table cells"
                                      : "");
        if (auto* chart = dynamic_cast<KvNamedColor2TypeTag*>(result.GetTag('ncl2', false)))
            CheckChartTotal(*chart, asked.total, name);
        else if (link && result.GetTag('A2B0', false) != nullptr)
        {
            if (out == kRGB)
                QuillCheckInkPromise(result, KvVector(), asked.total, name.c_str());
            else if (inks)
                QuillVisitTableNodes(result, 'A2B0',
                                     [&](const KvVector& in, const KvVector& v)
                                     {
                                         if (!(v.Sum() <= asked.total + kPureTolerance) &&
                                             asked.coverage.TotalCovers(in))
                                             QuillBrokenPromise(
                                                 name.c_str(),
                                                 KvString::printf("%s gives %s, a total of %.3f, "
                                                                  "its limit %.3f",
                                                                  in.GetString().c_str(),
                                                                  v.GetString().c_str(), v.Sum(),
                                                                  asked.total)
                                                     .c_str(),
                                                 __LINE__);
                                     });
        }
        else if (inks)
            for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
                CheckInksAtNodes(result, sig, asked.total, -1.0, 3);
    }
    // A printer's tables hold the least output of ink (a 'GRAY' table stores light).
    if ((promises & kPromiseLeastOutput) != 0 && asked.leastOutput.GetDim() > 0 && inks &&
        (link || !QuillTableStoresLight(out)))
    {
        // Next to a node of no ink a reader reads every amount up to the least output. A
        // printer keeps no ink at the paper's node where the mode keeps the paper end; any
        // other mode clips the paper to the least output too.
        const std::string name =
            kind + " keeps the least output of \"ClipMinOutValues\"" +
            (asked.leastOutputKeepsZero ? " outside the table cells next to a node of no ink" : "");
        const KvVector& least = asked.leastOutput;
        // at: the node's own output where in is read off it (a channel of no ink there
        // lies in a cell next to a node of no ink).
        const auto check =
            [&](icTagSignature sig, const KvVector& in, const KvVector& v, const KvVector* at)
        {
            for (int c = 0; c < v.GetDim(); ++c)
            {
                const double floor = least[std::min(c, least.GetDim() - 1)];
                if (v[c] >= floor - kInkRounding ||
                    (asked.leastOutputKeepsZero &&
                     (v[c] <= kInkRounding || (at != nullptr && (*at)[c] <= kInkRounding))))
                    continue;
                QuillBrokenPromise(name.c_str(),
                                   KvString::printf("%s: %s gives %s, channel %d below %.3f",
                                                    KvString().FromSig(sig).c_str(),
                                                    in.GetString().c_str(), v.GetString().c_str(),
                                                    c + 1, floor)
                                       .c_str(),
                                   __LINE__);
            }
        };
        const std::vector<icTagSignature> tables =
            link ? std::vector<icTagSignature>{'A2B0'}
                 : std::vector<icTagSignature>{'B2A0', 'B2A1', 'B2A2'};
        for (icTagSignature sig : tables)
        {
            if (result.GetTag(sig, false) == nullptr) continue;
            // A reader of 16-bit values hands the table each node as whole codes, a half
            // count off a node the grid does not place on one: read there too.
            KvSmartPtr<KvTrafoList> chain(result.NewLutTrafo(sig), true);
            QuillVisitTableNodes(result, sig,
                                 [&](const KvVector& in, const KvVector& v)
                                 {
                                     check(sig, in, v, nullptr);
                                     KvVector norm = KvColorTrafo::Any2Norm(in);
                                     bool off = false;
                                     for (int i = 0; i < norm.GetDim(); ++i)
                                     {
                                         const double code =
                                             std::round(norm[i] * 65535.0) / 65535.0;
                                         off = off || code != norm[i];
                                         norm[i] = code;
                                     }
                                     if (!off || chain.IsNull()) return;
                                     const KvVector read =
                                         KvColorTrafo::Norm2Any(norm, in.GetType());
                                     check(sig, read, chain->Transform(read), &v);
                                 });
            CheckLeastBetweenNodes(result, sig, out, least, asked.leastOutputKeepsZero,
                                   name.c_str(), KvVector());
        }
    }
    if ((promises & kPromisePaper) != 0 && !link && result.GetTag('A2B1', false) != nullptr)
        QuillCheckPrinterPromise(result, -1.0, -1.0, 3,
                                 QuillClipsMovePaper(asked.clipMinIn, asked.clipMaxIn,
                                                     asked.clipMinOut, asked.clipMaxOut,
                                                     asked.clipOutMode, result.GetDCS(),
                                                     result.GetDCS()));
}

void QuillRefuseDirectLinkBlackLimit(const KvVector& asked, const KvString& inkMax)
{
    if (asked.GetDim() < 4 || !(asked[3] < 100.0)) return;
    throw KvError(3,
                  KvString::printf("\"InkMax\" %s: a \"DirectLink\" profile joins the caller's "
                                   "pairs of values as they are; it holds no black to a limit",
                                   inkMax.c_str())
                      .c_str(),
                  "KaleidonProfiler", __LINE__);
}
