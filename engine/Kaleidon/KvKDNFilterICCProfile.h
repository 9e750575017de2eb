// The calculator's table filter: raises the device outputs of a profile's CLUT to a
// minimum dot (the floor), by the rule of its floor mode. The profile manipulations use
// it for output clipping, and its base class for the clipping curves.
#pragma once

#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvMath/KvVector.h"

class KvKDNFilterICCProfile : public KvFilterICCProfile
{
public:
    enum
    {
        kFloorPlain = 0,   // every channel at least the floor
        kFloorPrinter = 1, // as plain, except at the PCS white node
        kFloorLink = 2,    // only output channels with ink at the node
    };

    // No profile, no transform, floor mode 0, empty floor.
    KvKDNFilterICCProfile();
    ~KvKDNFilterICCProfile() override;

    // The new output of one CLUT node from its input colour and current output. The
    // transform of the base is not used here.
    KvVector LutLutFilter(const KvVector& in, const KvVector& out) const override;

    // Set directly by the owner between calls.
    int mFloorMode = kFloorPlain;
    KvVector mFloor; // minimum output per channel (percent for ink spaces); empty = none
};
