/*
 * Computes a smoothed copy of a chart's measurements. Smooth hands the work to one of four
 * methods: two evaluate interpolation point sets patch by patch and pass the result through
 * LimitMove, two fit a device model with NewSmoothingModel and use its predictions.
 * SmoothByCorrection also compares the model's errors on neighbouring patches, which
 * CalcTypicalVector condenses into one vector and DampCorrection turns into a move. The methods
 * read the original measurements throughout, so a patch already smoothed does not influence the
 * next.
 */
#include "KvColor/MeasCo/KvSmoothing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/Model/KvInkModels.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvInterpolationPointSet.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvSort.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvProgress.h"

namespace
{
// The device model the smoothing compares the measurements with, fitted to device
// and measured columns: the forward model (least squares plus residual LUT, reduced,
// on linearized channels) when inkGrid is 0, else the ink model with inkGrid points
// for its three-ink part. The caller owns the reference.
KvTrafo* NewSmoothingModel(const KvMatrix& device, const KvMatrix& measured, int inkGrid,
                           KvProgress* progress)
{
    if (inkGrid == 0) return NewColorInterpolationTrafo(device, measured, 0xA03, 0, progress);
    KvSmartPtr<KvFastInkTrafo> ink(new KvFastInkTrafo, true);
    ink->InitGridSizes(device.Height(), inkGrid, 0, 0, 0);
    ink->Init(device, measured, progress);
    // The smart pointer drops its reference when it goes out of scope, so the one handed to the
    // caller has to be added first.
    KvFastInkTrafo* out = ink.Get();
    out->NewRef();
    return out;
}

// Turning RGB into CMY puts paper white at the origin, on which the direction test in
// SmoothByCorrection relies.
KvMatrix ToDeviceCMY(const KvMatrix& device)
{
    return device.GetType() == 'RGB ' ? KvColorConversionMatrix('CMY ', device) : device;
}

// Column i of a type-converted model output.
KvVector ModelOutput(KvTrafo* model, const KvVector& d, unsigned long type)
{
    KvVector out = model->Transform(d);
    return type != 0 && out.GetType() != type ? KvColorConversion(type, out) : out;
}

} // namespace

KvSmoothing::KvSmoothing(int method)
    : fMethod(method), fSmoothingWidth(0.0), fMaxCorrection(1000000.0)
{
}

KvMatrix KvSmoothing::Smooth(const KvMatrix& measured, const KvMatrix& device,
                             KvProgress* progress) const
{
    switch (fMethod)
    {
    case -1:
    case kKvSmoothingNeighbours:
        return SmoothMethod0(measured, device, progress);
    case kKvSmoothingByInterpolation:
        return SmoothByInterpolation(measured, device, progress);
    case kKvSmoothingByCorrection:
        return SmoothByCorrection(measured, device, progress);
    case kKvSmoothingByModel:
        return SmoothByModel(measured, device, progress);
    default:
        throw KvError(3, "unknown smoothing method", __FILE__, __LINE__);
    }
}

KvVector KvSmoothing::LimitMove(const KvVector& m, const KvVector& v) const
{
    KvVector move = v;
    move -= m;
    double length = move.Length();
    // This also covers a move of length 0, which must not become the divisor below. With a limit
    // of 5, m (50, 0, 0) and v (50, 6, 8), the move of length 10 is halved and the result is (50,
    // 3, 4).
    if (length <= fMaxCorrection) return v;
    move *= fMaxCorrection / length;
    KvVector out = m;
    out += move;
    return out;
}

KvMatrix KvSmoothing::SmoothMethod0(const KvMatrix& measured, const KvMatrix& device,
                                    KvProgress* progress) const
{
    KvMatrix result = measured;
    if (fSmoothingWidth == 0.0) return result;

    unsigned long type = device.GetType();
    KvInterpolationPointSet points(
        new KvSmoothInterpolation(fSmoothingWidth),
        new KvFindBorderPoints(KvColorType::GetMinValues(type, KvColorType::kEncodingFloat),
                               KvColorType::GetMaxValues(type, KvColorType::kEncodingFloat)),
        true);
    // The patch itself is among the points, so its own measurement takes part in its smoothed
    // value, unlike in SmoothByInterpolation.
    points.Init(device, measured);

    if (progress) progress->DoProgress(0.0);
    int n = device.Width();
    KvLoopProgress report(progress, n - 1);
    for (int i = 0; i < n; ++i)
    {
        KvVector v = points.Transform(device.GetColVector(i));
        result.SetColVector(i, LimitMove(measured.GetColVector(i), v));
        report.Reached(i);
    }
    if (progress) progress->DoProgress(1.0);
    return result;
}

KvMatrix KvSmoothing::SmoothByInterpolation(const KvMatrix& measured, const KvMatrix& device,
                                            KvProgress* progress) const
{
    KvMatrix result = measured;
    KvInterpolationPointSet points(new KvGeneralExtrapolation(0.001, 100),
                                   new KvAutoFindPoints(0.1), true);

    if (progress) progress->DoProgress(0.0);
    int n = device.Width();
    KvLoopProgress report(progress, n - 1);
    for (int i = 0; i < n; ++i)
    {
        KvVector d = device.GetColVector(i);
        KvVector m = measured.GetColVector(i);
        // Paper, solids and their overprints have no neighbours on their far side: an
        // interpolation would only pull them inward.
        if (GetColorProperties(d, 1e-8) & kKvPropCorner) continue;

        // Leave the patch out, with every repeat of its device value.
        KvMatrix src = device, dst = measured;
        // Running backwards keeps the column numbers below j the same in src, dst and device while
        // columns are removed. A repeat left in would bring a measurement of the very colour that
        // is to be predicted from the others.
        for (int j = n - 1; j >= 0; --j)
        {
            bool same = true;
            for (int k = 0; k < d.GetDim() && same; ++k)
                same = device.Value(k, j) == d[k];
            if (!same) continue;
            src.RmvColVector(j);
            dst.RmvColVector(j);
        }
        points.Init(src, dst);
        result.SetColVector(i, LimitMove(m, points.Transform(d)));
        report.Reached(i);
    }
    if (progress) progress->DoProgress(1.0);
    return result;
}

KvMatrix KvSmoothing::SmoothByCorrection(const KvMatrix& measured, const KvMatrix& device,
                                         KvProgress* progress) const
{
    // In 'Lab ' the residual lengths below are colour differences, and the limit of 1 in
    // DampCorrection is on that scale.
    KvMatrix M = KvColorType::IsCIESpace(measured.GetType())
                     ? KvCIEConversionMatrix('Lab ', measured)
                     : measured;
    KvMatrix D = ToDeviceCMY(device);
    KvMatrix result = M;
    const unsigned long type = M.GetType();
    const int width = D.Width();

    KvSubProgress sub(progress, 0.0, 1.0);
    sub.SetNextMax(0.2);
    const int n = D.Height();
    // Four channels take the forward model, fewer take the ink model with 11 grid points and more
    // take it with 6. The fit fills the first fifth of the progress.
    KvSmartPtr<KvTrafo> model(NewSmoothingModel(D, M, n == 4 ? 0 : (n < 4 ? 11 : 6), &sub), true);

    // P: the modelled measurements; a: their mean distance from the measured ones. The
    // damping below lets corrections well under that distance fade out.
    KvMatrix P = model->TransformMatrix(D, nullptr);
    if (type != 0 && P.GetType() != type) P = KvColorConversionMatrix(type, P);
    double a = KvCmpMatrixStatistic(M, P).GetAvg();
    // The floor of 1 keeps the divisor s2 from vanishing when the model fits closely: a mean
    // distance of 0.4 gives 1, one of 3 gives 9.
    double s2 = std::max(a, 1.0) * std::max(a, 1.0);

    KvFindNearestPointsWeightBlack finder(8, 0.0, 25.0);
    finder.SetSrcPointSet(D);
    finder.SetDstPointSet(M);
    sub.SetNextMax(1.0);

    KvLoopProgress report(&sub, width - 1, 0.25, 0.75);
    for (int i = 0; i < width; ++i)
    {
        report.Reached(i);
        KvVector m = M.GetColVector(i);
        KvVector d = D.GetColVector(i);
        KvVector r = m;
        r -= P.GetColVector(i);

        finder.FindInterpolationPoints(d);
        KvMatrix F = finder.GetSrcPoints();
        KvMatrix E = finder.GetDstPoints();

        // Keep the neighbours that lie in the patch's own direction from paper white:
        // they share its inks, so their residuals tell about it.
        double dLength = d.Length();
        std::vector<KvVector> kept;
        for (int j = 0; j < F.Width(); ++j)
        {
            KvVector f = F.GetColVector(j);
            double c = 0.0;
            for (int k = 0; k < f.GetDim(); ++k)
                c += f[k] * d[k];
            // c becomes the cosine of the angle between the two device vectors. For d (1, 0, 0), f
            // (1, 1, 0) gives 0.71 and is kept, while (0, 1, 0) gives 0 and is dropped. Paper
            // white has no direction: its products are 0, nothing is divided by its length, and it
            // keeps its measurement for want of neighbours.
            if (c > 0.0) c /= f.Length() * dLength;
            if (c < 0.5) continue;
            // What is kept is the neighbour's model error minus the patch's own. If the patch lies
            // 5 above the model and its neighbours 1 above, the difference is -4, and moving by it
            // would give the patch the error its neighbours share.
            KvVector residual = E.GetColVector(j);
            residual -= ModelOutput(model.Get(), f, type);
            residual -= r;
            kept.push_back(residual);
        }
        // Up to two columns are removed below, so at least three remain for the mean.
        if (kept.size() <= 4) continue;
        KvMatrix C(m.GetDim(), static_cast<int>(kept.size()), type);
        for (size_t j = 0; j < kept.size(); ++j)
            C.SetColVector(static_cast<int>(j), kept[j]);

        // Drop the nearest column (as a rule the patch itself) and its neighbour in the
        // order when that one lies closer to it than the next.
        KvSortMatrixColsByLength sorter(C);
        KvQuickSort(sorter);
        KvVector c0 = C.GetColVector(0), c1 = C.GetColVector(1), c2 = C.GetColVector(2);
        // Column 1 has to go before column 0, whose removal would renumber it.
        if (c1.Distance(c2) > c1.Distance(c0)) C.RmvColVector(1);
        C.RmvColVector(0);

        KvVector move = DampCorrection(CalcTypicalVector(C), r.Length(), s2);
        if (move.LengthSqr() == 0.0) continue;
        m += move;
        result.SetColVector(i, m);
    }
    sub.DoProgress(1.0);
    return result;
}

KvMatrix KvSmoothing::SmoothByModel(const KvMatrix& measured, const KvMatrix& device,
                                    KvProgress* progress) const
{
    // Beyond four channels the ink model is used with 11 grid points, otherwise the forward model.
    // LimitMove is not applied, since the prediction replaces the measurement outright.
    const bool inks = device.Height() > 4;
    KvMatrix D = inks ? device : ToDeviceCMY(device);
    KvSmartPtr<KvTrafo> model(NewSmoothingModel(D, measured, inks ? 11 : 0, progress), true);
    return model->TransformMatrix(D, nullptr);
}

KvVector KvSmoothing::DampCorrection(const KvVector& correction, double residual, double s2)
{
    KvVector o = correction;
    double length = o.Length();
    if (length > 2.0 * residual)
    {
        o *= length > 0.0 ? 2.0 * residual / length : 0.0;
        length = o.Length();
    }
    o *= 1.0 - std::exp(-length * length / s2);
    // The factor below is 0 at length 1, so the move grows from 0 without a jump there.
    double o2 = o.LengthSqr();
    if (o2 > 1.0)
        o *= (o2 - 1.0) / o2;
    else
        o.Fill(0.0);
    return o;
}

// Columns of length 1 and 9 in the same direction get the weights 0.5 and 0.1, so the result has
// length 1.4 / 0.6, about 2.33, where a plain mean gives 5. The 1 in the weight keeps a zero
// column from dividing by 0.
KvVector KvSmoothing::CalcTypicalVector(const KvMatrix& columns)
{
    if (columns.Width() == 0) throw KvError(3, "no columns", __FILE__, __LINE__);
    KvVector sum(columns.Height(), columns.GetType());
    sum.Fill(0.0);
    double weights = 0.0;
    for (int j = 0; j < columns.Width(); ++j)
    {
        KvVector c = columns.GetColVector(j);
        double w = 1.0 / (c.Length() + 1.0);
        c *= w;
        sum += c;
        weights += w;
    }
    sum /= weights;
    return sum;
}
