// PDF component values of a colour space to engine colour values.
#pragma once

#include "KvColor/KvColorTrafo.h"
#include "KvPDF/PDFObj.h"
#include "KvPDF/PDFStreams.h"

// 'CMYK', 'RGB ' and multi-colour types: min + v * (max - min) per channel; 'GRAY': the
// first value inverted first (PDF gray 1 is white); every other type: the values
// unchanged, typed with the space's type when the channel counts agree. Lab values of a
// space whose /WhitePoint is another white than D50 are adapted to D50 Lab; a white
// point that is no white is error 10 when the transform is made. A Lab space's a* and b*
// are clipped to its /Range (four ascending numbers, -100 100 -100 100 without one), and
// gray values outside 0..1 are error 10 quoting the value given.
class PDF2ColorTrafo : public KvNorm2ColorTrafo
{
public:
    explicit PDF2ColorTrafo(const PDFObj& space, PDFTools::ColorTypeMemo* memo = nullptr);
    ~PDF2ColorTrafo() override;
    KvVector Transform(const KvVector& in) override;

private:
    // A Lab space's /WhitePoint other than D50: its values are taken to D50 Lab through
    // XYZ with the Bradford adaptation from fWhite (XYZ, Y 100).
    bool fAdapt = false;
    KvVector fWhite;
    KvMatrix fAdaptation;
    // A CalRGB (3) or CalGray (1) space: its values go through fGamma and fMatrix to XYZ
    // of fCalWhite (its white point, D50 without one), then to Lab of that white.
    int fCal = 0;
    double fGamma[3] = {1.0, 1.0, 1.0};
    double fMatrix[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    KvVector fCalWhite;
    // A Lab space's /Range: amin, amax, bmin, bmax; a* and b* are clipped to it.
    bool fLab = false;
    double fLabRange[4] = {-100.0, 100.0, -100.0, 100.0};
};
