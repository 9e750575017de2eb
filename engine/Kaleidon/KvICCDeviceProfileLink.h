// Device-link profiles filled from a link transform or fitted to paired device data.
#pragma once

#include "KvColor/ICC/KvICCProfileLinks.h"

class KvColorException;
class KvMatrix;

class KvICCDeviceProfileLink : public KvICCProfileLink
{
public:
    // The link transform as the A2B0 tag; with linearize and a device source the tone
    // curves of the source channels are moved into the curves. Null does nothing.
    void Fill(KvTrafo* link, int inEntries, int outEntries, int grid, bool linearize,
              KvProgress* progress);
    // A link fitted to paired data (one colour per column), corrected by the exception
    // when one is given. Data explained by per-channel curves alone (same source and
    // destination type, linearize, device source) give a curves-only link.
    void Fill(const KvMatrix& deviceData, const KvMatrix& destData, KvColorException* exception,
              int inEntries, int outEntries, int grid, bool linearize, KvProgress* progress);
};
