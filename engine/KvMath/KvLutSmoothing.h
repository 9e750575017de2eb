// Smoothing of lookup tables: nodes that stand out from their neighbours are pulled
// back towards the mean of their neighbours, or every grid line is smoothed with the
// gradient filter; the result is written back into the LUT.
#pragma once

#include "KvCore/KvObject.h"
#include "KvData/KvArray.h"
#include "KvMath/KvMatrix.h"

class KvLutTrafo;
class KvTrafo;

// Neighbour rules of the node pulling.
enum
{
    kLutSmoothGeneral = 0,      // pairs along every channel the node is inside along
    kLutSmoothGeneral1 = 1,     // the same
    kLutSmoothGreyDiagonal = 2, // 3 channels: nodes with equal coordinates use the diagonal
    kLutSmoothNeutralAxis = 3,  // 3 channels: the centre line of channels 1 and 2
    kLutSmoothBlackAxis = 4,    // 4 or more channels: the axis of channel 3
    kLutSmoothGridLines = 10,   // gradient smoothing of every grid line
};

// The neighbour rule chosen from a source colour type: 'RGB ' the grey diagonal, 'Lab ',
// 'Lcs ' and 'Luv ' the neutral axis, another type of more than 3 channels the black
// axis, any other type the general rule.
long KvLutSmoothAutoMode(unsigned long srcType);

// A snapshot of every node output of a LUT, and the reference colour its neighbours
// suggest for a node.
class CalcLUTAverageDstVector : public KvObject
{
public:
    CalcLUTAverageDstVector();

    // Stores the mode and takes the snapshot (nothing for a null lut): one column per
    // node of GetDstDim(0) rows typed GetDstType(0), and the grid points.
    virtual void Init(long mode, KvLutTrafo* lut);
    // The mean of the neighbour outputs the mode's rule takes for node, or an empty
    // vector when it takes none. A mode outside 0..4: error 3 (ArgErr). Reads only the
    // snapshot: several threads may ask at once.
    virtual KvVector CalcReferenceVector(long node) const;

    const KvMatrix& GetOutputs() const { return fOutputs; }

    // At most this many channels: the coordinates of the node asked about live in the
    // call, so that several threads may ask at once.
    static constexpr int kMaxChannels = 32;

private:
    // Adds the outputs of the nodes one step down and up along channel i.
    void AddPair(long node, int i, KvVector& sum, int& count) const;
    // Whether coordinate coord[i] has a neighbour on both sides along channel i.
    bool Inside(const int* coord, int i) const;

    long fMode = 0;
    KvMatrix fOutputs;
    KvArray<int> fGridPoints;
    KvArray<long> fStrides; // node distance of one step along each channel
};

// Smooths one LUT in place (a null lut does nothing). Mode 10 smooths every grid line
// along every channel with SmoothGradientMatrix (the threshold is not used). Any other
// mode pulls nodes (mode 0 first becomes the automatic mode of the LUT's source type):
// a node whose distance to its reference, in grid steps of output range, exceeds the
// threshold becomes w v + (1 - w) ref with w = exp(-(distance - threshold)²). Every
// reference comes from the snapshot taken before the first node moves.
void SmoothLUTTrafo(KvLutTrafo* lut, long mode, double threshold);

// Smooths t when it is a LUT, or every LUT member of a chain (recursively); other
// transforms and null are left alone. Mode 0 is chosen from t's source type first
// and, where it stays 0, again by each member.
void SmoothLUTTrafos(KvTrafo* t, long mode, double threshold);
