// Which colour exceptions a device link can afford: a plain link and a test link with one
// group of exceptions at a time convert the same test colours; an exception is accepted
// when the colours with it, measured through the destination's absolute colorimetric
// model, stay within fixed colour-difference tolerances of the colours without it.
#pragma once

#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"

class KvICCProfile;
class KvMatrix;
class KvTrafo;
class KvVector;

class KvCalcDeviceLinkExceptions
{
public:
    KvCalcDeviceLinkExceptions();
    ~KvCalcDeviceLinkExceptions();

    // Builds the reference link (quality -1, colour difference 21, tolerance 1) and copies
    // it to the test link. A missing profile is error 3.
    void SetupByProfile(const KvICCProfile* source, const KvICCProfile* destination,
                        int rendering, eKvProfileLinkType mode, int multiColourMode);
    // Tests the 15 flags in turn; returns the log.
    KvString CalcExceptions(long& accepted, long& rejected);
    // The caller's word after the search: requested plus found with "AutoOn"; with
    // "AutoOff" the single primaries and secondaries of "PurePrimaries" and
    // "PureSecondaries" added and the flags of mask removed.
    static long AdjustExceptions(long requested, long found, long mask);

    // countA x countB x countC colours base + i/(countA-1) stepA + j/(countB-1) stepB +
    // k/(countC-1) stepC (counts <= 0 count as 1).
    KvMatrix GetTestColors(const KvVector& base, const KvVector& stepA, int countA,
                           const KvVector& stepB, int countB, const KvVector& stepC,
                           int countC) const;
    // (device difference %, DeltaE-76, DeltaE-2000, DeltaL-2000, DeltaH-2000, maximum %):
    // the largest over the columns; the last the largest ratio to its tolerance.
    KvVector CompareConversions(const KvMatrix& deviceA, const KvMatrix& pcsA,
                                const KvMatrix& deviceB, const KvMatrix& pcsB,
                                const KvVector& tolerances) const;
    KvString ConversionLogString(const KvVector& tolerances, const KvVector& result) const;

    const KvDeviceLinkTrafo& GetReferenceLink() const { return fReference; }
    const KvDeviceLinkTrafo& GetTestLink() const { return fTest; }

private:
    KvDeviceLinkTrafo fReference;
    KvDeviceLinkTrafo fTest;
    KvSmartPtr<KvTrafo> fDstMeasurement;
};
