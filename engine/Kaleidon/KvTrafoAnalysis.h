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
