// Per-channel tone curves (KvColorLinearization) computed from other transforms.
#pragma once

class KvColorLinearization;
class KvTrafo;

// A new curve set (owned by the caller) sampled from a channel-wise transform: per
// channel 256 samples across the nominal range of the source type, the other channels
// at their minimum, normalised to 0..1. Null for a null transform or one without input
// channels; a transform that changes the colour type is error 3.
KvColorLinearization* NewCurveTrafoToLinearization(KvTrafo* trafo);
