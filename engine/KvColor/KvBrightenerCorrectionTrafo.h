// Optical brightener correction: papers with optical brighteners reflect more than
// 100 % in the blue, so colours measured on them look bluer than under the light a
// profile is made for. From the measured paper white the transform derives a
// corrected paper white without (a share of) the brightener effect and moves every
// colour from the measured towards the corrected paper: fully for light colours, not
// at all for dark ones, less for blue ones. Reflectance spectra are corrected as
// spectra once a spectral paper white is set; everything else is adapted in XYZ.
#pragma once

#include "KvColor/KvXYZTrafo.h"

class KvBrightenerCorrectionTrafo : public KvWhiteXYZTrafo
{
public:
    // The identity: D50 to D50 with plain XYZ scaling and a flat correction.
    KvBrightenerCorrectionTrafo();
    ~KvBrightenerCorrectionTrafo() override;

    // Derives the corrected paper white from the measured one; amount 0 corrects
    // nothing, 1 fully, values in between blend. The source white becomes the paper,
    // the destination white the corrected paper. A paper with a zero X, Y or Z is
    // error 22 (DivZero), an amount that is not finite error 3 (ArgErr); on any error
    // the transform stays as it was.
    void SetWhitepoint(const KvVector& paper, double amount);

    // 'refl' for 'refl' once a spectral paper white is set, else 'XYZ '.
    unsigned long GetDstType(unsigned long type) const override;
    KvVector Transform(const KvVector& in) override;

    // Factors by which a reflectance is multiplied ('refl'); empty unless the paper
    // white was a spectrum.
    const KvVector& GetSpectralCorrection() const { return fCorrection; }

protected:
    KvVector fCorrection;
};
