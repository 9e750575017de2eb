#include "Kaleidon/Model/KvColorInterpolation.h"

#include <cmath>
#include <new>

#include "Kaleidon/Model/KvColorLutTrafo.h"
#include "Kaleidon/Model/KvDeviceFuncTrafo.h"
#include "Kaleidon/Model/KvInkModels.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/Separation/KvMixColors.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvInterpolationPointSet.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvMinSqrTrafo.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
// The grids of the LUT models have 2^n nodes at least; beyond the channels of the link
// engine's grid tables they would not fit in memory.
constexpr int kMaxGridChannels = 15;
// Explicit grid sizes are bounded by the largest entry of the grid tables per channel
// and by a node count above every table grid (at most 9^6 = 3^12 = 531441) and above
// 33^4 and 17^5, yet far below 65^4 (17.9 million nodes of fitted doubles).
constexpr int kMaxGridPoints = 65;
constexpr double kMaxGridNodes = 2097152.0; // 2^21
// Data tables of at most this many nodes a channel get kSettlePasses more passes.
constexpr int kSettleGridPoints = 3;
constexpr int kSettlePasses = 2;

// True when every value of the matrix is a finite number.
bool AllFinite(const KvMatrix& m)
{
    for (int c = 0; c < m.Width(); ++c)
        for (int r = 0; r < m.Height(); ++r)
            if (!std::isfinite(m.Value(r, c))) return false;
    return true;
}

void RequireFiniteData(const KvMatrix& device, const KvMatrix& measured)
{
    if (!AllFinite(device) || !AllFinite(measured))
        throw KvError(3, "device or measured data hold a value that is not a finite number",
                      __FILE__, __LINE__);
}

// The grid points per channel of the LUT that method m builds for n channels (0 for the
// methods without one; kGridKeep when the table keeps its start grid).
int LutGridPoints(int m, long flags, int n, unsigned long Dtype, int G)
{
    const bool reduced = (flags & kInterpReduced) != 0;
    if (m == kInterpMinSqrLut)
    {
        if (G != 0) return KvLink::GetGridSize(n, G);
        return n < 4 ? 11 : (n == 4 ? 5 : (n <= 7 ? 3 : 2));
    }
    if (m == kInterpDataLut)
    {
        int t = G;
        if (t == 0)
        {
            if (KvColorType::IsCIESpace(Dtype))
                t = reduced ? kGridLarge : kGridVeryLarge;
            else
                t = reduced ? kGridDefault : kGridLarge;
        }
        return KvLink::GetGridSize(n, t);
    }
    return 0;
}

// Refuses, before anything is fitted, a model whose grids could not be held: too many
// channels for a grid, or an explicit grid size beyond the bounds above.
void CheckGrid(int m, int n, int g)
{
    const bool gridded = m == kInterpCornerCube || m == kInterpMinSqrLut || m == kInterpDataLut ||
                         m == kInterpFastInk;
    if (gridded && n > kMaxGridChannels)
        throw KvError(3, "device data with too many channels for a grid model", __FILE__, __LINE__);
    if (g > kMaxGridPoints || std::pow(static_cast<double>(g), n) > kMaxGridNodes)
        throw KvError(3, "grid size beyond the largest model grid", __FILE__, __LINE__);
}

KvTrafo* Owned(KvTrafo* t)
{
    t->NewRef();
    return t;
}

// A scattered-point interpolation of the samples (src -> dst).
KvSmartPtr<KvInterpolationPointSet> NewPointSet(const KvMatrix& src, const KvMatrix& dst,
                                                double errLimit)
{
    KvSmartPtr<KvInterpolationPointSet> set(
        new KvInterpolationPointSet(new KvGeneralInterpolation(errLimit, 100),
                                    new KvAutoFindPoints(0.1), true),
        true);
    set->Init(src, dst);
    return set;
}

double LargestResidual(KvTrafo* model, const KvMatrix& device, const KvMatrix& measured)
{
    KvMatrix r = measured - model->TransformMatrix(device, nullptr);
    return std::fabs(r.AbsMax());
}

// Appends the model of method m, fitted to the prepared device values F and the measured
// values M, to L (g: the LUT grid points of methods 3 and 5, from LutGridPoints; G: the
// caller's grid type, read by method 7).
void AddModel(KvTrafoList& L, int m, long flags, const KvMatrix& F, const KvMatrix& M, int g, int G,
              double e, KvProgress* progress)
{
    const int n = F.Height();
    const bool reduced = (flags & kInterpReduced) != 0;
    KvSmartPtr<KvTrafo> model;
    switch (m)
    {
    case kInterpPointSet:
        model = NewPointSet(F, M, e);
        break;
    case kInterpCornerCube:
    {
        KvSmartPtr<KvInterpolationPointSet> set = NewPointSet(F, M, e);
        const KvMatrix corners = set->TransformMatrix(KvGetColorGrid(F.GetType(), 2), nullptr);
        L.AddBack(new KvDefaultColorTrafo(F.GetType(), KvColorType::Dim2NormSpace(n)), true);
        L.AddBack(
            new KvHyperSquareDataTrafo(KvHyperSquareWeights::kTriangleLinearForBlack, corners),
            true);
        return;
    }
    case kInterpMinSqrLut:
    {
        KvSmartPtr<KvColorMinSqrTrafo> fit(new KvColorMinSqrTrafo(), true);
        if (reduced) fit->SetMaxOrder(2);
        fit->CalcTrafo(F, M, KvMatrix(), progress);
        KvSmartPtr<KvColorLutTrafo> lut(NewDataToLUTTrafo(F, M, 0, g, 0x10001, nullptr), true);
        model.Set(new KvCombinedInterpolation(lut.Get(), fit.Get(), false), true);
        break;
    }
    case kInterpPolynomial:
    {
        if (KvColorType::IsDeviceSpace(F.GetType()) && KvColorType::IsDeviceSpace(M.GetType()))
        {
            KvSmartPtr<KvDeviceFuncTrafo> fit(new KvDeviceFuncTrafo(reduced ? 3 : 4), true);
            fit->CalcTrafo(F, M, KvMatrix(), progress);
            model = fit;
            break;
        }
        KvSmartPtr<KvColorMinSqrTrafo> fit(new KvColorMinSqrTrafo(), true);
        if (reduced) fit->SetMaxOrder(3);
        fit->CalcTrafo(F, M, KvMatrix(), progress);
        model = fit;
        break;
    }
    case kInterpDataLut:
    {
        KvSmartPtr<KvColorLutTrafo> lut(NewDataToLUTTrafo(F, M, 0, g, 0x10001, progress), true);
        // A table of three nodes a channel is reached in one growth step, and its nodes
        // have not settled after that step's three passes. Two passes over every sample at
        // once finish the fit (the corner and border passes of the growth would bend the
        // middle nodes into kinks); a pass that gains nothing is undone.
        if (g <= kSettleGridPoints)
            lut->Optimize(F, M, kSettlePasses, 1.0, 0x10001 | KvColorLutTrafo::kLutOptAllAtOnce,
                          nullptr);
        model = lut;
        break;
    }
    case kInterpSimpleInk:
    {
        KvSmartPtr<KvSimpleInkTrafo> ink(new KvSimpleInkTrafo(), true);
        ink->SetUpByData(F, M);
        model = ink;
        break;
    }
    case kInterpFastInk:
    {
        KvSmartPtr<KvFastInkTrafo> ink(new KvFastInkTrafo(), true);
        if (reduced)
            ink->InitGridSizes(n, kGridSmall, kGridSmall, kGridSmall, 2);
        else if (G < 1 && G != kGridKeep)
            ink->InitGridSizes(n, G, G, G, G);
        ink->Init(F, M, progress);
        model = ink;
        break;
    }
    case kInterpSubtractiveInk:
    {
        // The ink model reads its device values as ink amounts: RGB data are fitted as
        // CMY, with the conversion in front of the model.
        KvMatrix inks = F;
        if (F.GetType() == kRGB)
        {
            L.AddBack(new KvDefaultColorTrafo(kRGB, kCMY), true);
            inks = KvColorConversionMatrix(kCMY, F);
        }
        KvSmartPtr<KvSubstractiveInkTrafo> ink(new KvSubstractiveInkTrafo(), true);
        ink->InitWithColors(inks, M);
        L.AddBack(ink.Get(), false);
        L.AddBack(new KvDefaultColorTrafo(0, M.GetType()), true);
        return;
    }
    default:
        throw KvError(2, "unknown interpolation method", __FILE__, __LINE__);
    }
    L.AddBack(model.Get(), false);
}
} // namespace

void AddColorVertices(KvMatrix& device, KvMatrix& measured, long mode)
{
    RequireFiniteData(device, measured);
    if (HasAllColorVertices(device)) return;
    const unsigned long deviceType = device.GetType();
    if (KvColorType::IsDeviceSpace(deviceType) && KvColorType::IsDeviceSpace(measured.GetType()))
    {
        KvSmartPtr<KvTrafo> model(new KvDefaultColorTrafo(deviceType, measured.GetType()), true);
        AddColorVertices(model.Get(), device, measured, mode);
        return;
    }
    // Corner colours are estimated with a subtractive ink model fitted to the data; RGB
    // data are handled as CMY inks. The work is done on copies, so that a failed fit
    // leaves the caller's data as they were.
    KvMatrix inks = deviceType == kRGB ? KvColorConversionMatrix(kCMY, device) : device;
    KvMatrix completed = measured;
    KvSmartPtr<KvSubstractiveInkTrafo> model(new KvSubstractiveInkTrafo(), true);
    model->InitWithColors(inks, completed);
    AddColorVertices(model.Get(), inks, completed, mode);
    device = inks.GetType() != deviceType ? KvColorConversionMatrix(deviceType, inks) : inks;
    measured = completed;
}

namespace
{
KvTrafo* BuildInterpolationTrafo(const KvMatrix& device, const KvMatrix& measured, long method,
                                 int gridType, KvProgress* progress)
{
    const int n = device.Height();
    const double e = n <= 4 ? 0.01 : 0.1;
    if (device.Width() != measured.Width())
        throw KvError(23, "device and measured data of different patch counts", __FILE__, __LINE__);
    if (device.Width() == 0) throw KvError(3, "no patches to fit a model to", __FILE__, __LINE__);
    RequireFiniteData(device, measured);
    KvMatrix D = device;
    KvMatrix M = measured;
    const unsigned long Dtype = D.GetType();
    const unsigned long entryType = M.GetType();
    KvSmartPtr<KvTrafoList> L(new KvTrafoList(), true);
    KvSmartPtr<KvColorLinearization> C;
    int m = static_cast<int>(method & kInterpMethodMask);
    long flags = method;

    if (m == kInterpAuto)
    {
        m = kInterpDataLut;
        if (KvColorType::IsDeviceSpace(Dtype)) m = n <= 4 ? kInterpDataLut : kInterpFastInk;
    }
    // The model sees the device values as they are, or as Lab when they are spectra.
    const int modelChannels =
        KvColorType::IsSpectralSpace(Dtype) && !(flags & kInterpKeepSpectral) ? 3 : n;
    const int g = LutGridPoints(m, flags, modelChannels, Dtype, gridType);
    CheckGrid(m, modelChannels, g);

    if ((method & kInterpMethodMask) == kInterpAuto)
    {
        if (KvColorType::IsDeviceSpace(Dtype))
        {
            if (KvColorType::IsCIESpace(entryType)) flags |= kInterpChannelCurves;
            if (Dtype == entryType)
            {
                // Data that per-channel curves explain need no other model.
                C.Set(new KvColorLinearization(Dtype), true);
                KvCalcLinearizationCurves(D, M).CalcCurves(C.Get());
                if (LargestResidual(C.Get(), D, M) < 0.005 * KvColorType::GetRange(Dtype))
                    return Owned(C.Get());
            }
        }
    }
    if (m == kInterpPointSet) flags &= ~static_cast<long>(kInterpResidualCorrection);

    const bool deviceToCIE =
        KvColorType::IsDeviceSpace(Dtype) && KvColorType::IsCIESpace(entryType);
    if (deviceToCIE) AddColorVertices(D, M);
    if (!(flags & kInterpKeepSpectral))
    {
        if (KvColorType::IsSpectralSpace(D.GetType())) D = KvColorConversionMatrix(kLab, D);
        if (KvColorType::IsSpectralSpace(M.GetType())) M = KvColorConversionMatrix(kLab, M);
    }

    if ((flags & kInterpChannelCurves) && deviceToCIE)
    {
        KvSmartPtr<KvColorLinearization> K(new KvColorLinearization(Dtype), true);
        KvCalcColorLinearization calc(D, M);
        if (Dtype == kRGB)
            calc.CalcCompositeCurves(K.Get());
        else
            calc.CalcCurves(K.Get());
        if (!K->isUnit(-1))
        {
            KvCalcColorLinearization::LimitSlope(K.Get(), 0.2, 10);
            KvCalcColorLinearization::Smooth(K.Get(), 0.25);
            K->Invert();
            L->AddBack(K.Get(), false);
        }
    }

    const KvMatrix F = L->Size() > 0 ? L->TransformMatrix(D, nullptr) : D;
    AddModel(*L, m, flags, F, M, g, gridType, e, progress);

    if (flags & kInterpResidualCorrection)
    {
        const unsigned long t = L->GetDstType(Dtype);
        KvSmartPtr<KvCombinedInterpolationPointSet> set(
            new KvCombinedInterpolationPointSet(new KvGeneralInterpolation(e, 100),
                                                new KvAutoFindPoints(0.1), Owned(L.Get()), true),
            true);
        set->Init(D, KvColorConversionMatrix(t, M));
        L.Set(new KvTrafoList(), true);
        L->AddBack(set.Get(), false);
    }

    if (L->GetDstType(0) != entryType)
        L->AddBack(
            new KvDefaultColorTrafo(0, KvColorType::IsSpectralSpace(entryType) ? kLab : entryType),
            true);

    if (C)
    {
        // The full model has to beat the per-channel curves on the data (a tie goes to
        // the curves).
        if (!(LargestResidual(L.Get(), D, M) < LargestResidual(C.Get(), D, M)))
            return Owned(C.Get());
    }
    return Owned(L.Get());
}
} // namespace

KvTrafo* NewColorInterpolationTrafo(const KvMatrix& device, const KvMatrix& measured, long method,
                                    int gridType, KvProgress* progress)
{
    // The grids are bounded before the fit; memory that still runs out is reported as
    // the engine's error, never as a standard exception.
    try
    {
        return BuildInterpolationTrafo(device, measured, method, gridType, progress);
    }
    catch (const std::bad_alloc&)
    {
        throw KvError(4, "no memory for the device model", __FILE__, __LINE__);
    }
}

KvTrafo* NewOptimizedColorTrafo(KvTrafo* model, const KvMatrix& device, const KvMatrix& measured)
{
    if (model == nullptr)
        return NewColorInterpolationTrafo(device, measured, kInterpAuto, 0, nullptr);
    if (device.Width() == 0 && measured.Width() == 0) return Owned(model);
    const unsigned long Dtype = device.GetType();
    if (Dtype != model->GetSrcType())
        throw KvError(10, "device data of another type than the model's source", __FILE__,
                      __LINE__);
    if (device.Width() != measured.Width())
        throw KvError(23, "device and measured data of different patch counts", __FILE__, __LINE__);
    RequireFiniteData(device, measured);

    KvMatrix D = device;
    KvMatrix M = KvCIEConversionMatrix(model->GetDstType(Dtype), measured);
    KvSmartPtr<KvTrafoList> L(new KvTrafoList(), true);
    L->AddBack(model, false);

    // A paper patch: the model's paper is moved onto the measured one.
    const KvVector w = GetWhite(Dtype);
    double d = 0.0;
    const int j = FindNextColVector(D, w, &d);
    if (j >= 0 && d < 0.1)
    {
        const KvVector b = GetBlack(Dtype, 1);
        const KvVector modelBlack = L->Transform(b);
        KvSmartPtr<KvPaperXYZTrafo> paper(new KvPaperXYZTrafo(0), true);
        paper->Init(modelBlack, L->Transform(w), modelBlack, M.GetColVector(j));
        L->AddBack(paper.Get(), false);
        L->AddBack(new KvCIETrafo(0, M.GetType()), true);
    }

    AddColorVertices(L.Get(), D, M, 0);

    const int n = D.Height();
    if (KvColorType::IsInkSpace(Dtype))
    {
        int single = 0, withExtremes = 0, inner = 0;
        KvCountChartColors(D, single, withExtremes, inner);
        if (single >= 2 * n)
        {
            // Tone curves: the model's response (A) followed by the inverse of the print's.
            KvSmartPtr<KvColorLinearization> A(new KvColorLinearization(Dtype), true);
            KvSmartPtr<KvColorLinearization> B(new KvColorLinearization(Dtype), true);
            KvCalcColorLinearization(D, L->TransformMatrix(D, nullptr)).CalcCurves(A.Get());
            KvCalcColorLinearization(D, M).CalcCurves(B.Get());
            KvCalcColorLinearization::LimitSlope(A.Get(), 0.1, 10);
            KvCalcColorLinearization::LimitSlope(B.Get(), 0.1, 10);
            B->Invert();
            L->AddFront(B.Get(), false);
            L->AddFront(A.Get(), false);
        }
    }

    KvSmartPtr<KvCombinedInterpolationPointSet> set(
        new KvCombinedInterpolationPointSet(new KvGeneralInterpolation(0.1, 100),
                                            new KvAutoFindPoints(0.1), Owned(L.Get()), true),
        true);
    set->Init(D, M);
    return Owned(set.Get());
}
