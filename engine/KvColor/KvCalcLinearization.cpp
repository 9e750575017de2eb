/*
 * Samples a transform that keeps its colour type at 256 evenly spaced inputs per channel and
 * stores the outputs, scaled so that the channel's range becomes 0..1, as curves of a new
 * linearization.
 */
#include "KvColor/KvCalcLinearization.h"

#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"

KvColorLinearization* NewCurveTrafoToLinearization(KvTrafo* trafo)
{
    if (trafo == nullptr || trafo->GetSrcDim() < 1) return nullptr;
    unsigned long type = trafo->GetSrcType();
    if (trafo->GetDstType(type) != type)
        throw KvError(3, "NewCurveTrafoToLinearization: the transform changes the colour type",
                      __FILE__, __LINE__);
    KvSmartPtr<KvColorLinearization> lin(new KvColorLinearization(type), true);
    // A type that is not a colour space borrows its range from the norm space of its channel
    // count.
    unsigned long rangeType =
        KvColorType::IsColorSpace(type) ? type : KvColorType::Dim2NormSpace(trafo->GetSrcDim());
    KvVector min = KvColorType::GetMinValues(rangeType, 0);
    KvVector max = KvColorType::GetMaxValues(rangeType, 0);
    const int samples = 256;
    lin->SetDim(min.GetDim());
    for (int c = 0; c < min.GetDim(); ++c)
    {
        double span = max[c] - min[c];
        KvVector curve(samples, 0);
        for (int j = 0; j < samples; ++j)
        {
            KvVector in(min);
            in.Clone();
            in.SetType(type);
            // The other channels stay at their minimum, so influence between channels is not
            // captured. j = 0 gives min[c] and j = 255 gives max[c].
            in[c] = min[c] + span * j / (samples - 1);
            KvVector out = trafo->Transform(in);
            curve[j] = (out[c] - min[c]) / span;
        }
        lin->GetCurve(c).SetInterpolationCurve(curve);
    }
    // This reference outlives lin and passes to the caller.
    lin->NewRef();
    return lin.Get();
}
