// CIE colorimetry on three-channel colour vectors: the cone-response matrices of
// chromatic adaptation, the CIECAM02 appearance model (JCh), the engine's Lcs space,
// and KvCIEBaseConversion, the static formulas (L* from Y, Yxy, Y u'v', CIELAB,
// CIELUV, polar forms, a density estimate) from which the CIE transform builds its
// conversion steps. XYZ is on the scale where the white's Y is 100.
#pragma once

#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

class KvHueCorrectionTrafo;

// --- Cone-response matrices ------------------------------------------------------
// Each answers a new 3 x 3 matrix (type 0) that takes a column (X, Y, Z) to three
// cone-like responses.

// von Kries (Hunt-Pointer-Estevez normalised to D65).
KvMatrix XYZ2vonKries();
// Bradford.
KvMatrix XYZ2Bradford();
// Hunt-Pointer-Estevez normalised to the equal-energy white.
KvMatrix XYZ2LMS();
// CAT02 of CIECAM02.
KvMatrix XYZ2CAT02();
// Takes CAT02 responses to Hunt-Pointer-Estevez responses (HPE x inverse CAT02); not an
// adaptation matrix by itself.
KvMatrix CAT02ToHPE();

// The XYZ-to-XYZ von Kries adaptation from the white `from` to the white `to` in the
// response space of `cone`: cone^-1 x diag(cone to / cone from) x cone. With the unit
// matrix as cone this is plain XYZ scaling.
KvMatrix KvChromaticAdaptationMatrix(const KvMatrix& cone, const KvVector& from,
                                     const KvVector& to);

// --- CIECAM02 ------------------------------------------------------------------------
// The CIECAM02 appearance model in its J, C, h form, relative to one adopted white and
// one set of viewing conditions. Responses at or below zero continue the compression
// curve as a straight line, so black and very dark colours stay finite.
class KvCIECAM02
{
public:
    // white: XYZ of the adopted white; La adapting luminance (cd/m2); Yb background
    // luminance factor; F degree-of-adaptation factor; c impact of surround; Nc
    // chromatic induction factor.
    KvCIECAM02(const KvVector& white, double La, double Yb, double F, double c, double Nc);

    // Derived values (n, z, FL, Nbb, Ncb, D) and Aw from the stored parameters.
    void Init();

    // (J, C, h), type 'JCh '.
    KvVector XYZ2JCh(const KvVector& xyz) const;
    // XYZ, type 'XYZ '.
    KvVector JCh2XYZ(const KvVector& jch) const;

    double GetAw() const { return fAw; }
    double GetFL() const { return fFL; }
    double GetD() const { return fD; }
    double GetNbb() const { return fNbb; }

protected:
    void compute_aw();
    // Post-adaptation responses from the achromatic response and the opponent pair.
    KvVector Aab_to_rgb(double A, double a, double b) const;
    double inverse_nonlinear_adaptation(double y) const;
    // The post-adaptation compression of one response.
    double nonlinear_adaptation(double x) const;
    // Steps 1 to 4 of the forward model: compressed responses Ra, Ga, Ba.
    KvVector compressed_responses(const KvVector& xyz) const;

    KvMatrix fCAT02;
    KvMatrix fCAT02Inv;
    KvMatrix fHPE; // CAT02 to Hunt-Pointer-Estevez
    KvMatrix fHPEInv;
    KvVector fWhite;
    double fAw;
    double fLa;
    double fYb;
    double fN;
    double fZ;
    double fF;
    double fC;
    double fNbb;
    double fNc;
    double fNcb;
    double fFL;
    double fD;
};

// --- Lcs -------------------------------------------------------------------------------
// The engine's Lcs space: CAT02 cone responses under full adaptation to the white,
// compressed with the CIE lightness function, projected on a lightness axis L and two
// opponent axes c and s, with a soft chroma limit (radius below 200), a damping of s
// for positive c and four local hue corrections. Lcs2XYZ is the exact inverse of
// XYZ2Lcs.
class KvLcsConversion
{
public:
    explicit KvLcsConversion(const KvVector& white);
    KvLcsConversion(const KvLcsConversion&) = delete;
    KvLcsConversion& operator=(const KvLcsConversion&) = delete;
    ~KvLcsConversion();

    // Nothing when white equals the stored white; else stores it and recomputes the
    // white's CAT02 responses and lightness.
    void InitWhite(const KvVector& white);

    // CIE lightness function divided by 100, and its inverse.
    double Norm(double x) const;
    double NormInv(double y) const;

    // (L, c, s), type 'Lcs '.
    KvVector XYZ2Lcs(const KvVector& xyz) const;
    // XYZ, type 'XYZ '. A chroma that the soft limit cannot reach (radius 199 or more
    // once the hue corrections and the damping of s are undone) is taken as 199 with
    // its hue, the image of the raw radius 10000, so every Lcs colour gives a finite XYZ.
    KvVector Lcs2XYZ(const KvVector& lcs) const;

    const KvVector& GetWhite() const { return fWhite; }

private:
    KvVector fWhite;
    KvVector fWhiteCAT02;
    KvVector fWhiteLcs;
    KvMatrix fCAT02;
    KvMatrix fCAT02Inv;
    KvMatrix fHPE;
    KvMatrix fHPEInv;
    KvMatrix fLcs;
    KvMatrix fLcsInv;
    double fCScale;
    double fSScale;
    double fChromaKnee;
    double fChromaKneeSqr;
    double fSDamping;
    KvArray<KvSmartPtr<KvHueCorrectionTrafo>> fHueCorrections;
};

// --- Base formulas -------------------------------------------------------------------
// Static colorimetric formulas. Each answers a new vector typed as named and leaves its
// arguments alone; a white argument is an XYZ vector. Vectors of fewer than three
// channels raise error 7 (IndexError) from KvVector.
class KvCIEBaseConversion
{
public:
    // L* = 116 f(Y / 100) - 16 and its inverse.
    static double Y2L(double Y);
    static double L2Y(double L);

    // 'XYZN': channel by channel divided by the white; and back to 'XYZ '.
    static KvVector XYZ2XYZNorm(const KvVector& xyz, const KvVector& white);
    static KvVector XYZNorm2XYZ(const KvVector& n, const KvVector& white);
    // A copy of xyz (type and channel count kept) with channel i scaled by
    // to[i] / from[i], i = 0..2.
    static KvVector XYZ2XYZ(const KvVector& xyz, const KvVector& from, const KvVector& to);

    // 'Yxy ' (Y, x, y) and back.
    static KvVector XYZ2Yxy(const KvVector& xyz);
    static KvVector Yxy2XYZ(const KvVector& Yxy);
    // 'Yuv ' (Y, u', v') and back.
    static KvVector XYZ2Yuv(const KvVector& xyz);
    static KvVector Yuv2XYZ(const KvVector& Yuv);

    // CIELAB and CIELUV relative to the white.
    static KvVector XYZ2Lab(const KvVector& xyz, const KvVector& white);
    static KvVector Lab2XYZ(const KvVector& lab, const KvVector& white);
    static KvVector XYZ2Luv(const KvVector& xyz, const KvVector& white);
    static KvVector Luv2XYZ(const KvVector& luv, const KvVector& white);

    // 'DENS' (C, M, Y, K) estimated from the ratios to the white, each in 0..4. A zero
    // white channel raises error 22 (DivZero).
    static KvVector XYZ2DensityCMYK(const KvVector& xyz, const KvVector& white);

    // Polar forms: channel 0 kept, C = hypot(c1, c2), h = atan2(c2, c1) in 0..360
    // degrees. The first three keep further channels of the input.
    static KvVector Lab2LCh(const KvVector& lab);
    static KvVector Jab2JCh(const KvVector& jab);
    static KvVector Lcs2LcsH(const KvVector& lcs);
    static KvVector Luv2LChuv(const KvVector& luv);
    // Cartesian forms, three channels.
    static KvVector LCh2Lab(const KvVector& lch);
    static KvVector JCh2Jab(const KvVector& jch);
    static KvVector LcsH2Lcs(const KvVector& lcsh);
    static KvVector LChuv2Luv(const KvVector& lchuv);

    // CIECAM02 through a model built per call. conditions: La, Yb, F, c, Nc; missing
    // trailing values default to 4, 20, 1, 0.69, 1.
    static KvVector XYZToCIECAM02(const KvVector& xyz, const KvVector& white,
                                  const KvVector& conditions);
    static KvVector CIECAM02ToXYZ(const KvVector& jch, const KvVector& white,
                                  const KvVector& conditions);
};
