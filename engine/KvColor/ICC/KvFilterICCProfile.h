// Profile filters: KvFilterICCProfile rewrites the 'mft1'/'mft2' LUT tags of a profile
// in place by passing their input tables, output tables or CLUT nodes through a
// transform. Derived filters replace the per-node rule (LutLutFilter). On top sit four
// ready-made operations: smoothing a LUT tag, limiting its total ink, the black-point
// correction of the B2A tables and reordering the device channels of all LUT tags.
#pragma once

#include "KvColor/ICC/KvICCTag.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"

class KvICCProfile;
class KvProgress;
class KvVector;
class KvChannelOrderTrafo;

class KvFilterICCProfile
{
public:
    KvFilterICCProfile();
    KvFilterICCProfile(const KvFilterICCProfile&) = delete;
    KvFilterICCProfile& operator=(const KvFilterICCProfile&) = delete;
    virtual ~KvFilterICCProfile();

    // The profile whose tags are rewritten; adopt true takes over the caller's reference.
    virtual void SetProfile(KvICCProfile* profile, bool adopt);
    virtual KvICCProfile* GetProfile() const;
    // The transform of the default filter operations (null clears).
    virtual void SetTrafo(KvTrafo* trafo, bool adopt);
    // Rewrites the input tables (input true: new(x) = old(filtered x)) or the output
    // tables (new value = filtered old value) of one LUT tag. A missing tag or one that
    // is not 'mft1'/'mft2' is skipped.
    virtual void FilterLutCurves(icTagSignature sig, bool input) const;
    // Visits every CLUT node of one LUT tag: LutLutFilter(node input, node output) and a
    // non-empty result stored. withCurves sees the node through the tag's tables.
    virtual void FilterLutLut(icTagSignature sig, bool withCurves, KvProgress* progress) const;
    // Each channel on its own through the transform; unchanged without one.
    virtual KvVector LutCurvesFilter(const KvVector& v) const;
    // The transform of out; without a transform an empty vector (the node stays).
    virtual KvVector LutLutFilter(const KvVector& in, const KvVector& out) const;

    KvTrafo* GetTrafo() const { return fTrafo.Get(); }

protected:
    KvSmartPtr<KvICCProfile> fProfile;
    KvSmartPtr<KvTrafo> fTrafo;
};

// Total ink limit of the nodes: the transform of out, else out itself.
class KvLUTTACFilterICCProfile : public KvFilterICCProfile
{
public:
    KvVector LutLutFilter(const KvVector& in, const KvVector& out) const override;
};

// The node's new entry is the transform at the node's input, else out itself.
class KvLUTInputChannelOrderFilterICCProfile : public KvFilterICCProfile
{
public:
    KvVector LutLutFilter(const KvVector& in, const KvVector& out) const override;
};

// Raises dark lightness: L' = L * (1 + a * 10000 / (L^4 + 10000)) with the amount a.
class KvBPCLCorrection : public KvTrafo
{
public:
    KvBPCLCorrection();
    ~KvBPCLCorrection() override;
    KvVector Transform(const KvVector& in) override;

    void SetAmount(double amount) { fAmount = amount; }
    double GetAmount() const { return fAmount; }

private:
    double fAmount = 0.0;
};

// Smooths the CLUT of one LUT tag; nothing for a null profile or a missing tag.
void KvSmoothLUT(KvICCProfile* profile, icTagSignature sig, KvProgress* progress);
// Limits the total ink of every CLUT node of one LUT tag to limit percent.
void KvLimitTACLUT(KvICCProfile* profile, icTagSignature sig, double limit, KvProgress* progress);
// Black-point correction of 'B2A0' (intent 0) or 'B2A2' (intent 2); other intents
// change nothing.
void KvCorrectForBlackPointAdobe(KvICCProfile* profile, int intent);
// Reorders the device channels of the tags A2B0 to B2A2 by a channel-order transform.
// Version 4 tables ('mAB ', 'mBA ') move their device curves, grid and nodes as stored;
// an order that is no permutation of their channels is error 3 naming the table.
void KvApplyChannelOrderToProfile(KvICCProfile* profile, KvChannelOrderTrafo* order);
