/*
 * Converts colours between XYZ and the appearance, chromaticity, Lab, Luv, Lcs and density spaces,
 * and builds matrices that adapt XYZ from one white to another. KvCIECAM02 and KvLcsConversion
 * derive their white-dependent values once, during construction or InitWhite, and their conversion
 * methods then only read that state. The KvCIEBaseConversion functions work from their arguments
 * alone and take the white with each call where they need one. An inverse undoes the steps of its
 * forward conversion in reverse order, so a constant, threshold or step changed in one direction
 * must be changed in the other as well.
 */
#include "KvColor/KvCIETools.h"

#include <cmath>

#include "KvColor/KvColorTrafoTools.h"
#include "KvCore/KvSharedConstants.h"

namespace
{
// The CIE 1976 lightness function and its inverse, on ratios to the white.
constexpr double kLabEpsilon = 0.008856451679;
constexpr double kLabSlope = 7.787037037037037;      // 841 / 108
constexpr double kLabOffset = 0.13793103448275862;   // 16 / 116
constexpr double kLabKnee = 0.20689655172413793;     // 6 / 29
constexpr double kLabInvSlope = 0.12841854934601665; // 108 / 841

// The straight line takes over for small ratios, where the cube root gets infinitely steep, and
// also carries negative ratios. Both pieces meet at the threshold: cbrt(0.008856) = 0.2069 and
// 7.787 * 0.008856 + 0.1379 = 0.2069. A ratio of 0 gives 16 / 116, which makes L* exactly 0 in the
// callers.
double LabF(double t)
{
    return t > kLabEpsilon ? std::cbrt(t) : kLabSlope * t + kLabOffset;
}

// The branch is chosen on the function value, not on the ratio: kLabKnee is what LabF returns at
// kLabEpsilon, so each value goes back through the piece it came from.
double LabFInv(double s)
{
    return s > kLabKnee ? s * s * s : (s - kLabOffset) * kLabInvSlope;
}

// The arguments go into the buffer row by row, in the order in which the matrices below are
// written.
KvMatrix Matrix3(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                 double m21, double m22)
{
    KvMatrix m(3, 3, 0);
    double* p = m.Buffer();
    p[0] = m00;
    p[1] = m01;
    p[2] = m02;
    p[3] = m10;
    p[4] = m11;
    p[5] = m12;
    p[6] = m20;
    p[7] = m21;
    p[8] = m22;
    return m;
}

// The first three channels of v as an untyped 3-vector (error 7 when v is shorter).
KvVector Three(const KvVector& v)
{
    return KvVector(3, 0, v(0), v(1), v(2));
}

// Hue angle in degrees, 0..360.
double HueDeg(double c1, double c2)
{
    // atan2 gives -180 to 180 degrees, so negative angles move up by a full turn: (0, -1) gives
    // -90 and becomes 270. A neutral colour (0, 0) gets hue 0.
    double h = std::atan2(c2, c1) * kDegPerRad;
    if (h < 0) h += 360.0;
    return h;
}

// Polar form of a copy of v: channel 0 kept, (c1, c2) to (C, h), further channels kept.
KvVector ToPolar(const KvVector& v, unsigned long type)
{
    double c1 = v(1), c2 = v(2);
    KvVector r(v);
    r(1) = std::sqrt(c1 * c1 + c2 * c2);
    r(2) = HueDeg(c1, c2);
    r.SetType(type);
    return r;
}

// The hue may lie outside 0..360, since sine and cosine repeat. Unlike ToPolar, the result has
// exactly three channels, so further ones are dropped.
KvVector ToCartesian(const KvVector& v, unsigned long type)
{
    double C = v(1), h = v(2) * kRadPerDeg;
    return KvVector(3, type, v(0), C * std::cos(h), C * std::sin(h));
}

// CIECAM02 viewing conditions with the defaults for missing trailing values.
struct CAMConditions
{
    double La = 4.0, Yb = 20.0, F = 1.0, c = 0.69, Nc = 1.0;
    explicit CAMConditions(const KvVector& v)
    {
        // The slot order fixes the meaning of the channels. A vector (64, 25) sets La and Yb and
        // leaves F = 1, c = 0.69 and Nc = 1; an empty one keeps all defaults, and channels after
        // the fifth are ignored.
        double* slots[5] = {&La, &Yb, &F, &c, &Nc};
        int n = v.GetDim() < 5 ? v.GetDim() : 5;
        for (int i = 0; i < n; ++i)
            *slots[i] = v(i);
    }
};
} // namespace

// --- Cone-response matrices ------------------------------------------------------

KvMatrix XYZ2vonKries()
{
    return Matrix3(0.40024, 0.7076, -0.08081, -0.2263, 1.16532, 0.0457, 0, 0, 0.91822);
}

KvMatrix XYZ2Bradford()
{
    return Matrix3(0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296);
}

KvMatrix XYZ2LMS()
{
    return Matrix3(0.3897, 0.689, -0.0787, -0.2298, 1.1834, 0.0464, 0, 0, 1.0);
}

KvMatrix XYZ2CAT02()
{
    return Matrix3(0.7328, 0.4296, -0.1624, -0.7036, 1.6975, 0.0061, 0.003, 0.0136, 0.9834);
}

KvMatrix CAT02ToHPE()
{
    return Matrix3(0.7409792, 0.218025, 0.0410058, 0.2853532, 0.6242014, 0.0904454, -0.009628,
                   -0.005698, 1.015326);
}

// Scales each cone response by the ratio of the two whites, so that "from" lands exactly on "to".
// No cone response of "from" may be 0, because each one is a divisor.
KvMatrix KvChromaticAdaptationMatrix(const KvMatrix& cone, const KvVector& from, const KvVector& to)
{
    KvVector a = cone * Three(from);
    KvVector b = cone * Three(to);
    KvMatrix d(3, 3, 0);
    d.Fill(0.0);
    for (int i = 0; i < 3; ++i)
        d.Value(i, i) = b.Value(i) / a.Value(i);
    // The rightmost factor acts first on a column vector: into cone space, scale there, then back
    // to XYZ.
    KvMatrix r = cone.Inv() * d * cone;
    r.SetType(0);
    return r;
}

// --- KvCIECAM02 ----------------------------------------------------------------------

KvCIECAM02::KvCIECAM02(const KvVector& white, double La, double Yb, double F, double c, double Nc)
    : fCAT02(XYZ2CAT02()), fCAT02Inv(fCAT02.Inv()), fHPE(CAT02ToHPE()), fHPEInv(fHPE.Inv()),
      fWhite(Three(white)), fAw(0), fLa(La), fYb(Yb), fN(0), fZ(0), fF(F), fC(c), fNbb(0), fNc(Nc),
      fNcb(0), fFL(0), fD(0)
{
    fWhite.SetType('XYZ ');
    Init();
}

// The order matters: compute_aw runs the complete forward model on the white and needs fFL, fNbb
// and fD already set. The white's Y and fYb must be above 0. With La = 4, Yb = 20, F = 1 and Yw =
// 100 this gives fN = 0.2, fZ = 1.927, fNbb = 1.0003, fFL = 0.271 and fD = 0.83.
void KvCIECAM02::Init()
{
    const double Yw = fWhite(1);
    fN = fYb / Yw;
    fZ = 1.48 + std::sqrt(fN);
    const double k = 1.0 / (5.0 * fLa + 1.0);
    const double k4 = k * k * k * k;
    fFL = 0.2 * k4 * (5.0 * fLa) + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * fLa);
    fNbb = fNcb = 0.725 * std::pow(1.0 / fN, 0.2);
    fD = fF * (1.0 - (1.0 / 3.6) * std::exp((-fLa - 42.0) / 92.0));
    compute_aw();
}

double KvCIECAM02::nonlinear_adaptation(double x) const
{
    if (x > 0)
    {
        // This branch rises from 0.1 and levels off towards 400.1, which bounds the values that
        // inverse_nonlinear_adaptation can take back.
        double f = std::pow(fFL * x / 100.0, 0.42);
        return 400.0 * f / (f + 27.13) + 0.1;
    }
    // Negative responses continue along a straight line through the curve's foot
    // (0.1 at zero response), which keeps them finite and monotonic.
    return 4.0 * fFL * x / 27.13 + 0.1;
}

// Solves the forward curve for x; the exponent is 1 / 0.42. Values up to 0.1 belong to the
// straight line. Above that, y has to stay below 400.1, where 400 - d reaches 0.
double KvCIECAM02::inverse_nonlinear_adaptation(double y) const
{
    if (y <= 0.1) return (y - 0.1) * 27.13 / (4.0 * fFL);
    double d = std::fabs(y - 0.1);
    return (100.0 / fFL) * std::pow(27.13 * d / (400.0 - d), 2.380952380952381);
}

// Shared by the white and the colours, so that both pass through identical steps and the white
// itself comes out at J = 100.
KvVector KvCIECAM02::compressed_responses(const KvVector& xyz) const
{
    const double Yw = fWhite.Value(1);
    KvVector rgb = fCAT02 * xyz;
    KvVector rgbw = fCAT02 * fWhite;
    // fD blends between no adaptation (factor 1) and full adaptation, where the white's channel
    // becomes Yw. With fD = 0.8, Yw = 100 and a white channel of 80 the factor is 0.2 + 1.0 = 1.2.
    // JCh2XYZ divides by the same factor.
    for (int i = 0; i < 3; ++i)
        rgb.Value(i) *= 1.0 - fD + Yw * fD / rgbw.Value(i);
    KvVector p = fHPE * rgb;
    for (int i = 0; i < 3; ++i)
        p.Value(i) = nonlinear_adaptation(p.Value(i));
    return p;
}

void KvCIECAM02::compute_aw()
{
    KvVector w = compressed_responses(fWhite);
    // The 0.305 is 0.1 * (2 + 1 + 0.05), the share of the 0.1 offset that nonlinear_adaptation
    // adds to each response, so black gives 0. The expression must match the one for A in XYZ2JCh.
    fAw = (2.0 * w.Value(0) + w.Value(1) + 0.05 * w.Value(2) - 0.305) * fNbb;
}

KvVector KvCIECAM02::XYZ2JCh(const KvVector& xyz) const
{
    KvVector r = compressed_responses(Three(xyz));
    const double Ra = r.Value(0), Ga = r.Value(1), Ba = r.Value(2);
    const double a = Ra - 12.0 * Ga / 11.0 + Ba / 11.0;
    const double b = (Ra + Ga - 2.0 * Ba) / 9.0;
    const double h = HueDeg(a, b);
    const double A = (2.0 * Ra + Ga + 0.05 * Ba - 0.305) * fNbb;
    // A negative base with a fractional exponent would give NaN, so A at or below 0 is scaled
    // linearly. JCh2XYZ picks its branch by the sign of J, which matches the sign of A here.
    const double J = A > 0 ? 100.0 * std::pow(A / fAw, fC * fZ) : 100.0 * A / fAw;
    // The hue is turned into radians before the 2.0 is added. The factor stays between 0.7 and
    // 1.2.
    const double et = (std::cos(h * kPi / 180.0 + 2.0) + 3.8) / 4.0;
    const double t =
        3846.153846153846 * fNc * fNcb * et * std::sqrt(a * a + b * b) / (Ra + Ga + 1.05 * Ba);
    const double q = std::pow(1.64 - std::pow(0.29, fN), 0.73);
    double C = t > 0 ? std::pow(t, 0.9) * q : -t * q;
    // For J at or below 0 the root would be 0 or NaN, so a fixed 0.1 replaces it. JCh2XYZ divides
    // by the same 0.1, which keeps that division finite.
    C *= J > 0 ? std::sqrt(J / 100.0) : 0.1;
    return KvVector(3, 'JCh ', J, C, h);
}

// Solves the equations for A, a and b in XYZ2JCh for the three compressed responses. With A = a =
// b = 0 all three are 0.305 * 0.32787 = 0.1, which the inverse curve maps to 0.
KvVector KvCIECAM02::Aab_to_rgb(double A, double a, double b) const
{
    const double x = (A / fNbb + 0.305) * 0.32787;
    return KvVector(3, 0, x + 0.32145 * a + 0.20527 * b, x - 0.63507 * a - 0.18603 * b,
                    x - 0.15681 * a - 4.49038 * b);
}

// Runs XYZ2JCh backwards: J gives A, C gives t, then t and the hue give a and b, from which the
// responses and finally XYZ follow.
KvVector KvCIECAM02::JCh2XYZ(const KvVector& jch) const
{
    const double J = jch(0), C = jch(1), h = jch(2);
    const double Yw = fWhite.Value(1);
    KvVector rgbw = fCAT02 * fWhite;
    const double A = J > 0 ? fAw * std::pow(J / 100.0, 1.0 / (fC * fZ)) : fAw * J / 100.0;
    double t = C / std::pow(1.64 - std::pow(0.29, fN), 0.73);
    t /= J > 0 ? std::sqrt(J / 100.0) : 0.1;
    // Undoes the 0.9 power of the forward direction, which was applied to positive t only.
    if (t > 0) t = std::pow(t, 1.0 / 0.9);
    const double et = (std::cos(h * kPi / 180.0 + 2.0) + 3.8) / 4.0;
    const double p2 = A / fNbb + 0.305;
    const double hr = h * kPi / 180.0;
    const double sh = std::sin(hr), ch = std::cos(hr);
    double a = 0.0, b = 0.0;
    // Without chroma p1 is infinite and both opponent values are 0.
    if (t != 0)
    {
        const double p1 = 3846.153846153846 * fNc * fNcb * et / t;
        // Both branches solve the same equation, divided once by the sine and once by the cosine.
        // Taking the larger of the two keeps the divisor at 0.707 or more in size; at h = 90 the
        // other branch would divide by a cosine of almost 0.
        if (std::fabs(sh) >= std::fabs(ch))
        {
            b = p2 * 3.05 * 0.32786885245901637 /
                (p1 / sh + 0.47826086956521735 * ch / sh - 0.01924447612259444 + 4.714896650035638);
            a = b * ch / sh;
        }
        else
        {
            a = p2 * 3.05 * 0.32786885245901637 /
                (4.695652173913044 * sh / ch + p1 / ch + 0.47826086956521735);
            b = a * sh / ch;
        }
    }
    KvVector p = Aab_to_rgb(A, a, b);
    for (int i = 0; i < 3; ++i)
        p.Value(i) = inverse_nonlinear_adaptation(p.Value(i));
    KvVector rgb = fHPEInv * p;
    for (int i = 0; i < 3; ++i)
        rgb.Value(i) /= 1.0 - fD + Yw * fD / rgbw.Value(i);
    KvVector xyz = fCAT02Inv * rgb;
    xyz.SetType('XYZ ');
    return xyz;
}

// --- KvLcsConversion -----------------------------------------------------------------

KvLcsConversion::KvLcsConversion(const KvVector& white)
    : fCAT02(XYZ2CAT02()), fCAT02Inv(fCAT02.Inv()), fHPE(CAT02ToHPE()), fHPEInv(fHPE.Inv()),
      fLcs(Matrix3(0.7, 1.0, 0.05, 1.0, -1.0909090909090908, 0.09090909090909091,
                   0.1111111111111111, 0.1111111111111111, -0.2222222222222222)),
      fLcsInv(fLcs.Inv()), fCScale(630.0), fSScale(630.0), fChromaKnee(100.0),
      fChromaKneeSqr(10000.0), fSDamping(0.008)
{
    // Each row makes one hue correction. The row order is part of the definition of the space:
    // XYZ2Lcs applies them first to last, Lcs2XYZ last to first.
    static const double kCorrections[4][3] = {
        {-66, -20, -14}, {100, -23, -16}, {-23, 83, 8}, {0, -100, 10}};
    for (const auto& c : kCorrections)
        fHueCorrections.AddBack(
            KvSmartPtr<KvHueCorrectionTrafo>(new KvHueCorrectionTrafo(c[0], c[1], c[2], 0), true));
    // Comes last because it uses fCAT02, fHPE and fLcs.
    InitWhite(white);
}

KvLcsConversion::~KvLcsConversion() = default;

void KvLcsConversion::InitWhite(const KvVector& white)
{
    // The dimensions are compared first, so the values are only compared between vectors of equal
    // length. An unchanged white costs no recomputation.
    if (white.GetDim() == fWhite.GetDim() && white == fWhite) return;
    // Everything is computed before anything is stored: a white that fails (too few
    // channels) leaves the conversion as it was, not half switched to the new white.
    const double Yw = white(1);
    KvVector whiteCAT02 = fCAT02 * Three(white);
    // Dividing the white by its own CAT02 response and multiplying by Yw, as XYZ2Lcs does, leaves
    // Yw in all three channels, so the white's response can start from there. XYZ2Lcs then gives
    // the white L = 100.
    KvVector r = fHPE * KvVector(3, 0, Yw, Yw, Yw);
    for (int i = 0; i < 3; ++i)
        r.Value(i) = Norm(r.Value(i) / 100.0);
    KvVector whiteLcs = fLcs * r;
    fWhiteLcs = whiteLcs;
    fWhiteCAT02 = whiteCAT02;
    fWhite = white;
}

// The two pieces meet at 0.08: 9.033 * 0.008856 and 1.16 * 0.2069 - 0.16. An input of 1 gives 1,
// and negative inputs stay on the straight line.
double KvLcsConversion::Norm(double x) const
{
    return x <= 0.008856451679 ? 9.032962962962962 * x : 1.16 * std::cbrt(x) - 0.16;
}

double KvLcsConversion::NormInv(double y) const
{
    // 0.08 is the value of Norm at its threshold, and the factor is 1 / 9.033.
    if (y <= 0.08) return 0.1107056459879454 * y;
    double t = (y + 0.16) / 1.16;
    return t * t * t;
}

KvVector KvLcsConversion::XYZ2Lcs(const KvVector& xyz) const
{
    const double Yw = fWhite(1);
    KvVector q = fCAT02 * Three(xyz);
    for (int i = 0; i < 3; ++i)
        q.Value(i) = q.Value(i) / fWhiteCAT02.Value(i) * Yw;
    KvVector n = fHPE * q;
    for (int i = 0; i < 3; ++i)
        n.Value(i) = Norm(n.Value(i) / 100.0);
    KvVector lcs = fLcs * n;
    double L = 100.0 * lcs.Value(0) / fWhiteLcs.Value(0);
    double c = fCScale * lcs.Value(1);
    double s = fSScale * lcs.Value(2);

    const double rho2 = c * c + s * s;
    if (rho2 > fChromaKneeSqr)
    {
        // Radius rho becomes 2 knee - knee^2 / rho: slope 1 at the knee, below 2 knee.
        const double rho = std::sqrt(rho2);
        // Both coordinates get the same factor, so the hue angle stays. A radius of 200 gives f =
        // 1 - 0.25 = 0.75 and becomes 150.
        const double f = 2.0 * fChromaKnee / rho - fChromaKneeSqr / rho2;
        c *= f;
        s *= f;
    }
    // Pulls s towards 0 as c grows: at c = 125, d is 1 and s is halved. c itself stays unchanged,
    // so Lcs2XYZ can compute the same divisor from it and multiply it back.
    if (c > 0)
    {
        const double d = fSDamping * c;
        s /= 1.0 + d * d;
    }
    // Each correction works on the output of the one before it, so they cannot be reordered
    // freely.
    for (int i = 0; i < fHueCorrections.GetCount(); ++i)
        fHueCorrections[i]->Correct(c, s);
    return KvVector(3, 'Lcs ', L, c, s);
}

KvVector KvLcsConversion::Lcs2XYZ(const KvVector& lcs) const
{
    const double Yw = fWhite(1);
    double L = lcs(0), c = lcs(1), s = lcs(2);
    // The last correction applied has to be undone first.
    for (int i = fHueCorrections.GetCount() - 1; i >= 0; --i)
        fHueCorrections[i]->CorrectInv(c, s);
    if (c > 0)
    {
        const double d = fSDamping * c;
        s *= 1.0 + d * d;
    }
    double rho2 = c * c + s * s;
    // The forward limit leaves radii up to the knee alone and maps larger ones to above it, so the
    // same threshold tells which radii were compressed.
    if (rho2 > fChromaKneeSqr)
    {
        // The soft limit never reaches 2 knee, so a radius at or beyond it has no
        // inverse (a pole at 2 knee, the hue turned round beyond). Such a radius is
        // held at 2 knee - 1, the image of the raw radius knee^2, keeping its hue.
        double rho = std::sqrt(rho2);
        const double maxRho = 2.0 * fChromaKnee - 1.0;
        if (rho > maxRho)
        {
            c *= maxRho / rho;
            s *= maxRho / rho;
            rho = maxRho;
            rho2 = rho * rho;
        }
        // Solves the soft limit for the raw radius: 150 gives 10000 / (30000 - 22500) = 1.333 and
        // returns to 200. The held radius 199 gives 10000 / 199, which leads to 10000.
        const double f = fChromaKneeSqr / (2.0 * fChromaKnee * rho - rho2);
        c *= f;
        s *= f;
    }
    KvVector v(3, 0, fWhiteLcs.Value(0) * L / 100.0, c / fCScale, s / fSScale);
    KvVector n = fLcsInv * v;
    for (int i = 0; i < 3; ++i)
        n.Value(i) = 100.0 * NormInv(n.Value(i));
    KvVector p = fHPEInv * n;
    for (int i = 0; i < 3; ++i)
        p.Value(i) = p.Value(i) / Yw * fWhiteCAT02.Value(i);
    KvVector xyz = fCAT02Inv * p;
    xyz.SetType('XYZ ');
    return xyz;
}

// --- KvCIEBaseConversion ---------------------------------------------------------------

double KvCIEBaseConversion::Y2L(double Y)
{
    // Y is on a scale with the white at 100: Y = 100 gives L* = 100, Y = 18 gives about 49.5.
    return 116.0 * LabF(Y / 100.0) - 16.0;
}

double KvCIEBaseConversion::L2Y(double L)
{
    return 100.0 * LabFInv((L + 16.0) / 116.0);
}

KvVector KvCIEBaseConversion::XYZ2XYZNorm(const KvVector& xyz, const KvVector& white)
{
    return KvVector(3, 'XYZN', xyz(0) / white(0), xyz(1) / white(1), xyz(2) / white(2));
}

KvVector KvCIEBaseConversion::XYZNorm2XYZ(const KvVector& n, const KvVector& white)
{
    return KvVector(3, 'XYZ ', n(0) * white(0), n(1) * white(1), n(2) * white(2));
}

// Scales X, Y and Z directly, without going through cone responses, so "from" becomes "to"
// exactly. No channel of "from" may be 0. Type and further channels are those of the input.
KvVector KvCIEBaseConversion::XYZ2XYZ(const KvVector& xyz, const KvVector& from, const KvVector& to)
{
    KvVector r(xyz);
    for (int i = 0; i < 3; ++i)
        r(i) = xyz(i) * to(i) / from(i);
    return r;
}

KvVector KvCIEBaseConversion::XYZ2Yxy(const KvVector& xyz)
{
    const double X = xyz(0), Y = xyz(1);
    (void)xyz(2); // three channels at least
    const double s = xyz.Sum();
    // A sum below 0.001, negative ones included, has no usable chromaticity and gets 1/3, 1/3.
    // Yxy2XYZ turns that back into X = Y = Z.
    double x = 1.0 / 3.0, y = 1.0 / 3.0;
    if (s >= 0.001)
    {
        x = X / s;
        y = Y / s;
    }
    return KvVector(3, 'Yxy ', Y, x, y);
}

KvVector KvCIEBaseConversion::Yxy2XYZ(const KvVector& Yxy)
{
    const double Y = Yxy(0), x = Yxy(1);
    double y = Yxy(2);
    // Raises zero, tiny and negative y so that the divisions stay finite; Y itself passes through
    // unchanged.
    if (y < 0.001) y = 0.001;
    return KvVector(3, 'XYZ ', Y * x / y, Y, Y * (1.0 - x - y) / y);
}

KvVector KvCIEBaseConversion::XYZ2Yuv(const KvVector& xyz)
{
    const double X = xyz(0), Y = xyz(1), Z = xyz(2);
    const double d = X + 15.0 * Y + 3.0 * Z;
    double u = 1.0 / 3.0, v = 1.0 / 3.0;
    if (d != 0)
    {
        u = 4.0 * X / d;
        v = 9.0 * Y / d;
    }
    return KvVector(3, 'Yuv ', Y, u, v);
}

KvVector KvCIEBaseConversion::Yuv2XYZ(const KvVector& Yuv)
{
    const double Y = Yuv(0), u = Yuv(1), v = Yuv(2);
    // Recovers the sum d = X + 15 Y + 3 Z used by XYZ2Yuv, from which X and then Z follow. For X =
    // Y = Z = 20, a is 380, X is 380 * u / 4 = 20 and Z is (380 - 20 - 300) / 3 = 20.
    const double a = v != 0 ? 9.0 * Y / v : 0.0;
    const double X = a * u / 4.0;
    return KvVector(3, 'XYZ ', X, Y, (a - X - 15.0 * Y) / 3.0);
}

KvVector KvCIEBaseConversion::XYZ2Lab(const KvVector& xyz, const KvVector& white)
{
    const double fx = LabF(xyz(0) / white(0));
    const double fy = LabF(xyz(1) / white(1));
    const double fz = LabF(xyz(2) / white(2));
    return KvVector(3, 'Lab ', 116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz));
}

KvVector KvCIEBaseConversion::Lab2XYZ(const KvVector& lab, const KvVector& white)
{
    const double fy = (lab(0) + 16.0) / 116.0;
    // 0.002 and 0.005 are 1 / 500 and 1 / 200 from XYZ2Lab. The sign differs for fz because b* is
    // built from fy - fz.
    const double fx = fy + 0.002 * lab(1);
    const double fz = fy - 0.005 * lab(2);
    return KvVector(3, 'XYZ ', white(0) * LabFInv(fx), white(1) * LabFInv(fy),
                    white(2) * LabFInv(fz));
}

KvVector KvCIEBaseConversion::XYZ2Luv(const KvVector& xyz, const KvVector& white)
{
    const double X = xyz(0), Y = xyz(1), Z = xyz(2);
    const double Xw = white(0), Yw = white(1), Zw = white(2);
    const double L = 116.0 * LabF(Y / Yw) - 16.0;
    const double d = X + 15.0 * Y + 3.0 * Z;
    const double dw = Xw + 15.0 * Yw + 3.0 * Zw;
    double u = 0.0, v = 0.0;
    // Near black the quotients lose their meaning, so u* and v* stay 0. The white gets 0 for both
    // as well, since its own chromaticity is subtracted.
    if (d > 0.001)
    {
        u = 13.0 * L * (4.0 * X / d - 4.0 * Xw / dw);
        v = 13.0 * L * (9.0 * Y / d - 9.0 * Yw / dw);
    }
    return KvVector(3, 'Luv ', L, u, v);
}

KvVector KvCIEBaseConversion::Luv2XYZ(const KvVector& luv, const KvVector& white)
{
    const double L = luv(0), u = luv(1), v = luv(2);
    const double Xw = white(0), Yw = white(1), Zw = white(2);
    const double dw = Xw + 15.0 * Yw + 3.0 * Zw;
    const double Y = Yw * LabFInv((L + 16.0) / 116.0);
    // The inverse holds for every L* > 0; only L* <= 0 (no chromaticity left to
    // divide by) takes the neutral branch. A cut at a small positive L* dropped u* and
    // v* of near-black colours and gave X = 0, Z = -5 Y.
    double X = 0.0, a = 0.0;
    if (L > 0.0)
    {
        // The divisor is the colour's own chromaticity: v* without the 13 L* factor, plus the
        // white's share. So a is again X + 15 Y + 3 Z, as in Yuv2XYZ.
        a = 9.0 * Y / (v / (13.0 * L) + 9.0 * Yw / dw);
        X = (u / (13.0 * L) + 4.0 * Xw / dw) * a / 4.0;
    }
    return KvVector(3, 'XYZ ', X, Y, (a - X - 15.0 * Y) / 3.0);
}

KvVector KvCIEBaseConversion::XYZ2DensityCMYK(const KvVector& xyz, const KvVector& white)
{
    KvVector ratio = DivElems(Three(xyz), Three(white), true);
    // The limits keep the logarithms finite and the densities between 0 and 4; a channel brighter
    // than the white counts as density 0.
    ratio.Limit(0.0001, 1.0);
    const double rx = ratio.Value(0), ry = ratio.Value(1), rz = ratio.Value(2);
    // The fourth density comes from the mean of the three ratios, not from the mean of the
    // densities: ratios 1, 0.1 and 0.1 give 0, 1 and 1, and -log10(0.4) = 0.40.
    return KvVector(4, 'DENS', -std::log10(rx), -std::log10(ry), -std::log10(rz),
                    -std::log10((rx + ry + rz) / 3.0));
}

KvVector KvCIEBaseConversion::Lab2LCh(const KvVector& lab)
{
    return ToPolar(lab, 'LCh ');
}

KvVector KvCIEBaseConversion::Jab2JCh(const KvVector& jab)
{
    return ToPolar(jab, 'JCh ');
}

KvVector KvCIEBaseConversion::Lcs2LcsH(const KvVector& lcs)
{
    return ToPolar(lcs, 'Lcsh');
}

KvVector KvCIEBaseConversion::Luv2LChuv(const KvVector& luv)
{
    // Built here instead of through ToPolar, so the result has exactly three channels even if the
    // input has more.
    const double u = luv(1), v = luv(2);
    return KvVector(3, 'LChu', luv(0), std::sqrt(u * u + v * v), HueDeg(u, v));
}

KvVector KvCIEBaseConversion::LCh2Lab(const KvVector& lch)
{
    return ToCartesian(lch, 'Lab ');
}

KvVector KvCIEBaseConversion::JCh2Jab(const KvVector& jch)
{
    return ToCartesian(jch, 'Jab ');
}

KvVector KvCIEBaseConversion::LcsH2Lcs(const KvVector& lcsh)
{
    return ToCartesian(lcsh, 'Lcs ');
}

KvVector KvCIEBaseConversion::LChuv2Luv(const KvVector& lchuv)
{
    return ToCartesian(lchuv, 'Luv ');
}

KvVector KvCIEBaseConversion::XYZToCIECAM02(const KvVector& xyz, const KvVector& white,
                                            const KvVector& conditions)
{
    // The model is set up anew on each call, matrix inversions included; for many colours under
    // one white it is cheaper to keep a KvCIECAM02 object.
    CAMConditions p(conditions);
    return KvCIECAM02(white, p.La, p.Yb, p.F, p.c, p.Nc).XYZ2JCh(xyz);
}

KvVector KvCIEBaseConversion::CIECAM02ToXYZ(const KvVector& jch, const KvVector& white,
                                            const KvVector& conditions)
{
    // White and conditions must be those of the forward call, otherwise the colour does not come
    // back.
    CAMConditions p(conditions);
    return KvCIECAM02(white, p.La, p.Yb, p.F, p.c, p.Nc).JCh2XYZ(jch);
}
