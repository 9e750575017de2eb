// Device-colour sets without a file: the generators of grids, gradients, cube edges and
// faces, refined grids, multi-channel row layouts and random colours, and the 40
// predefined reference charts, asked for by number.
//
// Every generator returns colours in the native ranges of its colour type (inks 0..100,
// RGB 0..255, Lab L 0..100 and a, b -128..128), one colour per column, the matrix typed
// with the colour type. A grid of n steps per channel takes its flat index with the last
// channel varying fastest; step s stands for min + (s / (n - 1)) * (max - min).
//
// Random colours come from KvRandom seeded with 123456789; a non-zero seed argument
// reseeds it (its low 32 bits) and advances once, so equal arguments give equal colours
// on every machine.
#pragma once

#include <functional>

#include "KvMath/KvMatrix.h"

template <class T> class KvArray;

// One random colour of the type: every channel random (sparse <= 0), or as many draws
// as channels of a random channel and its value (sparse > 0; channels not drawn stay at
// the minimum). An ink colour whose channel sum exceeds limit is scaled to sum limit.
KvVector KvGetRandomColor(unsigned long type, long seed, double limit, int sparse);
// A random colour of the matrix's type that keeps its distance from the matrix's
// columns: the farthest of up to 50 candidates, stopping at the first that is farther
// than a wanted distance (half the type's range, shrunk for dense matrices and by 5 %
// per try).
KvVector KvGetGoodRandomColor(const KvMatrix& colours, long seed, double limit, int sparse);
// The same for count colours of the type held elsewhere: nearest gives a candidate's
// distance to the nearest of them (what FindNextColVector gives over them, so that an index
// of a large set chooses the very colours a scan would).
KvVector KvGetGoodRandomColor(unsigned long type, int count,
                              const std::function<double(const KvVector&)>& nearest, long seed,
                              double limit, int sparse);
// count random colours of the type. Flag 1: the 2^c corners of the device cube come
// first (cut to count when there are more); flag 2: each new colour keeps apart from
// the earlier ones (cost grows with the square of count). A negative count is error 3.
KvMatrix KvGetRandomReference(unsigned long type, int count, long flags, long seed, int sparse);

// The n^c grid (n columns for one channel; a type without channels gives one column of
// height 0; n = 0 gives no columns). n = 1 and negative n are error 3, as is a grid
// with more columns than an int counts.
KvMatrix KvGetColorGrid(unsigned long type, int n);
// count colours from `from` to `to` (typed as from), column i at t = i / (count - 1)
// (t = 0.5 for count < 2). Flags 4 and 8 bend t (4: t^1.4, 8: 1 - (1 - t)^1.4, both:
// smooth step); flag 1 drops the first column, flag 2 the last. Negative count: error 3.
KvMatrix KvGetGradient(const KvVector& from, const KvVector& to, int count, long flags);
// The cube corners in grid order, each followed by the n - 2 inner points of the edges
// that leave it upwards (none for n < 3).
KvMatrix KvGetColorEdges(unsigned long type, int n);
// The points of the n^c grid with at least c - 2 channels on a border step (the cube's
// surface for three channels, its faces for four). n <= 1 chooses 33 / c within 3..11.
KvMatrix KvGetSurface(unsigned long type, int n);
// A grid refined in c passes (n, 2n - 1, ... steps) that keeps only the points near the
// cube's border and its diagonals; the first n^c columns are KvGetColorGrid(type, n).
// n < 2 is error 3.
KvMatrix KvGetDynamicColorGrid(unsigned long type, int n);
// The grid whose channels all run over the given step values.
KvMatrix KvGetColorGridV(unsigned long type, const KvVector& steps);
// A multi-channel grid laid out in rows: `sizes` gives the steps per channel (the last
// entry carries on, 3 when empty); each row holds the fine steps of some channels.
// The row length goes to rowLength (when not null) for types of two or more channels.
// A size below 2 is error 3.
KvMatrix KvGetMCColorGrid(unsigned long type, const KvArray<int>& sizes, int* rowLength);

// The predefined chart of that number (1..40); rowLength (when not null) is set to 0 and
// then to the chart's own row length where it prescribes one. Any other number is
// error 3. Each call builds the chart anew.
KvMatrix KvGetReference(int chart, int* rowLength);
// The chart's name, "UndefinedChart" for a number outside 1..40.
const char* KvGetReferenceName(int chart);
