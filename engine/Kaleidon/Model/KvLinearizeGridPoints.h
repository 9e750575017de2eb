// Where the nodes of a LUT grid lie along each device axis. For every channel of a
// device colour type one ascending vector of node positions in 0..1 (first 0, last 1):
// node k of an n-node grid lies at gp[k]. As a transform it maps an evenly spaced grid
// coordinate to the node position (k/(n-1) becomes gp[k]); CalcLinearization and
// ScaleLinearization2Grid turn the placement into the input curves of a LUT, so that a
// LUT with evenly spaced nodes in curve space has its nodes at the chosen device values.
//
// The positions come from fixed node tables by colour type, or from the device values
// of a measured chart, so that the nodes fall on the steps the chart printed.
#pragma once

#include "KvData/KvArray.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

class KvCurveLinearization;
class KvMatrix;
class KvVectorLinearization;

class KvLinearizeGridPoints : public KvTrafo
{
public:
    // Empty: colour type 0, no vectors; one Init follows.
    KvLinearizeGridPoints();
    KvLinearizeGridPoints(int gridSize, unsigned long srcType, unsigned long dstType);
    ~KvLinearizeGridPoints() override;

    // Source and destination are the stored colour type and its channel count (the
    // arguments are not read).
    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;

    // Type-driven placement: the node tables of CMYK sources and of sources with five
    // or more channels, evenly spaced nodes otherwise; ink-to-ink uses the C, M, Y
    // table on every channel. A grid size below 2 is error 23 (DimMismatch).
    void Init(int gridSize, unsigned long srcType, unsigned long dstType);
    // Chart-driven placement from the device values (one colour per column): the steps
    // the chart printed in more than sqrt(colours x channels / 2) patches, merged,
    // filled and thinned to gridSize nodes (gridSize <= 0: the raw step list). mode
    // pools the histograms of channels (1: C, M, Y of four or more channels, or all;
    // 2: the first four of five or more, or all; 3: all); mode 5 is error 3.
    void Init(int gridSize, const KvMatrix& deviceData, int mode);

    // Each channel with a vector: the normalised value read on the vector as evenly
    // spaced samples; the result in the input's colour type.
    KvVector Transform(const KvVector& in) override;

    // Every curve of lin (its count kept) becomes 256 samples of Transform along its
    // channel: an evenly spaced input to the node positions.
    void CalcLinearization(KvVectorLinearization& lin);
    // ScaleCurve2GridPoints on each curve of lin that has a vector.
    void ScaleLinearization2Grid(KvVectorLinearization& lin);
    // Rescales the curve so that it maps each node position gp[k] to k/(n-1) and is
    // linear in its own output between nodes. Over a node interval where the curve is
    // flat it maps linearly from gp[k] to gp[k+1] instead, so every value stays finite
    // and the curve keeps rising. Fewer than two nodes: error 23.
    static void ScaleCurve2GridPoints(KvCurveLinearization& curve, const KvVector& gp);
    // The nodes around a colour, per channel: the largest node at or below the value and
    // the smallest node at or above it among the nodes after the first.
    virtual void CalcGridBorderPoints(const KvVector& colour, KvVector& lower,
                                      KvVector& upper) const;

    // The node vector of a channel (error 7 outside the stored channels).
    const KvVector& GetGridPoints(int channel) const { return fGridPoints[channel]; }
    int GetGridPointCount() const { return fGridPoints.GetCount(); }

private:
    unsigned long fType = 0;
    KvArray<KvVector> fGridPoints;
};
