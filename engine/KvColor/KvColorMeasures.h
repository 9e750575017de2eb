// Single measures computed from measured colours: the dot gain of a printed tint (by
// Murray-Davies from densities, or by a CIE-based formula from colorimetry), the best
// Yule-Nielsen mixing amount for a target colour, the DICOM grayscale standard display
// function, and the paper white and darkest black of a set of measurements. Vectors
// may be of any colour type; each function converts what it needs.
#pragma once

class KvVector;
class KvMatrix;
class KvColorDifference;

// The dot gain of a tint as a fraction (apparent minus nominal tone value, both 0..1):
// Murray-Davies when paper, solid and tint all have a density-like type, else the CIE
// formula. channel: the ink's channel for CMY and CMYK data, -1 otherwise.
double KvDotGain(const KvVector& paper, const KvVector& solid, const KvVector& tint, double nominal,
                 int channel);
// Murray-Davies on the three as 'DENS'. A channel outside 0..3 is chosen: visual (3)
// for a solid of chroma below 15, else the channel of the largest paper-solid step.
double KvMurrayDavisDotGain(const KvVector& paper, const KvVector& solid, const KvVector& tint,
                            double nominal, int channel);
// The apparent tone value from a weighted sum of X, Y, Z of paper, solid and tint.
double KvCIEDotGain(const KvVector& paper, const KvVector& solid, const KvVector& tint,
                    double nominal, int channel);

// The Yule-Nielsen (n = 2) mixing amount f in 0.5..1.5 (steps of 0.01) of colour over
// base that comes closest to target by difference; best receives that mixture (the
// colour itself for f = 1).
double KvBestMatch(const KvVector& target, const KvVector& colour, const KvVector& base,
                   KvVector& best, const KvColorDifference& difference);

// Luminance in cd/m2 of a JND index by the DICOM grayscale standard display function
// (0 below index 1).
double KvDICOMJNDToCdm2Exact(double jnd);
// The same interpolated in a table of the indices 1..1024 (built once per process).
double KvDICOMJNDToCdm2(double jnd);
// The JND index of a luminance, from the same table (1..1024).
double KvCdm2ToDICOMJND(double luminance);

// white: the column of largest X + Y + Z; black: the column of smallest L* + 0.5 C*
// relative to that white; both as given (unconverted). The first wins ties.
void FindBlackWhite(const KvMatrix& colours, KvVector& black, KvVector& white);
