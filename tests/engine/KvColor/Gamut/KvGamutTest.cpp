#include "KvColor/Gamut/KvGamut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "support/AnalyticDeviceModels.h"

namespace file_KvGamutTest
{

namespace
{
const unsigned long kLab = KvSig("Lab ");
const unsigned long kLCh = KvSig("LCh ");
const unsigned long kRGB = KvSig("RGB ");
const unsigned long kLcs = KvSig("Lcs ");

// RGB 0..255 onto the Lab box L 0..100, a and b -50..50 (linear, so the gamut is that box).
class BoxModel : public KvTrafo
{
public:
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetSrcType() const override { return kRGB; }
    unsigned long GetDstType(unsigned long) const override { return kLab; }
    KvVector Transform(const KvVector& x) override
    {
        const double s = 100.0 / 255.0;
        double r = x[0];
        if (fClipRed) r = std::min(r, 127.5);
        return KvVector(3, kLab, r * s, x[1] * s - 50.0, x[2] * s - 50.0);
    }
    // Red clipped at half: the cells of the upper red half collapse onto one face.
    bool fClipRed = false;
};

// A PCS-to-device stand-in for the boundary search: 2.55 times the input, clamped to
// the RGB range, or a constant mid grey.
class ClampModel : public KvTrafo
{
public:
    unsigned long GetSrcType() const override { return kLab; }
    unsigned long GetDstType(unsigned long) const override { return kRGB; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector out(3, kRGB);
        for (int i = 0; i < 3; ++i)
            out[i] = fConstant ? 127.5 : std::clamp(2.55 * x[i], 0.0, 255.0);
        return out;
    }
    bool fConstant = false;
};

// A cylinder of chroma c around the L axis, lightness 20..80.
KvMatrix Cylinder(double c, int steps = 72)
{
    KvMatrix m(3, 2 * steps, kLab);
    for (int i = 0; i < steps; ++i)
    {
        const double h = 2.0 * M_PI * i / steps;
        for (int j = 0; j < 2; ++j)
        {
            m.Value(0, 2 * i + j) = j == 0 ? 20.0 : 80.0;
            m.Value(1, 2 * i + j) = c * std::cos(h);
            m.Value(2, 2 * i + j) = c * std::sin(h);
        }
    }
    return m;
}

KvVector Lab(double L, double a, double b)
{
    return KvVector(3, kLab, L, a, b);
}

// Chroma 60 + 20 cos h around the L axis (80 at hue 0, 40 at hue 180), lightness 20..80.
KvMatrix Limacon(int steps)
{
    KvMatrix m(3, 2 * steps, kLab);
    for (int i = 0; i < steps; ++i)
    {
        const double h = 2.0 * M_PI * i / steps;
        const double c = 60.0 + 20.0 * std::cos(h);
        for (int j = 0; j < 2; ++j)
        {
            m.Value(0, 2 * i + j) = j == 0 ? 20.0 : 80.0;
            m.Value(1, 2 * i + j) = c * std::cos(h);
            m.Value(2, 2 * i + j) = c * std::sin(h);
        }
    }
    return m;
}
} // namespace

TEST(KvGamut, BorderDistanceSignsOnTheCMYKModel)
{
    AnalyticCMYKModel model;
    KvGamut gamut;
    gamut.CalcGamutPoints(&model, 11, 0);
    ASSERT_GT(gamut.GetGamutPoints().Width(), 0);
    ASSERT_FALSE(gamut.GetTriangles().IsEmpty());
    EXPECT_EQ(gamut.GetGamutPoints().GetType(), kLab);
    // Black and white are the chain's RGB black and white (through the GCR black).
    EXPECT_NEAR(gamut.White()[0], model.Transform(KvVector(4, KvSig("CMYK"), 0, 0, 0, 0))[0], 1e-6);
    EXPECT_LT(gamut.Black()[0], 10.0);

    const KvVector inside = model.Transform(KvVector(4, KvSig("CMYK"), 30, 20, 25, 10));
    KvVector border;
    const double dIn = gamut.CalcBorderDistance(inside, KvVector(), &border);
    EXPECT_LT(dIn, -5.0);
    EXPECT_NEAR(std::fabs(dIn), inside.Distance(border), 1e-9);
    // Beyond the border on the same ray from the median: positive, by the distance.
    const KvVector ray = border - gamut.GetMedian();
    const KvVector outside = border + ray * 0.25;
    EXPECT_NEAR(gamut.CalcBorderDistance(outside, KvVector(), nullptr), 0.25 * ray.Length(), 1e-6);
    EXPECT_GT(gamut.CalcBorderDistance(Lab(50, 0, -120), KvVector(), nullptr), 20.0);
    // The border point lies on the border.
    EXPECT_NEAR(gamut.CalcBorderDistance(border, KvVector(), nullptr), 0.0, 1e-6);

    // A primary's solid is on the surface of the model's gamut.
    const KvVector cyan = model.Transform(KvVector(4, KvSig("CMYK"), 100, 0, 0, 0));
    EXPECT_NEAR(gamut.CalcBorderDistance(cyan, KvVector(), nullptr), 0.0, 1.5);
}

TEST(KvGamut, BorderSearchWithoutTrianglesOnAPointSet)
{
    // The box's surface as a point set: no triangles, the border comes from the search.
    BoxModel model;
    KvGamut reference;
    reference.CalcGamutPoints(&model, 11, 0);
    KvGamut gamut;
    gamut.SetGamutPoints(reference.GetGamutPoints(), KvVector(), KvVector());
    ASSERT_TRUE(gamut.GetTriangles().IsEmpty());
    const KvVector centre = Lab(50, 0, 0);
    const KvVector b = gamut.BorderPoint(centre, Lab(0, 1, 0));
    EXPECT_NEAR(b[1], 50.0, 1.0);
    EXPECT_NEAR(b[0], 50.0, 1e-9);
    EXPECT_LT(gamut.CalcBorderDistance(Lab(50, 20, 0), centre, nullptr), -25.0);
    EXPECT_GT(gamut.CalcBorderDistance(Lab(50, 80, 0), centre, nullptr), 25.0);
    // Black and white searched among the points.
    EXPECT_NEAR(gamut.Black()[0], 0.0, 1e-9);
    EXPECT_NEAR(gamut.White()[0], 100.0, 1e-9);
}

TEST(KvGamut, BorderPointOnTheTriangulatedBox)
{
    BoxModel model;
    KvGamut gamut;
    gamut.CalcGamutPoints(&model, 5, 0);
    const KvVector centre = Lab(50, 0, 0);
    struct Case
    {
        KvVector direction;
        double L, a, b;
    } cases[] = {
        {Lab(0, 1, 0), 50, 50, 0},
        {Lab(1, 0, 0), 100, 0, 0},
        {Lab(0, 0, -2), 50, 0, -50},
        // A zero direction searches along (1, 1, 1).
        {Lab(0, 0, 0), 100, 50, 50},
    };
    for (const Case& c : cases)
    {
        const KvVector b = gamut.BorderPoint(centre, c.direction);
        ASSERT_EQ(b.GetDim(), 3);
        EXPECT_NEAR(b[0], c.L, 1e-9);
        EXPECT_NEAR(b[1], c.a, 1e-9);
        EXPECT_NEAR(b[2], c.b, 1e-9);
    }
    // A colour within 1 of the centre is measured along its difference plus one:
    // (1, 1.5, 1) leaves the box at a = 50.
    KvVector border;
    gamut.CalcBorderDistance(Lab(50, 0.5, 0), centre, &border);
    EXPECT_NEAR(border[0], 50.0 + 100.0 / 3.0, 1e-9);
    EXPECT_NEAR(border[1], 50.0, 1e-9);
    // At exactly 1 the difference is the direction as it is: 49 inside the a = 50 face.
    EXPECT_NEAR(gamut.CalcBorderDistance(Lab(50, 1, 0), centre, &border), -49.0, 1e-9);
    EXPECT_NEAR(border[0], 50.0, 1e-9);
    EXPECT_EQ(ErrorOf([&] { gamut.BorderPoint(centre, KvVector(3, kLCh, 0, 1, 0)); }), 10u);
    // A surface without points measures from mid grey.
    KvGamut surface;
    surface.CalcTriangles(model, 5);
    ASSERT_EQ(surface.GetGamutPoints().Width(), 0);
    EXPECT_NEAR(surface.CalcBorderDistance(Lab(50, 20, 0), KvVector(), &border), -30.0, 1e-9);
    // Nearest surface point.
    const KvVector near = gamut.NextBorderPoint(Lab(50, 45, 3));
    EXPECT_NEAR(near[1], 50.0, 1e-9);
    EXPECT_NEAR(near[2], 3.0, 1e-9);
}

TEST(KvGamut, TriangleCountsFollowTheGrid)
{
    BoxModel model;
    KvGamut gamut;
    // Six faces, (n - 1)^2 cells of four triangles each.
    const struct
    {
        int grid;
        int triangles;
    } cases[] = {{0, 16 * 24}, {1, 16 * 24}, {2, 16 * 24}, {3, 4 * 24}, {4, 9 * 24}};
    for (const auto& c : cases)
    {
        gamut.CalcTriangles(model, c.grid);
        EXPECT_EQ(gamut.GetTriangles().GetCount(), c.triangles) << "grid " << c.grid;
    }
    // Cells the device maps onto one colour give no triangles: with red clipped at half,
    // the cells of the red = 255 face collapse onto the red = 127.5 plane.
    model.fClipRed = true;
    gamut.CalcTriangles(model, 3);
    EXPECT_EQ(gamut.GetTriangles().GetCount(), 4 * 24 - 16);
}

TEST(KvGamut, GamutVolume)
{
    BoxModel box;
    // The box 100 x 100 x 100 is exact on every grid.
    EXPECT_NEAR(KvGamut::TrafoToGamutVolume(&box, 0), 1e6, 1e-6);
    EXPECT_NEAR(KvGamut::TrafoToGamutVolume(&box, 3), 1e6, 1e-6);
    EXPECT_EQ(KvGamut::TrafoToGamutVolume(nullptr, 0), 0.0);

    // Grid 0 and 1 sample 9 points per edge.
    AnalyticRGBModel rgb;
    const double v9 = KvGamut::TrafoToGamutVolume(&rgb, 9);
    EXPECT_EQ(KvGamut::TrafoToGamutVolume(&rgb, 0), v9);
    EXPECT_EQ(KvGamut::TrafoToGamutVolume(&rgb, 1), v9);
    EXPECT_NE(KvGamut::TrafoToGamutVolume(&rgb, 5), v9);

    // The CMYK model (through the GCR separation) converges: 9 and 17 points agree
    // within 1 %.
    AnalyticCMYKModel cmyk;
    const double c9 = KvGamut::TrafoToGamutVolume(&cmyk, 0);
    const double c17 = KvGamut::TrafoToGamutVolume(&cmyk, 17);
    EXPECT_GT(c9, 1e5);
    EXPECT_NEAR(c9 / c17, 1.0, 0.01);
}

TEST(KvGamut, RGBVolumeAgreesWithAVoxelCount)
{
    // Brute force: Lab voxels of 2 units whose centre maps back into the RGB cube of the
    // analytic display (linear XYZ with flare, inverted in closed form).
    const double m[3][3] = {{0.4360747, 0.3850649, 0.1430804},
                            {0.2225045, 0.7168786, 0.0606169},
                            {0.0139322, 0.0971045, 0.7141733}};
    KvMatrix mat(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            mat.Value(r, c) = m[r][c];
    const KvMatrix inv = !mat;
    const double white[3] = {0.9642, 1.0, 0.8249};
    auto finv = [](double f)
    {
        const double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
        return f * f * f > e ? f * f * f : (116.0 * f - 16.0) / k;
    };
    const double step = 2.0;
    long count = 0;
    for (double L = step / 2; L < 100.0; L += step)
        for (double a = -130 + step / 2; a < 130.0; a += step)
            for (double b = -130 + step / 2; b < 130.0; b += step)
            {
                const double fy = (L + 16.0) / 116.0;
                const double xyz[3] = {white[0] * finv(fy + a / 500.0), white[1] * finv(fy),
                                       white[2] * finv(fy - b / 200.0)};
                bool in = true;
                for (int r = 0; r < 3 && in; ++r)
                {
                    double lin = 0.0;
                    for (int c = 0; c < 3; ++c)
                        lin += inv.Value(r, c) * (xyz[c] - 0.005 * white[c]) / 0.995;
                    in = lin >= 0.0 && lin <= 1.0;
                }
                count += in;
            }
    const double voxels = count * step * step * step;
    AnalyticRGBModel rgb;
    EXPECT_NEAR(KvGamut::TrafoToGamutVolume(&rgb, 17) / voxels, 1.0, 0.05);
}

TEST(KvGamut, HueColourOnThePolygon)
{
    KvMatrix square(3, 4, kLab);
    const double pts[4][3] = {{50, 50, 0}, {60, 0, 50}, {50, -50, 0}, {40, 0, -50}};
    for (int i = 0; i < 4; ++i)
        for (int r = 0; r < 3; ++r)
            square.Value(r, i) = pts[i][r];
    // Hue 45 degrees meets the segment (50, 0) - (0, 50) at (25, 25), lightness halfway.
    KvVector v = KvGamut::NextHueColorToPoints(square, KvVector(3, kLCh, 70, 10, 45), 0.0);
    EXPECT_EQ(v.GetType(), kLCh);
    v = KvColorConversion(kLab, v);
    EXPECT_NEAR(v[0], 55.0, 1e-9);
    EXPECT_NEAR(v[1], 25.0, 1e-9);
    EXPECT_NEAR(v[2], 25.0, 1e-9);
    // An offset pushes the points 10 further out from their mean (0, 0): (30, 30) at 45.
    v = KvGamut::NextHueColorToPoints(square, Lab(50, 1, 1), 10.0);
    EXPECT_NEAR(v[1], 30.0, 1e-9);
    EXPECT_NEAR(v[2], 30.0, 1e-9);
    // A hue equal to a point's hue returns that point; a single point is always returned.
    v = KvGamut::NextHueColorToPoints(square, Lab(10, 0, 3), 0.0);
    EXPECT_NEAR(v[0], 60.0, 1e-9);
    EXPECT_NEAR(v[2], 50.0, 1e-9);
    // Around a mean off the origin, (10, 0), the points move away from that mean:
    // (70, 0) - (10, 60) meets hue 45 at (35, 35), lightness 50 + 10 x 7 / 12.
    KvMatrix shifted(3, 4, kLab);
    for (int i = 0; i < 4; ++i)
        shifted.SetColVector(i, Lab(pts[i][0], pts[i][1] + 10.0, pts[i][2]));
    v = KvGamut::NextHueColorToPoints(shifted, Lab(50, 1, 1), 10.0);
    EXPECT_NEAR(v[0], 50.0 + 70.0 / 12.0, 1e-9);
    EXPECT_NEAR(v[1], 35.0, 1e-9);
    EXPECT_NEAR(v[2], 35.0, 1e-9);
    EXPECT_EQ(
        ErrorOf([&] { KvGamut::NextHueColorToPoints(KvMatrix(3, 0, kLab), Lab(50, 1, 1), 0.0); }),
        3u);
    KvMatrix one(3, 1, kLab);
    one.SetColVector(0, Lab(30, 10, 20));
    v = KvGamut::NextHueColorToPoints(one, Lab(50, -5, 3), 0.0);
    EXPECT_NEAR(v[1], 10.0, 1e-9);
    EXPECT_NEAR(v[2], 20.0, 1e-9);
}

TEST(KvGamut, ChromaHullsAndCompression)
{
    KvGamut narrow, wide, mid;
    narrow.SetGamutPoints(Cylinder(40), KvVector(), KvVector());
    wide.SetGamutPoints(Cylinder(80), KvVector(), KvVector());
    mid.SetGamutPoints(Cylinder(50), KvVector(), KvVector());
    ASSERT_GT(narrow.GetConvexChromaHull().Width(), 50);
    ASSERT_GT(narrow.GetVisualChromaHull().Width(), 50);
    // The visual hull's lightness comes from the convex hull at the point's hue.
    EXPECT_EQ(narrow.GetVisualChromaHull().GetType(), kLab);
    const KvVector top = narrow.GetHueMaxColor(KvVector(3, kLCh, 50, 10, 90), 0.0);
    EXPECT_EQ(top.GetType(), kLCh);
    EXPECT_NEAR(top[1], 40.0, 0.5);
    EXPECT_NEAR(top[2], 90.0, 1e-6);

    KvVector src, factors;
    // Source chroma 80 onto 40: compression 0.8 + 0.2 x 41 / 81.
    narrow.CalcChromaCompression(wide, kLab, src, factors);
    ASSERT_EQ(src.GetDim(), 17);
    ASSERT_EQ(factors.GetDim(), 17);
    for (int i = 0; i < 17; ++i)
    {
        EXPECT_NEAR(src[i], 80.0, 1e-9);
        EXPECT_NEAR(factors[i], 0.8 + 0.2 * 41.0 / 81.0, 1e-9);
    }
    // Source 40 onto 80: the expansion is capped at 1.25; 40 onto 50: 51 / 41.
    wide.CalcChromaCompression(narrow, kLab, src, factors);
    EXPECT_NEAR(factors[5], 1.25, 1e-12);
    mid.CalcChromaCompression(narrow, kLab, src, factors);
    EXPECT_NEAR(factors[5], 51.0 / 41.0, 1e-9);

    // Two printing gamuts in Lcs: every factor within [0.8, 1.25], hue 0 twice.
    AnalyticCMYKModel cmyk;
    AnalyticRGBModel rgb;
    KvGamut printer, display;
    printer.CalcGamutPoints(&cmyk, 0, 0);
    display.CalcGamutPoints(&rgb, 0, 0);
    printer.CalcChromaCompression(display, kLcs, src, factors);
    ASSERT_EQ(factors.GetDim(), 17);
    bool compressed = false;
    for (int i = 0; i < 17; ++i)
    {
        EXPECT_GE(factors[i], 0.8);
        EXPECT_LE(factors[i], 1.25);
        compressed = compressed || factors[i] < 1.0;
    }
    EXPECT_TRUE(compressed);
    // Entries 0 and 16 both read hue 0 (from the two ends of the hue table).
    EXPECT_NEAR(factors[0], factors[16], 0.01);
    EXPECT_NEAR(src[0], src[16], 1.0);
}

TEST(KvGamut, HueTableOfAHull)
{
    KvMatrix hull(3, 3, kLab);
    hull.SetColVector(0, Lab(50, 0, 10));  // 90 degrees, chroma 10
    hull.SetColVector(1, Lab(50, -20, 0)); // 180 degrees, chroma 20
    hull.SetColVector(2, Lab(50, 30, 0));  // 0 degrees, chroma 30
    KvVector hue, chroma;
    VisualChromaHullToHueAndChroma(hull, hue, chroma);
    ASSERT_EQ(hue.GetDim(), 4);
    ASSERT_EQ(chroma.GetDim(), 4);
    const double expectHue[4] = {0.0, M_PI / 2, M_PI, M_PI / 2 + 2 * M_PI};
    const double expectChroma[4] = {30, 10, 20, 30};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(hue[i], expectHue[i], 1e-12);
        EXPECT_NEAR(chroma[i], expectChroma[i], 1e-12);
    }
}

TEST(KvGamut, BlackWhiteAndProperties)
{
    KvMatrix pts(3, 4, kLab);
    pts.SetColVector(0, Lab(10, 30, 0)); // L + C / 2 = 25
    pts.SetColVector(1, Lab(20, 0, 0));  // 20: the black
    pts.SetColVector(2, Lab(95, 0, 0));  // the white
    pts.SetColVector(3, Lab(90, 10, 60));
    KvGamut gamut;
    gamut.SetGamutPoints(pts, KvVector(), KvVector());
    EXPECT_EQ(gamut.Black()[0], 20.0);
    EXPECT_EQ(gamut.White()[0], 95.0);
    EXPECT_EQ(gamut.GetMinimum()[0], 10.0);
    EXPECT_EQ(gamut.GetMaximum()[2], 60.0);
    EXPECT_EQ(gamut.GetMedian()[0], 55.0);
    // Given black and white are kept.
    gamut.SetGamutPoints(pts, Lab(1, 2, 3), Lab(99, 0, 0));
    EXPECT_EQ(gamut.Black()[2], 3.0);
    EXPECT_EQ(gamut.White()[0], 99.0);
    // A null model empties points and triangles but keeps the rest.
    gamut.CalcGamutPoints(nullptr, 0, 0);
    EXPECT_EQ(gamut.GetGamutPoints().Width(), 0);
    EXPECT_EQ(gamut.Black()[2], 3.0);
    // An empty gamut has no border to measure against.
    EXPECT_EQ(ErrorOf([&] { gamut.CalcBorderDistance(Lab(50, 0, 0), KvVector(), nullptr); }), 3u);
}

TEST(KvGamut, DeviceBoundaryOnALine)
{
    ClampModel model;
    KvVector point, device;
    // Output 2.55 x 50 (1 + t) leaves the band [1, 254] at t = 254 / 127.5 - 1.
    const double t = FindDCSBoundary(model, Lab(50, 50, 50), Lab(50, 50, 50), point, device, 0.0);
    EXPECT_NEAR(t, 254.0 / 127.5 - 1.0, 1e-5);
    EXPECT_NEAR(point[0], 50.0 * (1.0 + t), 1e-9);
    EXPECT_EQ(device.GetDim(), 3);
    // Tolerance 0.1: the band is [25.5, 229.5].
    EXPECT_NEAR(FindDCSBoundary(model, Lab(50, 50, 50), Lab(50, 50, 50), point, device, 0.1),
                229.5 / 127.5 - 1.0, 1e-5);
    // A line that never leaves the band ends at the 20th doubling.
    model.fConstant = true;
    EXPECT_GT(FindDCSBoundary(model, Lab(50, 50, 50), Lab(1, 1, 1), point, device, 0.0),
              0.99 * 1048576.0);
}

TEST(KvGamut, BlackIsTheSmallestLightnessPlusHalfChroma)
{
    // L + C / 2 decides, and the first of equal values stays.
    struct Case
    {
        double first[3], second[3];
        int black;
    } cases[] = {
        {{20, 0, 0}, {10, 19, 0}, 1}, // 20 against 19.5
        {{20, 0, 0}, {10, 21, 0}, 0}, // 20 against 20.5
        {{20, 0, 0}, {10, 0, 20}, 0}, // 20 against 20: the first
        {{10, 19, 0}, {20, 0, 0}, 0}, // 19.5 against 20
    };
    for (const Case& c : cases)
    {
        KvMatrix pts(3, 3, kLab);
        pts.SetColVector(0, Lab(c.first[0], c.first[1], c.first[2]));
        pts.SetColVector(1, Lab(c.second[0], c.second[1], c.second[2]));
        pts.SetColVector(2, Lab(95, 0, 0));
        KvGamut gamut;
        gamut.SetGamutPoints(pts, KvVector(), KvVector());
        const double* expected = c.black == 0 ? c.first : c.second;
        const KvVector black = gamut.Black();
        EXPECT_EQ(black[0], expected[0]) << "case " << &c - cases;
        EXPECT_EQ(black[1], expected[1]) << "case " << &c - cases;
        EXPECT_EQ(black[2], expected[2]) << "case " << &c - cases;
    }
    // One point is black and white at once; no points, neither.
    KvMatrix one(3, 1, kLab);
    one.SetColVector(0, Lab(40, 10, 0));
    KvGamut single;
    single.SetGamutPoints(one, KvVector(), KvVector());
    EXPECT_EQ(single.Black()[0], 40.0);
    EXPECT_EQ(single.White()[0], 40.0);
    KvGamut none;
    none.SetGamutPoints(KvMatrix(3, 0, kLab), KvVector(), KvVector());
    EXPECT_EQ(none.Black().GetDim(), 0);
    EXPECT_EQ(none.White().GetDim(), 0);
}

TEST(KvGamut, HueColourBetweenOpposedPoints)
{
    // Two points on one line through the origin: no intersection to solve for, so the
    // weight comes from the hue differences, -90 / (90 - 90) -> halfway at hue 90, and
    // is clamped to the nearer point elsewhere.
    KvMatrix line(3, 2, kLab);
    line.SetColVector(0, Lab(40, 50, 0));  // hue 0, the lower neighbour
    line.SetColVector(1, Lab(60, -50, 0)); // hue 180, the upper neighbour
    const struct
    {
        double hue;
        double L, a;
    } cases[] = {
        {90, 50, 0},    // 0 / 0: halfway
        {60, 40, 50},   // -120 / -60 = 2: clamped to the lower point
        {120, 60, -50}, // -60 / 60 = -1: clamped to the upper point
    };
    for (const auto& c : cases)
    {
        const KvVector v = KvColorConversion(
            kLab, KvGamut::NextHueColorToPoints(line, KvVector(3, kLCh, 50, 30, c.hue), 0.0));
        EXPECT_NEAR(v[0], c.L, 1e-9) << "hue " << c.hue;
        EXPECT_NEAR(v[1], c.a, 1e-9) << "hue " << c.hue;
        EXPECT_NEAR(v[2], 0.0, 1e-9) << "hue " << c.hue;
    }
}

TEST(KvGamut, ChromaFactorsReadTheHueNeighbourhood)
{
    // A gamut of chroma 60 + 20 cos h (80 at hue 0, 40 at hue 180) against a cylinder of
    // chroma 55.
    KvGamut shaped, cylinder;
    shaped.SetGamutPoints(Limacon(160), KvVector(), KvVector());
    cylinder.SetGamutPoints(Cylinder(55), KvVector(), KvVector());
    KvVector src, factors;

    // As the source: its chroma every 22.5 degrees, from hue 0 round to hue 0.
    cylinder.CalcChromaCompression(shaped, kLab, src, factors);
    ASSERT_EQ(src.GetDim(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_NEAR(src[i], 60.0 + 20.0 * std::cos(i * M_PI / 8.0), 0.05) << "entry " << i;

    // As the destination: chroma at the hue and 11.25 degrees either side; source 55
    // below all three expands by (min + 1) / 56 up to 1.25, above all three compresses
    // by 0.8 + 0.2 (max + 1) / 56, in between stays.
    shaped.CalcChromaCompression(cylinder, kLab, src, factors);
    const struct
    {
        int entry;
        double factor;
    } cases[] = {
        {0, 1.25},      // min 79.62: capped
        {3, 1.158961},  // hue 67.5: min 63.90 at 78.75
        {4, 1.019611},  // hue 90: min 56.10 at 101.25
        {5, 1.0},       // hue 112.5: 48.89 .. 56.10 holds 55
        {6, 0.978174},  // hue 135: max 48.89 at 123.75
        {8, 0.947801},  // hue 180: max 40.38 at 168.75
        {12, 1.019611}, // hue 270, mirrored
        {16, 1.25},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(factors[c.entry], c.factor, 1e-3) << "entry " << c.entry;

    // A gamut without a hull has no chroma to compare.
    KvGamut empty;
    EXPECT_EQ(ErrorOf([&] { shaped.CalcChromaCompression(empty, kLab, src, factors); }), 3u);
    EXPECT_EQ(ErrorOf([&] { empty.CalcChromaCompression(shaped, kLab, src, factors); }), 3u);
}

namespace
{
// The convex chroma hull as defined, for points in Lab: per hue step c (0..99, hue
// floor(360 c / 99) degrees) the point of largest projection on the a/b direction (the
// first point starts, a strictly larger one replaces); a repeat of the previous step's
// point is skipped, the first point is never appended again.
std::vector<int> ConvexHullIndices(const KvMatrix& lab)
{
    std::vector<int> out;
    int previous = -1;
    for (int c = 0; c < 100; ++c)
    {
        const double h = static_cast<double>((c * 360) / 99) * 3.14159265358979323846 / 180.0;
        const double da = 100.0 * std::cos(h), db = 100.0 * std::sin(h);
        int best = 0;
        for (int i = 1; i < lab.Width(); ++i)
            if (lab.Value(1, i) * da + lab.Value(2, i) * db >
                lab.Value(1, best) * da + lab.Value(2, best) * db)
                best = i;
        if (best == previous || (!out.empty() && best == out.front())) continue;
        out.push_back(best);
        previous = best;
    }
    return out;
}
} // namespace

// The visual chroma hull as defined: the points take the convex hull's lightness at their
// hue; per hue step the point nearest to the convex hull pushed 20 outward at that hue.
std::vector<int> VisualHullIndices(const KvMatrix& lab, const KvMatrix& convex, KvMatrix& moved)
{
    moved = KvMatrix(3, lab.Width(), kLab);
    for (int i = 0; i < lab.Width(); ++i)
    {
        KvVector p = lab.GetColVector(i);
        p[0] = KvGamut::NextHueColorToPoints(convex, p, 0.0)[0];
        moved.SetColVector(i, p);
    }
    std::vector<int> out;
    int previous = -1;
    for (int h = 0; h < 100; ++h)
    {
        const KvVector probe = KvColorConversion(
            kLab, KvGamut::NextHueColorToPoints(
                      convex, KvVector(3, KvSig("LCh "), 0.0, 100.0, double((h * 360) / 99)), 20.0));
        int best = 0;
        for (int i = 1; i < moved.Width(); ++i)
            if (moved.GetColVector(i).DistanceSqr(probe) <
                moved.GetColVector(best).DistanceSqr(probe))
                best = i;
        if (best == previous || (!out.empty() && best == out.front())) continue;
        out.push_back(best);
        previous = best;
    }
    return out;
}

// Scattered points, where every point can be a support point: the convex hull lists
// exactly the support points in hue order, the visual hull the points nearest to it.
TEST(KvGamut, ConvexChromaHullOfScatteredPoints)
{
    unsigned long long s = 2024;
    auto next = [&s]
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    for (int set = 0; set < 6; ++set)
    {
        const int n = 3 + 7 * set;
        KvMatrix lab(3, n, kLab);
        for (int i = 0; i < n; ++i)
        {
            lab.Value(0, i) = 20.0 + 60.0 * next();
            lab.Value(1, i) = -80.0 + 160.0 * next();
            lab.Value(2, i) = -80.0 + 160.0 * next();
        }
        const std::vector<int> want = ConvexHullIndices(lab);
        const KvMatrix hull = KvGamut::CalcConvexChromaHull(lab);
        ASSERT_EQ(hull.Width(), static_cast<int>(want.size())) << "set " << set;
        EXPECT_EQ(hull.GetType(), kLab);
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_LE(hull.GetColVector(static_cast<int>(k)).DistanceMax(lab.GetColVector(want[k])),
                      1e-12)
                << "set " << set << " column " << k;

        KvMatrix moved;
        const std::vector<int> visual = VisualHullIndices(lab, hull, moved);
        const KvMatrix vhull = KvGamut::CalcVisualChromaHull(lab, hull);
        ASSERT_EQ(vhull.Width(), static_cast<int>(visual.size())) << "set " << set;
        for (size_t k = 0; k < visual.size(); ++k)
            EXPECT_LE(
                vhull.GetColVector(static_cast<int>(k)).DistanceMax(moved.GetColVector(visual[k])),
                1e-9)
                << "set " << set << " visual column " << k;
    }
    // One point is its own hull.
    KvMatrix one(3, 1, kLab);
    one.Value(0, 0) = 50.0;
    one.Value(1, 0) = 10.0;
    EXPECT_EQ(KvGamut::CalcConvexChromaHull(one).Width(), 1);
    EXPECT_EQ(KvGamut::CalcVisualChromaHull(one, KvGamut::CalcConvexChromaHull(one)).Width(), 1);
    // No points, or no convex hull: empty hulls.
    const KvMatrix none(3, 0, kLab);
    EXPECT_EQ(KvGamut::CalcConvexChromaHull(none).Width(), 0);
    EXPECT_EQ(KvGamut::CalcVisualChromaHull(none, none).Width(), 0);
    EXPECT_EQ(KvGamut::CalcVisualChromaHull(one, none).Width(), 0);

    // A point inside takes the convex hull's lightness at its hue: (20, 28, 28), just
    // inside the edge from (70, 60, 0) to (50, 0, 60), is the visual hull's point at hue
    // 45 with L 60 (the edge's midpoint).
    KvMatrix square(3, 5, kLab);
    const double pts[5][3] = {{20, 28, 28}, {70, 60, 0}, {50, 0, 60}, {40, -60, 0}, {60, 0, -60}};
    for (int i = 0; i < 5; ++i)
        for (int r = 0; r < 3; ++r)
            square.Value(r, i) = pts[i][r];
    const KvMatrix convex = KvGamut::CalcConvexChromaHull(square);
    EXPECT_EQ(convex.Width(), 4);
    const KvMatrix visual = KvGamut::CalcVisualChromaHull(square, convex);
    bool found = false;
    for (int k = 0; k < visual.Width(); ++k)
        if (std::fabs(visual.Value(1, k) - 28.0) < 1e-9 && std::fabs(visual.Value(2, k) - 28.0) < 1e-9)
        {
            found = true;
            EXPECT_NEAR(visual.Value(0, k), 60.0, 1e-9);
        }
    EXPECT_TRUE(found);
}

// Every face of the triangulated box, the first one included: the nearest border point
// of a triangle's centre is that centre, and so is the border point along the ray from
// mid grey through it. On a bare point set the nearest border point is the nearest point.
TEST(KvGamut, BorderPointsOnEveryTriangleAndPoint)
{
    BoxModel model;
    KvGamut gamut;
    gamut.CalcGamutPoints(&model, 3, 0);
    const KvArray<KvTriangle>& triangles = gamut.GetTriangles();
    ASSERT_GT(triangles.GetCount(), 8);
    const KvVector centre = Lab(50, 0, 0);
    for (int i = 0; i < triangles.GetCount(); ++i)
    {
        KvVector mid = (triangles[i].GetP0() + triangles[i].GetP1() + triangles[i].GetP2()) / 3.0;
        mid.SetType(kLab);
        EXPECT_LE(gamut.NextBorderPoint(mid).DistanceMax(mid), 1e-9) << "triangle " << i;
        KvVector ray = mid - centre;
        ray.SetType(kLab);
        EXPECT_LE(gamut.BorderPointTriangle(centre, ray).DistanceMax(mid), 1e-9)
            << "triangle " << i;
    }
    EXPECT_LE(gamut.BorderPointTriangle(Lab(50, 45, 3), KvVector()).DistanceMax(Lab(50, 50, 3)),
              1e-9);

    KvGamut points;
    points.SetGamutPoints(gamut.GetGamutPoints(), KvVector(), KvVector());
    ASSERT_TRUE(points.GetTriangles().IsEmpty());
    const KvMatrix& p = points.GetGamutPoints();
    for (int k : {0, 1, p.Width() / 2, p.Width() - 1})
    {
        KvVector q = p.GetColVector(k);
        q.SetType(kLab);
        KvVector off = q;
        off[0] += 0.5;
        off[1] -= 0.5;
        EXPECT_LE(points.NextBorderPoint(off).DistanceMax(q), 1e-9) << "point " << k;
    }
}

// Hue differences wrap into -180..180: for a target at hue 10 the point at hue 195 lies
// 175 below it (not 185 above), so the colour is where the ray at hue 10 meets the
// segment from hue 195 to hue 20.
TEST(KvGamut, HueColourAcrossTheHueWrap)
{
    const double kDeg = 3.14159265358979323846 / 180.0;
    KvMatrix points(3, 3, kLab);
    const double hues[3] = {20.0, 100.0, 195.0};
    for (int i = 0; i < 3; ++i)
    {
        points.Value(0, i) = 50.0;
        points.Value(1, i) = 50.0 * std::cos(hues[i] * kDeg);
        points.Value(2, i) = 50.0 * std::sin(hues[i] * kDeg);
    }
    const KvVector got = KvColorConversion(
        kLab, KvGamut::NextHueColorToPoints(points, KvVector(3, kLCh, 50.0, 30.0, 10.0), 0.0));
    // A + s (B - A) = t (cos 10, sin 10) with A at hue 195 and B at hue 20.
    const double ax = points.Value(1, 2), ay = points.Value(2, 2);
    const double bx = points.Value(1, 0), by = points.Value(2, 0);
    const double ux = std::cos(10.0 * kDeg), uy = std::sin(10.0 * kDeg);
    const double s = (ay * ux - ax * uy) / ((bx - ax) * uy - (by - ay) * ux);
    EXPECT_NEAR(got[0], 50.0, 1e-9);
    EXPECT_NEAR(got[1], ax + s * (bx - ax), 1e-9);
    EXPECT_NEAR(got[2], ay + s * (by - ay), 1e-9);
}

} // namespace file_KvGamutTest
