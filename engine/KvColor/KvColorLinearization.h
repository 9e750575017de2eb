// KvColorLinearization: per-channel curves over the norm space of one colour type.
#pragma once

#include "KvMath/KvLinearization.h"

class KvColorLinearization : public KvVectorLinearization
{
public:
    // One identity curve per channel of the type.
    explicit KvColorLinearization(unsigned long type);
    ~KvColorLinearization() override;

    KV_DECLARE_CAST(KvColorLinearization, KvVectorLinearization)

    unsigned long GetColorType() const { return fType; }
    unsigned long GetSrcType() const override { return fType; }

    // The colour normalised by its type's channel ranges, sent through the curves
    // (their inverses) and converted back to its type; values of a norm type stay
    // normalised.
    KvVector Linearize(const KvVector& v) override;
    KvVector DeLinearize(const KvVector& v) override;

private:
    unsigned long fType;
};
