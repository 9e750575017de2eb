// A printer-profile calculator whose device model mixes the inks of the data over a
// base profile: the base (set from a profile file) predicts the colours of its own
// channels, every further channel is an ink printed over them. Its printer road is the
// ordinary one (QuillProfiler::CalcPrtrProfile) with the table step replaced: the
// tables come from the mixed-ink model, with the plain black generation and no
// gamut-mapping settings, channel order, measurement tag or 'chad'.
#pragma once

#include "Kaleidon/QuillProfiler.h"

class KvFileSpec;
class KvICCProfilePrtr;
class KvProgress;
class KvTrafo;

class QuillMixProfiler : public QuillProfiler
{
public:
    QuillMixProfiler();
    ~QuillMixProfiler() override;

    // The tables of the mixed-ink model over the base: "MixInkMode", "MixInkCurveType",
    // "MixInkCurveCorrection" and "MixInkOpacity" are read with their defaults stored,
    // so they reach the 'Info' tag. Without a base every solid must be in the data
    // (error 9 otherwise).
    void CalcPrtrTrafoTags(KvICCProfilePrtr& builder, KvProgress* progress) override;
    // Reads the profile file whole and keeps its absolute colorimetric device-to-PCS
    // transform as the base; each call replaces the base. A read error reaches the
    // caller and keeps the earlier base.
    virtual void SetBaseProfile(KvFileSpec& fileSpec);
    // The mixed inks are taken from the chart's patches: a model set alone gives none.
    bool TakesInksFromChart() const override { return true; }
    const KvTrafo* ChartInkBase() const override { return mBaseTrafo; }

    // The base transform (null before SetBaseProfile); the calculator keeps its reference.
    KvTrafo* GetBaseTrafo() const { return mBaseTrafo; }

private:
    KvTrafo* mBaseTrafo = nullptr; // one reference, owned
};
