// Little CMS 2 (lcms2) as an outside referee for the engine's colour formulas: both are
// run on the same tables of colours and must agree. Where lcms2 computes something other
// than the published formula the engine follows, the comment at the comparison names the
// difference and its cause, and the test either undoes lcms2's variant before comparing
// or checks the tolerance that holds. lcms2 works on XYZ with the white's Y = 1, the
// engine on Y = 100.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "KvColor/KvCIETools.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvSpectral.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_KvLcmsRefereeTest
{

namespace
{
using Base = KvCIEBaseConversion;

// A small deterministic generator, so the tables are the same on every platform.
class Rng
{
public:
    explicit Rng(uint64_t seed) : fState(seed) {}
    double Next(double lo, double hi)
    {
        fState = fState * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * static_cast<double>(fState >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    uint64_t fState;
};

KvVector V3(unsigned long type, double a, double b, double c)
{
    return KvVector(3, type, a, b, c);
}

constexpr double kRadPerDeg = 0.017453292519943295;

const KvVector kD50 = V3('XYZ ', 96.42, 100.0, 82.49);
const KvVector kD65 = V3('XYZ ', 95.047, 100.0, 108.883);

cmsCIEXYZ UnitXYZ(const KvVector& xyz)
{
    return cmsCIEXYZ{xyz[0] / 100.0, xyz[1] / 100.0, xyz[2] / 100.0};
}

cmsCIELab LcmsLab(const KvVector& lab)
{
    return cmsCIELab{lab[0], lab[1], lab[2]};
}

// Angular gap of two hues in degrees, 0..180.
double HueGap(double h1, double h2)
{
    const double d = std::fmod(std::fabs(h1 - h2), 360.0);
    return std::min(d, 360.0 - d);
}

// Random CIELAB colours: L 0..100, a and b -128..128.
std::vector<KvVector> RandomLab(uint64_t seed, int count)
{
    Rng rng(seed);
    std::vector<KvVector> table;
    for (int i = 0; i < count; ++i)
        table.push_back(V3('Lab ', rng.Next(0, 100), rng.Next(-128, 128), rng.Next(-128, 128)));
    return table;
}

struct LabPair
{
    KvVector c1; // the reference (standard) colour of CMC
    KvVector c2;
};

// 200 pseudo-random pairs (half close together, half anywhere) and the edge cases of
// the difference formulas.
std::vector<LabPair> DifferencePairs()
{
    std::vector<LabPair> pairs;
    Rng rng(20240611);
    for (int i = 0; i < 200; ++i)
    {
        KvVector c1 = V3('Lab ', rng.Next(0, 100), rng.Next(-128, 128), rng.Next(-128, 128));
        KvVector c2 = i % 2
                          ? V3('Lab ', c1[0] + rng.Next(-4, 4), c1[1] + rng.Next(-4, 4),
                               c1[2] + rng.Next(-4, 4))
                          : V3('Lab ', rng.Next(0, 100), rng.Next(-128, 128), rng.Next(-128, 128));
        pairs.push_back({c1, c2});
    }
    const double edges[][6] = {
        {50, 0, 0, 50, 0, 0},              // identical neutrals
        {50, 0, 0, 60, 0, 0},              // neutrals, lightness only
        {50, 0, 0, 50, 3, 4},              // neutral reference, chromatic sample
        {50, 3, 4, 50, 0, 0},              // chromatic reference, neutral sample
        {50, 20, -0.01, 50, 20, 0.01},     // hue wrap: just below 360 and just above 0
        {60, 30, -2, 62, 29, 3},           // hue wrap, larger step
        {50, 10, 0, 50, -10, 0},           // opposite hues, exactly 180 degrees apart
        {50, 10, 1, 50, -10, -0.8},        // hues a little less than 180 degrees apart
        {50, 10, 1, 50, -10, -1.2},        // hues a little more than 180 degrees apart
        {10, 20, 10, 12, 18, 11},          // dark: L < 16 (CMC SL = 0.511)
        {5, -30, -40, 3, -28, -44},        // dark, blue
        {15.9, 5, 5, 16.1, 6, 4},          // either side of the CMC lightness knee
        {16, 40, 10, 18, 38, 12},          // at the knee
        {0, 0, 0, 2, 1, 1},                // black reference
        {100, 0, 0, 99, 0.5, -0.5},        // paper white
        {50, 150, 30, 52, 140, 40},        // very high chroma
        {60, -5, 80, 61, -7, 82},          // yellow (CMC hue below 164)
        {45, -40, -30, 44, -41, -28},      // hue about 217 (CMC 164..345 branch)
        {45, 40, -10.7, 46, 41, -11},      // hue about 345 (CMC branch border)
        {45, 10, 2.9, 45, 11, 3},          // hue about 16
        {70, -2.5, 1e-9, 70, -2.5, -1e-9}, // hue about 180, crossing the a axis
    };
    for (const auto& e : edges)
        pairs.push_back({V3('Lab ', e[0], e[1], e[2]), V3('Lab ', e[3], e[4], e[5])});
    return pairs;
}
} // namespace

// --- CIELAB, polar and chromaticity forms -------------------------------------------
// Both follow the same published formulas, so they agree to rounding.

TEST(KvLcmsReferee, XYZAndLabUnderD50)
{
    const cmsCIEXYZ white = UnitXYZ(kD50);
    std::vector<KvVector> xyz;
    Rng rng(7);
    for (int i = 0; i < 200; ++i)
        xyz.push_back(V3('XYZ ', rng.Next(0, 110), rng.Next(0, 110), rng.Next(0, 100)));
    // Black, the white, the lightness knee (Y / Yw = 216 / 24389) and either side of it, a
    // colour outside the spectrum locus (negative X) and one brighter than the white.
    const double knee = 100.0 * 216.0 / 24389.0;
    for (const KvVector& v : {V3('XYZ ', 0, 0, 0), kD50, V3('XYZ ', 0.3, knee, 2),
                              V3('XYZ ', knee * 0.9642, knee * 0.999, knee * 0.8249 * 1.001),
                              V3('XYZ ', -2, 5, 10), V3('XYZ ', 120, 110, 95)})
        xyz.push_back(v);

    for (const KvVector& c : xyz)
    {
        const KvVector lab = Base::XYZ2Lab(c, kD50);
        const cmsCIEXYZ in = UnitXYZ(c);
        cmsCIELab ref;
        cmsXYZ2Lab(&white, &ref, &in);
        EXPECT_NEAR(lab[0], ref.L, 1e-9) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(lab[1], ref.a, 1e-9) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(lab[2], ref.b, 1e-9) << c[0] << " " << c[1] << " " << c[2];
    }

    std::vector<KvVector> labs = RandomLab(8, 200);
    labs.push_back(V3('Lab ', 0, 0, 0));
    labs.push_back(V3('Lab ', 8, 0, 0)); // the inverse's knee: (L + 16) / 116 = 6 / 29
    labs.push_back(V3('Lab ', 3, 40, -60));
    for (const KvVector& c : labs)
    {
        const KvVector back = Base::Lab2XYZ(c, kD50);
        const cmsCIELab in = LcmsLab(c);
        cmsCIEXYZ ref;
        cmsLab2XYZ(&white, &ref, &in);
        EXPECT_NEAR(back[0], 100.0 * ref.X, 1e-9) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(back[1], 100.0 * ref.Y, 1e-9) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(back[2], 100.0 * ref.Z, 1e-9) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST(KvLcmsReferee, LabAndLChPolarForms)
{
    std::vector<KvVector> labs = RandomLab(9, 200);
    // Neutral, the four half axes, and hues a hair either side of 0/360 and of 180.
    const double edges[][3] = {{50, 0, 0},      {50, 10, 0},      {50, 0, 10},
                               {50, -10, 0},    {50, 0, -10},     {50, 20, -1e-12},
                               {50, 20, 1e-12}, {50, -20, 1e-12}, {50, -20, -1e-12}};
    for (const auto& e : edges)
        labs.push_back(V3('Lab ', e[0], e[1], e[2]));
    for (const KvVector& c : labs)
    {
        const KvVector lch = Base::Lab2LCh(c);
        const cmsCIELab in = LcmsLab(c);
        cmsCIELCh ref;
        cmsLab2LCh(&ref, &in);
        EXPECT_EQ(lch[0], ref.L);
        EXPECT_NEAR(lch[1], ref.C, 1e-12) << c[1] << " " << c[2];
        // Same branch on both sides: a hue just below 360 is not folded to 0.
        EXPECT_NEAR(lch[2], ref.h, 1e-9) << c[1] << " " << c[2];
    }

    Rng rng(10);
    std::vector<KvVector> lchs;
    for (int i = 0; i < 200; ++i)
        lchs.push_back(V3('LCh ', rng.Next(0, 100), rng.Next(0, 150), rng.Next(0, 360)));
    for (double h : {0.0, 90.0, 180.0, 270.0, 359.999999, 360.0, 450.0, -30.0})
        lchs.push_back(V3('LCh ', 50, 40, h));
    for (const KvVector& c : lchs)
    {
        const KvVector lab = Base::LCh2Lab(c);
        const cmsCIELCh in{c[0], c[1], c[2]};
        cmsCIELab ref;
        cmsLCh2Lab(&ref, &in);
        EXPECT_EQ(lab[0], ref.L);
        EXPECT_NEAR(lab[1], ref.a, 1e-12) << c[1] << " " << c[2];
        EXPECT_NEAR(lab[2], ref.b, 1e-12) << c[1] << " " << c[2];
    }
}

// The engine guards what lcms2 leaves to the caller: a sum of X + Y + Z below 0.001
// gives x = y = 1/3 (lcms2 divides by it), and y is raised to 0.001 in the inverse. The
// tables stay clear of both guards.
TEST(KvLcmsReferee, XYZAndxyY)
{
    Rng rng(11);
    for (int i = 0; i < 200; ++i)
    {
        const KvVector xyz = V3('XYZ ', rng.Next(0.01, 110), rng.Next(0.01, 110), rng.Next(0, 120));
        const KvVector yxy = Base::XYZ2Yxy(xyz);
        const cmsCIEXYZ in = UnitXYZ(xyz);
        cmsCIExyY ref;
        cmsXYZ2xyY(&ref, &in);
        EXPECT_NEAR(yxy[0], 100.0 * ref.Y, 1e-12);
        EXPECT_NEAR(yxy[1], ref.x, 1e-14);
        EXPECT_NEAR(yxy[2], ref.y, 1e-14);

        const KvVector back = Base::Yxy2XYZ(yxy);
        const cmsCIExyY inv{ref.x, ref.y, ref.Y};
        cmsCIEXYZ refBack;
        cmsxyY2XYZ(&refBack, &inv);
        EXPECT_NEAR(back[0], 100.0 * refBack.X, 1e-9);
        EXPECT_NEAR(back[1], 100.0 * refBack.Y, 1e-9);
        EXPECT_NEAR(back[2], 100.0 * refBack.Z, 1e-9);
    }
}

// --- Colour differences -------------------------------------------------------------
// lcms2 has CIE76, CIE94, CMC l:c, CIEDE2000 and BFD. The engine has no BFD mode (none of
// its 34 modes), so BFD is not compared. The modes are looked up by their names.

TEST(KvLcmsReferee, ColourDifferencesOnLabPairs)
{
    const KvColorDifference dE76(KvColorDifference::NameToMode("DeltaE-76"));
    const KvColorDifference dE94(KvColorDifference::NameToMode("DeltaE-94"));
    const KvColorDifference dE00(KvColorDifference::NameToMode("DeltaE-2000"));
    const KvColorDifference cmc11(KvColorDifference::NameToMode("Delta-CMC 1:1"));
    const KvColorDifference cmc21(KvColorDifference::NameToMode("Delta-CMC 2:1"));
    ASSERT_EQ(dE76.GetType(), 2);
    ASSERT_EQ(dE94.GetType(), 7);
    ASSERT_EQ(dE00.GetType(), 8);
    ASSERT_EQ(cmc11.GetType(), 27);
    ASSERT_EQ(cmc21.GetType(), 28);

    double largest94Gap = 0;
    for (const LabPair& p : DifferencePairs())
    {
        const cmsCIELab l1 = LcmsLab(p.c1), l2 = LcmsLab(p.c2);
        SCOPED_TRACE(::testing::Message()
                     << "Lab (" << p.c1[0] << ", " << p.c1[1] << ", " << p.c1[2] << ") vs ("
                     << p.c2[0] << ", " << p.c2[1] << ", " << p.c2[2] << ")");
        EXPECT_NEAR(dE76.Delta(p.c1, p.c2), cmsDeltaE(&l1, &l2), 1e-9);
        // CIEDE2000 agrees to rounding (about 2e-13 measured). lcms2 compares the hue
        // difference with 180.000001 degrees where the formula compares with 180, so a pair
        // whose hues are 180 to 180.000001 degrees apart would take different mean hues;
        // no pair of the table lies in that sliver.
        EXPECT_NEAR(dE00.Delta(p.c1, p.c2), cmsCIE2000DeltaE(&l1, &l2, 1, 1, 1), 1e-9);
        // CMC with the first colour as the reference on both sides.
        EXPECT_NEAR(cmc11.Delta(p.c1, p.c2), cmsCMCdeltaE(&l1, &l2, 1, 1), 1e-9);
        EXPECT_NEAR(cmc21.Delta(p.c1, p.c2), cmsCMCdeltaE(&l1, &l2, 2, 1), 1e-9);

        // CIE94: lcms2 weighs chroma by SC = 1 + 0.048 Cm and hue by SH = 1 + 0.014 Cm;
        // CIE 116-1995 (and the engine) use 0.045 and 0.015. Both take Cm as the geometric
        // mean of the two chromas. Reweighting the engine's difference vector with lcms2's
        // constants must reproduce lcms2 exactly; the raw values differ by up to several
        // units for saturated far pairs.
        const KvVector v = dE94.Difference(p.c1, p.c2);
        const double cm = std::sqrt(std::hypot(p.c1[1], p.c1[2]) * std::hypot(p.c2[1], p.c2[2]));
        const double vc = v[1] * (1 + 0.045 * cm) / (1 + 0.048 * cm);
        const double vh = v[2] * (1 + 0.015 * cm) / (1 + 0.014 * cm);
        const double ref94 = cmsCIE94DeltaE(&l1, &l2);
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + vc * vc + vh * vh), ref94, 1e-9);
        largest94Gap = std::max(largest94Gap, std::fabs(dE94.Delta(p.c1, p.c2) - ref94));
    }
    // The constants do make a difference on this table (3.7 measured).
    EXPECT_GT(largest94Gap, 1.0);
}

// lcms2's CMC answers 0 whenever both lightnesses are 0, whatever the chromas; the
// published formula (and the engine) has no such shortcut. Moving the sample's lightness
// off 0 by 1e-12 makes lcms2 compute the formula, and the engine must match that.
TEST(KvLcmsReferee, CMCAtZeroLightness)
{
    const double pairs[][4] = {{10, 0, 0, 10}, {0, 0, 5, 5}, {-20, 30, -25, 28}};
    for (const auto& p : pairs)
    {
        const KvVector c1 = V3('Lab ', 0, p[0], p[1]);
        const KvVector c2 = V3('Lab ', 0, p[2], p[3]);
        const cmsCIELab l1 = LcmsLab(c1), l2{1e-12, p[2], p[3]};
        for (double l : {1.0, 2.0})
        {
            const double engine = KvColorDifference::DifferenceDeltaCMC(c1, c2, l, 1).Length();
            EXPECT_GT(engine, 1.0);
            EXPECT_NEAR(engine, cmsCMCdeltaE(&l1, &l2, l, 1), 1e-9) << p[0] << " " << p[1];
        }
    }
}

// --- Chromatic adaptation -----------------------------------------------------------

// The engine's Bradford adaptation D65 -> D50 against lcms2's (cmsAdaptToIlluminant
// uses Bradford with the same four-decimal cone matrix); lcms2's matrix is read column
// by column by adapting the unit vectors. Then against the published matrix for the
// whites it was published with, D65 (95.047, 100, 108.883) and D50 (96.422, 100, 82.521),
// which is given to seven decimals. (The engine's own D50 white, 96.42 / 82.49, shifts
// the matrix in the fourth decimal.)
TEST(KvLcmsReferee, BradfordD65ToD50)
{
    const KvMatrix m = KvChromaticAdaptationMatrix(XYZ2Bradford(), kD65, kD50);
    const cmsCIEXYZ from = UnitXYZ(kD65), to = UnitXYZ(kD50);
    for (int col = 0; col < 3; ++col)
    {
        const cmsCIEXYZ unit{col == 0 ? 1.0 : 0.0, col == 1 ? 1.0 : 0.0, col == 2 ? 1.0 : 0.0};
        cmsCIEXYZ out;
        ASSERT_TRUE(cmsAdaptToIlluminant(&out, &from, &to, &unit));
        EXPECT_NEAR(m.Value(0, col), out.X, 1e-12);
        EXPECT_NEAR(m.Value(1, col), out.Y, 1e-12);
        EXPECT_NEAR(m.Value(2, col), out.Z, 1e-12);
    }

    const double published[3][3] = {{1.0478112, 0.0228866, -0.0501270},
                                    {0.0295424, 0.9904844, -0.0170491},
                                    {-0.0092345, 0.0150436, 0.7521316}};
    const KvMatrix p =
        KvChromaticAdaptationMatrix(XYZ2Bradford(), kD65, V3('XYZ ', 96.422, 100.0, 82.521));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p.Value(r, c), published[r][c], 6e-8) << r << "," << c;
}

// --- CIECAM02 -----------------------------------------------------------------------

// Forward CIECAM02 (J, C, h) through the engine's public entry (white and the conditions
// La, Yb, F, c, Nc) against lcms2's model for the same white, La, Yb and surround (lcms2
// takes F, c and Nc from its surround code: average, dim, dark).
// - Where all three Hunt-Pointer-Estevez responses of the colour are positive both
//   compute CIE 159; they agree to about 5e-6 in J, 5e-7 relative in C and 5e-5 in the
//   hue arc C dh (measured). lcms2 builds its CAT02-to-HPE matrix from the five-digit
//   HPE matrix and a six-digit inverse CAT02 (entries off by up to 5e-8), and uses
//   3.141592654 for pi.
// - A negative response is compressed differently by design: CIE 159 (and lcms2) mirror
//   the curve, the engine continues it as the straight line 4 FL x / 27.13 + 0.1. Such
//   colours (dark saturated colours near or beyond the spectrum locus; about one in four
//   of this table) give different J, C and h, and lcms2 often gives NaN where its powers
//   meet negative bases. They are checked only for finite engine values.
TEST(KvLcmsReferee, CIECAM02Forward)
{
    struct Viewing
    {
        KvVector white;
        double La, Yb;
        cmsUInt32Number surround;
        double F, c, Nc; // the surround's parameters in CIE 159
    };
    const Viewing viewings[] = {
        {kD65, 318.31, 20, AVG_SURROUND, 1.0, 0.69, 1.0},
        {V3('XYZ ', 98.88, 90, 32.03), 200, 18, AVG_SURROUND, 1.0, 0.69, 1.0},
        {kD50, 4, 20, AVG_SURROUND, 1.0, 0.69, 1.0}, // the engine's default conditions
        {kD50, 64, 20, DIM_SURROUND, 0.9, 0.59, 0.95},
        {kD50, 31.83, 10, DARK_SURROUND, 0.8, 0.525, 0.8},
    };
    const std::vector<KvVector> labs = RandomLab(12, 200);
    const KvMatrix cat02 = XYZ2CAT02(), hpe = CAT02ToHPE();

    for (const Viewing& vw : viewings)
    {
        SCOPED_TRACE(::testing::Message() << "La " << vw.La << " Yb " << vw.Yb << " F " << vw.F);
        const double parameters[5] = {vw.La, vw.Yb, vw.F, vw.c, vw.Nc};
        const KvVector conditions(5, 0, parameters);
        const KvCIECAM02 cam(vw.white, vw.La, vw.Yb, vw.F, vw.c, vw.Nc);
        cmsViewingConditions vc;
        vc.whitePoint = cmsCIEXYZ{vw.white[0], vw.white[1], vw.white[2]};
        vc.Yb = vw.Yb;
        vc.La = vw.La;
        vc.surround = vw.surround;
        // lcms2 up to at least 2.14 computes D = F - e / 3.6 where CIE 159 has
        // D = F (1 - e / 3.6); the two agree only for F = 1. Other surrounds get the
        // engine's D, which lcms2 then uses as given.
        vc.D_value = vw.F == 1.0 ? D_CALCULATE : cam.GetD();
        cmsHANDLE model = cmsCIECAM02Init(nullptr, &vc);
        ASSERT_NE(model, nullptr);

        // The adapted HPE responses decide which colours both models treat alike.
        const KvVector rgbw = cat02 * KvVector(3, 0, vw.white[0], vw.white[1], vw.white[2]);
        int compared = 0;
        for (const KvVector& lab : labs)
        {
            const KvVector xyz = Base::Lab2XYZ(lab, vw.white);
            const KvVector jch = Base::XYZToCIECAM02(xyz, vw.white, conditions);
            ASSERT_TRUE(std::isfinite(jch[0]) && std::isfinite(jch[1]) && std::isfinite(jch[2]));

            KvVector rgb = cat02 * KvVector(3, 0, xyz[0], xyz[1], xyz[2]);
            for (int i = 0; i < 3; ++i)
                rgb.Value(i) *= 1.0 - cam.GetD() + vw.white[1] * cam.GetD() / rgbw[i];
            const KvVector p = hpe * rgb;
            if (p[0] <= 0 || p[1] <= 0 || p[2] <= 0) continue;

            const cmsCIEXYZ in{xyz[0], xyz[1], xyz[2]};
            cmsJCh ref;
            cmsCIECAM02Forward(model, &in, &ref);
            const double arc = jch[1] * HueGap(jch[2], ref.h) * kRadPerDeg;
            // J and the hue arc in lightness and chroma units like a CIELAB dE; C to 1e-6
            // relative, at least 1e-4. The hue arc of the darkest, most saturated colours
            // depends on the compiler's rounding in both libraries: at least 2e-4.
            const double chromaTolerance = 1e-6 * std::max(ref.C, 100.0);
            const double arcTolerance = 1e-6 * std::max(ref.C, 200.0);
            EXPECT_NEAR(jch[0], ref.J, 1e-4) << lab[0] << " " << lab[1] << " " << lab[2];
            EXPECT_NEAR(jch[1], ref.C, chromaTolerance) << lab[0] << " " << lab[1] << " " << lab[2];
            EXPECT_LT(arc, arcTolerance) << lab[0] << " " << lab[1] << " " << lab[2];
            ++compared;
        }
        EXPECT_GT(compared, 120);

        // The adopted white itself: J 100 on both sides.
        const cmsCIEXYZ w{vw.white[0], vw.white[1], vw.white[2]};
        cmsJCh refWhite;
        cmsCIECAM02Forward(model, &w, &refWhite);
        const KvVector white = Base::XYZToCIECAM02(vw.white, vw.white, conditions);
        EXPECT_NEAR(white[0], 100.0, 1e-9);
        EXPECT_NEAR(refWhite.J, 100.0, 1e-9);
        EXPECT_NEAR(white[1], refWhite.C, 1e-4);
        cmsCIECAM02Done(model);
    }
}

// --- Colour temperature -------------------------------------------------------------

// Robertson's method on both sides, on the black-body locus from 1700 K to 29000 K and
// on D50, D65 and A. lcms2's isotherm table carries u = 0.24702 at 325 per megakelvin
// where Robertson's table (and the engine) has 0.24792; the two therefore agree to
// rounding everywhere except between the neighbouring isotherms, 300 to 350 per
// megakelvin (2857 K to 3333 K), where lcms2 is off by up to 0.7 % (21 K at 3125 K).
TEST(KvLcmsReferee, CorrelatedColourTemperature)
{
    std::vector<KvVector> whites = {kD50, kD65, V3('XYZ ', 109.85, 100, 35.585)};
    for (double kelvin = 1700; kelvin < 30000; kelvin *= 1.05)
        whites.push_back(KvSpectralConversion::Emission2XYZ(
            KvSpectralConversion::BlackBodyEmission(kelvin, Observer2Deg()), Observer2Deg()));

    int inSliver = 0;
    for (const KvVector& xyz : whites)
    {
        const double engine = KvSpectralConversion::XYZ2Temperature(xyz, KvMatrix());
        const double sum = xyz[0] + xyz[1] + xyz[2];
        const cmsCIExyY xy{xyz[0] / sum, xyz[1] / sum, 1.0};
        double ref = 0;
        ASSERT_TRUE(cmsTempFromWhitePoint(&ref, &xy)) << engine;
        if (ref > 2857.14 && ref < 3333.34)
        {
            ++inSliver;
            EXPECT_NEAR(engine, ref, 0.008 * ref);
        }
        else
            EXPECT_NEAR(engine, ref, 1e-9 * ref);
    }
    EXPECT_GT(inSliver, 0);

    // Beyond the last isotherm (below about 1667 K) neither finds a temperature.
    const KvVector ember = KvSpectralConversion::Emission2XYZ(
        KvSpectralConversion::BlackBodyEmission(1500, Observer2Deg()), Observer2Deg());
    const double sum = ember[0] + ember[1] + ember[2];
    const cmsCIExyY xy{ember[0] / sum, ember[1] / sum, 1.0};
    double ref = 0;
    EXPECT_FALSE(cmsTempFromWhitePoint(&ref, &xy));
    EXPECT_EQ(KvSpectralConversion::XYZ2Temperature(ember, KvMatrix()), 0.0);
}

// The engine's daylight of a temperature (S0 + M1 S1 + M2 S2 at 10 nm from 380 to 730 nm,
// M1 and M2 interpolated linearly in kelvin between the rows of the CIE table, observer
// scaled so that 5000 K gives the D50 white) against lcms2's closed-form daylight locus
// xD(T), yD(xD) of CIE 15. The sampling, the interpolation between table rows and the
// observer scaling keep them within 2.5e-4 in x and y over 4000 to 25000 K (measured
// 1.9e-4, largest between the table rows 20000 and 25000 K).
TEST(KvLcmsReferee, DaylightChromaticity)
{
    for (double kelvin = 4000; kelvin <= 25000; kelvin += 100)
    {
        const KvVector xyz = KvSpectralConversion::Temperatur2XYZ(kelvin, Observer2Deg());
        const double sum = xyz[0] + xyz[1] + xyz[2];
        cmsCIExyY ref;
        ASSERT_TRUE(cmsWhitePointFromTemp(&ref, kelvin));
        EXPECT_NEAR(xyz[0] / sum, ref.x, 2.5e-4) << kelvin;
        EXPECT_NEAR(xyz[1] / sum, ref.y, 2.5e-4) << kelvin;
    }
}

} // namespace file_KvLcmsRefereeTest
