// Colour difference: how far two colours are apart, in one of 34 metrics (CIE 1976,
// 1994, 2000, CMC, DIN99 and DIN99d, component differences, Lcs and gamut-mapping
// metrics, a metamerism index, the ISO 20654 spot-colour distance).
//
// A metric works in two stages: Difference gives a per-channel difference vector
// (colour 1 minus colour 2), DifferenceToDelta reduces it to one number; Delta is both in
// one. Every metric converts its inputs itself (KvColorConversion), so any colour types
// can be compared.
#pragma once

#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

class KvString;

// A colour-difference mode, 0..33 (the constants of KvColorDifference); -1 for none.
typedef int eKvColorDifference;

// The mode tables: long names, short names and the colour type each mode measures in
// (0 for modes 0 and 1, which measure in the input type).
extern const char* const gColorDifferenceNames[34];
extern const char* const gColorDifferenceShortNames[34];
extern const unsigned long gColorDifferenceSpace[34];

class KvColorDifference
{
public:
    enum
    {
        kDeltaAuto = 0,          // "Delta-Auto"
        kDeltaRaw = 1,           // "Delta-Raw"
        kDeltaE76 = 2,           // "DeltaE-76"
        kDeltaLCh = 3,           // "Delta-LCh"
        kDeltaLuv = 4,           // "Delta-Luv"
        kDeltaJCh = 5,           // "Delta-JCh"
        kDeltaJab = 6,           // "Delta-Jab"
        kDeltaE94 = 7,           // "DeltaE-94"
        kDeltaE2000 = 8,         // "DeltaE-2000"
        kDeltaE99 = 9,           // "DeltaE-DIN99"
        kDeltaE99d = 10,         // "DeltaE-DIN99d"
        kDeltaE94Kuehni = 11,    // "DeltaE-94-Kuehni"
        kDeltaXYZ = 12,          // "Delta-XYZ"
        kDeltaab = 13,           // "Delta-ab"
        kDeltaLC = 14,           // "Delta-LC"
        kDeltaLh = 15,           // "Delta-Lh"
        kDeltaL = 16,            // "Delta-L"
        kDeltaC = 17,            // "Delta-C"
        kDeltaH = 18,            // "Delta-H"
        kDeltaLcsh = 19,         // "Delta-Lcsh"
        kDeltaOOGv1 = 20,        // "Delta-OOGv1"
        kDeltaPerceptual = 21,   // "Delta-Perceptual"
        kDeltaColorimetric = 22, // "Delta-Colorimetric"
        kDeltaSaturation = 23,   // "Delta-Saturation"
        kDeltaLcs = 24,          // "Delta-Lcs"
        kDeltaRGB = 25,          // "Delta-RGB"
        kDeltaDensity = 26,      // "Delta-Density"
        kDeltaCMC11 = 27,        // "Delta-CMC 1:1"
        kDeltaCMC21 = 28,        // "Delta-CMC 2:1"
        kDeltaSort = 29,         // "Delta-Sort"
        kDeltaTest = 30,         // "Delta-Test"
        kMetamerism = 31,        // "Metamerism (D65/A)"
        kDeltaLabWeighted = 32,  // "Delta-Lab-Weighted"
        kDeltaISO20654 = 33,     // "Delta-ISO20654"
        kModeCount = 34
    };

    explicit KvColorDifference(eKvColorDifference mode = kDeltaAuto) : fType(mode) {}
    virtual ~KvColorDifference();

    void SetType(eKvColorDifference mode) { fType = mode; }
    eKvColorDifference GetType() const { return fType; }

    // The mode of a name: the long names, then the short names ("Delta" gives 0), then a
    // leading number 1..33, then "Auto", "dE2000", "CIECAM02", "Perceptual"; -1 otherwise
    // and for null. Comparisons are exact and case-sensitive.
    static eKvColorDifference NameToMode(const char* name);
    static eKvColorDifference NameToMode(const KvString& name);

    // The colour type the mode measures in; the given type for modes 0, 1 and unknown
    // modes.
    unsigned long BestColorSpace(unsigned long type) const;

    // The difference vector of the mode; error 3 (ArgErr) for a mode outside 0..33.
    virtual KvVector Difference(const KvVector& c1, const KvVector& c2) const;
    // DifferenceToDelta(Difference(c1, c2)).
    virtual double Delta(const KvVector& c1, const KvVector& c2) const;
    // The Euclidean length; for mode 26 the largest absolute component.
    virtual double DifferenceToDelta(const KvVector& difference) const;
    // Column i: Difference of column i of m1 and of m2, for every column of m1. A matrix
    // without columns raises error 7 (IndexError).
    virtual KvMatrix DifferenceMatrix(const KvMatrix& m1, const KvMatrix& m2) const;
    // One Delta per column of m1, typed 0.
    virtual KvVector DeltaMatrix(const KvMatrix& m1, const KvMatrix& m2) const;

    // Per-mode differences (colour 1 minus colour 2).
    static KvVector DifferenceAuto(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceLab(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceLCh(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceLC(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceLh(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceL(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceC(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceH(const KvVector& c1, const KvVector& c2);
    static KvVector Differenceab(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceDeltaE94(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceDeltaE94Kuehni(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceDeltaE2000(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceDeltaE99(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceDeltaE99d(const KvVector& c1, const KvVector& c2);
    // CMC l:c with colour 1 as the reference.
    static KvVector DifferenceDeltaCMC(const KvVector& c1, const KvVector& c2, double l,
                                       double c);
    static KvVector DifferenceXYZ(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceLuv(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceJCh(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceJab(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceLcs(const KvVector& c1, const KvVector& c2);
    // The mode is not used.
    static KvVector DifferenceLcsh(const KvVector& c1, const KvVector& c2,
                                   eKvColorDifference mode);
    static KvVector DifferenceOOGv1(const KvVector& c1, const KvVector& c2);
    // Mode 23 uses the saturation constants, every other mode the perceptual ones.
    static KvVector DifferenceOOGv2(const KvVector& c1, const KvVector& c2,
                                    eKvColorDifference mode);
    static KvVector DifferenceRGB(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceDensityCMYK(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceDeltaSort(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceMetamerism(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceLabWeighted(const KvVector& c1, const KvVector& c2);
    static KvVector DifferenceISO20654(const KvVector& c1, const KvVector& c2);

protected:
    eKvColorDifference fType;
};

// DIN99 coordinates of a CIELAB colour (type and channel count of the input kept).
KvVector Lab2Lab99(const KvVector& lab);
// DIN99d coordinates of a colour relative to a white (both converted to 'XYZ ' first);
// typed 'Lab '.
KvVector XYZ2Lab99d(const KvVector& colour, const KvVector& white);
