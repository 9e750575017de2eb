/*
 * Converts colours between XYZ, Lab and sRGB, measures colour differences, and finds a reflectance
 * spectrum for a given XYZ. The spectral path starts in XYZ2PositiveSpectral: a direct solution
 * through a 3 by 3 matrix, an iterative one when that matrix cannot be inverted, then a correction
 * that removes negative samples and is judged by DeltaE2000. Reflective colours use the scale on
 * which the white has Y = 100. No function keeps state between calls, so results depend on the
 * arguments alone.
 */
#include "Vtro_ColorMath.h"

#include <cmath>
#include <iostream>

namespace {
// The limit between the cube root and the straight line, as a ratio to white. Both branches give
// about 0.2069 there, so the three constants must change together or the curve gets a step.
constexpr double kLabEpsilon = 0.008856;
constexpr double kLabKappa = 7.7867;
constexpr double kLabOffset = 0.13793103448275862; // 16 / 116
// Degrees to radians as this library has always converted them.
constexpr double kDegToRad = 3.14159 / 180.0;

// Undoes labForward and multiplies by the white. The branch is chosen on the cube, because the
// limit applies to the ratio and not to f.
double labInverse(double f, double white)
{
    const double cube = f * f * f;
    return cube <= kLabEpsilon ? white * (f - kLabOffset) / kLabKappa : white * cube;
}

// A ratio of 1 gives 1 and a ratio of 0 gives 16/116, which makes L equal to 0. Negative ratios
// take the straight line, so pow does not get a negative base.
double labForward(double r)
{
    return r > kLabEpsilon ? std::pow(r, 0.3333333333333333) : kLabOffset + kLabKappa * r;
}

// A NaN fails both comparisons and passes through unchanged.
double clip(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

// x to the seventh as 10^(7 log10 x).
double pow7(double x) { return std::pow(10.0, 7.0 * std::log10(x)); }

// Every sample that is not finite becomes 0.
void zeroNonFinite(colorSpectrum& s)
{
    for (unsigned i = 0; i < s.numEntries(); ++i)
        if (!std::isfinite(s.entry(i)))
            s.setEntry(i, 0.0f);
}

// The result shares the model's sample count, start and step, so sums built on it stay on the same
// grid.
colorSpectrum zeroLike(const colorSpectrum& model)
{
    return colorSpectrum(nullptr, model.numEntries(), model.lMin(), model.lInc());
}
} // namespace

// The indices are the two rows and columns left after striking out the given ones: row 1 leaves 0
// and 2. The sign that belongs to the position is not applied here; determinant and inverse add
// it.
double determinantOfMinor(int row, int column, const double m[3][3])
{
    const int r1 = row == 0 ? 1 : 0;
    const int r2 = row == 2 ? 1 : 2;
    const int c1 = column == 0 ? 1 : 0;
    const int c2 = column == 2 ? 1 : 2;
    return m[r1][c1] * m[r2][c2] - m[r2][c1] * m[r1][c2];
}

double determinant(const double m[3][3])
{
    return m[0][0] * determinantOfMinor(0, 0, m) - m[0][1] * determinantOfMinor(0, 1, m)
         + m[0][2] * determinantOfMinor(0, 2, m);
}

// Divides the transposed cofactors by the determinant. When it returns false, out has not been
// written.
bool inverse(const double m[3][3], double out[3][3])
{
    const double det = determinant(m);
    // The limit is absolute, so it depends on the scale of the entries: a diagonal matrix of 0.2
    // has the determinant 0.008 and is refused.
    if (std::fabs(det) < 0.01)
        return false;
    const double oneOverDet = 1.0 / det;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Row and column are swapped on purpose, which does the transposing; the next step
            // negates the places where i + j is odd.
            const double v = determinantOfMinor(j, i, m) * oneOverDet;
            out[i][j] = (i + j) % 2 == 1 ? -v : v;
        }
    return true;
}

colorXYZ Vtro_ColorMath::Lab2XYZ(const colorLab& Lab, const colorXYZ& white)
{
    // For L = 50 this is 66/116, about 0.569, whose cube 0.184 gives Y = 18.4 under a white of Y =
    // 100.
    const double fy = (Lab.L + 16.0) / 116.0;
    const double fx = Lab.a / 500.0 + fy;
    const double fz = fy - Lab.b / 200.0;
    return colorXYZ(labInverse(fx, white.X), labInverse(fy, white.Y), labInverse(fz, white.Z));
}

// The limits on L, a and b mean that a colour outside them does not come back unchanged through
// Lab2XYZ. Each component of the white must be non-zero.
colorLab Vtro_ColorMath::XYZ2Lab(const colorXYZ& XYZ, const colorXYZ& white)
{
    const double fx = labForward(XYZ.X / white.X);
    const double fy = labForward(XYZ.Y / white.Y);
    const double fz = labForward(XYZ.Z / white.Z);
    return colorLab(clip(116.0 * fy - 16.0, 0.0, 100.0), clip(500.0 * (fx - fy), -128.0, 127.0),
                    clip(200.0 * (fy - fz), -128.0, 127.0));
}

// Keeps values that XYZ2Lab cuts off: a Y of 1.331 times the white gives L = 111.6 here and 100
// there.
colorLab Vtro_ColorMath::XYZ2LabUnclipped(const colorXYZ& XYZ, const colorXYZ& white)
{
    const double fx = labForward(XYZ.X / white.X);
    const double fy = labForward(XYZ.Y / white.Y);
    const double fz = labForward(XYZ.Z / white.Z);
    return colorLab(116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz));
}

colorXYZ Vtro_ColorMath::adaptXYZ2XYZ(const colorXYZ& XYZ, const colorXYZ& srcWhite,
                                      const colorXYZ& dstWhite)
{
    auto cone = [](double X, double Y, double Z, double out[3]) {
        out[0] = 0.8951 * X + 0.2664 * Y - 0.1614 * Z;
        out[1] = -0.7502 * X + 1.7135 * Y + 0.0367 * Z;
        out[2] = 0.0389 * X - 0.0685 * Y + 1.0296 * Z;
    };
    double c[3], r[3];
    cone(XYZ.X / 100.0, XYZ.Y / 100.0, XYZ.Z / 100.0, c);
    cone(dstWhite.X / srcWhite.X, dstWhite.Y / srcWhite.Y, dstWhite.Z / srcWhite.Z, r);
    const double Rc = r[0] * c[0];
    const double Gc = r[1] * c[1];
    // A negative number raised to a fractional power is NaN, so the power is taken of the
    // magnitude and the sign put back.
    const double Bc = c[2] > 0.0 ? r[2] * std::pow(c[2], 0.98) : -r[2] * std::pow(std::fabs(c[2]), 0.98);
    // This matrix is the inverse of the one in cone, and the factor 100 undoes the division made
    // before it.
    return colorXYZ(100.0 * (0.98699 * Rc - 0.14705 * Gc + 0.15996 * Bc),
                    100.0 * (0.43231 * Rc + 0.51836 * Gc + 0.04929 * Bc),
                    100.0 * (-0.00853 * Rc + 0.04004 * Gc + 0.96849 * Bc));
}

// The results lie between 0 and 1, not 0 and 255. The coefficients are a hundredth of the usual
// ones because XYZ comes on the scale of 100.
colorRGB Vtro_ColorMath::XYZ_D652sRGB8Bit(const colorXYZ& XYZ)
{
    const double X = XYZ.X, Y = XYZ.Y, Z = XYZ.Z;
    double v[3] = {0.0324 * X - 0.0154 * Y - 0.00499 * Z,
                   -0.00969 * X + 0.0188 * Y + 0.000416 * Z,
                   0.000556 * X - 0.00204 * Y + 0.0106 * Z};
    for (double& c : v) {
        // Clipping must come before the curve, since pow would give NaN for the negative values of
        // colours outside sRGB.
        c = clip(c, 0.0, 1.0);
        // A linear 0.002 takes the straight part and becomes 0.0258; 0.5 takes the power part and
        // becomes about 0.735.
        c = c <= 0.00304 ? c * 1292.0 / 100.0 : (105.5 * std::pow(c, 1.0 / 2.4) - 5.5) / 100.0;
        c = clip(c, 0.0, 1.0);
    }
    return colorRGB(v[0], v[1], v[2]);
}

// Works in place and needs a non-zero Y: (47.5, 50, 54.5) becomes (95, 100, 109).
void Vtro_ColorMath::normalizeXYZ2Y100(colorXYZ& XYZ)
{
    const double scale = XYZ.Y / 100.0;
    XYZ.X /= scale;
    XYZ.Z /= scale;
    XYZ.Y = 100.0;
}

// There is no scaling here, so the result follows the strength of the stimulus; callers that need
// a white pass it to normalizeXYZ2Y100.
colorXYZ Vtro_ColorMath::spectrum2XYZ(const colorSpectrum& x, const colorSpectrum& y,
                                      const colorSpectrum& z, const colorSpectrum& stimulus)
{
    return colorXYZ(stimulus.innerProduct(x), stimulus.innerProduct(y), stimulus.innerProduct(z));
}

colorXYZ Vtro_ColorMath::remissiveSpectrum2XYZ(const colorSpectrum& x, const colorSpectrum& y,
                                               const colorSpectrum& z,
                                               const colorSpectrum& reflectance,
                                               const colorSpectrum& illuminant)
{
    // With this factor a reflectance of 1 throughout gives Y = 100, and the strength of the
    // illuminant cancels out. The product of y and the illuminant must not be 0.
    const float k = 100.0f / y.innerProduct(illuminant);
    const float X = reflectance.innerProduct(x * illuminant) * k;
    const float Y = reflectance.innerProduct(y * illuminant) * k;
    const float Z = reflectance.innerProduct(z * illuminant) * k;
    return colorXYZ(X, Y, Z);
}

// Looks for the light stimulus that is a weighted sum of the three curves and integrates to the
// wanted XYZ, then divides by the illuminant to get a reflectance. Nothing keeps the samples from
// being negative.
colorSpectrum Vtro_ColorMath::XYZ2Spectral(const colorXYZ& XYZ, const colorSpectrum& illuminant,
                                           const colorSpectrum& x, const colorSpectrum& y,
                                           const colorSpectrum& z)
{
    const colorSpectrum* o[3] = {&x, &y, &z};
    double G[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            G[i][j] = o[i]->innerProduct(*o[j]);
    double Ginv[3][3];
    // An empty spectrum is the sign of failure that XYZ2PositiveSpectral tests for.
    if (!inverse(G, Ginv))
        return colorSpectrum();
    // After the loops, basis i has the inner product 1 with curve i and 0 with the other two, so
    // it can be weighted directly by X, Y or Z.
    hvSpectrum basis[3] = {zeroLike(y), zeroLike(y), zeroLike(y)};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            basis[i] += *o[k] * float(Ginv[i][k]);
    // The inverse of the factor in remissiveSpectrum2XYZ, so that converting the result back
    // returns the given XYZ.
    const float k = y.innerProduct(illuminant) / 100.0f;
    hvSpectrum S = zeroLike(y);
    S += basis[0] * float(XYZ.X);
    S += basis[1] * float(XYZ.Y);
    S += basis[2] * float(XYZ.Z);
    colorSpectrum result(S * k / illuminant);
    // One infinite or NaN sample left by the division would spoil every later integral.
    zeroNonFinite(result);
    return result;
}

// Adjusts three weights on the curves by the direction of the error alone, not its size. It runs
// all 100 passes without testing for convergence, so the result is an approximation.
colorSpectrum Vtro_ColorMath::XYZ2SpectralIterative(const colorXYZ& XYZ,
                                                    const colorSpectrum& illuminant,
                                                    const colorSpectrum& x, const colorSpectrum& y,
                                                    const colorSpectrum& z)
{
    colorSpectrum S = zeroLike(y);
    double w[3] = {XYZ.X / 100.0, XYZ.Y / 100.0, XYZ.Z / 100.0};
    const double target[3] = {XYZ.X, XYZ.Y, XYZ.Z};
    colorXYZ white = spectrum2XYZ(x, y, z, illuminant);
    normalizeXYZ2Y100(white);
    colorXYZ current = remissiveSpectrum2XYZ(x, y, z, S, illuminant);
    for (int i = 0; i < 100; ++i) {
        // The step shrinks from 0.1 to 0.001. The steps add up to 5.05, the furthest a weight can
        // move from its start.
        const double step = (100 - i) / 1000.0;
        const double now[3] = {current.X, current.Y, current.Z};
        for (int c = 0; c < 3; ++c)
            w[c] += target[c] < now[c] ? -step : step;
        for (unsigned j = 0; j < S.numEntries(); ++j) {
            // The curves are read by wavelength and not by index, because S lies on the grid of y.
            const unsigned nm = S.lMin() + S.lInc() * j;
            S.setEntry(j, float(w[0] * x.value(nm) + w[1] * y.value(nm) + w[2] * z.value(nm)));
        }
        current = remissiveSpectrum2XYZ(x, y, z, S, illuminant);
    }
    return S;
}

// Adds a multiple t of addend, cuts what is still negative to 0, and keeps the t whose colour is
// nearest to that of the input spectrum.
colorSpectrum Vtro_ColorMath::makeSpectrumPositive(double& deltaE, const colorSpectrum& illuminant,
                                                   const colorSpectrum& x, const colorSpectrum& y,
                                                   const colorSpectrum& z,
                                                   const colorSpectrum& addend,
                                                   const colorSpectrum& spectrum)
{
    colorSpectrum c(spectrum);
    // This value stays when an input is empty, and tells the caller that no difference was
    // computed.
    deltaE = 999.9;
    if (addend.numEntries() == 0 || spectrum.numEntries() == 0 || illuminant.numEntries() == 0
        || x.numEntries() == 0 || y.numEntries() == 0 || z.numEntries() == 0)
        return c;
    colorXYZ white = spectrum2XYZ(x, y, z, illuminant);
    normalizeXYZ2Y100(white);
    const colorLab reference = XYZ2Lab(remissiveSpectrum2XYZ(x, y, z, spectrum, illuminant), white);
    bool negative = false;
    for (unsigned i = 0; i < spectrum.numEntries(); ++i)
        negative = negative || spectrum.entry(i) < 0.0f;
    if (!negative) {
        deltaE = 0.0;
        return c;
    }
    // Each trial starts from the original spectrum, so the steps do not pile up. A sample of -0.05
    // with an addend of 0.1 is cut to 0 at t = 0.3 and becomes 0.01 at t = 0.6.
    auto lifted = [&](double t) {
        colorSpectrum out(spectrum);
        for (unsigned i = 0; i < spectrum.numEntries(); ++i) {
            const float d = addend.value(spectrum.lMin() + spectrum.lInc() * i);
            const double v = spectrum.entry(i) + t * d;
            out.setEntry(i, float(v > 0.0 ? v : 0.0));
        }
        return out;
    };
    auto difference = [&](const colorSpectrum& s) {
        const colorLab Lab = XYZ2Lab(remissiveSpectrum2XYZ(x, y, z, s, illuminant), white);
        return double(float(DeltaE2000(Lab, reference)));
    };
    double T = 0.0;
    double best = 99999999.0;
    // The scan ends at the first rise, so it finds the first minimum along t, not necessarily the
    // lowest.
    for (double t = 0.0; t < 10.0; t += 0.1) {
        const double d = difference(lifted(t));
        if (d > best)
            break;
        best = d;
        T = t;
    }
    // Without this reset the fine scan would be measured against the coarse result. It goes upward
    // from there: a coarse 0.3 is refined between 0.3 and about 0.4.
    best = 99999999.0;
    const double coarse = T;
    for (double t = coarse; t < coarse + 0.1; t += 0.01) {
        const double d = difference(lifted(t));
        if (d > best)
            break;
        best = d;
        T = t;
    }
    c = lifted(T);
    deltaE = difference(c);
    return c;
}

colorSpectrum Vtro_ColorMath::XYZ2PositiveSpectral(double& deltaE, const colorXYZ& XYZ,
                                                   const colorSpectrum& illuminant,
                                                   const colorSpectrum& x, const colorSpectrum& y,
                                                   const colorSpectrum& z)
{
    const colorSpectrum flat = calcIlluminantSpectrum(VtroGenColNS::IllumE);
    // Where the flat spectrum and its reconstruction have nearly the same XYZ, adding their
    // difference changes the shape of a spectrum but hardly its colour.
    const colorSpectrum D(flat - XYZ2Spectral(colorXYZ(100.0, 100.0, 100.0), flat, x, y, z));
    colorSpectrum S = XYZ2Spectral(XYZ, illuminant, x, y, z);
    if (S.numEntries() == 0) {
        std::cerr << "spectral interpolation not possible, using iterative approch\n";
        S = XYZ2SpectralIterative(XYZ, illuminant, x, y, z);
    }
    return makeSpectrumPositive(deltaE, illuminant, x, y, z, D, S);
}

// The hue is returned on a scale of 0 to 100 for the full circle, not in degrees; DeltaE2000
// multiplies by 3.6 to get degrees back.
void Vtro_ColorMath::ab2ch(float a, float b, float* chroma, float* hue)
{
    const float sum = a * a + b * b;
    *chroma = float(std::sqrt(double(sum)));
    float h = 0.0f;
    if (a != 0.0f) {
        const float factor = 180.0f / 3.14159f;
        // The arctangent of the magnitude gives 0 to 90 degrees, and the signs then pick the
        // quadrant: a = -1, b = -1 goes 45, 135, -135, 225 and is returned as 62.5.
        h = float(std::atan(std::fabs(b / a)) * factor);
        if (a < 0.0f)
            h = 180.0f - h;
        if (b < 0.0f)
            h = -h;
        if (h < 0.0f)
            h += 360.0f;
        else if (h >= 360.0f)
            h -= 360.0f;
    } else {
        // On the b axis the quotient would divide by zero, so the angle is set directly; a neutral
        // colour gets hue 0.
        h = b == 0.0f ? 0.0f : b > 0.0f ? 90.0f : 270.0f;
    }
    *hue = float(h * 0.27777777);
}

float Vtro_ColorMath::DeltaE2000(const colorLab& first, const colorLab& second)
{
    float C1 = 0.0f, C2 = 0.0f, unused = 0.0f;
    ab2ch(float(first.a), float(first.b), &C1, &unused);
    ab2ch(float(second.a), float(second.b), &C2, &unused);
    const double Cmean = float(C1 + C2) / 2.0;
    const double p25 = pow7(25.0);
    const double Cm7 = pow7(Cmean);
    // G falls from 0.5 for neutral colours towards 0 for strong ones, which stretches a near grey.
    // For two greys pow7 gives 0, and p25 keeps the divisor positive.
    const double G = 0.5 * (1.0 - std::sqrt(Cm7 / (Cm7 + p25)));
    const double a1 = (1.0 + G) * first.a;
    const double a2 = (1.0 + G) * second.a;
    const float Cp1 = float(std::sqrt(a1 * a1 + first.b * first.b));
    const float Cp2 = float(std::sqrt(a2 * a2 + second.b * second.b));
    float hue = 0.0f;
    ab2ch(float(a1), float(first.b), &unused, &hue);
    const float hp1 = hue * 3.6f;
    ab2ch(float(a2), float(second.b), &unused, &hue);
    const float hp2 = hue * 3.6f;

    const double dL = first.L - second.L;
    const double dC = double(Cp1) - double(Cp2);
    double dh = double(hp1) - double(hp2);
    // Takes the short way round the circle: hues of 350 and 10 differ by 340, which becomes -20.
    if (dh > 180.0)
        dh -= 360.0;
    else if (dh < -180.0)
        dh += 360.0;
    const double dH = 2.0 * std::sqrt(double(Cp1 * Cp2)) * std::sin(dh / 2.0 * kDegToRad);

    const double Lmean = (first.L + second.L) / 2.0;
    const double Cpmean = float(Cp1 + Cp2) / 2.0;
    const double hsum = double(hp1) + double(hp2);
    double hmean;
    // Hues more than 180 apart are averaged across 0: 350 and 20 give 5, while 10 and 200 give
    // 285.
    if (std::fabs(double(hp1) - double(hp2)) <= 180.0)
        hmean = hsum / 2.0;
    else if (hsum < 360.0)
        hmean = (hsum + 360.0) / 2.0;
    else
        hmean = (hsum - 360.0) / 2.0;

    const double L50 = (Lmean - 50.0) * (Lmean - 50.0);
    // The weight is 1 at a mean L of 50 and grows towards both ends, to about 1.75 at 100.
    const double SL = 1.0 + 0.015 * L50 / std::sqrt(20.0 + L50);
    const double SC = 1.0 + 0.045 * Cpmean;
    const double T = 1.0 - 0.17 * std::cos((hmean - 30.0) * kDegToRad)
                   + 0.24 * std::cos(2.0 * hmean * kDegToRad)
                   + 0.32 * std::cos((3.0 * hmean + 6.0) * kDegToRad)
                   - 0.2 * std::cos((4.0 * hmean - 63.0) * kDegToRad);
    const double SH = 1.0 + 0.015 * Cpmean * T;
    const double Cp7 = pow7(Cpmean);
    const double RC = 2.0 * std::sqrt(Cp7 / (Cp7 + p25));
    // A bell around hue 275 that fades within a few tens of degrees, so RT links the chroma and
    // hue differences mainly among blues.
    const double dTheta = 30.0 * std::exp(-((hmean - 275.0) / 25.0) * ((hmean - 275.0) / 25.0));
    const double RT = -std::sin(2.0 * dTheta * kDegToRad) * RC;
    const double tL = dL / SL, tC = dC / SC, tH = dH / SH;
    return float(std::sqrt(tL * tL + tC * tC + tH * tH + RT * dC * dH / (SC * SH)));
}
