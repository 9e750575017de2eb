// Companions of the device link: the correction of an existing link from measurements
// of prints made through it (KvIterateDeviceLink), and the calculations the link build
// runs (KvDeviceLinkTools): the compensation of the TAC-compensating reference, the
// automatic bypass black level and the exception that keeps the tone value increase.
#pragma once

#include "KvColor/KvColorDifference.h"
#include "KvColor/Separation/KvInvColorTrafo.h"

class KvColorException;
class KvCompensateTACSetRefColorTrafo;
class KvMatrix;
class KvProgress;
class KvTrafo;

class KvIterateDeviceLink
{
public:
    KvIterateDeviceLink(eKvColorDifference difference, double tolerance);

    // A new transform (caller owns it) that follows link everywhere and meets the
    // corrections at the patches; it holds its own reference to link. Rows are channels,
    // one column per patch. A null link or model is error 3.
    KvTrafo* CalcTrafo(KvTrafo* link, KvTrafo* destinationModel, const KvMatrix& sourceDevice,
                       const KvMatrix& measured, const KvMatrix& target, KvProgress* progress);
    // The same fitted to the printed device values alone (the old link is not needed).
    KvTrafo* CalcTrafoOld(KvTrafo* destinationModel, const KvMatrix& sourceDevice,
                          const KvMatrix& linkDevice, const KvMatrix& measured,
                          const KvMatrix& target, KvProgress* progress);

private:
    KvIterateDCSData fIterate;
};

class KvDeviceLinkTools
{
public:
    // Compensations 0, 10, ... 90 on the reference; a higher one wins only when it lowers
    // the inversion error of the full CMY by more than 1. A null reference does nothing;
    // a null chain or inverse is error 3.
    static void CalcCompensateTACTrafo(KvTrafo* chain, KvInvColorTrafo* inverse,
                                       KvCompensateTACSetRefColorTrafo* reference);
    // The lowest source black (percent, in steps of 5 down from 95, or 90 for a
    // relative-black rendering) from which black can bypass the chain without a visible
    // change; 100 for null arguments and for link modes 0, 2, 3, 5 and 6.
    static double CalcBypassBlack(KvTrafo* chain, KvTrafo* destinationModel, int mode,
                                  int rendering);
    // A new colour exception (caller owns it) keeping the tone response of the source
    // print for single inks and greys; null when an argument is null.
    static KvColorException* CalcExceptionPreservingTVI(KvTrafo* chain, KvTrafo* sourceModel,
                                                        KvTrafo* destinationModel);
    static KvColorException* CalcExceptionPreservingTVI(const KvMatrix& device1,
                                                        const KvMatrix& measured1,
                                                        const KvMatrix& device2,
                                                        const KvMatrix& measured2);
};
