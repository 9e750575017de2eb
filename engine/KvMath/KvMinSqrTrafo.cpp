/*
 * Fits a transform to sample colours by linear least squares: a mapper expands each source colour
 * into a vector of terms, and a coefficient matrix found through the pseudo-inverse turns those
 * terms into the destination colour. CalcTrafo has to run before Transform, which sends a colour
 * through the same mapper and coefficients. The mapper keeps the value range of the fitted
 * samples, so fitting and evaluation scale alike. The smoothed fit solves twice, and the colour
 * variant picks its own polynomial order before fitting.
 */
#include "KvMath/KvMinSqrTrafo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvData/KvArray.h"

namespace
{
// Tolerance of the pseudo-inverse in every fit.
const double kPseudoInverseTolerance = 1e-6;
// Weight of a sample beyond the residual limit of a smoothed fit.
const double kOutlierWeight = 0.001;

[[noreturn]] void FailMinSqr(unsigned long code, int line, const char* message)
{
    throw KvError(code, message, __FILE__, line);
}

// The parameter matrix: column i is mapper(column i of src).
KvMatrix ParameterMatrix(KvSrc2ParamTrafo& mapper, const KvMatrix& src)
{
    const int n = src.Width();
    const int p = mapper.GetDstDim(0);
    KvMatrix f(p, n, mapper.GetDstType(0));
    for (int i = 0; i < n; ++i)
    {
        const KvVector param = mapper.Transform(src.GetColVector(i));
        // Value does not check indices, so a vector of another length must be stopped before the
        // copy.
        if (param.GetDim() != p)
            FailMinSqr(kDimMismatch, __LINE__, "parameter vectors of different sizes");
        for (int r = 0; r < p; ++r)
            f.Value(r, i) = param.Value(r);
    }
    return f;
}
} // namespace

KvSrc2ParamTrafo::KvSrc2ParamTrafo() = default;

// Learns the parameter count and type by mapping column 0 as a probe, so src needs at least one
// column. The range has to be stored before that call, because the polynomial Transform reads it.
void KvSrc2ParamTrafo::SetSrcData(const KvMatrix& src)
{
    const KvVector first = src.GetColVector(0);
    fMax = src.Max();
    fMin = src.Min();
    fSrcDim = first.GetDim();
    fSrcType = first.GetType();
    fSampleCount = src.Width();
    const KvVector param = Transform(first);
    fParamCount = param.GetDim();
    fParamType = param.GetType();
}

KvPolynomSrc2ParamTrafo::KvPolynomSrc2ParamTrafo(int order, long flags)
    : fOrder(order), fFlags(flags)
{
}

// Steps to the next non-decreasing index tuple: the rightmost entry that can still grow is raised,
// and the entries after it take the same value. For n = 3 and two entries the sequence is 00, 01,
// 02, 11, 12, 22, then false. Keeping the order non-decreasing yields each product once, never
// both x0*x1 and x1*x0.
bool NextMinSqrIndex(KvArray<int>& tuple, int n)
{
    for (int pos = tuple.GetCount() - 1; pos >= 0; --pos)
    {
        if (tuple[pos] + 1 < n)
        {
            const int value = tuple[pos] + 1;
            for (int k = pos; k < tuple.GetCount(); ++k)
                tuple[k] = value;
            return true;
        }
    }
    return false;
}

KvVector KvPolynomSrc2ParamTrafo::Transform(const KvVector& in)
{
    const double max = GetMax(), min = GetMin();
    // Checked even without kNormalize; with it, the division below would be by zero.
    if (max == min) FailMinSqr(kArgErr, __LINE__, "all source values are equal");
    KvVector x(in);
    const int n = x.GetDim();
    if (fFlags & kNormalize)
    {
        // x began as a copy of in, so it needs its own buffer before the unchecked writes. One
        // range serves all channels, and values outside it are not clamped to 0..1.
        x.Clone();
        for (int i = 0; i < n; ++i)
            x.Value(i) = (x.Value(i) - min) / (max - min);
    }

    // Term count (n + order over order), built up one degree at a time.
    long terms = 1, degreeTerms = 1;
    for (int d = 1; d <= fOrder; ++d)
    {
        // The division is exact, as each step gives a binomial coefficient. With n = 3 and order
        // 2, degreeTerms goes 3, then 6, and terms ends at 1 + 3 + 6 = 10.
        degreeTerms = degreeTerms * (n + d - 1) / d;
        terms += degreeTerms;
        if (terms > 1L << 24) FailMinSqr(kArgErr, __LINE__, "polynomial with too many terms");
    }

    KvVector result(static_cast<int>(terms), 0);
    int k = 0;
    result.Value(k++) = 1.0;
    if (n > 0)
    {
        for (int d = 1; d <= fOrder; ++d)
        {
            KvArray<int> tuple(d, 0);
            do
            {
                double product = 1.0;
                for (int j = 0; j < d; ++j)
                    product *= x.Value(tuple[j]);
                result.Value(k++) = product;
            } while (NextMinSqrIndex(tuple, n));
        }
    }
    return result;
}

KvMinSqrTrafo::KvMinSqrTrafo() = default;

KvMinSqrTrafo::~KvMinSqrTrafo() = default;

// Coefficients already fitted belong to the previous mapper's terms, so a new mapper calls for
// another CalcTrafo.
void KvMinSqrTrafo::SetSrc2Param(KvSrc2ParamTrafo* mapper, bool adopt)
{
    fMapper.Set(mapper, adopt);
}

// Needs a mapper set beforehand. Weights of width 0 mean an unweighted fit; otherwise there is one
// weight per channel and sample.
void KvMinSqrTrafo::CalcTrafo(const KvMatrix& src, const KvMatrix& dst, const KvMatrix& weights,
                              KvProgress* progress)
{
    const int n = src.Width();
    if (dst.Width() != n) FailMinSqr(kArgErr, __LINE__, "source and destination sample counts differ");
    const bool weighted = weights.Width() > 0;
    if (weighted && (weights.Width() != n || weights.Height() != dst.Height()))
        FailMinSqr(kArgErr, __LINE__, "weights of another shape than the destination");

    fMapper->SetSrcData(src);
    const KvMatrix f = ParameterMatrix(*fMapper, src);
    KvMatrix coefficients;
    if (!weighted)
    {
        // dst is channels x n and the pseudo-inverse n x p, which gives one coefficient row per
        // channel.
        coefficients = dst * f.PseudoInv(kPseudoInverseTolerance, progress);
    }
    else
    {
        const int channels = dst.Height(), p = f.Height();
        coefficients = KvMatrix(channels, p);
        // Weights may differ between channels, so each channel solves its own system. Scaling both
        // sides by w makes a squared residual count w * w times: 0.001 leaves a millionth of its
        // influence.
        for (int c = 0; c < channels; ++c)
        {
            KvMatrix design(p, n);
            KvMatrix target(1, n);
            for (int i = 0; i < n; ++i)
            {
                const double w = weights(c, i);
                for (int r = 0; r < p; ++r)
                    design.Value(r, i) = w * f.Value(r, i);
                target.Value(0, i) = w * dst(c, i);
            }
            const KvMatrix row = target * design.PseudoInv(kPseudoInverseTolerance, progress);
            for (int r = 0; r < p; ++r)
                coefficients.Value(c, r) = row.Value(0, r);
        }
    }
    coefficients.SetType(dst.GetType());
    fCoefficients = coefficients;
    fSrcType = src.GetType();
    fSrcDim = src.Height();
}

// Fits once, measures how far each sample lies from that fit, then fits again with the distant
// samples nearly switched off.
void KvMinSqrTrafo::CalcSmoothTrafo(const KvMatrix& src, const KvMatrix& dst, double quantile)
{
    CalcTrafo(src, dst, KvMatrix(), nullptr);
    const KvMatrix fitted = TransformMatrix(src, nullptr);
    const int n = dst.Width();
    std::vector<double> residuals(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        residuals[i] = dst.GetColVector(i).Distance(fitted.GetColVector(i));

    double limit = 0.0;
    if (n > 0)
    {
        if (quantile > 0)
        {
            // Sorting a copy keeps residuals in sample order for the weights below.
            std::vector<double> sorted(residuals);
            std::sort(sorted.begin(), sorted.end());
            if (quantile >= 1)
            {
                limit = sorted.back();
            }
            else
            {
                // Interpolates between neighbouring ranks. Residuals 1, 2, 3, 4, 10 at quantile
                // 0.9 give pos 3.6 and limit 4 + 0.6 * 6 = 7.6, so only the last is down-weighted.
                const double pos = quantile * (n - 1);
                const int lo = static_cast<int>(pos);
                const int hi = std::min(lo + 1, n - 1);
                limit = sorted[lo] + (pos - lo) * (sorted[hi] - sorted[lo]);
            }
        }
        else
        {
            double sum = 0.0;
            for (double r : residuals)
                sum += r;
            // Without a positive quantile, the limit is twice the mean residual.
            limit = 2.0 * sum / n;
        }
    }

    KvMatrix weights(dst.Height(), n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < dst.Height(); ++c)
            weights.Value(c, i) = residuals[i] <= limit ? 1.0 : kOutlierWeight;
    CalcTrafo(src, dst, weights, nullptr);
}

KvMatrix KvMinSqrTrafo::GetSrc2ParamMatrix()
{
    return fCoefficients;
}

int KvMinSqrTrafo::GetDstDim(int) const
{
    return fSrcDim > 0 ? fCoefficients.Height() : 0;
}

unsigned long KvMinSqrTrafo::GetDstType(unsigned long) const
{
    return fCoefficients.GetType();
}

KvVector KvMinSqrTrafo::Transform(const KvVector& x)
{
    if (fSrcDim == 0 || fMapper.IsNull())
        FailMinSqr(kUndefProc, __LINE__, "least-squares transform not fitted");
    for (int i = 0; i < x.GetDim(); ++i)
        if (!std::isfinite(x.Value(i)))
            FailMinSqr(kArgErr, __LINE__,
                 "least-squares transform of a value that is not a finite number");
    return fCoefficients * fMapper->Transform(x);
}

// Raises the order until the term count passes the limit, stops growing or fMaxOrder is reached;
// the order that ends the search is the one kept. With 3 channels and 400 samples the limit is 40,
// the counts run 1, 4, 10, 20, 35, 56, and order 5 results if fMaxOrder permits.
int KvColorMinSqrTrafo::ChooseOrder(const KvMatrix& src) const
{
    const int channels = src.Height();
    const int cap = channels == 1   ? 5
                    : channels == 2 ? 10
                    : channels == 3 ? 60
                    : channels == 4 ? 100
                                    : 150;
    const int limit = std::min(src.Width() / 10, cap);
    // Order -1 yields a mapper with just the constant term.
    if (fMaxOrder < 0) return -1;

    int order = 0;
    long previous = 0;
    for (int i = 0;; ++i)
    {
        KvPolynomSrc2ParamTrafo mapper(i, KvPolynomSrc2ParamTrafo::kNormalize);
        mapper.SetSrcData(src);
        const long terms = mapper.GetDstDim(0);
        order = i;
        if (terms == previous || terms > limit || i >= fMaxOrder) break;
        previous = terms;
    }
    // Under 10 samples the limit is 0 and the search ends at order 0; this lifts it to linear
    // unless fMaxOrder is 0.
    return order == 0 ? std::min(fMaxOrder, 1) : order;
}

void KvColorMinSqrTrafo::CalcTrafo(const KvMatrix& src, const KvMatrix& dst,
                                   const KvMatrix& weights, KvProgress* progress)
{
    KvPolynomSrc2ParamTrafo* mapper =
        new KvPolynomSrc2ParamTrafo(ChooseOrder(src), KvPolynomSrc2ParamTrafo::kNormalize);
    // Ownership passes to fMapper, replacing the mapper of an earlier fit; the raw pointer stays
    // usable while fMapper holds it.
    SetSrc2Param(mapper, true);
    mapper->SetSrcData(src);
    KvMinSqrTrafo::CalcTrafo(src, dst, weights, progress);
}
