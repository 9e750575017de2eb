// A synthetic display for the monitor tests: sRGB-like primaries (D50 white), gamma 2.2
// and a 2 % blue cast, and a measurement chart of it.
#pragma once

#include <algorithm>
#include <cmath>

#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace displaytest
{

// XYZ of the display for RGB values 0..255.
inline KvVector SyntheticXYZ(const KvVector& rgb)
{
    static const double m[3][3] = {{43.61, 38.51, 14.31}, {22.25, 71.69, 6.06},
                                   {1.39, 9.71, 71.39}};
    double lin[3];
    for (int i = 0; i < 3; ++i)
        lin[i] = std::pow(std::max(0.0, rgb[i]) / 255.0, 2.2);
    KvVector xyz(3, 'XYZ ');
    for (int r = 0; r < 3; ++r)
        xyz[r] = m[r][0] * lin[0] + m[r][1] * lin[1] + m[r][2] * lin[2];
    xyz[2] *= 1.02;
    return xyz;
}

// count patches: the corners of the cube, a grey ramp, then a pseudo-random scatter
// fixed by seed; xyz is what the display shows for them.
inline void Chart(int count, KvMatrix& rgb, KvMatrix& xyz, unsigned seed)
{
    rgb = KvMatrix(3, count, 'RGB ');
    xyz = KvMatrix(3, count, 'XYZ ');
    for (int i = 0; i < count; ++i)
    {
        KvVector v(3, 'RGB ');
        if (i < 8)
            for (int k = 0; k < 3; ++k)
                v[k] = (i >> k) & 1 ? 255 : 0;
        else if (i < 20)
            v[0] = v[1] = v[2] = (i - 7) * 255.0 / 13;
        else
            for (int k = 0; k < 3; ++k)
            {
                seed = seed * 1103515245u + 12345u;
                v[k] = (seed >> 16) % 256;
            }
        rgb.SetColVector(i, v);
        xyz.SetColVector(i, SyntheticXYZ(v));
    }
}

} // namespace displaytest
