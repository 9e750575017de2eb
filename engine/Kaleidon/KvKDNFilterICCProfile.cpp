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
        // Only an output channel that carries ink at the node is raised: a channel at 0
        // stays 0. The input is not read, as its channels are another space's inks (a grey
        // source's one ink is no cyan) or no inks at all (RGB).
        for (int i = 0; i < result.GetDim(); ++i)
            if (out[i] > 0.0) result[i] = std::max(out[i], floorOf(i));
        break;
    default:
        break;
    }
    return result;
}
