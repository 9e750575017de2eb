// Analysis of transforms for the profile calculator and the link engine.
#pragma once

class KvTrafo;

// Whether every output channel of trafo depends only on the input channel of the same
// index. A null transform is channel-wise; a transform that knows its property 1
// answers by it. Otherwise the transform must map a colour type onto itself, and it is
// sampled on a grid over the type's value range (a LUT transform: its own grid and
// node outputs): every output channel at every node must equal, within tolerance, the
// one-dimensional sweep of its own channel with the other channels at their minimum.
// A negative tolerance means 0.001 of the destination type's range. gridType is a
// KvGridType; kGridKeep samples a transform without a grid of its own on the default
// grid.
bool KvTrafoIsChannelWise(KvTrafo* trafo, double tolerance, int gridType);

class KvMatrix;

// trafo's outputs for the gradient colours (columns), computed so that the outputs
// change smoothly along the gradient: the gradient is resampled to 2^j + 1 points, its
// ends are mapped first and every further level maps the midpoints of the last level's
// intervals, each confined to limits from its neighbours (through an inverse colour
// transform found inside trafo, else by clamping the output). refFactor > 0 pulls the
// inverse's search toward the chord between the neighbours. The result has the
// caller's number of columns again. A null trafo is error 3.
KvMatrix CalcSmoothGradient(KvTrafo* trafo, const KvMatrix& colours, double refFactor);

// Device values of test colours of trafo's source type, for resampling it: 11 patches for
// one channel, 100 for two, (channels - 2) x count above (count <= 0: 1000). For a
// multi-ink source type the chart generator learns the channel roles from the cube
// corners and their transformed colours. A null trafo gives an empty matrix.
KvMatrix KvTrafoToRefData(KvTrafo* trafo, int count);
