// Statistics of the values of one vector.
#pragma once

class KvVector;

// The Euclidean length of v minus its mean in every channel: 0 for a vector whose
// values are all equal (a neutral colour) and for an empty vector.
double KvDistanceToAverage(const KvVector& v);
