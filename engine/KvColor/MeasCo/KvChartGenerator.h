// Device values of a test chart for a colour type and a patch count: ramps from white to
// each primary and to black, near-neutral ramps, regular grids, CMY grids on several
// black levels and, for multi-ink types, each extra ink with the process inks and with
// the other extra inks. The set is kept within a total ink limit, freed of near
// duplicates, trimmed to the wanted size, topped up with well-spread random colours and
// quantised to 256 levels. Columns are patches in the order of construction.
#pragma once

#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

class KvChartGenerator
{
public:
    // Empty samples, total ink 400.
    KvChartGenerator();
    // Device values and measurements of already printed patches (same column order); a
    // multi-ink chart reads the channel roles and the inks' contrary primaries from them.
    KvChartGenerator(const KvMatrix& device, const KvMatrix& measured);

    void SetColorSamples(const KvMatrix& device, const KvMatrix& measured);
    // Total area coverage in percent; 0 or less switches the limit off.
    void SetInkLimit(double totalInk) { fInkLimit = totalInk; }

    // Between minCount and max(minCount, maxCount) patches of the type; exactly minCount
    // when the builders give fewer. A count above kMaxPatches is error 3 (ArgErr).
    KvMatrix GenerateColors(unsigned long type, int minCount, int maxCount);

    // Builders, each a step of GenerateColors. limits and steps hold six values: grid
    // steps, the black ramp, the primary ramps, the near-neutral ramps, the ease-in
    // points of the primary ramps and their ease-out points.
    KvMatrix GenerateGradientsAndGrid(unsigned long type, int count, const KvArray<int>& limits);
    KvMatrix GenerateGradientsAndCMYK(unsigned long type, int count);
    KvMatrix GenerateMCColors(unsigned long type, int count);
    KvMatrix CreateGradientsAndGrid(unsigned long type, const KvArray<int>& steps);

    // n values i * 100 / (n - 1); (0) for n = 1; none for n <= 0.
    static KvVector GetGridSteps(int n);
    // CMY grid sizes, one per black level from black 0 up, whose cubes sum to at most
    // count; empty below 16.
    static KvArray<int> CMYKCountToCMYLutSizes(int count);
    static int CMYGridSizeToCount(const KvArray<int>& sizes);

    // 0, 1 or 2: the process ink opposite the extra ink of the channel, from the samples;
    // -1 without samples or when no sample lies within 20 of the channel's solid.
    int GetContraryPrimary(int channel) const;
    // An extra ink (channel) with cyan, magenta and yellow (and black when black >= 0),
    // n steps each; a known contrary primary leads and is never above both other inks.
    KvMatrix CreateMCColors(unsigned long type, int n, int channel, int contrary, int black);
    // Every pair of extra inks (channels from 3 on, not black) in (n - 1)^2 tints.
    static KvMatrix CreateMCOverprints(unsigned long type, int n, int black);
    // The extra-ink sets, rows C, M, Y[, K], X: the 4-ink grid without X = 0; that on n
    // black levels with fewer steps for darker levels (total ink at most 400); and both
    // without the colours where C is above both M and Y (and M, Y, K not all 0).
    static KvMatrix CreateCMYXPatches(int n);
    static KvMatrix CreateCMYKXPatches(int n);
    static KvMatrix CreateCMYRColors(int n);
    static KvMatrix CreateCMYKRColors(int n);

    // Largest patch count GenerateColors accepts.
    static constexpr int kMaxPatches = 50000;

private:
    KvMatrix fDevice;
    KvMatrix fMeasured;
    double fInkLimit = 400.0;
};
