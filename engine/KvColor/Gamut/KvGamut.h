// Gamut model: the colours a device can reach, computed from a device model (device
// values to a CIE colour) or handed over as a point set. It keeps the surface points, a
// triangulated surface, per-channel minimum, maximum and median, the black and white
// point and two chroma hulls in the a/b plane (a convex one and a visual one that
// follows the dents of the gamut), and answers where a ray leaves the gamut, how far a
// colour lies inside or outside, which colour has the largest chroma at a hue, how much
// chroma to compress or expand per hue between two gamuts and how large the gamut is.
#pragma once

#include "KvCore/KvObject.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTriangle.h"
#include "KvMath/KvVector.h"

class KvTrafo;
class KvTrafoList;

class KvGamut : public KvObject
{
public:
    // An empty gamut: no points, empty vectors, no triangles.
    KvGamut();
    ~KvGamut() override;

    // Stores the points (one column per colour, rows the channels of a Lab-like type),
    // then the properties and both chroma hulls; the triangles stay as they were.
    void SetGamutPoints(const KvMatrix& points, const KvVector& black, const KvVector& white);
    // Minimum, maximum and median per row; black and white as given, or searched among
    // the points when the given one is empty.
    void CalcProperties(const KvVector& black, const KvVector& white);
    // Triangles and surface points of a device model. colourType 0: the cartesian partner
    // of the model's destination type. A null model empties points and triangles only.
    void CalcGamutPoints(KvTrafo* deviceModel, int grid, unsigned long colourType);
    // The triangulated surface of a model (a grid below 3 takes 5 points per edge).
    void CalcTriangles(KvTrafo& model, int grid);

    // Darkest (smallest L + C / 2) and lightest (nearest to the XYZ maxima) point.
    KvVector CalcBlack() const;
    KvVector CalcWhite() const;
    KvVector Black() const { return fBlack; }
    KvVector White() const { return fWhite; }

    // Nearest point of the triangulated surface (empty without triangles).
    KvVector NextPointTriangle(const KvVector& p) const;
    // Nearest border point: on the surface, else the nearest gamut point.
    KvVector NextBorderPoint(const KvVector& p) const;
    // Where the ray from centre along direction leaves the gamut. Centre and direction
    // of different colour types: error 10.
    KvVector BorderPoint(const KvVector& centre, const KvVector& direction) const;
    // The same on the triangulated surface; empty when no triangle is hit.
    KvVector BorderPointTriangle(const KvVector& centre, const KvVector& direction) const;
    // Signed distance of colour from the border on the ray from centre (empty: the
    // median): negative inside, 0 on the border, positive outside. border (may be null)
    // receives the border point.
    double CalcBorderDistance(const KvVector& colour, const KvVector& centre,
                              KvVector* border) const;
    // Per hue (17 entries, hue i * 2 pi / 16) the source gamut's chroma and the factor
    // from it to this gamut's chroma: expansion up to 1.25, compression down to 0.8.
    void CalcChromaCompression(KvGamut& source, unsigned long colourType, KvVector& sourceChroma,
                               KvVector& factors);
    // The colour of largest chroma at the colour's hue (on the visual chroma hull).
    KvVector GetHueMaxColor(const KvVector& colour, double offset) const;

    static KvMatrix CalcConvexChromaHull(const KvMatrix& points);
    static KvMatrix CalcVisualChromaHull(const KvMatrix& points, const KvMatrix& convexHull);
    // The colour on the polygon of the points at the colour's hue; with an offset the
    // points are first pushed that far outward (in a/b) from their mean.
    static KvVector NextHueColorToPoints(const KvMatrix& points, const KvVector& colour,
                                         double offset);
    // Volume of a device model's gamut in Lab units cubed (tetrahedra from the grey
    // centre to the sampled cube faces; a grid below 2 takes 9 points per edge). Null: 0.
    static double TrafoToGamutVolume(KvTrafo* deviceModel, int grid);

    const KvMatrix& GetGamutPoints() const { return fPoints; }
    const KvVector& GetMinimum() const { return fMinimum; }
    const KvVector& GetMaximum() const { return fMaximum; }
    const KvVector& GetMedian() const { return fMedian; }
    const KvMatrix& GetVisualChromaHull() const { return fVisualHull; }
    const KvMatrix& GetConvexChromaHull() const { return fConvexHull; }
    const KvArray<KvTriangle>& GetTriangles() const { return fTriangles; }

private:
    // The chain that takes RGB (device models) or, with labSource, Lab (CIE models)
    // to the model's source type, followed by the model (referenced).
    static void BuildDeviceChain(KvTrafoList& chain, KvTrafo* model, bool labSource);
    KvVector SearchBorder(const KvVector& centre, const KvVector& a) const;
    void RequirePoints() const;

    KvMatrix fPoints;
    KvVector fMinimum;
    KvVector fMaximum;
    KvVector fBlack;
    KvVector fWhite;
    KvVector fMedian;
    KvMatrix fVisualHull;
    KvMatrix fConvexHull;
    KvArray<KvTriangle> fTriangles;
};

// Hue (radians, 0..2 pi, rising) and chroma of the hull's columns, each with one closing
// entry: hue gets the first column's hue plus 2 pi, chroma the chroma of the smallest hue.
void VisualChromaHullToHueAndChroma(KvMatrix& hull, KvVector& hue, KvVector& chroma);

// The parameter t at which the output of trafo for start + t direction leaves the band
// of its range (tolerance <= 0: 1/255); point and deviceValues receive the last
// evaluation (device values cut to 3 channels when they had more).
double FindDCSBoundary(KvTrafo& trafo, const KvVector& start, const KvVector& direction,
                       KvVector& point, KvVector& deviceValues, double tolerance);
