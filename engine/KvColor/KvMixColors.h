// Ink mixing models: predicting the colour of a print from its ink amounts.
#pragma once

class KvVector;

class KvMixInkTrafo
{
public:
    // The Yule-Nielsen tone of an ink: both colours as reflectance spectra ('refl'),
    // mixed as (1 - amount) paper^(1/n) + amount solid^(1/n), negative values limited
    // to 0, raised to the power n (signs kept). amount 0 gives the paper, 1 the solid.
    // An n that is not a positive number is error 3.
    static KvVector YuleNielsen(const KvVector& solid, const KvVector& paper, double amount,
                                double n);

    KvMixInkTrafo() = delete;
};
