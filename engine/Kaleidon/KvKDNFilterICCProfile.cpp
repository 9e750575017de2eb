#include "Kaleidon/KvKDNFilterICCProfile.h"

#include <algorithm>

#include "KvColor/MeasCo/KvMeasurementTools.h"

KvKDNFilterICCProfile::KvKDNFilterICCProfile() = default;

KvKDNFilterICCProfile::~KvKDNFilterICCProfile() = default;

KvVector KvKDNFilterICCProfile::LutLutFilter(const KvVector& in, const KvVector& out) const
{
    KvVector result(out);
    const int floorDim = mFloor.GetDim();
    if (floorDim == 0) return result;
    // Channels beyond the floor's length take its last value.
    auto floorOf = [&](int i) { return mFloor[i < floorDim ? i : floorDim - 1]; };
    switch (mFloorMode)
    {
    case kFloorPrinter:
        // The PCS white node keeps its output: paper stays paper.
        if (GetColorProperties(in, 0.1) & 0x100) return result;
        [[fallthrough]];
    case kFloorPlain:
        for (int i = 0; i < result.GetDim(); ++i)
            result[i] = std::max(out[i], floorOf(i));
        break;
    case kFloorLink:
        // Only a channel that carries ink at the node's input or output is raised, so a
        // channel that is 0 on both sides stays 0.
        for (int i = 0; i < result.GetDim(); ++i)
            if (out[i] > 0.0 || (i < in.GetDim() && in[i] > 0.0))
                result[i] = std::max(out[i], floorOf(i));
        break;
    default:
        break;
    }
    return result;
}
