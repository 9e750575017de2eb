#include "KvMath/KvMinimize.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvMath/KvInterpolationPointSet.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvPointInterpolation.h"

namespace
{
constexpr unsigned long kPtrInvalid = 20;

// The same type, dimension and values, bit for bit.
bool SameBits(const KvVector& a, const KvVector& b)
{
    const int n = a.GetDim();
    if (n != b.GetDim() || a.GetType() != b.GetType()) return false;
    return n == 0 || std::memcmp(a.Buffer(), b.Buffer(), sizeof(double) * n) == 0;
}

// Clears the borrowed error function when a run ends, also through an exception.
class BorrowFunc
{
public:
    BorrowFunc(KvErrorFunc*& slot, KvErrorFunc* func) : fSlot(slot) { fSlot = func; }
    ~BorrowFunc() { fSlot = nullptr; }
    BorrowFunc(const BorrowFunc&) = delete;
    BorrowFunc& operator=(const BorrowFunc&) = delete;

private:
    KvErrorFunc*& fSlot;
};
} // namespace

// --- KvMinimize --------------------------------------------------------------

double KvMinimize::MinimizeError(KvErrorFunc* func, KvVector& x)
{
    BorrowFunc borrow(fFunc, func);
    fCornersAhead = -1;
    fTriedCount = 0;
    fTriedNext = 0;
    fStep = fMaxDelta;
    fIterations = 0;
    KvVector error;
    fBestError = CalcError(error, x);
    if (fBestError > fErrorLimit && x.GetDim() >= 1) fBestError = Minimize(x);
    return fBestError;
}

bool KvMinimize::Stop() const
{
    double end = fMinDelta;
    if (fEndUnit > 0.0 && fBestError > fEndUnit)
        end *= std::min(fBestError / fEndUnit, fEndMaxFactor);
    return fIterations >= fMaxIterations || fErrorLimit >= fBestError || end > fStep;
}

double KvMinimize::CalcError(KvVector& error, KvVector& x)
{
    return CalcErrorMeasured(error, x, nullptr);
}

bool KvMinimize::IsKnown(const KvVector& x) const
{
    if (fRepeatable)
        for (int i = 0; i < fTriedCount; ++i)
            if (SameBits(fTried[i].in, x)) return true;
    return false;
}

double KvMinimize::CalcErrorMeasured(KvVector& error, KvVector& x, Measured* measured)
{
    if (fFunc == nullptr)
        throw KvError(kPtrInvalid, "minimiser without error function", __FILE__, __LINE__);
    if (fRepeatable)
        for (int i = 0; i < fTriedCount; ++i)
            if (SameBits(fTried[i].in, x))
            {
                x = fTried[i].out;
                error = fTried[i].error;
                x.Clone();
                error.Clone();
                return fTried[i].value;
            }
    const KvVector in = fRepeatable ? x : KvVector();
    double value = 0.0;
    if (measured != nullptr && measured->done)
    {
        if (measured->thrown) std::rethrow_exception(measured->thrown);
        x = measured->out;
        error = measured->error;
        x.Clone();
        error.Clone();
        value = measured->value;
    }
    else
    {
        // Error functions may write through the unchecked element access: neither
        // vector may share its buffer with a copy the minimiser keeps.
        x.Clone();
        error.Clone();
        value = fFunc->CalcError(error, x);
    }
    if (fRepeatable)
    {
        Tried& t = fTried[fTriedNext];
        t.in = in;
        t.out = x;
        t.error = error;
        t.value = value;
        // Later writes into x or error must not reach the kept copies.
        t.out.Clone();
        t.error.Clone();
        fTriedNext = (fTriedNext + 1) % kTriedKept;
        if (fTriedCount < kTriedKept) ++fTriedCount;
    }
    return value;
}

// --- KvMinimizeHooke ---------------------------------------------------------

int KvMinimizeHooke::PatternMoves(KvVector& x, KvVector& trial, KvVector& error, double t)
{
    KvVector direction = trial - x;
    int k = 0;
    for (;;)
    {
        x = trial;
        fBestError = t;
        trial = trial + direction;
        t = CalcError(error, trial);
        if (t + 0.01 * fErrorLimit >= fBestError || trial.Distance(x) < 0.5 * fMinDelta) break;
        if (++k >= fMaxIterations) break;
    }
    return k;
}

double KvMinimizeHooke::Minimize(KvVector& x)
{
    KvVector trial(x);
    KvVector error;
    for (fIterations = 0; fIterations < fMaxIterations; ++fIterations)
    {
        if (Stop()) break;
        trial = x;
        double t = BestNearby(error, trial);
        if (t < fBestError)
        {
            if (PatternMoves(x, trial, error, t) == 0) fStep *= fRho;
        }
        else
            fStep *= fRho;
    }
    return fBestError;
}

// --- KvMinimizeHookeEx -------------------------------------------------------

double KvMinimizeHookeEx::BestNearby(KvVector& error, KvVector& x)
{
    double best = CalcError(error, x);
    int n = x.GetDim();
    for (int i = 0; i < 2 * n; ++i)
    {
        int j = i / 2;
        KvVector probe(x);
        probe[j] = i % 2 == 0 ? x[j] + fStep : x[j] - fStep;
        best = TestNearby(x, best, error, probe);
    }
    return best;
}

double KvMinimizeHookeEx::TestNearby(KvVector& x, double best, KvVector& error, KvVector& probe)
{
    KvVector f;
    double p = CalcError(f, probe);
    KvVector d = f - error;
    double dd = d * d;
    double t = 0.0;
    KvVector ext;
    if (dd != 0.0)
    {
        t = -(error * d) / dd;
        ext = x + t * (probe - x);
    }
    if (p < best)
    {
        error = f;
        x = probe;
        best = p;
    }
    if (t != 0.0 && t != 1.0)
    {
        KvVector g;
        double q = CalcError(g, ext);
        if (q < best)
        {
            error = g;
            x = ext;
            best = q;
        }
    }
    return best;
}

// --- KvMinimizeHookePlus -----------------------------------------------------

KvMinimizeHookePlus::KvMinimizeHookePlus()
{
    fModel.Set(new KvInterpolationPointSet(new KvGeneralExtrapolation(0.001, 100),
                                           new KvAutoFindPoints(0.1), true),
               true);
}

KvMinimizeHookePlus::~KvMinimizeHookePlus() = default;

double KvMinimizeHookePlus::Minimize(KvVector& x)
{
    KvVector trial(x);
    KvVector error;
    bool grown = true; // set at the start: the first failure shrinks the step
    for (fIterations = 0; fIterations < fMaxIterations; ++fIterations)
    {
        if (Stop()) break;
        trial = x;
        double t = BestNearby(error, trial);
        if (t < fBestError)
        {
            if (PatternMoves(x, trial, error, t) >= 1)
                grown = true;
            else if (grown)
            {
                fStep *= fRho * fRho;
                grown = false;
            }
        }
        else if (grown)
        {
            fStep *= fRho * fRho;
            grown = false;
        }
        else if (fShrinkOnly)
            fStep *= fRho * fRho;
        else
        {
            fStep /= fRho;
            grown = true;
        }
    }
    return fBestError;
}

double KvMinimizeHookePlus::BestNearby(KvVector& error, KvVector& x)
{
    unsigned long type = x.GetType();
    int n = x.GetDim();
    double best = KvMinimizeHookeEx::BestNearby(error, x);
    if (best < fBestError) return best;
    // 2^n corners; beyond 30 parameters their count does not fit an int.
    if (n > 30)
        throw KvError(kArgErr, "too many parameters for a corner search", __FILE__, __LINE__);
    int m = 1 << n;
    fPoints = KvMatrix(n, m + 1, type);
    fErrors = KvMatrix(error.GetDim(), m + 1);
    fPoints.SetColVector(0, x);
    fErrors.SetColVector(0, error);
    // The corner of index i around the best point p.
    const auto corner = [&](const KvVector& p, int i)
    {
        KvVector probe(p);
        for (int j = 0; j < n; ++j)
            probe[j] += (i >> j) & 1 ? fStep : -fStep;
        return probe;
    };
    // Corners measured ahead, on the cores, around the best point as it is when their
    // batch starts: the corners from there on that the kept points would not answer in
    // their turn (neither known at the start nor an earlier corner of the batch again;
    // one known at the start that the corners before it push out of the memory is
    // measured in its turn). A better corner moves the best point: the corners after it
    // are measured anew around it.
    // Decided once a run, at its first corner search; never inside a loop's slice (a
    // nested loop runs on its thread alone), where most searches run.
    if (fCornersAhead < 0)
        fCornersAhead = fFunc != nullptr && !KvInLoopSlice() && KvParallelThreadCount() > 1 &&
                        fFunc->MeasuresInParallel();
    const bool ahead = m >= kParallelCorners && fCornersAhead == 1;
    std::vector<Measured> measured(ahead ? m : 0);
    const auto measureFrom = [&](int first)
    {
        std::vector<int> todo;
        std::vector<KvVector> probes(m);
        for (int i = first; i < m; ++i)
        {
            measured[i] = Measured();
            probes[i] = corner(x, i);
            bool again = IsKnown(probes[i]);
            for (int k = first; k < i && !again; ++k)
                again = SameBits(probes[k], probes[i]);
            if (again) continue;
            todo.push_back(i);
            measured[i].out = probes[i];
            // Each slice writes only its own vectors.
            measured[i].out.Clone();
        }
        const KvErrorFunc* func = fFunc;
        KvParallelFor(
            static_cast<long>(todo.size()), 1,
            [&](long begin, long end)
            {
                for (long t = begin; t < end; ++t)
                {
                    Measured& r = measured[todo[t]];
                    try
                    {
                        r.value = func->CalcError(r.error, r.out);
                    }
                    catch (...)
                    {
                        r.thrown = std::current_exception();
                    }
                    r.done = true;
                }
            },
            nullptr, KvSliceRuns::kAgain);
    };
    bool stale = ahead;
    for (int i = 0; i < m; ++i)
    {
        // One corner left is measured in its turn.
        if (stale && m - i >= 2)
        {
            measureFrom(i);
            stale = false;
        }
        KvVector probe = corner(x, i);
        KvVector f;
        double p = ahead ? CalcErrorMeasured(f, probe, &measured[i]) : CalcError(f, probe);
        fPoints.SetColVector(i + 1, probe);
        fErrors.SetColVector(i + 1, f);
        if (p < best)
        {
            error = f;
            x = probe;
            best = p;
            stale = ahead;
            if (ahead)
                for (int k = i + 1; k < m; ++k)
                    measured[k] = Measured();
        }
    }
    KvVector f, probe;
    double q = CalcBestPoint(f, probe, fPoints, fErrors);
    if (q < best)
    {
        error = f;
        x = probe;
        best = q;
    }
    x.SetType(type);
    return best;
}

double KvMinimizeHookePlus::CalcBestPoint(KvVector& error, KvVector& x, const KvMatrix& points,
                                          const KvMatrix& errors)
{
    if (fModel.Get() == nullptr)
        throw KvError(kUnexpectedErr, "minimiser without prediction model", __FILE__, __LINE__);
    KvVector zero(errors.Height());
    for (int i = 0; i < zero.GetDim(); ++i)
        zero[i] = 0.0;
    fModel->SetSrcPoints(errors);
    fModel->SetDstPoints(points);
    x = fModel->Transform(zero);
    return CalcError(error, x);
}
