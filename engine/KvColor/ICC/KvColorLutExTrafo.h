// KvColorLutExTrafo: the fitted PCS-to-device table of a printer profile's inversion. Every
// node the fit stores passes an ink limiter first (total ink and black of the device),
// while the fit's excursions beyond the ink range (below 0, above 100) that the limiter
// would clip stay, for the table's output stage to cut after the interpolation.
#pragma once

#include "Kaleidon/Model/KvColorLutTrafo.h"
#include "KvData/KvSmartPtr.h"

class KvInkLimitTrafo;

class KvColorLutExTrafo : public KvColorLutTrafo
{
public:
    // A table over srcType; with a device black of an ink type the nodes are limited to
    // totalInk and that black.
    KvColorLutExTrafo(unsigned long srcType, double totalInk, const KvVector& deviceBlack);
    ~KvColorLutExTrafo() override;

    // Stores the node's output after the ink limit (four or more channels only); a
    // channel below 0 that the limiter leaves at most 0.1, or above 100 that it leaves
    // at least 99.9, keeps the fitted value.
    void SetLutDstVector(long node, const KvVector& v) override;

    KvInkLimitTrafo* GetInkLimiter() const { return fLimiter.Get(); }
    bool IsThreadSafe() const override { return IsExactly<KvColorLutExTrafo>() && ReadsOnly(); }

protected:
    // Nodes pass the limiter as they are stored: in parallel when it may run so.
    bool SamplesInParallel() const override;
    // The ink limit acts as nodes are stored; Transform is the plain table's: a table
    // sampled from this one (a grid step, a copy that undoes a pass) reads its nodes.
    bool AnswersAsStoredNodes() const override { return IsExactly<KvColorLutExTrafo>(); }

private:
    KvSmartPtr<KvInkLimitTrafo> fLimiter;
};
