// The one check of a result before it leaves the engine: a table fill, a chart file, a
// curve, an output of the C interface. A value that is no number, or one outside the
// range of its encoding, fails the step with an engine error naming it, instead of being
// written or reported as a success.
#pragma once

class KvVector;

// Every value finite and within [low, high] (infinite bounds: finite only). Otherwise the
// error code (2, UnexpectedErr, unless the caller names another) with a message naming
// the step and the value ("white correction: value 2 of 3 is nan, not within 0 to 100").
void KvCheckFiniteRange(const char* step, const double* values, long count, double low, double high,
                        unsigned long code = 2);
void KvCheckFiniteRange(const char* step, const KvVector& values, double low, double high,
                        unsigned long code = 2);
