// The solid of real surface colours: a colour under D50 is real when its chromaticity
// lies inside the spectrum locus of the 2-degree observer and it reflects no more than
// the white in any component (its complement against the white is real as well).
// KvRealColorTrafo tests colours against this and pulls colours that fail towards a
// neutral grey until they pass; printer-profile inversion asks only for such colours.
#pragma once

#include "KvColor/KvCIETrafo.h"

class KvRealColorTrafo : public KvColorTypeTrafo
{
public:
    // Builds the locus polygon (Init).
    KvRealColorTrafo();
    ~KvRealColorTrafo() override;

    // The spectrum locus as a convex polygon of (x, y) corners, turning clockwise
    // around (0.33, 0.33); the last column repeats the first (the purple line).
    void Init();

    // True when the colour (converted to XYZ) has no negative component, its
    // chromaticity lies inside the polygon, and the same holds for its complement
    // D50 - XYZ.
    bool IsRealColor(const KvVector& colour) const;

    // The colour itself when it is real. Otherwise, with lab its CIELAB value and
    // d = (L* - Lc, a*, b*), Lc = L* limited to 15..70, the real colour lab - m d
    // with the smallest m found by ten bisection steps over 0..1, in the colour type
    // of the input. The result is always real: m = 1 is the grey of lightness Lc.
    KvVector ShrinkToRealColor(const KvVector& colour) const;

    // ShrinkToRealColor(in).
    KvVector Transform(const KvVector& in) override;
    bool IsThreadSafe() const override { return IsExactly<KvRealColorTrafo>(); }

    const KvMatrix& GetLocus() const { return fLocus; }

private:
    // True when (x, y) lies inside the polygon or on its border.
    bool InsideLocus(double x, double y) const;

    KvMatrix fLocus; // 2 x corners: x and y chromaticity, closed
};
