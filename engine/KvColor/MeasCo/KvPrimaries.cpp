/*
 * Assigns the roles of cyan, magenta, yellow and black to columns of a 'Lab ' matrix, and finds
 * the primary opposite a colour in the a*b* plane. Two routes share the same aims: GetPrimaries
 * goes by the nearest colour, FirstFourInks by hue sectors among the first four columns.
 * GetInkPrimaries tries the stricter sector route first and falls back on the nearest colour.
 * Column numbers are handed back through the reference arguments, and no state is kept between
 * calls.
 */
#include "KvColor/MeasCo/KvPrimaries.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvSharedConstants.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"

namespace
{
double Chroma(const KvMatrix& lab, int col)
{
    return std::hypot(lab(1, col), lab(2, col));
}

// The aims of cyan, magenta and yellow, and of black.
const double kAims[3][3] = {{60, -80, -80}, {60, 80, 20}, {80, -30, 80}};
const double kBlackAim[3] = {10.0, 0.0, 0.0};

// Whether a black candidate is refused: colourful (chroma at least 15 and at least a
// fifth of the chromatic primaries' chroma sum) and not dark (L* at least 10).
bool RefusedAsBlack(double lightness, double chroma, double chromaSum)
{
    // With primaries of chroma 70, 75 and 80 the sum is 225 and the limit 45, so a brownish black
    // of chroma 30 still passes. With a weak sum of 60 the fifth is 12 and the fixed 15 decides.
    const bool colourful = chroma >= 15.0 && chroma >= 0.2 * chromaSum;
    return colourful && lightness >= 10.0;
}

// The angle between two hues in degrees, 0 to 180.
double HueDistance(double a, double b)
{
    // fmod keeps the sign of a - b, hence the fabs. Hues 350 and 10 differ by 340, which is 20 the
    // short way round.
    const double d = std::fabs(std::fmod(a - b, 360.0));
    return d > 180.0 ? 360.0 - d : d;
}

double Hue(double a, double b)
{
    const double h = std::atan2(b, a) * 180.0 / kPi;
    return h < 0.0 ? h + 360.0 : h;
}
} // namespace

void GetPrimaries(const KvMatrix& lab, int& cyan, int& magenta, int& yellow, int& black)
{
    cyan = magenta = yellow = black = -1;
    if (lab.Width() == 0 || lab.Height() < 3) return;
    const unsigned long kLab = KvSig("Lab ");
    int* found[3] = {&cyan, &magenta, &yellow};
    double chromaSum = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const int col =
            FindNextColVector(lab, KvVector(3, kLab, kAims[i][0], kAims[i][1], kAims[i][2]));
        const double chroma = Chroma(lab, col);
        // Added before the chroma test, so a column refused as a primary still counts, and one
        // nearest to two aims counts twice.
        chromaSum += chroma;
        *found[i] = chroma > 15.0 ? col : -1;
    }
    const int dark =
        FindNextColVector(lab, KvVector(3, kLab, kBlackAim[0], kBlackAim[1], kBlackAim[2]));
    black = RefusedAsBlack(lab(0, dark), Chroma(lab, dark), chromaSum) ? -1 : dark;

    // If column 2 is nearest to all three aims, cyan keeps 2 and the others become -1; a later
    // match of -1 with -1 changes nothing.
    if (magenta == cyan) magenta = -1;
    if (yellow == cyan || yellow == magenta) yellow = -1;
    if (black == cyan || black == magenta || black == yellow) black = -1;
}

int GetInkHueSector(const KvMatrix& lab, int col)
{
    // The column test has to come before Chroma reads the column. The negated comparison also
    // turns away a chroma that is NaN.
    if (col < 0 || col >= lab.Width() || lab.Height() < 3 || !(Chroma(lab, col) > 15.0))
        return -1;
    double aimHue[3];
    for (int i = 0; i < 3; ++i)
        aimHue[i] = Hue(kAims[i][1], kAims[i][2]);
    const double hue = Hue(lab(1, col), lab(2, col));
    for (int i = 0; i < 3; ++i)
    {
        bool nearest = true;
        for (int j = 0; j < 3; ++j)
            if (j != i && !(HueDistance(hue, aimHue[i]) < HueDistance(hue, aimHue[j])))
                nearest = false;
        if (nearest) return i;
    }
    return -1;
}

bool FirstFourInks(const KvMatrix& lab, int& cyan, int& magenta, int& yellow, int& black)
{
    if (lab.Width() < 4 || lab.Height() < 3) return false;
    double aimHue[3];
    for (int i = 0; i < 3; ++i)
        aimHue[i] = Hue(kAims[i][1], kAims[i][2]);
    // The black: the one column of the four that is near-neutral (a chroma no chromatic
    // primary would be taken with). A number that is none (NaN) fails every comparison
    // and so the order.
    int dark = -1;
    for (int c = 0; c < 4; ++c)
    {
        const double chroma = Chroma(lab, c);
        if (chroma <= 15.0)
        {
            if (dark >= 0) return false;
            dark = c;
        }
        else if (!(chroma > 15.0))
            return false;
    }
    if (dark < 0) return false;
    // The other three: each in the hue sector of another aim, each lighter than the black.
    int ink[3] = {-1, -1, -1};
    for (int c = 0; c < 4; ++c)
    {
        if (c == dark) continue;
        if (!(lab(0, dark) < lab(0, c))) return false;
        const double hue = Hue(lab(1, c), lab(2, c));
        int sector = -1;
        for (int i = 0; i < 3 && sector < 0; ++i)
        {
            bool nearest = true;
            for (int j = 0; j < 3; ++j)
                if (j != i && !(HueDistance(hue, aimHue[i]) < HueDistance(hue, aimHue[j])))
                    nearest = false;
            if (nearest) sector = i;
        }
        // Three columns are left for three sectors and none may be shared, so a loop that runs to
        // its end has filled ink completely.
        if (sector < 0 || ink[sector] >= 0) return false;
        ink[sector] = c;
    }
    cyan = ink[0];
    magenta = ink[1];
    yellow = ink[2];
    black = dark;
    return true;
}

bool IsProcessOrder(const KvMatrix& lab)
{
    int c = -1, m = -1, y = -1, k = -1;
    return FirstFourInks(lab, c, m, y, k) && c == 0 && m == 1 && y == 2 && k == 3;
}

void GetInkPrimaries(const KvMatrix& lab, int& cyan, int& magenta, int& yellow, int& black)
{
    if (FirstFourInks(lab, cyan, magenta, yellow, black)) return;
    GetPrimaries(lab, cyan, magenta, yellow, black);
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
        // The mean is taken from the primaries alone; the colour is then shifted with them.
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
        // The two primaries are the columns of m, so x holds their coefficients for the colour.
        // With centred primaries (2, 0), (-1, 1), (-1, -1) and the colour (-2, 0), pair 0 gives
        // (1, 1) and the other pairs have a smaller coefficient of -1, so the answer is 0.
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

