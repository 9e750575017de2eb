#include "KvColor/MeasCo/KvPrimaries.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"

namespace
{
double Chroma(const KvMatrix& lab, int col)
{
    return std::hypot(lab(1, col), lab(2, col));
}
} // namespace

void GetPrimaries(const KvMatrix& lab, int& cyan, int& magenta, int& yellow, int& black)
{
    cyan = magenta = yellow = black = -1;
    if (lab.Width() == 0 || lab.Height() < 3) return;
    const unsigned long kLab = KvSig("Lab ");
    static const double aims[3][3] = {{60, -80, -80}, {60, 80, 20}, {80, -30, 80}};
    int* found[3] = {&cyan, &magenta, &yellow};
    double chromaSum = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const int col =
            FindNextColVector(lab, KvVector(3, kLab, aims[i][0], aims[i][1], aims[i][2]));
        const double chroma = Chroma(lab, col);
        chromaSum += chroma;
        *found[i] = chroma > 15.0 ? col : -1;
    }
    const int dark = FindNextColVector(lab, KvVector(3, kLab, 10.0, 0.0, 0.0));
    const double darkChroma = Chroma(lab, dark);
    const bool colourful = darkChroma >= 15.0 && darkChroma >= 0.2 * chromaSum;
    black = colourful && lab(0, dark) >= 10.0 ? -1 : dark;

    if (magenta == cyan) magenta = -1;
    if (yellow == cyan || yellow == magenta) yellow = -1;
    if (black == cyan || black == magenta || black == yellow) black = -1;
}

int GetContraryPrimary(const KvVector& primary0, const KvVector& primary1, const KvVector& primary2,
                       const KvVector& colour)
{
    const unsigned long kLab = KvSig("Lab ");
    const KvVector* in[4] = {&primary0, &primary1, &primary2, &colour};
    double ab[4][2];
    for (int i = 0; i < 4; ++i)
    {
        const KvVector lab = KvColorConversion(kLab, *in[i]);
        ab[i][0] = lab[1];
        ab[i][1] = lab[2];
    }
    for (int k = 0; k < 2; ++k)
    {
        const double mean = (ab[0][k] + ab[1][k] + ab[2][k]) / 3.0;
        for (auto& p : ab)
            p[k] -= mean;
    }
    // Pair k leaves primary k out.
    static const int pairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    double smaller[3];
    const KvVector target(2, 0, ab[3][0], ab[3][1]);
    for (int k = 0; k < 3; ++k)
    {
        KvMatrix m(2, 2);
        for (int j = 0; j < 2; ++j)
        {
            m(0, j) = ab[pairs[k][j]][0];
            m(1, j) = ab[pairs[k][j]][1];
        }
        const KvVector x = KvSoveLinear(m, target);
        smaller[k] = std::min(x[0], x[1]);
    }
    if (smaller[0] >= smaller[1] && smaller[0] >= smaller[2]) return 0;
    if (smaller[1] >= smaller[0] && smaller[1] >= smaller[2]) return 1;
    return 2;
}

