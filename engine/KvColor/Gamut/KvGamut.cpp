/*
 * Describes the colours a device can reach and measures against their border. CalcGamutPoints runs
 * the surface of an RGB or Lab box through the device model and keeps it as triangles and as
 * points; SetGamutPoints derives the channel extremes, black, white and two chroma outlines from
 * the points. Border queries try the triangles first and fall back to the points, while hue
 * queries and chroma compression read the visual outline. The volume and the device boundary
 * search work on a transform alone and use no stored gamut.
 */
#include "KvColor/Gamut/KvGamut.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvColor/KvCIETrafo.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvFiniteInput.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvCore/KvError.h"
#include "KvMath/KvInterpolationPointSet.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvPointInterpolation.h"
#include "KvMath/KvSort.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvColor/KvColorValues.h"
#include "KvCore/KvSharedConstants.h"
#include "KvColor/KvSignatureNames.h"

namespace
{
unsigned long Cartesian(unsigned long type)
{
    return KvColorType::GetCartesianSystem(type, kLab);
}
unsigned long Polar(unsigned long type)
{
    return KvColorType::GetPolarSystem(type, kLCh);
}

KvVector ConvertIfTyped(unsigned long type, const KvVector& v)
{
    return type == 0 ? v : KvColorConversion(type, v);
}

// The hue-ordered hull columns: per step the chosen point index; a step that repeats the
// previous index is skipped, and the first index is never appended twice (its return
// leaves the previous index unchanged).
KvMatrix AppendHullColumns(const KvMatrix& points, const int* chosen, int steps)
{
    KvMatrix hull(points.Height(), steps, points.GetType());
    int count = 0, first = -1, previous = -1;
    for (int c = 0; c < steps; ++c)
    {
        const int index = chosen[c];
        // Chosen indices 5, 5, 7, 5, 7, 9 give the columns 5, 7, 9: the return to 5 is dropped,
        // and as previous is still 7, so is the next 7.
        if (index == previous || index == first) continue;
        hull.SetColVector(count++, points.GetColVector(index));
        if (first < 0) first = index;
        previous = index;
    }
    KvMatrix result(points.Height(), count, points.GetType());
    for (int c = 0; c < count; ++c)
        result.SetColVector(c, hull.GetColVector(c));
    return result;
}

// The hue angle (degrees) of the hull's polar direction for step c of 100.
double HullHue(int c)
{
    // Integer division gives whole degrees: step 1 is 3, step 50 is 181, and step 99 is 360, the
    // direction of step 0 again.
    return static_cast<double>((c * 360) / 99);
}

// Chroma at hue h (radians) of a hue table from VisualChromaHullToHueAndChroma.
double ChromaAt(const KvVector& hue, const KvVector& chroma, double h)
{
    return chroma.InterpolateValue(hue.InterpolateIndex(h));
}
} // namespace

KvGamut::KvGamut() = default;
KvGamut::~KvGamut() = default;

// The order matters: the properties and the convex outline read fPoints, and the visual outline is
// built on the convex one. The triangles are not touched here; CalcGamutPoints makes them
// beforehand.
void KvGamut::SetGamutPoints(const KvMatrix& points, const KvVector& black, const KvVector& white)
{
    fPoints = points;
    CalcProperties(black, white);
    fConvexHull = CalcConvexChromaHull(fPoints);
    fVisualHull = CalcVisualChromaHull(fPoints, fConvexHull);
}

void KvGamut::CalcProperties(const KvVector& black, const KvVector& white)
{
    const int rows = fPoints.Height();
    const int cols = fPoints.Width();
    if (cols > 0)
    {
        const KvVector first = fPoints.GetColVector(0);
        fMinimum = first;
        fMaximum = first;
        fMedian = first;
        for (int r = 0; r < rows; ++r)
        {
            const KvVector row = fPoints.GetRowVector(r);
            fMinimum[r] = row.Min();
            fMaximum[r] = row.Max();
            fMedian[r] = KvCalcVectorMedian(row);
        }
    }
    fBlack = black.GetDim() > 0 ? black : CalcBlack();
    fWhite = white.GetDim() > 0 ? white : CalcWhite();
}

// Puts in front of a device model whatever turns RGB into its device values, so that it can be
// sampled over a three-sided cube. With four or more inks a separation chooses the black, so the
// gamut found is that of the separated colours and not of every ink mix. Other models get a Lab
// input only when labSource asks for it.
void KvGamut::BuildDeviceChain(KvTrafoList& chain, KvTrafo* model, bool labSource)
{
    const unsigned long src = model->GetSrcType();
    if (KvColorType::IsDeviceSpace(src))
    {
        if (KvColorType::GetDim(src) < 4)
        {
            chain.AddBack(new KvDefaultColorTrafo(kRGB, src), true);
        }
        else
        {
            chain.AddBack(new KvDefaultColorTrafo(kRGB, kCMY), true);
            chain.AddBack(new KvGCRSeparation(KvVector(), 2.0, 0.0, 100.0, 400.0), true);
            if (KvColorType::GetDim(src) >= 5)
            {
                auto* generation = new KvMultiColorGeneration(kMultiColorSubstitute);
                chain.AddBack(generation, true);
                generation->SetupByTrafo(model);
            }
            chain.AddBack(new KvDefaultColorTrafo(0, src), true);
        }
    }
    else if (labSource)
    {
        chain.AddBack(new KvDefaultColorTrafo(kLab, src), true);
    }
    chain.AddBack(model, false);
}

void KvGamut::CalcGamutPoints(KvTrafo* deviceModel, int grid, unsigned long colourType)
{
    if (deviceModel == nullptr)
    {
        fPoints = KvMatrix();
        fTriangles.Clear();
        return;
    }
    KvTrafoList chain;
    BuildDeviceChain(chain, deviceModel, false);
    CalcTriangles(chain, grid);

    const unsigned long chainSrc = chain.GetSrcType();
    const unsigned long chainDst = chain.GetDstType(chainSrc);
    KvVector black, white;
    // Only for a device model are black and white taken through the chain; otherwise both stay
    // empty and SetGamutPoints picks them from the points.
    if (KvColorType::IsDeviceSpace(deviceModel->GetSrcType()))
    {
        black = chain.Transform(BlackRGB());
        white = chain.Transform(WhiteRGB());
    }
    const unsigned long pointType = Cartesian(colourType != 0 ? colourType : chainDst);

    const int n = KvLink::GetGridSize(3, grid);
    KvMatrix samples = KvGetSurface(KvColorType::IsCIESpace(chainSrc) ? kLab : kRGB, n);
    if (KvColorType::IsColorSpace(chainSrc)) samples = KvColorConversionMatrix(chainSrc, samples);
    const KvMatrix out = chain.TransformMatrix(samples, nullptr);
    SetGamutPoints(KvColorConversionMatrix(pointType, out), black, white);
}

// Cuts each of the six faces into (n-1) x (n-1) cells and each cell into four triangles around its
// centre: a grid of 5 gives up to 6 x 16 x 4 = 384. Every cell runs the model five times, so the
// cost grows with the square of the grid.
void KvGamut::CalcTriangles(KvTrafo& model, int grid)
{
    const int n = grid >= 3 ? grid : 5;
    const unsigned long src = model.GetSrcType();
    const unsigned long face = KvColorType::IsCIESpace(src) ? kLab : kRGB;
    const unsigned long dst = Cartesian(model.GetDstType(src));
    const KvVector lo = KvColorType::GetMinValues(face, 0);
    const KvVector hi = KvColorType::GetMaxValues(face, 0);

    fTriangles.Clear();
    fTriangles.ReSize(0, (n - 1) * (n - 1) * 24);
    const double step = 1.0 / (n - 1);

    // A face point (p, q) of face i, scaled into the box and taken through the model.
    auto eval = [&](const KvVector& norm)
    {
        KvVector v(3, face);
        for (int k = 0; k < 3; ++k)
            v[k] = lo[k] + norm[k] * (hi[k] - lo[k]);
        return KvColorConversion(dst, model.Transform(ConvertIfTyped(src, v)));
    };
    auto facePoint = [](int i, double p, double q)
    {
        // Rotating the triple moves the fixed coordinate: face 0 is (p, q, 0), face 1 (q, 0, p),
        // face 2 (0, p, q), and faces 3 to 5 have 1 in place of 0.
        const double triple[3] = {p, q, i < 3 ? 0.0 : 1.0};
        KvVector v(3);
        for (int k = 0; k < 3; ++k)
            v[k] = triple[(i + k) % 3];
        return v;
    };
    auto distinct = [](const KvVector& a, const KvVector& b) { return a.DistanceSqr(b) > 0.01; };

    for (int i = 0; i < 6; ++i)
        for (int j = 1; j < n; ++j)
            for (int k = 1; k < n; ++k)
            {
                const double p0 = (j - 1) * step, p1 = j * step;
                const double q0 = (k - 1) * step, q1 = k * step;
                const KvVector n00 = facePoint(i, p0, q0), n01 = facePoint(i, p0, q1);
                const KvVector n10 = facePoint(i, p1, q0), n11 = facePoint(i, p1, q1);
                const KvVector centre = (n00 + n01 + n10 + n11) * 0.25;
                const KvVector c00 = eval(n00), c01 = eval(n01), c10 = eval(n10), c11 = eval(n11),
                               cc = eval(centre);
                const KvVector* corners[4][2] = {
                    {&c00, &c01}, {&c01, &c11}, {&c11, &c10}, {&c10, &c00}};
                for (auto& edge : corners)
                {
                    const KvVector& a = *edge[0];
                    const KvVector& b = *edge[1];
                    // Different device values can give nearly the same colour. A triangle with two
                    // corners no more than 0.1 apart (0.01 squared) is close to a line and is left
                    // out.
                    if (!distinct(a, b) || !distinct(b, cc) || !distinct(cc, a)) continue;
                    KvTriangle t;
                    t.Init(a, b, cc);
                    fTriangles.AddBack(t);
                }
            }
    KvArray<KvTriangle> trimmed(fTriangles.GetData(), fTriangles.GetCount());
    fTriangles = trimmed;
}

// Looks for the lowest lightness plus half the chroma, so a slightly lighter neutral beats a
// coloured dark: L 10 with C 4 scores 12, L 8 with C 12 scores 14. On equal scores the earlier
// point stays.
KvVector KvGamut::CalcBlack() const
{
    if (fPoints.Width() == 0) return KvVector();
    const KvMatrix lch = KvCIEConversionMatrix(kLCh, fPoints);
    int best = 0;
    double bestValue = lch.Value(0, 0) + 0.5 * lch.Value(1, 0);
    for (int c = 1; c < lch.Width(); ++c)
    {
        const double v = lch.Value(0, c) + 0.5 * lch.Value(1, c);
        if (v < bestValue)
        {
            bestValue = v;
            best = c;
        }
    }
    return fPoints.GetColVector(best);
}

// Builds an ideal from the largest X, Y and Z, which may come from different points, and takes the
// point nearest to it. With (90, 95, 70) and (85, 100, 75) the ideal is (90, 100, 75); the squared
// distances are 50 and 25, so the second is white.
KvVector KvGamut::CalcWhite() const
{
    if (fPoints.Width() == 0) return KvVector();
    const KvMatrix xyz = KvColorConversionMatrix(kXYZ, fPoints);
    KvVector ref(3, kXYZ);
    for (int r = 0; r < 3; ++r)
        ref[r] = xyz.GetRowVector(r).Max();
    int best = 0;
    double bestValue = xyz.GetColVector(0).DistanceSqr(ref);
    for (int c = 1; c < xyz.Width(); ++c)
    {
        const double v = xyz.GetColVector(c).DistanceSqr(ref);
        if (v < bestValue)
        {
            bestValue = v;
            best = c;
        }
    }
    return fPoints.GetColVector(best);
}

// For each of 100 hue directions takes the point that reaches farthest along it, which is a corner
// of the convex outline in the plane of the two colour axes. Lightness plays no part in the
// choice, but each column keeps that of its point.
KvMatrix KvGamut::CalcConvexChromaHull(const KvMatrix& points)
{
    const unsigned long cart = Cartesian(points.GetType());
    const unsigned long polar = Polar(points.GetType());
    const KvMatrix p = KvColorConversionMatrix(cart, points);
    if (p.Width() == 0) return KvMatrix(KvColorType::GetDim(cart), 0, cart);
    int chosen[100];
    for (int c = 0; c < 100; ++c)
    {
        const KvVector dir = KvColorConversion(cart, KvColor(polar, 0.0, 100.0, HullHue(c)));
        int best = 0;
        double bestValue = p.Value(1, 0) * dir[1] + p.Value(2, 0) * dir[2];
        for (int i = 1; i < p.Width(); ++i)
        {
            const double v = p.Value(1, i) * dir[1] + p.Value(2, i) * dir[2];
            if (v > bestValue)
            {
                bestValue = v;
                best = i;
            }
        }
        chosen[c] = best;
    }
    return AppendHullColumns(p, chosen, 100);
}

// Sets a probe 20 units outside the convex outline for each hue and takes the nearest point, so a
// point in a dent between two convex corners can be chosen too.
KvMatrix KvGamut::CalcVisualChromaHull(const KvMatrix& points, const KvMatrix& convexHull)
{
    const unsigned long cart = Cartesian(points.GetType());
    const unsigned long polar = Polar(points.GetType());
    KvMatrix p = KvColorConversionMatrix(cart, points);
    if (p.Width() == 0 || convexHull.Width() == 0) return KvMatrix(p.Height(), 0, cart);
    p.Clone(); // the lightness is replaced below; the caller's points stay
    // Every point takes the lightness of the convex outline at its hue, so that its own does not
    // count in the distance to the probe. The columns returned carry this replaced lightness.
    for (int i = 0; i < p.Width(); ++i)
        p.Value(0, i) = NextHueColorToPoints(convexHull, p.GetColVector(i), 0.0)[0];
    int chosen[100];
    for (int h = 0; h < 100; ++h)
    {
        const KvVector probe = KvColorConversion(
            cart, NextHueColorToPoints(convexHull, KvColor(polar, 0.0, 100.0, HullHue(h)), 20.0));
        int best = 0;
        double bestValue = p.GetColVector(0).DistanceSqr(probe);
        for (int i = 1; i < p.Width(); ++i)
        {
            const double v = p.GetColVector(i).DistanceSqr(probe);
            if (v < bestValue)
            {
                bestValue = v;
                best = i;
            }
        }
        chosen[h] = best;
    }
    return AppendHullColumns(p, chosen, 100);
}

// Finds the colour an outline has at the hue of the given one: it picks the nearest column on
// either side in hue and cuts the line between them with the ray from the neutral axis through the
// colour. Lightness is interpolated along with the rest. The columns may come in any order, the
// answer has the colour's own type, and an empty outline is error 3.
KvVector KvGamut::NextHueColorToPoints(const KvMatrix& points, const KvVector& colour,
                                       double offset)
{
    // A NaN hue matches no neighbour and a finite but meaningless hull colour would come
    // back.
    KvRequireFinite(colour, "the colour", __FILE__, __LINE__);
    KvRequireFinite(offset, "the chroma offset", __FILE__, __LINE__);
    const unsigned long type = colour.GetType();
    const unsigned long cart = Cartesian(type);
    const unsigned long polar = Polar(type);
    KvMatrix p = KvColorConversionMatrix(cart, points);
    if (p.Width() == 0) throw KvError(3, nullptr, __FILE__, __LINE__);
    const KvVector target = KvColorConversion(polar, colour);
    const KvVector targetCart = KvColorConversion(cart, colour);

    if (offset != 0.0)
    {
        p.Clone(); // moved below; the caller's points stay
        double meanA = 0.0, meanB = 0.0;
        for (int i = 0; i < p.Width(); ++i)
        {
            meanA += p.Value(1, i);
            meanB += p.Value(2, i);
        }
        meanA /= p.Width();
        meanB /= p.Width();
        // Moves the points away from their own mean, not from the neutral axis, and keeps their
        // lightness. With the mean at (0, 0) and an offset of 20, (30, 40) goes to (42, 56). A
        // point on the mean has no direction and stays.
        for (int i = 0; i < p.Width(); ++i)
        {
            const double da = p.Value(1, i) - meanA, db = p.Value(2, i) - meanB;
            const double len = std::sqrt(da * da + db * db);
            if (len <= 0.0) continue;
            p.Value(1, i) += da / len * offset;
            p.Value(2, i) += db / len * offset;
        }
    }

    const KvMatrix pp = KvColorConversionMatrix(polar, p);
    int upper = 0, lower = 0;
    double dUpper = -1000.0, dLower = 1000.0;
    for (int i = 0; i < pp.Width(); ++i)
    {
        double d = target[2] - pp.Value(2, i);
        // Hue differences are taken the short way round: a target at 350 and a point at 10 differ
        // by 340, which becomes -20, so the point counts as the next one above.
        if (d < -180.0) d += 360.0;
        if (d > 180.0) d -= 360.0;
        if (d == 0.0) return KvColorConversion(type, p.GetColVector(i));
        if (d < 0.0 && d > dUpper)
        {
            dUpper = d;
            upper = i;
        }
        else if (d > 0.0 && d < dLower)
        {
            dLower = d;
            lower = i;
        }
    }

    const KvVector up = p.GetColVector(upper);
    const KvVector lo = p.GetColVector(lower);
    // Solves s1 * up + s2 * lo = target in the colour plane; s2 / (s1 + s2) is then where the
    // target's ray crosses the line. With up (0, 40), lo (40, 0) and target (5, 15), s1 is 0.375
    // and s2 0.125, so w is 0.25 and the result (10, 30).
    KvMatrix m(2, 2);
    m.Value(0, 0) = up[1];
    m.Value(0, 1) = lo[1];
    m.Value(1, 0) = up[2];
    m.Value(1, 1) = lo[2];
    const KvMatrix inv = m.Inv();
    double w;
    if (inv.Width() == 2)
    {
        const double s1 = inv.Value(0, 0) * targetCart[1] + inv.Value(0, 1) * targetCart[2];
        const double s2 = inv.Value(1, 0) * targetCart[1] + inv.Value(1, 1) * targetCart[2];
        w = s1 + s2 == 0.0 ? 0.0 : s2 / (s1 + s2);
    }
    else
    {
        w = dLower + dUpper == 0.0 ? 0.5 : dUpper / (dLower + dUpper);
    }
    w = std::clamp(w, 0.0, 1.0);
    return KvColorConversion(type, up + (lo - up) * w);
}

KvVector KvGamut::GetHueMaxColor(const KvVector& colour, double offset) const
{
    return NextHueColorToPoints(fVisualHull, colour, offset);
}

void KvGamut::RequirePoints() const
{
    // A gamut without points or surface has no border to measure against.
    if (fPoints.Width() == 0 && fTriangles.IsEmpty()) throw KvError(3, nullptr, __FILE__, __LINE__);
}

KvVector KvGamut::NextPointTriangle(const KvVector& p) const
{
    // A NaN point is nearer to no triangle: the first one would be answered.
    KvRequireFinite(p, "the point", __FILE__, __LINE__);
    if (fTriangles.IsEmpty()) return KvVector();
    KvVector best;
    double bestDistance = 0.0;
    for (int i = 0; i < fTriangles.GetCount(); ++i)
    {
        KvVector nearest;
        const double d = fTriangles[i].PointDistance(p, &nearest);
        if (i == 0 || d < bestDistance)
        {
            bestDistance = d;
            best = nearest;
        }
    }
    best.SetType(p.GetType());
    return best;
}

// Points inside and outside alike go to the nearest place on the surface. Without triangles
// NextPointTriangle answers an empty vector, and the nearest stored point is taken instead.
KvVector KvGamut::NextBorderPoint(const KvVector& p) const
{
    RequirePoints();
    KvRequireFinite(p, "the point", __FILE__, __LINE__);
    const KvVector q = KvColorConversion(fPoints.GetType(), p);
    KvVector result = NextPointTriangle(q);
    if (result.GetDim() == 0)
    {
        KvFindNearestPoints finder(1, 0.0, 0.0);
        finder.SetSrcPointSet(fPoints);
        finder.SetDstPointSet(fPoints);
        finder.FindInterpolationPoints(q);
        const KvArray<int> ids = finder.GetPointIDs();
        if (ids.IsEmpty()) throw KvError(3, nullptr, __FILE__, __LINE__);
        result = fPoints.GetColVector(ids[0]);
    }
    result.SetType(fPoints.GetType());
    return KvColorConversion(p.GetType(), result);
}

// Returns an empty vector when the line from the centre hits no triangle, on which BorderPoint
// turns to SearchBorder.
KvVector KvGamut::BorderPointTriangle(const KvVector& centre, const KvVector& direction) const
{
    if (direction.GetDim() == 0) return NextPointTriangle(centre);
    KvVector best;
    double bestValue = 0.0;
    bool found = false;
    for (int i = 0; i < fTriangles.GetCount(); ++i)
    {
        KvVector hit;
        if (!fTriangles[i].TestLine(centre, direction, &hit)) continue;
        const double v = (hit - centre) * direction;
        // A folded surface can be crossed several times and the outermost crossing counts: of hits
        // at 30 and 55 along a unit direction the one at 55 is kept.
        if (!found || v > bestValue)
        {
            found = true;
            bestValue = v;
            best = hit;
        }
    }
    if (found) best.SetType(centre.GetType());
    return best;
}

// Halves the stretch between the centre and the edge of the points' bounding box ten times, asking
// at each step whether the probe still lies among the points. fMinimum and fMaximum must therefore
// belong to the current fPoints.
KvVector KvGamut::SearchBorder(const KvVector& centre, const KvVector& a) const
{
    KvAutoFindPoints finder(0.1);
    finder.SetSrcPointSet(fPoints);
    finder.SetDstPointSet(fPoints);
    KvGeneralInterpolation interpolation(0.001, 100);
    interpolation.SetErrLimit(0.1);
    interpolation.SetMaxIter(100);

    const int dim = centre.GetDim();
    // The finder looks into the 2^dim orthants around a probe.
    if (dim > 20) throw KvError(3, nullptr, __FILE__, __LINE__);
    KvVector corner = centre;
    for (int k = 0; k < dim; ++k)
        corner[k] = a[k] > 0.0 ? fMaximum[k] : fMinimum[k];
    const double aa = a * a;
    // hi is the corner's projection on the direction; no place inside the box lies beyond it. From
    // (50, 0, 0) along (0.6, 0.8, 0) with maxima (100, 60, 60) it is 0.6 * 50 + 0.8 * 60 = 78,
    // which ten halvings narrow to about 0.08.
    double lo = 0.0, hi = aa > 0.0 ? ((corner - centre) * a) / aa : 0.0;
    const int inside = 1 << dim;
    double m = 0.0;
    for (int step = 0; step < 10; ++step)
    {
        m = 0.5 * (lo + hi);
        const KvVector probe = centre + a * m;
        finder.FindInterpolationPoints(probe);
        bool in = finder.GetPointIDs().GetCount() >= inside;
        // As many neighbours as orthants (8 in three channels) count as inside at once. With
        // fewer, the probe is still inside if interpolating between those found reaches it with a
        // delta under 0.2; with none it is outside.
        if (!in && finder.GetPointIDs().GetCount() > 0)
        {
            const KvMatrix found = finder.GetSrcPoints();
            interpolation.Init(found, found);
            long ref = 0;
            interpolation.CalcWeights(probe, ref);
            in = interpolation.GetDelta() < 0.2;
        }
        if (in)
            lo = m;
        else
            hi = m;
    }
    KvVector result = centre + a * m;
    result.SetType(fPoints.GetType());
    return result;
}

KvVector KvGamut::BorderPoint(const KvVector& centre, const KvVector& direction) const
{
    if (direction.GetDim() == 0) return NextBorderPoint(centre);
    if (centre.GetType() != direction.GetType()) throw KvError(10, nullptr, __FILE__, __LINE__);
    RequirePoints();
    // A NaN ray hits no triangle and the border search would halve NaN ten times.
    KvRequireFinite(centre, "the centre", __FILE__, __LINE__);
    KvRequireFinite(direction, "the direction", __FILE__, __LINE__);
    const unsigned long type = fPoints.GetType();
    const KvVector c = KvColorConversion(type, centre);
    // A direction is a difference and cannot be converted alone where the conversion is not
    // linear, so its end point is converted and the centre taken off again. A zero direction
    // becomes the diagonal, since the length is divided by next.
    KvVector a = KvColorConversion(type, centre + direction) - c;
    if (a.LengthSqr() == 0.0) a.Fill(1.0);
    a /= a.Length();
    if (!fTriangles.IsEmpty())
    {
        KvVector hit = BorderPointTriangle(c, a);
        if (hit.GetDim() > 0)
        {
            hit.SetType(type);
            return hit;
        }
    }
    if (fPoints.Width() == 0) throw KvError(3, nullptr, __FILE__, __LINE__);
    return KvColorConversion(centre.GetType(), SearchBorder(c, a));
}

// Measures along the line from the centre through the colour, in the points' space; the result is
// positive outside the border and negative inside. With the centre at 0 and the border at 50, a
// colour at 30 gives -20 and one at 60 gives 10. An empty centre means the median of the points,
// or GrayLab when there is none.
double KvGamut::CalcBorderDistance(const KvVector& colour, const KvVector& centre,
                                   KvVector* border) const
{
    RequirePoints();
    KvRequireFinite(colour, "the colour", __FILE__, __LINE__);
    KvRequireFinite(centre, "the centre", __FILE__, __LINE__);
    const unsigned long type = fPoints.GetType();
    KvVector c = centre.GetDim() > 0 ? centre : fMedian;
    if (c.GetDim() == 0) c = GrayLab();
    c = KvColorConversion(type, c);
    const KvVector x = KvColorConversion(type, colour);
    KvVector direction = x - c;
    // A colour almost on the centre gives no reliable direction, so each channel is shifted by 1.
    if (direction.LengthSqr() < 1.0) direction += 1.0;
    const KvVector b = KvColorConversion(type, BorderPoint(c, direction));
    const KvVector diff = x - b;
    double distance = diff.Length();
    if (direction * diff < 0.0) distance = -distance;
    if (border != nullptr) *border = b;
    return distance;
}

// Turns the outline into a table sorted by hue in radians, with one closing entry beyond the last
// column, so that a hue past that column still lies between two entries. An empty outline gives
// two empty vectors, which CalcChromaCompression answers with error 3.
void VisualChromaHullToHueAndChroma(KvMatrix& hull, KvVector& hue, KvVector& chroma)
{
    const int n = hull.Width();
    hue = KvVector(n + 1);
    chroma = KvVector(n);
    for (int i = 0; i < n; ++i)
    {
        const double a = hull.Value(1, i), b = hull.Value(2, i);
        double h = std::atan2(b, a);
        if (h < 0.0) h += 2.0 * kPi;
        hue[i] = h;
        chroma[i] = std::sqrt(a * a + b * b);
    }
    if (n == 0)
    {
        hue = KvVector();
        chroma = KvVector();
        return;
    }
    hue[n] = hue[0] + 2.0 * kPi;
    // The closing entry is the largest hue: sorting the first n pairs keeps it last.
    KvSortRefVector sorter(hue, chroma);
    KvQuickSort(sorter, 0, n - 1);
    chroma.AddValue(n, chroma[0]);
}

// Compares the two outlines at 17 hues, 22.5 degrees apart, the last repeating the first. The
// gamut's own chroma is also read 11.25 degrees to each side, and a source chroma between the
// smallest and largest of the three leaves the factor at 1, so a small hue shift between the
// outlines has little effect.
void KvGamut::CalcChromaCompression(KvGamut& source, unsigned long colourType,
                                    KvVector& sourceChroma, KvVector& factors)
{
    KvMatrix srcHull = KvColorConversionMatrix(colourType, source.fVisualHull);
    KvMatrix ownHull = KvColorConversionMatrix(colourType, fVisualHull);
    KvVector srcHue, srcC, ownHue, ownC;
    VisualChromaHullToHueAndChroma(srcHull, srcHue, srcC);
    VisualChromaHullToHueAndChroma(ownHull, ownHue, ownC);
    if (srcC.GetDim() == 0 || ownC.GetDim() == 0) throw KvError(3, nullptr, __FILE__, __LINE__);

    sourceChroma = KvVector(17);
    factors = KvVector(17);
    const double twoPi = 2.0 * kPi;
    for (int i = 0; i <= 16; ++i)
    {
        const double h = i * twoPi * 0.0625;
        double below = h - kPi / 16.0;
        if (below < 0.0) below += twoPi;
        double above = h + kPi / 16.0;
        if (above > twoPi) above -= twoPi;
        const double s = ChromaAt(srcHue, srcC, h);
        const double c0 = ChromaAt(ownHue, ownC, h);
        const double c1 = ChromaAt(ownHue, ownC, below);
        const double c2 = ChromaAt(ownHue, ownC, above);
        const double m = std::min({c0, c1, c2});
        const double M = std::max({c0, c1, c2});
        sourceChroma[i] = s;
        // The added 1 keeps the division defined at chroma 0. A source of 50 against 55 gives 56 /
        // 51 = 1.10; 40 against 60 would give 1.49 and is held at 1.25. A source of 80 against 60
        // gives 0.8 + 0.2 * 61 / 81 = 0.95, so the factor stays above 0.8.
        if (s < m)
            factors[i] = std::min((m + 1.0) / (s + 1.0), 1.25);
        else if (s > M)
            factors[i] = 0.8 + 0.2 * (M + 1.0) / (s + 1.0);
        else
            factors[i] = 1.0;
    }
}

// Cuts the body into tetrahedra that reach from the colour of GrayRGB to the surface cells and
// adds up their volumes in cubic Lab units. A null model gives 0, and a grid below 2 is taken as
// 9.
double KvGamut::TrafoToGamutVolume(KvTrafo* deviceModel, int grid)
{
    if (deviceModel == nullptr) return 0.0;
    const int n = grid < 2 ? 9 : grid;
    KvTrafoList chain;
    BuildDeviceChain(chain, deviceModel, true);
    const unsigned long src = chain.GetSrcType();
    const KvVector lo = KvColorType::GetMinValues(src, 0);
    const KvVector hi = KvColorType::GetMaxValues(src, 0);
    const KvVector centre =
        KvColorConversion(kLab, chain.Transform(KvColorConversion(src, GrayRGB())));

    KvMatrix samples(3, n * n, src);
    std::vector<KvVector> face(static_cast<size_t>(n) * n);
    double sum = 0.0;
    for (int f = 0; f < 6; ++f)
    {
        const int fixedAxis = f / 2;
        const double fixedValue = f % 2;
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
            {
                const double s = static_cast<double>(j) / (n - 1);
                const double t = static_cast<double>(k) / (n - 1);
                double u[3];
                u[fixedAxis] = fixedValue;
                const int free1 = fixedAxis == 0 ? 1 : 0;
                const int free2 = fixedAxis == 2 ? 1 : 2;
                u[free1] = s;
                u[free2] = t;
                for (int c = 0; c < 3; ++c)
                    samples.Value(c, j * n + k) = lo[c] + u[c] * (hi[c] - lo[c]);
            }
        const KvMatrix lab = KvColorConversionMatrix(kLab, chain.TransformMatrix(samples, nullptr));
        for (int i = 0; i < n * n; ++i)
            face[i] = lab.GetColVector(i) - centre;
        for (int j = 0; j + 1 < n; ++j)
            for (int k = 0; k + 1 < n; ++k)
            {
                const KvVector& p00 = face[j * n + k];
                const KvVector& p01 = face[j * n + k + 1];
                const KvVector& p10 = face[(j + 1) * n + k];
                const KvVector& p11 = face[(j + 1) * n + k + 1];
                // Each cell is two tetrahedra sharing the diagonal from p01 to p10. A volume is a
                // sixth of the triple product, and the sixth is taken at the return: edges of 10
                // along the three axes give 1000 / 6 = 167. The absolute value makes the winding
                // of the faces irrelevant.
                const KvVector cross = CrossProduct(p01, p10);
                sum += std::fabs(p00 * cross) + std::fabs(p11 * cross);
            }
    }
    return sum / 6.0;
}

// Searches the t at which start + direction * t brings a device channel to its limit. A coarse
// scan picks the t with the most central device values, doubling looks for a t beyond the limit,
// and halving closes in. Every evaluation overwrites point and deviceValues, so the last one made
// must be for the t returned.
double FindDCSBoundary(KvTrafo& trafo, const KvVector& start, const KvVector& direction,
                       KvVector& point, KvVector& deviceValues, double tolerance)
{
    // A NaN line never leaves the band: the search would report the 20th doubling.
    KvRequireFinite(start, "the line start", __FILE__, __LINE__);
    KvRequireFinite(direction, "the line direction", __FILE__, __LINE__);
    KvRequireFinite(tolerance, "the tolerance", __FILE__, __LINE__);
    const unsigned long dstType = trafo.GetDstType(trafo.GetSrcType());
    const double minimum = KvColorType::GetMinValue(dstType, 0);
    const double maximum = KvColorType::GetMaxValue(dstType, 0);
    const double mid = 0.5 * (minimum + maximum);
    if (tolerance <= 0.0) tolerance = 1.0 / 255.0;

    auto evaluate = [&](double t)
    {
        point = start + direction * t;
        deviceValues = trafo.Transform(point);
        return deviceValues;
    };

    // lo and hi gather the extremes of all channels over the scan, so the limits are those the
    // transform reaches there and not the nominal range.
    double bestT = 0.0, bestScore = 0.0, lo = mid, hi = mid;
    bool first = true;
    auto scan = [&](double t)
    {
        const KvVector out = evaluate(t);
        double score = 0.0;
        for (int i = 0; i < out.GetDim(); ++i)
        {
            score += std::fabs(out[i] - mid);
            lo = std::min(lo, out[i]);
            hi = std::max(hi, out[i]);
        }
        if (first || score < bestScore)
        {
            first = false;
            bestScore = score;
            bestT = t;
        }
    };
    scan(0.0);
    scan(0.25);
    scan(0.5);
    for (double t = 1.0; t <= 128.0; t *= 2.0)
        scan(t);
    for (double t = 0.25; t <= 64.0; t *= 2.0)
        scan(-t);

    // With 0 and 255 reached and a tolerance of 1 / 255 the band is 1 to 254.
    const double bandLo = lo + tolerance * (hi - lo);
    const double bandHi = hi - tolerance * (hi - lo);
    auto inBand = [&](const KvVector& out, bool cut)
    {
        const int dim = cut && out.GetDim() >= 4 ? 3 : out.GetDim();
        for (int i = 0; i < dim; ++i)
            if (out[i] < bandLo || out[i] > bandHi) return false;
        return true;
    };

    double outer = bestT == 0.0 ? 1.0 : 2.0 * std::fabs(bestT);
    for (int i = 0; i < 20; ++i)
    {
        if (!inBand(evaluate(outer), false)) break;
        outer *= 2.0;
    }

    double inner = bestT;
    double middle = inner;
    for (int i = 0; i < 20; ++i)
    {
        // inner moves only to places within the band and outer only to places outside it. With
        // four or more channels just the first three are judged here, and only these are handed
        // back, while the doubling above judges all of them.
        middle = 0.5 * (inner + outer);
        const KvVector out = evaluate(middle);
        if (inBand(out, true))
            inner = middle;
        else
            outer = middle;
    }
    if (deviceValues.GetDim() >= 4)
    {
        KvVector cut(3, deviceValues.GetType());
        for (int i = 0; i < 3; ++i)
            cut[i] = deviceValues[i];
        deviceValues = cut;
    }
    return middle;
}
